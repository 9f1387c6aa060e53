#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace sp = ostrel_ui::split_panes;
namespace kit = ui_kit::widgets;
using sp::PaneSpec;
using sp::SplitPanesState;
using Context = SplitPanesState::Context;

// Folders (200–400, default 250), the list that fills (at least 300), a reading pane (200–500,
// default 300).
std::vector<sp::PaneDescriptor> mail_panes() {
    return {
        {PaneSpec{400, 250, 200, false}, "Ordner"},
        {PaneSpec{std::nullopt, 0, 300, true}, "Nachrichtenliste"},
        {PaneSpec{500, 300, 200, false}, "Lesebereich"},
    };
}

void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapTo(widget->window(), pos)),
                      QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QColor theme(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

class SplitPanesViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
    }

    // The three panes in a window 1202 px wide (1200 for the panes); the folder pane is a text
    // field so that Tab starts there.
    sp::SplitPanes* show(Qt::LayoutDirection direction = Qt::LeftToRight, int width = 1202) {
        state = ui_kit::App::current().make<SplitPanesState>(mail_panes());
        events = ui_kit::subscribe<sp::SizesChanged>(
            *state, [this](const sp::SizesChanged&) { ++changed; });
        window = kit::open_window({"velkMail", width, 300}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            folders = new QLineEdit;
            folders->setObjectName("folders");
            auto* list = new QWidget;
            auto* reading = new QWidget;
            view = new sp::SplitPanes(*state, {folders, list, reading});
            return view;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
        return view;
    }
    void settle() {
        kit::testing::run_pending();
        kit::testing::run_pending();
    }
    std::vector<int> widths() const {
        return {view->pane(0)->width(), view->pane(1)->width(), view->pane(2)->width()};
    }
    QPoint handle_middle(std::size_t divider) const {
        return view->handle(divider)->rect().center();
    }

    std::optional<ui_kit::Handle<SplitPanesState>> state;
    ui_kit::Subscription events;
    int changed = 0;
    kit::WindowHandle window;
    sp::SplitPanes* view = nullptr;
    QLineEdit* folders = nullptr;
};

TEST_F(SplitPanesViewTest, PanesSeparatorsAndHandlesSitWhereTheWidthsPutThem) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        show(direction);
        EXPECT_EQ(widths(), (std::vector<int>{250, 650, 300}));
        EXPECT_EQ(state->read().extent(), 1200);
        const bool rtl = direction == Qt::RightToLeft;
        // Start edges: the folders at 0, the separators at 250 and 901.
        const auto at = [&](int start, int width) { return rtl ? 1202 - start - width : start; };
        EXPECT_EQ(view->pane(0)->x(), at(0, 250));
        EXPECT_EQ(view->separator(0)->geometry(), QRect(at(250, 1), 0, 1, 300));
        EXPECT_EQ(view->pane(1)->x(), at(251, 650));
        EXPECT_EQ(view->separator(1)->geometry(), QRect(at(901, 1), 0, 1, 300));
        EXPECT_EQ(view->pane(2)->x(), at(902, 300));
        for (std::size_t d = 0; d < 2; ++d) {
            SCOPED_TRACE(d);
            const QRect handle = view->handle(d)->geometry();
            const QRect line = view->separator(d)->geometry();
            EXPECT_EQ(handle.width(), 9);
            EXPECT_EQ(handle.height(), 300);
            EXPECT_EQ(handle.left() + 4, line.left());
            EXPECT_EQ(view->handle(d)->objectName().toStdString(),
                      "split-handle-" + std::to_string(d));
            EXPECT_EQ(view->handle(d)->cursor().shape(), Qt::SplitHCursor);
        }
        window.window()->close();
    }
}

TEST_F(SplitPanesViewTest, TheLineShowsUnderThePointerAndWhileDragged) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        show();
        const QRect line = view->separator(0)->geometry();
        const auto at = [&](int dx) {
            return kit::testing::pixel(kit::testing::grab(view, scale),
                                       QPointF(line.left() + dx + 0.5, 150));
        };
        // Idle: the 1 px separator alone, the handle's 3 px line shows nothing.
        EXPECT_EQ(at(0), theme("border"));
        EXPECT_NE(at(-1), theme("list.active.border"));
        EXPECT_NE(at(1), theme("list.active.border"));
        EXPECT_NE(at(-1), theme("border"));

        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QApplication::sendEvent(view->handle(0), &enter);
        for (int dx : {-1, 0, 1})
            EXPECT_EQ(at(dx), theme("list.active.border")) << dx;
        EXPECT_NE(at(-2), theme("list.active.border"));
        EXPECT_NE(at(2), theme("list.active.border"));

        QTest::mousePress(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
        for (int dx : {-1, 0, 1})
            EXPECT_EQ(at(dx), theme("primary.active.background")) << dx;
        QTest::mouseRelease(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->handle(0), &leave);
        EXPECT_EQ(at(0), theme("border"));
        window.window()->close();
    }
}

TEST_F(SplitPanesViewTest, ADragMovesTheDividerAsSeenAndReportsOnceAtTheEnd) {
    struct Case {
        const char* name;
        Qt::LayoutDirection direction;
        std::size_t divider;
        int dx;
        std::vector<int> widths;
    } cases[] = {
        {"folders +100", Qt::LeftToRight, 0, 100, {350, 550, 300}},
        {"reading pane +100", Qt::LeftToRight, 1, 100, {250, 750, 200}},
        {"folders beyond their maximum", Qt::LeftToRight, 0, 400, {400, 500, 300}},
        {"folders right to left, 100 to the left", Qt::RightToLeft, 0, -100, {350, 550, 300}},
        {"reading pane right to left, 100 to the left", Qt::RightToLeft, 1, -100, {250, 750, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed = 0;
        show(c.direction);
        QWidget* handle = view->handle(c.divider);
        // The handle follows the pointer: the moves are counted in the panes' coordinates.
        const QPoint start = handle->geometry().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, handle_middle(c.divider));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view, start + QPoint(c.dx * step / 4, 0));
        settle();
        EXPECT_EQ(widths(), c.widths);
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(state->read().dragging(c.divider));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        settle();
        EXPECT_FALSE(state->read().dragging());
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(widths(), c.widths);
        window.window()->close();
    }
}

TEST_F(SplitPanesViewTest, ADragBackToItsStartReportsNothing) {
    show();
    const QPoint start = view->handle(0)->geometry().center();
    QTest::mousePress(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
    QTest::mouseMove(view, start + QPoint(60, 0));
    QTest::mouseMove(view, start);
    QTest::mouseRelease(view, Qt::LeftButton, {}, start);
    settle();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(widths(), (std::vector<int>{250, 650, 300}));
}

TEST_F(SplitPanesViewTest, AReleaseOutsideTheWindowEndsTheDragAtTheNextMove) {
    show();
    const QPoint start = view->handle(0)->geometry().center();
    QTest::mousePress(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
    QTest::mouseMove(view, start + QPoint(100, 0));
    ASSERT_TRUE(state->read().dragging());
    // The release went elsewhere; the next move over a pane holds no button.
    send_mouse(view->pane(1), QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    settle();
    EXPECT_FALSE(state->read().dragging());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(widths(), (std::vector<int>{350, 550, 300}));
    // Later moves with the button held again belong to no drag.
    send_mouse(view->pane(1), QEvent::MouseMove, QPoint(200, 40), Qt::NoButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(widths(), (std::vector<int>{350, 550, 300}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, start);
}

TEST_F(SplitPanesViewTest, ADoubleClickRestoresTheDefault) {
    show();
    state->update([](SplitPanesState& s, Context& ctx) { s.restore_sizes({380, 0, 300}, ctx); });
    settle();
    ASSERT_EQ(widths()[0], 380);
    QTest::mouseDClick(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
    settle();
    EXPECT_EQ(widths()[0], 250);
    EXPECT_FALSE(state->read().dragging());
    EXPECT_EQ(changed, 1);
    QTest::mouseDClick(view->handle(0), Qt::LeftButton, {}, handle_middle(0));
    settle();
    EXPECT_EQ(changed, 1);
}

TEST_F(SplitPanesViewTest, TheHandlesTakeTheDividerKeys) {
    struct Case {
        const char* name;
        Qt::LayoutDirection direction;
        int tabs; // from the folders
        std::vector<const char*> keys;
        std::vector<int> widths;
        int reports;
    } cases[] = {
        {"right", Qt::LeftToRight, 1, {"right"}, {266, 634, 300}, 1},
        {"shift-right", Qt::LeftToRight, 1, {"shift-right"}, {314, 586, 300}, 1},
        {"left twice", Qt::LeftToRight, 1, {"left", "left"}, {218, 682, 300}, 2},
        {"home", Qt::LeftToRight, 1, {"home"}, {200, 700, 300}, 1},
        {"end", Qt::LeftToRight, 1, {"end"}, {400, 500, 300}, 1},
        {"end then enter", Qt::LeftToRight, 1, {"end", "enter"}, {250, 650, 300}, 2},
        {"end then space", Qt::LeftToRight, 1, {"end", "space"}, {250, 650, 300}, 2},
        {"ctrl-right", Qt::LeftToRight, 1, {"ctrl-right"}, {250, 650, 300}, 0},
        {"alt-right", Qt::LeftToRight, 1, {"alt-right"}, {250, 650, 300}, 0},
        {"right on the reading pane's divider", Qt::LeftToRight, 2, {"right"}, {250, 666, 284}, 1},
        {"right, right to left", Qt::RightToLeft, 1, {"right"}, {234, 666, 300}, 1},
        {"shift-left, right to left", Qt::RightToLeft, 1, {"shift-left"}, {314, 586, 300}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed = 0;
        show(c.direction);
        folders->setFocus();
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view->handle(std::size_t(c.tabs - 1)));
        for (const char* key : c.keys)
            kit::testing::press(QApplication::focusWidget(), key);
        settle();
        EXPECT_EQ(widths(), c.widths);
        EXPECT_EQ(changed, c.reports);
        window.window()->close();
    }
}

TEST_F(SplitPanesViewTest, AssistiveTechnologyReadsAndSetsTheWidth) {
    show();
    QAccessibleInterface* handle = QAccessible::queryAccessibleInterface(view->handle(0));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->text(QAccessible::Name), "Ordner");
    QAccessibleValueInterface* value = handle->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 250);
    EXPECT_EQ(value->minimumValue().toDouble(), 200);
    EXPECT_EQ(value->maximumValue().toDouble(), 400);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 16);
    value->setCurrentValue(266.0);
    settle();
    EXPECT_EQ(widths()[0], 266);
    value->setCurrentValue(1000.0);
    settle();
    EXPECT_EQ(widths()[0], 400);
    EXPECT_EQ(changed, 2);

    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(view->handle(1));
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->text(QAccessible::Name), "Lesebereich");
    reading->valueInterface()->setCurrentValue(350.0);
    settle();
    EXPECT_EQ(widths()[2], 350);
    EXPECT_EQ(reading->valueInterface()->currentValue().toDouble(), 350);
}

TEST_F(SplitPanesViewTest, NarrowingTheWindowTakesTheFillPaneFirst) {
    show();
    window.window()->resize(902, 300);
    settle();
    EXPECT_EQ(widths(), (std::vector<int>{250, 350, 300}));
    window.window()->resize(752, 300);
    settle();
    EXPECT_EQ(widths(), (std::vector<int>{250, 300, 200}));
    window.window()->resize(702, 300);
    settle();
    EXPECT_EQ(widths(), (std::vector<int>{200, 300, 200}));
    EXPECT_EQ(state->read().sizes(), (std::vector<float>{250, 0, 300}));
    EXPECT_EQ(changed, 0);
}

} // namespace
