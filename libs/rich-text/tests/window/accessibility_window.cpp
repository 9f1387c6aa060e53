// The editor with an assistive technology listening (run by atspi-run-test: Xvfb, openbox and an
// accessibility bus of its own, Qt's bridge switched on): every change is told in the event of
// its kind, and the plain text is read and written by its offsets.
#include "../editor_fixture.hpp"
#include "window_test.hpp"

#include <QAccessible>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/layout.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/spell.hpp>
#include <string>
#include <ui_kit/widgets/accessibility_testing.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using ed::RichTextEditor;
using rich_text_test::block_of;
using rich_text_test::png_image;
using rich_text_test::text_run;
using rte_model::doc::Position;
using window_test::eventually_in_loop;
using Ctx = RichTextEditor::Ctx;

// Decodes UTF-8, so lengths and offsets in the result count UTF-16 units: the bullet sign is three
// bytes in the std::string but one unit here.
QString qstring_of(const std::string& text) {
    return QString::fromStdString(text);
}

// Each test gets a fresh editor and calls open() once with its document. The helpers that send
// input go through view and those that measure go through the layout, so both need open() to have
// finished.
class EditorViewTest : public testing::Test {
protected:
    ui_kit::App& app = ui_kit::App::current();
    ui_kit::Handle<RichTextEditor> editor = RichTextEditor::create(app);
    std::optional<kit::WindowHandle> window;
    ed::RichTextEditorView* view = nullptr;

    void open(std::vector<doc::Block> blocks) {
        // Qt sends no accessibility updates while accessibility is inactive, so without this wait
        // the recorder could stay empty for the wrong reason.
        ASSERT_TRUE(eventually_in_loop([] { return QAccessible::isActive(); }))
            << "no accessibility bus";
        ed::bind_keys(app);
        editor.update([&](RichTextEditor& e, Ctx& cx) { e.set_document(std::move(blocks), cx); });
        window = kit::open_window({"velkMail", 480, 320}, [&](kit::Root&) {
            view = new ed::RichTextEditorView(editor);
            return view;
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        window->window()->activateWindow();
        ASSERT_TRUE(eventually_in_loop([&] { return window->window()->isActiveWindow(); }));
        editor.read().focus(window->window());
        // Focus alone is not enough: point_at() dereferences the layout, which has to exist before
        // a test measures anything.
        ASSERT_TRUE(eventually_in_loop([&] { return editor.read().focused && e().layout; }));
    }
    void TearDown() override {
        // The optional is still empty if open() stopped at its first check, before a window was
        // made.
        if (window)
            window->window()->close();
    }
    // Handling events can queue pending work and that work can post new events, so the two are
    // drained in turn, three rounds in all.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            kit::testing::run_pending();
        }
    }
    void key(const char* keystroke) {
        kit::testing::press(view, keystroke);
        settle();
    }
    void click(QPointF at) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
    }
    const RichTextEditor& e() const { return editor.read(); }
    // Gives a point at half the caret's height and dx to its right, so the click falls on what
    // follows the position and not on the edge before it.
    QPointF point_at(Position p, float dx = 0.5f) const {
        const auto caret = rich_text::layout::caret_rect(*e().layout, p);
        return {caret.x + dx, caret.y + caret.height / 2};
    }
};

// The cases run in order on one editor, and each starts from the text and selection the one before
// it left. Moving or removing a case changes what the later ones must read.
TEST_F(EditorViewTest, AListeningAssistiveTechnologyIsToldEachChangeInTheEventOfItsKind) {
    kit::testing::AccessibleEventRecorder at;
    kit::testing::RecordingClipboard clipboard;
    const auto image = png_image(20, 20, "Logo");
    open({block_of({text_run("Hello "), doc::Run::image_run(image)}), doc::Block::plain("world")});
    using E = QAccessible::Event;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<E> expected; // each of these at least once
        std::string text;        // what is read afterwards
    };
    // Cases that need preparation clear the recorder after it, so that the events of the setup
    // cannot satisfy the expectation.
    const std::vector<Case> cases = {
        {"typing a letter",
         [&] {
             editor.update([&](RichTextEditor& e, Ctx& cx) {
                 // Puts the caret behind the five letters of "world" in block 1, so the typed "h"
                 // gives "worldh".
                 e.update_state([](auto& s) { s.set_selection({{1, 5}, {1, 5}}); }, cx);
             });
             settle();
             at.clear();
             key("h");
         },
         {E::TextInserted},
         "Hello [Logo]\nworldh"},
        {"Backspace", [&] { key("backspace"); }, {E::TextRemoved}, "Hello [Logo]\nworld"},
        {"paste over a selection",
         [&] {
             // Selects the "d" left of the caret; pasting "D!" over it turns "world" into
             // "worlD!". Text goes and comes in one step, hence an update is expected and not a
             // separate removal and insertion.
             key("shift-left");
             at.clear();
             clipboard.fill(kit::make_item({QStringLiteral("D!"), std::nullopt, {}, {}}));
             key("ctrl-v");
         },
         {E::TextUpdated},
         "Hello [Logo]\nworlD!"},
        {"undo", [&] { key("ctrl-z"); }, {E::TextUpdated}, "Hello [Logo]\nworld"},
        {"moving the caret",
         [&] {
             // Home moves the caret too, so its events are dropped and only the step to the right
             // counts.
             key("home");
             at.clear();
             key("right");
         },
         {E::TextCaretMoved},
         "Hello [Logo]\nworld"},
        {"selecting the image",
         [&] {
             // Offset 6 is the end of "Hello ", just before the image; 4 to the right of it lies
             // inside the image, which is 20 wide.
             click(point_at({0, 6}, 4));
         },
         {E::TextSelectionChanged, E::DescriptionChanged},
         "Hello [Logo]\nworld"},
        {"a spelling finding",
         [&] {
             editor.update([&](RichTextEditor& e, Ctx& cx) {
                 // Moves the selection off the image that the previous case selected, to the start
                 // of the second block.
                 e.update_state([](auto& s) { s.set_selection({{1, 0}, {1, 0}}); }, cx);
                 rte_model::spell::SpellMark mark;
                 mark.block = 0;
                 mark.start = 0;
                 mark.end = 5;
                 mark.word = "Hello";
                 // The mark is set directly, without a spell checker: bytes 0 to 5 of block 0 are
                 // "Hello".
                 e.spell_marks = {mark};
             });
             settle();
         },
         {E::DescriptionChanged},
         "Hello [Logo]\nworld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at.clear();
        c.act();
        settle();
        // Holds for whatever was recorded, expected or not: each event must have its proper class,
        // and a general value change is not accepted in place of a text event.
        for (const auto& event : at.events) {
            EXPECT_TRUE(event.proper_class) << "event type " << event.type;
            EXPECT_NE(event.type, E::ValueChanged);
        }
        for (const E type : c.expected)
            EXPECT_FALSE(at.of(type).empty()) << "no event of type " << type;
        // Reads the whole text through the interface, so the events and the text an assistive
        // technology sees are checked together.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->textInterface()
                      ->text(0, accessible->textInterface()->characterCount())
                      .toStdString(),
                  c.text);
    }
}

TEST_F(EditorViewTest, AssistiveTechnologyReadsAndWritesThePlainTextByItsOffsets) {
    // Created before open(), so the check at the end of the test covers the events of opening as
    // well.
    kit::testing::AccessibleEventRecorder at;
    // U+2028 is a line break inside one block. The plain text shows it as a new line indented by
    // two spaces, under the same bullet.
    doc::Block bullet = doc::Block::plain("one\u2028two");
    bullet.list = doc::ListKind::Bullets;
    doc::Block number = doc::Block::plain("first");
    number.list = doc::ListKind::Numbers;
    open(
        {doc::Block::plain("Hi"), bullet, number,
         block_of({text_run("a"), doc::Run::image_run(png_image(20, 20, "Logo")), text_run("b")})});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_TRUE(accessible->state().multiLine);
    const QString plain = qstring_of(e().state.to_plain_text());
    ASSERT_EQ(plain, QStringLiteral("Hi\n\u2022 one\n  two\n1. first\na[Logo]b"));
    EXPECT_EQ(text->characterCount(), plain.size());
    EXPECT_EQ(text->text(0, plain.size()), plain);
    // Offsets 0 to 2 are "Hi" and its newline, so the bullet stands at 3; the end offset 9 is
    // exclusive and takes in the newline at 8.
    EXPECT_EQ(text->text(3, 9), QStringLiteral("\u2022 one\n"));

    // The caret and the selection, both ways.
    struct Place {
        const char* name;
        int plain_start, plain_end;
        Position anchor, head;
        int cursor; // where the caret is read back
    };
    // Plain offsets count the markers, document offsets count bytes within a block. The "t" of
    // "two" is plain 11 but byte 6: three for "one", three for U+2028. The image fills six plain
    // places, "[Logo]", and three bytes, so the place after it is plain 31 and byte 4. An offset
    // inside "1. " has no document position of its own: 16 goes to the item's start and reads back
    // as 18.
    const Place places[] = {
        {"the start", 0, 0, {0, 0}, {0, 0}, 0},
        {"after the bullet", 5, 5, {1, 0}, {1, 0}, 5},
        {"after the soft break", 11, 11, {1, 6}, {1, 6}, 11},
        {"over the numbered item", 18, 23, {2, 0}, {2, 5}, 23},
        {"inside the list marker", 16, 16, {2, 0}, {2, 0}, 18},
        {"after the image", 31, 31, {3, 4}, {3, 4}, 31},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        text->setSelection(0, p.plain_start, p.plain_end);
        settle();
        EXPECT_EQ(e().state.selection().anchor, p.anchor);
        EXPECT_EQ(e().state.selection().head, p.head);
        EXPECT_EQ(text->cursorPosition(), p.cursor);
        // A bare caret counts as no selection, so start and end are only asked for when the two
        // offsets differ.
        EXPECT_EQ(text->selectionCount(), p.plain_start == p.plain_end ? 0 : 1);
        if (p.plain_start != p.plain_end) {
            int start = -1, end = -1;
            text->selection(0, &start, &end);
            EXPECT_EQ(start, p.plain_start);
            EXPECT_EQ(end, p.plain_end);
        }
    }

    // A character's rectangle is where it is painted, on the screen, and the point finds it.
    const QRect h = text->characterRect(0);
    const QRect i = text->characterRect(1);
    EXPECT_GT(h.width(), 0);
    EXPECT_GT(i.left(), h.left());
    EXPECT_TRUE(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(h.center()));
    // Goes from offset to rectangle and back to offset, which shows that both directions use the
    // same screen coordinates.
    EXPECT_EQ(text->offsetAtPoint(i.center() + QPoint(1, 0)), 1);
    // "two" stands on a later line than "Hi", so its rectangle must lie lower.
    EXPECT_GT(text->characterRect(plain.indexOf(QStringLiteral("two"))).top(), h.top());

    // Writing at the plain offsets changes the document there.
    editable->insertText(2, QStringLiteral("!"));
    settle();
    EXPECT_EQ(e().state.document().block(0).text(), "Hi!");
    // Looked up again because the inserted "!" moved everything behind it by one. The replaced
    // range skips the "f" and covers "irst", so "first" becomes "fast".
    const int first = text->text(0, text->characterCount()).indexOf(QStringLiteral("first"));
    editable->replaceText(first + 1, first + 5, QStringLiteral("ast"));
    settle();
    EXPECT_EQ(e().state.document().block(2).text(), "fast");
    // Removes the "H" of "Hi!".
    editable->deleteText(0, 1);
    settle();
    EXPECT_EQ(e().state.document().block(0).text(), "i!");
    EXPECT_EQ(text->text(0, text->characterCount()), qstring_of(e().state.to_plain_text()));
    EXPECT_TRUE(at.all_proper());
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
