#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ui_kit/widgets/recording_window_context.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window_context.hpp>

namespace {

namespace w = ui_kit::widgets;
using w::testing::RecordingWindowContext;
using Request = RecordingWindowContext::Request;

// A window with a child nested two levels down.
struct TwoLevels {
    QWidget window;
    QWidget* inner;
    TwoLevels() {
        auto* middle = new QWidget(&window);
        inner = new QWidget(middle);
    }
};

TEST(WindowContext, AContextSetForAWindowAnswersForAllItsWidgetsAndGoesWithIt) {
    auto first = std::make_unique<TwoLevels>();
    TwoLevels second;
    // Set through a child: the context belongs to the child's window.
    auto recording = RecordingWindowContext::install(first->inner->parentWidget());

    EXPECT_EQ(w::WindowContext::of(first->inner), recording);
    EXPECT_EQ(w::WindowContext::of(&first->window), recording);
    EXPECT_NE(std::dynamic_pointer_cast<w::NativeWindowContext>(w::WindowContext::of(second.inner)),
              nullptr);
    w::WindowContext::of(first->inner)->start_system_move();
    w::WindowContext::of(first->inner)->toggle_maximized();
    EXPECT_EQ(recording->requests,
              (std::vector<Request>{Request::StartSystemMove, Request::ToggleMaximized}));
    EXPECT_TRUE(recording->is_maximized());
    EXPECT_FALSE(first->window.isMaximized());
    EXPECT_EQ(first->window.findChildren<QWidget*>().size(), 2); // no widget was added

    auto again = RecordingWindowContext::install(&first->window);
    EXPECT_EQ(w::WindowContext::of(first->inner), again);

    std::weak_ptr<RecordingWindowContext> held = again;
    again.reset();
    recording.reset();
    first.reset();
    EXPECT_TRUE(held.expired());
}

TEST(WindowContext, AnEmptyContextRestoresTheWindowsOwn) {
    TwoLevels widgets;
    auto recording = RecordingWindowContext::install(&widgets.window);
    w::WindowContext::set_for(widgets.inner, nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<w::NativeWindowContext>(w::WindowContext::of(widgets.inner)),
        nullptr);
    EXPECT_EQ(recording.use_count(), 1);
}

TEST(WindowContext, TheWindowsOwnTogglesTheMaximisedStateOfItsTopLevelWidget) {
    TwoLevels widgets;
    widgets.window.resize(300, 200);
    widgets.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widgets.window));
    auto context = w::WindowContext::of(widgets.inner);

    EXPECT_FALSE(context->is_maximized());
    context->toggle_maximized();
    EXPECT_TRUE(widgets.window.isMaximized());
    EXPECT_TRUE(context->is_maximized());
    context->toggle_maximized();
    EXPECT_FALSE(widgets.window.isMaximized());
    EXPECT_FALSE(context->is_maximized());
}

TEST(WindowContext, TheWindowsOwnCannotMoveAWindowThatIsNotShownOrAbsentNorShowsIt) {
    for (bool shown_before : {false, true}) {
        SCOPED_TRACE(shown_before ? "hidden after it was shown" : "never shown");
        TwoLevels hidden;
        if (shown_before) {
            hidden.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden.window));
            hidden.window.hide();
        }
        auto context = w::WindowContext::of(hidden.inner);
        EXPECT_FALSE(context->start_system_move());
        // Toggling changes only the state the window will be shown in.
        for (bool maximized : {true, false}) {
            context->toggle_maximized();
            EXPECT_FALSE(hidden.window.isVisible());
            EXPECT_EQ(context->is_maximized(), maximized);
        }
    }

    auto none = w::WindowContext::of(nullptr);
    EXPECT_FALSE(none->start_system_move());
    none->toggle_maximized();
    EXPECT_FALSE(none->is_maximized());
}

} // namespace
