/*
 * Drives the Store through real files in temporary directories. Most tests open a store with
 * open_ok, change its file through write or behind its back with the sqlite3 command line, and
 * then check what load returns and what lies on disk. The recurring question is how a failure is
 * classed: damage moves the file to a path ending in .verworfen and puts an empty store in its
 * place, while a transient error or a refused row leaves the file where it is. Changes and
 * WriteBatchMerge cover how edits are collected and combined before they are written.
 */
#include "store_test_util.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_store/file.hpp>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <test_support/expected.hpp>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ostrel_store;
using namespace ostrel_store::file;
using ostrel_store::test::AutoExtension;
using ostrel_store::test::mode_of;
using ostrel_store::test::read_all;
using ostrel_store::test::sqlite3_cli;
using ostrel_store::test::TempDir;
using ostrel_store::test::write_all;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using testing::Property;

// Any edit that alters the length of the schema text stops the build here. An edit that keeps the
// length at 245 gets past this line and is left to the .schema comparison in the first test.
static_assert(BASE_SCHEMA.size() == 245);

namespace {

// A failed open is recorded with its message, but the test goes on with a null pointer, because
// the ASSERT macros cannot be used in a function that returns a value. Callers that go on to use
// the store check the pointer first or rely on the open succeeding.
std::shared_ptr<Store> open_ok(const fs::path& path, std::vector<std::string> migrations = {},
                               StoreOptions options = {}) {
    auto s = Store::open(path, std::move(migrations), options);
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return s ? *s : nullptr;
}

// Puts all documents under the kind "task" and keeps their order. FailingRowRollsTheWholeBatchBack
// depends on that order when it checks the index of the refused row.
WriteBatch docs_batch(std::vector<std::pair<std::string, std::string>> docs) {
    WriteBatch b;
    for (auto& [id, json] : docs)
        b.docs.push_back({"task", id, json});
    return b;
}

} // namespace

TEST(StoreFile, NewStoreHasWalVersionOneExactSchemaAndPrivateModes) {
    TempDir dir;
    // Two directory levels are missing, so the modes of both directories made on the way can be
    // checked.
    const auto path = dir.path / "daten" / "cache" / "aufgaben.sqlite";
    auto store = open_ok(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(dir.path / "daten"), 0700u);
    EXPECT_EQ(mode_of(dir.path / "daten" / "cache"), 0700u);
    // The -wal and -shm files are checked while the store is open, since SQLite normally deletes
    // them when the last connection closes.
    EXPECT_EQ(mode_of(path.string() + "-wal"), 0600u);
    EXPECT_EQ(mode_of(path.string() + "-shm"), 0600u);
    store.reset();

    // WAL mode is recorded in the database file itself, so a separate process sees it after the
    // store has closed.
    EXPECT_EQ(sqlite3_cli(path, "PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version;"), "1\n");
    // SQLite keeps the text of a CREATE TABLE statement, so line breaks and spaces inside the
    // statements count in this comparison too.
    EXPECT_EQ(sqlite3_cli(path, ".schema"),
              "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
              "CREATE TABLE docs(kind TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,\n"
              "         PRIMARY KEY(kind, id));\n"
              "CREATE TABLE queue(seq INTEGER PRIMARY KEY, json TEXT NOT NULL);\n");
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST(StoreFile, OlderFileIsMigratedWithItsDocumentsKept) {
    TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    {
        auto store = open_ok(path);
        ASSERT_TRUE(store->write(docs_batch({{"a", "{\"x\":1}"}})));
    }
    // The version is one for the base schema plus one for each migration: with a single entry the
    // file goes from 1 to 2.
    auto store = open_ok(path, {"CREATE TABLE extra(x);"});
    ASSERT_TRUE(store);
    EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version;"), "2\n");
    auto snap = store->load();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->docs_of_kind("task").size(), 1u);
    EXPECT_EQ(snap->docs_of_kind("task")[0].second, "{\"x\":1}");
    EXPECT_FALSE(fs::exists(store->set_aside_path()));
    // Reopening at the current version runs nothing and keeps the data.
    store.reset();
    // If the migration ran a second time, CREATE TABLE extra would fail on the existing table, and
    // the document would no longer be found.
    store = open_ok(path, {"CREATE TABLE extra(x);"});
    EXPECT_EQ(store->load()->docs_of_kind("task").size(), 1u);
}

// The name becomes the suffix of the generated test, so it has to be unique and may hold only
// characters that googletest accepts. The maker is a plain function pointer, which means that the
// lambdas in the list cannot capture anything.
struct DamagedCase {
    const char* name;
    void (*make)(const fs::path&);
};

class SetAside : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(SetAside, DamagedFileIsSetAsideAndReplacedByAnEmptyStore) {
    TempDir dir;
    const auto path = dir.path / "kontakte.sqlite";
    const fs::path wal = path.string() + "-wal";
    const fs::path shm = path.string() + "-shm";
    const fs::path aside = path.string() + ".verworfen";
    GetParam().make(path);
    // The bytes have to be read before the open, which puts a new database at this path.
    const std::string original = read_all(path);
    // All three neighbours of the damaged file are occupied beforehand. The older copy must give
    // way to the new one, and the leftover WAL and shared-memory files must not be taken over by
    // the fresh database.
    write_all(aside, "an older set-aside copy");
    write_all(wal, "OLDWAL");
    write_all(shm, "OLDSHM");

    auto store = open_ok(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(read_all(aside), original);
    // With a start position of 0, rfind can match only at the very beginning, so a result other
    // than 0 means the file no longer starts with the old content.
    EXPECT_NE(read_all(wal).rfind("OLDWAL", 0), 0u);
    EXPECT_NE(read_all(shm).rfind("OLDSHM", 0), 0u);
    auto snap = store->load();
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->docs.empty() && snap->meta.empty() && snap->queue.empty());
    store.reset();
    EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version;"), "1\n");
    EXPECT_EQ(mode_of(path), 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetAside,
    ::testing::Values(
        DamagedCase{"NewerVersion",
                    [](const fs::path& p) {
                        // The test opens the store without migrations, so the highest version it
                        // knows is 1 and a file at version 2 is ahead of it.
                        sqlite3_cli(p, "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT "
                                       "NULL); PRAGMA user_version = 2;");
                    }},
        DamagedCase{"ForeignSqliteFile",
                    [](const fs::path& p) {
                        // The user_version stays at SQLite's default of 0, the same as in a
                        // brand-new file. Only the table already present shows that this file
                        // belongs to something else.
                        sqlite3_cli(p, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts "
                                       "VALUES ('x');");
                    }},
        DamagedCase{"ForeignFileWithOurVersion",
                    [](const fs::path& p) {
                        // Here the version number matches and the tables do not, so the number
                        // alone must not be enough to accept a file.
                        sqlite3_cli(p, "CREATE TABLE other(a); PRAGMA user_version = 1;");
                    }},
        DamagedCase{"NotADatabase",
                    [](const fs::path& p) {
                        // The content is far longer than an SQLite header, so the file is rejected
                        // for what it holds and not for being too short.
                        write_all(p, std::string(8192, 'x') + "definitely not SQLite");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// SQL that a file brings never runs: a planted trigger or a view in place of one of our tables
// is damage, whether it was in the file at open or planted while the store is open.
constexpr const char* kPlantedTrigger = "CREATE TRIGGER plant AFTER INSERT ON docs BEGIN "
                                        "INSERT INTO queue VALUES (99, 'planted'); END;";
// The recursion has no end condition: it yields 0, 1, 2 and so on without limit. A query that
// reads all rows of this view would not finish, while the column names still match those of the
// real table.
constexpr const char* kRecursiveQueue =
    "DROP TABLE queue; CREATE VIEW queue(seq, json) AS WITH RECURSIVE r(n) AS "
    "(SELECT 0 UNION ALL SELECT n + 1 FROM r) SELECT n, 'x' FROM r;";

TEST(StoreFile, PlantedTriggerNeverFiresAndTheFileIsSetAside) {
    for (const bool while_open : {false, true}) {
        SCOPED_TRACE(while_open ? "planted while open" : "planted before open");
        TempDir dir;
        const auto path = dir.path / "kalender.sqlite";
        // The first document is written before the trigger exists, so it cannot have fired for
        // that insert.
        auto store = open_ok(path);
        ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));
        if (!while_open)
            store.reset();
        sqlite3_cli(path, kPlantedTrigger);
        const auto is_damage = FailsWith(Property(&Error::is_damage, true));
        if (!while_open) {
            store = open_ok(path);
            EXPECT_TRUE(fs::exists(store->set_aside_path()));
            EXPECT_THAT(store->write(docs_batch({{"b", "2"}})), HasValue());
        } else {
            // The two calls share the work. The write refuses the batch, so no insert reaches the
            // planted trigger, and the load after it reports the damage and moves the file. After
            // that the path holds a new, empty store.
            EXPECT_THAT(store->write(docs_batch({{"b", "2"}})), is_damage);
            EXPECT_THAT(store->load(), is_damage); // sets the file aside
        }
        // If the trigger had fired, a row with seq 99 would be in the queue. The count is taken in
        // the new file here and in the set-aside copy below, so neither place may show a trace of
        // it.
        EXPECT_EQ(sqlite3_cli(path, "SELECT COUNT(*) FROM queue;"), "0\n");
        EXPECT_EQ(sqlite3_cli(path, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger';"),
                  "0\n");
        // The copy must still contain the trigger, which shows that the file was moved as it was
        // and not repaired in place.
        const auto aside = store->set_aside_path();
        EXPECT_EQ(sqlite3_cli(aside, "SELECT name FROM sqlite_schema WHERE type = 'trigger';"),
                  "plant\n");
        EXPECT_EQ(sqlite3_cli(aside, "SELECT COUNT(*) FROM queue;"), "0\n");
    }
}

TEST(StoreFile, RecursiveViewInPlaceOfATableIsNeverReadAndTheFileIsSetAside) {
    ostrel_store::test::StepBound bound; // without the fix, the load would read forever
    for (const bool while_open : {false, true}) {
        SCOPED_TRACE(while_open ? "planted while open" : "planted before open");
        TempDir dir;
        const auto path = dir.path / "kontakte.sqlite";
        auto store = open_ok(path);
        ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));
        if (!while_open)
            store.reset();
        sqlite3_cli(path, kRecursiveQueue);
        // A closed store finds the view while opening, so the load below already reads the
        // replacement. An open store finds it at its next load, which fails once; the load after
        // that returns the empty snapshot.
        if (!while_open)
            store = open_ok(path);
        else
            EXPECT_THAT(store->load(), FailsWith(Property(&Error::is_damage, true)));
        EXPECT_THAT(store->load(), HoldsValue(Snapshot{}));
        EXPECT_EQ(sqlite3_cli(store->set_aside_path(),
                              "SELECT type FROM sqlite_schema WHERE name = 'queue';"),
                  "view\n");
        EXPECT_EQ(sqlite3_cli(path, "SELECT type FROM sqlite_schema WHERE name = 'queue';"),
                  "table\n");
    }
    // The bound is set up outside the loop, so the limit applies to the work of both rounds
    // together.
    EXPECT_LT(ostrel_store::test::StepBound::ticks.load(), 1000);
}

// A table of our name whose statement is not ours (here a column the file computes) runs the
// file's SQL on every read: it is damage as well.
TEST(StoreFile, TableOfOurNameThatComputesAColumnIsNeverReadAndTheFileIsSetAside) {
    TempDir dir;
    const auto path = dir.path / "aufgaben.sqlite";
    // The returned pointer is dropped at once, which closes the store and leaves a file with our
    // schema for the next step to alter.
    open_ok(path);
    // The replaced table still has the columns kind, id and json, so a query by column name would
    // succeed and return 'planted'. What differs is the statement that made the table, and this is
    // what has to give it away.
    sqlite3_cli(path, "DROP TABLE docs; CREATE TABLE docs(kind TEXT NOT NULL, id TEXT NOT NULL, "
                      "raw TEXT, json TEXT GENERATED ALWAYS AS ('planted') VIRTUAL, "
                      "PRIMARY KEY(kind, id)); INSERT INTO docs(kind, id, raw) "
                      "VALUES ('task', 'a', '1');");
    auto store = open_ok(path);
    ASSERT_TRUE(store);
    EXPECT_THAT(store->load(), HoldsValue(Snapshot{}));
    // The copy returns the computed text instead of the stored '1', so the planted table was moved
    // with its definition unchanged.
    EXPECT_EQ(sqlite3_cli(store->set_aside_path(), "SELECT json FROM docs;"), "planted\n");
}

TEST(StoreFile, MigrationHeldUpByAWriteLockWaitsButOneThatFailsSetsTheFileAside) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    const std::vector<std::string> migrations{"CREATE TABLE extra(x);"};
    {
        auto store = open_ok(path);
        ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));
    }
    {
        auto other = sqlite::Connection::open(path);
        ASSERT_TRUE(other);
        // BEGIN IMMEDIATE takes the write lock at once. In WAL mode readers can still get in, so
        // the open gets as far as the migration and gives up there after 100 milliseconds.
        ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO meta VALUES ('k', 'v')"));
        auto r = Store::open(path, migrations, {.busy_timeout = std::chrono::milliseconds(100)});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is_transient()) << r.error().message();
        EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
        // The blocked migration must leave no half-raised version behind: the file still reads as
        // version 1. The connection closes at the end of this block, which drops its uncommitted
        // row and frees the lock.
        EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version;"), "1\n");
    }

    // Another program added the table the migration creates: the migration cannot run.
    sqlite3_cli(path, "CREATE TABLE extra(y);");
    // This time no lock is in the way and the migration itself fails, because a table called extra
    // exists already. Waiting would not help, so the file with document a is set aside.
    auto store = open_ok(path, migrations);
    ASSERT_TRUE(store);
    EXPECT_EQ(sqlite3_cli(store->set_aside_path(), "SELECT id FROM docs;"), "a\n");
    // The replacement is built from the base schema and the migration, hence version 2 and no
    // documents.
    EXPECT_EQ(sqlite3_cli(path, "PRAGMA user_version;"), "2\n");
    EXPECT_TRUE(store->load()->docs.empty());
}

TEST(StoreFile, HeldWriteLockMakesTheWriteFailAsBusyAndNeverSetsTheFileAside) {
    TempDir dir;
    const auto path = dir.path / "aufgaben.sqlite";
    // The short timeout limits how long the blocked write below waits before it reports the lock.
    auto store = open_ok(path, {}, {.busy_timeout = std::chrono::milliseconds(100)});
    ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));

    auto other = sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO meta VALUES ('k', 'v')"));
    auto r = store->write(docs_batch({{"b", "2"}}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_transient());
    EXPECT_FALSE(r.error().is_damage());
    // Another program holding the lock says nothing about the state of the file. Treating it as
    // damage would throw away sound data.
    EXPECT_FALSE(fs::exists(store->set_aside_path()));
    ASSERT_TRUE(other->exec("ROLLBACK"));

    // The same batch goes through once the lock is gone, so a caller may simply try again after a
    // transient error. The load then finds a from before and b from this attempt.
    ASSERT_TRUE(store->write(docs_batch({{"b", "2"}})));
    EXPECT_EQ(store->load()->docs_of_kind("task").size(), 2u);
    EXPECT_FALSE(fs::exists(store->set_aside_path()));
}

TEST(StoreFile, LoadGroupsDocsByKindAndOrdersQueue) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    auto store = open_ok(path);
    store.reset();
    // The rows go in out of order on purpose. Documents must come back sorted by id within their
    // kind, and queue entries by seq: 2, 0, 1 is returned as q0, q1, q2.
    sqlite3_cli(path,
                "INSERT INTO docs VALUES ('event','b','2'),('card','z','3'),('event','a','1');"
                "INSERT INTO queue VALUES (2,'q2'),(0,'q0'),(1,'q1');"
                "INSERT INTO meta VALUES ('m','v');");
    store = open_ok(path);
    auto snap = store->load();
    ASSERT_TRUE(snap);
    using Docs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(snap->docs_of_kind("event"), (Docs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(snap->docs_of_kind("card"), (Docs{{"z", "3"}}));
    // A kind without rows gives an empty list, so callers need not check first whether the kind
    // exists.
    EXPECT_TRUE(snap->docs_of_kind("task").empty());
    EXPECT_EQ(snap->queue, (std::vector<std::string>{"q0", "q1", "q2"}));
    EXPECT_EQ(snap->meta.at("m"), "v");
}

// The streamed kind reaches the stream in id order and only there; the rest is in the snapshot.
TEST(StoreFile, StreamedDocsArriveInOrderAndOnlyThere) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    open_ok(path);
    sqlite3_cli(path, "INSERT INTO docs VALUES ('card','b','2'),('event','e','9'),('card','a','1');"
                      "INSERT INTO meta VALUES ('m','v');");
    using Docs = std::vector<std::pair<std::string, std::string>>;
    auto store = open_ok(path);
    Docs taken;
    int restarts = 0;
    // The stream names one kind and takes its rows through the first callback. The second callback
    // only counts here, and an undisturbed load has to leave the count at zero.
    const DocStream stream{"card",
                           [&](std::string id, std::string json) {
                               taken.emplace_back(std::move(id), std::move(json));
                           },
                           [&] { ++restarts; }};
    auto snap = store->load(stream);
    ASSERT_TRUE(snap) << snap.error().message();
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(taken, (Docs{{"a", "1"}, {"b", "2"}}));
    // Streamed rows are not stored a second time in the snapshot, so a caller that passes a stream
    // has to keep what it receives.
    EXPECT_TRUE(snap->docs_of_kind("card").empty());
    EXPECT_EQ(snap->docs_of_kind("event"), (Docs{{"e", "9"}}));
    EXPECT_EQ(snap->meta.at("m"), "v");
}

TEST(StoreFile, UnreadableValueSetsTheFileAsideAndTheNextLoadIsEmpty) {
    // A TEXT column does not convert a blob, so the first row holds a value that is not text. The
    // second is typed as text, but its single byte ff is not valid UTF-8.
    for (const char* bad : {"INSERT INTO docs VALUES ('task','a',x'3432');",
                            "INSERT INTO docs VALUES ('task','a',CAST(x'ff' AS TEXT));"}) {
        TempDir dir;
        const auto path = dir.path / "s.sqlite";
        open_ok(path);
        sqlite3_cli(path, bad);
        // Opening succeeds because the tables are ours; the bad value comes to light only when the
        // rows are read.
        auto store = open_ok(path);
        auto snap = store->load();
        ASSERT_FALSE(snap) << bad;
        EXPECT_TRUE(snap.error().is_damage());
        EXPECT_TRUE(fs::exists(store->set_aside_path()));
        // The failed load has already put an empty store in place, so the same object can be used
        // again without reopening it.
        auto again = store->load();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->docs.empty());
    }
}

TEST(StoreFile, DiscardDeletesAFileThatCannotBeMoved) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    write_all(path, "data");
    // A directory in the set-aside place that cannot be removed makes the move fail.
    fs::create_directories(path.string() + ".verworfen/inner");
    // The file is deleted when it cannot be moved, so the path is free for a new database in both
    // cases. The price is that no copy remains.
    discard_file(path);
    EXPECT_FALSE(fs::exists(path));
}

TEST(StoreFile, WriteAppliesEntriesAndFullRewriteLeavesOnlyItsRows) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    auto store = open_ok(path);
    WriteBatch b;
    // An entry without a value removes its key. Removing a key that was not there is no error, so
    // two entries remain.
    b.meta = {{"k1", "v1"}, {"k2", "v2"}, {"absent", std::nullopt}};
    // Entries take effect in the order given: task 1 is written and then removed by the third
    // entry, which leaves only task 2.
    b.docs = {{"task", "1", "a"}, {"task", "2", "b"}, {"task", "1", std::nullopt}};
    b.queue = std::vector<std::string>{"x", "y"};
    ASSERT_TRUE(store->write(b));
    auto snap = store->load();
    EXPECT_EQ(snap->meta.size(), 2u);
    EXPECT_EQ(snap->docs_of_kind("task").size(), 1u);
    EXPECT_EQ(snap->queue, (std::vector<std::string>{"x", "y"}));

    // An empty queue that is set is a value of its own: it clears the two entries written before.
    WriteBatch empty_queue;
    empty_queue.queue = std::vector<std::string>{};
    ASSERT_TRUE(store->write(empty_queue));
    EXPECT_TRUE(store->load()->queue.empty());

    // A full rewrite must also remove an older set-aside copy, so one is planted here.
    write_all(store->set_aside_path(), "old");
    WriteBatch full;
    full.full_rewrite = true;
    full.docs = {{"card", "c", "{}"}};
    ASSERT_TRUE(store->write(full));
    // Neither the two meta keys nor task 2 are in the batch, so the rewrite has to drop them.
    snap = store->load();
    EXPECT_TRUE(snap->meta.empty());
    EXPECT_TRUE(snap->docs_of_kind("task").empty());
    EXPECT_EQ(snap->docs_of_kind("card").size(), 1u);
    EXPECT_FALSE(fs::exists(store->set_aside_path()));
    // The store is still open at this point, so the empty WAL comes from the write itself and not
    // from closing. Rows that were replaced therefore do not linger in it.
    EXPECT_EQ(fs::file_size(path.string() + "-wal"), 0u);
}

TEST(StoreFile, FailingRowRollsTheWholeBatchBack) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    auto store = open_ok(path);
    ASSERT_TRUE(store->write(docs_batch({{"keep", "1"}})));
    store.reset();
    // The hook acts on connections opened after it is installed, which is why the store is closed
    // before this line and opened again after it.
    AutoExtension small_values(&ostrel_store::test::limit_values);
    store = open_ok(path);
    // The first row fits and the second, with 2000 characters, exceeds the limit. The failure thus
    // comes when part of the batch has already been accepted, and that part has to be undone.
    WriteBatch b = docs_batch({{"ok", "2"}, {"bad", std::string(2000, 'x')}});
    b.meta = {{"m", "v"}};
    Refusal refused;
    auto r = store->write(b, &refused);
    ASSERT_FALSE(r);
    EXPECT_THAT(r, FailsWith(Property(&Error::is_refusal, true)));
    // A refused row is the fault of the batch and not of the file. Classing it as damage would
    // cost the user the stored documents.
    EXPECT_THAT(r, FailsWith(Property(&Error::is_damage, false)));
    // The index counts from zero within the named table: "bad" is the second document, hence 1.
    EXPECT_EQ(refused, (Refusal{Refusal::Table::Docs, 1}));
    auto snap = store->load();
    ASSERT_TRUE(snap);
    using Docs = std::vector<std::pair<std::string, std::string>>;
    // Only the row from the earlier batch is left. Neither "ok" nor the meta entry may survive on
    // its own.
    EXPECT_EQ(snap->docs_of_kind("task"), (Docs{{"keep", "1"}}));
    EXPECT_TRUE(snap->meta.empty());
}

TEST(StoreFile, EmptyBatchTouchesNothingEvenWhenClosed) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    auto store = open_ok(path);
    // A batch without entries counts as success, so a caller can pass on whatever it has collected
    // without checking it first.
    EXPECT_TRUE(store->write(WriteBatch{}));
}

TEST(StoreFile, FailedRecreateLeavesItClosedAndTheNextLoadOpensWithoutASecondDiscard) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    auto store = open_ok(path);
    ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));
    {
        // While this object lives, new connections are refused. The recreate has then already
        // moved the old file but cannot open a new one, which leaves the store closed.
        AutoExtension no_opens(&ostrel_store::test::refuse_open);
        auto r = store->recreate();
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is_transient()) << r.error().message();
        EXPECT_FALSE(store->is_open());
        // With nothing to write, no open file is needed. A batch that has a row gets the Closed
        // error instead, so its loss does not go unnoticed.
        EXPECT_TRUE(store->write(WriteBatch{}));
        auto w = store->write(docs_batch({{"b", "2"}}));
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), Error{Error::Closed{}});
        // A load on a closed store tries to open the file again. Its failure must not count as
        // damage, since that would lead to another discard.
        auto l = store->load();
        ASSERT_FALSE(l);
        EXPECT_FALSE(l.error().is_damage());
    }
    // The hook is gone, so this load can open the new file. A second discard at this point would
    // replace the copy that holds document a with an empty one.
    auto snap = store->load();
    ASSERT_TRUE(snap) << snap.error().message();
    EXPECT_TRUE(snap->docs.empty());
    // The set-aside copy of the sound file is kept.
    EXPECT_EQ(sqlite3_cli(store->set_aside_path(), "SELECT id FROM docs;"), "a\n");
}

TEST(Changes, RecordsOnlyWhileTrackingAndUntilFullRewrite) {
    // Tracking is off at the start, so none of the four marks below leaves anything to take.
    Changes c;
    c.mark_meta("m");
    c.mark_doc("task", "1");
    c.mark_queue();
    c.mark_full_rewrite();
    Batch b = c.take();
    EXPECT_TRUE(b.docs.empty() && b.meta.empty() && !b.full_rewrite && !b.queue_changed);

    // Marks are keys in a sorted set, not a log: documents come out by kind and then id, and task
    // b, marked twice, appears once.
    c.set_tracking(true);
    c.mark_doc("task", "b");
    c.mark_doc("card", "z");
    c.mark_doc("task", "a");
    c.mark_doc("task", "b");
    c.mark_meta("y");
    c.mark_meta("x");
    b = c.take();
    using Keys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(b.docs, (Keys{{"card", "z"}, {"task", "a"}, {"task", "b"}}));
    EXPECT_EQ(b.meta, (std::vector<std::string>{"x", "y"}));

    // A full rewrite covers all rows, so it drops the keys marked before it, ignores those marked
    // after it, and reports the queue as changed without a separate mark.
    c.mark_doc("task", "1");
    c.mark_full_rewrite();
    c.mark_doc("task", "2");
    c.mark_meta("m");
    b = c.take();
    EXPECT_TRUE(b.docs.empty() && b.meta.empty());
    EXPECT_TRUE(b.full_rewrite && b.queue_changed);
    // Taking empties the record, flags included, so the second take must not ask for the rewrite
    // again.
    b = c.take();
    EXPECT_FALSE(b.full_rewrite || b.queue_changed);

    c.mark_doc("task", "1");
    c.mark_queue();
    // Switching tracking off discards the pending marks, and switching it on again does not bring
    // them back.
    c.set_tracking(false);
    c.set_tracking(true);
    b = c.take();
    EXPECT_TRUE(b.docs.empty() && !b.queue_changed);
}

TEST(WriteBatchMerge, LaterEntriesWinAndFullRewriteReplaces) {
    TempDir dir;
    auto store = open_ok(dir.path / "s.sqlite");
    WriteBatch first = docs_batch({{"a", "old"}, {"b", "gone"}});
    first.queue = std::vector<std::string>{"q1"};
    first.meta = {{"m", "1"}};
    WriteBatch later;
    // The key is kind and id together: task a and task b replace entries of the first batch at
    // their old positions, while card a is a new key and goes to the end.
    later.docs = {{"task", "a", "new"}, {"task", "b", std::nullopt}, {"card", "a", "c"}};
    later.meta = {{"m", std::nullopt}};
    first.merge(later);
    // Each key is written once, with its latest value.
    EXPECT_EQ(first.docs,
              (std::vector<WriteBatch::Doc>{
                  {"task", "a", "new"}, {"task", "b", std::nullopt}, {"card", "a", "c"}}));
    // The removal stays in the batch as an entry without a value. If merging merely erased the
    // key, a value already in the file would survive the write.
    EXPECT_EQ(first.meta.size(), 1u);
    ASSERT_TRUE(store->write(first));
    auto snap = store->load();
    using Docs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(snap->docs_of_kind("task"), (Docs{{"a", "new"}}));
    EXPECT_EQ(snap->docs_of_kind("card"), (Docs{{"a", "c"}}));
    EXPECT_TRUE(snap->meta.empty());
    // The later batch sets no queue, so the one from the first batch is kept.
    EXPECT_EQ(snap->queue, (std::vector<std::string>{"q1"}));

    WriteBatch full;
    full.full_rewrite = true;
    // What was collected earlier is pointless once all rows are to be replaced, so the merged
    // batch takes over the rewrite and drops the old documents.
    first.merge(full);
    EXPECT_TRUE(first.full_rewrite && first.docs.empty());
}

TEST(StoreFile, LockedFileIsNotSetAsideOnOpen) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    {
        auto store = open_ok(path);
        ASSERT_TRUE(store->write(docs_batch({{"a", "1"}})));
    }
    auto other = sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    // This lock keeps readers out as well, so the open fails although there is no migration to
    // run. The first store had to be closed beforehand, or its connection would stand in the way.
    ASSERT_TRUE(other->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "INSERT INTO meta VALUES ('x', 'y');"));
    auto r = Store::open(path, {}, {.busy_timeout = std::chrono::milliseconds(100)});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_transient()) << r.error().message();
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    ASSERT_TRUE(other->exec("ROLLBACK"));
    // In exclusive locking mode the lock outlasts the transaction, so the rollback alone would not
    // let the next open through.
    other->close();
    auto store = open_ok(path);
    EXPECT_EQ(store->load()->docs_of_kind("task").size(), 1u);
}

namespace {

// Generation `g` gives every row the value g; some generations are full rewrites.
WriteBatch generation(std::int64_t g) {
    const std::string v = std::to_string(g);
    WriteBatch b;
    b.meta = {{"gen", v}};
    for (int i = 0; i < 20; ++i)
        b.docs.push_back({"task", "d" + std::to_string(i),
                          "{\"g\":" + v + ",\"pad\":\"" + std::string(400, 'p') + "\"}"});
    b.queue = std::vector<std::string>(static_cast<std::size_t>(g % 5 + 1), v);
    b.full_rewrite = g % 7 == 0;
    return b;
}

} // namespace

TEST(StoreFile, KilledWriterLeavesTheLastCommittedBatch) {
    TempDir dir;
    const auto path = dir.path / "aufgaben.sqlite";
    for (int round = 0; round < 16; ++round) {
        const int acked = 1 + round * 3;
        // The distance between rounds is far greater than the number of acknowledged writes, so
        // data left from an earlier round cannot pass for this one.
        const std::int64_t base = std::int64_t(round) * 100000;
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(acks[0]);
            // The child opens its own store after the fork, because an SQLite connection must not
            // be carried into a child process. It leaves through _exit, which runs no destructors
            // and so does not delete the shared temporary directory.
            auto store = Store::open(path);
            if (!store)
                ::_exit(2);
            for (std::int64_t g = base + 1;; ++g) {
                if (!(*store)->write(generation(g)))
                    ::_exit(3);
                // The byte is sent only after write has reported success, so a byte that arrives
                // stands for a committed batch.
                const char c = 1;
                if (::write(acks[1], &c, 1) != 1)
                    ::_exit(4);
            }
        }
        ::close(acks[1]);
        // The parent has closed its own writing end. If the child dies early, read therefore
        // returns 0 instead of blocking, and the count stays below the target.
        int got = 0;
        char c;
        while (got < acked && ::read(acks[0], &c, 1) == 1)
            ++got;
        // The pause only spreads the moment of the kill over the child's writes.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 173 % 1200));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(acks[0]);
        ASSERT_EQ(got, acked) << "the child stopped early, status " << status;
        // The child has to have died from the signal. An ordinary exit would mean that it stopped
        // on an error of its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto store = open_ok(path);
        ASSERT_TRUE(store);
        auto snap = store->load();
        ASSERT_TRUE(snap) << snap.error().message();
        EXPECT_FALSE(fs::exists(store->set_aside_path()));
        ASSERT_EQ(snap->meta.size(), 1u);
        const std::int64_t g = std::stoll(snap->meta.at("gen"));
        // The child starts at base + 1, so after the awaited number of bytes generation base +
        // acked is in the file. In round 2 that is at least 200007. It may be higher, since the
        // child goes on writing until it is killed.
        EXPECT_GE(g, base + acked);
        // The meta entry says which generation was committed last. The queue and the documents
        // must belong to exactly that one, whichever it is.
        const WriteBatch want = generation(g);
        EXPECT_EQ(snap->queue, *want.queue) << "generation " << g;
        ASSERT_EQ(snap->docs.size(), 1u);
        const auto& docs = snap->docs_of_kind("task");
        ASSERT_EQ(docs.size(), want.docs.size());
        // All documents of a generation have the same content, so the first one serves as the
        // expected value for all 20.
        for (const auto& [id, json] : docs)
            EXPECT_EQ(json, *want.docs.front().json) << id;
    }
}
