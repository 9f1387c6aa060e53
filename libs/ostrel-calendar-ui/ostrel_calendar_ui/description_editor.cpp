/*
 * Carries an appointment's description between its stored form, plain text with optional HTML, and
 * the rich text editor. Opening builds a document from one of the two values and gives its blocks
 * to a new editor; reading back derives both values from the document again. The other functions
 * supply translated texts and connect the ribbon's commands to the editor.
 */
#include "ostrel_calendar_ui/description_editor.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <cstdint>
#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>

namespace ostrel_calendar_ui::texts {

rich_text::editor::RichTextTexts editor_texts() {
    return rich_text::editor::RichTextTexts::from_lookup(
        "calendar-editor-text-", [](const std::string& key) { return text(key); });
}

ostrel_ui::rich_text_ribbon::RichTextRibbonTexts editor_ribbon_texts() {
    // The labels and plain tooltips are looked up once, when this function runs. The two size
    // tooltips are functions instead, because their text depends on the size at the time they are
    // asked for.
    return {
        .undo_label = text("calendar-editor-undo"),
        .undo_tooltip = text("calendar-editor-undo-tip"),
        .redo_label = text("calendar-editor-redo"),
        .redo_tooltip = text("calendar-editor-redo-tip"),
        .shrink_label = text("calendar-editor-shrink"),
        .shrink_tooltip =
            [](std::optional<std::uint16_t> size) {
                // No size stands for the default size and is passed as 0, so the translated text
                // has a number to choose its wording by.
                return text_with_args("calendar-editor-shrink-tip",
                                      {{"size", std::int64_t(size.value_or(0))}});
            },
        .grow_label = text("calendar-editor-grow"),
        .grow_tooltip =
            [](std::optional<std::uint16_t> size) {
                return text_with_args("calendar-editor-grow-tip",
                                      {{"size", std::int64_t(size.value_or(0))}});
            },
        .bold_label = text("calendar-editor-bold"),
        .bold_tooltip = text("calendar-editor-bold-tip"),
        .italic_label = text("calendar-editor-italic"),
        .italic_tooltip = text("calendar-editor-italic-tip"),
        .underline_label = text("calendar-editor-underline"),
        .underline_tooltip = text("calendar-editor-underline-tip"),
        .strike_label = text("calendar-editor-strike"),
        .strike_tooltip = text("calendar-editor-strike-tip"),
    };
}

} // namespace ostrel_calendar_ui::texts

namespace ostrel_calendar_ui::event_window {

// Just one of the two values is used: when the HTML counts, the plain text is ignored even if it
// differs. The test looks at the raw markup, not at the text it would show.
rte_model::doc::Document description_document(std::string_view description,
                                              const std::optional<std::string>& html) {
    // Another client may store an HTML body that is only white space beside a real plain text.
    if (html && !ostrel_core::text::trim(*html).empty())
        return rte_html::import::import_html(*html, rte_html::import::ImportOptions{});
    return rte_model::doc::Document::from_plain_text(description);
}

ui_kit::Handle<rich_text::editor::RichTextEditor>
new_description_editor(ui_kit::App& app, std::string_view description,
                       const std::optional<std::string>& html) {
    auto editor = rich_text::editor::RichTextEditor::create(
        app, description_document(description, html).blocks());
    editor.update(
        [](rich_text::editor::RichTextEditor& e, rich_text::editor::RichTextEditor::Ctx& c) {
            e.set_texts(texts::editor_texts(), c);
        });
    return editor;
}

DescriptionValues pull_description(const rte_model::doc::Document& document) {
    DescriptionValues values;
    values.text = document.text();
    // Blankness is judged by the text, so formatted white space yields no HTML while `text` keeps
    // that white space. On the next load `description_document` then falls back to the plain text.
    if (!ostrel_core::text::trim(values.text).empty())
        values.html = rte_html::export_::export_html(document, rte_html::export_::ExportOptions{});
    return values;
}

std::vector<ostrel_ui::ribbon::RibbonGroup>
description_ribbon(const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor) {
    // The commands reach the editor through this port, so the editor has to exist before its
    // ribbon groups are built.
    return ostrel_ui::rich_text_ribbon::rich_text_commands(
        "event", std::make_shared<rich_text::editor::RichTextEditorPort>(editor),
        texts::editor_ribbon_texts());
}

} // namespace ostrel_calendar_ui::event_window
