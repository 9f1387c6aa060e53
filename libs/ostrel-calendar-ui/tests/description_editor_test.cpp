// The appointment's description in the rich-text editor: which stored value opens, what the
// document gives back, and the calendar's words for the editor and its ribbon commands.
#include "widget_environment.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/description_editor.hpp>
#include <ostrel_i18n/translator.hpp>
#include <rte_html/export.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel_calendar_ui::event_window;
namespace texts = ostrel_calendar_ui::texts;
using Editor = rich_text::editor::RichTextEditor;

// Opens the editor through the calendar's own function, so the tests cover its choice between
// plain text and html as well as the texts it sets.
ui_kit::Handle<Editor> open(std::string_view text, std::optional<std::string> html) {
    return new_description_editor(ui_kit::App::current(), text, html);
}

// Reads the values from the current document, as it stands after any edits a test has made, and
// does not change the editor.
DescriptionValues pulled(const ui_kit::Handle<Editor>& editor) {
    return pull_description(editor.read().state.document());
}

TEST(DescriptionEditor, WhatOpensAndWhatComesBack) {
    EXPECT_TRUE(ostrel_i18n::set_language("de"));
    // Text and html are the stored values, and paragraphs is the number of blocks in the opened
    // document. The last two fields are what comes back: the plain text, and whether there is any
    // html at all.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> html;
        std::size_t paragraphs;
        std::string back;
        bool with_html;
    };
    // Blank text keeps its spaces and line breaks, so two breaks make three paragraphs, yet it
    // gives back no html. Html of only white space counts as none, and the text beside it opens
    // instead. When real html is present the stored text is ignored, and the text that comes back
    // is derived from the html, one line per paragraph.
    for (const Case& c : {
             Case{"empty", "", std::nullopt, 1, "", false},
             Case{"blank", "  \n \n", std::nullopt, 3, "  \n \n", false},
             Case{"three lines", "eins\nzwei\ndrei", std::nullopt, 3, "eins\nzwei\ndrei", true},
             Case{"blank html beside text", "Agenda\nPunkt", std::string(" \n "), 2,
                  "Agenda\nPunkt", true},
             Case{"html", "ignored", std::string("<p>Erste</p><p><b>Zweite</b></p>"), 2,
                  "Erste\nZweite", true},
         }) {
        const auto editor = open(c.text, c.html);
        EXPECT_EQ(editor.read().state.document().blocks().size(), c.paragraphs) << c.name;
        const DescriptionValues values = pulled(editor);
        EXPECT_EQ(values.text, c.back) << c.name;
        EXPECT_EQ(values.html.has_value(), c.with_html) << c.name;
    }
}

TEST(DescriptionEditor, ABoldWordGivesTheTextAndTheExportersDocument) {
    const auto editor = open("", std::nullopt);
    // The edits run through apply_edit in a single update, on the state that pulled reads
    // afterwards.
    editor.update([](Editor& e, Editor::Ctx& ctx) {
        e.apply_edit(
            [](rte_model::state::EditorState& s) {
                s.insert_text("Bitte ");
                // Nothing is selected, so the mark applies to what is inserted next: "Bitte "
                // stays plain and "pünktlich" becomes bold.
                s.toggle_mark(rte_model::doc::Mark::Bold);
                s.insert_text("pünktlich");
            },
            ctx);
    });
    const DescriptionValues values = pulled(editor);
    EXPECT_EQ(values.text, "Bitte pünktlich");
    ASSERT_TRUE(values.html);
    // A document with other content serves as the reference. Only the part before the first '>' is
    // compared, the opening of the root element with its attributes, because everything after it
    // depends on the content.
    const std::string plain_export = rte_html::export_::export_html(
        rte_model::doc::Document::from_plain_text("x"), rte_html::export_::ExportOptions{});
    // The same root element as the exporter writes for any document.
    EXPECT_EQ(values.html->substr(0, values.html->find('>')),
              plain_export.substr(0, plain_export.find('>')));
    EXPECT_NE(values.html->find("pünktlich"), std::string::npos);
    EXPECT_NE(values.html->find("<b>"), std::string::npos);
}

TEST(DescriptionEditor, TheEditorAndItsRibbonSpeakTheCalendarsLanguage) {
    struct Case {
        const char* language;
        const char* paste_plain;
        const char* name;
        const char* shrink_default;
        const char* shrink_14;
        const char* grow_default;
    };
    for (const Case& c : {
             Case{"de", "Nur Text einfügen", "Beschreibung",
                  "Schrift kleiner (Strg+[) · jetzt Standard",
                  "Schrift kleiner (Strg+[) · jetzt 14 pt",
                  "Schrift größer (Strg+]) · jetzt Standard"},
             Case{"en", "Paste Text Only", "Description",
                  "Decrease font size (Ctrl+[) · now default",
                  "Decrease font size (Ctrl+[) · now 14 pt",
                  "Increase font size (Ctrl+]) · now default"},
         }) {
        // Set before the editor and the ribbon texts are made, so that both are taken in the
        // language of this round.
        ASSERT_TRUE(ostrel_i18n::set_language(c.language));
        const auto editor = open("Text", std::nullopt);
        EXPECT_EQ(editor.read().texts.paste_plain, c.paste_plain) << c.language;
        EXPECT_EQ(editor.read().texts.name, c.name) << c.language;
        const auto ribbon = texts::editor_ribbon_texts();
        // No size has been chosen in the fresh document, and the tooltips name that state with the
        // word for default instead of a number.
        const auto caret = editor.read().current_style().font_size;
        EXPECT_EQ(ribbon.shrink_tooltip(caret), c.shrink_default) << c.language;
        EXPECT_EQ(ribbon.grow_tooltip(caret), c.grow_default) << c.language;

        // With no selection the size goes to the caret's style. The same ribbon object then
        // reports 14 pt, because the tooltip works from the size passed in at each call.
        editor.update([](Editor& e, Editor::Ctx& ctx) {
            e.apply_edit([](rte_model::state::EditorState& s) { s.set_font_size(14); }, ctx);
        });
        EXPECT_EQ(ribbon.shrink_tooltip(editor.read().current_style().font_size), c.shrink_14)
            << c.language;
    }
    // The loop ends in English, so German is set again for what follows.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    // Every command of the rich-text ribbon carries the window's prefix.
    const auto groups = description_ribbon(open("", std::nullopt));
    // Without this check an empty ribbon would pass the loops below unnoticed.
    ASSERT_FALSE(groups.empty());
    // rfind with position 0 can match only at the start of the id, so a result of 0 means that the
    // id begins with the prefix.
    for (const auto& group : groups)
        for (const auto& command : group)
            EXPECT_EQ(command.id.str().rfind("event-", 0), 0u) << command.id.str();
}

} // namespace
