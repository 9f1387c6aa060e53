#include "persist_records.hpp"

#include <gtest/gtest.h>

using namespace persist_test;
namespace fs = std::filesystem;
using namespace ostrel_jmap::persist::sqlite;

namespace {

WriteBatch with_bodies(std::vector<std::pair<std::string, std::string>> bodies) {
    WriteBatch b;
    for (auto& [id, text] : bodies)
        b.body_writes.emplace_back(Id(id), body(text));
    return b;
}

std::string tick(const fs::path& path) {
    return q(path, "SELECT value FROM meta WHERE key = 'tick';");
}

} // namespace

TEST(MailCacheWrite, EmptyBatchLeavesTickAndTouchedOnlyRaisesItOnce) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    ASSERT_TRUE(cache->write(with_bodies({{"a/m1", "x"}, {"a/m2", "y"}})));
    EXPECT_EQ(tick(path), "1\n");
    ASSERT_TRUE(cache->write(WriteBatch{}));
    EXPECT_EQ(tick(path), "1\n");
    WriteBatch touch;
    touch.touched = {Id("a/m2"), Id("a/absent")};
    auto r = cache->write(touch);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(tick(path), "2\n");
    EXPECT_EQ(q(path, "SELECT id, used FROM bodies ORDER BY id;"), "a/m1|1\na/m2|2\n");
}

TEST(MailCacheWrite, OneBatchIsOneTransaction) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    WriteBatch first;
    first.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
    ASSERT_TRUE(cache->write(first));

    // A negative sequence number late in the batch undoes everything before it.
    WriteBatch bad = with_bodies({{"a/m2", "body"}});
    bad.message_changes.emplace_back(Id("a/m2"), message("a/m2"));
    bad.message_changes.emplace_back(Id("a/m1"), std::nullopt);
    bad.outgoing_changes.emplace_back(Id("a/~1"), draft("d"));
    bad.outbox_added.emplace_back(0, outbox_entry("a/m2"));
    bad.outbox_added.emplace_back(-1, outbox_entry("a/m2"));
    auto r = cache->write(bad);
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<StoreError::Corrupt>(r.error().value));
    EXPECT_EQ(q(path, "SELECT id FROM messages; SELECT COUNT(*) FROM outgoing, outbox, bodies;"),
              "a/m1\n0\n");
    EXPECT_EQ(tick(path), "");

    // A row that the file refuses (here by a trigger) rolls the batch back as well.
    sqlite3_cli(path, "CREATE TRIGGER refuse BEFORE INSERT ON outbox BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END;");
    WriteBatch refused;
    refused.message_changes.emplace_back(Id("a/m3"), message("a/m3"));
    refused.outbox_added.emplace_back(5, outbox_entry("a/m3"));
    ASSERT_FALSE(cache->write(refused));
    EXPECT_EQ(q(path, "SELECT id FROM messages;"), "a/m1\n");
    EXPECT_FALSE(fs::exists(cache->set_aside_path()));
}

TEST(MailCacheWrite, EvictionRemovesLeastRecentlyUsedUntilWithinBudget) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    open_cache(path);
    sqlite3_cli(path, "INSERT INTO bodies(id, size, used, json) VALUES ('a/1', 60, 1, '{}'),"
                      "('a/2', 50, 1, '{}'), ('a/3', 30, 2, '{}');");
    auto c = open_connection(path);
    ASSERT_TRUE(c);
    auto removed = evict(*c, "bodies", "1", 100);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->size(), 1u);
    EXPECT_EQ((*removed)[0], "a/1");
    EXPECT_EQ(q(path, "SELECT id FROM bodies ORDER BY id;"), "a/2\na/3\n");
    auto none = evict(*c, "bodies", "1", 100);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(MailCacheWrite, BudgetEvictsOldLeastUsedBodiesButNeverDerivedOnes) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    // Each body's JSON is a little over 100 bytes; the budget holds two of them.
    const std::string text(90, 'b');
    const std::uint64_t one = model::to_json_text(body(text)).size();
    auto cache = open_cache(path, 2 * one, 1 << 20);
    WriteBatch b1 = with_bodies({{"a/old1", text}, {"a/~derived", text}});
    b1.received = {{Id("a/old1"), 100}, {Id("a/~derived"), 100}};
    ASSERT_TRUE(cache->write(b1));
    WriteBatch b2 = with_bodies({{"a/old2", text}, {"a/new", text}});
    b2.received = {{Id("a/old2"), 200}, {Id("a/new"), 5000}};
    ASSERT_TRUE(cache->write(b2)); // no cutoff: nothing is evicted
    EXPECT_EQ(q(path, "SELECT COUNT(*) FROM bodies;"), "4\n");

    WriteBatch b3 = with_bodies({{"a/old3", text}}); // no received time: counts as 0
    b3.cutoff = 1000;
    auto evicted = cache->write(b3);
    ASSERT_TRUE(evicted);
    // Candidates: old1 (used 1), old2 (used 2), old3 (used 3); one must go, the oldest use.
    ASSERT_EQ(evicted->size(), 1u);
    EXPECT_EQ((*evicted)[0], "a/old1");
    EXPECT_EQ(q(path, "SELECT id FROM bodies ORDER BY id;"), "a/new\na/old2\na/old3\na/~derived\n");

    // Even a budget of zero never touches the derived body or the one inside the window.
    auto tight = open_cache(dir.path / "zwei.sqlite", 0, 1 << 20);
    WriteBatch b4 = with_bodies({{"a/~d", text}, {"a/x", text}, {"a/inside", text}});
    b4.received = {{Id("a/inside"), 5000}};
    b4.cutoff = 1000;
    auto ev = tight->write(b4);
    ASSERT_TRUE(ev);
    ASSERT_EQ(ev->size(), 1u);
    EXPECT_EQ((*ev)[0], "a/x");
}

TEST(MailCacheWrite, AttachmentBudgetIsTheLargestSingleAttachment) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path, 1 << 20, 10);
    WriteBatch b;
    b.attachment_writes.push_back({"att1", Id("a/m1"), bytes("0123456789"), 10});
    b.attachment_writes.push_back({"att2", Id("a/m1"), bytes("0123456789X"), 11});
    ASSERT_TRUE(cache->write(b));
    EXPECT_EQ(q(path, "SELECT attachment, size FROM attachments;"), "att1|10\n");
    // A second one pushes the total over the budget: the least recently used goes.
    WriteBatch b2;
    b2.attachment_writes.push_back({"att3", Id("a/m2"), bytes("abc"), 3});
    ASSERT_TRUE(cache->write(b2));
    EXPECT_EQ(q(path, "SELECT attachment FROM attachments;"), "att3\n");
}

TEST(MailCacheWrite, RemovedMessageTakesItsAttachmentsButNotItsBody) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    WriteBatch b = with_bodies({{"a/m1", "x"}});
    b.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
    b.attachment_writes.push_back({"att", Id("a/m1"), bytes("data"), 4});
    ASSERT_TRUE(cache->write(b));
    WriteBatch del;
    del.message_changes.emplace_back(Id("a/m1"), std::nullopt);
    ASSERT_TRUE(cache->write(del));
    EXPECT_EQ(q(path, "SELECT COUNT(*) FROM messages; SELECT COUNT(*) FROM attachments; "
                      "SELECT COUNT(*) FROM bodies;"),
              "0\n0\n1\n");
}

TEST(MailCacheWrite, ClearKeepsDerivedBodiesAndWipeEmptiesEverything) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    WriteBatch b = with_bodies({{"a/m1", "geheim"}, {"a/~1", "entwurf"}});
    b.structure = Structure{{account("a")}, {folder("a/f")}, {}, {{Id("a/~o1"), Id("a/F1")}}, 7};
    b.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
    b.attachment_writes.push_back({"att", Id("a/m1"), bytes("data"), 4});
    b.outbox_added.emplace_back(0, outbox_entry("a/m1"));
    ASSERT_TRUE(cache->write(b));
    EXPECT_EQ(q(path, "SELECT json FROM folder_ids; SELECT value FROM meta WHERE key = "
                      "'next_local';"),
              "\"a/F1\"\n7\n");

    WriteBatch clear;
    clear.clear = true;
    ASSERT_TRUE(cache->write(clear));
    EXPECT_EQ(q(path, "SELECT id FROM bodies; SELECT COUNT(*) FROM attachments;"), "a/~1\n0\n");

    // The sign-out wipe: every table empty, the set-aside copy gone, the WAL truncated.
    write_all(cache->set_aside_path(), "old");
    WriteBatch wipe;
    wipe.wipe = true;
    ASSERT_TRUE(cache->write(wipe));
    EXPECT_EQ(q(path, "SELECT (SELECT COUNT(*) FROM meta) + (SELECT COUNT(*) FROM accounts) + "
                      "(SELECT COUNT(*) FROM folders) + (SELECT COUNT(*) FROM folder_ids) + "
                      "(SELECT COUNT(*) FROM messages) + (SELECT COUNT(*) FROM outbox) + "
                      "(SELECT COUNT(*) FROM bodies) + (SELECT COUNT(*) FROM attachments);"),
              "0\n");
    EXPECT_FALSE(fs::exists(cache->set_aside_path()));
    EXPECT_EQ(fs::file_size(path.string() + "-wal"), 0u);
    // secure_delete: the wiped text is not left in the file.
    EXPECT_EQ(read_all(path).find("geheim"), std::string::npos);
    EXPECT_EQ(q(path, "PRAGMA user_version;"), "4\n");
}

TEST(MailCacheWrite, WipeEmptiesEveryTableAndRestartsTheUseCounter) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache = open_cache(path);
    sync::SyncProgress progress;
    progress.folders = "s";
    WriteBatch full = with_bodies({{"a/m1", "x"}, {"a/~1", "y"}});
    full.structure = Structure{
        {account("a")}, {folder("a/f")}, {{Id("a"), progress}}, {{Id("a/~o1"), Id("a/F")}}, 3};
    full.message_changes = {{Id("a/m1"), message("a/m1")}};
    full.outgoing_changes = {{Id("a/~1"), draft("d")}};
    full.delivery_changes = {{Id("a/~1"), SendState{ostrel_core::store::send_state::Sending{}}}};
    full.server_id_changes = {{Id("a/~1"), Id("a/S1")}};
    full.outbox_added = {{0, outbox_entry("a/m1")}};
    full.attachment_writes.push_back({"att", Id("a/m1"), bytes("data"), 4});
    ASSERT_TRUE(cache->write(full));
    ASSERT_TRUE(cache->write(with_bodies({{"a/m2", "z"}})));
    EXPECT_EQ(tick(path), "2\n");

    const std::string counts =
        "SELECT (SELECT COUNT(*) FROM meta), (SELECT COUNT(*) FROM accounts), "
        "(SELECT COUNT(*) FROM folders), (SELECT COUNT(*) FROM sync), "
        "(SELECT COUNT(*) FROM folder_ids), (SELECT COUNT(*) FROM messages), "
        "(SELECT COUNT(*) FROM outgoing), (SELECT COUNT(*) FROM delivery), "
        "(SELECT COUNT(*) FROM server_ids), (SELECT COUNT(*) FROM outbox), "
        "(SELECT COUNT(*) FROM bodies), (SELECT COUNT(*) FROM attachments);";
    EXPECT_EQ(q(path, counts), "2|1|1|1|1|1|1|1|1|1|3|1\n");
    WriteBatch wipe;
    wipe.wipe = true;
    ASSERT_TRUE(cache->write(wipe));
    EXPECT_EQ(q(path, counts), "0|0|0|0|0|0|0|0|0|0|0|0\n");

    ASSERT_TRUE(cache->write(with_bodies({{"a/m3", "w"}})));
    EXPECT_EQ(q(path, "SELECT value FROM meta WHERE key = 'tick'; SELECT id, used FROM bodies;"),
              "1\na/m3|1\n");
}

TEST(MailCacheWrite, StoredTickThatIsNotANumberIsCorrupt) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto c = open_connection(path);
    ASSERT_TRUE(c);
    struct Case {
        const char* value;
        std::optional<std::uint64_t> expected;
    };
    for (const Case& k :
         {Case{"+12", 12}, Case{"0", 0}, Case{"18446744073709551615", UINT64_MAX},
          Case{"18446744073709551616", std::nullopt}, Case{"-1", std::nullopt},
          Case{"+", std::nullopt}, Case{"", std::nullopt}, Case{"1x", std::nullopt}}) {
        ASSERT_TRUE(
            c->exec(std::string("INSERT OR REPLACE INTO meta VALUES ('n', '") + k.value + "')"));
        auto n = read_meta_number(*c, "n");
        if (k.expected) {
            ASSERT_TRUE(n) << k.value;
            EXPECT_EQ(*n, *k.expected);
        } else {
            ASSERT_FALSE(n) << k.value;
            EXPECT_TRUE(std::holds_alternative<StoreError::Corrupt>(n.error().value));
        }
    }
    EXPECT_EQ(*read_meta_number(*c, "missing"), 0u);
    ASSERT_TRUE(c->exec("INSERT OR REPLACE INTO meta VALUES ('tick', '9223372036854775807')"));
    auto cache = open_cache(path);
    auto r = cache->write(with_bodies({{"a/m", "x"}}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<StoreError::Corrupt>(r.error().value));
}

TEST(MailCacheWrite, HeldWriteLockIsRetriedNotDamage) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    auto cache =
        open_cache(path, 1 << 20, 1 << 20, {.busy_timeout = std::chrono::milliseconds(100)});
    auto other = ostrel_store::sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO meta VALUES ('x', 'y')"));
    WriteBatch b;
    b.message_changes.emplace_back(Id("a/m1"), message("a/m1"));
    auto r = cache->write(b);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_transient());
    EXPECT_FALSE(r.error().is_damage());
    ASSERT_TRUE(other->exec("ROLLBACK"));
    ASSERT_TRUE(cache->write(b));
    EXPECT_FALSE(fs::exists(cache->set_aside_path()));
    EXPECT_EQ(q(path, "SELECT id FROM messages;"), "a/m1\n");
}
