// The editor in its scroll area, offscreen, driven by real key, wheel and mouse events: a text
// typed past the bottom keeps the caret's line in view, the wheel scrolls away from it until the
// caret moves again, a drag that selects below the shown part scrolls there, and Ctrl+Home,
// Ctrl+End, Page Up and Page Down move the caret through a long text.

#include "editor_fixture.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_scroll.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using ed::RichTextEditor;
using rte_model::doc::Position;
using Ctx = RichTextEditor::Ctx;

testing::Environment* const widget_environment =
    testing::AddGlobalTestEnvironment(new rich_text_test::EditorWidgetEnvironment());

void send_mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::vector<doc::Block> numbered(int lines) {
    std::vector<doc::Block> blocks;
    for (int i = 0; i < lines; ++i)
        blocks.push_back(doc::Block::plain("Line " + std::to_string(i + 1)));
    return blocks;
}

class EditorScrollTest : public testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<RichTextEditor> editor = RichTextEditor::create(*app);
    std::unique_ptr<QWidget> window;
    ed::RichTextEditorScroll* scroll = nullptr;

    // A 400 × 200 area in a window, the editor focused.
    void open(std::vector<doc::Block> blocks) {
        ed::bind_keys(*app);
        editor.update([&](RichTextEditor& e, Ctx& cx) { e.set_document(std::move(blocks), cx); });
        window = std::make_unique<QWidget>();
        window->resize(420, 260);
        scroll = new ed::RichTextEditorScroll(editor, window.get());
        scroll->setGeometry(0, 0, 400, 200);
        (void)new QLineEdit(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        scroll->view()->setFocus();
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            kit::testing::run_pending();
            QApplication::processEvents();
        }
    }
    void key(const char* keystroke) {
        kit::testing::press(scroll->view(), keystroke);
        settle();
    }
    const RichTextEditor& e() const { return editor.read(); }
    Position head() const { return e().state.selection().head; }
    int value() const { return scroll->verticalScrollBar()->value(); }
    // The caret's line in viewport coordinates.
    QRect caret_in_viewport() const {
        const auto caret = rich_text::layout::caret_rect(*e().layout, head());
        const QPoint top = scroll->view()->mapTo(scroll->viewport(), QPoint(0, int(caret.y)));
        return {top.x(), top.y(), 2, int(caret.height)};
    }
    bool caret_shown() const {
        const QRect caret = caret_in_viewport();
        return caret.top() >= 0 && caret.bottom() < scroll->viewport()->height();
    }
    // A wheel turn over the editor, delivered where Qt's propagation takes it: the editor leaves
    // it to the viewport (a synthesised event does not propagate by itself).
    void wheel(int delta) {
        QWidget* target = scroll->viewport();
        const QPointF at(50, 50);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        settle();
    }
};

TEST_F(EditorScrollTest, TypingPastTheBottomKeepsTheCaretLineShownAndTheWheelScrollsAwayFreely) {
    open({doc::Block::plain("")});
    EXPECT_EQ(scroll->view()->width(), scroll->viewport()->width());
    for (int line = 1; line <= 60; ++line) {
        QTest::keyClicks(scroll->view(), QString("Line %1").arg(line));
        settle();
        ASSERT_TRUE(caret_shown()) << "line " << line << " caret at " << caret_in_viewport().y();
        if (line < 60)
            key("enter");
    }
    EXPECT_EQ(e().state.document().blocks().size(), 60U);
    EXPECT_GT(value(), 0);
    EXPECT_GT(scroll->view()->height(), scroll->viewport()->height() * 4);
    EXPECT_EQ(value(), scroll->verticalScrollBar()->maximum());

    // The wheel scrolls up, and the caret is left where it is until it moves.
    const int bottom = value();
    wheel(240);
    EXPECT_LT(value(), bottom);
    EXPECT_FALSE(caret_shown());
    const int scrolled = value();
    settle();
    EXPECT_EQ(value(), scrolled);
    QTest::keyClicks(scroll->view(), "!");
    settle();
    EXPECT_TRUE(caret_shown());
    EXPECT_EQ(value(), bottom);
}

TEST_F(EditorScrollTest, CtrlHomeCtrlEndAndThePageKeysMoveTheCaretAndTheViewFollows) {
    open(numbered(60));
    ASSERT_EQ(head(), (Position{0, 0}));
    EXPECT_EQ(value(), 0);

    key("ctrl-end");
    EXPECT_EQ(head(), (Position{59, 7}));
    EXPECT_TRUE(caret_shown());
    EXPECT_EQ(value(), scroll->verticalScrollBar()->maximum());

    key("pageup");
    const std::size_t up = head().block;
    EXPECT_LT(up, 59U);
    EXPECT_GT(up, 40U); // one page of a 200 px area is far fewer than 19 lines
    EXPECT_TRUE(caret_shown());

    key("ctrl-home");
    EXPECT_EQ(head(), (Position{0, 0}));
    EXPECT_EQ(value(), 0);

    key("pagedown");
    const std::size_t down = head().block;
    EXPECT_GT(down, 0U);
    EXPECT_LT(down, 20U);
    key("pagedown");
    EXPECT_GT(head().block, down);
    EXPECT_TRUE(caret_shown());

    // Many pages down end at the end, many up at the start.
    for (int i = 0; i < 30; ++i)
        key("pagedown");
    EXPECT_EQ(head(), (Position{59, 7}));
    for (int i = 0; i < 30; ++i)
        key("pageup");
    EXPECT_EQ(head(), (Position{0, 0}));
}

TEST_F(EditorScrollTest, ADragThatSelectsBelowTheShownPartScrollsThere) {
    open(numbered(60));
    QWidget* view = scroll->view();
    const auto first = rich_text::layout::caret_rect(*e().layout, Position{0, 2});
    const QPointF from(first.x + 0.5, first.y + first.height / 2);
    send_mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    settle();
    // Below the viewport's bottom edge, in the editor's coordinates.
    const QPoint below =
        view->mapFrom(scroll->viewport(), QPoint(20, scroll->viewport()->height() + 30));
    send_mouse(view, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(e().state.selection().anchor, (Position{0, 2}));
    EXPECT_GT(head().block, 0U);
    EXPECT_GT(value(), 0);
    EXPECT_TRUE(caret_shown());
    send_mouse(view, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    settle();
}

} // namespace
