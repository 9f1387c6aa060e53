/*
 * Drives a SourceHost through its load cycle and checks which replies take effect, which states it
 * reports and when it retries. A load runs from start_load over a one-shot channel back to the
 * host, which then connects the store or takes the failure as its state. HostFixture leaves the
 * replies to the test, while ThreadFixture lets load_store open stores on real threads. Both
 * depend on one manual executor, so a reply or a retry shows its effect once a test runs or
 * advances the clock.
 */
#include "host_fixtures.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/sources/host/source_host.hpp>
#include <stdexcept>
#include <string>
#include <test_support/eventually.hpp>
#include <thread>
#include <vector>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;
using fixtures::Reply;

// Virtual time: thirty seconds pass in one advance() call, and the retry delay can be checked to
// the millisecond.
ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

// A host in an open window whose loads the test answers by hand, each load with its own
// one-shot channel; connecting a store records its number.
struct HostFixture : fixtures::HandAnsweredLoads {
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<SourceHost> host = ui_kit::App::current().make<SourceHost>();
    std::vector<SourceState> events;
    // The callback writes to `events`, so that vector is declared before the subscription: it
    // exists before the first event and is destroyed after the subscription has ended.
    ui_kit::Subscription subscription =
        ui_kit::subscribe<SourceState>(host, [this](SourceState s) { events.push_back(s); });
    std::vector<int> connected;

    // One test closes the window itself, hence the question first. The last run drains queued work
    // while `events` and `connected` still exist, since members are destroyed after this body.
    ~HostFixture() {
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
    }

    std::shared_ptr<SourceHost::LoadFunction> load_function() {
        return function([this](int store) { connected.push_back(store); });
    }
    // Installing starts a load by itself, so after this call `loads` holds one entry and the
    // generation is 1.
    void install() {
        host.update([&](SourceHost& h, SourceHost::Ctx& ctx) {
            h.install(load_function(), nullptr, window, ctx);
        });
    }
    void start_load() {
        host.update([&](SourceHost& h, SourceHost::Ctx& ctx) { h.start_load(window, ctx); });
    }
    // Answers load `index` (0 for the first) and delivers the reply.
    void reply(std::size_t index, Reply value) {
        answer(index, std::move(value));
        // Without this run the host would not yet have taken the reply when the test checks it on
        // its next line.
        clock().run_until_idle();
    }
    SourceState state() const { return host.read().state(); }
};

TEST(SourceHost, WithoutALoadFunctionAStartChangesNothing) {
    HostFixture f;
    f.start_load();
    clock().run_until_idle();
    EXPECT_EQ(f.host.read().generation(), 0u);
    EXPECT_EQ(f.state(), SourceState::Connecting);
    EXPECT_TRUE(f.events.empty());
}

// A start raises the generation, and a reply counts only while its load's generation is the
// current one. Install makes generation 1 and start_load makes 2, so load 0 is outdated before it
// answers.
TEST(SourceHost, OfTwoQuickLoadsOnlyTheSecondIsAppliedInEitherReplyOrder) {
    for (bool second_first : {false, true}) {
        HostFixture f;
        f.install();
        f.start_load();
        // Fatal, because reply(1, …) below needs the second channel.
        ASSERT_EQ(f.loads.size(), 2u);
        EXPECT_EQ(f.host.read().generation(), 2u);
        if (second_first) {
            // The values are the load's index plus one. Here store 2 is connected first, and the
            // late store 1 must not replace it.
            f.reply(1, 2);
            f.reply(0, 1);
        } else {
            f.reply(0, 1);
            EXPECT_EQ(f.state(), SourceState::Connecting) << "the older reply is dropped";
            f.reply(1, 2);
        }
        EXPECT_EQ(f.connected, std::vector<int>{2}) << second_first;
        EXPECT_EQ(f.state(), SourceState::Ready);
        // Connecting appears twice because a start is reported even when the state is already
        // Connecting.
        EXPECT_EQ(f.events,
                  (std::vector<SourceState>{SourceState::Connecting, SourceState::Connecting,
                                            SourceState::Ready}));
        EXPECT_EQ(f.host.read().generation(), 2u);
    }
}

TEST(SourceHost, OnlyUnreachableAndFailedAreRetriedAfterThirtySeconds) {
    struct Case {
        SourceState failure;
        bool retried;
    };
    for (const Case& c : {Case{SourceState::SignIn, false}, Case{SourceState::NotConfigured, false},
                          Case{SourceState::Unreachable, true}, Case{SourceState::Failed, true}}) {
        HostFixture f;
        f.install();
        // The error value of the reply is itself a SourceState, and the host takes it over
        // unchanged.
        f.reply(0, std::unexpected(c.failure));
        EXPECT_EQ(f.state(), c.failure);
        // One millisecond short of the delay nothing may start; the next single millisecond must
        // trigger the retry.
        clock().advance(kRetryDelayMs - 1);
        EXPECT_EQ(f.loads.size(), 1u);
        clock().advance(1);
        EXPECT_EQ(f.loads.size(), c.retried ? 2u : 1u) << int(c.failure);
        EXPECT_EQ(f.state(), c.retried ? SourceState::Connecting : c.failure);
        // Never later either.
        clock().advance(10 * kRetryDelayMs);
        // The retried load stays unanswered, so the count stops at 2: a further retry needs a
        // further failure.
        EXPECT_EQ(f.loads.size(), c.retried ? 2u : 1u) << int(c.failure);
    }
}

TEST(SourceHost, ARetryBeforeThirtySecondsStartsOneLoadAndThePendingRetryNone) {
    HostFixture f;
    f.install();
    f.reply(0, std::unexpected(SourceState::Unreachable));
    // The first failure at 0 s has a retry pending for 30 s. The manual start at 10 s makes
    // generation 2, and the next advance ends at 40 s, past the moment when the old retry comes
    // due.
    clock().advance(10'000);
    f.start_load(); // the retry button
    EXPECT_EQ(f.loads.size(), 2u);
    EXPECT_EQ(f.state(), SourceState::Connecting);
    clock().advance(kRetryDelayMs);
    EXPECT_EQ(f.loads.size(), 2u) << "the first retry saw a newer generation";

    // The new load fails too: its own retry follows 30 s after it.
    f.reply(1, std::unexpected(SourceState::Failed));
    // Counted from the second failure at 40 s, the retry is due at 70 s; this stops one
    // millisecond before it.
    clock().advance(kRetryDelayMs - 1);
    EXPECT_EQ(f.loads.size(), 2u);
    clock().advance(1);
    EXPECT_EQ(f.loads.size(), 3u);
    EXPECT_EQ(f.host.read().generation(), 3u);
}

TEST(SourceHost, AChannelClosedWithoutAReplyIsAFailureThatIsRetried) {
    HostFixture f;
    f.install();
    // Destroying the sender closes the channel, which is how a loader that dies shows itself to
    // the host. The host must not wait in Connecting for good.
    f.loads.at(0).reset(); // the sender goes without sending
    clock().run_until_idle();
    EXPECT_EQ(f.state(), SourceState::Failed);
    EXPECT_TRUE(f.connected.empty());
    clock().advance(kRetryDelayMs);
    EXPECT_EQ(f.loads.size(), 2u);
}

TEST(SourceHost, NothingIsAppliedOnceTheWindowHasClosed) {
    HostFixture f;
    f.install();
    f.window.window()->close();
    f.window.window()->deleteLater();
    // deleteLater() only posts an event. Sending it here destroys the window at once, without an
    // event loop, so that the handle reports it closed before the reply comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(f.window.is_open());
    f.reply(0, 7);
    EXPECT_TRUE(f.connected.empty());
    EXPECT_EQ(f.state(), SourceState::Connecting);
}

// Loads through the real store threads.
struct ThreadFixture : HostFixture {
    // Atomic, because the store thread writes these while the test's thread reads them.
    std::atomic<int> opened{0};
    // The first open throws; the test clears this flag before it lets the retry start.
    std::atomic<bool> fail{true};
    std::thread::id main_thread = std::this_thread::get_id();
    std::atomic<bool> opened_on_main{false};
    // Whether the store thread had an alternate signal stack, for the crash handler.
    std::atomic<bool> signal_stack{false};

    std::shared_ptr<SourceHost::LoadFunction> thread_loads() {
        return std::make_shared<SourceHost::LoadFunction>([this] {
            // The first callable opens the store on the store thread; the second receives the
            // opened store together with the window and the app.
            return load_store<int>(
                [this]() -> Reply {
                    if (std::this_thread::get_id() == main_thread)
                        opened_on_main = true;
                    // With a null first argument sigaltstack only reports the current setting.
                    // That setting belongs to the calling thread, so the question has to be asked
                    // in here.
                    stack_t current{};
                    signal_stack = ::sigaltstack(nullptr, &current) == 0 &&
                                   !(current.ss_flags & SS_DISABLE);
                    // Counted before the throw, so a failed open uses up a number: the first try
                    // is 1 and fails, the second returns 2.
                    int n = ++opened;
                    if (fail)
                        throw std::runtime_error("kaputt");
                    return n;
                },
                [this](int store, const kit::WindowHandle&, ui_kit::App&) {
                    connected.push_back(store);
                });
        });
    }
    // The store thread runs in real time, which the manual clock does not govern. So this polls,
    // and runs the executor at each poll to deliver what the thread has sent.
    bool settles_in(SourceState s) {
        return test_support::eventually([&] {
            clock().run_until_idle();
            return state() == s;
        });
    }
};

TEST(SourceHost, AStoreThreadThatEndsWithoutReplyingGivesFailedAndARetryAfterThirtySeconds) {
    ThreadFixture f;
    f.host.update([&](SourceHost& h, SourceHost::Ctx& ctx) {
        h.install(f.thread_loads(), nullptr, f.window, ctx);
    });
    ASSERT_TRUE(f.settles_in(SourceState::Failed));
    EXPECT_EQ(f.opened.load(), 1);
    EXPECT_TRUE(f.signal_stack.load());

    // Cleared before the clock moves, since the retry's thread reads it as soon as it opens the
    // store.
    f.fail = false;
    clock().advance(kRetryDelayMs);
    ASSERT_TRUE(f.settles_in(SourceState::Ready));
    EXPECT_EQ(f.opened.load(), 2);
    // The 2 comes from the open counter: it shows that the store of the second attempt was
    // connected and nothing from the first.
    EXPECT_EQ(f.connected, std::vector<int>{2});
    EXPECT_FALSE(f.opened_on_main.load());
    EXPECT_EQ(f.events, (std::vector<SourceState>{SourceState::Connecting, SourceState::Failed,
                                                  SourceState::Connecting, SourceState::Ready}));
}

} // namespace
} // namespace ostrel::sources::host
