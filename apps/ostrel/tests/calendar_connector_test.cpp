// The calendar sync thread's connector: it fetches the session through the program's one session
// fetch and remembers the connection in "pim-verbindung.json" only when the file does not hold
// it yet and only after a fetch came through. The session server is an HTTPS server in the test
// process.
#include "log_env.hpp"
#include "portal_server.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/sources/calendar/connector.hpp>
#include <ostrel/sources/calendar/opener.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace ostrel::sources::calendar;
namespace client = ostrel_jmap::client;
namespace host = ostrel::sources::host;
using ErrorKind = api::ApiError::Kind;

// Builds a JMAP session with one personal account "A", primary for calendars, whose name is the
// username too. The URLs are relative to the portal. The username goes into the JSON unescaped, so
// it must hold no quote or backslash.
std::string session_of(const std::string& username) {
    return R"({"username":")" + username +
           R"(","apiUrl":"/api/","uploadUrl":"/upload/{accountId}/",)"
           R"("downloadUrl":"/download/{accountId}/{blobId}/{name}?type={type}",)"
           R"("eventSourceUrl":"/events?types={types}&closeafter={closeafter}&ping={ping}",)"
           R"("accounts":{"A":{"name":")" +
           username +
           R"(","isPersonal":true,"accountCapabilities":{"urn:ietf:params:jmap:calendars":{}}}},)"
           R"("primaryAccounts":{"urn:ietf:params:jmap:calendars":"A"},)"
           R"("capabilities":{"urn:ietf:params:jmap:core":{}},"state":"s0"})";
}

// A token source for a user who is not signed in: each request for a token fails with
// SignInRequired. It holds no token, so there is nothing to invalidate.
class NoSignIn final : public client::TokenSource {
public:
    std::expected<std::string, client::AuthError> access_token() override {
        return std::unexpected(client::AuthError::of(client::AuthError::Kind::SignInRequired));
    }
    void invalidate() override {}
};

class CalendarConnectorTest : public ostrel_test::LogDirTest {
protected:
    // The override replaces the base's SetUp, so it has to call it itself. The portal then has one
    // path that gives anna's session and one that answers 503, and the tests choose between
    // success and failure by path alone.
    void SetUp() override {
        LogDirTest::SetUp();
        portal.set("/session", 200, session_of("anna@example.org"));
        portal.set("/down", 503);
    }

    std::string url(std::string_view path) const { return portal.base() + std::string(path); }
    std::filesystem::path file() const { return files.path() / host::kConnectionFileName; }

    // The returned source hands out a copy of the same access at each call and never fails itself.
    // With it, a failed connect comes from the fetch: from the path's answer or, with `signed_in`
    // false, from the token source.
    SessionAccessSource access(std::string_view path, bool signed_in = true) const {
        std::shared_ptr<client::TokenSource> tokens;
        if (signed_in)
            tokens = std::make_shared<ostrel_test::FixedTokens>();
        else
            tokens = std::make_shared<NoSignIn>();
        return [a = client::SessionAccess{url(path), ostrel_test::Portal::account().transport,
                                          std::move(tokens)}] {
            return client::ClientResult<client::SessionAccess>(a);
        };
    }

    // Remembers `user` at the session URL with a modification time two days back, so that a
    // rewrite cannot go unseen within the file system's time resolution.
    std::filesystem::file_time_type remember(const std::string& user) {
        host::write_connection_file(files.path(), {url("/session"), user});
        const auto old = std::filesystem::file_time_type::clock::now() - 48h;
        std::filesystem::last_write_time(file(), old);
        // Gives back the time it set, so that a test can tell an untouched file (same time) from a
        // rewritten one, even if the content is the same.
        return old;
    }

    // Counts only the lines about the session fetch, whatever else the log holds.
    std::size_t session_lines() const {
        const auto all = lines();
        return static_cast<std::size_t>(std::ranges::count_if(all, [](const std::string& line) {
            return line.find("JMAP-Sitzung") != std::string::npos;
        }));
    }

    ostrel_test::TempDir files;
    ostrel_test::Portal portal;
};

TEST_F(CalendarConnectorTest, TheFileIsWrittenOnlyWhenItDoesNotHoldTheSessionsUser) {
    struct Case {
        const char* what;
        std::optional<std::string> remembered; // none: no file yet
        bool written;
    };
    // The session served is anna's in all rows. Remembering anna must leave the file alone,
    // remembering bob must replace him, and a missing file must be created.
    const Case cases[] = {
        {"the same user", "anna@example.org", false},
        {"another user", "bob@example.org", true},
        {"no file yet", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Each row starts without a file. Removing one that does not exist is no error, so the
        // first round passes here too.
        std::filesystem::remove(file());
        std::optional<std::filesystem::file_time_type> old;
        if (c.remembered)
            old = remember(*c.remembered);

        const auto connected = CalendarConnector(files.path(), access("/session")).connect();
        ASSERT_TRUE(connected.has_value()) << c.what;
        EXPECT_EQ((*connected)->session().username, "anna@example.org") << c.what;
        EXPECT_EQ(host::read_connection_file(files.path()),
                  host::Connection(url("/session"), "anna@example.org"))
            << c.what;
        // The time tells something only where a file existed before. Without one, the content
        // check above already shows that it was written, and `written` is not looked at.
        if (old) {
            EXPECT_EQ(std::filesystem::last_write_time(file()) != *old, c.written) << c.what;
        }
    }
}

TEST_F(CalendarConnectorTest, AFailedConnectWritesNothingAndGivesItsKind) {
    struct Case {
        const char* what;
        SessionAccessSource access;
        ErrorKind kind;
    };
    // The rows fail at different stages: the first has no access and so no URL to ask, the second
    // gets a 503 from the server, the third gets no token. Each has to keep its own error kind.
    const Case cases[] = {
        {"no access", [] { return client::ClientResult<client::SessionAccess>(std::unexpected(
                               client::ClientError{client::ClientError::NotConfigured{}})); },
         ErrorKind::Other},
        {"the server is down", access("/down"), ErrorKind::Offline},
        {"no sign-in", access("/session", false), ErrorKind::NeedsSignIn},
    };
    for (const Case& c : cases) {
        // Every failure runs with and without a remembered connection, since a connector could
        // wrongly create a file as well as wrongly change one.
        for (const bool remembered : {false, true}) {
            std::filesystem::remove(file());
            std::optional<std::filesystem::file_time_type> old;
            if (remembered)
                old = remember("bob@example.org");

            const auto connected = CalendarConnector(files.path(), c.access).connect();
            ASSERT_FALSE(connected.has_value()) << c.what;
            EXPECT_EQ(connected.error().kind, c.kind) << c.what;
            if (old) {
                EXPECT_EQ(host::read_connection_file(files.path()),
                          host::Connection(url("/session"), "bob@example.org"))
                    << c.what;
                // The content check would miss a rewrite with the same user; the unchanged time
                // rules that out.
                EXPECT_EQ(std::filesystem::last_write_time(file()), *old) << c.what;
            } else {
                EXPECT_FALSE(std::filesystem::exists(file())) << c.what;
            }
        }
    }
}

// The calendar thread shares the failure memory of every session fetch: a server that stays
// down is told once.
TEST_F(CalendarConnectorTest, AServerThatStaysDownIsToldOnce) {
    // A fetch that comes through clears what an earlier test left in the memory.
    ASSERT_TRUE(CalendarConnector(std::nullopt, access("/session")).connect().has_value());
    // Without a directory the connector has no file to remember the connection in, so this test is
    // about the log alone.
    const CalendarConnector connector(std::nullopt, access("/down"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(connector.connect().has_value());
    // Three failed connects, one line. The memory is not kept in the connector but shared by all
    // session fetches, which is why the test first clears it with a successful one.
    EXPECT_EQ(session_lines(), 1u);
    EXPECT_EQ(lines(), std::vector<std::string>{"WARN  JMAP-Sitzung " + url("/down") +
                                                " nicht geladen: Http { status: 503 }"});
}

// The sync thread connects through the connector: its first pass remembers the connection.
TEST_F(CalendarConnectorTest, TheSyncThreadsConnectRemembersTheConnection) {
    CalendarConfig config;
    config.tokens = std::make_shared<ostrel_test::FixedTokens>();
    config.transport = ostrel_test::Portal::account().transport;
    config.connection_dir = files.path();
    // The pass runs on the sync thread, so the file appears some time after this call and the test
    // has to poll for it.
    auto handle = start_calendar_sync({url("/session"), "anna@example.org"}, std::move(config));
    EXPECT_TRUE(test_support::eventually([&] {
        return host::read_connection_file(files.path()) ==
               host::Connection(url("/session"), "anna@example.org");
    }));
    // Lets go of the store and its thread here, while the portal and the directory that the thread
    // works with still exist.
    handle = {};
}

} // namespace
