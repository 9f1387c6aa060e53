/*
 * Converts signatures between stored HTML and the tagged paragraphs of a compose body, and decides
 * which one an account puts in. `signature_for_compose` is the central step: choosing a signature
 * and recognising one already in a body both go through it, so the two compare like with like.
 * `pick_signature` only computes the new paragraphs; `replace_signature_block` is what changes the
 * editor.
 */
#include "ostrel_mail_ui/signatures.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>
#include <utility>

namespace ostrel_mail_ui::signatures {

namespace doc = rte_model::doc;

namespace {

// Returns a pointer into `settings.items`, valid only while that list is unchanged; null when the
// id is unset or matches no entry.
const SignatureEntry* find_entry(const list::SignatureSettings& settings,
                                 const std::optional<std::string>& id) {
    if (!id)
        return nullptr;
    for (const SignatureEntry& entry : settings.items)
        if (entry.id == *id)
            return &entry;
    return nullptr;
}

// The signature the account puts in by itself for the kind, if any.
const SignatureEntry* automatic_entry(const list::SignatureSettings& settings, bool for_reply) {
    // Separate loops make each rule outrank the next regardless of position: a `first_choice`
    // entry at index 2 beats a usable preset at index 0. The defaults count only when neither loop
    // finds an entry.
    for (const SignatureEntry& entry : settings.items)
        if (entry.first_choice)
            return &entry;
    for (const SignatureEntry& entry : settings.items)
        if (entry.preset && entry.preset->kind != 1)
            return &entry;
    return find_entry(settings, for_reply ? settings.default_reply : settings.default_new);
}

} // namespace

doc::Document signature_document(std::string_view html) {
    if (ostrel_core::text::trim(html).empty())
        return editor::document_from_paragraph(editor::paragraph_from_text(""));
    return rte_html::import::import_html(html);
}

std::vector<doc::Block> signature_for_compose(const SignatureEntry& entry, bool for_reply) {
    // A reply HTML that is present but blank still replaces the general one, so the reply gets no
    // signature rather than the general one.
    const std::string& html = for_reply && entry.reply_html ? *entry.reply_html : entry.html;
    if (ostrel_core::text::trim(html).empty())
        return {};
    std::vector<doc::Block> blocks = signature_document(html).blocks();
    // Every imported block gets the signature kind in place of its own, so that the block as a
    // whole can be found again as a signature.
    for (doc::Block& block : blocks)
        block.kind = doc::Signature{};
    return blocks;
}

std::vector<doc::Block> signature_paragraphs(const doc::Document& document) {
    const auto range = document.signature_range();
    if (!range)
        return {};
    const auto& blocks = document.blocks();
    // `last` serves as the end iterator, so it is exclusive: a range of 2 to 4 copies blocks 2 and
    // 3.
    return {blocks.begin() + static_cast<std::ptrdiff_t>(range->first),
            blocks.begin() + static_cast<std::ptrdiff_t>(range->last)};
}

std::optional<std::string> signature_id_of_blocks(const std::vector<SignatureEntry>& entries,
                                                  bool for_reply,
                                                  const std::vector<doc::Block>& blocks) {
    if (blocks.empty())
        return std::nullopt;
    // Each entry is converted afresh and compared as a whole, so a block the user has edited no
    // longer matches the entry it came from.
    for (const SignatureEntry& entry : entries)
        if (signature_for_compose(entry, for_reply) == blocks)
            return entry.id;
    return std::nullopt;
}

std::optional<std::vector<doc::Block>> pick_signature(const list::SignatureSettings& settings,
                                                      bool for_reply,
                                                      const std::vector<doc::Block>& current,
                                                      const std::vector<doc::Block>& reference) {
    // Two empty lists count as untouched, so a body that never had a signature can receive one
    // when the account changes.
    if (current != reference)
        return std::nullopt;
    const SignatureEntry* chosen = automatic_entry(settings, for_reply);
    std::vector<doc::Block> next =
        chosen ? signature_for_compose(*chosen, for_reply) : std::vector<doc::Block>{};
    if (next == current)
        return std::nullopt;
    return next;
}

std::string signature_html(const doc::Document& document) {
    const auto& blocks = document.blocks();
    // Also true for a document without blocks. Blocks that hold no runs would otherwise be stored
    // as markup that shows nothing.
    if (std::all_of(blocks.begin(), blocks.end(),
                    [](const doc::Block& block) { return block.runs.empty(); }))
        return {};
    // Stored as text in the settings, so a picture has to travel inside the HTML.
    rte_html::export_::ExportOptions options;
    options.embed_images = true;
    return rte_html::export_::export_html(document, options);
}

void replace_signature_block(const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor,
                             std::vector<doc::Block> paragraphs) {
    editor.update(
        [&](rich_text::editor::RichTextEditor& e, rich_text::editor::RichTextEditor::Ctx& cx) {
            e.apply_edit(
                [&](rte_model::state::EditorState& state) {
                    // The paragraphs are moved from the by-value parameter, so this edit can run
                    // only once per call.
                    state.replace_signature(std::move(paragraphs));
                },
                cx);
        });
}

} // namespace ostrel_mail_ui::signatures

namespace ostrel_mail_ui::session {

DefaultSignature default_signature(std::string_view text) {
    namespace doc = rte_model::doc;
    const doc::Document document = doc::Document::from_blocks(
        {doc::Block::plain(ostrel_i18n::tr("mail-compose-signature-greeting")),
         doc::Block::plain(text)});
    return {ostrel_i18n::tr("mail-compose-signature-default"),
            signatures::signature_html(document)};
}

} // namespace ostrel_mail_ui::session
