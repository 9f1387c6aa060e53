// The shared formatting ribbon over the real editor entity: the states its commands read from the
// editor, clicks and menu choices that change the editor, give it the focus and tell its owner,
// and the editor kept alive by the commands that hold it.

#include "qt_environment.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/rich_text_ribbon/command_states.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <rich_text/editor.hpp>
#include <rich_text/editor_view.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace rtr = ostrel_ui::rich_text_ribbon;
namespace w = ui_kit::widgets;
using ed::RichTextEditor;
using rtr::FormatAction;
using Ctx = RichTextEditor::Ctx;
using Step = std::function<void(RichTextEditor&, Ctx&)>;

// The values are positional, a label followed by its tooltip, so their order must match the fields
// of the struct. The two size commands take a function instead of a fixed tooltip because their
// text depends on the size at the caret.
rtr::RichTextRibbonTexts texts() {
    auto tip = [](std::string name) {
        // The name is captured by value, as the returned function outlives the call to `tip`. A
        // size of 14 gives "Larger 14", and no size gives "Larger default".
        return [name](std::optional<std::uint16_t> size) {
            return name + (size ? " " + std::to_string(*size) : std::string(" default"));
        };
    };
    return {"Undo",      "Undo (Ctrl+Z)",      "Redo",          "Redo (Ctrl+Y)",
            "Smaller",   tip("Smaller"),       "Larger",        tip("Larger"),
            "Bold",      "Bold (Ctrl+B)",      "Italic",        "Italic (Ctrl+I)",
            "Underline", "Underline (Ctrl+U)", "Strikethrough", "Strikethrough (Ctrl+Shift+X)"};
}

// Left at its defaults this is a plain paragraph: start-aligned, in no list and at level zero. The
// state table below names just what differs from that.
doc::Block paragraph(std::string_view text, doc::Alignment alignment = doc::Alignment::Start,
                     std::optional<doc::ListKind> list = {}, std::uint8_t level = 0) {
    auto block = doc::Block::plain(text);
    block.alignment = alignment;
    block.list = list;
    block.level = level;
    return block;
}

// The data is the start of a PNG signature and no complete picture. These tests need an image in
// the document, not one that can be drawn.
doc::InlineImage small_image() {
    return {.mime_type = "image/png",
            .alt = "logo",
            .data = doc::make_image_bytes({0x89, 'P', 'N', 'G'}),
            .width = 4,
            .height = 4};
}

// Drops the grouping and keeps the order, since the tests look commands up by name and do not care
// which group holds them.
std::vector<rtr::FormatCommand> flat(const std::vector<std::vector<rtr::FormatCommand>>& groups) {
    std::vector<rtr::FormatCommand> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// The same for the ribbon's own command type, which carries the ids and menus that choose() needs.
std::vector<ostrel_ui::ribbon::RibbonCommand>
flat(const std::vector<ostrel_ui::ribbon::RibbonGroup>& groups) {
    std::vector<ostrel_ui::ribbon::RibbonCommand> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// Returns a reference into `all`, so the caller has to keep that vector alive for as long as it
// uses the command.
const ostrel_ui::ribbon::RibbonCommand&
command(const std::vector<ostrel_ui::ribbon::RibbonCommand>& all, const std::string& id) {
    for (const auto& c : all)
        if (c.id.str() == id)
            return c;
    ADD_FAILURE() << "no command " << id;
    // There is no command to refer to, so the function cannot return. The failure is recorded
    // first, because the abort ends the whole test program.
    std::abort();
}

// Records the owner's view of the editor: every event and every redraw.
struct Owner {
    // The callback holds `this`, so an Owner must stay where it was built; a copy or move would
    // leave it writing to the old object.
    explicit Owner(const ui_kit::Handle<RichTextEditor>& editor)
        : events(ui_kit::subscribe<ed::RichTextEvent>(
              editor, [this](const ed::RichTextEvent& e) { seen.push_back(e.index()); })) {}

    std::vector<std::size_t> seen; // variant indices: 0 Changed, 1 SelectionChanged
    // Declared after `seen`, so that the list exists before the first event can arrive and
    // outlives the subscription.
    ui_kit::Subscription events;
};
// These two follow the order of the alternatives in RichTextEvent and have to change with it.
constexpr std::size_t changed = 0;
constexpr std::size_t selection_changed = 1;

// Unlike a fixture with its own app, this one works on the current app, which the tests share.
// What is new for each test is the editor.
class EditorRibbon : public ::testing::Test {
protected:
    // googletest runs this once per suite. The derived fixture inherits it and is a suite of its
    // own, so the installation must bear being repeated on the same app.
    static void SetUpTestSuite() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
    }

    // Without blocks the editor starts with an empty document, which the first cases of the state
    // table use.
    ui_kit::Handle<RichTextEditor> make(std::vector<doc::Block> blocks = {}) {
        return RichTextEditor::create(ui_kit::App::current(), std::move(blocks));
    }
    static void run(const ui_kit::Handle<RichTextEditor>& editor, const Step& fn) {
        editor.update([&](RichTextEditor& e, Ctx& cx) { fn(e, cx); });
    }
    // Reads the editor through the port at the moment of the call. The result is a list of values
    // that does not follow later changes, so callers ask again after each step.
    static std::vector<rtr::FormatCommand> commands_of(const rtr::EditorPort& port) {
        return flat(rtr::format_commands(port, texts(), rtr::default_format_texts()));
    }
};

// A table of situations, each with the full set of selected and of disabled commands. Comparing
// whole sets means that a command which is on or off without being expected fails the case as
// well.
TEST_F(EditorRibbon, TheCommandStatesMirrorTheEditor) {
    using doc::Alignment;
    using doc::ListKind;
    // The image stands in the text as a replacement character, several bytes long in UTF-8, so its
    // end has to be computed from that size and is not simply offset 2.
    const std::size_t image_end = 1 + doc::object_replacement.size();
    // Places the image between the "a" and "b" of the paragraph. The insertion is an edit, so
    // cases that use it expect undo to be enabled.
    auto with_image = [](RichTextEditor& e, Ctx& cx) {
        e.apply_edit(
            [](rte_model::state::EditorState& s) {
                s.set_cursor(0, 1, false);
                s.insert_image(small_image());
            },
            cx);
    };
    // The selection is captured by value because the step runs later, when the table is worked
    // through.
    auto select = [](rte_model::state::Selection selection) {
        return [selection](RichTextEditor& e, Ctx& cx) {
            e.apply_edit([&](rte_model::state::EditorState& s) { s.set_selection(selection); }, cx);
        };
    };
    // Joins two steps into one that runs them in order. Longer sequences nest it, as "typed,
    // undone and redone" does with three steps.
    auto then = [](Step first, Step second) {
        return [first, second](RichTextEditor& e, Ctx& cx) {
            first(e, cx);
            second(e, cx);
        };
    };
    // One letter is the smallest edit that gives the history an entry.
    auto type = [](RichTextEditor& e, Ctx& cx) {
        e.apply_edit([](rte_model::state::EditorState& s) { s.insert_text("a"); }, cx);
    };
    struct Case {
        const char* what;
        std::vector<doc::Block> blocks;
        Step setup;
        std::set<std::string> selected;
        std::set<std::string> disabled;
    };
    // The disabled commands of an untouched editor: no edit to undo or redo, level zero with
    // nothing to outdent, and no selected image whose text could be changed.
    const std::set<std::string> no_history = {"undo", "redo", "outdent", "image-alt"};
    // With a selection over two paragraphs the alignment is read where the drag ended: from the
    // centred "A" down to "B" it shows start, and upwards it shows centre. The alternative text
    // needs the image alone selected, in either direction; one more letter in the range, or a bare
    // caret after it, disables the command. Selecting text or switching a mark at the caret leaves
    // undo disabled, while inserting a link or an image enables it.
    const std::vector<Case> cases = {
        {"an empty editor", {}, {}, {"align-start"}, no_history},
        {"after typing", {}, type, {"align-start"}, {"redo", "outdent", "image-alt"}},
        {"typed, then undone",
         {},
         then(type, [](auto& e, auto& cx) { e.undo(cx); }),
         {"align-start"},
         {"undo", "outdent", "image-alt"}},
        {"typed, undone and redone",
         {},
         then(then(type, [](auto& e, auto& cx) { e.undo(cx); }),
              [](auto& e, auto& cx) { e.redo(cx); }),
         {"align-start"},
         {"redo", "outdent", "image-alt"}},
        {"a numbered item",
         {paragraph("x", Alignment::Start, ListKind::Numbers)},
         {},
         {"numbers", "align-start"},
         no_history},
        {"a nested bulleted item",
         {paragraph("x", Alignment::Start, ListKind::Bullets, 2)},
         {},
         {"bullets", "align-start"},
         {"undo", "redo", "image-alt"}},
        {"plain, indented, right",
         {paragraph("x", Alignment::End, {}, 1)},
         {},
         {"align-end"},
         {"undo", "redo", "image-alt"}},
        {"plain, centred", {paragraph("x", Alignment::Center)}, {}, {"align-center"}, no_history},
        {"a selection dragged down into a left paragraph",
         {paragraph("A", Alignment::Center), paragraph("B")},
         select({{0, 0}, {1, 1}}),
         {"align-start"},
         no_history},
        {"the same selection dragged up",
         {paragraph("A", Alignment::Center), paragraph("B")},
         select({{1, 1}, {0, 0}}),
         {"align-center"},
         no_history},
        {"bold and strike at the caret",
         {},
         then([](auto& e, auto& cx) { e.toggle_style(doc::Mark::Bold, cx); },
              [](auto& e, auto& cx) { e.toggle_style(doc::Mark::Strike, cx); }),
         {"bold", "strike", "align-start"},
         no_history},
        {"inside a link",
         {paragraph("see here")},
         then(then(select({{0, 4}, {0, 8}}),
                   [](auto& e, auto& cx) { e.insert_link("https://example.org/", "here", cx); }),
              select({{0, 5}, {0, 7}})),
         {"link", "align-start"},
         {"redo", "outdent", "image-alt"}},
        {"the image alone",
         {paragraph("ab")},
         then(with_image, select({{0, 1}, {0, image_end}})),
         {"align-start"},
         {"redo", "outdent"}},
        {"the image alone, dragged backwards",
         {paragraph("ab")},
         then(with_image, select({{0, image_end}, {0, 1}})),
         {"align-start"},
         {"redo", "outdent"}},
        {"image and text",
         {paragraph("ab")},
         then(with_image, select({{0, 0}, {0, image_end}})),
         {"align-start"},
         {"redo", "outdent", "image-alt"}},
        {"a caret after the image",
         {paragraph("ab")},
         with_image,
         {"align-start"},
         {"redo", "outdent", "image-alt"}},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so no history or style carries over from the one before.
        auto editor = make(c.blocks);
        // Cases without preparation leave the function empty, and calling an empty std::function
        // throws.
        if (c.setup)
            run(editor, c.setup);
        auto port = ed::editor_port(editor);
        std::set<std::string> selected, disabled;
        for (const auto& command : commands_of(*port)) {
            if (command.selected)
                selected.insert(command.name);
            if (command.disabled)
                disabled.insert(command.name);
        }
        // EXPECT lets the remaining cases run after a mismatch, and the case name tells which one
        // it was.
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(disabled, c.disabled) << c.what;
    }
}

TEST_F(EditorRibbon, TheSizeTooltipsShowTheCaretSize) {
    auto editor = make();
    auto port = ed::editor_port(editor);
    // Builds the commands anew on each call, so one port serves for the tooltips before and after
    // the change. An unknown name yields "missing", which then fails the comparison.
    auto named = [&](const std::string& name) {
        for (const auto& c : commands_of(*port))
            if (c.name == name)
                return c.tooltip;
        return std::string("missing");
    };
    EXPECT_EQ(named("grow"), "Larger default");
    // Nothing is selected, so the size applies to what is typed next; the tooltips have to show it
    // although the document has no text of that size.
    run(editor, [](RichTextEditor& e, Ctx& cx) {
        e.apply_edit([](rte_model::state::EditorState& s) { s.set_font_size(14); }, cx);
    });
    EXPECT_EQ(named("shrink"), "Smaller 14");
    EXPECT_EQ(named("grow"), "Larger 14");
}

// A window holding another focusable widget and the editor's own view.
class EditorRibbonClicks : public EditorRibbon {
protected:
    // The tests here are about focus, so the window must be active and the focus must start
    // outside the editor's view.
    void SetUp() override {
        window_ = w::open_window({"velkMail", 1200, 300}, [&](auto&) {
            // Adding the widgets to the layout makes them children of `holder`, which goes into
            // the window. The fixture's raw pointers are valid for as long as the window exists.
            auto* holder = new QWidget;
            layout_ = new QVBoxLayout(holder);
            trigger_ = new w::Button;
            other_ = new QWidget;
            other_->setFocusPolicy(Qt::StrongFocus);
            view_ = new ed::RichTextEditorView(editor_);
            layout_->addWidget(trigger_);
            layout_->addWidget(other_);
            layout_->addWidget(view_);
            return holder;
        });
        // Focus takes effect in an active window, so the test waits for that before it asks for
        // any.
        QApplication::setActiveWindow(window_.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.window()));
        // With the focus on another widget, finding it on the view later shows that the command
        // moved it there.
        other_->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), other_);
    }
    void TearDown() override {
        // A test that failed halfway may leave a menu open, or several on top of each other.
        // Closing one makes the next the active popup until none is left.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        w::testing::run_pending();
        if (window_.window())
            window_.window()->close();
    }

    const rte_model::state::EditorState& state() const { return editor_.read().state; }

    // Opens the command's menu under the trigger and clicks the entry labelled `label`.
    void choose(const std::string& id, const std::string& label) {
        // Takes the focus away from the view, so that after each choice it must have been given
        // back.
        other_->setFocus();
        // The commands are built for the state at this moment. They are kept in a local because
        // command() returns a reference into the vector.
        auto all = flat(rtr::rich_text_commands("window", port_, texts()));
        trigger_->setObjectName(QString::fromStdString(id));
        // A guarded pointer, since the popup may be deleted once it closes and is looked at again
        // after the click.
        QPointer<w::MenuPopup> popup = w::open_dropdown(trigger_, command(all, id).menu);
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QAction* target = nullptr;
        for (QAction* action : popup->entry_actions())
            if (action->text().toStdString() == label)
                target = action;
        ASSERT_NE(target, nullptr) << label;
        // A real click in the middle of the entry, so the popup's own mouse handling is tested
        // along with the command behind it.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(target).center());
        w::testing::run_pending();
        // Being gone and being hidden both count as closed.
        EXPECT_TRUE(!popup || !popup->isVisible());
    }

    // The order matters: the port and the owner are made from the editor and so have to stand
    // after it.
    ui_kit::Handle<RichTextEditor> editor_ = make({paragraph("word")});
    rtr::EditorHandle port_ = ed::editor_port(editor_);
    Owner owner_{editor_};
    w::WindowHandle window_;
    QVBoxLayout* layout_ = nullptr;
    w::Button* trigger_ = nullptr;
    QWidget* other_ = nullptr;
    ed::RichTextEditorView* view_ = nullptr;
};

// The commands run one after another on a single editor, and each must do three things: change the
// state, raise exactly one event and move the focus into the view.
TEST_F(EditorRibbonClicks, ACommandChangesTheEditorTellsItsOwnerAndGivesItTheFocus) {
    using Check = std::function<bool(const rte_model::state::EditorState&)>;
    struct Case {
        FormatAction action;
        Check done;
        std::size_t event;
    };
    // The order is part of the test, as later rows build on earlier ones. Outdent takes level 1
    // back to 0, and Undo after AlignEnd returns to Start because ClearFormatting in between
    // touches just the style at the caret. Redo then brings End back. Bold, Italic and Grow
    // without a selection alter the style for the next typing and report a selection change;
    // lists, levels and alignment alter the paragraph and report a document change.
    const std::vector<Case> cases = {
        {FormatAction::Bold, [](auto& s) { return s.current_style().bold; }, selection_changed},
        {FormatAction::Italic, [](auto& s) { return s.current_style().italic; }, selection_changed},
        {FormatAction::Grow, [](auto& s) { return s.current_style().font_size == 11; },
         selection_changed},
        {FormatAction::Numbers,
         [](auto& s) { return s.document().block(0).list == doc::ListKind::Numbers; }, changed},
        {FormatAction::Indent, [](auto& s) { return s.document().block(0).level == 1; }, changed},
        {FormatAction::Outdent, [](auto& s) { return s.document().block(0).level == 0; }, changed},
        {FormatAction::AlignEnd,
         [](auto& s) { return s.document().block(0).alignment == doc::Alignment::End; }, changed},
        {FormatAction::ClearFormatting, [](auto& s) { return !s.current_style().bold; },
         selection_changed},
        {FormatAction::Undo,
         [](auto& s) { return s.document().block(0).alignment == doc::Alignment::Start; }, changed},
        {FormatAction::Redo,
         [](auto& s) { return s.document().block(0).alignment == doc::Alignment::End; }, changed},
    };
    for (const Case& c : cases) {
        // Both are reset for each row. Otherwise the focus and events of the row before would
        // satisfy the checks.
        other_->setFocus();
        owner_.seen.clear();
        rtr::run_format_action(c.action, *port_, window_.window());
        w::testing::run_pending();
        EXPECT_TRUE(c.done(state())) << int(c.action);
        EXPECT_EQ(owner_.seen, (std::vector<std::size_t>{c.event})) << int(c.action);
        // Qt's focus and the editor's own flag are kept separately, so both are checked, and the
        // caret must show at once.
        EXPECT_EQ(QApplication::focusWidget(), view_) << int(c.action);
        EXPECT_TRUE(editor_.read().focused) << int(c.action);
        EXPECT_TRUE(editor_.read().caret_visible) << int(c.action);
    }

    // Over a selection a mark changes the document.
    run(editor_, [](RichTextEditor& e, Ctx& cx) { e.select_all(cx); });
    // Cleared after select_all(), whose own selection event would otherwise stand in front of the
    // one expected.
    owner_.seen.clear();
    rtr::run_format_action(FormatAction::Underline, *port_, window_.window());
    EXPECT_TRUE(state().document().block(0).runs.at(0).style.underline);
    EXPECT_EQ(owner_.seen, (std::vector<std::size_t>{changed}));
}

// Two commands that lead to a dialog. One has nothing to work on here and must do nothing, not
// even take the focus; the other opens the link dialog and leaves the text alone.
TEST_F(EditorRibbonClicks, LinkOpensTheEditorsDialogAndAltTextNeedsASelectedImage) {
    // Opening a dialog changes nothing in the document; the alternative text has no image here.
    const auto before = state().document();
    // The revision is compared beside the document, as an edit that ends in the same content would
    // pass a comparison of the text.
    const auto revision = state().revision();
    rtr::run_format_action(FormatAction::ImageAlt, *port_, window_.window());
    w::testing::run_pending();
    EXPECT_FALSE(editor_.read().dialog);
    EXPECT_EQ(QApplication::focusWidget(), other_);

    rtr::run_format_action(FormatAction::Link, *port_, window_.window());
    w::testing::run_pending();
    // Has to stop the test on failure, because the next line reads through the dialog.
    ASSERT_TRUE(editor_.read().dialog);
    EXPECT_EQ(editor_.read().dialog->kind, ed::EditorDialog::Kind::Link);
    EXPECT_EQ(state().document(), before);
    EXPECT_EQ(state().revision(), revision);
}

// Starts with a bare caret, so the first four choices are read from the current style. The font is
// then chosen over a selection and is read from the text itself.
TEST_F(EditorRibbonClicks, ColourAndFontChoicesReachTheEditorAndFocusIt) {
    choose("window-text-color", "Red");
    EXPECT_EQ(state().current_style().color, 0xC00000u);
    EXPECT_EQ(QApplication::focusWidget(), view_);

    choose("window-highlight", "Green");
    EXPECT_EQ(state().current_style().highlight, 0xB7F0B1u);
    // Setting the highlight must leave the text colour chosen before it untouched.
    EXPECT_EQ(state().current_style().color, 0xC00000u);

    choose("window-text-color", "Automatic");
    // "Automatic" removes the colour and does not set one, so the text goes back to having no
    // colour of its own. "No highlight" does the same for the highlight.
    EXPECT_EQ(state().current_style().color, std::nullopt);
    choose("window-highlight", "No highlight");
    EXPECT_EQ(state().current_style().highlight, std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), view_);

    run(editor_, [](RichTextEditor& e, Ctx& cx) { e.select_all(cx); });
    // Drops the event of selecting, so the font choice has to account for the single one that
    // follows.
    owner_.seen.clear();
    choose("window-font", "Georgia");
    EXPECT_EQ(state().document().block(0).runs.at(0).style.font_family, "Georgia");
    EXPECT_EQ(owner_.seen, (std::vector<std::size_t>{changed}));
    choose("window-font", "Default font");
    // As with the colours, the default is the absence of a family and not the name of one.
    EXPECT_EQ(state().document().block(0).runs.at(0).style.font_family, std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

// The ribbon is rendered once and then given new values. Its buttons act on the editor through the
// port, and the test applies a fresh value after each click to compare what they show.
TEST_F(EditorRibbonClicks, TheRibbonsButtonsActOnTheEditorAndFollowItWhenRenderedAgain) {
    // Describes the ribbon for the editor's present state. The description is a snapshot, so it is
    // built again for each apply().
    auto value = [&] {
        ostrel_ui::ribbon::Ribbon ribbon(ui_kit::ElementId("ribbon"));
        ribbon.with_groups(rtr::rich_text_commands("window", port_, texts()));
        return ribbon;
    };
    auto* ribbon = value().render();
    layout_->addWidget(ribbon);
    ribbon->show();
    // Looks the button up on each use and keeps no pointer, since applying a new value might
    // replace it. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    auto button = [&](const char* id) {
        auto* found = qobject_cast<w::Button*>(w::testing::find(ribbon, ui_kit::ElementId(id)));
        EXPECT_NE(found, nullptr) << id;
        return found;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.window()));
    // The starting state: an untouched editor has nothing to undo and no bold at the caret.
    // Without this the later checks could pass on a button that never changes.
    EXPECT_FALSE(button("window-undo")->isEnabled());
    EXPECT_FALSE(button("window-bold")->selected());

    QTest::mouseClick(button("window-bold"), Qt::LeftButton);
    w::testing::run_pending();
    EXPECT_TRUE(state().current_style().bold);
    EXPECT_EQ(QApplication::focusWidget(), view_);
    // Updates the same widget from the new state instead of rendering a second one.
    ribbon->apply(value());
    EXPECT_TRUE(button("window-bold")->selected());

    QTest::mouseClick(button("window-align-center"), Qt::LeftButton);
    w::testing::run_pending();
    ribbon->apply(value());
    EXPECT_TRUE(button("window-align-center")->selected());
    // Alignments exclude each other, so choosing the centre must also release the button that was
    // selected before.
    EXPECT_FALSE(button("window-align-start")->selected());
    // The alignment is an edit of the document and fills the history; bold at a bare caret does
    // not.
    EXPECT_TRUE(button("window-undo")->isEnabled());
}

// The commands' callbacks may run after the owner has dropped its handle, so they hold the editor
// themselves. The test checks both halves: it lives while they exist and is released with them.
TEST_F(EditorRibbon, TheCommandsKeepTheEditorAliveUntilTheyAreDropped) {
    auto editor = make();
    // A weak handle that can tell whether the editor still exists without keeping it alive.
    auto watch = editor.downgrade();
    // The port is a temporary, so after this line whatever keeps it and the editor alive is inside
    // `groups`.
    auto groups = rtr::rich_text_commands("event", ed::editor_port(editor), texts());
    editor = make(); // the owner lets go of its editor
    EXPECT_FALSE(watch.expired());
    groups.clear();
    // Still alive at this point would mean that something besides the commands holds the editor,
    // such as a cycle.
    EXPECT_TRUE(watch.expired());
}

} // namespace
