#include "state_samples.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_store/sqlite.hpp>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrel_jmap_contacts::persist {
namespace {

namespace fs = std::filesystem;
using state::ContactsState;
using state::PendingOp;
using state::Shared;
using state_samples::sample;

class Cache : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "ostrel-contacts.XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
        path = dir / "kontakte.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A store reading the file as it is now.
    ostrel_store::file::Snapshot read() {
        auto store = ostrel_store::file::Store::open(path);
        EXPECT_TRUE(store);
        auto snap = (*store)->load();
        EXPECT_TRUE(snap);
        return *snap;
    }

    // Starts a shared record on the file and stops its writer again.
    std::pair<CacheStart, ContactsState> load(std::vector<state::ContactsAccount> accounts = {}) {
        auto shared = std::make_shared<Shared>(std::move(accounts), false);
        const auto started = start(shared, path);
        if (auto writer = shared->writer())
            writer->shutdown();
        return {started, shared->with_state([](ContactsState& s) { return s; })};
    }

    // Writes the state as the writer would, whole.
    void save(ContactsState s) {
        auto shared = std::make_shared<Shared>(std::vector<state::ContactsAccount>{}, false);
        const auto started = start(shared, path);
        ASSERT_TRUE(started == CacheStart::NotApplied || started == CacheStart::Applied);
        shared->with_state([&](ContactsState& st) {
            s.changes = st.changes;
            st = std::move(s);
            st.changes.mark_full_rewrite();
            state::save_if_dirty(st, *shared);
        });
        shared->writer()->shutdown();
    }

    fs::path dir;
    fs::path path;
};

TEST_F(Cache, ANewFileHasTheThreeTablesAndAFullFirstBatch) {
    const auto [started, s] = load();
    EXPECT_EQ(started, CacheStart::NotApplied);
    auto db = ostrel_store::sqlite::Connection::open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(*db->query_int64("PRAGMA user_version"), 1);
    const auto snap = read();
    EXPECT_EQ(snap.meta.at("small"),
              R"({"accounts":[],"books":[],"states":{},"aliases":{},"next_local":0,)"
              R"("principals":[],"unanswered":false,"unconfirmed":[]})");
    EXPECT_EQ(snap.meta.at("conflicts"), "[]");
    EXPECT_TRUE(snap.docs_of_kind("card").empty());
    EXPECT_TRUE(snap.queue.empty());
}

TEST_F(Cache, TheStateComesBackWholeAfterAStop) {
    auto s = sample();
    ASSERT_TRUE(s.create_contact("me/b1", state_samples::person("Neu")));
    ASSERT_TRUE(s.update_contact("me/c1", state_samples::person("Anna Neu")));
    ASSERT_TRUE(s.create_address_book("Buch"));
    ASSERT_TRUE(s.delete_address_book("me/b2"));
    s.states["me"] = "s7";
    s.aliases["me/local-0"] = "c1";
    s.unconfirmed = {"me/c2", "me/a"};
    s.conflicts["me/c1"] = Json::object({{"x", 1.5}});
    s.conflicts["me/zz"] = std::nullopt;
    s.unanswered = true;
    save(s);
    const auto snap = read();
    EXPECT_NE(snap.meta.at("small").find(R"("unconfirmed":["me/a","me/c2"])"), std::string::npos);
    ASSERT_EQ(snap.queue.size(), 4u);
    EXPECT_TRUE(
        snap.queue[0].starts_with(R"({"op":"create","account":"me","local_id":"local-1"})"));

    const auto [started, back] = load();
    EXPECT_EQ(started, CacheStart::Applied);
    EXPECT_EQ(back.accounts, s.accounts);
    EXPECT_EQ(back.books, s.books);
    EXPECT_EQ(back.states, s.states);
    EXPECT_EQ(back.aliases, s.aliases);
    EXPECT_EQ(back.next_local, s.next_local);
    EXPECT_EQ(back.unanswered, true);
    EXPECT_EQ(back.unconfirmed, s.unconfirmed);
    EXPECT_EQ(back.conflicts, s.conflicts);
    EXPECT_EQ(back.queue, s.queue);
    EXPECT_EQ(back.principals, s.principals);
    // Cards come back in key order.
    ASSERT_EQ(back.cards.size(), s.cards.size());
    for (const auto& card : s.cards) {
        const auto at = back.card_index(card.key());
        ASSERT_TRUE(at) << card.key();
        EXPECT_EQ(back.cards[*at].raw, card.raw);
        EXPECT_TRUE(back.cards[*at].entry || card.raw.value("kind", "") == "group");
    }
}

TEST_F(Cache, ReadingIsLenient) {
    {
        auto store = ostrel_store::file::Store::open(path);
        ASSERT_TRUE(store);
        ostrel_store::file::WriteBatch b;
        b.meta.emplace_back("small",
                            R"({"accounts":[{"id":"me","personal":true},{"name":"x"}],)"
                            R"("books":[{"id":"b"},{"account":"me","id":"b1","editable":"yes"}],)"
                            R"("states":{"me":"s1","x":2},"next_local":-5,"unanswered":"true",)"
                            R"("unconfirmed":["a",3],"principals":[{"id":"p"},{"name":"n"}]})");
        b.meta.emplace_back(
            "conflicts",
            R"([{"id":"me/a","server":{"v":1}},{"server":1},{"id":"me/a","server":{"v":2}}])");
        b.docs.push_back({"card", "abc", R"({"id":"x"})"});
        b.docs.push_back({"card", "a/b/c", R"({"id":"b/c"})"});
        b.docs.push_back({"card", "me/bad", "{not json"});
        b.queue = std::vector<std::string>{
            R"({"op":"create","account":"me","local_id":"local-1"})",
            R"({"op":"rename","account":"me"})",
            R"({"op":"update","id":"c1","before":{}})",
            R"({"op":"update","account":"me","id":"c1"})",
            R"({"op":"update","account":"me","id":"c1","before":null})",
            R"({"op":"destroy","account":"me","id":"c2","removed":{},"base":{"b":1}})",
            R"({"op":"book_destroy","account":"me","id":"b9","removed":{"account":"me","id":"b9"},"cards":{}})",
            R"({"op":"book_destroy","account":"me","id":"b9","removed":{"account":"me","id":"b9"},)"
            R"("cards":[{"account":"me","id":"c"},{"account":"me","id":"d","raw":{}}]})",
            "garbage"};
        ASSERT_TRUE((*store)->write(b));
    }
    const auto [started, s] = load();
    ASSERT_EQ(started, CacheStart::Applied);
    EXPECT_EQ(s.accounts, (std::vector<state::ContactsAccount>{{"me", "", true, false, false}}));
    EXPECT_EQ(s.books, (std::vector<state::AddressBook>{{"me", "b1", "", false, false, Json()}}));
    EXPECT_EQ(s.states, (decltype(s.states){{"me", "s1"}}));
    EXPECT_EQ(s.next_local, 0u);
    EXPECT_FALSE(s.unanswered);
    EXPECT_EQ(s.unconfirmed, (decltype(s.unconfirmed){"a"}));
    EXPECT_EQ(s.principals.size(), 1u);
    ASSERT_EQ(s.conflicts.size(), 1u);
    EXPECT_EQ(s.conflicts.at("me/a")->at("v"), 2);
    ASSERT_EQ(s.cards.size(), 1u);
    EXPECT_EQ(s.cards[0].account, "a");
    EXPECT_EQ(s.cards[0].id, "b/c");
    std::vector<std::size_t> kinds;
    for (const auto& op : s.queue)
        kinds.push_back(op.op.index());
    EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 1, 2, 5}));
    EXPECT_TRUE(std::get<PendingOp::Update>(s.queue[1].op).before.is_null());
    EXPECT_EQ(std::get<PendingOp::Destroy>(s.queue[2].op).base, Json::object({{"b", 1}}));
    EXPECT_EQ(std::get<PendingOp::BookDestroy>(s.queue[3].op).cards.size(), 1u);
}

// The refusals of a queued operation survive a restart, and rows without any keep the form that
// older versions write and read.
TEST(QueueRows, RefusalsTravelWithTheirRow) {
    const std::string plain = R"({"op":"create","account":"me","local_id":"local-1"})";
    auto op = op_from_json(Json::parse(plain));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->refusals, 0u);
    EXPECT_EQ(queue_rows({*op}), std::vector<std::string>{plain});
    op->refusals = 2;
    const auto rows = queue_rows({*op});
    EXPECT_EQ(rows, std::vector<std::string>{
                        R"({"op":"create","account":"me","local_id":"local-1","refusals":2})"});
    EXPECT_EQ(op_from_json(Json::parse(rows[0]))->refusals, 2u);
    // A count that is no count is none; a huge one is only as many as give up.
    for (const auto& [refusals, read] : std::vector<std::pair<std::string, std::uint32_t>>{
             {"\"2\"", 0}, {"-1", 0}, {"1.5", 0}, {"99999999999", state::REFUSALS_TO_GIVE_UP}}) {
        SCOPED_TRACE(refusals);
        const auto row = Json::parse(R"({"op":"update","account":"me","id":"c","before":{},)"
                                     R"("refusals":)" +
                                     refusals + "}");
        EXPECT_EQ(op_from_json(row)->refusals, read);
    }
}

TEST_F(Cache, AFileOfAnotherUserOrWithoutSnapshotIsReplaced) {
    save(sample());
    const auto [other, s] = load({{"else", "x", true, false, false}});
    EXPECT_EQ(other, CacheStart::NotApplied);
    EXPECT_TRUE(s.cards.empty());
    // The first batch rewrote the file from the state that did not take it.
    EXPECT_TRUE(read().docs_of_kind("card").empty());

    save(sample());
    {
        auto db = ostrel_store::sqlite::Connection::open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DELETE FROM meta"));
    }
    const auto [started, t] = load();
    EXPECT_EQ(started, CacheStart::NotApplied);
    EXPECT_TRUE(read().docs_of_kind("card").empty());
}

TEST_F(Cache, FifteenAndSixteenChangedCardsGiveTheSameBatch) {
    for (const std::size_t n : {15u, 16u}) {
        ContactsState s({{"me", "x", true, false, false}}, false);
        s.changes.set_tracking(true);
        for (std::size_t i = 0; i < 40; ++i)
            s.cards.push_back({"me", "c" + std::to_string(i), Json::object({{"n", i}}), nullptr});
        std::vector<ostrel_store::file::WriteBatch::Doc> want;
        for (std::size_t i = 0; i < n; ++i) {
            const auto id = "me/c" + std::to_string(i * 2);
            s.mark_card(id);
        }
        s.mark_card("me/gone");
        auto batch = changed_batch(s);
        std::vector<std::string> ids;
        for (const auto& d : batch.docs)
            ids.push_back(d.id + (d.json ? "=" + *d.json : ""));
        std::vector<std::string> expected;
        std::set<std::string> sorted;
        for (std::size_t i = 0; i < n; ++i)
            sorted.insert("me/c" + std::to_string(i * 2));
        sorted.insert("me/gone");
        for (const auto& id : sorted) {
            if (id == "me/gone") {
                expected.push_back(id);
                continue;
            }
            expected.push_back(id + "=" + R"({"n":)" + id.substr(4) + "}");
        }
        EXPECT_EQ(ids, expected) << n;
    }
}

TEST_F(Cache, ADamagedFileIsSetAsideAndTheFirstBatchIsFull) {
    const std::vector<std::string> damages = {"garbage", "user_version", "trigger"};
    for (const auto& damage : damages) {
        fs::remove(path);
        fs::remove(path.string() + ".verworfen");
        if (damage == "garbage") {
            std::ofstream(path) << "this is not a database at all, not even close";
        } else {
            save(sample());
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            const char* sql =
                damage == "user_version"
                    ? "PRAGMA user_version = 2"
                    : "CREATE TRIGGER t AFTER INSERT ON docs BEGIN DELETE FROM meta; END";
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << damage;
            sqlite3_close(db);
        }
        const auto [started, s] = load();
        EXPECT_EQ(started, CacheStart::NotApplied) << damage;
        EXPECT_TRUE(s.cards.empty()) << damage;
        // The first batch wrote a sound file (the store drops the set-aside copy after it).
        const auto snap = read();
        EXPECT_TRUE(snap.meta.contains("small")) << damage;
        EXPECT_TRUE(snap.docs_of_kind("card").empty()) << damage;
    }
}

TEST_F(Cache, ALockedFileIsLeftAloneAndLoadsLater) {
    save(sample());
    const auto size = fs::file_size(path);
    sqlite3* locker = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(locker, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto shared = std::make_shared<Shared>(std::vector<state::ContactsAccount>{}, false);
    ostrel_store::file::StoreOptions quick;
    quick.busy_timeout = std::chrono::milliseconds(50);
    EXPECT_EQ(start(shared, path, quick), CacheStart::Unavailable);
    EXPECT_EQ(shared->writer(), nullptr);
    EXPECT_FALSE(shared->with_state([](ContactsState& s) { return s.changes.tracking(); }));
    sqlite3_exec(locker, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    EXPECT_EQ(fs::file_size(path), size);
    EXPECT_EQ(start(shared, path, quick), CacheStart::Applied);
    shared->writer()->shutdown();
    EXPECT_EQ(shared->with_state([](ContactsState& s) { return s.cards.size(); }),
              sample().cards.size());
}

// A process that edits with the cache open and is killed keeps its queue in order.
TEST_F(Cache, TheQueueSurvivesAKilledProcess) {
    save(sample());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Edits through the handle reach the file without any round of a sync thread.
        auto handle =
            std::make_unique<state::ContactsHandle>(std::vector<state::ContactsAccount>{}, false);
        if (start(handle->shared(), path) != CacheStart::Applied)
            ::_exit(3);
        if (!handle->update_contact("me/c1", state_samples::person("Eins")) ||
            !handle->create_contact("me/b1", state_samples::person("Zwei")) ||
            !handle->delete_contact("me/c3"))
            ::_exit(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const auto [started, s] = load();
    ASSERT_EQ(started, CacheStart::Applied);
    std::vector<std::string> ops;
    for (const auto& op : s.queue)
        ops.push_back(std::to_string(op.op.index()) + ":" + op.object_id());
    EXPECT_EQ(ops, (std::vector<std::string>{"1:c1", "0:local-1", "2:c3"}));
    EXPECT_EQ(s.contact("me/c1")->given, "Eins");
}

} // namespace
} // namespace ostrel_jmap_contacts::persist
