// Opening the people source: the host connects at once, off the main thread, and its reply
// attaches the contacts store; the reset clears the contacts' files, tells the user, reloads the
// people module and loads again.
#include "../fixed_token.hpp"
#include "../log_env.hpp"
#include "../source_loads.hpp"

#include <contacts_test_server/fake_contacts_server.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/people/people_source_open.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <thread>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ostrel::sources;
using namespace ostrel::sources::people;
namespace kit = ui_kit::widgets;
namespace contacts = ostrel_jmap_contacts::state;
using contacts_test_server::FakeContactsServer;
using ostrel::link_status::LinkStatus;
using ostrel::shell::ModuleKind;

ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

int sync_threads() {
    return test_support::threads_named("ostrel-contacts-sync");
}

class PeopleSourceOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", cache().string());
        std::filesystem::create_directories(cache());
        auto l = server.lock();
        server.put_card("A",
                        nlohmann::ordered_json::object(
                            {{"@type", "Card"},
                             {"kind", "individual"},
                             {"uid", "urn:anna"},
                             {"addressBookIds", nlohmann::ordered_json::object({{"B1", true}})},
                             {"name", nlohmann::ordered_json::object({{"full", "Anna"}})}}));
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    std::filesystem::path cache() const { return tmp.path() / "cache"; }

    // Connects from whichever thread it is called on, and notes that thread.
    PeopleSourceInputs inputs(std::optional<std::filesystem::path> connection_dir) {
        PeopleSourceInputs in;
        in.link = link.downgrade();
        in.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            std::lock_guard l(lock);
            connect_threads.push_back(std::this_thread::get_id());
            return host::Connection{server.session_url(), "ich@firma.de"};
        };
        in.tokens = std::make_shared<FixedToken>();
        in.transport = ostrel_jmap::http::AgentTransport::create(5s);
        in.connection_dir = std::move(connection_dir);
        in.account = {"ich@firma.de", host::url_origin(server.session_url())};
        in.channels = [this] {
            auto [sink, stream] = host::event_channel();
            auto [events, receiver] = host::EventChannel::unbounded();
            streams.push_back(std::move(stream));
            receivers.push_back(std::move(receiver));
            return std::pair{std::move(sink), std::move(events)};
        };
        in.reload = [this] { ++reloads; };
        return in;
    }

    std::vector<std::thread::id> connects() {
        std::lock_guard l(lock);
        return connect_threads;
    }

    // Runs the main thread's work until the source holds a store and the module has read it
    // `reads` times in all.
    bool attached(const OpenedPeopleSource& opened, int reads = 1) {
        return test_support::eventually([&] {
            clock().run_until_idle();
            return opened.source->running && reloads == reads;
        });
    }

    template <class F> static auto in_state(const OpenedPeopleSource& opened, F&& f) {
        return opened.source->running->shared()->with_state(std::forward<F>(f));
    }

    FakeContactsServer server;
    ostrel_test::TempDir tmp;
    ostrel_test::Env env;
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<LinkStatus> link = LinkStatus::create(ui_kit::App::current());
    std::mutex lock;
    std::vector<std::thread::id> connect_threads;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    int reloads = 0;
};

TEST_F(PeopleSourceOpenTest, TheLoadConnectsOffTheMainThreadAndItsReplyAttachesTheStore) {
    for (const bool family_first : {false, true}) {
        SCOPED_TRACE(family_first ? "family first" : "given first");
        reloads = 0;
        auto in = inputs(tmp.path() / "pim");
        in.family_first = family_first;
        auto opened = open_people_source(std::move(in), window, ui_kit::App::current());
        EXPECT_EQ(opened.cache_dir, cache());
        EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);
        EXPECT_EQ(opened.host.read().generation(), 1u);
        EXPECT_EQ(opened.proxy, opened.source->proxy);
        EXPECT_TRUE(opened.proxy->all_contacts().empty());
        ASSERT_TRUE(attached(opened));
        ASSERT_FALSE(connects().empty());
        EXPECT_NE(connects().back(), std::this_thread::get_id());
        EXPECT_EQ(opened.host.read().state(), host::SourceState::Ready);
        EXPECT_EQ(in_state(opened, [](contacts::ContactsState& s) { return s.family_first; }),
                  family_first);
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
        // The module reads the server's card through the proxy.
        EXPECT_TRUE(test_support::eventually([&] {
            const auto all = opened.proxy->all_contacts();
            return all.size() == 1 && all[0].given == "Anna";
        }));
        opened.source.reset();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
    EXPECT_EQ(connects().size(), 1u); // the second opening found the remembered connection
}

TEST_F(PeopleSourceOpenTest, OnlyWithACacheDirectoryDoesTheStoreFileAppear) {
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "cache" : "no cache");
        // The round before may still be closing its file, and SQLite removes its companions
        // then, under the walk that removes the directory.
        ASSERT_TRUE(test_support::eventually([&] {
            std::error_code failed;
            std::filesystem::remove_all(cache(), failed);
            return !failed;
        }));
        reloads = 0;
        env.set("OSTREL_CACHE", caching ? std::nullopt : std::optional<std::string>("off"));
        auto opened =
            open_people_source(inputs(tmp.path() / "pim"), window, ui_kit::App::current());
        EXPECT_EQ(opened.cache_dir.has_value(), caching);
        EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);
        ASSERT_TRUE(attached(opened));
        ASSERT_TRUE(test_support::eventually(
            [&] { return in_state(opened, [](contacts::ContactsState& s) { return s.round; }); }));
        ASSERT_TRUE(
            test_support::eventually([&] { return opened.proxy->all_contacts().size() == 1; }));
        // The store stops and saves what it holds; only then is everything written.
        opened.source.reset();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
        const auto sqlite = ostrel_test::sqlite_files(tmp.path());
        if (caching) {
            EXPECT_TRUE(std::filesystem::exists(cache() / "kontakte.sqlite"));
            for (const auto& path : sqlite)
                EXPECT_TRUE(path.starts_with((cache() / "kontakte.sqlite").string())) << path;
        } else {
            EXPECT_TRUE(sqlite.empty()) << sqlite.front();
        }
    }
}

TEST_F(PeopleSourceOpenTest, TheResetClearsTheContactsStorageTellsTheUserAndLoadsAgain) {
    for (const char* name : {"kalender.sqlite", "aufgaben.sqlite"})
        std::ofstream(cache() / name) << "x";
    link.update([](LinkStatus& s, LinkStatus::Context&) {
        s.set_retry_action(ModuleKind::People, [] {});
        s.set_retry_action(ModuleKind::Calendar, [] {});
    });
    // The connection file lies beside the store, so the reset takes it too.
    auto opened = open_people_source(inputs(cache()), window, ui_kit::App::current());
    ASSERT_TRUE(attached(opened));
    ASSERT_TRUE(test_support::eventually([&] { return opened.proxy->all_contacts().size() == 1; }));
    ASSERT_TRUE(std::filesystem::exists(cache() / "pim-verbindung.json"));
    kit::Notifications& list = window.window()->root().notifications();
    ASSERT_EQ(list.size(), 0u);
    // From now on only the cache could bring Anna back.
    {
        auto l = server.lock();
        server.refuse = true;
    }

    const auto& reset = opened.host.read().reset_function();
    ASSERT_TRUE(reset && *reset);
    (*reset)(window, ui_kit::App::current());
    EXPECT_FALSE(opened.source->running);
    EXPECT_TRUE(opened.proxy->all_contacts().empty());
    EXPECT_FALSE(link.read().has_retry_action(ModuleKind::People));
    EXPECT_TRUE(link.read().has_retry_action(ModuleKind::Calendar));
    ASSERT_TRUE(test_support::eventually([&] {
        clock().run_until_idle();
        return list.size() == 1u;
    }));
    const kit::Notification* notice = list.find(list.ids().front());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, kit::NotificationKind::Success);
    EXPECT_EQ(notice->text, ostrel_i18n::tr("options-offline-cleared"));
    // The people module was reloaded once by the reset, while it saw the proxy's defaults.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(opened.host.read().generation(), 2u);
    EXPECT_TRUE(std::filesystem::exists(cache() / "kalender.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(cache() / "aufgaben.sqlite"));

    // The remembered connection went with the files, so the new load connects again; the new
    // store has read its (new, empty) cache by the time it asks the server.
    const auto asked = server.request_count();
    ASSERT_TRUE(attached(opened, 3));
    EXPECT_EQ(connects().size(), 2u);
    EXPECT_TRUE(test_support::eventually([&] { return server.request_count() > asked; }));
    EXPECT_TRUE(opened.proxy->all_contacts().empty());
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
}

} // namespace
