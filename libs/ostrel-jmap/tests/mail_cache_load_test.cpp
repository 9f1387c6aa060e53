/*
 * Checks what the SQLite mail cache gives back on load, which damage makes it set its file aside,
 * and which unsent mail comes along into the new file. The damage tests fill or create a file
 * through one backend, change it from outside with SQL or by editing bytes, and load it again. The
 * result then tells the loaded rows, whether the file was replaced, the error and the rows
 * dropped. Other tests cover single reads of bodies and attachments, the size on disk, and a
 * backend that could not reopen its file.
 */
#include "persist_records.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace persist_test;
namespace fs = std::filesystem;
using namespace ostrel_jmap::persist::sqlite;

namespace {

// Puts one or two rows into each kind of record the cache keeps. The expected counts in the tests
// below, above all the list of dropped rows, follow from these numbers and must change along with
// them.
WriteBatch full_state() {
    WriteBatch b;
    // The wipe clears what the cache held before the rows of the same batch go in, so the batch
    // describes the complete contents.
    b.wipe = true;
    sync::SyncProgress p;
    p.messages = "m-state";
    p.progress[Id("a/f1")] = {3, false};
    b.structure = Structure{{account("a"), account("b")},
                            {folder("a/f1"), folder("a/f2")},
                            {{Id("a"), p}},
                            {{Id("a/~o1"), Id("a/F9")}},
                            42};
    b.message_changes = {{Id("a/m1"), message("a/m1")}, {Id("a/m2"), message("a/m2")}};
    // `a/~5` is the unsent draft, and the same id ties together its send state, its server id and
    // its body further down.
    b.outgoing_changes = {{Id("a/~5"), draft("Entwurf")}};
    b.delivery_changes = {{Id("a/~5"), SendState{ostrel_core::store::send_state::Sending{}}}};
    b.server_id_changes = {{Id("a/~5"), Id("a/S5")}};
    // Added as 7 and then 2, while a load has to return them by number, 2 first.
    b.outbox_added = {{7, outbox_entry("a/m1")}, {2, outbox_entry("a/m2")}};
    b.body_writes = {{Id("a/m1"), body("eins")}, {Id("a/~5"), body("abgeleitet")}};
    return b;
}

} // namespace

TEST(MailCacheLoad, ReturnsWhatWasWritten) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    ASSERT_TRUE(cache->write(full_state()));
    // The stale row is added by SQL because the batch writes bodies as fresh ones. A load lists
    // its id apart from the usable bodies, and a lookup gives nothing for it.
    sqlite3_cli(path, "INSERT INTO bodies(id, size, used, stale, json) VALUES "
                      "('a/m2', 2, 1, 1, '{}');");
    auto r = cache->load();
    ASSERT_TRUE(r.cache);
    EXPECT_FALSE(r.reset);
    const LoadedCache& c = *r.cache;
    EXPECT_EQ(c.accounts, (std::vector<Account>{account("a"), account("b")}));
    ASSERT_EQ(c.folders.size(), 2u);
    EXPECT_EQ(c.folders[1], folder("a/f2"));
    ASSERT_EQ(c.sync.count(Id("a")), 1u);
    EXPECT_EQ(c.sync.at(Id("a")), full_state().structure->sync.at(Id("a")));
    EXPECT_EQ(c.folder_ids.at(Id("a/~o1")), "a/F9");
    EXPECT_EQ(c.next_local, 42u);
    EXPECT_EQ(c.messages.size(), 2u);
    // The order of loaded messages is not something to rely on, so a copy is sorted by id before
    // it is compared.
    std::vector<Message> messages = c.messages;
    std::ranges::sort(messages, {}, [](const Message& m) { return m.id; });
    EXPECT_EQ(messages, (std::vector<Message>{message("a/m1"), message("a/m2")}));
    // The messages of one folder share one buffer for its id.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].folder.same_buffer(messages[1].folder));
    // For a message's body the load returns just the id, and the content is read later through
    // `body()`. The draft's body is missing from this list because it comes back whole in
    // `derived_bodies`.
    EXPECT_EQ(c.body_ids, (std::vector<Id>{Id("a/m1")}));
    EXPECT_EQ(c.stale_body_ids, (std::vector<Id>{Id("a/m2")}));
    ASSERT_EQ(c.derived_bodies.size(), 1u);
    EXPECT_EQ(c.derived_bodies[0].second, body("abgeleitet"));
    ASSERT_EQ(c.outgoing.size(), 1u);
    EXPECT_EQ(c.outgoing[0].second, draft("Entwurf"));
    EXPECT_EQ(c.delivery.size(), 1u);
    EXPECT_EQ(c.server_ids, (std::vector<std::pair<Id, Id>>{{Id("a/~5"), Id("a/S5")}}));
    ASSERT_EQ(c.outbox.size(), 2u);
    EXPECT_EQ(c.outbox[0].first, 2);
    EXPECT_EQ(c.outbox[1].first, 7);

    EXPECT_EQ(cache->body("a/m1"), body("eins"));
    EXPECT_EQ(cache->body("a/~5"), body("abgeleitet"));
    EXPECT_FALSE(cache->body("a/m2")); // stale
    EXPECT_FALSE(cache->body("a/none"));
}

TEST(MailCacheLoad, UndecodableRowSetsTheFileAsideButCarriesUnsentMail) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        // The inner scope closes this backend before the rows are damaged, so the load below works
        // on a newly opened file.
        auto cache = open_cache(path);
        ASSERT_TRUE(cache->write(full_state()));
    }
    // One bad row each among the messages, the outbox and the drafts. The last two show that the
    // salvage skips an unsent row it cannot decode and still takes its neighbours.
    sqlite3_cli(path, "INSERT INTO messages VALUES ('a/bad', '{not json');"
                      "INSERT INTO outbox VALUES (9, '{\"write\":null}');"
                      "INSERT INTO outgoing VALUES ('a/~6', '[]');");
    auto cache = open_cache(path);
    auto r = cache->load();
    EXPECT_TRUE(r.reset);
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(std::holds_alternative<StoreError::Corrupt>(r.error->value));
    EXPECT_TRUE(fs::exists(cache->set_aside_path()));
    ASSERT_TRUE(r.cache);
    // Accounts and messages are not carried over. What comes along is the outbox, the drafts with
    // their send states, and the counter for local ids.
    EXPECT_TRUE(r.cache->accounts.empty() && r.cache->messages.empty());
    // Entries 2 and 7 survive; the undecodable 9 does not.
    ASSERT_EQ(r.cache->outbox.size(), 2u);
    EXPECT_EQ(r.cache->outbox[0].first, 2);
    EXPECT_EQ(r.cache->outgoing.size(), 1u);
    EXPECT_EQ(r.cache->delivery.size(), 1u);
    EXPECT_EQ(r.cache->next_local, 42u);
    // Tables that are not carried count all their rows: `messages` has the two written and the bad
    // one, which makes 3. For `outgoing` and `outbox` the 1 is just the undecodable row. The send
    // states lost nothing and so have no entry.
    const std::vector<DroppedRows> dropped = {{"accounts", 2},   {"folders", 2},  {"sync", 1},
                                              {"folder_ids", 1}, {"messages", 3}, {"server_ids", 1},
                                              {"bodies", 2},     {"outgoing", 1}, {"outbox", 1}};
    EXPECT_EQ(r.dropped, dropped);

    // The new file holds the carried rows; the next load reads them without a reset.
    auto again = cache->load();
    EXPECT_FALSE(again.reset);
    ASSERT_TRUE(again.cache);
    EXPECT_EQ(again.cache->outbox.size(), 2u);
    EXPECT_EQ(again.cache->outgoing.size(), 1u);
    EXPECT_EQ(again.cache->next_local, 42u);
    EXPECT_EQ(q(path, "PRAGMA user_version;"), "4\n");
}

// A message row that is no text or not UTF-8 is damage of the file, as any text column; one
// that is text but not the record is an undecodable row. Both set the file aside.
TEST(MailCacheLoad, MessageRowThatDoesNotReadFailsAsItsKindOfDamage) {
    struct Case {
        const char* row;
        bool undecodable;
    };
    // The first value is a blob and not text, the second is text with the byte FF, which never
    // occurs in UTF-8. The last two are valid JSON, but one lacks members of a message and the
    // other is a list.
    for (const Case& c :
         {Case{"X'7B7D'", false}, Case{"CAST(X'7B2269223A22FF227D' AS TEXT)", false},
          Case{"'{\"id\":\"a/x\"}'", true}, Case{"'[1]'", true}}) {
        TempDir dir;
        const auto path = dir.path / "postfach.sqlite";
        {
            auto cache = open_cache(path);
            ASSERT_TRUE(cache->write(full_state()));
        }
        sqlite3_cli(path, std::string("INSERT INTO messages VALUES ('a/bad', ") + c.row + ");");
        auto r = open_cache(path)->load();
        EXPECT_TRUE(r.reset) << c.row;
        ASSERT_TRUE(r.error) << c.row;
        EXPECT_TRUE(r.error->is_damage()) << c.row;
        // Both kinds count as damage, but Corrupt stands for the undecodable row alone. A column
        // that cannot be read as text has to arrive as a different error.
        EXPECT_EQ(std::holds_alternative<StoreError::Corrupt>(r.error->value), c.undecodable)
            << c.row;
        ASSERT_TRUE(r.cache) << c.row;
        EXPECT_EQ(r.cache->outgoing.size(), 1u) << c.row;
    }
}

// New local ids must not take the id of a carried draft, also when the stored counter is gone.
TEST(MailCacheLoad, UnreadableLocalCounterIsRaisedPastTheCarriedIds) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        auto cache = open_cache(path);
        WriteBatch b;
        // The carried ids end in 7, 12 and 9 and come from three places: a draft, the target of a
        // queued copy and a queued new folder. The highest is 12, and that is the counter expected
        // below.
        b.outgoing_changes = {{Id("a/~7"), draft("Entwurf")}};
        b.delivery_changes = {{Id("a/~7"), SendState{ostrel_core::store::send_state::Sending{}}}};
        sync::OutboxEntry copy;
        copy.write = model::message_op::Copy{Id("b/~12"), Id("b/m1"), Id("b/f1")};
        sync::OutboxEntry create;
        create.write = model::message_op::Folder{model::folder_op::Create{Id("a/~o9"), {}, "Neu"}};
        // The batch has no structure and thus no counter of its own, so the unreadable one can be
        // added as a new row afterwards.
        b.outbox_added = {{0, copy}, {1, create}};
        ASSERT_TRUE(cache->write(b));
    }
    sqlite3_cli(path, "INSERT INTO meta VALUES ('next_local', 'kaputt');");
    auto cache = open_cache(path);
    auto r = cache->load();
    EXPECT_TRUE(r.reset);
    ASSERT_TRUE(r.cache);
    EXPECT_EQ(r.cache->outgoing.size(), 1u);
    EXPECT_EQ(r.cache->outbox.size(), 2u);
    EXPECT_EQ(r.cache->next_local, 12u);
    // The raised counter must be in the new file as well and not just in the result, or the next
    // start would hand out used numbers again.
    EXPECT_EQ(q(path, "SELECT value FROM meta WHERE key = 'next_local';"), "12\n");
}

TEST(MailCacheLoad, DamagedFileWithoutUnsentMailLoadsAsNothing) {
    struct Case {
        const char* name;
        const char* sql;
    };
    // The outbox row with the negative number is unsent mail in name, but it cannot be read, so
    // this case also has nothing to carry.
    for (const Case& k :
         {Case{"negative seq", "INSERT INTO outbox VALUES (-1, '{}');"},
          Case{"folder id a number", "INSERT INTO folder_ids VALUES ('a/f', 5);"},
          Case{"bad progress", "INSERT INTO sync VALUES ('a', "
                               "'{\"progress\":[[\"f1\",{\"fetched\":-1}]]}');"},
          Case{"folder id not a string", "INSERT INTO folder_ids VALUES ('a/f', '{}');"},
          Case{"invalid utf-8", "INSERT INTO messages VALUES ('a/x', CAST(x'ff' AS TEXT));"}}) {
        TempDir dir;
        const auto path = dir.path / "postfach.sqlite";
        // The backend is a temporary that closes at the end of this statement. It leaves behind an
        // empty file with its tables for the SQL below.
        open_cache(path);
        sqlite3_cli(path, k.sql);
        auto cache = open_cache(path);
        auto r = cache->load();
        // With nothing salvaged the result has no cache at all. The second load differs: it reads
        // the new file without trouble and returns a cache that is present but empty.
        EXPECT_FALSE(r.cache) << k.name;
        EXPECT_TRUE(r.reset) << k.name;
        EXPECT_TRUE(fs::exists(cache->set_aside_path())) << k.name;
        auto again = cache->load();
        ASSERT_TRUE(again.cache) << k.name;
        EXPECT_TRUE(again.cache->empty()) << k.name;
    }
}

TEST(MailCacheLoad, ListsComeBackInPositionOrderWhateverTheInsertOrder) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    open_cache(path);
    std::string sql;
    for (const char* id : {"c", "a", "b"}) {
        // The position comes from the letter: `c` is 2, `a` is 0 and `b` is 1. Rows go in as c, a,
        // b, so returning them in insert order would fail the test.
        const std::string position = std::to_string(*id - 'a');
        // The record's JSON is placed between single quotes in the SQL, so the test records must
        // not contain one.
        sql += "INSERT INTO accounts VALUES (" + position + ", '" +
               model::to_json_text(account(id)) + "');";
        sql += "INSERT INTO folders VALUES (" + position + ", '" +
               model::to_json_text(folder(std::string("a/") + id)) + "');";
    }
    sqlite3_cli(path, sql);
    auto r = open_cache(path)->load();
    ASSERT_TRUE(r.cache);
    EXPECT_EQ(r.cache->accounts, (std::vector<Account>{account("a"), account("b"), account("c")}));
    EXPECT_EQ(r.cache->folders,
              (std::vector<model::FolderEntry>{folder("a/a"), folder("a/b"), folder("a/c")}));
}

TEST(MailCacheLoad, AttachmentReadStampsTheRowAndRaisesTheTick) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    WriteBatch b;
    // The length 4 is given explicitly because the data starts with a zero byte, at which a plain
    // C string would end.
    b.attachment_writes.push_back({"att", Id("a/m1"), bytes(std::string_view("\x00\x01zz", 4)), 4});
    ASSERT_TRUE(cache->write(b));
    // A lookup that finds nothing must not move the tick: it still stands at the 1 left by the
    // write. The hit below raises it to 2 and stamps the row with the same 2.
    EXPECT_FALSE(cache->attachment("a/m1", "other"));
    EXPECT_EQ(q(path, "SELECT value FROM meta WHERE key = 'tick';"), "1\n");
    auto data = cache->attachment("a/m1", "att");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, bytes(std::string_view("\x00\x01zz", 4)));
    EXPECT_EQ(q(path, "SELECT value FROM meta WHERE key = 'tick'; SELECT used FROM attachments;"),
              "2\n2\n");
}

TEST(MailCacheLoad, UndecodableBodyGivesNothingAndStaysInTheFile) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    sqlite3_cli(path, "INSERT INTO bodies(id, size, used, json) VALUES ('a/m', 3, 1, '[1]');");
    // A single lookup treats a row it cannot decode as absent. Unlike a load, it neither replaces
    // the file nor deletes the row.
    EXPECT_FALSE(cache->body("a/m"));
    EXPECT_EQ(q(path, "SELECT COUNT(*) FROM bodies;"), "1\n");
}

TEST(MailCacheLoad, SizeCountsFileAndWalOnly) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    // The WAL file exists while the backend is open. The `-shm` file next to it is left out of the
    // sum.
    const auto expected = fs::file_size(path) + fs::file_size(path.string() + "-wal");
    EXPECT_EQ(cache->size(), expected);
    // This destroys the backend and so closes the file, unlike `cache->reset()` in other tests,
    // which starts a new file. Some of the files removed next may already be gone, which
    // `fs::remove` accepts.
    cache.reset();
    for (const char* s : {"", "-wal", "-shm"})
        fs::remove(path.string() + s);
    // Built around a connection that was never opened, as `size()` asks the file system alone.
    // Missing files count as zero and are no error.
    auto gone = Sqlite(path, 1, 1, {}, ostrel_store::sqlite::Connection());
    EXPECT_EQ(gone.size(), 0u);
}

TEST(MailCacheLoad, FailedResetLeavesTheBackendClosed) {
    TempDir dir;
    const auto sub = dir.path / "sub";
    auto cache = open_cache(sub / "postfach.sqlite");
    ASSERT_TRUE(cache);
    // The directory goes away and a plain file takes its name: nothing can be opened there.
    fs::rename(sub, dir.path / "moved");
    write_all(sub, "not a directory");
    auto r = cache->reset();
    ASSERT_FALSE(r);
    // After the failed reset the object stays usable but closed: a write reports Closed, and the
    // lookups return nothing instead of touching a dead connection.
    EXPECT_FALSE(cache->is_open());
    auto w = cache->write(WriteBatch{});
    ASSERT_FALSE(w);
    EXPECT_TRUE(std::holds_alternative<StoreError::Closed>(w.error().value));
    EXPECT_FALSE(cache->body("a/m"));
    EXPECT_FALSE(cache->attachment("a/m", "x"));
}

TEST(MailCacheLoad, ClosedBackendThatFindsADamagedFileReportsTheReset) {
    TempDir dir;
    const auto sub = dir.path / "sub";
    auto cache = open_cache(sub / "postfach.sqlite");
    ASSERT_TRUE(cache);
    fs::rename(sub, dir.path / "moved");
    write_all(sub, "not a directory");
    ASSERT_FALSE(cache->reset());
    // The directory is back, but the file in it is 5000 letters and no database. The closed
    // backend has to open it on its own during the load and meets the damage there.
    fs::remove(sub);
    fs::create_directory(sub);
    write_all(sub / "postfach.sqlite", std::string(5000, 'z'));
    auto r = cache->load();
    ASSERT_TRUE(r.cache);
    // The cache is present and empty, since the load goes on with the new file. `reset` must still
    // be true, or the caller would not learn that an existing file was set aside.
    EXPECT_TRUE(r.cache->empty());
    EXPECT_TRUE(r.reset);
    EXPECT_TRUE(fs::exists(cache->set_aside_path()));
    EXPECT_TRUE(cache->is_open());
}

TEST(MailCacheLoad, KeptStatementsHoldNoReadAndSurviveCompactionAndReset) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    WriteBatch b;
    b.body_writes = {{Id("a/m1"), body("eins")}};
    ASSERT_TRUE(cache->write(b));
    // The first lookup leaves a prepared statement behind for later ones. The steps below put a
    // wipe and a reset between lookups to show that the next one neither sees old rows nor runs on
    // a closed connection.
    EXPECT_EQ(cache->body("a/m1"), body("eins"));
    WriteBatch wipe;
    wipe.wipe = true;
    ASSERT_TRUE(cache->write(wipe));
    // A lookup left open would keep the checkpoint from truncating the WAL.
    EXPECT_EQ(fs::file_size(path.string() + "-wal"), 0u);
    EXPECT_FALSE(cache->body("a/m1"));
    ASSERT_TRUE(cache->write(b));
    EXPECT_EQ(cache->body("a/m1"), body("eins"));
    // The reset replaces the file and its connection, so a statement kept from before cannot be
    // used again.
    ASSERT_TRUE(cache->reset());
    EXPECT_FALSE(cache->body("a/m1"));
    ASSERT_TRUE(cache->write(b));
    EXPECT_EQ(cache->body("a/m1"), body("eins"));
}

// A damaged page in the middle of the unsent mail does not end the salvage: every draft that
// can still be read comes along, and the drafts of the damaged page are counted as dropped.
TEST(MailCacheLoad, SalvageReadsPastADamagedPageAndCountsWhatItLost) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    // Each subject carries 300 characters of padding, so 300 drafts spread over many pages and a
    // single page holds few of them.
    constexpr int kDrafts = 300;
    auto subject = [](int i) {
        // The hyphen after the number ends it for the search below: looking for draft 15 must not
        // find draft 150.
        return "Entwurf-" + std::to_string(i) + "-" + std::string(300, 'x');
    };
    {
        auto cache = open_cache(path);
        WriteBatch b;
        for (int i = 0; i < kDrafts; ++i)
            b.outgoing_changes.emplace_back(Id("a/~" + std::to_string(i)), draft(subject(i)));
        b.outbox_added = {{1, outbox_entry("a/m1")}};
        ASSERT_TRUE(cache->write(b));
    }
    // Leaving WAL mode moves all content into the main file, so the bytes read and changed below
    // are complete. It needs the backend closed, hence the scope above.
    ASSERT_EQ(q(path, "PRAGMA journal_mode = DELETE;"), "delete\n");
    const std::size_t page = std::stoul(q(path, "PRAGMA page_size;"));

    // Blank the page that holds the middle draft; note every draft stored on it.
    std::string file = read_all(path);
    const std::size_t at = file.find("\"Entwurf-150-");
    ASSERT_NE(at, std::string::npos);
    // Pages start at multiples of the page size, and the integer division rounds down to one: with
    // pages of 4096 bytes, position 10000 gives 8192.
    const std::size_t start = at / page * page;
    std::set<int> lost;
    for (int i = 0; i < kDrafts; ++i) {
        const std::size_t where = file.find("\"Entwurf-" + std::to_string(i) + "-");
        ASSERT_NE(where, std::string::npos);
        if (where >= start && where < start + page)
            lost.insert(i);
    }
    ASSERT_FALSE(lost.empty());
    // Keeps the test meaningful: the damage has to hit some drafts but leave by far the larger
    // part readable.
    ASSERT_LT(lost.size(), 50u);
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(start),
              file.begin() + static_cast<std::ptrdiff_t>(start + page), '\0');
    write_all(path, file);

    auto cache = open_cache(path);
    ASSERT_TRUE(cache);
    auto r = cache->load();
    EXPECT_TRUE(r.reset);
    ASSERT_TRUE(r.cache);
    std::set<int> carried;
    for (const auto& [id, d] : r.cache->outgoing) {
        // Cuts off the three characters `a/~` to get the draft's number back, so `a/~42` gives 42.
        const int i = std::stoi(std::string(id.view().substr(3)));
        EXPECT_EQ(d, draft(subject(i)));
        carried.insert(i);
    }
    // Together with the loop below this shows that each draft is either carried or on the blanked
    // page: none is lost beyond the damage and none is made up.
    EXPECT_EQ(carried.size() + lost.size(), static_cast<std::size_t>(kDrafts));
    for (int i : lost)
        EXPECT_FALSE(carried.count(i)) << i;
    EXPECT_EQ(r.cache->outbox.size(), 1u);
    const auto dropped = std::find_if(r.dropped.begin(), r.dropped.end(),
                                      [](const DroppedRows& d) { return d.table == "outgoing"; });
    ASSERT_NE(dropped, r.dropped.end());
    // The count must match the drafts found on the page beforehand, although their rows can no
    // longer be read one by one.
    EXPECT_EQ(*dropped, (DroppedRows{"outgoing", lost.size(), false}));

    // The new file holds what was carried.
    auto again = cache->load();
    EXPECT_FALSE(again.reset);
    ASSERT_TRUE(again.cache);
    EXPECT_EQ(again.cache->outgoing.size(), carried.size());
}
