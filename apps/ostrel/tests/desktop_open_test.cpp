// Server addresses reach the browser only as plain absolute https addresses with a host; every
// other one is told in the log and opens nothing.
#include "log_env.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ServerAddress : public ostrel_test::LogDirTest {};

TEST_F(ServerAddress, OnlyAPlainHttpsAddressWithAHostIsOpenedAndAnyOtherIsLogged) {
    struct Case {
        std::string address;
        bool opened;
    };
    const Case cases[] = {
        {"https://portal.example.org/mail-sink", true},
        {"https://portal.example.org:8443", true},
        {"http://portal.example.org/mail-sink", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https:///mail-sink", false},
        {"  https://portal.example.org  ", false},
        {"https://portal.example.org/mail sink", false},
        {"https://portal.example.org/\nmail-sink", false},
        {"https://someone@portal.example.org", false},
        {"", false},
    };
    const std::string refused = "WARN  Adresse nicht geöffnet, kein https: ";
    ostrel::shell::RecordingOpener opener;
    std::vector<std::string> opened, logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ostrel::shell::open_server_address(opener, c.address), c.opened);
        if (c.opened)
            opened.push_back(c.address);
        else
            logged.push_back(refused);
        EXPECT_EQ(opener.urls, opened);
        EXPECT_TRUE(opener.paths.empty());
        const std::vector<std::string> now = lines();
        ASSERT_EQ(now.size(), logged.size());
        // The log escapes control characters, so only the start of a refused line is compared.
        if (!c.opened) {
            EXPECT_TRUE(now.back().starts_with(refused)) << now.back();
        }
    }
}

} // namespace
