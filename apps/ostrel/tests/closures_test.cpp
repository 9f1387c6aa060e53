/*
 * Runs a meeting job in the background and checks on which thread its parts run, then checks the
 * bounded channel that carries meeting outcomes to a reader. The runner test uses a real Qt event
 * loop, since the completion has to come back to the main thread through the executor. The channel
 * tests need no such loop: they use the app for tests and drain the receiver by hand.
 */
#include "source_loads.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/closures.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <variant>
#include <vector>

namespace {

using ostrel::main::MeetingOutcome;
using Outcome = ostrel_calendar_model::meeting_sync::SyncOutcome;

// The number serves as a label: the channel tests send 0, 1, 2 and so on, and can then tell which
// outcomes got through.
MeetingOutcome failed(std::uint32_t kind) {
    return {Outcome::Failed{{kind}, false}};
}

// The error kinds of what arrived, in order.
std::vector<std::uint32_t> kinds(const std::vector<MeetingOutcome>& outcomes) {
    // std::get throws on an outcome of another alternative, so this is for lists made with failed
    // alone.
    std::vector<std::uint32_t> out;
    for (const auto& o : outcomes)
        out.push_back(std::get<Outcome::Failed>(o.value).error.kind);
    return out;
}

TEST(MeetingRunner, ABlockedJobHoldsNeitherTheCallerNorTheMainThread) {
    // QCoreApplication keeps references to argc and argv, so they are locals that outlive it.
    int argc = 1;
    char name[] = "closures_test";
    char* argv[] = {name, nullptr};
    QCoreApplication qt(argc, argv);
    auto executor = std::make_shared<ui_kit::QtExecutor>();
    ui_kit::App app(executor);
    const auto main_thread = std::this_thread::get_id();

    // Holds the job until the test lets it go, which gives a stretch of time in which the job is
    // surely still running.
    std::promise<void> release;
    const auto released = release.get_future().share();
    // The job writes its thread id before it sets this flag, and the test reads the id after
    // seeing the flag. This order makes the plain variable job_thread readable without a race.
    std::atomic<bool> started = false;
    std::thread::id job_thread;
    bool job_was_released = false;
    int jobs = 0;
    std::vector<std::pair<MeetingOutcome, std::thread::id>> completions;
    QEventLoop loop;

    const auto runner = ostrel::main::background_runner(executor);
    runner->spawn(
        [&] {
            ++jobs;
            job_thread = std::this_thread::get_id();
            started = true;
            // Run by the caller itself, the job would only get past here by giving up.
            job_was_released =
                released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            return MeetingOutcome{Outcome::NewLink{std::nullopt, "https://meet.example/1"}};
        },
        [&](MeetingOutcome outcome) {
            completions.emplace_back(std::move(outcome), std::this_thread::get_id());
            loop.quit();
        });

    ASSERT_TRUE(test_support::eventually([&] { return started.load(); }));
    EXPECT_NE(job_thread, main_thread);
    EXPECT_TRUE(completions.empty());
    release.set_value();
    // Ends the loop with code 1 if no completion arrives in 20 seconds, so the test fails instead
    // of hanging. The completion's quit gives code 0.
    QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
    ASSERT_EQ(loop.exec(), 0);

    EXPECT_TRUE(job_was_released);
    EXPECT_EQ(jobs, 1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].first,
              (MeetingOutcome{Outcome::NewLink{std::nullopt, "https://meet.example/1"}}));
    EXPECT_EQ(completions[0].second, main_thread);
    app.shutdown();
}

TEST(MeetingStatus, AFullChannelDropsWhatComesAfter) {
    auto app = ui_kit::App::for_tests();
    struct Case {
        const char* name;
        std::optional<std::size_t> capacity; // none: the launch's
        std::size_t sent;
        std::size_t kept;
    };
    // In the second row, outcomes 0 to 4 go into a channel for two and 0 and 1 are kept: the
    // latest are lost, not the oldest.
    const Case cases[] = {
        {"room for all", 4, 3, 3},
        {"the surplus is lost", 2, 5, 2},
        {"the launch's capacity", std::nullopt, ostrel::main::kMeetingStatusCapacity + 3,
         ostrel::main::kMeetingStatusCapacity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = c.capacity ? ostrel::main::meeting_status_channel(*c.capacity)
                                 : ostrel::main::meeting_status_channel();
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < c.sent; ++k) {
            status.sink->notify(failed(k));
            if (k < c.kept)
                expected.push_back(k);
        }
        EXPECT_EQ(kinds(ostrel_test::drained(status.receiver, *app)), expected);
        // Taking makes room again.
        status.sink->notify(failed(99));
        EXPECT_EQ(kinds(ostrel_test::drained(status.receiver, *app)),
                  std::vector<std::uint32_t>{99});
        // Dropping the sink is what closes the channel for its reader.
        status.sink.reset();
        EXPECT_TRUE(status.receiver.is_closed());
    }
}

TEST(MeetingStatus, AGoneReaderLosesTheOutcomesQuietly) {
    auto app = ui_kit::App::for_tests();
    auto status = ostrel::main::meeting_status_channel();
    { auto gone = std::move(status.receiver); }
    // The receiver was moved into the block above and died there. Sending must still neither throw
    // nor crash; the test has no other expectation.
    status.sink->notify(failed(1));
    status.sink->notify(MeetingOutcome{Outcome::Nothing{}});
    app->manual().run_until_idle();
}

} // namespace
