// The wiring of the calendar, people and task stores to the window: the link status's click asks
// every running store for a sync, a new store's link feed replaces the old one's, the people
// store's reports reach the module and the window, and a host's states reach the link status.
// The stores are real but run no sync thread; the modules only count how often they were asked
// to read their source again.
#include "host_fixtures.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/tasks/task_reset.hpp>
#include <ostrel/sources/wiring.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace ostrel::sources {
namespace {

namespace kit = ui_kit::widgets;
namespace contacts = ostrel_jmap_contacts::state;
using link_status::LinkState;
using link_status::LinkStatus;

// A module that counts how often its source has new data for it to read.
struct CountingModule {
    using Ctx = ui_kit::UpdateContext<CountingModule>;
    std::uint64_t reads = 0;
};

// Runs the app's queued work until none is left. What a test sends into a channel shows in the
// modules, the link status and the notices only after this.
void settle() {
    ui_kit::App::current().manual().run_until_idle();
}

// The target refers to the module weakly, so the wiring does not keep it alive. The callback
// ignores its context and window and only raises the counter.
ModuleTarget<CountingModule> target_of(const ui_kit::Handle<CountingModule>& module,
                                       const WindowHandle& window) {
    return {module.downgrade(), window,
            [](CountingModule& m, CountingModule::Ctx&, const WindowHandle&) { ++m.reads; }};
}

// The order of the members matters: the three channel functions are built from the window, the
// link status, the modules and the sources, so all of these must be declared above them.
struct Wired {
    kit::WindowHandle window = kit::open_window({"velkMail", 800, 600});
    ui_kit::Handle<LinkStatus> link = LinkStatus::create(ui_kit::App::current());
    ui_kit::Handle<CountingModule> calendar_module = ui_kit::App::current().make<CountingModule>();
    ui_kit::Handle<CountingModule> people_module = ui_kit::App::current().make<CountingModule>();
    ui_kit::Handle<CountingModule> tasks_module = ui_kit::App::current().make<CountingModule>();

    std::shared_ptr<tasks::TaskSource> task_source = std::make_shared<tasks::TaskSource>();
    std::shared_ptr<people::PeopleSource> people_source = std::make_shared<people::PeopleSource>();
    std::shared_ptr<calendar::CalendarSource> calendar_source =
        std::make_shared<calendar::CalendarSource>();

    // The stores are wired while their sources have no store set yet; the constructor's body puts
    // one in afterwards. The wiring therefore has to find the store through the source at the time
    // it is needed. Each call of a channel function returns a fresh pair: the sink for link states
    // and the sender for reports.
    ChannelsFunction task_channels =
        tasks::wire_task_store(task_source, link.downgrade(), target_of(tasks_module, window));
    ChannelsFunction people_channels = people::wire_people_store(people_source, link.downgrade(),
                                                                 target_of(people_module, window));
    ChannelsFunction calendar_channels = calendar::wire_calendar_store(
        calendar_source, link.downgrade(), target_of(calendar_module, window));

    // Raised by the retry action, which captures this object's address, so a Wired must stay where
    // it was built.
    int mail_retries = 0;

    Wired() {
        task_source->running = ostrel_caldav_tasks::store::TaskStoreHandle::create({});
        people_source->running = std::make_shared<contacts::ContactsHandle>(
            std::vector<contacts::ContactsAccount>{{"A", "Ich", true, false, false}}, false);
        ostrel_jmap_calendar::cache::CalendarCache cache(
            {}, ostrel_calendar_model::time::TimeZone::utc());
        // No sync thread runs beside the store, so a requested sync stays pending on its signal,
        // where the click test can read it.
        calendar_source->running = calendar::CalendarHandle{
            std::make_shared<ostrel_jmap_calendar::persist::CalendarStore>(std::move(cache)),
            nullptr};
        // Mail has no store here and takes part through a plain retry action. The click handler
        // gets a weak handle, so the link status does not own itself through its own handler.
        link.update([&](LinkStatus& status, auto&) {
            status.set_retry_action(ModuleKind::Mail, [this] { ++mail_retries; });
            status.set_click_handler(shell::link_click_action(link.downgrade()));
        });
    }
    // A test may have closed the window already. The settling runs here, in the body, because the
    // members that the queued work may touch are still alive at this point.
    ~Wired() {
        if (window.is_open())
            window.window()->close();
        settle();
    }

    kit::Notifications& notices() { return window.window()->root().notifications(); }
    // Empty as long as the link status has no view, which is different from a view that says
    // Disconnected.
    std::optional<LinkState> link_state() const {
        const auto& view = link.read().view();
        return view ? std::optional(view->state) : std::nullopt;
    }
};

// Waiting zero nanoseconds turns the blocking wait into a poll, so a missing request gives false
// at once instead of hanging the test.
bool task_sync_requested(const tasks::TaskSource& source) {
    return source.running->shared().wait_for_request(std::chrono::nanoseconds(0));
}

TEST(ModuleWiring, TheLinkStatusClickAsksEachWiredStoreForASyncAndMailForOneRetry) {
    Wired w;
    for (ChannelsFunction* channels : {&w.task_channels, &w.people_channels, &w.calendar_channels})
        (void)(*channels)();
    // Fetching the channels must not ask for a sync by itself, or the pending signals after the
    // click would prove nothing.
    ASSERT_FALSE(w.people_source->running->shared()->signal.pending());
    ASSERT_FALSE(w.calendar_source->running->store->signal().pending());

    w.link.read().click();

    EXPECT_TRUE(task_sync_requested(*w.task_source));
    EXPECT_TRUE(w.people_source->running->shared()->signal.pending());
    EXPECT_TRUE(w.calendar_source->running->store->signal().pending());
    EXPECT_EQ(w.mail_retries, 1);

    // A source that is gone, or runs no store, is skipped; the others still get theirs.
    w.task_source.reset();
    // The two ways of having nothing to ask differ: the task source itself is released, while the
    // people source lives on with no store in it.
    w.people_source->running.reset();
    w.link.read().click();
    // One more than before: the click still reached mail although two stores were skipped.
    EXPECT_EQ(w.mail_retries, 2);
}

TEST(ModuleWiring, ANewStoresLinkFeedReplacesThePreviousStoresFeed) {
    Wired w;
    // The two calls stand for two stores started one after the other. Both sinks stay in scope, so
    // the first one's silence comes from being replaced and not from being closed.
    auto [first_sink, first_events] = w.people_channels();
    auto [second_sink, second_events] = w.people_channels();

    first_sink.send(0); // offline, from the store that is being replaced
    settle();
    // Had the old feed still been followed, this would be Disconnected, as the same value from the
    // second sink shows below.
    EXPECT_EQ(w.link_state(), std::nullopt);

    second_sink.send(0);
    settle();
    EXPECT_EQ(w.link_state(), LinkState::Disconnected);
    second_sink.send(1);
    settle();
    EXPECT_EQ(w.link_state(), LinkState::Connected);
}

TEST(ModuleWiring, PeopleReportsReloadOnceAndShowTheNoticeOrTheOpenConflicts) {
    struct Case {
        const char* name;
        host::SourceEvent report;
        bool open_conflict;
        std::vector<kit::NotificationKind> notices;
    };
    using E = host::SourceEvent;
    // Only a Conflicts report looks at the open conflicts: the "changed" case has one too and
    // still expects no notice. A refused write gives its error without any conflict.
    const Case cases[] = {
        {"changed", E::Changed, true, {}},
        {"synced without conflicts", E::Conflicts, false, {}},
        {"synced with a conflict", E::Conflicts, true, {kit::NotificationKind::Warning}},
        {"write refused", E::WriteFailed, false, {kit::NotificationKind::Error}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wired w;
        if (c.open_conflict)
            w.people_source->running->shared()->with_state(
                [](contacts::ContactsState& s) { s.conflicts["A/c1"] = std::nullopt; });
        auto [sink, events] = w.people_channels();
        // A report that was not accepted would surface below as a missing read, so the case stops
        // here instead.
        ASSERT_TRUE(events.try_send(c.report));
        settle();
        // One report means one read, whatever its kind, the refused write included.
        EXPECT_EQ(w.people_module.read().reads, 1);
        std::vector<kit::NotificationKind> kinds;
        for (auto id : w.notices().ids())
            kinds.push_back(w.notices().find(id)->kind);
        EXPECT_EQ(kinds, c.notices);
    }
}

TEST(ModuleWiring, TheResolverHandsTheChoiceToTheRunningStore) {
    Wired w;
    w.people_source->running->shared()->with_state(
        [](contacts::ContactsState& s) { s.conflicts["A/c1"] = std::nullopt; });
    // The operations are built once and ask the source for its store at each use, so the same
    // object serves before and after the store is dropped.
    const StoreOps ops = people_store_ops(w.people_source);
    ASSERT_EQ(ops.conflicts()->size(), 1u);
    (*ops.resolver)("A/c1", host::ConflictChoice::TakeServer);
    EXPECT_TRUE(ops.conflicts()->empty());

    w.people_source->running.reset();
    // No store gives no value, while a running store without conflicts gives an empty list, as
    // checked above.
    EXPECT_EQ(ops.conflicts(), std::nullopt);
    (*ops.resolver)("A/c1", host::ConflictChoice::KeepMine); // nothing to hand it to
}

TEST(ModuleWiring, ATaskCopyThatCannotBeTakenIsToldInTheWindow) {
    Wired w;
    // The href is both the key of the conflict and the address inside the remote copy.
    const std::string href = "/dav/cal/ich/aufgaben/eins.ics";
    // The server's copy holds no task.
    w.task_source->running->shared().lock()->conflicts[href] =
        ostrel_caldav_tasks::store::RemoteTask{
            href, "e1", "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n"};
    // Unlike the people's operations, these take the window, because a choice that cannot be
    // carried out is reported there.
    const StoreOps ops = task_store_ops(w.task_source, w.window);
    (*ops.resolver)(href, host::ConflictChoice::TakeServer);
    settle();
    std::vector<kit::NotificationKind> kinds;
    for (auto id : w.notices().ids())
        kinds.push_back(w.notices().find(id)->kind);
    EXPECT_EQ(kinds, std::vector<kit::NotificationKind>{kit::NotificationKind::Error});
    // The refused choice leaves the conflict open, so the other choice can still be made, as the
    // next step does.
    EXPECT_EQ(ops.conflicts()->size(), 1u);
    // Keeping the own version is taken without a word.
    w.notices().clear();
    (*ops.resolver)(href, host::ConflictChoice::KeepMine);
    settle();
    EXPECT_TRUE(w.notices().ids().empty());
    EXPECT_TRUE(ops.conflicts()->empty());
}

TEST(ModuleWiring, TheHostsStatesReachTheLinkStatus) {
    Wired w;
    // Loads wait here until the test answers them by index, which holds the host in its loading
    // state long enough to be seen as Syncing.
    host::fixtures::HandAnsweredLoads loads;
    auto source_host = ui_kit::App::current().make<host::SourceHost>();
    auto follow = follow_host_state(source_host, ModuleKind::Tasks, w.link.downgrade());
    source_host.update([&](host::SourceHost& h, host::SourceHost::Ctx& ctx) {
        h.install(loads.function(), nullptr, w.window, ctx);
    });
    settle();
    EXPECT_EQ(w.link_state(), LinkState::Syncing);
    // Index 0 is the load that the install started; its failure has to end the Syncing state.
    loads.answer(0, std::unexpected(host::SourceState::Unreachable));
    settle();
    EXPECT_EQ(w.link_state(), LinkState::Disconnected);
}

} // namespace
} // namespace ostrel::sources
