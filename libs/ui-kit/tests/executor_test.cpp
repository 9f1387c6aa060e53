#include <QCoreApplication>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <ui_kit/executor.hpp>

namespace {

// Background jobs run on the pool's threads, which nobody names; a stack overflow in one must
// still find a signal stack to write its crash report on.
TEST(QtExecutor, BackgroundJobsRunWithAnAlternateSignalStack) {
    int argc = 1;
    char name[] = "executor_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ui_kit::QtExecutor executor;
    for (int k = 0; k < 4; ++k) {
        std::promise<bool> has_stack;
        executor.run_background([&] {
            stack_t current{};
            has_stack.set_value(sigaltstack(nullptr, &current) == 0 &&
                                (current.ss_flags & SS_DISABLE) == 0 && current.ss_size > 0);
        });
        auto answer = has_stack.get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(answer.get()) << k;
    }
    executor.shutdown();
}

// The virtual clock counts the timer runs an advance takes: a repeating timer once per period
// that falls inside it, a one-shot once, a removed one never.
TEST(ManualExecutor, AnAdvanceCountsTheTimerRunsItTook) {
    struct Case {
        std::chrono::milliseconds delay;
        bool repeat;
        bool removed;
        int advance;
        std::size_t runs;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {milliseconds(16), true, false, 1000, 62}, {milliseconds(16), true, false, 15, 0},
        {milliseconds(500), false, false, 2000, 1}, {milliseconds(16), true, true, 2000, 0},
        {milliseconds(60000), true, false, 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay.count());
        ui_kit::ManualExecutor executor;
        int called = 0;
        const ui_kit::TimerId id = executor.add_timer(c.delay, c.repeat, [&] { ++called; });
        if (c.removed)
            executor.remove_timer(id);
        EXPECT_EQ(executor.advance(c.advance), c.runs);
        EXPECT_EQ(std::size_t(called), c.runs);
        EXPECT_EQ(executor.advance(0), 0u);
    }
}

} // namespace
