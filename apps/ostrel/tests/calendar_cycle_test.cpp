// The calendar server connection and the sync cycle against the in-process calendar server.
#include "../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "log_env.hpp"

#include <atomic>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/sources/calendar/cycle.hpp>
#include <ostrel/sources/calendar/opener.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace ostrel::sources::calendar;
namespace host = ostrel::sources::host;
namespace persist = ostrel_jmap_calendar::persist;
namespace kind = persist::kind;
using ErrorKind = api::ApiError::Kind;
using Json = ostrel_jmap_calendar::mapping::Json;
using ostrel_test::FakeCalendarServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// The server with a second, shared account "B" beside the user's own "A".
std::shared_ptr<const Client> client_of(const FakeCalendarServer& server, bool two_accounts,
                                        const std::string& username) {
    // Works on a copy, so the changed username and the added account show up only in this client's
    // session and not in the server's own.
    auto session = server.session();
    session.username = username;
    if (two_accounts) {
        ostrel_jmap::client::SessionAccount team;
        team.name = "team@example.org";
        team.account_capabilities["urn:ietf:params:jmap:calendars"] = Json::object();
        session.accounts["B"] = team;
    }
    return std::make_shared<const Client>(
        session, ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(5)),
        std::make_shared<ostrel_test::CountingTokens>());
}

// The uid follows from the title: "Termin" gives "uid-Termin". Two events with the same title
// would therefore share a uid. The event lies in calendar "C1" of account "A" unless `add` moves
// it.
Json event_object(const std::string& title) {
    return Json{{"@type", "Event"},
                {"uid", "uid-" + title},
                {"title", title},
                {"start", "2025-03-07T09:00:00"},
                {"duration", "PT1H"},
                {"timeZone", "Europe/Berlin"},
                {"calendarIds", {{"C1", true}}}};
}

// One server, one store and the state of one sync thread, with passes run on the test's own
// thread, so that a test can look at the result right after `pass()` without waiting. The listener
// and the connect function hold `this`, so the object must stay where it was built. `state` is
// declared last and is thus destroyed first, before the store and server it works with.
struct Cycle {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    // What the store told its listener, in order and with repeats. Tests clear it before the pass
    // they are about.
    std::vector<std::uint8_t> kinds;
    int connects = 0;
    std::optional<api::ApiError> connect_error; // the connect fails with it while set
    bool two_accounts = false;
    std::string username = "anna@example.org";
    std::unique_ptr<CalendarSyncState> state;

    explicit Cycle(bool two = false) : two_accounts(two) {
        if (two_accounts) {
            // The server answers on its own threads, so its data is changed under its mutex.
            const std::lock_guard lock(server.mutex);
            server.accounts["B"].calendars = {
                Json{{"id", "C2"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", true}}}}};
        }
        // The cache starts with an empty user; the address comes only with the first connected
        // pass.
        ostrel_jmap_calendar::cache::CalendarCache cache(
            {}, *ostrel_calendar_model::time::TimeZone::named("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        store->listeners().add([this](std::uint8_t k) { kinds.push_back(k); });
        restart();
    }
    // A new sync thread's state: not connected yet.
    void restart() { state = std::make_unique<CalendarSyncState>(connect_function(), store); }
    // The function reads `connect_error`, `two_accounts` and `username` at each call, so a test
    // can change them between passes.
    std::shared_ptr<const ConnectFunction> connect_function() {
        return std::make_shared<const ConnectFunction>(
            [this]() -> api::ApiResult<std::shared_ptr<const Client>> {
                // Counted before the error is looked at, so failed connects count too.
                ++connects;
                if (connect_error)
                    return std::unexpected(*connect_error);
                return client_of(server, two_accounts, username);
            });
    }
    void pass() { run_calendar_sync(*state); }
    std::string add(const std::string& title, const std::string& account = "A") {
        // The object names calendar "C1" by default, which belongs to "A". For any other account
        // it is put into "C2", the calendar the constructor gives to "B".
        Json object = event_object(title);
        if (account != "A")
            object["calendarIds"] = {{"C2", true}};
        return server.add_event(object, account);
    }
    // Makes a local edit that waits in the queue for the next pass. It takes the server's id and
    // adds the "A/" scope itself, unlike `title`, which wants the scoped id. The event must
    // already be in the store, so a pass has to come first. A failed ASSERT here leaves only this
    // helper; the test goes on.
    void rename(const std::string& id, const char* title) {
        auto e = *store->event("A/" + id);
        e.title = title;
        ASSERT_TRUE(store->update_event(e));
    }
    std::optional<std::string> title(const std::string& scoped) {
        const auto e = store->event(scoped);
        return e ? std::optional(e->title) : std::nullopt;
    }
    std::optional<std::string> stored_state(const std::string& account) {
        // The lock is held by `c` until the return, and the state is copied out before it is
        // released.
        auto c = store->lock();
        const auto found = c->states().find(account);
        return found == c->states().end() ? std::nullopt : std::optional(found->second);
    }
    std::size_t queued() { return store->lock()->queue().size(); }
    // The count runs from the server's start and is not reset between passes, so tests expect
    // totals or compare with an earlier count.
    std::size_t count(const std::string& method) { return server.count(method); }
};

// ---- the connection ----

TEST(CalendarConnection, BeforeTheFirstConnectIdentityAndAccountsAreEmptyAndNothingIsAsked) {
    Cycle c;
    EXPECT_EQ(c.state->connection.identity(), (ostrel_calendar_model::event::CalendarUser{}));
    EXPECT_TRUE(c.state->connection.calendar_accounts().empty());
    EXPECT_EQ(c.connects, 0);
    EXPECT_EQ(c.server.arrived.load(), 0);
}

TEST(CalendarConnection, AFailedConnectKeepsNothingAndTheNextCallConnectsAgain) {
    Cycle c;
    c.connect_error = api::ApiError{ErrorKind::Offline, {}, std::nullopt};
    EXPECT_EQ(c.state->connection.ensure_connected().error().kind, ErrorKind::Offline);
    // `with_client` connects by itself when there is no client. The failed `ensure_connected` and
    // this call make one attempt each, hence two connects below.
    const auto asked = c.state->connection.with_client([](const Client&) { return 7; });
    EXPECT_EQ(asked.error().kind, ErrorKind::Offline);
    EXPECT_EQ(c.connects, 2);
    EXPECT_TRUE(c.state->connection.identity().address.empty());

    c.connect_error.reset();
    ASSERT_TRUE(c.state->connection.ensure_connected());
    EXPECT_EQ(c.connects, 3);
    // The session gives only a username, which becomes the address; the name stays empty.
    EXPECT_EQ(c.state->connection.identity(),
              (ostrel_calendar_model::event::CalendarUser{"", "anna@example.org"}));
    const auto accounts = c.state->connection.calendar_accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].id, "A");
    // The client is kept: later calls connect no more.
    EXPECT_EQ(c.state->connection.with_client([](const Client&) { return 7; }), 7);
    ASSERT_TRUE(c.state->connection.ensure_connected());
    EXPECT_EQ(c.connects, 3);
}

// ---- the cycle ----

TEST(CalendarCycle, AFailedConnectSetsTheStatusOfItsKindAndAsksNothing) {
    struct Case {
        ErrorKind error;
        std::uint8_t status;
    };
    // Only Offline and NeedsSignIn have a status of their own. The other three kinds end in status
    // 0, even though they carry a message.
    for (const auto& [error, status] :
         {Case{ErrorKind::Offline, kind::Offline}, Case{ErrorKind::NeedsSignIn, kind::NeedsSignIn},
          Case{ErrorKind::Method, 0}, Case{ErrorKind::CannotCalculateChanges, 0},
          Case{ErrorKind::Other, 0}}) {
        Cycle c;
        c.connect_error = api::ApiError{error, "nein", std::nullopt};
        c.pass();
        EXPECT_EQ(c.store->status(), status) << int(error);
        EXPECT_EQ(c.server.arrived.load(), 0);
    }
}

TEST(CalendarCycle, AChangedBaseIsAConflictAndSendsNothing) {
    Cycle c;
    const auto id = c.add("Termin");
    c.pass();
    ASSERT_EQ(c.title("A/" + id), "Termin");
    c.rename(id, "Meins");
    // The edit was made on the base "Termin", and now the server's title is "Anderswo". The next
    // pass has to notice that before sending, so no set call may go out and the server keeps its
    // own title.
    c.server.change_elsewhere(id, "Anderswo");
    c.kinds.clear();
    c.pass();
    EXPECT_EQ(c.count("CalendarEvent/set"), 0u);
    EXPECT_THAT(c.kinds, Contains(kind::Conflicts));
    EXPECT_EQ(c.server.event(id)["title"], "Anderswo");
    // Both passes used the client of the first connect.
    EXPECT_EQ(c.connects, 1);
}

// A new thread signed in under the same address in other letters keeps the cache and its
// state; another user's cache starts over.
TEST(CalendarCycle, OnlyAnotherAddressResetsTheCache) {
    struct Case {
        const char* username;
        bool kept;
    };
    for (const auto& [username, kept] :
         {Case{"ANNA@Example.ORG", true}, Case{"bob@example.org", false}}) {
        Cycle c;
        const auto id = c.add("Termin");
        c.pass();
        c.rename(id, "Meins");
        // The list gives the status of coming requests, one each. A single 503 stops this pass
        // before it sends the edit, and the next pass is answered normally.
        c.server.statuses = {503}; // the edit stays queued
        c.pass();
        ASSERT_EQ(c.queued(), 1u);
        c.username = username;
        c.restart();
        c.kinds.clear();
        c.pass();
        // A kept cache still has the edit and sends it in the last pass, so there is exactly one
        // set call. For bob the edit is dropped: no set call, the server's title stays "Termin"
        // and a note tells of the loss.
        EXPECT_EQ(c.count("CalendarEvent/set") == 1, kept) << username;
        EXPECT_EQ(c.server.event(id)["title"] == "Meins", kept) << username;
        EXPECT_EQ(c.store->dropped_note().has_value(), !kept) << username;
        if (!kept) {
            EXPECT_THAT(c.kinds, ::testing::IsSupersetOf({kind::Calendars, kind::Events}));
        }
        // Empty in both cases, but for different reasons: sent for anna, thrown away with the
        // cache for bob.
        EXPECT_EQ(c.queued(), 0u);
    }
}

TEST(CalendarCycle, CannotCalculateChangesDownloadsTheAccountInFull) {
    Cycle c;
    c.add("Eins");
    c.pass();
    const auto later = c.add("Zwei");
    c.store->lock()->set_state("A", "999"); // a state the server does not know
    c.pass();
    // The first pass downloads in full and asks for no changes. The one call counted here is the
    // second pass's, which fails on the unknown state "999" and makes the pass fall back to a full
    // download.
    EXPECT_EQ(c.count("CalendarEvent/changes"), 1u);
    EXPECT_EQ(c.title("A/" + later), "Zwei");
    // The server's state starts at 1 and goes up by one with each event added: "Eins" makes it 2,
    // "Zwei" 3.
    EXPECT_EQ(c.stored_state("A"), "3");
    EXPECT_EQ(c.store->status(), kind::Connected);
}

// The base of a queued edit cannot be read: the edit waits, and so do the server's changes of
// its event; the state stays where it was so that they are asked for again.
TEST(CalendarCycle, AQueuedEditHoldsBackTheServersChangesOfItsEvent) {
    Cycle c;
    const auto id = c.add("Termin");
    c.pass();
    const auto before = c.stored_state("A");
    c.rename(id, "Meins");
    c.server.change_elsewhere(id, "Anderswo");
    const auto other = c.add("Neu");
    {
        // From here on the server refuses to give out this one event, while the list of changes
        // and the other event can still be read.
        const std::lock_guard lock(c.server.mutex);
        c.server.get_refusals[id] = {400, "nein"};
    }
    c.pass();
    EXPECT_EQ(c.count("CalendarEvent/changes"), 1u);
    EXPECT_EQ(c.title("A/" + id), "Meins");
    // The other event's change is taken in although the state does not move on. The next pass will
    // therefore get it a second time.
    EXPECT_EQ(c.title("A/" + other), "Neu");
    EXPECT_EQ(c.stored_state("A"), before);
    EXPECT_EQ(c.queued(), 1u);
}

TEST(CalendarCycle, HasMoreChangesIsFollowedUntilTheServerHasNoMore) {
    Cycle c;
    c.server.max_objects = 2; // the session's, so at most two changes an answer
    // This pass stores a state to ask changes from. Without it the five events would come by a
    // full download and no changes call would be made.
    c.pass();
    std::vector<std::string> ids;
    for (const char* title : {"Eins", "Zwei", "Drei", "Vier", "Fünf"})
        ids.push_back(c.add(title));
    c.pass();
    // Five changes at two an answer make three calls: 2 + 2 + 1. The state goes from 1 to 6 with
    // the five events.
    EXPECT_EQ(c.count("CalendarEvent/changes"), 3u);
    for (const auto& id : ids)
        EXPECT_TRUE(c.title("A/" + id)) << id;
    EXPECT_EQ(c.stored_state("A"), "6");
}

// The first account cannot be reached: the second is skipped, the free/busy request still goes
// out and its answer is kept.
TEST(CalendarCycle, AnUnreachableFirstAccountSkipsTheRestButStillAsksForFreeBusy) {
    Cycle c(true);
    c.pass();
    ASSERT_EQ(c.store->status(), kind::Connected);
    const ostrel_calendar_model::time::Date day{2025, 3, 7};
    const auto zone = *ostrel_calendar_model::time::TimeZone::named("Europe/Berlin");
    // Nothing is known about bob yet. Asking for his availability also makes the next pass request
    // it; the first pass had no reason to.
    ASSERT_FALSE(
        c.store->availability({"bob@example.org"}, day, day, zone, std::nullopt)[0].second);
    // Remembered as a base, because the first pass has already asked for the calendars of both
    // accounts.
    const auto calendars_before = c.count("Calendar/get");
    c.add("Team", "B");
    c.server.statuses = {503};
    c.kinds.clear();
    c.pass();
    EXPECT_EQ(c.store->status(), kind::Offline);
    // One more call, for "A". A second one would mean that "B" was tried although the server had
    // just failed.
    EXPECT_EQ(c.count("Calendar/get"), calendars_before + 1);
    EXPECT_EQ(c.count("CalendarEvent/changes"), 0u);
    EXPECT_EQ(c.count("Principal/getAvailability"), 1u);
    // The order matters: the accounts come before the free/busy request, and its success does not
    // set the status back to Connected.
    EXPECT_THAT(c.kinds, ElementsAre(kind::Offline, kind::People));
    EXPECT_TRUE(c.store->availability({"bob@example.org"}, day, day, zone, std::nullopt)[0].second);
}

TEST(CalendarCycle, AForbiddenFirstAccountStillLetsTheSecondSync) {
    Cycle c(true);
    c.pass();
    ASSERT_TRUE(c.stored_state("A"));
    const auto team = c.add("Team", "B");
    // Unlike a 503, this refusal concerns one account and says nothing about the server, so the
    // pass goes on with "B".
    c.server.forbidden = {"A"};
    c.pass();
    EXPECT_EQ(c.title("B/" + team), "Team");
    EXPECT_FALSE(c.stored_state("A")); // downloaded in full next time
    EXPECT_TRUE(c.stored_state("B"));
}

TEST(CalendarCycle, APassingFailureKeepsTheEditQueued) {
    // Each of these statuses, given for the single event, is taken as a failure that may pass: the
    // edit must neither be lost nor undone locally.
    for (const int status : {429, 408, 500, 503}) {
        Cycle c;
        const auto id = c.add("Termin");
        c.pass();
        c.rename(id, "Meins");
        {
            const std::lock_guard lock(c.server.mutex);
            c.server.refusals[id] = {status, "später"};
        }
        c.pass();
        EXPECT_EQ(c.store->status(), kind::Offline) << status;
        EXPECT_EQ(c.queued(), 1u) << status;
        EXPECT_EQ(c.title("A/" + id), "Meins") << status;
        EXPECT_EQ(c.server.event(id)["title"], "Termin") << status;
        {
            // With the refusal gone, the next pass sends the same edit without any new action by
            // the user.
            const std::lock_guard lock(c.server.mutex);
            c.server.refusals.clear();
        }
        c.pass();
        EXPECT_EQ(c.queued(), 0u) << status;
        EXPECT_EQ(c.server.event(id)["title"], "Meins") << status;
    }
}

// ---- the opener and the thread ----

// Nothing listens on port 1, so every connect fails at once as offline.
const host::Connection unreachable{"https://127.0.0.1:1/jmap", "anna@example.org"};

class CalendarThread : public ostrel_test::LogDirTest {
protected:
    CalendarConfig config(std::optional<std::filesystem::path> cache_file = std::nullopt) {
        // Filled by position, so the values have to follow the order of CalendarConfig's fields.
        return {std::move(cache_file), kSyncInterval,
                std::make_shared<ostrel_test::CountingTokens>(),
                ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(5)), std::nullopt};
    }
    bool offline(const CalendarHandle& handle) {
        // The status is set by the sync thread, so it is polled and not read once.
        return test_support::eventually([&] { return handle.store->status() == kind::Offline; });
    }
};

TEST_F(CalendarThread, TheSyncThreadIsNamedTriesToConnectAndEndsWhenStopped) {
    // The kernel keeps the first 15 bytes of "ostrel-jmap-calendar-sync".
    const std::string name = "ostrel-jmap-cal";
    // A thread left over from an earlier test would spoil the count of one below.
    ASSERT_EQ(test_support::threads_named(name), 0u);
    auto handle = start_calendar_sync(unreachable, config());
    EXPECT_TRUE(offline(handle));
    EXPECT_EQ(test_support::threads_named(name), 1u);
    // A request wakes it for another pass before the interval is over.
    handle.store->set_status(0);
    // The status is cleared before the request, so an Offline seen afterwards can only come from a
    // new pass. The other way round, the 0 could overwrite that pass's result.
    handle.store->signal().request();
    EXPECT_TRUE(offline(handle));
    handle = {};
    // A joined thread's entry may linger in /proc a moment after it has ended.
    EXPECT_TRUE(test_support::eventually([&] { return test_support::threads_named(name) == 0u; }));
}

TEST_F(CalendarThread, TheCacheFileIsWrittenOnlyInACacheDirectory) {
    for (const bool cached : {true, false}) {
        ostrel_test::TempDir cache;
        CalendarOpenerContext context;
        if (cached)
            context.cache_dir = cache.path();
        context.connection_dir = cache.path();
        context.account = {"anna@example.org", "https://127.0.0.1:1"};
        // Gives a connection without asking any server, so the opener succeeds and the thread
        // starts although nothing can be reached.
        context.connect = [] { return unreachable; };
        context.tokens = std::make_shared<ostrel_test::CountingTokens>();
        context.transport = ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(5));
        auto handle = open_calendar_store(context);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(offline(*handle));
        // Ends the thread before its files are looked at and before the directory goes away.
        handle = {};
        // The same directory serves for the connection file in both rounds. That file is written
        // either way, while the store's file depends on `cache_dir` alone.
        EXPECT_EQ(std::filesystem::exists(cache.path() / "kalender.sqlite"), cached) << cached;
        EXPECT_EQ(host::read_connection_file(cache.path()), unreachable);
    }
}

// A remembered connection of the signed-in user spares the connect; without one a failed
// connect is the load's failure and starts no thread.
TEST_F(CalendarThread, TheOpenerConnectsOnlyWithoutAFittingConnectionFile) {
    struct Case {
        bool remembered;
        bool opened;
        int connects;
    };
    for (const auto& [remembered, opened, connects] :
         {Case{true, true, 0}, Case{false, false, 1}}) {
        ostrel_test::TempDir dir;
        if (remembered)
            host::write_connection_file(dir.path(), unreachable);
        int called = 0;
        CalendarOpenerContext context;
        context.connection_dir = dir.path();
        context.account = {"anna@example.org", "https://127.0.0.1:1"};
        // This connect always fails, so a store that opens all the same must have taken its
        // connection from the file.
        context.connect = [&]() -> std::expected<host::Connection, host::SourceState> {
            ++called;
            return std::unexpected(host::SourceState::SignIn);
        };
        context.tokens = std::make_shared<ostrel_test::CountingTokens>();
        context.transport = ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(5));
        auto handle = open_calendar_store(context);
        EXPECT_EQ(handle.has_value(), opened) << remembered;
        if (!opened) {
            EXPECT_EQ(handle.error(), host::SourceState::SignIn);
        }
        EXPECT_EQ(called, connects) << remembered;
        if (opened) {
            EXPECT_TRUE(offline(*handle));
        }
        // The handle is still held here, so an opened store has its one thread running. After the
        // failed connect there must be none at all.
        EXPECT_EQ(test_support::threads_named("ostrel-jmap-cal"), opened ? 1u : 0u) << remembered;
    }
}

// A load dropped before its reply (a newer load, a closed window) stops the thread it started.
TEST_F(CalendarThread, AnAbandonedLoadLeavesNoSyncThread) {
    auto app = ui_kit::App::for_tests();
    std::atomic<bool> dropped = false;
    // The load runs off the test's thread and refers to its local variables, so the test must not
    // end before the load has let go of its handle.
    auto future = host::load_store<CalendarHandle>(
        [&]() -> std::expected<CalendarHandle, host::SourceState> {
            auto handle = start_calendar_sync(unreachable, config());
            // The reply goes out only once the thread has passed and the load is gone.
            test_support::eventually([&] { return offline(handle) && dropped.load(); });
            return handle;
        },
        [](CalendarHandle, const host::WindowHandle&, ui_kit::App&) {});
    // The load must have started its thread before it is abandoned, or there would be nothing to
    // stop.
    ASSERT_TRUE(test_support::eventually(
        [&] { return test_support::threads_named("ostrel-jmap-cal") == 1; }));
    { auto abandoned = std::move(future); }
    // Set only after the future is destroyed: it lets the load return a handle that nobody takes
    // any more, and the destruction of that handle has to stop the thread.
    dropped = true;
    EXPECT_TRUE(test_support::eventually(
        [&] { return test_support::threads_named("ostrel-jmap-cal") == 0; }));
}

} // namespace
