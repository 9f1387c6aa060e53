#include "../../ostrel-store/tests/store_test_util.hpp"
#include "engine_fixture.hpp"

#include <condition_variable>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/persist/thread.hpp>

using namespace engine_fixture;
namespace p = ostrel_jmap::persist;
namespace client = ostrel_jmap::client;
using ostrel_store::test::TempDir;
using testing::HasSubstr;

namespace {

namespace mp = ostrel_jmap::mail::mapping;

// One program run over the cache file: a handle and its persistence, with the events seen.
struct ProgramRun {
    std::shared_ptr<client::Handle> handle = std::make_shared<client::Handle>(accounts());
    std::shared_ptr<p::Persistence> persistence;
    std::vector<std::string> log;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Id> ready;

    explicit ProgramRun(const std::filesystem::path& path, bool accounts_known = false) {
        handle->add_event_listener([this](const s::EngineEvent& e) {
            if (const auto* b = std::get_if<s::engine_event::BodyReady>(&e)) {
                std::lock_guard lock(mutex);
                ready.push_back(b->message);
                cv.notify_all();
            }
        });
        persistence = std::make_shared<p::Persistence>(
            handle, p::Persistence::open_cache(path),
            [this](int, std::string_view line) { log.emplace_back(line); });
        summary = persistence->start(accounts_known);
    }
    ~ProgramRun() { persistence->stop(); }

    bool wait_ready(const Id& id) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(ready.begin(), ready.end(), id) != ready.end();
        });
    }

    p::LoadSummary summary;
};

mp::FetchedBody fetched(std::string text) {
    mp::FetchedBody f;
    f.body.text = std::move(text);
    return f;
}

// A server session's worth of data and one queued operation.
void fill(client::Handle& handle) {
    auto e = handle.change();
    e->apply_folder_list(Id("a"), "fs1", folders_a());
    e->apply_folder_list(Id("b"), "fs2", {entry("b/inbox", m::FolderRole::Inbox)});
    e->store_server_message(msg("a/1", "a/inbox", 1000, true));
    e->store_server_message(msg("a/2", "a/inbox", 2000));
    e->store_server_message(msg("b/1", "b/inbox", 3000));
    e->store_fetched_body(Id("a/1"), fetched("body one"));
    ASSERT_TRUE(e->queue_set_flagged(Id("a/2"), true).has_value());
}

} // namespace

TEST(Persistence, WhatOneRunWritesTheNextRunLoads) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    std::vector<m::FolderEntry> folders;
    {
        ProgramRun first(path);
        EXPECT_FALSE(first.summary.had_data);
        fill(*first.handle);
        folders = first.handle->read()->folders();
    } // stopping writes the last changes

    ProgramRun second(path);
    EXPECT_TRUE(second.summary.taken);
    EXPECT_TRUE(second.summary.had_data);
    auto check = [&]() -> s::BodyRequest {
        auto e = second.handle->read();
        EXPECT_EQ(e->accounts(), accounts());
        EXPECT_EQ(e->folder_messages(Id("a/inbox")).size(), 2u);
        EXPECT_TRUE(e->message(Id("a/2"))->flagged);
        EXPECT_EQ(e->folders(), folders);
        EXPECT_EQ(e->state().outbox.size(), 1u);
        if (!e->state().outbox.empty()) {
            EXPECT_EQ(e->state().outbox.entries.front().first, 0u);
        }
        // The body is in the file, not in memory: opening asks for a load.
        EXPECT_FALSE(e->body(Id("a/1")));
        return e->request_body(Id("a/1"), true);
    };
    const s::BodyRequest request = check();
    EXPECT_EQ(request, s::BodyRequest::LoadFromDisk);
    second.handle->request_fetch(request, Id("a/1"));
    ASSERT_TRUE(second.wait_ready(Id("a/1")));
    EXPECT_EQ(second.handle->read()->body(Id("a/1"))->text, "body one");
    // Sequence numbers go on after a restart.
    {
        auto e = second.handle->change();
        ASSERT_TRUE(e->queue_set_unread(Id("a/2"), true).has_value());
        EXPECT_EQ(e->state().outbox.entries.back().first, 1u);
    }
}

TEST(Persistence, SignOutEmptiesTheFile) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        ProgramRun first(path);
        fill(*first.handle);
        first.persistence->write_pass();
        first.handle->request_reset();
        first.persistence->write_pass();
        // What the worker does at its next look.
        auto e = first.handle->change();
        e->reset(e->accounts());
        e->set_full_rewrite();
    }
    ProgramRun second(path);
    EXPECT_TRUE(second.handle->read()->state().messages.empty());
    EXPECT_TRUE(second.handle->read()->state().outbox.empty());
    EXPECT_EQ(ostrel_store::test::sqlite3_cli(path, "SELECT count(*) FROM messages;"), "0\n");
}

TEST(Persistence, AStaleBodyIsFetchedAgainFirst) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        ProgramRun first(path);
        fill(*first.handle);
    }
    ostrel_store::test::sqlite3_cli(path, "UPDATE bodies SET stale = 1 WHERE id = 'a/1';");
    ProgramRun second(path);
    auto e = second.handle->read();
    EXPECT_TRUE(e->state().stale_bodies.contains(Id("a/1")));
    EXPECT_EQ(e->request_body(Id("a/1"), true), s::BodyRequest::Queued);
    EXPECT_EQ(e->next_priority_body(), Id("a/1"));
    // The fresh copy clears the mark.
    e->store_fetched_body(Id("a/1"), fetched("fresh"));
    EXPECT_FALSE(e->state().stale_bodies.contains(Id("a/1")));
}

TEST(Persistence, AccountsKnownDropOnlyTheOtherAccounts) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        ProgramRun first(path);
        fill(*first.handle);
    }
    {
        // Signed in as "a" only: b's rows go, a's unsent change stays.
        auto handle = std::make_shared<client::Handle>(std::vector<s::Account>{accounts().front()});
        auto persistence =
            std::make_shared<p::Persistence>(handle, p::Persistence::open_cache(path));
        const p::LoadSummary summary = persistence->start(true);
        EXPECT_FALSE(summary.taken);
        auto e = handle->read();
        EXPECT_EQ(e->accounts().size(), 1u);
        EXPECT_FALSE(e->message(Id("b/1")));
        EXPECT_TRUE(e->message(Id("a/2")));
        EXPECT_EQ(e->state().outbox.size(), 1u);
    }
    EXPECT_EQ(ostrel_store::test::sqlite3_cli(path, "SELECT count(*) FROM messages;"), "2\n");
}

TEST(Persistence, ADamagedFileIsSetAsideAndLogged) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    std::ofstream(path) << std::string(8192, 'x');
    ProgramRun run(path);
    EXPECT_TRUE(run.persistence->enabled());
    ASSERT_FALSE(run.log.empty());
    EXPECT_THAT(run.log.front(), HasSubstr("beiseitegelegt"));
    fill(*run.handle);
    run.persistence->write_pass();
    EXPECT_EQ(ostrel_store::test::sqlite3_cli(path, "SELECT count(*) FROM outbox;"), "1\n");
}

namespace {

// A cache whose writes fail for a while, by default without the file being damaged.
class FlakyBackend final : public p::Backend {
public:
    int failures = 0;
    bool damaged = false;     // the failures report a damaged file
    bool reset_fails = false; // and the file cannot be set aside
    int attempts = 0;
    std::vector<p::WriteBatch> written;

    p::LoadResult load(p::RowIntake*) override { return {}; }
    p::Result<std::vector<Id>> write(const p::WriteBatch& batch) override {
        ++attempts;
        if (failures > 0) {
            --failures;
            if (damaged) {
                return std::unexpected(p::StoreError{p::StoreError::Corrupt{}});
            }
            return std::unexpected(p::StoreError{p::StoreError::Sqlite{"disk I/O error", 10}});
        }
        written.push_back(batch);
        return std::vector<Id>{};
    }
    std::optional<ostrel_core::store::MessageBody> body(std::string_view) override {
        return std::nullopt;
    }
    std::uint64_t size() override { return 0; }
    std::optional<p::Bytes> attachment(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    p::Result<void> reset() override {
        ++resets;
        if (reset_fails) {
            return std::unexpected(p::StoreError{p::StoreError::Sqlite{"unable to open", 14}});
        }
        return {};
    }
    int resets = 0;
};

} // namespace

TEST(Persistence, AFailedWriteIsRetriedWholeAndTheFileKept) {
    auto handle = std::make_shared<client::Handle>(accounts());
    auto backend = std::make_shared<FlakyBackend>();
    backend->failures = 1;
    p::Persistence persistence(handle, backend);
    handle->set_persist_hook([] {}); // the passes are run by hand here
    fill(*handle);
    persistence.write_pass(); // fails
    {
        auto e = handle->change();
        ASSERT_TRUE(e->queue_set_unread(Id("b/1"), true).has_value());
    }
    persistence.write_pass(); // the whole state, both queued changes
    EXPECT_TRUE(persistence.enabled());
    EXPECT_EQ(backend->resets, 0);
    ASSERT_EQ(backend->written.size(), 1u);
    const p::WriteBatch& b = backend->written.front();
    EXPECT_TRUE(b.wipe);
    EXPECT_EQ(b.outbox_added.size(), 2u);
    EXPECT_EQ(b.message_changes.size(), 3u);
    EXPECT_EQ(b.body_writes.size(), 1u);
    // Nothing new: nothing is written.
    persistence.write_pass();
    EXPECT_EQ(backend->written.size(), 1u);
}

// When even a fresh file cannot be written, the mail lives in memory only from then on: that is
// logged as an error and reported to the status observers, once, and the engine stops keeping
// change marks for a cache that no longer takes them.
TEST(Persistence, PersistenceThatGivesUpSaysSoOnce) {
    struct Case {
        std::string name;
        bool reset_fails;
        int failures;
    };
    const std::vector<Case> cases = {
        {"the file cannot be set aside", true, 1},
        {"the fresh file cannot be written", false, 2},
    };
    for (const Case& c : cases) {
        auto handle = std::make_shared<client::Handle>(accounts());
        std::vector<s::Status> statuses;
        handle->add_status_observer([&](const s::Status& st) { statuses.push_back(st); });
        auto backend = std::make_shared<FlakyBackend>();
        backend->damaged = true;
        backend->reset_fails = c.reset_fails;
        backend->failures = c.failures;
        std::vector<std::pair<int, std::string>> log;
        p::Persistence persistence(handle, backend, [&](int level, std::string_view line) {
            log.emplace_back(level, std::string(line));
        });
        handle->set_persist_hook([] {}); // the passes are run by hand here
        fill(*handle);
        persistence.write_pass();
        EXPECT_FALSE(persistence.enabled()) << c.name;
        EXPECT_FALSE(handle->persisting()) << c.name;
        const auto errors = std::count_if(log.begin(), log.end(), [](const auto& l) {
            return l.first == 2 && l.second.find("nur im Speicher") != std::string::npos;
        });
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_EQ(statuses, std::vector<s::Status>{s::link_state::Failed{}}) << c.name;

        // Later changes are neither written nor kept as marks, and nothing is told again.
        const int attempts = backend->attempts;
        {
            auto e = handle->change();
            ASSERT_TRUE(e->queue_set_unread(Id("b/1"), true).has_value());
        }
        EXPECT_TRUE(handle->read()->build_snapshot().message_changes.empty()) << c.name;
        persistence.write_pass();
        EXPECT_EQ(backend->attempts, attempts) << c.name;
        EXPECT_EQ(statuses.size(), 1u) << c.name;
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.first == 2; }),
                  1)
            << c.name;
    }
}
