/*
 * Checks that a calendar cache survives being written to a SQLite file and read back, and what
 * happens when the file is damaged, locked, trimmed or another user's. A typical test runs twice
 * over one path: the first store is started and changed through its locked cache handle, then a
 * second store with a fresh cache is started on the same path. persist::start returns true when
 * the cache was restored from the file, so a first run expects false. Other tests skip the file
 * and call the document readers and writers directly.
 */
#include "ostrel_jmap_calendar/persist.hpp"
#include "ostrel_store/sqlite.hpp"
#include "samples.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace ostrel_jmap_calendar;
using cache::CalendarCache;
using cache::QueuedOperation;
using mapping::Json;
using persist::CalendarStore;
using samples::day;
using samples::json;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

const std::vector<mapping::CalendarAccount>& accounts() {
    static const std::vector<mapping::CalendarAccount> list = {
        {"me", {"", "anna@example.org"}, "P1", true}};
    return list;
}

// Members of extra are copied last, so they replace the defaults: an extra with calendarIds {"t1":
// true} moves the event from c1 to t1.
Json server_event(const std::string& id, const char* start, const char* extra = "{}") {
    Json object = json(
        R"({"@type": "Event", "title": "Termin", "duration": "PT1H", "calendarIds": {"c1": true}})");
    object["id"] = id;
    object["start"] = start;
    const Json more = json(extra);
    for (auto it = more.begin(); it != more.end(); ++it)
        object[it.key()] = it.value();
    return object;
}

// Every call builds an empty cache, so what a second store shows after start can only come from
// the file.
std::shared_ptr<CalendarStore> new_store(const char* address = "anna@example.org") {
    CalendarCache c({"", address}, samples::zone("Europe/Berlin"));
    c.set_identity({"", address}, accounts());
    return std::make_shared<CalendarStore>(std::move(c));
}

// Leaves one writable calendar, the events me/e1 and me/e2, and state s7 in the cache. The state
// is set by hand, so a test can tell a restored state from a forgotten one.
void fill(CalendarCache& c) {
    c.apply_calendars(
        "me", {json(R"({"id": "c1", "name": "Eigen", "myRights": {"mayWriteAll": true}})")});
    c.apply_server_objects("me", {server_event("e1", "2024-05-02T09:00:00"),
                                  server_event("e2", "2024-05-03T09:00:00")});
    c.set_state("me", "s7");
}

// A raw string can't hold a Json built in code, so the undo object is joined on afterwards.
Json with_undo(const char* text, const Json& undo) {
    Json row = json(text);
    row["undo"] = undo;
    return row;
}

// Today is pinned to 31 May 2024, so window results don't change with the real date. The busy
// timeout of 50 ms keeps the test with a locked file short.
persist::StartOptions options(const char* address = "anna@example.org") {
    persist::StartOptions o;
    o.expected_address = address;
    o.today = [](const auto&) { return day(2024, 5, 31); };
    o.store.busy_timeout = std::chrono::milliseconds(50);
    return o;
}

// Goes through the storage layer alone, so a test sees the rows themselves and not what the
// calendar code makes of them.
ostrel_store::file::Snapshot read_file(const fs::path& path) {
    auto file = ostrel_store::file::Store::open(path);
    EXPECT_TRUE(file);
    return *(*file)->load();
}

// The four changes cover the four kinds of queued operation, and both their order and their
// effects must come back.
TEST(CalendarFile, RestartRestoresTheCacheAndTheQueueInOrder) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    {
        auto store = new_store();
        EXPECT_FALSE(persist::start(store, path, options()));
        {
            auto c = store->lock();
            fill(*c);
            auto e = *c->event("me/e1");
            // With the id emptied the copy counts as a new event, which the cache then names
            // me/local-1.
            e.id.clear();
            auto created = c->create_event(e);
            ASSERT_TRUE(created);
            auto edited = *c->event(*created);
            edited.title = "Geändert";
            ASSERT_TRUE(c->update_event(edited));
            ASSERT_TRUE(c->delete_event("me/e2"));
            ASSERT_TRUE(c->set_calendar_visible("me/c1", false));
        }
        store->shutdown();
    }
    // The address differs from the first run only in letter case, which must not stop the restore.
    auto store = new_store("ANNA@example.org");
    ASSERT_TRUE(persist::start(store, path, options("ANNA@example.org")));
    auto c = store->lock();
    std::vector<std::size_t> kinds;
    for (const auto& op : c->queue())
        kinds.push_back(op.kind.index());
    // The variant indexes are 0 create, 1 update, 2 destroy and 3 calendar, in the order the
    // changes were made.
    EXPECT_THAT(kinds, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(c->states().at("me"), "s7");
    // The counter behind local ids must outlive the restart, or a new event could take the name
    // me/local-1 while the queued create still uses it.
    EXPECT_EQ(c->next_local(), 1u);
    EXPECT_EQ(c->event("me/local-1")->title, "Geändert");
    EXPECT_FALSE(c->event("me/e2"));
    EXPECT_FALSE(c->calendars().at(0).visible);
    // The operation keeps the visibility from before the change, which is true although the
    // calendar itself now shows false.
    EXPECT_TRUE(std::get<QueuedOperation::Calendar>(c->queue().at(3).kind).before.visible);
    // Reading the file back must not count as a change, otherwise a start would write the same
    // content again.
    EXPECT_FALSE(c->changes().pending());
}

// A dismissal in an account that isn't personal is kept locally and not queued for the server, so
// the file is its only way through a restart.
TEST(CalendarFile, AReminderDismissedInASharedAccountStaysDismissedAfterARestart) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    const std::vector<mapping::CalendarAccount> both = {
        {"me", {"", "anna@example.org"}, "P1", true},
        {"team", {"", "team@example.org"}, "P2", false}};
    const auto open = [&] {
        CalendarCache c({"", "anna@example.org"}, samples::zone("Europe/Berlin"));
        c.set_identity({"", "anna@example.org"}, both);
        return std::make_shared<CalendarStore>(std::move(c));
    };
    // These members replace the default calendarIds of the event; t1 is the calendar of the team
    // account.
    const char* alert = R"({"calendarIds": {"t1": true},
                             "alerts": {"k": {"trigger": {"offset": "-PT15M"}}}})";
    // 09:00 in Berlin is 07:00 UTC in June, and the alert goes off fifteen minutes before that.
    const ostrel_calendar_model::time::Instant dismissed{1717397100, 0}; // 3 June, 06:45 UTC
    {
        auto store = open();
        EXPECT_FALSE(persist::start(store, path, options()));
        {
            auto c = store->lock();
            c->apply_calendars("team", {json(R"({"id": "t1", "name": "Team"})")});
            c->apply_server_objects("team", {server_event("al", "2024-06-03T09:00:00", alert)});
            ASSERT_TRUE(c->acknowledge_alert("team/al", dismissed));
            // Nothing goes into the other account's event.
            EXPECT_TRUE(c->queue().empty());
            EXPECT_EQ(c->event("team/al")->alert_acknowledged, dismissed);
        }
        store->shutdown();
    }
    auto store = open();
    ASSERT_TRUE(persist::start(store, path, options()));
    auto c = store->lock();
    EXPECT_EQ(c->event("team/al")->alert_acknowledged, dismissed);
    // The server's next copy of the event, without the mark, keeps it too.
    c->apply_server_objects("team", {server_event("al", "2024-06-03T09:00:00", alert)});
    EXPECT_EQ(c->event("team/al")->alert_acknowledged, dismissed);
}

TEST(CalendarFile, OfflineWindowDecidesWhichEventsAreWritten) {
    CalendarCache c({"", "anna@example.org"}, samples::zone("Europe/Berlin"));
    c.set_identity({"", "anna@example.org"}, accounts());
    c.apply_calendars("me", {json(R"({"id": "c1", "myRights": {"mayWriteAll": true}})")});
    c.apply_server_objects("me", {server_event("on29", "2024-02-29T09:00:00"),
                                  server_event("on28", "2024-02-28T09:00:00"),
                                  server_event("old-series", "2014-01-01T09:00:00",
                                               R"({"recurrenceRules": [{"frequency": "yearly"}]})"),
                                  server_event("old-edited", "2023-05-01T09:00:00"),
                                  server_event("far", "2024-09-01T09:00:00")});
    c.changes().set_tracking(true);
    // This event from 2023 lies outside both windows. The unsent edit alone keeps it written,
    // because the queued change still needs its event.
    auto edited = *c.event("me/old-edited");
    edited.title = "Neu";
    ASSERT_TRUE(c.update_event(edited));
    // A missing second number leaves the window open towards the future. Three months back from 31
    // May would be 31 February, which is cut to 29 February 2024, so on29 is written and on28 is
    // not. Two months ahead ends in July, so the event on 1 September is written for back but not
    // for both.
    const persist::OfflineWindow back{3, std::nullopt};
    const persist::OfflineWindow both{3, 2};
    const auto today = day(2024, 5, 31);
    // Each pair gives the expected result for back and for both. The yearly series began in 2014
    // but has no end, so it still reaches into the window; me/none is no event and is not written.
    const std::pair<const char*, std::pair<bool, bool>> cases[] = {
        {"me/on29", {true, true}},       {"me/on28", {false, false}},
        {"me/old-series", {true, true}}, {"me/old-edited", {true, true}},
        {"me/far", {true, false}},       {"me/none", {false, false}},
    };
    for (const auto& [key, written] : cases) {
        EXPECT_EQ(persist::event_document(c, key, back, today).has_value(), written.first) << key;
        EXPECT_EQ(persist::event_document(c, key, both, today).has_value(), written.second) << key;
        // The default window has no limits, so each event that exists is written.
        EXPECT_TRUE(persist::event_document(c, key, {}, today).has_value() ||
                    std::string(key) == "me/none");
    }
    EXPECT_EQ(json(persist::small_document(c, true))["trimmed"], true);
    EXPECT_EQ(json(persist::small_document(c, false))["trimmed"], false);
}

TEST(CalendarFile, AnEventMovedOutOfTheWindowLosesItsRow) {
    auto store = new_store();
    {
        auto c = store->lock();
        fill(*c);
        c->changes().set_tracking(true);
        auto e = *c->event("me/e1");
        e.start = samples::at(2023, 1, 2, 9);
        e.end = samples::at(2023, 1, 2, 10);
        ASSERT_TRUE(c->update_event(e));
        // With the edit still queued the event would be kept despite its date, so the operation is
        // completed first.
        c->complete_operation(c->queue().front().sequence, std::nullopt);
        (void)c->changes().take();
    }
    // Changes mode asks only for what was noted since the last take, which emptied the list above.
    const persist::BatchSource source{{3, std::nullopt},
                                      store.get(),
                                      persist::BatchSource::Mode::Changes,
                                      [](const auto&) { return day(2024, 5, 31); }};
    {
        auto c = store->lock();
        // Handing the event its own object again is enough to note it as changed. Its start now
        // lies in January 2023, before the window that begins on 29 February 2024.
        c->apply_event_changes("me", {c->events().at("me/e1").object}, {});
    }
    const auto batch = persist::next_batch(source);
    ASSERT_EQ(batch.docs.size(), 1u);
    // A document without a value tells the writer to delete the row.
    EXPECT_EQ(batch.docs[0], (ostrel_store::file::WriteBatch::Doc{"event", "me/e1", std::nullopt}));
    EXPECT_FALSE(batch.full_rewrite);
    EXPECT_FALSE(batch.queue);
}

TEST(CalendarFile, TrimmedFileRestoresWithoutStates) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    {
        auto store = new_store();
        auto o = options();
        // Both events lie within this window, so nothing is actually left out, yet the file counts
        // as trimmed because a window was set.
        o.window = {3, std::nullopt};
        EXPECT_FALSE(persist::start(store, path, o));
        fill(*store->lock());
        store->shutdown();
    }
    EXPECT_EQ(json(read_file(path).meta.at("small"))["trimmed"], true);
    auto store = new_store();
    ASSERT_TRUE(persist::start(store, path, options()));
    auto c = store->lock();
    // A file that may lack events can't be continued from state s7: the server would report only
    // later changes, and the events left out would stay missing. So the states are dropped while
    // the events are kept.
    EXPECT_TRUE(c->states().empty());
    EXPECT_EQ(c->events().size(), 2u);
}

TEST(CalendarFile, DamagedFileIsSetAsideAndRefilledLockedFileIsLeftAlone) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    // Plain text where SQLite expects its file header, so it can't be read as a database.
    std::ofstream(path) << "dies ist keine Datenbank, sondern ein Text von ausreichender Länge";
    {
        auto store = new_store();
        // The cache is filled before start, so the new file has to receive what is already in
        // memory.
        fill(*store->lock());
        auto o = options();
        // The long gather time holds the writer back, so the copy set aside is still there for the
        // check below.
        o.writer.gather = std::chrono::milliseconds(2000);
        EXPECT_FALSE(persist::start(store, path, o));
        // Set aside; the store removes that copy once the new file is written in full.
        EXPECT_TRUE(fs::exists(path.string() + ".verworfen"));
        store->shutdown();
    }
    EXPECT_EQ(read_file(path).docs_of_kind("event").size(), 2u);

    // Removes a leftover copy, if there is one, so that the check at the end can only find a copy
    // made by the locked run.
    fs::remove(path.string() + ".verworfen");
    auto other = ostrel_store::sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    // Exclusive locking shuts out other connections, readers included, so start meets a file that
    // is busy, not damaged. The DELETE stays uncommitted until the ROLLBACK undoes it.
    ASSERT_TRUE(other->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM meta;"));
    {
        auto store = new_store();
        EXPECT_FALSE(persist::start(store, path, options()));
        // Without a writer the events filled in next stay in memory, and the file is not touched.
        EXPECT_FALSE(store->writer());
        fill(*store->lock());
        store->shutdown();
    }
    ASSERT_TRUE(other->exec("ROLLBACK"));
    // In exclusive locking mode SQLite keeps the lock after the transaction ends, so the
    // connection must be closed before read_file can read the file.
    other->close();
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    EXPECT_EQ(read_file(path).docs_of_kind("event").size(), 2u);
}

TEST(CalendarFile, OnlyTheRightUsersFileIsRestored) {
    const std::pair<const char*, bool> cases[] = {{"ANNA@EXAMPLE.ORG", true},
                                                  {"anna@example.org", true},
                                                  {"anne@example.org", false},
                                                  {"", false}};
    for (const auto& [address, restored] : cases) {
        samples::TempDir dir;
        const auto path = dir.path / "kalender.sqlite";
        {
            auto store = new_store();
            persist::start(store, path, options());
            fill(*store->lock());
            store->shutdown();
        }
        // The second store is never filled, so the rows counted afterwards come from the file
        // alone.
        auto store = new_store(address);
        EXPECT_EQ(persist::start(store, path, options(address)), restored) << address;
        store->shutdown();
        EXPECT_EQ(read_file(path).docs_of_kind("event").size(),
                  restored ? 2u : (*address ? 0u : 2u))
            << address;
    }
    // Only ASCII letters are folded: ö and Ö differ as bytes and so make two users, while r and R
    // do not.
    EXPECT_FALSE(persist::same_user_address("jörg@example.org", "JÖRG@example.org"));
    EXPECT_TRUE(persist::same_user_address("jörg@example.org", "JöRG@example.org"));
}

TEST(CalendarFile, AnotherUsersUnsentWorkIsKeptAside) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    {
        auto store = new_store();
        persist::start(store, path, options());
        auto c = store->lock();
        fill(*c);
        // This edit is never sent, so the file ends the first run with one queued operation.
        auto e = *c->event("me/e1");
        e.title = "Offline";
        ASSERT_TRUE(c->update_event(e));
    }
    auto store = new_store("bert@example.org");
    std::vector<std::string> lines;
    store->set_log([&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(persist::start(store, path, options("bert@example.org")));
    store->shutdown();
    // The note names the earlier user and counts the one queued edit.
    EXPECT_EQ(store->dropped_note(), (cache::DroppedWork{"anna@example.org", 1, 0}));
    // The earlier user's queue is kept in a copy beside the file, while the file itself passes to
    // the new user.
    ASSERT_TRUE(fs::exists(path.string() + ".vorheriger-benutzer"));
    EXPECT_EQ(read_file(path.string() + ".vorheriger-benutzer").queue.size(), 1u);
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("anna@example.org")));
    EXPECT_EQ(json(read_file(path).meta.at("small"))["user"]["address"], "bert@example.org");
}

TEST(CalendarFile, LenientReaders) {
    // A member of the wrong type is treated as missing and does not spoil the rest: name 5 becomes
    // an empty name, principal 7 none, next_local -2 becomes 0 and trimmed "yes" false. List
    // entries that lack a needed part, such as an account without an id, are left out.
    const auto small = persist::read_small_document(R"({"user": {"name": 5, "address": "a@x"},
        "accounts": [{"id": "me", "owner": {"address": "a@x"}, "personal": true, "principal": 7},
                     {"owner": {}}, 4],
        "calendars": {"me": [{"id": "c1"}], "team": 5},
        "states": {"me": "s1", "team": 3}, "next_local": -2, "aliases": {"me/local-1": "me/E1", "x": null},
        "directory": [{"person": {"name": "B", "address": "b@x"}, "principal": "P"}, {"person": {}}],
        "trimmed": "yes"})");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->user, (ostrel_calendar_model::event::CalendarUser{"", "a@x"}));
    EXPECT_EQ(small->accounts,
              (std::vector<mapping::CalendarAccount>{{"me", {"", "a@x"}, std::nullopt, true}}));
    // A value that is no list still leaves its account with an empty list, unlike states, where
    // the entry for team disappears.
    EXPECT_EQ(small->calendars.at("team").size(), 0u);
    EXPECT_EQ(small->calendars.at("me").size(), 1u);
    EXPECT_EQ(small->states, (std::map<std::string, std::string>{{"me", "s1"}}));
    EXPECT_EQ(small->next_local, 0u);
    EXPECT_EQ(small->aliases.size(), 1u);
    EXPECT_EQ(small->directory, (std::vector<mapping::DirectoryEntry>{{"B", "b@x", "P"}}));
    EXPECT_FALSE(small->trimmed);
    // Text that can't be parsed gives no document at all, whereas members of the wrong type still
    // give one.
    EXPECT_FALSE(persist::read_small_document("{kaputt"));
    EXPECT_TRUE(
        persist::read_small_document(R"({"accounts": 3, "next_local": 1.5})")->accounts.empty());
    EXPECT_TRUE(persist::read_conflicts_document(R"({"id": "me/e1"})").empty());
    // The entry without an id is dropped; the other two stay, with or without a server object.
    EXPECT_EQ(persist::read_conflicts_document(
                  R"([{"id": "me/e1"}, {"server": {}}, {"id": "me/e2", "server": {"a": 1}}])")
                  .size(),
              2u);

    // The rows are read against this cache: its calendar c1 lets the row for me/c1 pass, while
    // me/gone names no calendar and is refused. It holds no events, so update and destroy rows
    // must bring theirs as undo.
    CalendarCache c({"", "a@x"}, samples::zone("Europe/Berlin"));
    c.set_identity({"", "a@x"}, {{"me", {"", "a@x"}, {}, true}});
    c.apply_calendars("me", {json(R"({"id": "c1"})")});
    const Json undo = server_event("e1", "2024-05-02T09:00:00");
    // The number is the variant index expected for the row, and nullopt marks a row that must be
    // refused. The refusals come from a create without uid, an id without its account part, an
    // undo that is no usable event, an unknown calendar, and an unknown or missing op.
    const std::pair<Json, std::optional<std::size_t>> rows[] = {
        {json(
             R"({"op": "create", "local": "me/local-1", "account": "me", "uid": "u", "object": null})"),
         0},
        {json(R"({"op": "create", "local": "me/local-1", "account": "me", "object": {}})"),
         std::nullopt},
        {with_undo(R"({"op": "update", "id": "me/e1", "patch": 3})", undo), 1},
        {with_undo(R"({"op": "update", "id": "e1"})", undo), std::nullopt},
        {with_undo(R"({"op": "destroy", "id": "me/e1", "base": null})", undo), 2},
        {json(R"({"op": "destroy", "id": "me/e1", "undo": {"id": "x"}})"), std::nullopt},
        {json(
             R"({"op": "calendar", "id": "me/c1", "patch": {"isVisible": false}, "visible": true})"),
         3},
        {json(R"({"op": "calendar", "id": "me/gone", "patch": {}})"), std::nullopt},
        {json(R"({"op": "move"})"), std::nullopt},
        {json(R"({"id": "me/e1"})"), std::nullopt},
    };
    for (const auto& [row, kind] : rows) {
        const auto op = persist::operation_from_json(row, c);
        EXPECT_EQ(op ? std::optional(op->kind.index()) : std::nullopt, kind) << row.dump();
        if (op) {
            // What was accepted must survive being written and read again without loss.
            EXPECT_EQ(persist::operation_from_json(persist::operation_to_json(*op), c), op)
                << row.dump();
        }
    }
    // The patch of 3 in this row is not an object, so it is read as an empty one and the row is
    // still kept.
    const auto update = persist::operation_from_json(rows[2].first, c);
    EXPECT_EQ(std::get<QueuedOperation::Update>(update->kind).patch, Json::object());
    EXPECT_FALSE(std::get<QueuedOperation::Update>(update->kind).base);
    EXPECT_EQ(persist::operation_to_json(*update)["base"], nullptr);
    // A create row that does not carry the flag is read as not unsure.
    EXPECT_FALSE(
        std::get<QueuedOperation::Create>(persist::operation_from_json(rows[0].first, c)->kind)
            .unsure);
}

TEST(CalendarFile, AFileOpenedAfterEditsPutsItsOwnUnsentWorkAheadOfThem) {
    struct Case {
        const char* name;
        const char* file_edit;        // the file's unsent change: none, "e1", "e2", "create"
        std::vector<std::string> ids; // the queue afterwards, by event id
        const char* e2_title;
        bool copy; // what could not be joined lies beside the file
    };
    // In the third case both edits of me/e1 stay queued, the file's first and the later one
    // second, so the later title wins. In the fourth the file's new event can't be joined, so it
    // is found only in the copy.
    const Case cases[] = {
        {"nothing unsent", nullptr, {"me/e1"}, "Termin", false},
        {"another event", "e2", {"me/e2", "me/e1"}, "Aus der Datei", false},
        {"the same event", "e1", {"me/e1", "me/e1"}, "Termin", false},
        {"a new event", "create", {"me/e1"}, "Termin", true},
    };
    for (const auto& [name, file_edit, ids, e2_title, copy] : cases) {
        SCOPED_TRACE(name);
        samples::TempDir dir;
        const auto path = dir.path / "kalender.sqlite";
        {
            auto store = new_store();
            persist::start(store, path, options());
            auto c = store->lock();
            fill(*c);
            // A std::string must not be built from a null pointer, so the case without an edit
            // uses an empty text.
            const std::string edit = file_edit ? file_edit : "";
            if (edit == "create") {
                auto e = *c->event("me/e1");
                e.id.clear();
                e.uid.clear();
                e.title = "Neu";
                ASSERT_TRUE(c->create_event(e));
            } else if (!edit.empty()) {
                auto e = *c->event("me/" + edit);
                e.title = "Aus der Datei";
                ASSERT_TRUE(c->update_event(e));
            }
        }
        // This run could not read the file at first and was edited meanwhile.
        auto store = new_store();
        std::vector<std::string> lines;
        store->set_log([&](const std::string& line) { lines.push_back(line); });
        {
            // The edit happens before start, so memory and file both hold unsent work when they
            // meet.
            auto c = store->lock();
            fill(*c);
            auto e = *c->event("me/e1");
            e.title = "Inzwischen";
            ASSERT_TRUE(c->update_event(e));
        }
        // The cache in memory is kept and only the file's queue is joined to it, so start does not
        // report a restore.
        EXPECT_FALSE(persist::start(store, path, options()));
        EXPECT_EQ(store->event("me/e1")->title, "Inzwischen");
        EXPECT_EQ(store->event("me/e2")->title, e2_title);
        // The file belongs to the same user, so even work that was set aside is not reported as
        // dropped.
        EXPECT_FALSE(store->dropped_note());
        store->shutdown();
        const auto file = read_file(path);
        std::vector<std::string> queued;
        // Queue rows are JSON text, and an update row names its event under id, so the file's edit
        // shows up before the one made in memory.
        for (const auto& row : file.queue)
            queued.push_back(json(row)["id"]);
        EXPECT_EQ(queued, ids);
        EXPECT_EQ(fs::exists(path.string() + ".vorheriger-benutzer"), copy);
        if (copy) {
            EXPECT_EQ(read_file(path.string() + ".vorheriger-benutzer").queue.size(), 1u);
            EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Kopie")));
        }
    }
}

} // namespace
