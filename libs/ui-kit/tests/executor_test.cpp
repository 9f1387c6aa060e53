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

} // namespace
