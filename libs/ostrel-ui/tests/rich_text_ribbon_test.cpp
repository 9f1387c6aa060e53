/*
 * Tests a rich text ribbon from editor state to what is shown and done: the command list, the
 * actions behind it, its texts and its menu entries. The command tests change the editing state of
 * a StateEditor, ask format_commands for a new list and look commands up by name. They pass
 * recognisable fixed texts, so their results do not depend on the current language. The click
 * tests open a real window, because they also check where the keyboard focus goes. The translation
 * tests switch a language setting that the text functions read without being passed it, so the
 * switch has to come before the texts are fetched.
 */
#include "rich_text_editor_fixture.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/rich_text_ribbon/command_states.hpp>
#include <ostrel_ui/rich_text_ribbon/menu_entries.hpp>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <set>
#include <sstream>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace rtr = ostrel_ui::rich_text_ribbon;
using rich_text_fixture::editor_of;
using rich_text_fixture::paragraph;
using rich_text_fixture::StateEditor;
using rtr::FormatAction;

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// emptiness.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mail and calendar modules' texts, as the running program registers them.
void use_program_texts(const char* language) {
    // The initialiser of a function-local static runs once per process. The first call registers
    // both languages of both modules, and later calls only switch the language.
    static const bool registered = [] {
        // From the test data directory, not __FILE__: a compiler cache may hand the compiler a
        // relative source path.
        const auto root =
            (std::filesystem::path(OSTREL_TEST_DATA) / "../../../..").lexically_normal();
        // A deque keeps references to its elements valid on push_back. A vector would move the
        // strings when it grows, and views into short strings stored inside the string object
        // would dangle. It is static so that the texts outlive this lambda.
        static std::deque<std::string> sources; // the registry keeps views into them
        for (const char* lang : {"de", "en"}) {
            for (const auto& file :
                 {root / "libs/ostrel-mail-ui/resources" / lang / "mail.ftl",
                  root / "libs/ostrel-calendar-ui/resources" / lang / "calendar.ftl"}) {
                sources.push_back(read_file(file));
                EXPECT_FALSE(sources.back().empty()) << file;
                ostrel_i18n::add_resources(lang, sources.back());
            }
        }
        return true;
    }();
    // ASSERT macros return from the enclosing function, which is why this helper is void. A
    // failure here ends the helper but not the test that called it.
    ASSERT_TRUE(registered);
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

// Fixed texts that show which field went where.
rtr::RichTextRibbonTexts marked_texts(std::vector<std::optional<std::uint16_t>>* sizes = nullptr) {
    // Builds a tooltip function that appends the size it is asked with: tip("S tip") gives "S tip
    // 14" for 14 and "S tip default" for no size. The name is captured by value because the
    // parameter is gone when the tooltip is called. The sizes pointer is captured as it is, so a
    // vector passed in must outlive the returned texts; with null nothing is recorded.
    auto tip = [sizes](std::string name) {
        return [sizes, name](std::optional<std::uint16_t> size) {
            if (sizes)
                sizes->push_back(size);
            return name + (size ? " " + std::to_string(*size) : std::string(" default"));
        };
    };
    // The initialiser is positional, a label and then its tooltip for undo, redo, shrink, grow,
    // bold, italic, underline and strike. U is undo and N underline, S is shrink and K strike, so
    // a swapped field shows up as the wrong letter.
    return {"U", "U tip", "R", "R tip", "S", tip("S tip"), "G", tip("G tip"),
            "B", "B tip", "I", "I tip", "N", "N tip",      "K", "K tip"};
}

// Keeps the order of the groups and of the commands inside them, which lets a test compare the
// result with a table index by index.
std::vector<rtr::FormatCommand> flat(const std::vector<std::vector<rtr::FormatCommand>>& groups) {
    std::vector<rtr::FormatCommand> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// The list describes the editor at the moment of the call, so tests call this again after each
// change they want to see.
std::vector<rtr::FormatCommand> commands_of(const StateEditor& editor) {
    return flat(rtr::format_commands(editor, marked_texts(), rtr::default_format_texts()));
}

// Comparing the whole set also proves that no other command is selected, which checking single
// commands would miss.
std::set<std::string> selected_names(const std::vector<rtr::FormatCommand>& commands) {
    std::set<std::string> names;
    for (const auto& c : commands)
        if (c.selected)
            names.insert(c.name);
    return names;
}

std::set<std::string> disabled_names(const std::vector<rtr::FormatCommand>& commands) {
    std::set<std::string> names;
    for (const auto& c : commands)
        if (c.disabled)
            names.insert(c.name);
    return names;
}

// The reference points into the vector passed in. With a temporary list it is valid only until the
// end of the full expression, so read a field at once or keep the list in a variable.
const rtr::FormatCommand& named(const std::vector<rtr::FormatCommand>& commands,
                                const std::string& name) {
    for (const auto& c : commands)
        if (c.name == name)
            return c;
    // This failure does not stop the test, so a valid reference is still needed. The static
    // default command provides one that outlives the call.
    ADD_FAILURE() << "no command " << name;
    static rtr::FormatCommand none;
    return none;
}

// The data bytes are not a complete picture. The test that inserts this image needs it to be
// present in the text and never looks at its pixels.
doc::InlineImage small_image() {
    return {.mime_type = "image/png",
            .alt = "logo",
            .data = doc::make_image_bytes({0x89, 'P', 'N', 'G'}),
            .width = 4,
            .height = 4};
}

TEST(RichTextRibbonCommands, TheTwentyOneCommandsComeInSixGroupsWithTheirIconsAndTexts) {
    StateEditor editor;
    auto groups = rtr::format_commands(editor, marked_texts(), rtr::default_format_texts());
    std::vector<std::size_t> sizes;
    for (const auto& g : groups)
        sizes.push_back(g.size());
    // The sizes add up to 2 + 3 + 7 + 4 + 3 + 2 = 21, the number of rows in the table below.
    // Flattening loses the group borders, so they are checked here.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 7, 4, 3, 2}));

    struct Row {
        const char* name;
        const char* asset;
        const char* label;
        const char* tooltip;
    };
    // Rows in ribbon order. The one-letter labels come from marked_texts, and the rows with full
    // words do not. Shrink and grow say "default" because the caret of an untouched editor has no
    // font size of its own.
    const std::vector<Row> table = {
        {"undo", "arrow-back-up", "U", "U tip"},
        {"redo", "arrow-forward-up", "R", "R tip"},
        {"font", "typography", "Font", "Font"},
        {"shrink", "text-decrease", "S", "S tip default"},
        {"grow", "text-increase", "G", "G tip default"},
        {"bold", "bold", "B", "B tip"},
        {"italic", "italic", "I", "I tip"},
        {"underline", "underline", "N", "N tip"},
        {"strike", "strikethrough", "K", "K tip"},
        {"text-color", "text-color", "Font color", "Font color"},
        {"highlight", "highlight", "Highlight", "Text highlight color"},
        {"clear-formatting", "clear-formatting", "Clear formatting",
         "Clear formatting (Ctrl+Space)"},
        {"bullets", "list", "Bullets", "Bullets (Ctrl+Shift+L)"},
        {"numbers", "list-numbers", "Numbering", "Numbering (Ctrl+Shift+7)"},
        {"outdent", "indent-decrease", "Decrease indent", "Decrease indent (Ctrl+Shift+T)"},
        {"indent", "indent-increase", "Increase indent", "Increase indent (Ctrl+T)"},
        {"align-start", "align-left", "Align left", "Align left (Ctrl+L)"},
        {"align-center", "align-center", "Center", "Center (Ctrl+E)"},
        {"align-end", "align-right", "Align right", "Align right (Ctrl+R)"},
        {"link", "link", "Link", "Link (Ctrl+K)"},
        {"image-alt", "badge-cc", "Alternative text", "Alternative text of the selected image"},
    };
    auto all = flat(groups);
    // Has to be fatal: with fewer commands than rows the loop would index past the end of the
    // list.
    ASSERT_EQ(all.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(all[i].name, table[i].name);
        EXPECT_EQ(ostrel_ui::icons::asset_str(all[i].icon),
                  std::string("icons/tabler/outline/") + table[i].asset + ".svg")
            << table[i].name;
        EXPECT_EQ(all[i].label, table[i].label) << table[i].name;
        EXPECT_EQ(all[i].tooltip, table[i].tooltip) << table[i].name;
    }
}

TEST(RichTextRibbonCommands,
     AnEmptyEditorDisablesUndoRedoOutdentAndAltTextAndSelectsOnlyAlignLeft) {
    StateEditor editor;
    auto commands = commands_of(editor);
    // As the sets must match exactly, this also states that every other command, such as link or
    // indent, is enabled in an empty editor.
    EXPECT_EQ(disabled_names(commands),
              (std::set<std::string>{"undo", "redo", "outdent", "image-alt"}));
    EXPECT_EQ(selected_names(commands), (std::set<std::string>{"align-start"}));
}

TEST(RichTextRibbonCommands, UndoAndRedoFollowTheHistoryOfTheEditingState) {
    StateEditor editor;
    editor.st.insert_text("a");
    auto typed = commands_of(editor);
    EXPECT_FALSE(named(typed, "undo").disabled);
    EXPECT_TRUE(named(typed, "redo").disabled);

    // The single insertion moves from the undo side of the history to the redo side, so the two
    // disabled flags swap.
    editor.st.undo();
    auto undone = commands_of(editor);
    EXPECT_TRUE(named(undone, "undo").disabled);
    EXPECT_FALSE(named(undone, "redo").disabled);
}

TEST(RichTextRibbonCommands, TheCaretParagraphDecidesListIndentAndAlignmentStates) {
    using doc::Alignment;
    using doc::ListKind;
    struct Case {
        const char* what;
        doc::Block block;
        std::set<std::string> selected;
        bool outdent_disabled;
    };
    // The paragraph arguments are text, alignment, list kind and indent level, and {} means no
    // list. Outdent follows the level and not the list: the numbered item without a level cannot
    // be outdented, while the plain paragraph at level 1 can.
    const std::vector<Case> cases = {
        {"numbered item",
         paragraph("x", Alignment::Start, ListKind::Numbers),
         {"numbers", "align-start"},
         true},
        {"bulleted item, nested",
         paragraph("x", Alignment::Start, ListKind::Bullets, 2),
         {"bullets", "align-start"},
         false},
        {"plain, indented, right", paragraph("x", Alignment::End, {}, 1), {"align-end"}, false},
        {"plain, centred", paragraph("x", Alignment::Center), {"align-center"}, true},
    };
    for (const Case& c : cases) {
        auto editor = editor_of({c.block});
        auto commands = commands_of(*editor);
        EXPECT_EQ(selected_names(commands), c.selected) << c.what;
        EXPECT_EQ(named(commands, "outdent").disabled, c.outdent_disabled) << c.what;
    }
}

TEST(RichTextRibbonCommands, TheHeadOfADraggedSelectionDecidesTheAlignmentShown) {
    using doc::Alignment;
    auto editor = editor_of({paragraph("A", Alignment::Center), paragraph("B", Alignment::Start)});
    // A position is a block index and an offset, and the second position of a selection is its
    // head. Here the head is behind "B" in the left-aligned block; swapping the two ends puts it
    // before "A" in the centred one. The selected text is the same both times, so only the head
    // can explain the different result.
    editor->st.set_selection({{0, 0}, {1, 1}});
    EXPECT_EQ(selected_names(commands_of(*editor)), (std::set<std::string>{"align-start"}));
    editor->st.set_selection({{1, 1}, {0, 0}});
    EXPECT_EQ(selected_names(commands_of(*editor)), (std::set<std::string>{"align-center"}));
}

TEST(RichTextRibbonCommands, MarksAndLinksOfTheCaretStyleAreSelected) {
    StateEditor editor;
    // Nothing has been typed, so the marks exist only in the style at the caret. The commands must
    // read that style and not the surrounding text.
    editor.st.toggle_mark(doc::Mark::Bold);
    editor.st.toggle_mark(doc::Mark::Strike);
    EXPECT_EQ(selected_names(commands_of(editor)),
              (std::set<std::string>{"bold", "strike", "align-start"}));

    auto linked = editor_of({paragraph("see here")});
    // Offsets 4 to 8 cover "here" in "see here", and the link is put on that word.
    linked->st.set_selection({{0, 4}, {0, 8}});
    ASSERT_TRUE(linked->st.insert_link("https://example.org/", "here"));
    // Offsets 5 to 7 lie strictly inside the linked word, so the link command must be selected
    // without the whole link being covered.
    linked->st.set_selection({{0, 5}, {0, 7}});
    EXPECT_EQ(selected_names(commands_of(*linked)), (std::set<std::string>{"link", "align-start"}));
}

TEST(RichTextRibbonCommands, TheSizeTooltipsAreAskedWithTheCaretSizeOrNone) {
    StateEditor editor;
    std::vector<std::optional<std::uint16_t>> sizes;
    // The returned commands are not needed here, only the calls recorded through the pointer: one
    // for the shrink tooltip and one for the grow tooltip.
    rtr::format_commands(editor, marked_texts(&sizes), rtr::default_format_texts());
    EXPECT_EQ(sizes, (std::vector<std::optional<std::uint16_t>>{std::nullopt, std::nullopt}));

    // The recorder appends, so without this the two entries of the first call would still be in
    // front.
    sizes.clear();
    editor.st.set_font_size(14);
    auto commands =
        flat(rtr::format_commands(editor, marked_texts(&sizes), rtr::default_format_texts()));
    EXPECT_EQ(sizes, (std::vector<std::optional<std::uint16_t>>{14, 14}));
    EXPECT_EQ(named(commands, "shrink").tooltip, "S tip 14");
    EXPECT_EQ(named(commands, "grow").tooltip, "G tip 14");
}

TEST(RichTextRibbonCommands, AltTextIsEnabledOnlyForASelectionOfExactlyOneImage) {
    auto editor = editor_of({paragraph("ab")});
    editor->st.set_cursor(0, 1, false);
    ASSERT_TRUE(editor->st.insert_image(small_image()));
    // The image sits in the text as the object replacement sequence, placed between "a" and "b".
    // It starts at offset 1 and ends after the length of that sequence, so the end is calculated
    // and not written as 2.
    const std::size_t image_end = 1 + doc::object_replacement.size();
    struct Case {
        const char* what;
        rte_model::state::Selection selection;
        bool disabled;
    };
    // The range must cover the image exactly, in either direction. One more character, here the
    // "a" before it, disables the command, and so does an empty selection right behind the image.
    for (const Case& c : {
             Case{"the image alone", {{0, 1}, {0, image_end}}, false},
             Case{"the image alone, dragged backwards", {{0, image_end}, {0, 1}}, false},
             Case{"image and text", {{0, 0}, {0, image_end}}, true},
             Case{"a caret after the image", {{0, image_end}, {0, image_end}}, true},
         }) {
        editor->st.set_selection(c.selection);
        EXPECT_EQ(named(commands_of(*editor), "image-alt").disabled, c.disabled) << c.what;
    }
}

// Opens a window with two focusable widgets. One is the editor's view, and the other holds the
// focus at the start, so that a test can tell whether an action moved the focus. Each test gets a
// new fixture object and with it a new editor and window.
class RichTextRibbonClicks : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = ui_kit::widgets::open_window({"velkMail", 400, 200}, [&](auto&) {
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            other_ = new QWidget;
            other_->setFocusPolicy(Qt::StrongFocus);
            view_ = new QWidget;
            view_->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(other_);
            layout->addWidget(view_);
            return holder;
        });
        QApplication::setActiveWindow(window_.window());
        // Qt reports a focus widget only for the active window. Activation can arrive late, so it
        // is awaited before the focus is set and checked. A fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.window()));
        // This is the widget that a plain command is expected to focus, so it must be set before
        // an action runs.
        editor_->view = view_;
        other_->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), other_);
    }
    void TearDown() override { window_.window()->close(); }

    ui_kit::widgets::WindowHandle window_;
    QWidget* other_ = nullptr;
    QWidget* view_ = nullptr;
    // Starts out empty and unformatted. The click tests rely on this for the first font size and
    // indent level.
    std::shared_ptr<StateEditor> editor_ = std::make_shared<StateEditor>();
};

TEST_F(RichTextRibbonClicks, APlainCommandChangesTheEditorAndGivesItTheFocus) {
    rtr::run_format_action(FormatAction::Bold, *editor_, window_.window());
    EXPECT_TRUE(editor_->st.current_style().bold);
    EXPECT_EQ(QApplication::focusWidget(), view_);

    struct Case {
        FormatAction action;
        std::function<bool(const rte_model::state::EditorState&)> changed;
    };
    // The rows share one editor and run in this order. Grow takes a caret without a size to 11,
    // indent goes from level 1 to 2 and outdent back to 1. Clearing comes last and removes the
    // bold set at the top of the test, so moving or adding rows can change what the later ones
    // see.
    const std::vector<Case> cases = {
        {FormatAction::Italic, [](auto& st) { return st.current_style().italic; }},
        {FormatAction::Grow, [](auto& st) { return st.current_style().font_size == 11; }},
        {FormatAction::Numbers,
         [](auto& st) { return st.document().block(0).list == doc::ListKind::Numbers; }},
        {FormatAction::Indent, [](auto& st) { return st.document().block(0).level == 2; }},
        {FormatAction::Outdent, [](auto& st) { return st.document().block(0).level == 1; }},
        {FormatAction::AlignEnd,
         [](auto& st) { return st.document().block(0).alignment == doc::Alignment::End; }},
        {FormatAction::ClearFormatting, [](auto& st) { return !st.current_style().bold; }},
    };
    editor_->st.indent(); // level 1, so that indent and outdent both show
    for (const Case& c : cases) {
        // The previous action left the focus in the view. Without moving it away again, the focus
        // check below would pass even if the action did nothing about it.
        other_->setFocus();
        rtr::run_format_action(c.action, *editor_, window_.window());
        EXPECT_TRUE(c.changed(editor_->st)) << int(c.action);
        EXPECT_EQ(QApplication::focusWidget(), view_) << int(c.action);
    }
}

TEST_F(RichTextRibbonClicks, LinkAndAltTextOpenTheEditorsDialogsAndLeaveTheFocusAlone) {
    // The editor used here counts the dialog requests and remembers the window it was given. The
    // test can therefore check the call without a dialog that waits for input.
    rtr::run_format_action(FormatAction::Link, *editor_, window_.window());
    EXPECT_EQ(editor_->link_dialogs, 1);
    EXPECT_EQ(editor_->dialog_window, window_.window());
    EXPECT_EQ(QApplication::focusWidget(), other_);

    rtr::run_format_action(FormatAction::ImageAlt, *editor_, window_.window());
    EXPECT_EQ(editor_->alt_text_dialogs, 1);
    // Still 1 from the first action, which shows that the alternative text command did not go
    // through the link dialog.
    EXPECT_EQ(editor_->link_dialogs, 1);
    EXPECT_EQ(QApplication::focusWidget(), other_);
}

TEST(RichTextRibbonTexts, TheCallersTextsAreTranslatedWhileTheBuiltInOnesStayEnglish) {
    for (const char* area : {"mail", "calendar"}) {
        // Needed in every round, because the previous one ends with English set.
        use_program_texts("de");
        auto de = flat(rtr::format_commands(StateEditor(), rtr::editor_ribbon_texts(area),
                                            rtr::default_format_texts()));
        EXPECT_EQ(named(de, "bold").tooltip, "Fett (Strg+B)") << area;
        EXPECT_EQ(named(de, "undo").label, "Rückgängig") << area;
        EXPECT_EQ(named(de, "strike").tooltip, "Durchgestrichen (Strg+Umschalt+X)") << area;
        // Bullets takes its text from the built-in table, so it stays English in the same list in
        // which bold is German.
        EXPECT_EQ(named(de, "bullets").tooltip, "Bullets (Ctrl+Shift+L)") << area;
        EXPECT_EQ(named(de, "shrink").tooltip, "Schrift kleiner (Strg+[) · jetzt Standard") << area;
        EXPECT_EQ(named(de, "grow").label, "Schrift größer") << area;

        use_program_texts("en");
        // Fetched again after the switch, as the texts used above were made while German was set.
        auto texts = rtr::editor_ribbon_texts(area);
        // The size tooltips are functions, because their wording depends on the caret: no size
        // reads "now default", and 14 reads "now 14 pt".
        EXPECT_EQ(texts.shrink_tooltip(std::nullopt), "Decrease font size (Ctrl+[) · now default")
            << area;
        EXPECT_EQ(texts.shrink_tooltip(14), "Decrease font size (Ctrl+[) · now 14 pt") << area;
        EXPECT_EQ(texts.grow_tooltip(9), "Increase font size (Ctrl+]) · now 9 pt") << area;
        EXPECT_EQ(texts.redo_tooltip, "Redo (Ctrl+Y)") << area;
        EXPECT_EQ(texts.underline_label, "Underline") << area;
    }
}

TEST(RichTextRibbonTexts, EveryEditorTextResolvesInBothLanguagesOfBothModules) {
    for (const char* language : {"de", "en"}) {
        use_program_texts(language);
        for (const char* area : {"mail", "calendar"}) {
            auto t = rtr::editor_ribbon_texts(area);
            // Both size tooltips are asked with and without a size, since the two wordings can
            // fail separately.
            const std::vector<std::string> texts = {
                t.undo_label,         t.undo_tooltip,   t.redo_label,
                t.redo_tooltip,       t.shrink_label,   t.shrink_tooltip(std::nullopt),
                t.shrink_tooltip(12), t.grow_label,     t.grow_tooltip(std::nullopt),
                t.grow_tooltip(12),   t.bold_label,     t.bold_tooltip,
                t.italic_label,       t.italic_tooltip, t.underline_label,
                t.underline_tooltip,  t.strike_label,   t.strike_tooltip};
            for (const std::string& text : texts) {
                // A text that still begins with "mail-editor-" or "calendar-editor-" is a message
                // id that was not found in the resources.
                EXPECT_FALSE(text.starts_with(std::string(area) + "-editor-"))
                    << language << ": " << text;
                // In Fluent messages braces enclose placeholders, so one left in the result means
                // that a value such as the size was not filled in.
                EXPECT_EQ(text.find('{'), std::string::npos) << language << ": " << text;
            }
        }
    }
}

TEST(RichTextRibbonTexts, TheBuiltInTablesHoldTheFontsAndColoursInTheirOrder) {
    auto f = rtr::default_format_texts();
    // Vector comparison includes the order, and the font menu lists its families in this order.
    EXPECT_EQ(f.font_list,
              (std::vector<std::string>{"Arial", "Calibri", "Cambria", "Consolas", "Courier New",
                                        "Georgia", "Segoe UI", "Tahoma", "Times New Roman",
                                        "Trebuchet MS", "Verdana"}));
    EXPECT_EQ(f.text_colors, (std::vector<rtr::ColorChoice>{{0xC00000, "Red"},
                                                            {0xB45309, "Orange"},
                                                            {0x2E7D32, "Green"},
                                                            {0x0563C1, "Blue"},
                                                            {0x7030A0, "Purple"},
                                                            {0x595959, "Gray"}}));
    // "Green" and "Gray" are in both colour tables with different values, so a label alone does
    // not identify a colour.
    EXPECT_EQ(f.highlight_colors, (std::vector<rtr::ColorChoice>{{0xFFFF00, "Yellow"},
                                                                 {0xB7F0B1, "Green"},
                                                                 {0xA5F3FC, "Turquoise"},
                                                                 {0xFFC0CB, "Pink"},
                                                                 {0xD9D9D9, "Gray"}}));
    EXPECT_EQ(f.default_font, "Default font");
    EXPECT_EQ(f.automatic, "Automatic");
    EXPECT_EQ(f.no_highlight, "No highlight");
    EXPECT_EQ(f, rtr::default_format_texts()) << "every call builds the same texts";
}

TEST(RichTextRibbonMenuEntries, TheFontMenuOffersTheInstalledListFamiliesOrAllOfThem) {
    const auto list = rtr::default_format_texts().font_list;
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::optional<std::string> caret;
        std::vector<std::string> labels; // after "Default font"
        std::optional<std::string> checked;
    };
    // Installed families are matched to the list without regard to case, and the menu shows the
    // list's spelling and order: "Verdana" and "arial" give "Arial", "Verdana". If no family of
    // the list is installed, as with only DejaVu or nothing at all, the whole list is offered. The
    // check mark is stricter: a caret family "arial" marks neither "Arial" nor the default entry,
    // and no caret family marks the default.
    const std::vector<Case> cases = {
        {"only DejaVu", {"DejaVu Sans", "DejaVu Serif"}, std::nullopt, list, "Default font"},
        {"nothing installed", {}, "Georgia", list, "Georgia"},
        {"two of them, one in other case",
         {"DejaVu Sans", "Verdana", "arial"},
         std::nullopt,
         {"Arial", "Verdana"},
         "Default font"},
        {"caret family in other case",
         {"arial", "Verdana"},
         "arial",
         {"Arial", "Verdana"},
         std::nullopt},
        {"caret family outside the list", {"Arial"}, "Comic Sans MS", {"Arial"}, std::nullopt},
        {"caret family in the list",
         {"ARIAL", "verdana"},
         "Verdana",
         {"Arial", "Verdana"},
         "Verdana"},
    };
    for (const Case& c : cases) {
        auto entries = rtr::font_entries(list, c.installed, c.caret, "Default font");
        // Fatal because the next lines read the first entry.
        ASSERT_FALSE(entries.empty()) << c.what;
        EXPECT_EQ(entries[0].label, "Default font") << c.what;
        EXPECT_EQ(entries[0].family, std::nullopt) << c.what;
        std::vector<std::string> labels;
        std::optional<std::string> checked;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0) {
                labels.push_back(entries[i].label);
                EXPECT_EQ(entries[i].family, entries[i].label) << c.what;
            }
            if (entries[i].checked) {
                // The optional is still empty until a mark has been found, so a second checked
                // entry fails here.
                EXPECT_FALSE(checked) << c.what << ": two marks";
                checked = entries[i].label;
            }
        }
        EXPECT_EQ(labels, c.labels) << c.what;
        EXPECT_EQ(checked, c.checked) << c.what;
    }
}

TEST(RichTextRibbonMenuEntries, AColourMenuMarksOnlyTheCaretsOwnColour) {
    const auto f = rtr::default_format_texts();
    using Kind = rtr::ColorEntry::Kind;
    auto entries = rtr::color_entries(f.text_colors, std::nullopt, f.automatic);
    // Six colours plus the leading entry for no colour make seven, so index 6 is the last colour,
    // "Gray".
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], (rtr::ColorEntry{Kind::None, 0, "Automatic", true}));
    EXPECT_EQ(entries[1], (rtr::ColorEntry{Kind::Color, 0xC00000, "Red", false}));
    EXPECT_EQ(entries[6], (rtr::ColorEntry{Kind::Color, 0x595959, "Gray", false}));

    struct Case {
        std::optional<std::uint32_t> caret;
        std::optional<std::string> checked;
    };
    // A colour is marked when its value is in the table passed in. 0xB7F0B1 is a highlight green
    // and not a text colour, so it marks nothing, just like the unlisted 0x123456. "Automatic" is
    // marked only when the caret has no colour at all, not as a fallback for an unknown one.
    for (Case c : {Case{0x2E7D32, "Green"}, Case{0x123456, std::nullopt},
                   Case{0xB7F0B1, std::nullopt}, Case{std::nullopt, "Automatic"}}) {
        std::optional<std::string> checked;
        for (const auto& e : rtr::color_entries(f.text_colors, c.caret, f.automatic))
            if (e.checked)
                checked = e.label;
        EXPECT_EQ(checked, c.checked);
    }
    // The value that marked nothing among the text colours is the second highlight colour. With
    // the "No highlight" entry in front it is at index 2, and that first entry loses its mark.
    auto highlight = rtr::color_entries(f.highlight_colors, 0xB7F0B1, f.no_highlight);
    ASSERT_EQ(highlight.size(), 6u);
    EXPECT_EQ(highlight[0], (rtr::ColorEntry{Kind::None, 0, "No highlight", false}));
    EXPECT_EQ(highlight[2], (rtr::ColorEntry{Kind::Color, 0xB7F0B1, "Green", true}));
}

} // namespace
