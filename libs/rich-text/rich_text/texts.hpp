#pragma once

// The editor's own words (part of rich_text::editor): dialog labels, context-menu and spelling
// entries, the accessible name of the editing area and the stand-in for an image in pasted HTML.
// The editor looks nothing up; it starts with the English defaults below and its host replaces the
// whole record with texts from its own resources.

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace rich_text::editor {

struct RichTextTexts {
    std::string link_address = "Address";
    std::string link_text = "Text to display";
    std::string link_invalid = "Enter a web address (https://\u2026) or an email address.";
    std::string link_remove = "Remove link";
    std::string image_alt = "Alternative text";
    std::string apply = "OK";
    std::string cancel = "Cancel";
    std::string spell_ignore = "Ignore";
    std::string spell_add = "Add to dictionary";
    std::string spell_none = "No suggestions";
    std::string spell_loading = "Looking for suggestions\u2026";
    std::string image_size = "Size";
    std::string name = "Message text";
    std::string findings = "Writing suggestions";
    std::string image_placeholder = "[Image]";
    std::string cut = "Cut";
    std::string copy = "Copy";
    std::string paste = "Paste";
    std::string paste_plain = "Paste text only";
    std::string select_all = "Select all";
    std::string link_insert = "Link\u2026";
    std::string link_edit = "Edit link\u2026";
    std::string link_open = "Open link";

    // One field with the suffix of the resource key that holds it ("link-address" for
    // `link_address`); hosts prepend their own prefix ("mail-editor-text-").
    struct Field {
        std::string_view key_suffix;
        std::string RichTextTexts::*member;
    };
    static constexpr std::size_t field_count = 23;
    // Every field, in record order.
    static const std::array<Field, field_count>& fields();

    // The record a host builds from its resources: each field is `lookup(prefix + suffix)`, asked
    // in field order.
    static RichTextTexts
    from_lookup(std::string_view key_prefix,
                const std::function<std::string(const std::string& key)>& lookup);

    bool operator==(const RichTextTexts&) const = default;
};

} // namespace rich_text::editor
