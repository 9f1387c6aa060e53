// The mail module's search over a full-text index: a burst of keys searches once for its last
// text, the same text searches nothing, blank text shows the folder, an older search's late
// result is dropped, the index's hits and the server's results share the list in two sections,
// and the header's toggles search again.

#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <mutex>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/search.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace ms = ostrel_mail_ui::search;
namespace ml = ostrel_ui::message_list;
namespace kit = ui_kit::widgets;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;
using ModuleHandle = ui_kit::Handle<MailModule>;

// The words of a request's text terms.
std::vector<std::string> words(const ms::SearchRequest& request) {
    std::vector<std::string> out;
    for (const auto& term : request.query.terms)
        if (const auto* text = std::get_if<ostrel_core::search::term::Text>(&term))
            out.push_back(text->text);
    return out;
}

// An index that answers from a table of word → hit ids, records every request, and can hold a
// search back until the test lets it go.
class TableIndex final : public ms::SearchIndex {
public:
    std::map<std::string, std::vector<std::string>> hits;
    std::string held; // a search for this word waits for `release`

    ms::SearchOutcome search(const ms::SearchRequest& request) const override {
        const std::vector<std::string> asked = words(request);
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        const std::string word = asked.empty() ? std::string() : asked.front();
        if (!held.empty() && word == held)
            released_.wait(lock, [&] { return released_flag_; });
        ++finished_;
        std::vector<ms::SearchHit> out;
        if (const auto it = hits.find(word); it != hits.end())
            for (const std::string& id : it->second)
                out.push_back({cs::MessageId(id), "… " + word + " …", {{2, 2 + word.size()}}});
        return out;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_flag_ = true;
        }
        released_.notify_all();
    }
    std::vector<ms::SearchRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable std::vector<ms::SearchRequest> requests_;
    mutable std::size_t finished_ = 0;
    bool released_flag_ = false;
};

// A store whose server answers a search with the messages named for its text.
class ServerSearch final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    std::map<std::string, std::vector<std::string>> server;
    std::vector<cs::SharedMessage> server_results_shared(const cs::SearchScope&,
                                                         std::string_view text) const override {
        std::vector<std::string> ids;
        if (const auto it = server.find(std::string(text)); it != server.end())
            ids = it->second;
        std::vector<cs::MessageId> wanted(ids.begin(), ids.end());
        return messages_by_id(wanted);
    }
};

// Inbox i0…i5 (i0 newest, i1 and i3 unread), Archive with r0 and r1.
std::shared_ptr<cs::Store> mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    store->insert_folder(module_fixture::folder("a/archive", cs::FolderRole::Archive, "Archive"));
    for (int i = 0; i < 6; ++i) {
        cs::Message m =
            module_fixture::message("i" + std::to_string(i), "a/inbox", 1'800'000'000 - i);
        m.unread = i == 1 || i == 3;
        store->insert_message(m, cs::MessageBody{});
    }
    for (int i = 0; i < 2; ++i)
        store->insert_message(
            module_fixture::message("r" + std::to_string(i), "a/archive", 1'700'000'000 - i),
            cs::MessageBody{});
    return store;
}

std::vector<std::string> row_ids(const MailModule& m) {
    std::vector<std::string> out;
    if (m.rows())
        for (const auto& row : *m.rows())
            out.push_back(row->id.str());
    return out;
}

// Runs the event loop (timers and the background search's hand-back) until `done` holds.
bool settles(const std::function<bool()>& done) {
    return test_support::eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

class SearchFlow : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        index->hits = {{"abc", {"i2"}}, {"abc ", {"i2"}}, {"eins", {"i1"}}, {"zwei", {"i4"}},
                       {"alles", {"i0", "r1"}}, {"beide", {"i1", "i2"}}};
        module = make_module(store);
        kit::testing::run_pending();
        change([&](MailModule& m, MailModule::Ctx& ctx) { m.set_search_index(index, ctx); });
    }
    void change(const std::function<void(MailModule&, MailModule::Ctx&)>& fn) {
        module->update(fn);
        kit::testing::run_pending();
    }
    void type(const std::string& text) {
        change([&](MailModule& m, MailModule::Ctx& ctx) { m.set_search_text(text, ctx); });
    }

    std::shared_ptr<ServerSearch> store = std::make_shared<ServerSearch>(mail());
    std::shared_ptr<TableIndex> index = std::make_shared<TableIndex>();
    std::optional<ModuleHandle> module;
};

TEST_F(SearchFlow, ABurstOfKeysSearchesOnceForItsLastTextAndBlankTextShowsTheFolder) {
    const std::vector<std::string> folder = row_ids(module->read());
    type("a");
    type("ab");
    type("abc");
    ASSERT_TRUE(settles([&] { return row_ids(module->read()) == std::vector<std::string>{"i2"}; }));
    ASSERT_EQ(index->requests().size(), 1U);
    EXPECT_THAT(words(index->requests()[0]), ElementsAre("abc"));
    EXPECT_THAT(index->requests()[0].folders, ElementsAre(cs::FolderId("a/inbox")));
    EXPECT_EQ(index->requests()[0].limit, 1000U);
    EXPECT_TRUE(index->requests()[0].detail);

    // The same text again asks nothing; a trailing blank is another text and searches again.
    const std::uint64_t generation = module->read().search_generation();
    type("abc");
    EXPECT_EQ(module->read().search_generation(), generation);
    type("abc ");
    ASSERT_TRUE(settles([&] { return index->requests().size() == 2; }));
    EXPECT_EQ(module->read().search_text(), "abc ");

    // Blanks cancel the search and show the folder again, as the empty text does.
    type("   ");
    EXPECT_EQ(row_ids(module->read()), folder);
    EXPECT_FALSE(module->read().searching());
    type("");
    EXPECT_EQ(row_ids(module->read()), folder);
}

TEST_F(SearchFlow, AnOlderSearchsLateResultIsDropped) {
    index->held = "eins";
    type("eins");
    // The first search is running (held in the index) when the second text comes.
    ASSERT_TRUE(settles([&] { return index->requests().size() == 1; }));
    type("zwei");
    ASSERT_TRUE(settles([&] { return row_ids(module->read()) == std::vector<std::string>{"i4"}; }));
    index->release();
    ASSERT_TRUE(settles([&] { return index->finished() == 2; }));
    // Its hand-back has run by the time the loop is idle again.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    kit::testing::run_pending();
    EXPECT_EQ(row_ids(module->read()), std::vector<std::string>{"i4"});
}

TEST_F(SearchFlow, IndexHitsAndServerResultsShareTheListOnceEach) {
    store->server = {{"beide", {"i2", "i5"}}};
    type("beide");
    // i2 came from both: once, among the top results; i5 only from the server.
    const std::vector<std::string> expected = {"i1", "i2", "i5"};
    ASSERT_TRUE(settles([&] { return row_ids(module->read()) == expected; }))
        << testing::PrintToString(row_ids(module->read()));
    const ml::MessageListState& list = module->read().message_list().read();
    EXPECT_THAT(list.group_labels, ElementsAre("Top Results", "More Results from the Server"));

    // "Unread" keeps the unread hits of both sections.
    change([](MailModule& m, MailModule::Ctx& ctx) {
        m.set_list_filter(ostrel_mail_ui::list::ListFilter::Unread, ctx);
    });
    EXPECT_THAT(row_ids(module->read()), ElementsAre("i1"));
}

TEST_F(SearchFlow, TheTogglesSearchAgainInTheirOrderAndScope) {
    type("alles");
    ASSERT_TRUE(settles([&] { return index->requests().size() == 1; }));
    EXPECT_EQ(index->requests()[0].order, ms::SearchOrder::Relevance);

    change([](MailModule& m, MailModule::Ctx& ctx) { m.toggle_search_order(ctx); });
    ASSERT_TRUE(settles([&] { return index->requests().size() == 2; }));
    EXPECT_EQ(index->requests()[1].order, ms::SearchOrder::Date);

    change([](MailModule& m, MailModule::Ctx& ctx) { m.toggle_search_all_folders(ctx); });
    ASSERT_TRUE(settles([&] { return index->requests().size() == 3; }));
    EXPECT_THAT(index->requests()[2].folders,
                ElementsAre(cs::FolderId("a/inbox"), cs::FolderId("a/archive")));
    ASSERT_TRUE(settles([&] { return row_ids(module->read()).size() == 2; }));
    EXPECT_THAT(row_ids(module->read()), ElementsAre("i0", "r1"));
}

// Another folder picked while searching is searched in its turn: the list holds its hits, not
// what the folder left showed.
TEST_F(SearchFlow, AnotherFolderPickedDuringASearchIsSearched) {
    index->hits["archiv"] = {"r0"};
    type("archiv");
    ASSERT_TRUE(settles([&] { return index->requests().size() == 1; }));
    change([](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/archive"), {}, ctx);
    });
    ASSERT_TRUE(settles([&] { return index->requests().size() == 2; }));
    EXPECT_THAT(index->requests()[1].folders, ElementsAre(cs::FolderId("a/archive")));
    EXPECT_TRUE(module->read().searching());
    ASSERT_TRUE(settles([&] { return row_ids(module->read()) == std::vector<std::string>{"r0"}; }))
        << testing::PrintToString(row_ids(module->read()));
}

TEST(SearchWithoutIndex, TypingAndTheOrderToggleReloadTheListFromTheSource) {
    module_fixture::use_language("en");
    auto store = std::make_shared<ServerSearch>(mail());
    ModuleHandle module = make_module(store);
    kit::testing::run_pending();
    module.update([](MailModule& m, MailModule::Ctx& ctx) { m.set_search_text("i3", ctx); });
    EXPECT_THAT(row_ids(module.read()), ElementsAre("i3"));
    module.update([](MailModule& m, MailModule::Ctx& ctx) {
        m.toggle_search_all_folders(ctx);
        m.set_search_text("r1", ctx);
        m.toggle_search_order(ctx);
    });
    EXPECT_THAT(row_ids(module.read()), ElementsAre("r1"));
    EXPECT_TRUE(module.read().search_by_date());
    EXPECT_EQ(module.read().search_generation(), 0U);
}

} // namespace
