/*
 * Checks how the SQLite mail cache creates, migrates, rejects and replaces its database file. The
 * tests put a file into a temporary directory in some state (absent, at an earlier schema version,
 * damaged, locked or tampered with) and open it through the cache. They then compare what the
 * cache loads with what separate SQL queries read from the same path. Two outcomes need telling
 * apart, because both leave a working version 4 file: a migration keeps the rows in place, while a
 * rejected file moves to the set-aside path and a new one takes over, carrying at most its unsent
 * mail.
 */
#include "persist_records.hpp"

#include <gtest/gtest.h>
#include <test_support/expected.hpp>

using namespace persist_test;
namespace fs = std::filesystem;
using namespace ostrel_jmap::persist::sqlite;

// A migration text that changes length stops the build. Files that already ran a migration keep
// the schema it gave them, so a changed text would make new files differ from existing ones. An
// edit of equal length passes here, but the comparison of stored schema texts below catches it if
// it alters the final schema.
static_assert(kMigration1.size() == 701);
static_assert(kMigration2.size() == 418);
static_assert(kMigration3.size() == 64);
static_assert(kMigration4.size() == 811);

namespace {

// A file at `version` made with our own migration texts, as an older program left it.
void make_file_at(const fs::path& path, int version, const std::string& rows) {
    std::string sql;
    // Applies the first `version` texts: for version 3 these are kMigrations[0], [1] and [2].
    for (int i = 0; i < version; ++i)
        sql += std::string(kMigrations[i]) + "\n";
    // The rows go in after the tables exist, so they must have the columns of that version, not of
    // the current one.
    sql += rows + "\nPRAGMA user_version = " + std::to_string(version) + ";";
    sqlite3_cli(path, sql);
}

// Makes a SQL string literal by doubling every apostrophe: it's becomes 'it''s'. JSON put into a
// statement without this would end the literal at its first apostrophe.
std::string sql_text(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

} // namespace

TEST(MailCacheSchema, NewFileIsVersionFourWalPrivate) {
    TempDir dir;
    const auto path = dir.path / "profil" / "postfach.sqlite";
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    EXPECT_EQ(mode_of(dir.path / "profil"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    // These two checks need `cache` to be still open: SQLite normally deletes the -wal and -shm
    // files when the last connection closes.
    EXPECT_EQ(mode_of(path.string() + "-wal"), 0600u);
    EXPECT_EQ(mode_of(path.string() + "-shm"), 0600u);
    EXPECT_EQ(q(path, "PRAGMA user_version;"), "4\n");
    EXPECT_EQ(q(path, "PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(q(path, "SELECT name FROM pragma_table_info('bodies') ORDER BY cid;"),
              "id\nsize\nused\nreceived\nstale\njson\n");
    // The indexes SQLite makes by itself for a text primary key have a NULL sql column, so the
    // filter leaves just the ones the schema declares.
    EXPECT_EQ(q(path, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                      "ORDER BY name;"),
              "attachments_used\nbodies_stale\nbodies_used\n");
    EXPECT_EQ(q(path, "SELECT sql FROM sqlite_schema WHERE name = 'accounts';"),
              "CREATE TABLE accounts(position INTEGER PRIMARY KEY, json TEXT NOT NULL)\n");
    // The journal mode is stored in the file, so any connection can report it. secure_delete and
    // synchronous belong to a connection, so they have to be asked on one that open_connection set
    // up.
    auto c = open_connection(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->query_int64("PRAGMA secure_delete"), 1);
    EXPECT_EQ(*c->query_int64("PRAGMA synchronous"), 1); // NORMAL
}

// SQLite keeps each CREATE statement as written, line breaks and indentation included.
TEST(MailCacheSchema, NewFileHoldsTheSchemaTextsAsWritten) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    ASSERT_TRUE(open_cache(path));
    auto c = open_connection(path);
    ASSERT_TRUE(c);
    const std::string keyed = "(id TEXT PRIMARY KEY, json TEXT NOT NULL)";
    const std::string listed = "(position INTEGER PRIMARY KEY, json TEXT NOT NULL)";
    // Kept in name order, because the query sorts by name and the vectors are compared position by
    // position; a new table or index must go in at its sorted place. The quotes around "bodies"
    // are part of the stored text: SQLite writes them when a table gets its name through ALTER
    // TABLE RENAME.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"accounts", "CREATE TABLE accounts" + listed},
        {"attachments",
         "CREATE TABLE attachments(message TEXT NOT NULL, attachment TEXT NOT NULL,\n"
         "         data BLOB NOT NULL, size INTEGER NOT NULL, used INTEGER NOT NULL,\n"
         "         PRIMARY KEY(message, attachment))"},
        {"attachments_used", "CREATE INDEX attachments_used ON attachments(used)"},
        {"bodies", "CREATE TABLE \"bodies\"(id TEXT PRIMARY KEY, size INTEGER NOT NULL,\n"
                   "         used INTEGER NOT NULL, received INTEGER NOT NULL DEFAULT 0,\n"
                   "         stale INTEGER NOT NULL DEFAULT 0, json TEXT NOT NULL)"},
        {"bodies_stale", "CREATE INDEX bodies_stale ON bodies(stale) WHERE stale = 1"},
        {"bodies_used", "CREATE INDEX bodies_used ON bodies(used)"},
        {"delivery", "CREATE TABLE delivery" + keyed},
        {"folder_ids", "CREATE TABLE folder_ids" + keyed},
        {"folders", "CREATE TABLE folders" + listed},
        {"messages", "CREATE TABLE messages" + keyed},
        {"meta", "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)"},
        {"outbox", "CREATE TABLE outbox(seq INTEGER PRIMARY KEY, json TEXT NOT NULL)"},
        {"outgoing", "CREATE TABLE outgoing" + keyed},
        {"server_ids", "CREATE TABLE server_ids" + keyed},
        {"sync", "CREATE TABLE sync" + keyed},
    };
    auto st = c->prepare("SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY name");
    ASSERT_TRUE(st);
    std::vector<std::pair<std::string, std::string>> stored;
    // The dereference unwraps the result of the step; the bool inside says whether there is a row,
    // and false ends the loop.
    while (*st->step())
        stored.emplace_back(*st->column_text(0), *st->column_text(1));
    EXPECT_EQ(stored, expected);
}

TEST(MailCacheSchema, VersionOneFileMigratesToFourWithItsRowsKept) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    sync::SyncProgress progress;
    progress.folders = "s1";
    // A progress that is not empty, so that the check at the end can tell a cleared value from one
    // that was never there.
    progress.progress[ostrel_core::SharedString("a/f1")] = {5, true};
    make_file_at(path, 1,
                 "INSERT INTO accounts VALUES (0, " + sql_text(model::to_json_text(account("a"))) +
                     ");"
                     "INSERT INTO messages VALUES ('a/m1', " +
                     sql_text(model::to_json_text(message("a/m1"))) +
                     ");"
                     "INSERT INTO sync VALUES ('a', " +
                     sql_text(model::to_json_text(progress)) +
                     ");"
                     "INSERT INTO outbox VALUES (3, " +
                     sql_text(model::to_json_text(outbox_entry("a/m1"))) +
                     ");"
                     "INSERT INTO outgoing VALUES ('a/~1', " +
                     sql_text(model::to_json_text(draft("Entwurf"))) + ");");
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    // No set-aside file means the rows below came through the migrations in place, and were not
    // carried over into a replacement file.
    EXPECT_FALSE(fs::exists(cache->set_aside_path()));
    EXPECT_EQ(q(path, "PRAGMA user_version;"), "4\n");
    auto loaded = cache->load();
    ASSERT_TRUE(loaded.cache);
    EXPECT_FALSE(loaded.reset);
    ASSERT_EQ(loaded.cache->accounts.size(), 1u);
    EXPECT_EQ(loaded.cache->accounts[0], account("a"));
    ASSERT_EQ(loaded.cache->messages.size(), 1u);
    EXPECT_EQ(loaded.cache->messages[0], message("a/m1"));
    ASSERT_EQ(loaded.cache->outbox.size(), 1u);
    // The sequence number is the row's key and has to come through as 3, not be numbered anew from
    // 1.
    EXPECT_EQ(loaded.cache->outbox[0].first, 3);
    EXPECT_EQ(loaded.cache->outgoing.size(), 1u);
    // Migration 3 gave the sync state an empty fetch progress.
    ASSERT_EQ(loaded.cache->sync.size(), 1u);
    EXPECT_EQ(loaded.cache->sync.begin()->second.folders, std::optional<std::string>("s1"));
    EXPECT_TRUE(loaded.cache->sync.begin()->second.progress.empty());
}

// `received` comes from the date of the message with the same id, as Unix seconds, and is 0 where
// there is no such message. `stale` marks a body whose JSON has no signature key; a signature of
// null counts as present.
TEST(MailCacheSchema, VersionThreeBodiesGetReceivedAndStale) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    // In version 3 the json column comes second, before size and used; the rebuilt table has it
    // last. Values copied by position instead of by name would land in the wrong columns.
    make_file_at(path, 3,
                 "INSERT INTO messages VALUES ('a/m1', '{\"date\":\"2024-01-02T03:04:05Z\"}');"
                 "INSERT INTO bodies VALUES ('a/m1', '{\"text\":\"x\"}', 12, 7);"
                 "INSERT INTO bodies VALUES ('a/m2', '{\"text\":\"y\",\"signature\":null}', 30, 8);"
                 "INSERT INTO bodies VALUES ('a/~3', '{\"text\":\"z\"}', 12, 9);");
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    // a/m1 has a message dated 2024-01-02T03:04:05Z, which gives 1704164645, and no signature, so
    // it is stale. a/m2 has no message and a null signature, so both values are 0. a/~3 lacks the
    // signature too, yet is not marked: ids with a tilde are exempt.
    EXPECT_EQ(q(path, "SELECT id, size, used, received, stale FROM bodies ORDER BY id;"),
              "a/m1|12|7|1704164645|1\n"
              "a/m2|30|8|0|0\n"
              "a/~3|12|9|0|0\n");
}

TEST(MailCacheSchema, VersionTwoFileGetsAnEmptyProgressThenTheBodyRebuild) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    // Account a has fetch progress to lose, and b has neither a messages state nor a progress.
    // Both must end with an empty progress list, and b must not gain a messages key on the way.
    make_file_at(path, 2,
                 "INSERT INTO sync VALUES ('a', '{\"folders\":\"s1\",\"messages\":\"m1\","
                 "\"progress\":[[\"a/f1\",{\"fetched\":5,\"done\":true}]]}');"
                 "INSERT INTO sync VALUES ('b', '{\"folders\":null}');"
                 "INSERT INTO messages VALUES ('a/m1', " +
                     sql_text(model::to_json_text(message("a/m1", 1718810565))) +
                     ");"
                     "INSERT INTO bodies VALUES ('a/m1', "
                     "'{\"text\":\"x\",\"signature\":{\"art\":\"None\"}}', 40, "
                     "3);"
                     "INSERT INTO bodies VALUES ('a/m2', '{\"text\":\"y\"}', 12, 4);"
                     "INSERT INTO attachments VALUES ('a/m1', 'att', x'0102', 2, 5);");
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    EXPECT_FALSE(fs::exists(cache->set_aside_path()));
    EXPECT_EQ(q(path, "PRAGMA user_version; SELECT id, json FROM sync ORDER BY id;"),
              "4\n"
              "a|{\"folders\":\"s1\",\"messages\":\"m1\",\"progress\":[]}\n"
              "b|{\"folders\":null,\"progress\":[]}\n");
    EXPECT_EQ(q(path, "SELECT id, size, used, received, stale FROM bodies ORDER BY id;"),
              "a/m1|40|3|1718810565|0\n"
              "a/m2|12|4|0|1\n");
    EXPECT_EQ(q(path, "SELECT message, attachment, hex(data), size, used FROM attachments;"),
              "a/m1|att|0102|2|5\n");
    auto loaded = cache->load();
    ASSERT_TRUE(loaded.cache);
    EXPECT_EQ(loaded.cache->sync.at(Id("a")).messages, std::optional<std::string>("m1"));
    EXPECT_TRUE(loaded.cache->sync.at(Id("a")).progress.empty());
    // A stale body is listed apart from the usable ones and is not handed out by body(), although
    // its row is still in the table.
    EXPECT_EQ(loaded.cache->body_ids, (std::vector<Id>{Id("a/m1")}));
    EXPECT_EQ(loaded.cache->stale_body_ids, (std::vector<Id>{Id("a/m2")}));
    EXPECT_FALSE(cache->body("a/m2"));
    EXPECT_EQ(cache->attachment("a/m1", "att"), bytes(std::string_view("\x01\x02", 2)));
}

// One way to spoil a file: `name` becomes the suffix of the test's name, so it may hold only
// letters, digits and underscores, and `make` writes the file at the given path.
struct Damaged {
    const char* name;
    void (*make)(const fs::path&);
};

class MailCacheSetAside : public ::testing::TestWithParam<Damaged> {};

TEST_P(MailCacheSetAside, DamagedFileIsSetAsideAndAFreshCacheStarts) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    GetParam().make(path);
    // Read before the companions are written and the cache opens, so it holds exactly the bytes
    // that must turn up at the set-aside path.
    const std::string original = read_all(path);
    // An earlier set-aside copy is in the way on purpose: the newly rejected file has to replace
    // it.
    write_all(path.string() + ".verworfen", "older copy");
    write_all(path.string() + "-wal", "OLDWAL");
    write_all(path.string() + "-shm", "OLDSHM");
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    EXPECT_EQ(read_all(cache->set_aside_path()), original);
    // With position 0, rfind matches only at the very start, so a result other than 0 means the
    // old content is gone. The companions themselves may exist, since the new database is open and
    // has its own.
    EXPECT_NE(read_all(path.string() + "-wal").rfind("OLDWAL", 0), 0u);
    EXPECT_NE(read_all(path.string() + "-shm").rfind("OLDSHM", 0), 0u);
    auto loaded = cache->load();
    ASSERT_TRUE(loaded.cache);
    EXPECT_TRUE(loaded.cache->empty());
    EXPECT_EQ(q(path, "PRAGMA user_version;"), "4\n");
}

// The cases fail at different points: a complete schema with a version number above the known
// ones, a valid database with other tables and version 0, bytes that are no database, and a
// version 1 file on which a migration fails halfway.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailCacheSetAside,
    ::testing::Values(
        Damaged{"VersionFive",
                [](const fs::path& p) {
                    make_file_at(p, 4, "");
                    sqlite3_cli(p, "PRAGMA user_version = 5;");
                }},
        Damaged{"ForeignSqlite",
                [](const fs::path& p) { sqlite3_cli(p, "CREATE TABLE notes(t TEXT);"); }},
        Damaged{"NotADatabase", [](const fs::path& p) { write_all(p, std::string(5000, 'z')); }},
        Damaged{"FailedMigration",
                [](const fs::path& p) {
                    // Version 1 without the tables that migration 2 needs to leave alone.
                    sqlite3_cli(p, "CREATE TABLE bodies(x); PRAGMA user_version = 1;");
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The main file is absent from the start. The leftovers beside it must still go, and the call must
// not create the main file.
TEST(MailCacheSchema, DiscardWithoutFileRemovesOnlyCompanions) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    for (const char* s : {".verworfen", "-wal", "-shm"})
        write_all(path.string() + s, "x");
    discard_file(path);
    for (const char* s : {".verworfen", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(path.string() + s)) << s;
    EXPECT_FALSE(fs::exists(path));
}

TEST(MailCacheSchema, ParentThatCannotBeCreatedFailsWithoutSettingAnythingAside) {
    TempDir dir;
    write_all(dir.path / "datei", "a file, not a directory");
    // A regular file stands where the directory should be, so creating the parent fails. That has
    // to come back as an I/O error, not be taken for damage to the cache.
    auto r = Sqlite::open(dir.path / "datei" / "postfach.sqlite", 1, 1);
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<StoreError::Io>(r.error().value));
}

TEST(MailCacheSchema, LockedFileIsNotSetAside) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        // The scope closes the cache before the other connection asks for its exclusive lock,
        // which an open cache could block.
        auto cache = open_cache(path);
        WriteBatch b;
        b.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
        ASSERT_TRUE(cache->write(b));
    }
    auto other = ostrel_store::sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read. The exclusive locking
    // mode, set before the file is first accessed, shuts them out as well.
    ASSERT_TRUE(other->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "INSERT INTO meta VALUES ('x', 'y');"));
    // Opening waits for the lock until this timeout runs out, so a short one keeps the test quick.
    auto r = Sqlite::open(path, 1, 1, {.busy_timeout = std::chrono::milliseconds(100)});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_transient()) << r.error().message();
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    ASSERT_TRUE(other->exec("ROLLBACK"));
    // In exclusive locking mode the lock outlives the transaction, so the rollback is not enough;
    // the connection must close before the cache can open again.
    other->close();
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    auto loaded = cache->load();
    ASSERT_TRUE(loaded.cache);
    EXPECT_EQ(loaded.cache->messages.size(), 1u);
}

// SQL that a file brings never runs: a trigger that would queue mail to send, or a view in place
// of one of our tables, is damage, whether it was in the file at open or planted while open.
TEST(MailCacheSchema, PlantedTriggerNeverQueuesMailAndTheFileIsSetAside) {
    const std::string planted =
        "CREATE TRIGGER plant AFTER INSERT ON messages BEGIN INSERT INTO outbox VALUES (99, " +
        sql_text(model::to_json_text(outbox_entry("a/m1"))) + "); END;";
    for (const bool while_open : {false, true}) {
        SCOPED_TRACE(while_open ? "planted while open" : "planted before open");
        TempDir dir;
        const auto path = dir.path / "postfach.sqlite";
        auto cache = open_cache(path);
        // Closes the cache so that the trigger is planted in a file nobody holds open; the
        // reopening below then finds it.
        if (!while_open)
            cache.reset();
        sqlite3_cli(path, planted);
        if (!while_open)
            cache = open_cache(path);
        ASSERT_TRUE(cache);
        WriteBatch b;
        b.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
        // A trigger found at open has already cost the file its place, so the write goes to the
        // new file and succeeds. One planted while open is met by the write, which reports damage;
        // the first load then replaces the file, and the second reads the empty new one.
        if (!while_open) {
            EXPECT_THAT(cache->write(b), test_support::HasValue());
        } else {
            EXPECT_THAT(cache->write(b),
                        test_support::FailsWith(testing::Property(&StoreError::is_damage, true)));
            auto first = cache->load(); // nothing unsent to carry: the file is set aside
            EXPECT_FALSE(first.cache);
            EXPECT_TRUE(first.reset);
        }
        auto loaded = cache->load();
        ASSERT_TRUE(loaded.cache);
        EXPECT_TRUE(loaded.cache->outbox.empty());
        EXPECT_EQ(q(path, "SELECT COUNT(*) FROM outbox;"), "0\n");
        // The set-aside file still has the trigger and an empty outbox, which shows that it did
        // not fire there either.
        EXPECT_EQ(q(cache->set_aside_path(), "SELECT name FROM sqlite_schema WHERE type = "
                                             "'trigger'; SELECT COUNT(*) FROM outbox;"),
                  "plant\n0\n");
    }
}

TEST(MailCacheSchema, RecursiveViewInPlaceOfATableIsNeverReadAndTheFileIsSetAside) {
    ostrel_store::test::StepBound bound; // without the fix, the load would read forever
    // The recursion has no limit, so the view yields rows 0, 1, 2 and so on without end, each a
    // well-formed queued operation.
    const std::string view = "DROP TABLE outbox; CREATE VIEW outbox(seq, json) AS "
                             "WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r) "
                             "SELECT n, " +
                             sql_text(model::to_json_text(outbox_entry("a/m1"))) + " FROM r;";
    for (const bool while_open : {false, true}) {
        SCOPED_TRACE(while_open ? "planted while open" : "planted before open");
        TempDir dir;
        const auto path = dir.path / "postfach.sqlite";
        auto cache = open_cache(path);
        WriteBatch b;
        // This draft is unsent mail written before the planting. It gives the load something to
        // carry, so even with the view planted while open the first load returns a cache, along
        // with `reset`.
        b.outgoing_changes = {{Id("a/~1"), draft("Entwurf")}};
        ASSERT_TRUE(cache->write(b));
        if (!while_open)
            cache.reset();
        sqlite3_cli(path, view);
        if (!while_open)
            cache = open_cache(path);
        ASSERT_TRUE(cache);
        auto loaded = cache->load();
        ASSERT_TRUE(loaded.cache);
        EXPECT_TRUE(loaded.cache->outbox.empty());
        // Found at open or while open, the damage still carries the unsent mail of the tables
        // that are ours.
        EXPECT_EQ(loaded.cache->outgoing.size(), 1u);
        EXPECT_TRUE(loaded.reset);
        EXPECT_EQ(q(cache->set_aside_path(), "SELECT type FROM sqlite_schema WHERE name = "
                                             "'outbox';"),
                  "view\n");
        EXPECT_EQ(q(path, "SELECT type FROM sqlite_schema WHERE name = 'outbox';"), "table\n");
    }
    EXPECT_LT(ostrel_store::test::StepBound::ticks.load(), 1000);
}

// A file set aside when it is opened keeps its unsent mail as a damaged load does: the drafts,
// queued sends and queued operations that still read come along into the new file.
TEST(MailCacheSchema, FileSetAsideAtOpenCarriesItsUnsentMail) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        auto cache = open_cache(path);
        WriteBatch b;
        b.message_changes = {{Id("a/m1"), message("a/m1")}};
        b.outgoing_changes = {{Id("a/~3"), draft("Entwurf")}};
        // The send state has the same id as the draft above, so both records of one queued send
        // have to come across.
        b.delivery_changes = {{Id("a/~3"), SendState{ostrel_core::store::send_state::Sending{}}}};
        b.outbox_added = {{4, outbox_entry("a/m1")}};
        ASSERT_TRUE(cache->write(b));
    }
    // An index the schema does not declare is enough for the file to be rejected, even though its
    // rows all still read.
    sqlite3_cli(path, "CREATE INDEX foreign_index ON messages(json);");
    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    auto loaded = cache->load();
    EXPECT_TRUE(loaded.reset);
    ASSERT_TRUE(loaded.cache);
    EXPECT_TRUE(loaded.cache->messages.empty());
    ASSERT_EQ(loaded.cache->outgoing.size(), 1u);
    EXPECT_EQ(loaded.cache->outgoing[0].second, draft("Entwurf"));
    EXPECT_EQ(loaded.cache->delivery.size(), 1u);
    ASSERT_EQ(loaded.cache->outbox.size(), 1u);
    EXPECT_EQ(loaded.cache->outbox[0].first, 4);
    // The message is not carried over but counted as dropped, one row of `messages`; the draft,
    // its send state and the queued operation do not appear here because they came along.
    EXPECT_EQ(loaded.dropped, (std::vector<DroppedRows>{{"messages", 1}}));
    // The next load reads the new file as it is.
    auto again = cache->load();
    EXPECT_FALSE(again.reset);
    ASSERT_TRUE(again.cache);
    EXPECT_EQ(again.cache->outgoing.size(), 1u);
    EXPECT_EQ(q(cache->set_aside_path(), "SELECT name FROM sqlite_schema WHERE name = "
                                         "'foreign_index';"),
              "foreign_index\n");
}
