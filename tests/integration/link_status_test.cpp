// The connection indicator over the running mail engine against the real Cyrus of tests/peers/up:
// a fresh account synced through a relay shows Connected with the last sync, the relay taken
// down shows Disconnected for mail, and the relay back up shows Connected again; each change of
// state is one log line. The UI runtime runs headless on the test's thread.
#include "../../apps/ostrel/tests/log_env.hpp"
#include "../../libs/ostrel-store/tests/store_test_util.hpp"
#include "cyrus_peer.hpp"
#include "tcp_relay.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <ostrel/link_status/engine_follow.hpp>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <random>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>

namespace client = ostrel_jmap::client;
namespace http = ostrel_jmap::http;
namespace api = ostrel_jmap::mail::api;
namespace s = ostrel_jmap::sync;
using namespace ostrel::link_status;
using namespace std::chrono_literals;

namespace {

class CyrusLinkStatus : public ::testing::Test {
protected:
    void SetUp() override {
        auto peer = ostrel_test::cyrus::require_peer({"OSTREL_CYRUS_IMAP"});
        if (!peer)
            return;
        const std::string tag =
            std::to_string(std::mt19937_64(std::random_device{}())() % 1'000'000'000);
        user_ = ostrel_test::cyrus::fresh_user("link" + tag, {});
        ASSERT_FALSE(user_.empty()) << "the peer refused a new user";
        relay_ =
            std::make_unique<ostrel_test::TcpRelay>(peer->url.substr(peer->url.find("//") + 2));
        relay_->up();
        relay_url_ = "https://127.0.0.1:" + std::to_string(relay_->port());
        tokens_ = std::make_shared<ostrel_test::cyrus::TestTokens>(peer->key, user_, false);
        transport_ = http::AgentTransport::create(std::chrono::seconds(30));
        ::setenv("OSTREL_LOG_DIR", (dir_.path / "logs").c_str(), 1);
        ostrel::main::init_logging();
    }
    void TearDown() override {
        if (handle_)
            handle_->close();
        follower_.reset();
    }

    // The follower is registered before the engine's thread runs, so it hears every report.
    void start_engine(const ui_kit::Handle<LinkStatus>& status) {
        client::EngineStart start;
        start.accounts = {s::Account{user_, user_, s::Id("~")}};
        start.config.interval = 1s;
        start.cache_file = dir_.path / "postfach.sqlite";
        client::AccessSource access = [this]() -> api::MailResult<client::SessionAccess> {
            return client::SessionAccess{relay_url_, transport_, tokens_};
        };
        handle_ = client::start_engine(std::move(start), [&](std::weak_ptr<client::Handle> h) {
            if (const auto engine = h.lock())
                follower_.emplace(follow_engine(status, *engine));
            return client::session_connector(access, std::move(h));
        });
    }

    // Runs the main thread's work, the virtual clock moving on a little each time, until the
    // view is in `state` (at most 30 s of real time).
    bool shows(const ui_kit::Handle<LinkStatus>& status, LinkState state) {
        return test_support::eventually(
            [&] {
                app_->manual().advance(100);
                const auto& view = status.read().view();
                return view && view->state == state;
            },
            30s, 50ms);
    }

    std::unique_ptr<ui_kit::App> app_ = ui_kit::App::for_tests();
    std::string user_;
    std::unique_ptr<ostrel_test::TcpRelay> relay_;
    std::string relay_url_;
    std::shared_ptr<ostrel_test::cyrus::TestTokens> tokens_;
    std::shared_ptr<http::Transport> transport_;
    std::shared_ptr<client::Handle> handle_;
    std::optional<EngineFollower> follower_;
    ostrel_store::test::TempDir dir_;
};

TEST_F(CyrusLinkStatus, TheMailEnginesLinkShowsConnectedThenDisconnectedThenConnectedAgain) {
    auto status = LinkStatus::create(*app_);
    start_engine(status);

    ASSERT_TRUE(shows(status, LinkState::Connected));
    EXPECT_EQ(status.read().view()->parts, std::vector<ModuleKind>{ModuleKind::Mail});
    ASSERT_TRUE(test_support::eventually(
        [&] {
            app_->manual().advance(100);
            return status.read().view()->last_sync.has_value();
        },
        30s, 50ms));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_LE(std::abs(*status.read().view()->last_sync - now), 300);

    relay_->down();
    ASSERT_TRUE(shows(status, LinkState::Disconnected));
    EXPECT_EQ(status.read().view()->parts, std::vector<ModuleKind>{ModuleKind::Mail});

    relay_->up();
    ASSERT_TRUE(shows(status, LinkState::Connected));

    // Around the states the first connect and later passes may have shown as syncing; every
    // line names mail alone and differs from the one before it.
    const auto lines =
        ostrel_test::link_lines(ostrel_test::read_file(dir_.path / "logs" / "ostrel.log"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Verbindung: Connected ([Mail])");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Verbindung: Disconnected ([Mail])"),
              lines.end());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i], lines[i - 1]);
        EXPECT_TRUE(lines[i].ends_with("([Mail])")) << lines[i];
    }
}

} // namespace
