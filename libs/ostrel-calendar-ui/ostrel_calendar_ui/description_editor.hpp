#pragma once

// The appointment's description as rich text: the editor's document loaded from the two stored
// values (the HTML when it holds more than white space, else the plain text), the two values
// read back from the document (no HTML for a blank text, whatever its formatting), the editor's
// texts and those of its ribbon commands in the calendar's language. Main thread.

#include <optional>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <rich_text/editor.hpp>
#include <rich_text/texts.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_calendar_ui::texts {

// The editor's 23 texts from the calendar's resource.
rich_text::editor::RichTextTexts editor_texts();
// The eight commands' labels and tooltips; the size tooltips read "now default" for the default
// size.
ostrel_ui::rich_text_ribbon::RichTextRibbonTexts editor_ribbon_texts();

} // namespace ostrel_calendar_ui::texts

namespace ostrel_calendar_ui::event_window {

// The description as the editor shows it.
rte_model::doc::Document description_document(std::string_view description,
                                              const std::optional<std::string>& html);

// The editor of the description, showing `description_document` with the calendar's texts.
ui_kit::Handle<rich_text::editor::RichTextEditor>
new_description_editor(ui_kit::App& app, std::string_view description,
                       const std::optional<std::string>& html);

struct DescriptionValues {
    std::string text; // paragraphs joined by "\n"
    std::optional<std::string> html;

    bool operator==(const DescriptionValues&) const = default;
};

DescriptionValues pull_description(const rte_model::doc::Document& document);

// The editor's formatting commands, ids beginning "event-", for the end of the window's ribbon.
std::vector<ostrel_ui::ribbon::RibbonGroup>
description_ribbon(const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor);

} // namespace ostrel_calendar_ui::event_window
