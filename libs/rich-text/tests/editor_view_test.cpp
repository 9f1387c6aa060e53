// The editor view offscreen, driven by real key, mouse and input-method events, on the virtual
// clock: caret moves by lines, pointer presses and drags, composed text, the caret's blink and
// the focus, what assistive technology reads, and what the view paints in both themes at scales
// 1 and 2. With RICH_TEXT_SHOTS set to a directory, the renderings are saved there as PNGs.

#include "editor_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <rich_text/text_input.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

using rich_text_test::block_of;
using rich_text_test::png_image;
using rich_text_test::text_run;

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using ed::RichTextEditor;
using ed::RichTextEditorView;
using ed::Utf16Range;
using rte_model::doc::Position;
using Ctx = RichTextEditor::Ctx;

// Registered while statics are initialised, so the environment is set up before the first test
// runs. GoogleTest takes ownership of the pointer and deletes it; the variable exists only to make
// the call happen.
testing::Environment* const widget_environment =
    testing::AddGlobalTestEnvironment(new rich_text_test::EditorWidgetEnvironment());

// Delivered straight to `widget` and handled before the call returns, so a test can read the
// editor's state on the next line. Qt does not choose the receiver by position here, which is why
// a point outside the widget still reaches it. `buttons` is what is held after the event: the
// pressed button for a press or a drag, none for a release.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// One event can carry composed text, a commit and attributes together. With both strings empty it
// ends a composition without committing anything, which several tests use to clean up after
// themselves.
void send_input_method(QWidget* widget, const QString& preedit, const QString& commit = {},
                       QList<QInputMethodEvent::Attribute> attributes = {}) {
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isEmpty())
        event.setCommitString(commit);
    QApplication::sendEvent(widget, &event);
}

// Compares channel by channel and ignores alpha, leaving room for small rendering differences.
// With the default tolerance a red of 100 matches 108 but not 109.
bool near(const QColor& a, const QColor& b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Members are destroyed in reverse order, so the window and the subscription go before the editor
// handle, and the app goes last; keep `app` first. `view` and `other` are children of `window`,
// which deletes them, and both are null until open() has run.
class EditorViewTest : public testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<RichTextEditor> editor = RichTextEditor::create(*app);
    std::vector<ed::RichTextEvent> events;
    ui_kit::Subscription events_subscription;
    std::unique_ptr<QWidget> window;
    RichTextEditorView* view = nullptr;
    QLineEdit* other = nullptr; // somewhere else to put the focus

    // A window with the editor at `offset`, focused and painted once.
    void open(std::vector<doc::Block> blocks, QPoint offset = {0, 0}, QSize size = {400, 300}) {
        // A test may call open() repeatedly on the same editor. The tests count on set_document()
        // to put the caret back at the start and empty the undo history, so that one case cannot
        // leak into the next.
        ed::bind_keys(*app);
        editor.update([&](RichTextEditor& e, Ctx& cx) { e.set_document(std::move(blocks), cx); });
        // Replacing the window deletes the one of an earlier open() together with its view and
        // line edit, so no pointer to those may be kept across calls.
        window = std::make_unique<QWidget>();
        window->resize(offset.x() + size.width() + 20, offset.y() + size.height() + 60);
        view = new RichTextEditorView(editor, window.get());
        view->setGeometry(QRect(offset, size));
        other = new QLineEdit(window.get());
        other->setGeometry(0, offset.y() + size.height() + 10, 100, 30);
        window->show();
        // Qt gives keyboard focus only to a widget in the active window, so this has to come
        // before setFocus().
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        // Events from loading, focusing and the first paint must not be counted, hence this order:
        // settle, clear, then subscribe. The assignment replaces the subscription of an earlier
        // open(), so count() sees an event once.
        settle();
        events.clear();
        events_subscription = ui_kit::subscribe<ed::RichTextEvent>(
            editor, [this](const ed::RichTextEvent& e) { events.push_back(e); });
    }

    // The second pass gives work that was queued during the first its turn. Painting comes last
    // because it produces the layout that point_at(), caret_x() and the other geometry reads use;
    // call this after a change and before asking for positions.
    void settle() {
        kit::testing::run_pending();
        kit::testing::run_pending();
        paint();
    }
    QImage paint(double scale = 1) { return kit::testing::grab(view, scale); }

    const RichTextEditor& e() const { return editor.read(); }
    // Dereferences the layout without a check, so it may be used only after a paint.
    const rich_text::layout::DocumentLayout& laid_out() const { return *e().layout; }
    std::string text() const { return e().state.document().text(); }
    Position head() const { return e().state.selection().head; }

    // View coordinates of the caret position before `p`, half way down its line.
    QPointF point_at(Position p, float dx = 0.5f) const {
        // Half a pixel to the right of the boundary keeps the hit from falling to the character
        // before it. A caret at x 30, y 10 and 20 high gives the point (30.5, 20).
        const auto caret = rich_text::layout::caret_rect(laid_out(), p);
        return {caret.x + dx, caret.y + caret.height / 2};
    }
    float caret_x() const { return rich_text::layout::caret_rect(laid_out(), head()).x; }

    // A press and a release at the same point with no move between them. It settles only after the
    // release, so the layout both events are tested against is that of the last paint.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        send_mouse(view, QEvent::MouseButtonPress, at, button, button, modifiers);
        send_mouse(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
        settle();
    }
    void key(const char* keystroke) {
        kit::testing::press(view, keystroke);
        settle();
    }
    // Counts the events of one type since `events` was last cleared, either by open() or by the
    // test itself.
    template <class E> int count() const {
        int n = 0;
        for (const auto& event : events)
            n += std::holds_alternative<E>(event) ? 1 : 0;
        return n;
    }
};

// Wide enough for a caret 120 px in to stand well inside the text and far to the right of the end
// of "ab".
const std::string kLong = "Lorem ipsum dolor sit amet";

// --- Moves by lines

TEST_F(EditorViewTest, DownKeepsTheColumnThroughAShortLineAndAnyOtherCommandForgetsIt) {
    open({doc::Block::plain(kLong), doc::Block::plain("ab"), doc::Block::plain(kLong),
          doc::Block::plain(kLong)});
    // The caret snaps to the nearest letter boundary, so the column is read back from it and only
    // has to lie within 8 px of the 120 aimed at.
    click(point_at({0, 0}) + QPointF(120, 0));
    const float start_x = caret_x();
    ASSERT_NEAR(start_x, 120, 8);

    key("down");
    EXPECT_EQ(head(), (Position{1, 2})); // the short line's end
    key("down");
    key("down");
    EXPECT_EQ(head().block, 3u);
    // Exact equality holds because paragraphs 0 and 3 have the same text and style, so the
    // remembered column meets the same letter boundary. Had the short line replaced the column,
    // the caret would be near the start here.
    EXPECT_EQ(caret_x(), start_x);

    // Left on the short line forgets the column: Down goes on from where the caret now is.
    key("up");
    // From paragraph 3, the two presses pass paragraph 2 and end on the short line again, with the
    // column still remembered.
    key("up");
    ASSERT_EQ(head(), (Position{1, 2}));
    // Moves from offset 2 to 1 in "ab", which makes that x the new column.
    key("left");
    const float short_x = caret_x();
    key("down");
    EXPECT_EQ(head().block, 2u);
    EXPECT_LT(caret_x(), start_x - 40);
    // Only near, not equal: the letters of the long line have other widths than "a", so the
    // closest boundary can be a few pixels away.
    EXPECT_NEAR(caret_x(), short_x, 8);
}

TEST_F(EditorViewTest, InARightToLeftParagraphHomeAndEndGoToItsRightAndLeftEnds) {
    // Eight letters of two bytes and a space, 17 bytes in all. The click at offset 4 lands after
    // the second letter, away from both ends, so both keys have to move the caret.
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    open({doc::Block::plain(hebrew)});
    click(point_at({0, 4}));
    key("end");
    EXPECT_EQ(head(), (Position{0, hebrew.size()}));
    const float end_x = caret_x();
    key("home");
    EXPECT_EQ(head(), (Position{0, 0}));
    // The start of the text has the larger x, as the paragraph runs from right to left; the 50 px
    // margin rules out two carets at nearly the same place.
    EXPECT_GT(caret_x(), end_x + 50);
}

TEST_F(EditorViewTest, LineMovesBeforeTheFirstPaintDoNothing) {
    // open() is deliberately not called: without a view nothing is painted, and the editor has no
    // lines to move by.
    editor.update([](RichTextEditor& e, Ctx& cx) {
        e.set_document({doc::Block::plain("one"), doc::Block::plain("two")}, cx);
        e.state.set_cursor(1, 1, false);
    });
    // Subscribed by hand, since open() did not do it, and only after the document and cursor are
    // set, so that their events do not count. The moves below must send none.
    auto subscription = ui_kit::subscribe<ed::RichTextEvent>(
        editor, [this](const ed::RichTextEvent& e) { events.push_back(e); });
    using rich_text::layout::LineSide;
    using rich_text::layout::VerticalDirection;
    editor.update([](RichTextEditor& e, Ctx& cx) {
        e.move_vertically(VerticalDirection::Up, false, cx);
        e.move_to_line_boundary(LineSide::End, false, cx);
    });
    EXPECT_EQ(head(), (Position{1, 1}));
    EXPECT_TRUE(events.empty());
}

// --- Pointer

TEST_F(EditorViewTest, ADragSelectsAcrossParagraphsAndEndsAtAReleaseOutside) {
    open({doc::Block::plain("first paragraph"), doc::Block::plain("second paragraph")});
    // Both points are worked out before the press, from the layout that open() painted.
    const QPointF from = point_at({0, 2});
    const QPointF to = point_at({1, 6});
    send_mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move reports no button of its own but the left one as held; that is what makes it a drag.
    // The selection follows at once, so nothing has to settle before it is read.
    send_mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send_mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(e().state.selection().anchor, (Position{0, 2}));
    EXPECT_EQ(head(), (Position{1, 6}));
    // Released below the editor: the press grabbed the pointer, so the release comes here.
    const QPointF outside(to.x(), view->height() + 40);
    send_mouse(view, QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(e().selecting);
    // With no button held and `selecting` off, a move must leave both ends of the selection alone.
    send_mouse(view, QEvent::MouseMove, point_at({0, 0}), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(head(), (Position{1, 6}));
    EXPECT_EQ(e().state.selection().anchor, (Position{0, 2}));
}

TEST_F(EditorViewTest, AModifierClickOnALinkOpensItAndLeavesTheCaret) {
    const std::string address = "https://example.org/docs";
    struct Case {
        const char* name;
        std::size_t offset; // where the click lands in "see docs now"
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    // In "see docs now" the link covers 4..8. Offset 6 is inside it, 8 is its end and still counts
    // as the link, and 3 lies before the space that precedes it.
    const Case cases[] = {
        {"ctrl inside the link", 6, Qt::ControlModifier, true},
        {"super inside the link", 6, Qt::MetaModifier, true},
        {"ctrl just after its last letter", 8, Qt::ControlModifier, true},
        {"ctrl on the space before it", 3, Qt::ControlModifier, false},
        {"no modifier", 6, Qt::NoModifier, false},
        {"shift", 6, Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened afresh for each case, so the caret starts at 0; a head still at 0 afterwards
        // shows that the click did not move it.
        open({block_of({text_run("see "), text_run("docs", address), text_run(" now")})});
        click(point_at({0, c.offset}), c.modifiers);
        if (c.opens) {
            ASSERT_EQ(count<ed::OpenLink>(), 1);
            // Reads the first event, so OpenLink has to come before any other; std::get throws if
            // something else is in front.
            EXPECT_EQ(std::get<ed::OpenLink>(events.front()).address, address);
            EXPECT_EQ(head(), (Position{0, 0}));
        } else {
            EXPECT_EQ(count<ed::OpenLink>(), 0);
            // Only the head is compared, because with Shift the anchor stays at 0 while the plain
            // click moves both ends.
            EXPECT_EQ(head(), (Position{0, c.offset}));
        }
    }
}

TEST_F(EditorViewTest, AClickOnAnImageSelectsItsCharacterAndShiftExtendsInstead) {
    const auto image = png_image(40, 30, "Logo");
    // Builds the blocks anew for each open(), which moves its argument away. Both documents share
    // the same image.
    auto blocks = [&] {
        return std::vector{
            block_of({text_run("ab "), doc::Run::image_run(image), text_run(" cd")})};
    };
    open(blocks());
    const auto box = rich_text::layout::image_boxes(laid_out()).at(0);
    const QPointF middle(box.x + box.width / 2, box.y + box.height / 2);
    click(middle);
    // The image stands as one character of three bytes after "ab ", so selecting it means 3..6.
    EXPECT_EQ(e().state.selection().anchor, (Position{0, 3}));
    EXPECT_EQ(head(), (Position{0, 6}));
    ASSERT_TRUE(e().state.selected_image());
    // A double click is two single presses.
    send_mouse(view, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
    send_mouse(view, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(head(), (Position{0, 6}));

    // The same blocks in the same size give the same layout, so `middle` still points at the
    // image.
    open(blocks());
    click(middle, Qt::ShiftModifier);
    EXPECT_EQ(e().state.selection().anchor, (Position{0, 0}));
    // Which side of the image the point belongs to is left to hit_test(), the function this
    // expectation takes the position from. The anchor stays at 0, so the selection covers more
    // than the image and selected_image() must be empty.
    EXPECT_EQ(head(), rich_text::layout::hit_test(laid_out(), middle));
    EXPECT_FALSE(e().state.selected_image());
}

TEST_F(EditorViewTest, DraggingTheSelectedImagesCornerResizesItInOneStepOnRelease) {
    const auto image = png_image(80, 40, "");
    struct Case {
        const char* name;
        float corner_x, corner_y; // 0 left or top, 1 right or bottom
        float dx, dy;
        bool grows;
    };
    // Outwards is to the right for the right corner but to the left for the left one, so the
    // second case grows with a negative dx. The third moves inwards and must shrink.
    const Case cases[] = {
        {"bottom right to the right", 1, 1, 50, 0, true},
        {"top left to the left", 0, 0, -50, 0, true},
        {"bottom right up and to the left", 1, 1, -30, -20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({block_of({text_run("a"), doc::Run::image_run(image), text_run("b")})});
        const auto box = rich_text::layout::image_boxes(laid_out()).at(0);
        click({box.x + box.width / 2, box.y + box.height / 2});
        ASSERT_TRUE(e().state.selected_image());
        // Taken after the click that selects the image, so that any difference later comes from
        // the drag alone.
        const auto revision = e().state.revision();
        // Three pixels inside the box on both axes, to land on the handle. For a box at x 10 and
        // 80 wide, the right corner is pressed at 87 and the left one at 13.
        const QPointF corner(box.x + c.corner_x * box.width + (c.corner_x > 0 ? -3 : 3),
                             box.y + c.corner_y * box.height + (c.corner_y > 0 ? -3 : 3));
        events.clear();
        send_mouse(view, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
        send_mouse(view, QEvent::MouseMove, corner + QPointF(c.dx, c.dy), Qt::NoButton,
                   Qt::LeftButton);
        ASSERT_TRUE(e().image_drag);
        // 80 is the width before the drag, so this tells growing from shrinking without fixing the
        // exact size.
        EXPECT_EQ(e().image_drag->preview_width > 80, c.grows);
        EXPECT_EQ(e().state.revision(), revision); // the document waits for the release
        // The preview lives in `image_drag`, not in the document; painting has to lay the image
        // out at that width all the same.
        settle();
        EXPECT_EQ(rich_text::layout::image_boxes(laid_out()).at(0).width,
                  static_cast<float>(e().image_drag->preview_width));
        // Copied, because the release clears `image_drag` and the final size is compared with the
        // last preview.
        const auto preview = *e().image_drag;
        send_mouse(view, QEvent::MouseButtonRelease, corner + QPointF(c.dx, c.dy), Qt::LeftButton,
                   Qt::NoButton);
        EXPECT_FALSE(e().image_drag);
        // Run 0 is "a", so the image is run 1.
        const auto& resized = e().state.document().block(0).runs.at(1).image;
        ASSERT_TRUE(resized);
        EXPECT_EQ(resized->width, preview.preview_width);
        EXPECT_EQ(resized->height, preview.preview_height);
        // Exactly one change since the events were cleared before the press: neither the move nor
        // the release may add a second.
        EXPECT_EQ(count<ed::Changed>(), 1);
        // A single undo has to bring back the full 80 px, which proves that the drag is one step
        // in the history.
        editor.update([](RichTextEditor& e, Ctx& cx) { e.undo(cx); });
        EXPECT_EQ(e().state.document().block(0).runs.at(1).image->width, 80u);
    }

    // Pressed and released on a handle without moving: nothing changes.
    open({block_of({text_run("a"), doc::Run::image_run(image), text_run("b")})});
    const auto box = rich_text::layout::image_boxes(laid_out()).at(0);
    click({box.x + box.width / 2, box.y + box.height / 2});
    events.clear();
    // Two pixels inside the bottom right corner, so the press takes the handle of the image the
    // first click selected.
    click({box.x + box.width - 2, box.y + box.height - 2});
    EXPECT_EQ(count<ed::Changed>(), 0);
    EXPECT_EQ(e().state.undo_depth(), 0u);
}

TEST_F(EditorViewTest, ARightClickKeepsASelectionItLandsInAndSelectsAMisspelledWord) {
    struct Case {
        const char* name;
        std::size_t click_offset;
        Position anchor, head; // afterwards
    };
    // "good wrod here": the selection covers "good " (0..5); "wrod" (5..9) is misspelled.
    const Case cases[] = {
        {"inside the selection", 2, {0, 0}, {0, 5}},
        {"on the misspelled word", 7, {0, 5}, {0, 9}},
        {"elsewhere", 12, {0, 12}, {0, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({doc::Block::plain("good wrod here")});
        // The selection and the mark are set directly, without a spell checker. The three cases
        // click at 2, inside 0..5; at 7, inside the mark's 5..9; and at 12, inside neither, where
        // the caret simply goes.
        editor.update([](RichTextEditor& e, Ctx& cx) {
            e.update_state([](auto& s) { s.set_selection({{0, 0}, {0, 5}}); }, cx);
            rte_model::spell::SpellMark mark;
            mark.block = 0;
            mark.start = 5;
            mark.end = 9;
            mark.word = "wrod";
            e.spell_marks = {mark};
        });
        settle();
        click(point_at({0, c.click_offset}), Qt::NoModifier, Qt::RightButton);
        EXPECT_EQ(e().state.selection().anchor, c.anchor);
        EXPECT_EQ(head(), c.head);
    }
}

// --- Typed and composed text

TEST_F(EditorViewTest, AComposedCharacterIsUnderlinedWhileComposingAndCommittedOnce) {
    open({doc::Block::plain("ab")});
    click(point_at({0, 1}));
    send_input_method(view, "a");
    send_input_method(view, "\u00E4");
    settle();
    EXPECT_EQ(text(), "a\u00E4b");
    ASSERT_TRUE(e().marked_range);
    // Bytes: the composed letter takes two, so it covers 1..3. The bridge below counts UTF-16
    // units, where the same letter is 1..2.
    EXPECT_EQ(*e().marked_range, (std::pair<std::size_t, std::size_t>{1, 3}));

    // A 1 px line in the text colour 2 px above the bottom of the composed character.
    const auto rects = view->text_input().rects_for_range({1, 2});
    ASSERT_EQ(rects.size(), 1u);
    // The bridge answers in window coordinates. The view sits at the window's origin here, so they
    // can be used on a picture of the view as they are.
    const QRectF r = rects[0];
    const QColor text_color =
        rich_text::layout::base_text_style({}, *view, app->theme()).text_color.to_qcolor();
    const QColor background = rich_text::layout::editor_colors(app->theme()).background.to_qcolor();
    // Points are given in logical pixels at both scales. With the bottom at 30 the line covers 28
    // to 29: the sample at 28.5 must have the text colour, and the one at 29.5 the background.
    for (double scale : {1.0, 2.0}) {
        const QImage shot = paint(scale);
        EXPECT_TRUE(
            near(kit::testing::pixel(shot, {r.center().x(), r.bottom() - 1.5}), text_color));
        EXPECT_TRUE(
            near(kit::testing::pixel(shot, {r.center().x(), r.bottom() - 0.5}), background));
    }

    // Keys are the input method's while it composes.
    key("backspace");
    key("ctrl-b");
    EXPECT_EQ(text(), "a\u00E4b");
    EXPECT_FALSE(e().state.document().block(0).style_at(2).bold);

    send_input_method(view, "", "\u00E4");
    settle();
    EXPECT_EQ(text(), "a\u00E4b");
    EXPECT_FALSE(e().marked_range);
    EXPECT_EQ(head(), (Position{0, 3}));
    // The same point that showed the underline must now show the background.
    const QImage shot = paint();
    EXPECT_TRUE(near(kit::testing::pixel(shot, {r.center().x(), r.bottom() - 1.5}), background));
}

TEST_F(EditorViewTest, CompositionEdges) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> events; // preedit, commit
        std::string text;
        bool marked;
    };
    // The last case goes from "anb" to "anib"; if the longer composition were added to the shorter
    // one, the result would be "annib". It alone ends without a commit or an empty event, so it
    // alone stays marked.
    const Case cases[] = {
        {"an empty composition removes the composed text", {{"xy", ""}, {"", ""}}, "ab", false},
        {"a committed tab is ignored", {{"", "\t"}}, "ab", false},
        {"a commit without composition types", {{"", "\u00DF"}}, "a\u00DFb", false},
        {"a composition is replaced as it grows", {{"n", ""}, {"ni", ""}}, "anib", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({doc::Block::plain("ab")});
        click(point_at({0, 1}));
        for (const auto& [preedit, commit] : c.events)
            send_input_method(view, preedit, commit);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(e().marked_range.has_value(), c.marked);
        // Leave no composition behind for the key filter.
        send_input_method(view, "", "");
    }
}

// The input method's Selection attribute selects in the caret's paragraph, counted in UTF-16
// units from its start as the surrounding text it is told; after a commit of the same event.
TEST_F(EditorViewTest, TheInputMethodsSelectionSelectsInTheCaretsParagraph) {
    using Attribute = QInputMethodEvent::Attribute;
    struct Case {
        const char* name;
        QString commit;
        int start;
        int length;
        std::string text;
        Position anchor;
        Position head;
    };
    const Case cases[] = {
        {"a span after a two-byte letter", "", 1, 2, "ab\nc\u00E9d\U0001F600f", {1, 1}, {1, 4}},
        {"the emoji counts two", "", 3, 2, "ab\nc\u00E9d\U0001F600f", {1, 4}, {1, 8}},
        {"a length back from the start", "", 3, -2, "ab\nc\u00E9d\U0001F600f", {1, 1}, {1, 4}},
        {"the caret only, after the commit", "x", 0, 0, "ab\ncx\u00E9d\U0001F600f", {1, 0}, {1, 0}},
        {"no further than the paragraph", "", 2, 40, "ab\nc\u00E9d\U0001F600f", {1, 3}, {1, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({doc::Block::plain("ab"), doc::Block::plain("c\u00E9d\U0001F600f")});
        // Puts the caret in the second paragraph, so offsets counted from the start of the whole
        // document would give other results.
        click(point_at({1, 1}));
        ASSERT_EQ(head(), (Position{1, 1}));
        send_input_method(view, "", c.commit,
                          {Attribute(QInputMethodEvent::Selection, c.start, c.length, {})});
        settle();
        EXPECT_EQ(text(), c.text);
        const auto& selection = e().state.selection();
        // The ends are put in order first, so the cases do not settle which one is the head, not
        // even for a negative length.
        EXPECT_EQ(std::min(selection.anchor, selection.head), c.anchor);
        EXPECT_EQ(std::max(selection.anchor, selection.head), c.head);
        EXPECT_FALSE(e().marked_range);
    }
}

TEST_F(EditorViewTest, APressEndsACompositionAndKeepsItsText) {
    open({doc::Block::plain("ab")});
    click(point_at({0, 1}));
    send_input_method(view, "xy");
    ASSERT_TRUE(e().marked_range);
    // Nothing was painted since the composition, so the layout is still that of "ab"; the start of
    // the line is the same in both.
    click(point_at({0, 0}));
    EXPECT_FALSE(e().marked_range);
    EXPECT_EQ(text(), "axyb");
    EXPECT_EQ(head(), (Position{0, 0}));
    send_input_method(view, "", ""); // the key filter's composition ends too
    key("z");
    EXPECT_EQ(text(), "zaxyb");
}

TEST_F(EditorViewTest, TheCursorRectangleIsTheCaretInWindowCoordinates) {
    // The view is moved away from the window's origin, so that view and window coordinates differ
    // by (30, 50) and cannot be mistaken for each other.
    open({doc::Block::plain("first"), doc::Block::plain("second line")}, QPoint(30, 50));
    click(point_at({1, 3}));
    // This query answers in the view's coordinates, hence the mapping; bounds_for_range() below
    // already answers in the window's.
    const QRectF local = view->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const auto caret = rich_text::layout::caret_rect(laid_out(), {1, 3});
    const QPointF in_window = view->mapTo(window.get(), local.topLeft());
    EXPECT_EQ(in_window, QPointF(30 + caret.x, 50 + caret.y));
    EXPECT_EQ(local.height(), caret.height);
    // Qt is told only the caret's paragraph, with the caret at 3 in it. The bridge counts through
    // the joined text, where the same place is 5 for "first", 1 for the line break and 3 more: 9.
    EXPECT_EQ(view->inputMethodQuery(Qt::ImSurroundingText).toString(), "second line");
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(*view->text_input().bounds_for_range({9, 9}),
              QRectF(30 + caret.x, 50 + caret.y, caret.width, caret.height));
    // And back: the point in the window is the same UTF-16 offset of the joined text.
    EXPECT_EQ(view->text_input().character_index_for_point(in_window + QPointF(0.5, 2)), 9u);
    const auto rects = view->text_input().rects_for_range({2, 9});
    ASSERT_EQ(rects.size(), 2u); // one per line, the first reaching on past "first"
    // The second rectangle starts at the view's left edge, 30, and ends at the caret, since the
    // range stops at unit 9.
    EXPECT_EQ(rects[1].left(), 30);
    EXPECT_EQ(rects[1].right(), in_window.x());
}

TEST_F(EditorViewTest, TypedTextAfterAPauseIsAnUndoStepOfItsOwn) {
    struct Case {
        int pause_ms;
        std::string after_undo;
    };
    // The two pauses lie on either side of the limit. After 200 ms both letters go with one undo;
    // after 600 ms only "b" does.
    for (const Case& c : {Case{200, ""}, Case{600, "a"}}) {
        SCOPED_TRACE(c.pause_ms);
        open({});
        key("a");
        app->manual().advance(c.pause_ms);
        key("b");
        ASSERT_EQ(text(), "ab");
        key("ctrl-z");
        EXPECT_EQ(text(), c.after_undo);
    }
}

TEST_F(EditorViewTest, ATypedLetterLaysOutOnlyItsParagraphAgain) {
    open({doc::Block::plain("first"), doc::Block::plain("second"), doc::Block::plain("third"),
          doc::Block::plain("fourth")});
    // The caret goes between "sec" and "ond", so the edit falls in the middle of paragraph 1.
    click(point_at({1, 3}));
    // Held, so that nothing of it can be freed and its storage reused by the next frame.
    const std::shared_ptr<const rich_text::layout::DocumentLayout> before = e().layout;
    key("x");
    ASSERT_EQ(text(), "first\nsecxond\nthird\nfourth");
    ASSERT_NE(e().layout, before);
    // A kept paragraph's lines are the very lines of the frame before; only the edited one's
    // are new. One letter more leaves every paragraph in its place.
    for (std::size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        // Compares addresses, not contents: lines laid out again with the same result would still
        // fail. The two sides must be equal for paragraphs 0, 2 and 3 and differ for 1.
        EXPECT_EQ(&laid_out().paragraphs[p].lines.front() == &before->paragraphs[p].lines.front(),
                  p != 1);
        EXPECT_EQ(laid_out().paragraphs[p].y, before->paragraphs[p].y);
    }
}

// --- Focus and blink

TEST_F(EditorViewTest, LosingFocusMidBlinkLeavesTheCaretShownAndStopsBlinking) {
    open({doc::Block::plain("text")});
    ASSERT_TRUE(e().focused);
    const auto interval = e().blink_interval;
    // With an interval of zero the clock would not move below, and the test could show nothing.
    ASSERT_GT(interval.count(), 0);
    // One interval hides the caret, so the focus is lost in the hidden half of the blink, where a
    // caret that merely stopped would stay invisible.
    app->manual().advance(interval);
    ASSERT_FALSE(e().caret_visible);
    other->setFocus();
    settle();
    EXPECT_FALSE(e().focused);
    EXPECT_TRUE(e().caret_visible);
    EXPECT_TRUE(e().blink_task.is_empty());
    // An odd number on purpose: a blink still running would go hidden, shown, hidden and be
    // caught, while after two intervals it would look shown again.
    app->manual().advance(interval * 3);
    EXPECT_TRUE(e().caret_visible);

    view->setFocus();
    settle();
    EXPECT_TRUE(e().focused);
    // Blinking starts again from a shown caret, so one interval hides it.
    app->manual().advance(interval);
    EXPECT_FALSE(e().caret_visible);
}

// --- Accessibility

TEST_F(EditorViewTest, AssistiveTechnologyReadsTheNameTheTextAndTheStatusLine) {
    const auto image = png_image(20, 20, "Logo");
    open({block_of({text_run("One wrod "), doc::Run::image_run(image)}),
          doc::Block::plain("two speling thre")});
    // Offsets are bytes within the block. "One wrod " takes nine, which puts the image at 9..12;
    // in the second block "speling" is 4..11 and "thre" 12..16.
    auto mark = [](std::size_t block, std::size_t start, std::size_t end, std::string word) {
        rte_model::spell::SpellMark m;
        m.block = block;
        m.start = start;
        m.end = end;
        m.word = std::move(word);
        return m;
    };
    struct Case {
        const char* name;
        rte_model::state::Selection selection;
        std::vector<rte_model::spell::SpellMark> marks;
        std::string description;
    };
    // In the third case the caret stands at 16, the end of "thre", so that word is left out and
    // one remains. In the fourth the mark says "word" where the text at 4..8 reads "wrod", so it
    // is out of date and only "speling" counts.
    const Case cases[] = {
        {"nothing to say", {{1, 0}, {1, 0}}, {}, ""},
        {"the image and three findings",
         {{0, 9}, {0, 12}},
         {mark(0, 4, 8, "wrod"), mark(1, 4, 11, "speling"), mark(1, 12, 16, "thre")},
         "Alternative text: Logo \u00B7 Writing suggestions: 3"},
        {"a word still being typed at the caret does not count",
         {{1, 16}, {1, 16}},
         {mark(0, 4, 8, "wrod"), mark(1, 12, 16, "thre")},
         "Writing suggestions: 1"},
        {"a finding whose word changed does not count",
         {{1, 0}, {1, 0}},
         {mark(0, 4, 8, "word"), mark(1, 4, 11, "speling")},
         "Writing suggestions: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.update([&](RichTextEditor& e, Ctx& cx) {
            e.update_state([&](auto& s) { s.set_selection(c.selection); }, cx);
            e.spell_marks = c.marks;
        });
        settle();
        // Qt keeps the interface and owns it, so the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Message text");
        const std::string value = accessible->text(QAccessible::Value).toStdString();
        EXPECT_EQ(value, e().state.to_plain_text());
        // Guards the comparison above against passing on two empty strings.
        EXPECT_NE(value.find("two speling thre"), std::string::npos);
        EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), c.description);
    }
    // An image without alternative text still names the part.
    editor.update([&](RichTextEditor& e, Ctx& cx) {
        // With the image selected and the marks cleared, the alternative text is the only part
        // left in the line.
        e.update_state([&](auto& s) { s.set_selection({{0, 9}, {0, 12}}); }, cx);
        e.spell_marks.clear();
        e.set_image_alt(0, 9, "", cx);
    });
    EXPECT_EQ(ed::status_line(e()), "Alternative text: ");
}

// --- Painting

TEST_F(EditorViewTest, TheCaretShowsOnlyWithFocusWhileTheSelectionStaysInBothThemesAndScales) {
    // Null when the variable is not set; the checks still run then, and only the saving is
    // skipped.
    const char* shots = std::getenv("RICH_TEXT_SHOTS");
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // The theme is switched before open() and the colours are read after it, so the view and
        // the expected colours belong to the same theme.
        app->theme_mode().update([&](ui_kit::ThemeMode& m, auto& cx) {
            m.choice = choice;
            cx.notify();
        });
        const std::string theme = choice == ui_kit::ThemeMode::Choice::Light ? "light" : "dark";
        doc::Block quote = doc::Block::plain("A quoted line from the earlier message");
        quote.kind = doc::Quote{1};
        doc::Block item = doc::Block::plain("A bullet item");
        item.list = doc::ListKind::Bullets;
        doc::Run bold = text_run("bold ");
        bold.style.bold = true;
        open({block_of({text_run("Hello, "), bold, text_run("a link", "https://example.org"),
                        text_run(" and a wrod.")}),
              item, block_of({text_run("Logo "), doc::Run::image_run(png_image(48, 32, "Logo"))}),
              quote});
        const auto colors = rich_text::layout::editor_colors(app->theme());
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(theme + " x" + std::to_string(static_cast<int>(scale)));
            editor.update([](RichTextEditor& e, Ctx& cx) {
                // Offset 6 lies between the comma and the space of "Hello, ", so no letter covers
                // the sampled point once the caret is gone.
                e.update_state([](auto& s) { s.set_cursor(0, 6, false); }, cx);
                rte_model::spell::SpellMark m;
                // The runs before the last one take 7, 5 and 6 bytes, so " and a wrod." starts at
                // 18 and its "wrod" at 25.
                m.start = 25;
                m.end = 29;
                m.word = "wrod";
                e.spell_marks = {m};
            });
            settle();
            const auto caret = rich_text::layout::caret_rect(laid_out(), {0, 6});
            const QPointF caret_middle(caret.x + 1, caret.y + caret.height / 2);
            QImage focused = paint(scale);
            EXPECT_TRUE(near(kit::testing::pixel(focused, caret_middle), colors.caret.to_qcolor()));
            if (shots)
                focused.save(QString::fromStdString(std::string(shots) + "/editor-" + theme + "-x" +
                                                    std::to_string(int(scale)) + ".png"));
            // Moves the focus within the same window, so the view loses it while the window stays
            // active.
            other->setFocus();
            settle();
            EXPECT_FALSE(
                near(kit::testing::pixel(paint(scale), caret_middle), colors.caret.to_qcolor()));

            // A selection stays painted without focus.
            editor.update([](RichTextEditor& e, Ctx& cx) {
                e.update_state([](auto& s) { s.set_selection({{0, 0}, {0, 5}}); }, cx);
            });
            settle();
            const auto rects = rich_text::layout::range_rects(laid_out(), {0, 0}, {0, 5});
            ASSERT_FALSE(rects.empty());
            const QImage unfocused = paint(scale);
            // Between the glyphs of "Hello": sample the top edge of the selection, above the
            // letters.
            const QPointF in_selection(rects[0].x + rects[0].width / 2, rects[0].y + 1.5);
            // A tolerance of 2 instead of 8, because the selection's colour may be close to the
            // background and a small difference has to count here.
            EXPECT_FALSE(near(kit::testing::pixel(unfocused, in_selection),
                              colors.background.to_qcolor(), 2));
            if (shots)
                unfocused.save(QString::fromStdString(std::string(shots) + "/editor-selection-" +
                                                      theme + "-x" + std::to_string(int(scale)) +
                                                      ".png"));
            // Gives the focus back for the next scale, whose first check needs a visible caret.
            view->setFocus();
            settle();
        }
    }
}

// --- Offsets between the platform and the editor

TEST(TextInputRanges, Utf16AndByteOffsetsOfTheSameText) {
    const std::string text = "a\U0001F600b"; // 1 + 4 + 1 bytes, 1 + 2 + 1 units
    struct Case {
        std::size_t start16, end16, start, end;
    };
    // In units "a" is 0, the emoji 1 and 2, "b" 3 and the end 4; in bytes 0, 1 to 4, 5 and 6. So
    // units 1..3 become bytes 1..5, and the 9 of the last case is cut to the end, 6.
    const Case utf16_to_bytes[] = {
        {1, 3, 1, 5},
        {0, 4, 0, 6},
        {2, 2, 5, 5}, // inside the pair: the next character
        {3, 9, 5, 6}, // past the end: the end
    };
    for (const auto& c : utf16_to_bytes)
        EXPECT_EQ(ed::utf16_to_byte_range(text, c.start16, c.end16),
                  (std::pair<std::size_t, std::size_t>{c.start, c.end}))
            << c.start16 << ".." << c.end16;
    // The same struct read the other way: the last two numbers go in and the first two are
    // expected. Byte 60 is past the end and gives unit 4.
    const Case bytes_to_utf16[] = {{0, 3, 0, 5}, {1, 3, 1, 5}, {4, 4, 6, 6}, {4, 4, 6, 60}};
    for (const auto& c : bytes_to_utf16)
        EXPECT_EQ(ed::byte_to_utf16_range(text, c.start, c.end),
                  (std::pair<std::size_t, std::size_t>{c.start16, c.end16}))
            << c.start << ".." << c.end;
    // In an empty text both bounds are past the end and become 0.
    EXPECT_EQ(ed::utf16_to_byte_range("", 1, 2), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(TextInputRanges, TheBridgeCountsUtf16UnitsOfTheJoinedText) {
    auto app = ui_kit::App::for_tests();
    struct Case {
        const char* name;
        std::vector<doc::Block> blocks;
        std::size_t length;
    };
    const Case cases[] = {
        {"an emoji", {doc::Block::plain("\U0001F600")}, 2},
        {"an empty document", {}, 0},
        {"two empty paragraphs", {doc::Block::plain(""), doc::Block::plain("")}, 1},
        {"text in two paragraphs", {doc::Block::plain("ab"), doc::Block::plain("\u00E4")}, 4},
    };
    for (const auto& c : cases) {
        auto editor = RichTextEditor::create(*app, c.blocks);
        EXPECT_EQ(ed::TextInputBridge(editor.downgrade()).text_length(), c.length) << c.name;
    }

    auto editor = RichTextEditor::create(
        *app, {doc::Block::plain("a\U0001F600b"), doc::Block::plain("c\u00E4d")});
    ed::TextInputBridge bridge(editor.downgrade());
    // From the second paragraph back into the first: reversed.
    editor.update([](RichTextEditor& e, Ctx&) { e.state.set_selection({{1, 1}, {0, 1}}); });
    // The anchor, after "c", is unit 6 and the head, after "a", is unit 1. The range is given in
    // ascending order, and the flag says that the head comes first.
    EXPECT_EQ(bridge.selected_text_range(), (ed::SelectedRange{{1, 6}, true}));
    Utf16Range used;
    // A bound inside the surrogate pair moves on to the next character.
    EXPECT_EQ(bridge.text_for_range({2, 7}, &used), "b\nc\u00E4");
    // `used` reports the range that was really read: the start moved from 2, inside the emoji, to
    // 3.
    EXPECT_EQ(used, (Utf16Range{3, 7}));
    EXPECT_EQ(editor.read().input_range(std::pair<std::size_t, std::size_t>{1, 3}),
              (std::pair<std::size_t, std::size_t>{1, 5}));
    bridge.select_text_range({5, 7});
    EXPECT_EQ(editor.read().state.selection(), (rte_model::state::Selection{{1, 0}, {1, 3}}));
    // Geometry needs a painted layout.
    EXPECT_FALSE(bridge.bounds_for_range({0, 0}));
    // No view was ever made for this editor, so there is no layout; the bridge answers with
    // nothing instead of a guess.
    EXPECT_TRUE(bridge.rects_for_range({0, 3}).empty());
    EXPECT_FALSE(bridge.character_index_for_point({5, 5}));
    // A composition and its commit through the bridge.
    bridge.replace_and_mark_text_in_range(std::nullopt, "xy", Utf16Range{1, 1});
    EXPECT_EQ(bridge.marked_text_range(), (Utf16Range{5, 7}));
    EXPECT_EQ(editor.read().state.selection().head, (Position{1, 1}));
    // Ends the composition but keeps its text, so "xy" stays in the document.
    bridge.unmark_text();
    EXPECT_FALSE(bridge.marked_text_range());
    EXPECT_EQ(editor.read().state.document().text(), "a\U0001F600b\nxyd");
}

} // namespace
