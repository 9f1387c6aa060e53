#include "fixture.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <ostrel_search/index.hpp>
#include <ostrel_search/store_source.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace ostrel_search;
using ostrel_core::store::Message;
using ostrel_core::store::MessageBody;
using ostrel_core::store::MessageId;
namespace term = ostrel_core::search::term;

class TempDir {
public:
    TempDir() {
        std::string tmpl = fs::temp_directory_path() / "ostrel-index-XXXXXX";
        root = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path index() const { return root / "postfach.suche"; }
    fs::path root;
};

// A source over a map, recording the progress seen at each records call.
class FakeSource final : public MessageSource {
public:
    void put(Message m, std::optional<MessageBody> body = std::nullopt) {
        std::lock_guard lock(mutex);
        order.push_back(m.id);
        bodies[std::string(m.id.view())] = std::move(body);
        records[std::string(m.id.view())] = std::move(m);
    }
    std::vector<MessageId> message_ids() override {
        std::lock_guard lock(mutex);
        std::vector<MessageId> ids;
        for (const auto& id : order) {
            if (records.contains(std::string(id.view()))) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    std::vector<Message> messages(const std::vector<MessageId>& ids) override {
        std::lock_guard lock(mutex);
        if (index) {
            progress.push_back(index->status().progress);
        }
        ++calls;
        std::vector<Message> out;
        for (const auto& id : ids) {
            if (auto it = records.find(std::string(id.view())); it != records.end()) {
                out.push_back(it->second);
            }
        }
        return out;
    }
    std::optional<MessageBody> body(const MessageId& id) override {
        std::lock_guard lock(mutex);
        auto it = bodies.find(std::string(id.view()));
        return it == bodies.end() ? std::nullopt : it->second;
    }

    std::mutex mutex;
    std::vector<MessageId> order;
    std::map<std::string, Message> records;
    std::map<std::string, std::optional<MessageBody>> bodies;
    const SearchIndex* index = nullptr;
    std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> progress;
    std::size_t calls = 0;
};

bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::vector<std::string> found(const SearchIndex& index, query::SearchTerm t) {
    query::SearchRequest r;
    r.terms = {std::move(t)};
    r.by_date = true;
    std::vector<std::string> ids;
    const auto result = index.search(r);
    EXPECT_TRUE(result.has_value());
    if (!result) {
        return {};
    }
    for (const auto& hit : result->hits) {
        ids.emplace_back(hit.id.view());
    }
    return ids;
}

std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IndexDirectory, NameBesideTheStoreFile) {
    EXPECT_EQ(mailbox_dir_name("/c/postfach.sqlite"), fs::path("/c/postfach.suche"));
    EXPECT_EQ(mailbox_dir_name("/c/postfach-entwicklung.sqlite"),
              fs::path("/c/postfach-entwicklung.suche"));
    EXPECT_EQ(mailbox_dir_name("/c/"), fs::path("/c/postfach.suche"));
}

// An index holding one message, closed again.
void fill(const fs::path& dir) {
    auto index = SearchIndex::open(dir);
    ASSERT_TRUE(index.has_value()) << index.error().message;
    auto source = std::make_shared<FakeSource>();
    source->put(fixture::message("m1", "Rechnung"));
    index->attach_source(source);
    ASSERT_TRUE(eventually([&] { return index->status().documents == 1; }));
}

TEST(IndexDirectory, RebuildsOnABadSchemaFileOrAMissingVersionFile) {
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
        {"no schema file", [](const fs::path& d) { fs::remove(d / "ostrel-schema.json"); }},
        {"version 2",
         [](const fs::path& d) { std::ofstream(d / "ostrel-schema.json") << R"({"version":2})"; }},
        {"text",
         [](const fs::path& d) {
             std::ofstream(d / "ostrel-schema.json") << R"({"version":"1"})";
         }},
        {"not json", [](const fs::path& d) { std::ofstream(d / "ostrel-schema.json") << "{"; }},
        {"no version file", [](const fs::path& d) { fs::remove(d / "iamglass"); }},
        {"extra member",
         [](const fs::path& d) {
             std::ofstream(d / "ostrel-schema.json") << R"({"version":1,"x":true})";
         }},
        {"untouched", [](const fs::path&) {}},
    };
    for (const auto& [name, spoil] : cases) {
        TempDir tmp;
        fill(tmp.index());
        spoil(tmp.index());
        auto index = SearchIndex::open(tmp.index());
        ASSERT_TRUE(index.has_value()) << name;
        const bool kept = name == "extra member" || name == "untouched";
        EXPECT_EQ(index->status(), (IndexStatus{kept ? 1U : 0U, std::nullopt})) << name;
        EXPECT_EQ(read(tmp.index() / "ostrel-schema.json"), R"({"version":1})") << name;
    }
}

TEST(IndexDirectory, PrivateLockedAndNeverThroughASymlink) {
    TempDir tmp;
    auto first = SearchIndex::open(tmp.index());
    ASSERT_TRUE(first.has_value());
    struct stat st {};
    ASSERT_EQ(::stat(tmp.index().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    for (const auto& entry : fs::directory_iterator(tmp.index())) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600U) << entry.path();
    }
    const auto second = SearchIndex::open(tmp.index());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, OpenError::Kind::Engine);
    EXPECT_NE(second.error().message.find("DatabaseLockError"), std::string::npos)
        << second.error().message;

    fs::create_directories(tmp.root / "other");
    std::ofstream(tmp.root / "other" / "keep") << "x";
    fs::create_directory_symlink(tmp.root / "other", tmp.root / "link.suche");
    const auto linked = SearchIndex::open(tmp.root / "link.suche");
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().kind, OpenError::Kind::Io);
    EXPECT_TRUE(fs::exists(tmp.root / "other" / "keep"));
    // A directory of another name is not wiped either.
    std::ofstream(tmp.root / "other" / "ostrel-schema.json") << "bad";
    EXPECT_FALSE(SearchIndex::open(tmp.root / "other").has_value());
    EXPECT_TRUE(fs::exists(tmp.root / "other" / "keep"));
}

class Worker : public testing::Test {
protected:
    void SetUp() override {
        auto opened = SearchIndex::open(tmp.index());
        ASSERT_TRUE(opened.has_value());
        index.emplace(std::move(*opened));
        source = std::make_shared<FakeSource>();
    }
    void settle() {
        // Until nothing is pending: a commit comes at most 0.5 s after a change.
        std::uint64_t commits = index->commits();
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (index->commits() == commits) {
                return;
            }
            commits = index->commits();
        }
    }
    TempDir tmp;
    std::optional<SearchIndex> index;
    std::shared_ptr<FakeSource> source;
};

TEST_F(Worker, UnchangedRecordsAreNotIndexedAgainChangedOnesAre) {
    // Each change waits for what it must show, not for a quiet spell alone: on a busy machine the
    // worker's commit can come well after its half-second delay.
    index->attach_source(source);
    settle();
    auto m = fixture::message("m1", "Rechnung");
    index->messages_stored({m});
    ASSERT_TRUE(eventually([&] { return index->status().documents == 1; }));
    settle();
    const auto commits = index->commits();
    index->messages_stored({m});
    settle();
    EXPECT_EQ(index->commits(), commits);
    m.flagged = true;
    index->messages_stored({m});
    EXPECT_TRUE(eventually(
        [&] { return found(*index, term::Flagged{true}) == std::vector<std::string>{"m1"}; }));
    settle();
    // Removing what was never indexed starts no commit.
    index->messages_removed({"nie"});
    settle();
    EXPECT_EQ(index->commits(), commits + 1);
    index->messages_removed({"m1"});
    EXPECT_TRUE(eventually([&] { return index->status().documents == 0; }));
}

TEST_F(Worker, BodiesSurviveUpdatesAndBodyRemovedFallsBackToThePreview) {
    const auto finds = [&](const char* word, std::vector<std::string> ids) {
        return eventually([&] { return found(*index, term::Text{word, false, false, 0}) == ids; });
    };
    auto m = fixture::message("m1", "Betreff");
    m.preview = "Vorschau";
    MessageBody body;
    body.text = "Der ganze Text";
    source->put(m, body);
    index->attach_source(source);
    EXPECT_TRUE(finds("ganze", {"m1"}));
    m.unread = true;
    index->messages_stored({m});
    EXPECT_TRUE(eventually(
        [&] { return found(*index, term::Unread{true}) == std::vector<std::string>{"m1"}; }));
    EXPECT_EQ(found(*index, term::Text{"ganze", false, false, 0}), std::vector<std::string>{"m1"});
    index->body_removed("m1");
    EXPECT_TRUE(finds("ganze", {}));
    EXPECT_EQ(found(*index, term::Text{"vorschau", false, false, 0}),
              std::vector<std::string>{"m1"});
    MessageBody fresh;
    fresh.text = "Neuer Inhalt";
    index->body_stored("m1", fresh);
    EXPECT_TRUE(finds("inhalt", {"m1"}));
}

TEST_F(Worker, ABodyRemovedWhileNoSourceWasAttachedLeavesNoWordsBehind) {
    auto m = fixture::message("m1", "Betreff");
    m.preview = "Vorschau";
    MessageBody body;
    body.text = "Zebrafisch im Text";
    source->put(m, body);
    index->attach_source(source);
    const auto finds = [&](const char* word) {
        return found(*index, term::Text{word, false, false, 0});
    };
    ASSERT_TRUE(eventually([&] { return finds("zebrafisch").size() == 1; }));

    // The body goes from the cache while the index is closed; the next run attaches again.
    index.reset();
    source->put(m, std::nullopt);
    auto reopened = SearchIndex::open(tmp.index());
    ASSERT_TRUE(reopened.has_value());
    index.emplace(std::move(*reopened));
    index->attach_source(source);
    EXPECT_TRUE(eventually([&] { return finds("zebrafisch").empty(); }));
    EXPECT_EQ(finds("vorschau"), std::vector<std::string>{"m1"});
}

TEST_F(Worker, ResetEmptiesAndAttachingRemovesWhatTheSourceLacks) {
    for (int k = 0; k < 3; ++k) {
        source->put(fixture::message("m" + std::to_string(k), "x"));
    }
    index->attach_source(source);
    ASSERT_TRUE(eventually([&] { return index->status().documents == 3; }));
    index->reset();
    ASSERT_TRUE(eventually([&] { return index->status().documents == 3; }));
    auto smaller = std::make_shared<FakeSource>();
    smaller->put(fixture::message("m1", "x"));
    index->attach_source(smaller);
    ASSERT_TRUE(eventually([&] { return index->status().documents == 1; }));
    EXPECT_EQ(found(*index, term::Unread{false}), std::vector<std::string>{"m1"});
}

TEST_F(Worker, ManyChangesInOneJobAreCommittedTogether) {
    index->attach_source(source);
    settle();
    std::vector<Message> many;
    for (int k = 0; k < 2500; ++k) {
        many.push_back(fixture::message("m" + std::to_string(k), "x"));
    }
    const auto before = index->commits();
    index->messages_stored(many);
    ASSERT_TRUE(eventually([&] { return index->status().documents == 2500; }));
    settle();
    EXPECT_EQ(index->commits(), before + 1);
}

// Makes every write that grows a file of this process fail (a full disk) while it lives,
// counting the refused writes.
class FullDisk {
public:
    FullDisk() {
        refused = 0;
        struct sigaction count {};
        count.sa_handler = [](int) { ++refused; };
        sigaction(SIGXFSZ, &count, &old_action_);
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit tiny = old_limit_;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        sigaction(SIGXFSZ, &old_action_, nullptr);
    }
    static inline std::atomic<int> refused{0};

private:
    struct sigaction old_action_ {};
    rlimit old_limit_{};
};

TEST_F(Worker, AFailedCommitIsNotCountedAndIsTriedAgainAtTheNextCommitPoint) {
    source->put(fixture::message("m1", "Rechnung"));
    index->attach_source(source);
    ASSERT_TRUE(eventually([&] { return index->status().documents == 1; }));
    settle();
    const auto commits = index->commits();
    {
        const FullDisk full;
        // As the engine does: the mail cache (the source) first, then the feed.
        source->put(fixture::message("m2", "Angebot"));
        index->messages_stored({fixture::message("m2", "Angebot")});
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        // Nothing was committed: the count, the documents and what a search sees stay.
        EXPECT_EQ(index->commits(), commits);
        EXPECT_EQ(index->status().documents, 1U);
        EXPECT_TRUE(found(*index, term::Text{"angebot", false, false, 0}).empty());
        // Tried at the commit points (0.5 s apart), not over and over.
        EXPECT_GE(FullDisk::refused.load(), 1);
        EXPECT_LE(FullDisk::refused.load(), 40);
    }
    // The disk has room again: the next commit point brings the lost change back from the
    // source and commits it, without a new event.
    ASSERT_TRUE(eventually([&] { return index->status().documents == 2; }));
    EXPECT_EQ(index->commits(), commits + 1);
    EXPECT_EQ(found(*index, term::Text{"angebot", false, false, 0}),
              std::vector<std::string>{"m2"});
}

TEST(WorkerSync, ProgressInBatchesAndAReleaseMidwayKeepsWhatWasCommitted) {
    TempDir tmp;
    auto source = std::make_shared<FakeSource>();
    for (int k = 0; k < 10'000; ++k) {
        source->put(fixture::message("m" + std::to_string(k), "Nachricht"));
    }
    {
        auto index = SearchIndex::open(tmp.index());
        ASSERT_TRUE(index.has_value());
        source->index = &*index;
        index->attach_source(source);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(source->mutex);
            return source->calls >= 6;
        }));
        std::lock_guard lock(source->mutex);
        source->index = nullptr;
    }
    const std::size_t calls = source->calls;
    EXPECT_LT(calls, 40U);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(source->progress[k], (std::pair<std::uint64_t, std::uint64_t>{k * 250, 10'000}));
    }

    auto reopened = SearchIndex::open(tmp.index());
    ASSERT_TRUE(reopened.has_value());
    const auto kept = reopened->status().documents;
    EXPECT_GE(kept, (calls - 1) * 250);
    const auto commits = reopened->commits();
    reopened->attach_source(source);
    ASSERT_TRUE(eventually([&] { return reopened->status().documents == 10'000; }));
    ASSERT_TRUE(eventually([&] { return !reopened->status().progress; }));
    // A second synchronisation over the unchanged source indexes nothing.
    const auto after = reopened->commits();
    EXPECT_GT(after, commits);
    reopened->attach_source(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(eventually([&] { return !reopened->status().progress; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(reopened->commits(), after);
}

TEST(StoreSource, ListsTheStoresMessagesAndBodies) {
    auto store = std::make_shared<ostrel_core::store::Store>();
    store->insert_account({"Konto", "a@example.org", "acc"});
    store->insert_folder(
        {"Posteingang", "inbox", "acc", std::nullopt, 0, 0, ostrel_core::store::FolderRole::Inbox});
    MessageBody body;
    body.text = "Inhalt";
    store->insert_message(fixture::message("m1", "Eins"), body);
    store->insert_message(fixture::message("m2", "Zwei"), {});
    StoreSource source(store, std::make_shared<std::mutex>());
    auto ids = source.message_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<MessageId>{"m1", "m2"}));
    EXPECT_EQ(source.messages({"m2", "nie"}).size(), 1U);
    ASSERT_TRUE(source.body("m1"));
    EXPECT_EQ(source.body("m1")->text, "Inhalt");

    TempDir tmp;
    auto index = SearchIndex::open(tmp.index());
    ASSERT_TRUE(index.has_value());
    index->attach_source(std::make_shared<StoreSource>(store, std::make_shared<std::mutex>()));
    ASSERT_TRUE(eventually([&] { return index->status().documents == 2; }));
    EXPECT_EQ(found(*index, term::Text{"inhalt", false, false, 0}), std::vector<std::string>{"m1"});
}

} // namespace
