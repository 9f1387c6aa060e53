// The one session fetch of the program: the mail engine's connect callback and the module
// sources' connects share one failure memory, so a failure one of them told is not told again
// by the other, a changed failure is told once more, and a fetch that comes through makes the
// next failure worth a line again. The session server is an HTTPS server in the test process.
#include "log_env.hpp"
#include "portal_server.hpp"

#include <gtest/gtest.h>
#include <ostrel/main/log.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/host/session.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace client = ostrel_jmap::client;
namespace host = ostrel::sources::host;
using host::SourceState;

// A session without a mail account: the fetch comes through, the mail engine still refuses it.
constexpr std::string_view kSession =
    R"({"username":"anna@example.org","apiUrl":"/api/","uploadUrl":"/upload/{accountId}/",)"
    R"("downloadUrl":"/download/{accountId}/{blobId}/{name}?type={type}",)"
    R"("eventSourceUrl":"/events?types={types}&closeafter={closeafter}&ping={ping}",)"
    R"("accounts":{"A1":{"name":"anna@example.org","isPersonal":true,)"
    R"("accountCapabilities":{"urn:ietf:params:jmap:contacts":{}}}},"primaryAccounts":{},)"
    R"("capabilities":{"urn:ietf:params:jmap:core":{}},"state":"s0"})";

class NoSignIn final : public client::TokenSource {
public:
    std::expected<std::string, client::AuthError> access_token() override {
        return std::unexpected(client::AuthError::of(client::AuthError::Kind::SignInRequired));
    }
    void invalidate() override {}
};

class SessionMemory : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
        portal.set("/down", 503);
        portal.set("/session", 200, std::string(kSession));
    }

    std::vector<std::string> lines() const {
        return ostrel_test::log_lines(dir.path() / "logs" / "ostrel.log");
    }

    std::string url(std::string_view path) const { return portal.base() + std::string(path); }

    client::SessionAccess access(std::string_view path, bool signed_in = true) const {
        std::shared_ptr<client::TokenSource> tokens;
        if (signed_in)
            tokens = std::make_shared<ostrel_test::FixedTokens>();
        else
            tokens = std::make_shared<NoSignIn>();
        return {url(path), ostrel_test::Portal::account().transport, std::move(tokens)};
    }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    ostrel_test::Portal portal;
};

TEST_F(SessionMemory, TheMailEngineAndTheModuleSourcesTellEachFailureTextOnce) {
    enum class Caller { Engine, Module };
    struct Step {
        const char* what;
        Caller caller;
        std::string path;
        bool signed_in;
        std::optional<SourceState> kind; // the module source's; none: connected
        std::optional<std::string> line; // the new line; none: nothing logged
    };
    const std::string down =
        "WARN  JMAP-Sitzung " + url("/down") + " nicht geladen: Http { status: 503 }";
    const std::string gone =
        "WARN  JMAP-Sitzung " + url("/gone") + " nicht geladen: Http { status: 404 }";
    const Step steps[] = {
        {"the engine fails", Caller::Engine, "/down", true, {}, down},
        {"a module source fails alike", Caller::Module, "/down", true, SourceState::Failed, {}},
        {"the engine again", Caller::Engine, "/down", true, {}, {}},
        {"a module source fails otherwise", Caller::Module, "/gone", true, SourceState::Failed,
         gone},
        {"the engine's failure is new again", Caller::Engine, "/down", true, {}, down},
        {"a module source connects", Caller::Module, "/session", true, {}, {}},
        {"the same failure after a success", Caller::Engine, "/down", true, {}, down},
        {"no sign-in yet", Caller::Module, "/down", false, SourceState::SignIn, {}},
        {"the memory outlasts a missing sign-in", Caller::Engine, "/down", true, {}, {}},
    };
    std::vector<std::string> expected;
    for (const Step& s : steps) {
        const client::SessionAccess a = access(s.path, s.signed_in);
        if (s.caller == Caller::Engine) {
            auto connect = ostrel::main::mail_connector(
                [a]() -> ostrel_jmap::mail::api::MailResult<client::SessionAccess> { return a; });
            EXPECT_FALSE(connect(std::weak_ptr<client::Handle>())().has_value()) << s.what;
        } else {
            auto connected = host::connect_for_source(
                [a]() -> client::ClientResult<client::SessionAccess> { return a; });
            if (s.kind) {
                ASSERT_FALSE(connected.has_value()) << s.what;
                EXPECT_EQ(connected.error(), *s.kind) << s.what;
            } else {
                ASSERT_TRUE(connected.has_value()) << s.what;
                EXPECT_EQ(connected->session().username, "anna@example.org");
            }
        }
        if (s.line)
            expected.push_back(*s.line);
        EXPECT_EQ(lines(), expected) << s.what;
    }
}

// Without a session to fetch, the source tells why in a line of its own.
TEST_F(SessionMemory, EachErrorOfTheAccessGivesItsFailureKindAndOneLine) {
    using E = client::ClientError;
    using A = client::AuthError;
    struct Case {
        E error;
        SourceState kind;
        std::string line;
    };
    const Case cases[] = {
        {E::Transport{ostrel_jmap::http::TransportErrorKind::timeout()}, SourceState::Unreachable,
         "ERROR Verbindung nicht möglich: Transport(Timeout)"},
        {E::Auth{A::transport_failure(ostrel_jmap::http::TransportErrorKind::unreachable())},
         SourceState::Unreachable, "ERROR Verbindung nicht möglich: Auth(Transport(Unreachable))"},
        {E::Auth{A::of(A::Kind::SignInRequired)}, SourceState::SignIn,
         "INFO  Noch keine Anmeldung: Auth(SignInRequired)"},
        {E::Auth{A{A::Kind::Rejected, {}, "invalid_grant"}}, SourceState::Failed,
         "ERROR Verbindung nicht möglich: Auth(Rejected { code: \"invalid_grant\" })"},
        {E::Unauthorized{}, SourceState::SignIn, "INFO  Noch keine Anmeldung: Unauthorized"},
        {E::NotSignedIn{}, SourceState::SignIn, "INFO  Noch keine Anmeldung: NotSignedIn"},
        {E::Http{503}, SourceState::Failed, "ERROR Verbindung nicht möglich: Http { status: 503 }"},
        {E::NoMailAccount{}, SourceState::Failed, "ERROR Verbindung nicht möglich: NoMailAccount"},
        {E::NotConfigured{}, SourceState::NotConfigured,
         "ERROR Verbindung nicht möglich: NotConfigured"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        auto result =
            host::connect_for_source([&]() -> client::ClientResult<client::SessionAccess> {
                return std::unexpected(c.error);
            });
        ASSERT_FALSE(result.has_value()) << c.line;
        EXPECT_EQ(result.error(), c.kind) << c.line;
        expected.push_back(c.line);
        EXPECT_EQ(lines(), expected);
    }
    EXPECT_EQ(portal.request_count(), 0u);
}

} // namespace
