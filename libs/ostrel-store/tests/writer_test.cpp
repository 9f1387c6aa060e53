/*
 * Drives the store's writer thread through its public calls and checks the outcome in the file, in
 * the writer's status and in counters. The usual path is a put into an Owner, a notify, then the
 * writer thread calling back into the Owner for a batch that it writes to the file. That happens
 * on another thread, so tests poll with eventually() before they compare. AutoExtension entries
 * act on connections this process opens, while the sqlite3 tool runs as a process of its own and
 * can still read or alter the file.
 */
#include "store_test_util.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <ostrel_store/file.hpp>
#include <sqlite3.h>

namespace fs = std::filesystem;
using namespace ostrel_store;
using namespace ostrel_store::file;
using ostrel_store::test::AutoExtension;
using ostrel_store::test::sqlite3_cli;
using ostrel_store::test::TempDir;

namespace {

// A caller as the caches are: state in memory, a tracker, its own lock.
struct Owner {
    // Guards docs and changes together, so that a batch cannot pair a marked key with a value from
    // another moment.
    std::mutex lock;
    std::map<std::string, std::string> docs;
    Changes changes;
    // Atomic because the writer thread counts while the test thread reads.
    std::atomic<int> incremental_calls{0};
    std::atomic<int> full_calls{0};
    std::function<void()> after_incremental; // runs on the writer thread, without the lock

    // Tracking is on before the first put, as incremental() builds its batches from what the
    // tracker hands out.
    Owner() { changes.set_tracking(true); }

    // Stores the value and marks its key under one lock. It does not wake the writer, so a test
    // can make several puts and then notify once.
    void put(const std::string& id, const std::string& json) {
        std::lock_guard l(lock);
        docs[id] = json;
        changes.mark_doc("task", id);
    }

    // The caller must hold `lock`. The tracked keys are dropped because the batch carries all the
    // documents; left in place, they would go out again with the next incremental().
    WriteBatch complete_locked() {
        (void)changes.take();
        WriteBatch b;
        for (auto& [id, json] : docs)
            b.docs.push_back({"task", id, json});
        b.full_rewrite = true;
        return b;
    }
    // Takes the marked keys and looks up their values as they are now, so a document put several
    // times between two cycles goes out with its last value.
    WriteBatch incremental() {
        ++incremental_calls;
        WriteBatch b;
        {
            std::lock_guard l(lock);
            Batch keys = changes.take();
            // The tracker can ask for everything instead of naming keys. The lock is already held
            // here, hence complete_locked() and not full(), which would lock the same mutex again.
            if (keys.full_rewrite) {
                b = complete_locked();
            } else {
                for (auto& [kind, id] : keys.docs) {
                    auto it = docs.find(id);
                    // A marked id that is no longer in docs goes out without a value.
                    b.docs.push_back(
                        {kind, id, it == docs.end() ? std::nullopt : std::optional(it->second)});
                }
            }
        }
        // Called after the block above has released the lock, since the hook may call put(), which
        // takes it.
        if (after_incremental)
            after_incremental();
        return b;
    }
    WriteBatch full() {
        ++full_calls;
        std::lock_guard l(lock);
        return complete_locked();
    }
};

// The callables hold the owner by reference, so it must outlive the writer's thread; the tests
// declare it before the writer.
std::shared_ptr<Writer> spawn(std::shared_ptr<Store> store, Owner& owner,
                              WriterOptions options = {}) {
    return Writer::spawn(
        std::move(store), [&owner] { return owner.incremental(); },
        [&owner] { return owner.full(); }, std::move(options));
}

std::shared_ptr<Store> open_store(const fs::path& path, StoreOptions options = {}) {
    auto s = Store::open(path, {}, options);
    EXPECT_TRUE(s);
    return *s;
}

// The tool ends the number with a line break, hence comparisons such as "100\n". When the query
// fails, its error text comes back instead and equals no count, so a polling test just asks again.
std::string count_docs(const fs::path& path) {
    return sqlite3_cli(path, "SELECT COUNT(*) FROM docs;");
}

// Counts the commits and rollbacks of every connection opened while it lives.
class TransactionCounter {
public:
    // The counters outlive the object, so a new one starts them from zero. It has to exist before
    // the store is opened, because the hooks are installed as a connection opens.
    TransactionCounter() {
        commits = 0;
        rollbacks = 0;
    }
    // Static because the hooks are plain functions that get no context pointer, and atomic because
    // they run on whichever thread commits.
    static inline std::atomic<int> commits{0};
    static inline std::atomic<int> rollbacks{0};

private:
    static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
        // The comma expression returns 0, which lets the commit proceed; any other value would
        // make SQLite turn it into a rollback.
        sqlite3_commit_hook(
            db, [](void*) { return ++commits, 0; }, nullptr);
        sqlite3_rollback_hook(
            db, [](void*) { ++rollbacks; }, nullptr);
        return SQLITE_OK;
    }
    ostrel_store::test::AutoExtension hooks_{&install};
};

// Asks up to 1,000 times with 10 ms between, so it gives up after about ten seconds plus the time
// the condition itself takes. It returns as soon as the condition holds, so the long limit costs a
// passing test nothing.
template <class F> bool eventually(F&& cond) {
    for (int i = 0; i < 1000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(Writer, BurstOfNotificationsIsOneCycleAndShutdownFlushes) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    Owner owner;
    // A long gathering window makes the burst land in one cycle on any machine.
    auto writer = spawn(open_store(path), owner, {.gather = std::chrono::milliseconds(1000)});
    for (int i = 0; i < 100; ++i) {
        owner.put("d" + std::to_string(i), "{}");
        writer->notify();
    }
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "100\n"; }));
    EXPECT_EQ(owner.incremental_calls.load(), 1);

    owner.put("last", "{}");
    writer->notify();
    writer->shutdown(); // skips the window and writes what is pending
    EXPECT_EQ(count_docs(path), "101\n");
    EXPECT_EQ(writer->status().state, WriterStatus::State::Ended);
    EXPECT_FALSE(writer->status().unsaved);

    // Read after the shutdown, so the last cycle is included; nothing below may raise it.
    const int calls = owner.incremental_calls.load();
    writer->shutdown();
    owner.put("after", "{}");
    writer->notify();
    // There is no event to wait for when nothing should happen, so this gives an unwanted cycle
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(owner.incremental_calls.load(), calls);
    EXPECT_EQ(count_docs(path), "101\n");
}

TEST(Writer, ShutdownWithNothingPendingRunsOneEmptyCycle) {
    TempDir dir;
    Owner owner;
    auto writer = spawn(open_store(dir.path / "s.sqlite"), owner);
    // Nothing was put or notified before, so the one call counted below is the final cycle that
    // shutdown runs by itself.
    writer->shutdown();
    EXPECT_EQ(owner.incremental_calls.load(), 1);
    EXPECT_EQ(owner.full_calls.load(), 0);
}

TEST(Writer, HeldWriteLockMakesTheWriteWaitAndRetryWithoutSettingAside) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    Owner owner;
    std::mutex seen_lock;
    std::vector<WriterStatus> seen;
    // Each attempt waits up to 200 ms for the lock before it fails, and the first retry follows
    // after 50 ms, so two failures fit well within eventually()'s limit.
    auto writer = spawn(open_store(path, {.busy_timeout = std::chrono::milliseconds(200)}), owner,
                        {.on_status =
                             [&](const WriterStatus& s) {
                                 std::lock_guard l(seen_lock);
                                 seen.push_back(s);
                             },
                         .retry_first = std::chrono::milliseconds(50)});
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    auto other = sqlite::Connection::open(path);
    ASSERT_TRUE(other);
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it until the
    // ROLLBACK below, which also discards the meta row.
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO meta VALUES ('x', 'y')"));
    owner.put("b", "2");
    writer->notify();
    // A second failure without a second notify shows that the writer retries on its own.
    ASSERT_TRUE(eventually([&] { return writer->status().consecutive_failures >= 2; }));
    const WriterStatus failing = writer->status();
    EXPECT_EQ(failing.state, WriterStatus::State::Failing);
    ASSERT_TRUE(failing.last_error);
    EXPECT_TRUE(failing.last_error->is_transient());
    EXPECT_TRUE(failing.unsaved);
    // A held lock is a transient error and no sign of damage, so the file must stay where it is.
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    ASSERT_TRUE(other->exec("ROLLBACK"));

    // The retry comes without a further notification and writes the held change.
    ASSERT_TRUE(eventually([&] { return writer->status().state == WriterStatus::State::Ok; }));
    EXPECT_EQ(count_docs(path), "2\n");
    EXPECT_EQ(writer->status().set_asides, 0u);
    EXPECT_EQ(owner.full_calls.load(), 0);
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    writer->shutdown();
    std::lock_guard l(seen_lock);
    ASSERT_GE(seen.size(), 2u);
    // The write of "a" succeeded earlier, yet the first report expected is Failing: a success that
    // leaves the state at Ok is not reported.
    EXPECT_EQ(seen.front().state, WriterStatus::State::Failing);
    EXPECT_EQ(seen.back().state, WriterStatus::State::Ended);
}

TEST(Writer, DamagedFileIsRecreatedWithTheCompleteStateThenWritesIncrementally) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    Owner owner;
    auto store = open_store(path);
    auto writer = spawn(store, owner);
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    // Another program breaks the file's schema.
    sqlite3_cli(path, "DROP TABLE docs;");
    // The missing table is met by the next write, so a change is needed to bring the damage to
    // light.
    owner.put("b", "2");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return writer->status().set_asides == 1; }));
    EXPECT_EQ(writer->status().state, WriterStatus::State::Ok);
    EXPECT_EQ(owner.full_calls.load(), 1);
    // "a" was written earlier and is no longer a marked key, so a count of 2 shows that the new
    // file got the complete state and not just "b".
    EXPECT_EQ(count_docs(path), "2\n");
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));

    owner.put("c", "3");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "3\n"; }));
    EXPECT_EQ(owner.full_calls.load(), 1);
    writer->shutdown();
}

TEST(Writer, CallablesRunWithoutTheWritersLock) {
    // The owner notifies while holding its own lock, and the callables take that lock: the
    // writer must not hold its lock while it calls them, or the two would deadlock.
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    Owner owner;
    // Declared ahead of the spawn because the callable refers to it; it is assigned before the
    // first notify can start a cycle.
    std::shared_ptr<Writer> writer;
    std::atomic<bool> status_read{false};
    writer = Writer::spawn(
        open_store(path),
        [&] {
            (void)writer->status(); // takes the writer's state lock
            status_read = true;
            return owner.incremental();
        },
        [&] { return owner.full(); }, {.gather = std::chrono::milliseconds(0)});
    for (int i = 0; i < 200; ++i) {
        // put() would lock this same non-recursive mutex again, so the loop changes docs and the
        // tracker directly.
        std::lock_guard l(owner.lock);
        owner.docs["d" + std::to_string(i)] = "{}";
        owner.changes.mark_doc("task", "d" + std::to_string(i));
        writer->notify();
    }
    writer->shutdown();
    EXPECT_TRUE(status_read.load());
    EXPECT_EQ(count_docs(path), "200\n");
}

TEST(Writer, ThreadIsNamed) {
    TempDir dir;
    Owner owner;
    std::string name;
    auto writer = Writer::spawn(
        open_store(dir.path / "s.sqlite"),
        [&] {
            // Linux limits a thread name to 16 bytes with the terminator; the expected name has 15
            // characters and just fits.
            char buf[32] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            name = buf;
            return WriteBatch{};
        },
        [] { return WriteBatch{}; });
    // Shutdown runs a last cycle, which calls the callable without a notify, and `name` is read
    // after the thread has ended.
    writer->shutdown();
    EXPECT_EQ(name, "ostrel-store-wr");
}

TEST(Writer, BurstIsOneTransactionAndANotificationDuringACycleGivesOneMore) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    TransactionCounter counter;
    Owner owner;
    // Opened apart from the spawn, so that the counter can be reset between the setup of the new
    // file and the first cycle.
    auto store = open_store(path);
    TransactionCounter::commits = 0; // the migration of the new file
    std::shared_ptr<Writer> writer;
    // Runs in the first cycle after its batch was taken, so "late" misses that batch and needs
    // another. Without the test for the first call, each cycle would ask for one more.
    owner.after_incremental = [&] {
        if (owner.incremental_calls == 1) {
            owner.put("late", "{}");
            writer->notify();
        }
    };
    writer = spawn(store, owner);
    {
        // Under the owner's lock the writer cannot take a batch before the burst is complete.
        std::lock_guard l(owner.lock);
        for (int i = 0; i < 100; ++i) {
            owner.docs["d" + std::to_string(i)] = "{}";
            owner.changes.mark_doc("task", "d" + std::to_string(i));
            writer->notify();
        }
    }
    ASSERT_TRUE(eventually([&] { return TransactionCounter::commits == 2; }));
    EXPECT_EQ(count_docs(path), "101\n");
    writer->shutdown();
    // The final cycle at shutdown has nothing to write and must add no commit.
    EXPECT_EQ(TransactionCounter::commits.load(), 2);
    EXPECT_EQ(TransactionCounter::rollbacks.load(), 0);
}

TEST(Writer, StatementFailingMidBatchRollsBackAndTheNextAttemptRewritesEverything) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    TransactionCounter counter;
    Owner owner;
    auto writer = spawn(open_store(path), owner);
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so the
    // rollback counted below is one the store asks for. Rows of the batch inserted before "c" go
    // with it.
    sqlite3_cli(path, "CREATE TRIGGER refuse BEFORE INSERT ON docs WHEN NEW.id = 'c' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const int rollbacks = TransactionCounter::rollbacks;
    for (const char* id : {"b", "c", "d"})
        owner.put(id, "2");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return writer->status().set_asides == 1; }));
    writer->shutdown();
    EXPECT_EQ(TransactionCounter::rollbacks - rollbacks, 1);
    EXPECT_EQ(owner.full_calls.load(), 1);
    EXPECT_EQ(sqlite3_cli(path, "SELECT id FROM docs ORDER BY id;"), "a\nb\nc\nd\n");
    // The trigger stayed behind in the old file, which is why the complete rewrite can insert "c".
    EXPECT_EQ(sqlite3_cli(path, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger';"),
              "0\n");
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
}

TEST(Writer, RecoveryThatCannotOpenTheFileIsRetriedUntilItCan) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    Owner owner;
    auto store = open_store(path);
    auto writer = spawn(store, owner, {.retry_first = std::chrono::milliseconds(20)});
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    sqlite3_cli(path, "DROP TABLE docs;");
    {
        // The store's present connection is already open and keeps working, so the write first
        // fails on the missing table, and the refusal then hits the recovery's attempts to open a
        // file.
        AutoExtension no_opens(&ostrel_store::test::refuse_open);
        owner.put("b", "2");
        writer->notify();
        ASSERT_TRUE(eventually([&] { return writer->status().consecutive_failures >= 3; }));
        // The damaged file has been moved and no new one could be opened. It has to stay under its
        // other name until a new file holds the complete state.
        EXPECT_FALSE(store->is_open());
        const WriterStatus failing = writer->status();
        EXPECT_EQ(failing.state, WriterStatus::State::Failing);
        EXPECT_TRUE(failing.unsaved);
        EXPECT_TRUE(fs::exists(path.string() + ".verworfen"));
    }
    // The entry was cancelled at the end of the block, so a later retry can open the file without
    // a further notify.
    ASSERT_TRUE(eventually([&] { return writer->status().state == WriterStatus::State::Ok; }));
    EXPECT_TRUE(store->is_open());
    EXPECT_EQ(sqlite3_cli(path, "SELECT id FROM docs ORDER BY id;"), "a\nb\n");
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    writer->shutdown();
}

TEST(Writer, EndedThreadHoldsNothingOfTheOwner) {
    // The owner's state is often captured by the callables and the hook; an ended writer that
    // kept them would keep that state alive as long as the owner keeps the writer.
    TempDir dir;
    auto token = std::make_shared<int>(0);
    auto writer = Writer::spawn(
        open_store(dir.path / "s.sqlite"), [token] { return WriteBatch{}; },
        [token] { return WriteBatch{}; }, {.on_status = [token](const WriterStatus&) {}});
    writer->shutdown();
    // The three callables each captured a copy of the token; a count of 1 means they are all
    // destroyed although `writer` still exists.
    EXPECT_EQ(token.use_count(), 1);
}

namespace {
// While `refuse_docs` is set, every connection refuses to write documents (as SQLite refuses a
// statement it may not run: not a value's fault, so it counts as damage).
std::atomic<bool> refuse_docs{false};
// SQLite asks the authorizer while it prepares a statement, so setting the flag affects
// connections that are already open, from the next statement they prepare.
int deny_doc_writes(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_set_authorizer(
        db,
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            // The argument names a table for some actions and is null for others, so it is tested
            // before the string_view is built.
            return action == SQLITE_INSERT && refuse_docs && table &&
                           std::string_view(table) == "docs"
                       ? SQLITE_DENY
                       : SQLITE_OK;
        },
        nullptr);
    return SQLITE_OK;
}
} // namespace

TEST(Writer, StateNoFileTakesSetsTheFileAsideOnlyOnce) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    AutoExtension refusing(&deny_doc_writes);
    Owner owner;
    auto writer = spawn(open_store(path), owner, {.retry_first = std::chrono::milliseconds(10)});
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    refuse_docs = true;
    owner.put("big", std::string(2000, 'x'));
    writer->notify();
    ASSERT_TRUE(eventually([&] { return writer->status().consecutive_failures >= 4; }));
    // The recreated file is refused in the same way, but further failures lead to retries and not
    // to another set-aside.
    EXPECT_EQ(writer->status().set_asides, 1u);
    // The file kept aside is still the first one, with the document written before the refusals
    // began.
    EXPECT_EQ(sqlite3_cli(path.string() + ".verworfen", "SELECT id FROM docs;"), "a\n");

    refuse_docs = false;
    owner.put("big", "2");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return writer->status().state == WriterStatus::State::Ok; }));
    EXPECT_EQ(sqlite3_cli(path, "SELECT id FROM docs ORDER BY id;"), "a\nbig\n");
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    writer->shutdown();
}

// A value the file refuses is no damage: the file stays, the rest of the batch is written, and
// the refused change is reported and stays with its owner until a value the file takes.
TEST(Writer, RefusedValueKeepsTheFileWritesTheRestAndIsReported) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    // The limit belongs to a connection and is set when it opens, so this must come before
    // open_store(). Of the values below, the 2,000 characters exceed its 1,000 bytes.
    AutoExtension small_values(&ostrel_store::test::limit_values);
    Owner owner;
    std::mutex seen_lock;
    std::vector<WriterStatus> seen;
    auto writer = spawn(open_store(path), owner,
                        {.on_status =
                             [&](const WriterStatus& s) {
                                 std::lock_guard l(seen_lock);
                                 seen.push_back(s);
                             },
                         .retry_first = std::chrono::milliseconds(10)});
    owner.put("a", "1");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "1\n"; }));

    owner.put("big", std::string(2000, 'x'));
    owner.put("b", "2");
    owner.put("c", "3");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return count_docs(path) == "3\n"; }));
    // The rows can be visible in the file before the status is published, so the refusal needs a
    // wait of its own.
    ASSERT_TRUE(eventually([&] { return !writer->status().refused.empty(); }));
    WriterStatus status = writer->status();
    // A refusal is not a failure of the writer: the state stays Ok, and `unsaved` tells that a
    // change is not in the file.
    EXPECT_EQ(status.state, WriterStatus::State::Ok);
    EXPECT_EQ(status.set_asides, 0u);
    EXPECT_TRUE(status.unsaved);
    ASSERT_EQ(status.refused.size(), 1u);
    EXPECT_EQ(status.refused[0].kind, "task");
    EXPECT_EQ(status.refused[0].key, "big");
    EXPECT_TRUE(status.refused[0].error.is_refusal());
    EXPECT_FALSE(status.refused[0].error.is_damage());
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
    EXPECT_EQ(sqlite3_cli(path, "SELECT id FROM docs ORDER BY id;"), "a\nb\nc\n");
    {
        std::lock_guard l(seen_lock);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().refused, status.refused);
    }
    // The owner still holds the refused value.
    {
        std::lock_guard l(owner.lock);
        EXPECT_EQ(owner.docs.at("big").size(), 2000u);
    }

    // A value the file takes clears the refusal.
    owner.put("big", "4");
    writer->notify();
    ASSERT_TRUE(eventually([&] { return writer->status().refused.empty(); }));
    EXPECT_FALSE(writer->status().unsaved);
    writer->shutdown();
    // What was written is what the next start loads.
    auto again = Store::open(path);
    ASSERT_TRUE(again);
    auto snap = (*again)->load();
    ASSERT_TRUE(snap);
    using Docs = std::vector<std::pair<std::string, std::string>>;
    // The ids are in order, with "b" before "big" as its prefix, and "big" has the value put after
    // the refusal.
    EXPECT_EQ(snap->docs_of_kind("task"), (Docs{{"a", "1"}, {"b", "2"}, {"big", "4"}, {"c", "3"}}));
}

TEST(Writer, RefusedQueueEntryLeavesTheOtherEntriesAndTheFile) {
    TempDir dir;
    const auto path = dir.path / "s.sqlite";
    AutoExtension small_values(&ostrel_store::test::limit_values);
    auto store = open_store(path);
    // The writer thread reads this without a lock, which works because the test leaves it
    // unchanged after the spawn.
    std::vector<std::string> queue = {"q0", std::string(2000, 'q'), "q2"};
    auto writer = Writer::spawn(
        store,
        [&] {
            WriteBatch b;
            b.queue = queue;
            return b;
        },
        [&] {
            WriteBatch b;
            b.queue = queue;
            b.full_rewrite = true;
            return b;
        });
    writer->notify();
    ASSERT_TRUE(eventually([&] { return !writer->status().refused.empty(); }));
    writer->shutdown();
    EXPECT_EQ(writer->status().set_asides, 0u);
    EXPECT_EQ(writer->status().refused[0].table, Refusal::Table::Queue);
    // The key of a refused queue entry is its position counted from 0, so the long second entry is
    // "1".
    EXPECT_EQ(writer->status().refused[0].key, "1");
    EXPECT_EQ(sqlite3_cli(path, "SELECT json FROM queue ORDER BY seq;"), "q0\nq2\n");
}
