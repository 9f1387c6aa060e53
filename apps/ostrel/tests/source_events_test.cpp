/*
 * Follows change records from the calendar, contacts and task stores to the two channels of a
 * module source: a link feed of status bytes and a channel of SourceEvent values. The listen_to_
 * functions register on a store and take both sending ends; a test then triggers the store and
 * drains the receiving ends by running the app until it is idle. The link feed has a fixed
 * capacity and folds later values into a pending list, while the event channel is unbounded and
 * keeps its events. The translation is checked first by itself, then through real stores.
 */
#include "log_env.hpp"
#include "source_loads.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/sources/host/events.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace ostrel::sources::host;
namespace calendar = ostrel_jmap_calendar;
namespace contacts = ostrel_jmap_contacts::state;
namespace tasks = ostrel_caldav_tasks::store;
using Bytes = std::vector<std::uint8_t>;

struct Owner {};

// The address expected by persist::start is the same as the one in the cache's own identity. The
// tests pass a path in a fresh temporary directory, so the store starts without an earlier file.
std::shared_ptr<calendar::persist::CalendarStore> open_calendar(const std::filesystem::path& file) {
    calendar::cache::CalendarCache cache({"Anna Berg", "anna@example.org"},
                                         *ostrel_calendar_model::time::TimeZone::named("UTC"));
    auto store = std::make_shared<calendar::persist::CalendarStore>(std::move(cache));
    calendar::persist::StartOptions options;
    options.expected_address = "anna@example.org";
    calendar::persist::start(store, file, options);
    return store;
}

class SourceEvents : public ::testing::Test {
public:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ostrel_test::TempDir dir;
};

// The app is not run at all while a second thread sends 70 statuses, so the sender must never wait
// for the reader. With 64 places in the feed, statuses 65 to 70 overwrite one another and the last
// is kept.
TEST_F(SourceEvents, SeventyCalendarStatusesWhileTheMainThreadIsHeldLoseOnlyOverwrittenValues) {
    auto store = open_calendar(dir.path() / "kalender.sqlite");
    auto [sink, stream] = event_channel();
    auto [events, module_events] = EventChannel::unbounded();
    listen_to_calendar(*store, std::move(sink), std::move(events));

    Bytes statuses; // 1, 2, 3, 1, …: the store reports only a changed status
    for (int i = 0; i < 70; ++i)
        statuses.push_back(std::uint8_t(1 + i % 3));
    std::atomic<bool> done = false;
    std::thread sync_thread([&] {
        for (const auto status : statuses)
            store->set_status(status);
        done = true;
    });
    // The main thread runs nothing meanwhile; the store thread still gets through.
    const bool finished = test_support::eventually([&] { return done.load(); });
    // Joined before the assertion, since ASSERT_TRUE returns on failure and destroying a joinable
    // std::thread ends the program.
    sync_thread.join();
    ASSERT_TRUE(finished);

    auto owner = app->make<Owner>();
    std::vector<Bytes> batches;
    auto drain = stream.drain_on(
        owner, [&](Bytes&& batch) { batches.push_back(batch); }, [] {});
    app->manual().run_until_idle();

    // Sixty-four queued values plus the newest: the 70th has i = 69, and 1 + 69 % 3 gives 1.
    // ElementsAre with one argument also demands that they come as a single batch.
    Bytes expected(statuses.begin(), statuses.begin() + 64);
    expected.push_back(statuses.back());
    EXPECT_THAT(batches, ::testing::ElementsAre(expected));
    // The event channel has no limit, so none of the 70 events is dropped or merged.
    EXPECT_EQ(ostrel_test::drained(module_events, *app),
              std::vector<SourceEvent>(70, SourceEvent::Changed));
}

// The key decides which pending values replace one another. With the value itself as key, only
// equal values do.
std::uint8_t own_value(std::uint8_t value) {
    return value;
}

TEST_F(SourceEvents, WithTheFeedFullLaterValuesWaitInThePendingListUntilTheNextBatch) {
    struct Case {
        const char* name;
        EventKey key;
        Bytes overflow;
        Bytes pending;
    };
    // With one key, 1, 2, 1 shrinks to the last 1. With a key per value, 1, 2, 1, 3 becomes 2, 1,
    // 3: the second 1 replaces the first and takes its place after the 2.
    const Case cases[] = {
        {"one key: the newest alone", one_key, {1, 2, 1}, {1}},
        {"a key per value: the newest of each, in order", own_value, {1, 2, 1, 3}, {2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sink, stream] = event_channel(c.key);
        // Fills the feed to its capacity with 9, a value none of the cases uses, so each later
        // send has to go to the pending list.
        for (std::size_t i = 0; i < link_feed_capacity; ++i)
            sink.send(9);
        for (const auto value : c.overflow)
            sink.send(value);

        // Queued values come out first, pending ones after them.
        Bytes expected(link_feed_capacity, 9);
        expected.insert(expected.end(), c.pending.begin(), c.pending.end());
        EXPECT_EQ(ostrel_test::drained(stream, *app), expected);

        // The drain took the pending list: the channel carries values again.
        sink.send(4);
        EXPECT_EQ(ostrel_test::drained(stream, *app), Bytes{4});
        // A second drain finds nothing, so no value is delivered twice.
        EXPECT_EQ(ostrel_test::drained(stream, *app), Bytes{});
    }
}

TEST_F(SourceEvents, DroppingTheStoreClosesBothChannelsAndEndsTheDrain) {
    auto store = open_calendar(dir.path() / "kalender.sqlite");
    auto [sink, stream] = event_channel();
    auto [events, module_events] = EventChannel::unbounded();
    listen_to_calendar(*store, std::move(sink), std::move(events));

    auto owner = app->make<Owner>();
    std::vector<std::string> seen;
    auto drain = stream.drain_on(
        owner, [&](Bytes&& batch) { seen.push_back("batch " + std::to_string(batch.size())); },
        [&] { seen.push_back("closed"); });
    store->set_status(2);
    app->manual().run_until_idle();
    EXPECT_FALSE(stream.is_closed());
    EXPECT_FALSE(module_events.is_closed());

    // The sink and the sender were moved into the store's listeners, so the end of the store drops
    // both and the receiving ends see their channels close.
    store.reset();
    app->manual().run_until_idle();
    EXPECT_EQ(seen, (std::vector<std::string>{"batch 1", "closed"}));
    EXPECT_TRUE(stream.is_closed());
    // What was sent before the close can still be read, so the event is drained before the channel
    // is checked for being closed.
    EXPECT_EQ(ostrel_test::drained(module_events, *app),
              std::vector<SourceEvent>{SourceEvent::Changed});
    EXPECT_TRUE(module_events.is_closed());
}

// ---- the translation of the three stores' change records ----

using contacts::ContactsEvent;
constexpr auto Changed = SourceEvent::Changed;
constexpr auto Conflicts = SourceEvent::Conflicts;
constexpr auto WriteFailed = SourceEvent::WriteFailed;
constexpr auto WriteConflict = SourceEvent::WriteConflict;
// No link status: such a record goes to the event channel alone and leaves the link feed as it
// was.
constexpr std::optional<std::uint8_t> none;

TEST(SourceEventTranslation, OneTableForTheCalendarTasksAndContactsStores) {
    struct Case {
        const char* record;
        Translation got;
        Translation expected;
    };
    // A calendar record is a bare number: 0 to 3 and 9 pass through as link status, the other rows
    // carry none. A task record also has a detail, read according to its kind: for 3 it is the
    // link status itself, 1 or 0; for 1 and 5 it tells WriteConflict (1) from WriteFailed (0).
    const auto cal = translate_calendar_change;
    const auto task = translate_task_change;
    const auto contact = translate_contacts_change;
    const Case cases[] = {
        {"calendar 0", cal(0), {0, Changed}},
        {"calendar 1 connected", cal(1), {1, Changed}},
        {"calendar 2 offline", cal(2), {2, Changed}},
        {"calendar 3 sign-in", cal(3), {3, Changed}},
        {"calendar 4 calendars", cal(4), {none, Changed}},
        {"calendar 5 events", cal(5), {none, Changed}},
        {"calendar 6 people", cal(6), {none, Changed}},
        {"calendar 7 refused", cal(7), {none, WriteFailed}},
        {"calendar 8 conflicts", cal(8), {none, Conflicts}},
        {"calendar 9", cal(9), {9, Changed}},
        {"calendar 10", cal(10), {none, Changed}},
        {"tasks 0", task(0, 1), {none, Changed}},
        {"tasks 2", task(2, 1), {none, Conflicts}},
        {"tasks 3 reachable", task(3, 1), {1, Changed}},
        {"tasks 3 unreachable", task(3, 0), {0, Changed}},
        {"tasks 1 detail 0", task(1, 0), {none, WriteFailed}},
        {"tasks 1 detail 1", task(1, 1), {none, WriteConflict}},
        {"tasks 5 detail 0", task(5, 0), {none, WriteFailed}},
        {"tasks 5 detail 1", task(5, 1), {none, WriteConflict}},
        {"contacts changed", contact({ContactsEvent::Changed{}}), {none, Changed}},
        {"contacts reachable", contact({ContactsEvent::Connection{true}}), {1, Changed}},
        {"contacts unreachable", contact({ContactsEvent::Connection{false}}), {0, Changed}},
        {"contacts conflicts", contact({ContactsEvent::Conflicts{}}), {none, Conflicts}},
        {"contacts problem", contact({ContactsEvent::Problem{"abgelehnt"}}), {none, WriteFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.got.link, c.expected.link);
        EXPECT_EQ(c.got.event, c.expected.event);
    }
}

// The same records sent by the real stores reach both channels of their source.
class StoreListeners : public SourceEvents {
public:
    struct Wired {
        EventStream feed;
        EventReceiver events;
    };

    // Gives the sending ends to `listen` and returns the receiving ones, so the senders live on
    // only where `listen` put them. The fixture is passed as an argument because a plain function
    // pointer cannot capture it.
    Wired wire(void (*listen)(StoreListeners&, EventSink, EventSender)) {
        auto [sink, stream] = event_channel();
        auto [events, receiver] = EventChannel::unbounded();
        listen(*this, std::move(sink), std::move(events));
        return {std::move(stream), std::move(receiver)};
    }

    // The stores are members of the derived class, so they are built after `app` and `dir` and
    // destroyed before them. The calendar store is thus released while its directory still exists.
    std::shared_ptr<calendar::persist::CalendarStore> calendar_store =
        open_calendar(dir.path() / "kalender.sqlite");
    contacts::ContactsHandle contacts_store{{}, false};
    // The lambda is called at once, because the config's fields have to be set before create()
    // runs.
    tasks::TaskStoreHandle task_store = [] {
        tasks::StoreConfig config;
        config.home = "/dav/cal/anna/";
        config.default_list_name = "Aufgaben";
        config.user = "anna";
        return tasks::TaskStoreHandle::create(config);
    }();
};

TEST_F(StoreListeners, EachStoresRecordsReachTheLinkFeedAndTheEventChannelAsTranslated) {
    using Fire = void (*)(StoreListeners&);
    using Listen = void (*)(StoreListeners&, EventSink, EventSender);
    const Listen to_calendar = [](StoreListeners& t, EventSink s, EventSender e) {
        listen_to_calendar(*t.calendar_store, std::move(s), std::move(e));
    };
    const Listen to_contacts = [](StoreListeners& t, EventSink s, EventSender e) {
        listen_to_contacts(*t.contacts_store.shared(), std::move(s), std::move(e));
    };
    const Listen to_tasks = [](StoreListeners& t, EventSink s, EventSender e) {
        listen_to_tasks(t.task_store, std::move(s), std::move(e));
    };
    struct Case {
        const char* record;
        Listen listen;
        Fire fire;
        Bytes feed;
        std::vector<SourceEvent> events;
    };
    // The connected and sign-in rows each set a status unlike the one before, since set_status
    // reports only a change. The other rows notify the listeners directly and need no server or
    // real edit behind them.
    const Case cases[] = {
        {"calendar status connected",
         to_calendar,
         [](StoreListeners& t) {
             t.calendar_store->set_status(calendar::persist::kind::Connected);
         },
         {1},
         {Changed}},
        {"calendar status sign-in",
         to_calendar,
         [](StoreListeners& t) {
             t.calendar_store->set_status(calendar::persist::kind::NeedsSignIn);
         },
         {3},
         {Changed}},
        {"calendar refused write",
         to_calendar,
         [](StoreListeners& t) {
             t.calendar_store->listeners().notify(calendar::persist::kind::Refused);
         },
         {},
         {WriteFailed}},
        {"calendar conflicts",
         to_calendar,
         [](StoreListeners& t) {
             t.calendar_store->listeners().notify(calendar::persist::kind::Conflicts);
         },
         {},
         {Conflicts}},
        {"calendar events",
         to_calendar,
         [](StoreListeners& t) {
             t.calendar_store->listeners().notify(calendar::persist::kind::Events);
         },
         {},
         {Changed}},
        {"contacts reachable",
         to_contacts,
         [](StoreListeners& t) {
             t.contacts_store.shared()->listeners.notify({ContactsEvent::Connection{true}});
         },
         {1},
         {Changed}},
        {"contacts problem",
         to_contacts,
         [](StoreListeners& t) {
             t.contacts_store.shared()->listeners.notify({ContactsEvent::Problem{"nein"}});
         },
         {},
         {WriteFailed}},
        {"contacts conflicts",
         to_contacts,
         [](StoreListeners& t) {
             t.contacts_store.shared()->listeners.notify({ContactsEvent::Conflicts{}});
         },
         {},
         {Conflicts}},
        {"tasks changed",
         to_tasks,
         [](StoreListeners& t) { t.task_store.shared().notify(tasks::Changed{}); },
         {},
         {Changed}},
        {"tasks write rejected",
         to_tasks,
         [](StoreListeners& t) { t.task_store.shared().notify(tasks::WriteRejected{false}); },
         {},
         {WriteFailed}},
        {"tasks write lost to a newer version",
         to_tasks,
         [](StoreListeners& t) { t.task_store.shared().notify(tasks::WriteRejected{true}); },
         {},
         {WriteConflict}},
        {"tasks conflicts",
         to_tasks,
         [](StoreListeners& t) { t.task_store.shared().notify(tasks::ConflictsChanged{}); },
         {},
         {Conflicts}},
        // Last: the task store tells every later listener that it went offline.
        {"tasks offline",
         to_tasks,
         [](StoreListeners& t) { t.task_store.shared().notify(tasks::Online{false}); },
         {0},
         {Changed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // New channels for each row, on stores shared by all rows: what is drained below was sent
        // after this row's wiring.
        auto wired = wire(c.listen);
        c.fire(*this);
        // An empty expected feed matters as much as a filled one: a refused write must not look
        // like a change of the link.
        EXPECT_EQ(ostrel_test::drained(wired.feed, *app), c.feed);
        EXPECT_EQ(ostrel_test::drained(wired.events, *app), c.events);
    }
}

} // namespace
