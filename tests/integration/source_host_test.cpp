// A source host whose store opener fetches the JMAP session of the Cyrus peer on its own
// thread: a good sign-in makes the source ready, a refused one asks for a sign-in and is never
// retried, a server that cannot be reached is retried after 30 s. The UI runtime runs on the
// virtual clock, so the retry is advanced, not waited for. The mail engine's connect callback
// and the sources share one memory of the last failed fetch.
#include "../../apps/ostrel/tests/log_env.hpp"
#include "cyrus_peer.hpp"

#include <QApplication>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <ostrel/main/log.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <test_support/eventually.hpp>
#include <unistd.h>
#include <vector>

namespace {

namespace host = ostrel::sources::host;
namespace kit = ui_kit::widgets;
namespace cyrus = ostrel_test::cyrus;
using host::SourceState;

// A token source that never gets a sign-in.
class NoSignIn final : public ostrel_jmap::client::TokenSource {
public:
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return std::unexpected(ostrel_jmap::client::AuthError::of(
            ostrel_jmap::client::AuthError::Kind::SignInRequired));
    }
    void invalidate() override {}
};

// A loopback port that was just free: bound, read and released again.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct Attempt {
    std::string url;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
};

// A host in an open window whose loads fetch the session through `connect_for_source`; a
// connected store is the number of mail accounts of its session.
struct SessionHost {
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<host::SourceHost> source = ui_kit::App::current().make<host::SourceHost>();
    std::vector<std::size_t> connected;
    int loads = 0;

    explicit SessionHost(Attempt attempt) {
        auto load = std::make_shared<host::SourceHost::LoadFunction>([this, attempt] {
            ++loads;
            return host::load_store<std::size_t>(
                [attempt]() -> std::expected<std::size_t, SourceState> {
                    auto client =
                        host::connect_for_source([&]() -> ostrel_jmap::client::ClientResult<
                                                           ostrel_jmap::client::SessionAccess> {
                            return ostrel_jmap::client::SessionAccess{
                                attempt.url,
                                ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(10)),
                                attempt.tokens};
                        });
                    if (!client)
                        return std::unexpected(client.error());
                    return client->mail_accounts().size();
                },
                [this](std::size_t accounts, const kit::WindowHandle&, ui_kit::App&) {
                    connected.push_back(accounts);
                });
        });
        source.update([&](host::SourceHost& h, host::SourceHost::Ctx& ctx) {
            h.install(load, nullptr, window, ctx);
        });
    }
    ~SessionHost() {
        window.window()->close();
        ui_kit::App::current().manual().run_until_idle();
    }

    bool settles_in(SourceState state) {
        return test_support::eventually([&] {
            ui_kit::App::current().manual().run_until_idle();
            return source.read().state() == state;
        });
    }
};

TEST(SourceHostOnCyrus, ThePeersSessionLoadsTheSourceAndAFailureIsRetriedOnlyWhenItMayPass) {
    auto peer = cyrus::require_peer();
    if (!peer)
        return;
    struct Case {
        const char* what;
        Attempt attempt;
        SourceState state;
        int loads_after_30_s;
    };
    const std::string closed =
        "https://127.0.0.1:" + std::to_string(closed_port()) + "/.well-known/jmap";
    const Case cases[] = {
        {"signed in",
         {peer->url, std::make_shared<cyrus::TestTokens>(peer->key, peer->user, false)},
         SourceState::Ready,
         1},
        {"tokens the server refuses",
         {peer->url, std::make_shared<cyrus::TestTokens>(std::string(32, 'y'), peer->user, false)},
         SourceState::SignIn,
         1},
        {"no sign-in yet", {peer->url, std::make_shared<NoSignIn>()}, SourceState::SignIn, 1},
        {"no server",
         {closed, std::make_shared<cyrus::TestTokens>(peer->key, peer->user, false)},
         SourceState::Unreachable,
         2},
    };
    for (const Case& c : cases) {
        SessionHost h(c.attempt);
        ASSERT_TRUE(h.settles_in(c.state)) << c.what << ": " << int(h.source.read().state());
        if (c.state == SourceState::Ready) {
            EXPECT_EQ(h.connected, std::vector<std::size_t>{1}) << c.what;
        } else {
            EXPECT_TRUE(h.connected.empty()) << c.what;
        }
        ui_kit::App::current().manual().advance(host::kRetryDelayMs);
        EXPECT_EQ(h.loads, c.loads_after_30_s) << c.what;
        // The retry's own thread ends before the host goes.
        EXPECT_TRUE(h.settles_in(c.state)) << c.what;
    }
}

// The log's session lines, without time stamp and process clock.
std::vector<std::string> session_lines(const std::filesystem::path& log) {
    std::istringstream in(ostrel_test::read_file(log));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("JMAP-Sitzung") != std::string::npos)
            out.push_back(line.substr(36));
    }
    return out;
}

TEST(SourceHostOnCyrus, AFailureTheMailEngineToldIsNotToldAgainByASource) {
    auto peer = cyrus::require_peer();
    if (!peer)
        return;
    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
    ostrel::main::init_logging();
    const auto log = dir.path() / "logs" / "ostrel.log";

    auto transport = ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(10));
    const auto refused =
        std::make_shared<cyrus::TestTokens>(std::string(32, 'y'), peer->user, false);
    auto connect = ostrel::main::mail_connector(
        [&]() -> ostrel_jmap::mail::api::MailResult<ostrel_jmap::client::SessionAccess> {
            return ostrel_jmap::client::SessionAccess{peer->url, transport, refused};
        });
    auto engine_connects = [&] { return connect(std::weak_ptr<ostrel_jmap::client::Handle>())(); };
    const std::string told = "WARN  JMAP-Sitzung " + peer->url + " nicht geladen: Unauthorized";

    EXPECT_FALSE(engine_connects().has_value());
    EXPECT_EQ(session_lines(log), std::vector<std::string>{told});
    {
        SessionHost h({peer->url, refused});
        ASSERT_TRUE(h.settles_in(SourceState::SignIn));
    }
    EXPECT_EQ(session_lines(log), std::vector<std::string>{told});

    // A fetch that came through makes the same failure worth a line again.
    {
        SessionHost h(
            {peer->url, std::make_shared<cyrus::TestTokens>(peer->key, peer->user, false)});
        ASSERT_TRUE(h.settles_in(SourceState::Ready));
    }
    EXPECT_FALSE(engine_connects().has_value());
    EXPECT_EQ(session_lines(log), std::vector<std::string>(2, told));
}

} // namespace

// The program's widgets need a QApplication; the UI runtime runs on the virtual clock.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    auto app = ui_kit::App::for_tests();
    return RUN_ALL_TESTS();
}
