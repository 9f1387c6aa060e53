// The tasks source opened as the shell opens it, against the real peers: the connect fetches
// the JMAP session of the Cyrus peer, the task sync talks to Radicale behind the bearer-token TLS
// front of tests/peers. Each test starts from an account without task lists (every collection
// of the user's calendar home deleted); the other tests of this user's Radicale share one ctest
// resource lock with these. The UI runtime runs on the test's thread.
#include "../../apps/ostrel/tests/log_env.hpp"
#include "../../apps/ostrel/tests/source_loads.hpp"
#include "../../apps/ostrel/tests/widgets/language_fixture.hpp"
#include "caldav_peer.hpp"
#include "cyrus_peer.hpp"

#include <QApplication>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/sources/tasks/task_source_open.hpp>
#include <ostrel_caldav_tasks/remote.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <vector>

namespace {

using namespace ostrel::sources;
using namespace ostrel::sources::tasks;
using namespace std::chrono_literals;
namespace kit = ui_kit::widgets;
namespace cyrus = ostrel_test::cyrus;
namespace jc = ostrel_jmap::client;
namespace fs = std::filesystem;
namespace caldav = ostrel_test::caldav;

ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

// The token the CalDAV front accepts now.
class FrontTokens final : public jc::TokenSource {
public:
    explicit FrontTokens(std::string path) : path_(std::move(path)) {}
    std::expected<std::string, jc::AuthError> access_token() override {
        return caldav::first_line(path_);
    }
    void invalidate() override {}

private:
    std::string path_;
};

// A collection of the calendar home as the server lists it.
struct Collection {
    std::string href;
    std::string name;
    bool calendar = false;
};

class TaskSourceOnRadicale : public ::testing::Test {
protected:
    void SetUp() override {
        auto peer = cyrus::require_peer({"OSTREL_CALDAV_URL", "OSTREL_CALDAV_USER",
                                         "OSTREL_CALDAV_TOKEN_FILE", "OSTREL_CALDAV_DOWN_FILE"});
        if (!peer)
            return;
        peer_ = std::move(*peer);
        caldav_url_ = cyrus::env("OSTREL_CALDAV_URL");
        token_file_ = cyrus::env("OSTREL_CALDAV_TOKEN_FILE");
        down_file_ = cyrus::env("OSTREL_CALDAV_DOWN_FILE");
        // The tasks live in the calendar home of the user the session names.
        ASSERT_EQ(cyrus::env("OSTREL_CALDAV_USER"), peer_.user);
        home_ = "/dav/cal/" + ostrel_caldav_tasks::remote::percent_encode(peer_.user) + "/";
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", cache().string());
        empty_the_home();
    }
    void TearDown() override {
        if (!down_file_.empty())
            fs::remove(down_file_);
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    static std::size_t sync_threads() { return test_support::threads_named("ostrel-tasks-sync"); }
    fs::path cache() const { return tmp.path() / "cache"; }

    // A request of curl on the CalDAV front; its answer body.
    std::string curl(const std::string& method, const std::string& path,
                     const std::string& body = "") {
        return caldav::curl({caldav_url_, peer_.ca, token_file_, tmp.path().string()}, method, path,
                            body);
    }

    // The collections under the home, as curl reads them from the server.
    std::vector<Collection> collections() {
        const std::string listing = curl("PROPFIND", home_);
        EXPECT_NE(listing.find("<multistatus"), std::string::npos) << listing;
        std::vector<Collection> out;
        const auto inside = [](const std::string& text, const std::string& tag) {
            const std::size_t from = text.find("<" + tag + ">");
            if (from == std::string::npos)
                return std::string();
            const std::size_t start = from + tag.size() + 2;
            return text.substr(start, text.find("</" + tag + ">", start) - start);
        };
        for (std::size_t at = 0; (at = listing.find("<response>", at)) != std::string::npos;) {
            const std::size_t end = listing.find("</response>", at);
            const std::string response = listing.substr(at, end - at);
            at = end;
            const std::string href = inside(response, "href");
            if (href.starts_with(home_) && href.size() > home_.size())
                out.push_back({href, inside(response, "displayname"),
                               response.find("<C:calendar />") != std::string::npos});
        }
        return out;
    }
    // The names of the server's calendars.
    std::vector<std::string> server_lists() {
        std::vector<std::string> names;
        for (const Collection& c : collections())
            if (c.calendar)
                names.push_back(c.name);
        return names;
    }
    // The account as a new one is: nothing under the home.
    void empty_the_home() {
        for (const Collection& c : collections())
            (void)curl("DELETE", c.href);
        ASSERT_TRUE(collections().empty());
    }
    std::string server_tasks(const std::string& list) {
        return caldav::server_tasks({caldav_url_, peer_.ca, token_file_, tmp.path().string()},
                                    list);
    }

    // What the module wiring hands the source: the connect the three sources share, over the
    // Cyrus session, and the CalDAV server with its token.
    TaskSourceInputs inputs() {
        TaskSourceInputs in;
        jc::SessionAccess access{
            peer_.url, ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(10)),
            std::make_shared<cyrus::TestTokens>(peer_.key, peer_.user, false)};
        in.connect = [this, access]() -> std::expected<host::Connection, host::SourceState> {
            ++connects;
            auto client = host::connect_for_source(
                [&] { return jc::ClientResult<jc::SessionAccess>(access); });
            if (!client)
                return std::unexpected(client.error());
            return host::Connection{access.session_url, client->session().username};
        };
        in.server_base = caldav_url_;
        in.tokens = std::make_shared<FrontTokens>(token_file_);
        in.connection_dir = ostrel::main::cache_dir();
        in.account = {peer_.user, host::url_origin(peer_.url)};
        in.channels = [this] {
            auto [sink, stream] = host::event_channel();
            auto [events, receiver] = host::EventChannel::unbounded();
            streams.push_back(std::move(stream));
            receivers.push_back(std::move(receiver));
            return std::pair{std::move(sink), std::move(events)};
        };
        return in;
    }

    // Runs the main thread's work until more than `attached_before` stores have been attached
    // and the last one's first pass is over: what that pass makes on the server is there by then.
    bool synced(const OpenedTaskSource& opened, std::size_t attached_before = 0) {
        return test_support::eventually([&] {
            clock().run_until_idle();
            return streams.size() > attached_before && opened.proxy->attached() &&
                   opened.source->running && opened.source->running->shared().waits_begun() >= 1;
        });
    }
    static std::vector<std::string> module_lists(const OpenedTaskSource& opened) {
        std::vector<std::string> names;
        for (const auto& list : opened.proxy->lists())
            names.push_back(list.name);
        return names;
    }

    cyrus::Peer peer_;
    std::string caldav_url_, token_file_, down_file_, home_;
    ostrel_test::TempDir tmp;
    ostrel_test::Env env;
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    std::atomic<int> connects{0};
};

TEST_F(TaskSourceOnRadicale, AFirstConnectMakesOneDefaultListNamedInTheLanguageOfTheOpen) {
    struct Case {
        const char* at_open;
        const char* later;
        const char* name;
    };
    for (const Case& c : {Case{"de", "en", "Aufgaben"}, Case{"en", "de", "Tasks"}}) {
        SCOPED_TRACE(c.at_open);
        // A first start of its own: no cache of the other case, no channels counted before.
        env.set("OSTREL_CACHE_DIR", (tmp.path() / c.at_open).string());
        streams.clear();
        receivers.clear();
        connects = 0;
        empty_the_home();
        std::optional<OpenedTaskSource> opened;
        {
            ostrel::fixtures::Language language(c.at_open);
            opened = open_task_source(inputs(), window, ui_kit::App::current());
        }
        ostrel::fixtures::Language language(c.later);
        ASSERT_NE(ostrel_i18n::tr("shell-tasks-default-list"), c.name);

        ASSERT_TRUE(synced(*opened));
        EXPECT_EQ(opened->host.read().state(), host::SourceState::Ready);
        EXPECT_EQ(server_lists(), std::vector<std::string>{c.name});
        EXPECT_EQ(module_lists(*opened), std::vector<std::string>{c.name});

        // A load after the change (the retry button) finds the list and makes none.
        opened->host.update(
            [&](host::SourceHost& h, host::SourceHost::Ctx& ctx) { h.start_load(window, ctx); });
        ASSERT_TRUE(synced(*opened, 1));
        EXPECT_EQ(server_lists(), std::vector<std::string>{c.name});
        // The session's user is the one signed in, so the remembered connection spared a fetch.
        EXPECT_EQ(connects.load(), 1);

        // The account without lists again and the offline storage cleared: the next first
        // connect still uses the name of the open, not the language of now.
        empty_the_home();
        const auto& reset = opened->host.read().reset_function();
        ASSERT_TRUE(reset && *reset);
        (*reset)(window, ui_kit::App::current());
        ASSERT_TRUE(synced(*opened, 2));
        EXPECT_EQ(server_lists(), std::vector<std::string>{c.name});
        EXPECT_EQ(module_lists(*opened), std::vector<std::string>{c.name});
        EXPECT_EQ(connects.load(), 2);

        opened.reset();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
}

TEST_F(TaskSourceOnRadicale, AFirstConnectLaterThanTheOpenStillMakesTheListOfTheOpensLanguage) {
    // The CalDAV front answers nothing: the source opens, its store cannot reach the server.
    std::ofstream(down_file_) << "down";
    std::optional<OpenedTaskSource> opened;
    {
        ostrel::fixtures::Language language("en");
        opened = open_task_source(inputs(), window, ui_kit::App::current());
    }
    ostrel::fixtures::Language language("de");
    ASSERT_TRUE(synced(*opened));
    EXPECT_EQ(opened->host.read().state(), host::SourceState::Ready);
    EXPECT_EQ(module_lists(*opened), std::vector<std::string>{});

    fs::remove(down_file_);
    ASSERT_TRUE(test_support::eventually(
        [&] {
            opened->source->running->request_sync();
            clock().run_until_idle();
            return !opened->proxy->lists().empty();
        },
        20s, 100ms));
    EXPECT_EQ(module_lists(*opened), std::vector<std::string>{"Tasks"});
    EXPECT_EQ(server_lists(), std::vector<std::string>{"Tasks"});
    // The link feed heard that the server was out of reach at first, and that it came back.
    std::vector<std::uint8_t> link;
    for (auto& stream : streams)
        for (const auto value : ostrel_test::drained(stream, ui_kit::App::current()))
            link.push_back(value);
    EXPECT_EQ(link, (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(TaskSourceOnRadicale, WithoutACacheDirectoryTheSourceStillWorksAndWritesNoStoreFile) {
    env.set("OSTREL_CACHE", "off");
    ostrel::fixtures::Language language("de");
    auto opened = open_task_source(inputs(), window, ui_kit::App::current());
    EXPECT_FALSE(opened.cache_dir);
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Connecting);

    ASSERT_TRUE(synced(opened));
    EXPECT_EQ(opened.host.read().state(), host::SourceState::Ready);
    EXPECT_EQ(connects.load(), 1);
    EXPECT_EQ(server_lists(), std::vector<std::string>{"Aufgaben"});
    const auto lists = opened.proxy->lists();
    ASSERT_EQ(lists.size(), 1u);

    // The store in memory works: a task made through the module's proxy reaches the server.
    ostrel_caldav_tasks::TaskDraft draft;
    draft.list = lists.front().href;
    draft.title = "Ohne Zwischenspeicher";
    ASSERT_TRUE(opened.proxy->create_task(draft, ostrel_caldav_tasks::Instant{1'741'939'200, 0})
                    .has_value());
    opened.source->running->request_sync();
    EXPECT_TRUE(test_support::eventually(
        [&] {
            return server_tasks(lists.front().href).find("SUMMARY:Ohne Zwischenspeicher") !=
                   std::string::npos;
        },
        20s, 200ms));

    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
        if (entry.path().filename() != "curl-body")
            written.push_back(entry.path().string());
    EXPECT_EQ(written, std::vector<std::string>{});
}

} // namespace

// The program's widgets need a QApplication; the UI runtime runs on the virtual clock.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    auto app = ui_kit::App::for_tests();
    ostrel::main::register_texts();
    return RUN_ALL_TESTS();
}
