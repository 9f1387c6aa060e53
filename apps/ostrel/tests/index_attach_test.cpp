/*
 * Runs the mail search index through its life beside the engine's cache file: opened in the
 * background, filled from what the engine holds, kept current and handed to the mail module.
 * Messages enter through the engine's change object, reach the index by way of the IndexSink that
 * listens to the engine, and are looked for with a search on the index. The opening is finished by
 * running the test app's queue until it is idle, while indexing goes on by itself and is therefore
 * polled for. Log, cache and index live in a temporary directory that the fixture sets up before
 * logging starts.
 */
#include "log_env.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel/main/index_location.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/search_index/index_sink.hpp>
#include <ostrel/search_index/module_index.hpp>
#include <ostrel/search_index/open_index.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/mail/mapping.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <map>
#include <mutex>
#include <ostrel_search/index.hpp>
#include <ostrel_search/store_source.hpp>
#include <set>
#include <regex>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>

namespace {

namespace fs = std::filesystem;
namespace client = ostrel_jmap::client;
namespace model = ostrel_jmap::model;
namespace store = ostrel_core::store;
using namespace ostrel::search_index;
using ostrel::main::index_location;
using test_support::eventually;

// Takes the place of the mail module and keeps the index it is handed; an empty value shows that
// none ever came.
class RecordingModule final : public SearchIndexUser {
public:
    void set_search_index(ostrel_search::SearchIndex index) override { given = std::move(index); }
    std::optional<ostrel_search::SearchIndex> given;
};

// A failed search gives an empty list just like a search without hits, so a caller polling for an
// id simply tries again.
std::vector<std::string> found(const ostrel_search::SearchIndex& index, const std::string& word) {
    ostrel_search::query::SearchRequest request;
    request.terms = {ostrel_core::search::term::Text{word, false, false, 0}};
    std::vector<std::string> ids;
    if (auto result = index.search(request)) {
        for (const auto& hit : result->hits) {
            ids.emplace_back(hit.id.view());
        }
    }
    return ids;
}

// The subject holds the id but none of the searched words, so a hit for "zitronenbaum" can come
// from the body alone. The id and folder must carry the same names as the folder list in deliver.
model::Message message(const std::string& id, const std::string& folder) {
    model::Message m;
    m.id = model::Id(id);
    m.folder = model::Id(folder);
    m.date = model::Instant{1'700'000'000, 0};
    m.subject = "Betreff " + id;
    m.from = model::Address{"anna@example.org", std::nullopt};
    return m;
}

// An index source over an in-memory store holding `messages`, each folder they name in account
// "a", with the texts of `bodies` as their bodies.
std::shared_ptr<ostrel_search::StoreSource>
seed(const std::vector<store::Message>& messages,
     const std::map<std::string, std::string>& bodies = {}) {
    auto memory = std::make_shared<store::Store>();
    memory->insert_account({"Anna", "anna@example.org", store::AccountId("a")});
    std::set<std::string> folders;
    // The set lets the first message of a folder insert it and later ones skip it, so three
    // messages in "a/inbox" create one folder.
    for (const store::Message& m : messages)
        if (folders.insert(m.folder.str()).second)
            memory->insert_folder({m.folder.str(), m.folder.str(), "a", std::nullopt, 0, 0,
                                   store::FolderRole::Other});
    for (const store::Message& m : messages) {
        store::MessageBody body;
        // A message without an entry keeps a default body and is still indexed, which the document
        // counts rely on.
        if (auto it = bodies.find(m.id.str()); it != bodies.end())
            body.text = it->second;
        memory->insert_message(m, body);
    }
    // The source takes shared ownership of the store and its mutex, so both outlive this function.
    // Nothing else here holds that mutex, so the store must not be changed once the source is in
    // use.
    return std::make_shared<ostrel_search::StoreSource>(memory, std::make_shared<std::mutex>());
}

// The folder that deliver files its messages under, so its id has to stay "a/inbox" in account
// "a".
model::FolderEntry inbox() {
    model::FolderEntry e;
    e.folder.id = model::Id("a/inbox");
    e.folder.account = model::Id("a");
    e.folder.role = model::FolderRole::Inbox;
    e.folder.name = "inbox";
    e.rights = model::FolderRights{true, true, true, true, true};
    return e;
}

// Environment first, logging second: init_logging comes after the log directory is set, so that
// the lines land where log() reads them. OSTREL_CACHE is cleared so that a value from outside
// cannot turn caching off; the test that wants it off sets it itself.
class SearchIndexTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", (dir.path() / "cache").string());
        ostrel::main::init_logging();
    }
    std::string log() const { return ostrel_test::read_file(dir.path() / "logs" / "ostrel.log"); }
    fs::path store_file() const { return dir.path() / "cache" / "postfach.sqlite"; }

    // The engine over the cache file, with the sink as its listener and no server.
    std::shared_ptr<client::Handle> start_engine(std::shared_ptr<IndexSink> sink) {
        client::EngineStart start;
        start.accounts = {ostrel_jmap::sync::Account{"Anna", "anna@example.org", model::Id("a")}};
        start.cache_file = store_file();
        start.listener = std::move(sink);
        auto handle = client::start_engine(std::move(start), {});
        // The tests go on only after the engine has reported that it is persisting or the wait has
        // run out, so that the cache file is in use before messages are delivered. The check is
        // not fatal, and the handle is returned in either case.
        EXPECT_TRUE(eventually([&] { return handle->persisting(); }));
        return handle;
    }
    // Folder, message and body go in through one change object, which lasts until the function
    // returns. The message comes before its body because the body is stored under the message's
    // id. Repeated calls send the same folder list again and add one message each.
    static void deliver(client::Handle& handle, const std::string& id, const std::string& text) {
        auto e = handle.change();
        e->apply_folder_list(model::Id("a"), "fs1", {inbox()});
        e->store_server_message(message(id, "a/inbox"));
        ostrel_jmap::mail::mapping::FetchedBody fetched;
        fetched.body.text = text;
        e->store_fetched_body(model::Id(id), fetched);
    }

    // Members are destroyed in reverse order, so the app goes first, then the environment, and the
    // directory that the files are in last.
    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

// The index takes the name of the store file with the extension replaced, so two stores in one
// directory, such as "postfach" and "postfach-entwicklung", never share an index.
TEST_F(SearchIndexTest, TheIndexLivesBesideTheStoreFileUnlessCachingIsOff) {
    const fs::path cache = dir.path() / "cache";
    EXPECT_EQ(index_location(cache / "postfach.sqlite"), cache / "postfach.suche");
    EXPECT_EQ(index_location(cache / "postfach-entwicklung.sqlite"),
              cache / "postfach-entwicklung.suche");
    EXPECT_EQ(index_location(std::nullopt), std::nullopt);
}

// The program's start: the engine it starts feeds the index opened beside its cache file, and
// follows the offline window of the settings.
TEST_F(SearchIndexTest, TheProgramsEngineFeedsTheIndexBesideItsCacheFile) {
    env.set("OSTREL_DATA", std::nullopt);
    env.set("OSTREL_VAULT_ENTRY", "ostrel-index-attach-test");
    ostrel::shell::options::SettingsStore initial;
    // A value to recognise: it is expected back as the engine's offline window of 6 once the
    // settings are followed.
    initial.settings.mail.offline_months = 6;
    auto settings = app->make<ostrel::shell::options::SettingsStore>(std::move(initial));

    ostrel::main::MailSources sources = ostrel::main::open_mail_sources();
    ASSERT_TRUE(eventually([&] { return sources.handle->persisting(); }));
    // Delivered before the index is opened, so "a/1" can be found only if attaching picks up what
    // the engine already holds. "a/2" further down arrives after the opening and tests the way
    // through the sink.
    deliver(*sources.handle, "a/1", "Der Zitronenbaum blüht");
    ostrel::main::follow_mail_sources(sources, settings);
    app->manual().run_until_idle();
    EXPECT_EQ(sources.handle->read()->state().offline_window, 6U);
    EXPECT_THAT(log(), testing::HasSubstr("Suchindex geöffnet in "));
    EXPECT_TRUE(fs::is_directory(dir.path() / "cache" / "postfach.suche"));

    const auto index = sources.index_sink->index();
    ASSERT_TRUE(index);
    EXPECT_TRUE(eventually(
        [&] { return found(*index, "zitronenbaum") == std::vector<std::string>{"a/1"}; }));
    deliver(*sources.handle, "a/2", "Ein Kirschbaum im Garten");
    EXPECT_TRUE(
        eventually([&] { return found(*index, "kirschbaum") == std::vector<std::string>{"a/2"}; }));
    sources.close();
}

TEST_F(SearchIndexTest, CachingOffOpensNoIndexAndOnlyDropsTheInput) {
    env.set("OSTREL_CACHE", "off");
    auto sink = std::make_shared<IndexSink>();
    // The test gives up its own reference by moving the sink in, so an expired weak pointer proves
    // that no one kept it after the opening was skipped.
    std::weak_ptr<IndexSink> weak = sink;
    auto module = std::make_shared<RecordingModule>();
    // With caching off the engine start has no cache file, index_location passes the missing value
    // on, and the background step gets no location to open.
    open_in_background(index_location(ostrel::main::mail_engine_start(false, "").cache_file),
                       std::move(sink), module);
    app->manual().run_until_idle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(module->given);

    // The same through the program's start.
    env.set("OSTREL_DATA", std::nullopt);
    env.set("OSTREL_VAULT_ENTRY", "ostrel-index-attach-test");
    auto settings =
        app->make<ostrel::shell::options::SettingsStore>(ostrel::shell::options::SettingsStore{});
    ostrel::main::MailSources sources = ostrel::main::open_mail_sources();
    EXPECT_FALSE(sources.store_file);
    ostrel::main::follow_mail_sources(sources, settings);
    app->manual().run_until_idle();
    sources.close();
    // The missing directory shows that neither the engine nor the index wrote to disk, and the log
    // must not mention the index even as a warning.
    EXPECT_FALSE(fs::exists(dir.path() / "cache"));
    EXPECT_THAT(log(), testing::Not(testing::HasSubstr("Suchindex")));
}

TEST_F(SearchIndexTest, OpeningLogsTheSeededCountAndTheEngineKeepsTheIndexCurrent) {
    const auto location = index_location(store_file());
    ASSERT_TRUE(location);
    {
        // The block closes this index before the same location is opened again below; what it
        // indexed stays on disk.
        auto seeded = ostrel_search::SearchIndex::open(*location);
        ASSERT_TRUE(seeded.has_value());
        seeded->attach_source(seed({message("a/1", "a/inbox"), message("s/2", "a/inbox"),
                                    message("s/3", "a/inbox")}));
        ASSERT_TRUE(eventually([&] { return seeded->status().documents == 3; }));
    }

    auto sink = std::make_shared<IndexSink>();
    auto engine = start_engine(sink);
    ASSERT_NE(engine, nullptr);
    deliver(*engine, "a/1", "Der Zitronenbaum blüht");

    auto module = std::make_shared<RecordingModule>();
    open_in_background(location, sink, module);
    app->manual().run_until_idle();
    // The logged count is what the index held on opening, 3 from the seeding, and not the single
    // message the engine has. The time varies, so the pattern accepts any number.
    EXPECT_TRUE(std::regex_search(
        log(), std::regex("Suchindex geöffnet in [0-9]+ ms \\(3 Nachrichten\\)")));
    ASSERT_TRUE(module->given);
    ASSERT_TRUE(sink->index());

    // Attaching indexes what the engine holds: the seeded ones it lacks go.
    EXPECT_TRUE(eventually(
        [&] { return found(*module->given, "zitronenbaum") == std::vector<std::string>{"a/1"}; }));
    // From 3 documents down to 1: "a/1" is in both, while "s/2" and "s/3" are unknown to the
    // engine and are removed.
    EXPECT_TRUE(eventually([&] { return module->given->status().documents == 1; }));

    // What a later pass stores reaches the index through the sink.
    deliver(*engine, "a/4", "Ein Kirschbaum im Garten");
    EXPECT_TRUE(eventually(
        [&] { return found(*module->given, "kirschbaum") == std::vector<std::string>{"a/4"}; }));
    engine->close();
}

TEST_F(SearchIndexTest, TheOpenTimeIsLoggedInWholeMilliseconds) {
    auto opened = ostrel_search::SearchIndex::open(dir.path() / "eigen.suche");
    ASSERT_TRUE(opened.has_value());
    // 1,500,999,999 ns are 1500.999999 ms and must be logged as 1500, so the fraction is cut and
    // not rounded up to 1501. No module is given, which attach_index has to accept.
    attach_index({std::move(*opened), std::chrono::nanoseconds(1'500'999'999)},
                 std::make_shared<IndexSink>(), {});
    EXPECT_THAT(log(), testing::HasSubstr("Suchindex geöffnet in 1500 ms (0 Nachrichten)"));
}

TEST_F(SearchIndexTest, AnIndexPathThatIsAFileLogsAWarningAndMailWorksOn) {
    const auto location = index_location(store_file());
    ASSERT_TRUE(location);
    fs::create_directories(location->parent_path());
    // The temporary stream is closed at the end of the statement, so a regular file stands where
    // the index wants its directory before the opening starts. The parent is created first because
    // a stream does not create directories.
    std::ofstream(*location) << "kein Verzeichnis";

    auto sink = std::make_shared<IndexSink>();
    auto engine = start_engine(sink);
    ASSERT_NE(engine, nullptr);
    auto module = std::make_shared<RecordingModule>();
    open_in_background(location, sink, module);
    app->manual().run_until_idle();
    EXPECT_THAT(log(), testing::ContainsRegex("WARN.*Suchindex nicht geöffnet: "));
    EXPECT_FALSE(module->given);
    // Neither receiver gets an index after the failure, and the delivery below runs with a sink
    // that has none.
    EXPECT_FALSE(sink->index());

    deliver(*engine, "a/1", "Post ohne Index");
    client::EngineMailStore mail(engine);
    const auto messages = mail.folder_messages(store::FolderId("a/inbox"));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].id, store::MessageId("a/1"));
    engine->close();
}

TEST_F(SearchIndexTest, AModuleReleasedBeforeTheOpenLeavesTheIndexWithTheEngine) {
    auto sink = std::make_shared<IndexSink>();
    auto engine = start_engine(sink);
    ASSERT_NE(engine, nullptr);
    deliver(*engine, "a/1", "Der Zitronenbaum blüht");
    auto module = std::make_shared<RecordingModule>();
    open_in_background(index_location(store_file()), sink, module);
    // Released before the queue runs, so the opening finds its module gone when it finishes. The
    // sink must get the index all the same, since the engine goes on feeding it.
    module.reset();
    app->manual().run_until_idle();
    const auto index = sink->index();
    ASSERT_TRUE(index);
    EXPECT_TRUE(eventually(
        [&] { return found(*index, "zitronenbaum") == std::vector<std::string>{"a/1"}; }));
    engine->close();
}

} // namespace

namespace {

// The index opened for the program reaches the shell's mail module, whether the module or the
// index comes first, and the module's searches run on it with their folders and excerpts.
TEST_F(SearchIndexTest, TheOpenedIndexReachesTheMailModuleWhicheverComesFirst) {
    auto opened = ostrel_search::SearchIndex::open(dir.path() / "module.suche");
    ASSERT_TRUE(opened.has_value());
    store::MessageBody body;
    body.text = "Der Zitronenbaum blüht im Wintergarten";
    // The word is in the body of "a/1" alone, and "a/2" is there to give the index a second
    // folder.
    opened->attach_source(seed({message("a/1", "a/inbox"), message("a/2", "a/archive")},
                               {{"a/1", body.text}}));
    ASSERT_TRUE(eventually([&] { return opened->status().documents == 2; }));

    auto mail = std::make_shared<store::Store>();
    mail->insert_account({"Anna", "anna@example.org", store::AccountId("a")});
    const auto first = ostrel_mail_ui::module::MailModule::create(*app, mail, {});
    IndexHandOver hand_over;
    hand_over.serve(first);
    // The first module is served while there is no index yet, so it must be remembered and given
    // the index later; the second one is served afterwards and must get the index already there.
    EXPECT_FALSE(first.read().has_search_index());
    hand_over.set_search_index(*opened);
    app->manual().run_until_idle();
    EXPECT_TRUE(first.read().has_search_index());
    const auto later = ostrel_mail_ui::module::MailModule::create(*app, mail, {});
    hand_over.serve(later);
    app->manual().run_until_idle();
    EXPECT_TRUE(later.read().has_search_index());

    const ModuleSearchIndex index(*opened);
    ostrel_mail_ui::search::SearchRequest request;
    request.query = ostrel_core::search::parse_query("zitronenbaum");
    request.folders = {store::FolderId("a/inbox")};
    auto hits = index.search(request);
    ASSERT_TRUE(hits.has_value()) << hits.error();
    ASSERT_EQ(hits->size(), 1U);
    EXPECT_EQ((*hits)[0].id, store::MessageId("a/1"));
    ASSERT_FALSE((*hits)[0].ranges.empty());
    // The range is half open, so its length is end - start. It has to cut out exactly
    // "Zitronenbaum", with the capital letter of the text and not the lower case of the query.
    const auto [start, end] = (*hits)[0].ranges[0];
    EXPECT_EQ((*hits)[0].excerpt.substr(start, end - start), "Zitronenbaum");
    // The same query limited to the other folder finds nothing, which shows that the folders
    // narrow the search and the word is not matched across the whole account.
    request.folders = {store::FolderId("a/archive")};
    EXPECT_TRUE(index.search(request)->empty());
}

} // namespace
