/*
 * Checks the path from the sources' reports to the LinkStatus view: host states and reachability
 * bytes become LinkEvents, a pump or the engine follower brings them to the main thread, and
 * apply_link_events turns a batch into one view. The fixture runs on a virtual clock whose armed
 * timers are tracked, and reads the log file back to see which changes were written. Reports sent
 * through a channel or from another thread take effect when the executor runs, so the tests call
 * run_until_idle before they look at the view.
 */
#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/link_status/engine_follow.hpp>
#include <ostrel/link_status/feed.hpp>
#include <ostrel/link_status/link_codes.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <set>
#include <thread>

namespace {

using namespace ostrel::link_status;
using ostrel::shell::ModuleKind;
using ostrel::sources::host::SourceState;
namespace host = ostrel::sources::host;

// The virtual clock, and which timers are armed.
class CountingExecutor final : public ui_kit::Executor {
public:
    bool post(std::function<void()> fn) override { return inner.post(std::move(fn)); }
    ui_kit::TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> fn) override {
        // The callback must know its own id to remove it from armed, but the id exists only once
        // inner.add_timer has returned. The shared id is filled in afterwards and read when the
        // timer fires.
        auto id = std::make_shared<ui_kit::TimerId>(0);
        *id = inner.add_timer(delay, repeat, [this, id, repeat, fn = std::move(fn)] {
            // A one-shot timer leaves the set before its function runs, so a function that arms a
            // new timer finds the set up to date.
            if (!repeat)
                armed.erase(*id);
            fn();
        });
        armed.insert(*id);
        ++made;
        return *id;
    }
    void remove_timer(ui_kit::TimerId id) override {
        armed.erase(id);
        inner.remove_timer(id);
    }
    void run_background(std::function<void()> job) override {
        inner.run_background(std::move(job));
    }
    std::chrono::milliseconds now() const override { return inner.now(); }
    void shutdown() override { inner.shutdown(); }
    bool is_shut_down() const override { return inner.is_shut_down(); }

    ui_kit::ManualExecutor inner;
    // Timers waiting now, whereas made counts all timers ever added and does not go down.
    std::set<ui_kit::TimerId> armed;
    int made = 0;
};

class LinkFeedTest : public testing::Test {
protected:
    void SetUp() override {
        // The directory has to be set before logging starts, so that the log lands in this test's
        // own folder.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    std::vector<std::string> logged() const {
        return ostrel_test::link_lines(ostrel_test::read_file(dir.path() / "logs" / "ostrel.log"));
    }
    void apply(const std::vector<LinkEvent>& events) {
        status.update(
            [&](LinkStatus& s, LinkStatus::Context& ctx) { apply_link_events(s, events, ctx); });
    }
    // Nothing as long as there is no view, as before the first report.
    std::optional<LinkState> shown() const {
        const auto& view = status.read().view();
        return view ? std::optional(view->state) : std::nullopt;
    }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    // Members are destroyed in reverse order: the status handle goes before the app, and the app
    // before this pointer to the executor. Reordering the declarations changes that.
    std::shared_ptr<CountingExecutor> executor = std::make_shared<CountingExecutor>();
    ui_kit::App app{executor};
    ui_kit::Handle<LinkStatus> status = LinkStatus::create(app);
};

// (code, state byte): the state byte is the flag of a problem event and 0 for the others.
using Coded = std::pair<int, int>;

// Reduces events to their codes for comparison. It also expects source 1, the calendar, so it fits
// only calendar events.
std::vector<Coded> coded(const std::vector<LinkEvent>& events) {
    std::vector<Coded> out;
    for (const LinkEvent& e : events) {
        EXPECT_EQ(e.source, 1);
        out.emplace_back(static_cast<int>(e.kind), e.state);
    }
    return out;
}

TEST(SourceLinkEvents, EachHostStateGivesItsEventsInOrder) {
    // Code 1 ends a running activity. A ready host reports online (4) first and ends the activity
    // after it; the sign-in, not-configured, unreachable and failed states end the activity first
    // and then report 5, 6, 3 or 6. The flag after 6 tells not configured (1) from failed (0).
    const std::vector<std::pair<SourceState, std::vector<Coded>>> cases = {
        {SourceState::Ready, {{4, 0}, {1, 0}}},
        {SourceState::Connecting, {{0, 0}}},
        {SourceState::SignIn, {{1, 0}, {5, 0}}},
        {SourceState::NotConfigured, {{1, 0}, {6, 1}}},
        {SourceState::Unreachable, {{1, 0}, {3, 0}}},
        {SourceState::Failed, {{1, 0}, {6, 0}}},
    };
    for (const auto& [state, expected] : cases)
        EXPECT_EQ(coded(source_link_events(ModuleKind::Calendar, state)), expected)
            << static_cast<int>(state);
    // A connecting activity carries no count.
    EXPECT_EQ(source_link_events(ModuleKind::Calendar, SourceState::Connecting)[0].pair(),
              (Progress{0, 0}));

    std::vector<LinkEvent> run;
    // Each call depends on its own state alone, so the second connecting gives the same single
    // event as the first.
    for (SourceState s : {SourceState::Connecting, SourceState::Unreachable,
                          SourceState::Connecting, SourceState::Ready}) {
        const auto events = source_link_events(ModuleKind::Calendar, s);
        run.insert(run.end(), events.begin(), events.end());
    }
    EXPECT_EQ(coded(run), (std::vector<Coded>{{0, 0}, {1, 0}, {3, 0}, {0, 0}, {4, 0}, {1, 0}}));

    // A nonzero byte means reachable, so 7 counts like 1.
    EXPECT_EQ(reachability_events(ModuleKind::People, 1), link_event::online(ModuleKind::People));
    EXPECT_EQ(reachability_events(ModuleKind::Tasks, 7), link_event::online(ModuleKind::Tasks));
    EXPECT_EQ(reachability_events(ModuleKind::Tasks, 0), link_event::offline(ModuleKind::Tasks));
}

TEST_F(LinkFeedTest, AHostThatReconnectsShowsEachStateAndEndsConnected) {
    // The second connecting keeps the view at Disconnected: an activity on a part that is offline
    // does not show as Syncing. The step therefore adds no log line, and four states give three
    // lines.
    const std::vector<std::pair<SourceState, LinkState>> run = {
        {SourceState::Connecting, LinkState::Syncing},
        {SourceState::Unreachable, LinkState::Disconnected},
        {SourceState::Connecting, LinkState::Disconnected},
        {SourceState::Ready, LinkState::Connected},
    };
    for (const auto& [state, expected] : run) {
        apply(source_link_events(ModuleKind::Calendar, state));
        EXPECT_EQ(shown(), expected) << static_cast<int>(state);
    }
    // Syncing was shown for less than its hold, yet Disconnected replaced it at once and left no
    // timer behind.
    EXPECT_TRUE(executor->armed.empty());
    EXPECT_EQ(logged(), (std::vector<std::string>{"Verbindung: Syncing ([Calendar])",
                                                  "Verbindung: Disconnected ([Calendar])",
                                                  "Verbindung: Connected ([Calendar])"}));
}

TEST_F(LinkFeedTest, AnUnchangedRefreshLogsNothingAndKeepsOneTimer) {
    apply(source_link_events(ModuleKind::Tasks, SourceState::Connecting));
    ASSERT_EQ(shown(), LinkState::Syncing);
    const auto lines = logged();
    EXPECT_EQ(lines, std::vector<std::string>{"Verbindung: Syncing ([Tasks])"});
    ASSERT_EQ(executor->armed.size(), 1u);
    // Kept to see later that a refresh puts a new timer in the place of the old one instead of
    // adding a second.
    const auto first = *executor->armed.begin();

    for (int i = 0; i < 2; ++i) {
        executor->inner.advance(100);
        status.update([](LinkStatus& s, LinkStatus::Context& ctx) { s.refresh(ctx); });
        EXPECT_EQ(logged(), lines);
        EXPECT_EQ(executor->armed.size(), 1u);
    }
    EXPECT_NE(*executor->armed.begin(), first);

    // A ready host lets the held display end at its timer; then nothing is armed.
    apply(source_link_events(ModuleKind::Tasks, SourceState::Ready));
    EXPECT_EQ(executor->armed.size(), 1u);
    // 200 ms have passed in the loop, so 600 more reach the 0.8 s for which a shown sync stays.
    executor->inner.advance(600);
    EXPECT_EQ(shown(), LinkState::Connected);
    EXPECT_TRUE(executor->armed.empty());
    EXPECT_EQ(logged().size(), 2u);
}

TEST_F(LinkFeedTest, ASyncShownPastItsHoldArmsNoTimerUntilItEnds) {
    // A store that takes seconds to load: its part shows Syncing the whole time.
    apply(source_link_events(ModuleKind::Tasks, SourceState::Connecting));
    ASSERT_EQ(shown(), LinkState::Syncing);
    // The hold's timer is armed already, so the difference counts what is added while the time
    // runs.
    const int before = executor->made;
    executor->inner.advance(5000);
    EXPECT_EQ(shown(), LinkState::Syncing);
    // The hold's own timer at 0.8 s, then nothing until the activity ends.
    EXPECT_LE(executor->made - before, 1);
    EXPECT_TRUE(executor->armed.empty());
    EXPECT_EQ(logged().size(), 1u);
    apply(source_link_events(ModuleKind::Tasks, SourceState::Ready));
    EXPECT_EQ(shown(), LinkState::Connected);
}

TEST_F(LinkFeedTest, APumpAppliesABurstAsOneBatchWithThePendingValueLast) {
    auto [sink, stream] = host::event_channel();
    int notifies = 0;
    auto observation = ui_kit::observe(status, [&] { ++notifies; });
    auto pump = link_event_pump(status, std::move(stream), [](std::uint8_t value) {
        return std::vector{reachability_events(ModuleKind::People, value)};
    });

    // 70 values while the main thread is busy elsewhere: 64 queue, the last waits pending.
    std::thread([&] {
        // Sends 0 and 1 in turn. The 64th value, at i = 63, is 1 and would end in Connected, so
        // Disconnected below shows that the pending 0 is applied after the queue.
        for (int i = 0; i < 69; ++i)
            sink.send(i % 2 == 0 ? 0 : 1);
        sink.send(0);
    }).join();
    // The thread has been joined, so the whole burst is waiting when the pump gets to run.
    executor->inner.run_until_idle();
    EXPECT_EQ(shown(), LinkState::Disconnected);
    // The states in between are neither shown nor logged: 70 values, one notification.
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(logged(), std::vector<std::string>{"Verbindung: Disconnected ([People])"});

    sink.send(1);
    executor->inner.run_until_idle();
    EXPECT_EQ(shown(), LinkState::Connected);
    EXPECT_EQ(notifies, 2);
}

TEST_F(LinkFeedTest, APumpEndsQuietlyWhenTheLinkStatusIsGone) {
    auto [sink, stream] = host::event_channel();
    int translated = 0;
    // An optional, so that the test can replace and drop the pump while the channel's sender lives
    // on.
    std::optional<LinkEventPump> pump(
        link_event_pump(status, std::move(stream), [&](std::uint8_t value) {
            ++translated;
            return std::vector{reachability_events(ModuleKind::Tasks, value)};
        }));
    sink.send(1);
    executor->inner.run_until_idle();
    EXPECT_EQ(translated, 1);

    status = LinkStatus::create(app); // the only handle of the old one goes
    // The pump does not keep the status alive and stops before calling the translation, so
    // translated stays at 1.
    sink.send(0);
    executor->inner.run_until_idle();
    EXPECT_EQ(translated, 1);
    EXPECT_FALSE(status.read().view());

    // Dropping the pump ends it too.
    auto [sink2, stream2] = host::event_channel();
    pump.emplace(link_event_pump(status, std::move(stream2), [&](std::uint8_t value) {
        ++translated;
        return std::vector{reachability_events(ModuleKind::Tasks, value)};
    }));
    // Dropped before the value is sent, so neither translation nor update follows.
    pump.reset();
    sink2.send(0);
    executor->inner.run_until_idle();
    EXPECT_EQ(translated, 1);
    EXPECT_FALSE(status.read().view());
}

TEST_F(LinkFeedTest, TheCalendarStoresStatusesShowThroughItsPump) {
    namespace calendar = ostrel_jmap_calendar;
    ostrel_test::TempDir files;
    calendar::cache::CalendarCache cache({"Anna Berg", "anna@example.org"},
                                         *ostrel_calendar_model::time::TimeZone::named("UTC"));
    auto store = std::make_shared<calendar::persist::CalendarStore>(std::move(cache));
    calendar::persist::StartOptions options;
    options.expected_address = "anna@example.org";
    calendar::persist::start(store, files.path() / "kalender.sqlite", options);

    auto [sink, stream] = host::event_channel();
    auto [events, module_events] = host::EventChannel::unbounded();
    host::listen_to_calendar(*store, std::move(sink), std::move(events));
    auto pump = link_event_pump(status, std::move(stream), calendar_link_codes);

    // The 9 comes in as a connecting progress and does not hide the sign-in that is still needed;
    // the following 1 clears it.
    const std::vector<std::pair<std::uint8_t, LinkState>> steps = {
        {2, LinkState::Disconnected},   {1, LinkState::Connected}, {3, LinkState::SignInRequired},
        {9, LinkState::SignInRequired}, {1, LinkState::Connected},
    };
    for (const auto& [value, expected] : steps) {
        // The status goes through the store's listener into the channel; the view follows when the
        // executor runs.
        store->set_status(value);
        executor->inner.run_until_idle();
        EXPECT_EQ(shown(), expected) << int(value);
        EXPECT_EQ(status.read().view()->parts, std::vector<ModuleKind>{ModuleKind::Calendar});
    }
}

TEST_F(LinkFeedTest, TheContactsAndTaskStoresReachTheLinkStatusThroughTheirListeners) {
    auto [people_sink, people_stream] = host::event_channel();
    auto [people_events, people_receiver] = host::EventChannel::unbounded();
    ostrel_jmap_contacts::state::Shared contacts({}, false);
    host::listen_to_contacts(contacts, std::move(people_sink), std::move(people_events));
    auto people_pump = link_event_pump(status, std::move(people_stream), [](std::uint8_t value) {
        return std::vector{reachability_events(ModuleKind::People, value)};
    });

    ostrel_caldav_tasks::store::StoreConfig config;
    config.home = "/dav/cal/anna/";
    config.user = "anna";
    auto tasks = ostrel_caldav_tasks::store::TaskStoreHandle::create(config);
    auto [task_sink, task_stream] = host::event_channel();
    auto [task_events, task_receiver] = host::EventChannel::unbounded();
    host::listen_to_tasks(tasks, std::move(task_sink), std::move(task_events));
    auto task_pump = link_event_pump(status, std::move(task_stream), [](std::uint8_t value) {
        return std::vector{reachability_events(ModuleKind::Tasks, value)};
    });

    std::thread([&] {
        // Both reports come from another thread but through two separate pumps, so they are
        // applied as two batches: the log below has a line for People alone before the one for
        // Tasks.
        contacts.listeners.notify({ostrel_jmap_contacts::state::ContactsEvent::Connection{true}});
        tasks.shared().notify(ostrel_caldav_tasks::store::Online{false});
    }).join();
    executor->inner.run_until_idle();
    ASSERT_TRUE(status.read().view());
    EXPECT_EQ(status.read().view()->state, LinkState::Disconnected);
    // An offline part outranks a connected one, and the view then names only the parts in the
    // shown state.
    EXPECT_EQ(status.read().view()->parts, std::vector<ModuleKind>{ModuleKind::Tasks});

    tasks.shared().notify(ostrel_caldav_tasks::store::Online{true});
    executor->inner.run_until_idle();
    EXPECT_EQ(status.read().view()->state, LinkState::Connected);
    EXPECT_EQ(status.read().view()->parts,
              (std::vector<ModuleKind>{ModuleKind::People, ModuleKind::Tasks}));
    EXPECT_EQ(logged(), (std::vector<std::string>{"Verbindung: Connected ([People])",
                                                  "Verbindung: Disconnected ([Tasks])",
                                                  "Verbindung: Connected ([People, Tasks])"}));
}

TEST_F(LinkFeedTest, TheMailEnginesReportsArriveAsOneBatchPerTurn) {
    namespace sync = ostrel_jmap::sync;
    ostrel_jmap::client::Handle engine;
    int notifies = 0;
    auto observation = ui_kit::observe(status, [&] { ++notifies; });
    auto follower = follow_engine(status, engine);

    // From the engine's own thread, while the main thread is busy: one batch, one view.
    std::thread([&] {
        engine.set_link_state(sync::link_state::Connected{});
        engine.notify_status(sync::status::LastSync{{1'766'000'000, 0}});
        engine.set_progress(sync::Activity::Kind::Sending, 3);
    }).join();
    executor->inner.run_until_idle();
    ASSERT_TRUE(status.read().view());
    EXPECT_EQ(status.read().view()->state, LinkState::Connected);
    EXPECT_EQ(status.read().view()->last_sync, 1'766'000'000);
    // Three reports, one notification: the follower gathers what has come in before it updates the
    // view.
    EXPECT_EQ(notifies, 1);

    // The send is shown once it has run for half a second.
    executor->inner.advance(500);
    EXPECT_EQ(status.read().view()->state, LinkState::Syncing);
    EXPECT_EQ(status.read().view()->detail, LinkDetail(link_detail::Outbox{3}));

    // A needed sign-in replaces Syncing at once, without waiting for the 0.8 s to pass.
    engine.set_link_state(sync::link_state::SignInRequired{});
    executor->inner.run_until_idle();
    EXPECT_EQ(status.read().view()->state, LinkState::SignInRequired);
    EXPECT_EQ(logged(), (std::vector<std::string>{"Verbindung: Connected ([Mail])",
                                                  "Verbindung: Syncing ([Mail])",
                                                  "Verbindung: SignInRequired ([Mail])"}));

    // Reports after the link status is gone are dropped.
    status = LinkStatus::create(app);
    // The follower still exists but belongs to the old status; the new one gets no view from it.
    engine.set_link_state(sync::link_state::Failed{});
    executor->inner.run_until_idle();
    EXPECT_FALSE(status.read().view());
}

} // namespace
