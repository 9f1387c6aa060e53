// The environment's portal API base: only an https `OSTREL_API` counts; any other value is
// told once in the log and sends nothing, so the bearer token never goes out in plain text.
#include "log_env.hpp"
#include "portal_server.hpp"

#include <gtest/gtest.h>
#include <ostrel/adapters/fetchers.hpp>
#include <ostrel/main/api_base.hpp>
#include <ostrel/main/log.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fixture adds nothing of its own: `env` and `lines()` used in the tests come from LogDirTest.
class ApiBase : public ostrel_test::LogDirTest {};

TEST_F(ApiBase, OnlyAnHttpsValueCountsAndAnyOtherIsToldOnce) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> base;
        std::optional<std::string> told; // the value a new Warn line names
    };
    const std::string refused = "WARN  OSTREL_API ist keine https-Adresse und bleibt unbeachtet: ";
    const Case cases[] = {
        {"https://portal.example.org/api", "https://portal.example.org/api", std::nullopt},
        {" https://portal.example.org ", "https://portal.example.org", std::nullopt},
        {"http://portal.example.org", std::nullopt, "http://portal.example.org"},
        {"http://portal.example.org", std::nullopt, std::nullopt},
        {" http://portal.example.org", std::nullopt, std::nullopt},
        {"http://portal.example.org \t", std::nullopt, std::nullopt},
        {"  portal.example.org ", std::nullopt, "portal.example.org"},
        {"portal.example.org", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"http://portal.example.org", std::nullopt, std::nullopt},
    };
    // The lines pile up over the rows and the whole log is compared after each, so a repeated line
    // fails the test just as a missing one does.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        env.set("OSTREL_API", c.value);
        EXPECT_EQ(ostrel::main::api_base_override(), c.base) << c.value.value_or("(unset)");
        if (c.told)
            expected.push_back(refused + *c.told);
        EXPECT_EQ(lines(), expected) << c.value.value_or("(unset)");
    }
}

TEST_F(ApiBase, AnHttpValueSendsNothing) {
    ostrel_test::Portal portal;
    portal.set("/v1/apps", 200, R"({"apps":[]})");
    // The portal's base begins with "https"; replacing those five characters by "http" keeps host
    // and port, so only the scheme differs between the two halves.
    std::string http = portal.base();
    http.replace(0, 5, "http");
    const ostrel::adapters::ApiBase from_env = [] { return ostrel::main::api_base_override(); };
    const ostrel::adapters::AccountClient signed_in = [] { return ostrel_test::Portal::account(); };

    env.set("OSTREL_API", http);
    EXPECT_FALSE(ostrel::adapters::portal_apps_fetcher(from_env, signed_in)().has_value());
    EXPECT_EQ(portal.request_count(), 0u);
    // The counterpart: with the https base the same fetcher makes one request, which shows that
    // the zero above came from the scheme and not from the portal or the sign-in.
    env.set("OSTREL_API", portal.base());
    EXPECT_TRUE(ostrel::adapters::portal_apps_fetcher(from_env, signed_in)().has_value());
    EXPECT_EQ(portal.request_count(), 1u);
}

} // namespace
