/*
 * Pairs the record's strings with the suffixes of their resource keys in one table, and fills a
 * record by walking that table with a host's lookup function.
 */
#include "rich_text/texts.hpp"

namespace rich_text::editor {

const std::array<RichTextTexts::Field, RichTextTexts::field_count>& RichTextTexts::fields() {
    // Built on the first call and shared by reference afterwards. An entry missing here would
    // still compile and leave a null member pointer at the end of the array, so `field_count` has
    // to change together with the list.
    static const std::array<Field, field_count> table{{
        {"link-address", &RichTextTexts::link_address},
        {"link-text", &RichTextTexts::link_text},
        {"link-invalid", &RichTextTexts::link_invalid},
        {"link-remove", &RichTextTexts::link_remove},
        {"image-alt", &RichTextTexts::image_alt},
        {"apply", &RichTextTexts::apply},
        {"cancel", &RichTextTexts::cancel},
        {"spell-ignore", &RichTextTexts::spell_ignore},
        {"spell-add", &RichTextTexts::spell_add},
        {"spell-none", &RichTextTexts::spell_none},
        {"spell-loading", &RichTextTexts::spell_loading},
        {"image-size", &RichTextTexts::image_size},
        {"name", &RichTextTexts::name},
        {"findings", &RichTextTexts::findings},
        {"image-placeholder", &RichTextTexts::image_placeholder},
        {"cut", &RichTextTexts::cut},
        {"copy", &RichTextTexts::copy},
        {"paste", &RichTextTexts::paste},
        {"paste-plain", &RichTextTexts::paste_plain},
        {"select-all", &RichTextTexts::select_all},
        {"link-insert", &RichTextTexts::link_insert},
        {"link-edit", &RichTextTexts::link_edit},
        {"link-open", &RichTextTexts::link_open},
    }};
    return table;
}

RichTextTexts
RichTextTexts::from_lookup(std::string_view key_prefix,
                           const std::function<std::string(const std::string& key)>& lookup) {
    RichTextTexts texts;
    std::string key(key_prefix);
    for (const Field& field : fields()) {
        // Cuts the buffer back to the prefix before the next suffix:
        // "mail-editor-text-link-address" shrinks to "mail-editor-text-" and then grows to
        // "mail-editor-text-link-text".
        key.resize(key_prefix.size());
        key += field.key_suffix;
        // Replaces the English default even when the lookup returns an empty string.
        texts.*field.member = lookup(key);
    }
    return texts;
}

} // namespace rich_text::editor
