/*
 * Checks how environment variables steer the mail start: the cache directory, the data mode, the
 * prefetch trace and the development sign-in. The first tests call the deciding functions directly
 * with tables of values. The fixture tests point log and cache into a temporary directory, open
 * the real mail sources or the token source, and judge them by their state, the files left behind
 * and the log text. Engine states that arrive later are polled for, and opened sources are closed
 * before their log is read.
 */
#include "log_env.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel/main/log.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <test_support/eventually.hpp>

namespace {

using ostrel_test::read_file;
using test_support::eventually;
using testing::HasSubstr;
namespace s = ostrel_jmap::sync;

// An empty optional stands for a variable without a value, kept apart from one set to the empty
// string.
struct Vars {
    std::optional<std::string> cache, cache_dir, xdg, home;
};

TEST(MailStart, CacheDirectory) {
    // The rows show the precedence. " OFF " is trimmed, matched in any case and beats every
    // directory, while "offline" does not count as off. OSTREL_CACHE_DIR is used as it stands,
    // whereas the XDG and HOME paths get "hovrin" appended. An empty variable falls through like a
    // missing one, so an empty XDG_DATA_HOME with HOME "/h" gives "/h/.local/share/hovrin".
    const std::vector<std::pair<Vars, std::optional<std::string>>> cases = {
        {{" OFF ", "/c", "/x", "/h"}, std::nullopt},
        {{"offline", std::nullopt, "/x", "/h"}, "/x/hovrin"},
        {{std::nullopt, "/c", "/x", "/h"}, "/c"},
        {{std::nullopt, "", "/x", "/h"}, "/x/hovrin"},
        {{std::nullopt, std::nullopt, "", "/h"}, "/h/.local/share/hovrin"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& [vars, expected] : cases) {
        ostrel_test::Env env;
        // All four are set in every case, including those without a value, so the variables of the
        // machine running the test cannot decide a row.
        env.set("OSTREL_CACHE", vars.cache);
        env.set("OSTREL_CACHE_DIR", vars.cache_dir);
        env.set("XDG_DATA_HOME", vars.xdg);
        env.set("HOME", vars.home);
        const auto dir = ostrel::main::cache_dir();
        EXPECT_EQ(dir ? std::optional(dir->string()) : std::nullopt, expected)
            << vars.cache.value_or("-") << " " << vars.cache_dir.value_or("-");
    }
}

TEST(MailStart, DevelopmentDataMode) {
    // Spaces around the value are ignored, but case is not, and the whole word must match:
    // "jmap-kennwort" does not count. A missing or empty password turns the mode off even with
    // "jmap".
    const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, bool>>
        cases = {{" jmap ", "geheim", true},
                 {"jmap", "geheim", true},
                 {"JMAP", "geheim", false},
                 {"jmap", std::nullopt, false},
                 {"jmap", "", false},
                 {std::nullopt, "geheim", false},
                 {"jmap-kennwort", "geheim", false}};
    for (const auto& [data, password, development] : cases) {
        ostrel_test::Env env;
        env.set("OSTREL_DATA", data);
        env.set("OSTREL_TEST_PASSWORD", password);
        EXPECT_EQ(ostrel::main::jmap_data_mode(), development) << data.value_or("-");
    }
}

// The trace is asked for once, as the engine's start is set up, with any value of the variable.
TEST(MailStart, ThePrefetchTraceStartsWithTheEngineWhenAskedFor) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false}, {"", true}, {"1", true}, {"aus", true}};
    for (const auto& [value, traced] : cases) {
        ostrel_test::Env env;
        env.set("OSTREL_PREFETCH_TRACE", value);
        // With the cache off the start must carry no cache file, which is checked below.
        env.set("OSTREL_CACHE", "off");
        // The two clock readings bracket the call, so the trace's start time can be checked
        // without knowing it exactly.
        const auto before = std::chrono::system_clock::now();
        const ostrel_jmap::client::EngineStart start =
            ostrel::main::mail_engine_start(false, "anna@example.org");
        const auto after = std::chrono::system_clock::now();
        // An ASSERT, because the optional is dereferenced right after it.
        ASSERT_EQ(start.prefetch_trace.has_value(), traced) << value.value_or("-");
        if (traced) {
            EXPECT_LE(before, *start.prefetch_trace);
            EXPECT_LE(*start.prefetch_trace, after);
        }
        EXPECT_FALSE(start.cache_file);
        ASSERT_EQ(start.accounts.size(), 1u);
        EXPECT_EQ(start.accounts.front().email, "anna@example.org");
    }
}

class MailSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log directory has to be set before init_logging, so that the lines land where
        // log_text reads them.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        // Cleared so that a cache switched off in the surrounding environment does not keep the
        // store file from being made.
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", (dir.path() / "cache").string());
        ostrel::main::init_logging();
    }
    std::string log_text() const { return read_file(dir.path() / "logs" / "ostrel.log"); }

    // Declared before env, so env is destroyed first, while the directory object still exists.
    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

TEST_F(MailSourcesTest, AnIncompleteDevelopmentSignInIsLoggedAndTheEngineRunsUnconfigured) {
    env.set("OSTREL_DATA", "jmap");
    env.set("OSTREL_TEST_PASSWORD", "geheim");
    // Exactly these three are missing while the client is set, so the error line must list them
    // and leave the client out.
    for (const char* name : {"OSTREL_JMAP_SESSION", "OSTREL_OIDC_TOKEN_URL", "OSTREL_USER"})
        env.set(name, std::nullopt);
    env.set("OSTREL_OIDC_CLIENT", "velk-desktop");

    ostrel::main::MailSources sources = ostrel::main::open_mail_sources();
    // Development mode has its own file name; the ordinary start further down uses
    // "postfach.sqlite".
    const auto file = dir.path() / "cache" / "postfach-entwicklung.sqlite";
    EXPECT_EQ(sources.store_file, file);
    // The link state is not expected at once after opening, hence the polling.
    EXPECT_TRUE(eventually([&] {
        return sources.handle->link_state() == s::LinkState(s::link_state::NotConfigured{});
    }));
    EXPECT_TRUE(std::holds_alternative<ostrel_core::store::link_state::NotConfigured>(
        sources.store->link_state()));
    sources.close();
    // The cache file is created even though the engine has no usable sign-in.
    EXPECT_TRUE(std::filesystem::exists(file));

    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("INFO  Daten: jmap-kennwort\n"));
    EXPECT_THAT(text, HasSubstr("ERROR OSTREL_DATA=jmap braucht diese Umgebungsvariablen: "
                                "OSTREL_JMAP_SESSION, OSTREL_OIDC_TOKEN_URL, OSTREL_USER\n"));
    EXPECT_THAT(text, HasSubstr("Mail-Quelle bereit ("));

    // The module sources take the engine's sign-in: no second source, no second line.
    ASSERT_NE(sources.dev, nullptr);
    auto access = sources.dev->access();
    ASSERT_FALSE(access.has_value());
    EXPECT_TRUE(std::holds_alternative<ostrel_jmap::client::ClientError::NotConfigured>(
        access.error().value));
    const std::string needs = "OSTREL_DATA=jmap braucht";
    EXPECT_EQ(text.find(needs), text.rfind(needs));
}

TEST_F(MailSourcesTest, AnApiBaseThatDoesNotCountIsToldAtStart) {
    env.set("OSTREL_DATA", std::nullopt);
    env.set("OSTREL_VAULT_ENTRY", "ostrel-mail-start-test");
    env.set("OSTREL_API", "http://portal.example.org/beim-start");
    ostrel::main::MailSources sources = ostrel::main::open_mail_sources();
    sources.close();
    // Without OSTREL_DATA the logged mode is "jmap"; the development sign-in is logged as
    // "jmap-kennwort".
    EXPECT_THAT(log_text(), HasSubstr("INFO  Daten: jmap\n"));
    EXPECT_THAT(log_text(), HasSubstr("WARN  OSTREL_API ist keine https-Adresse und bleibt "
                                      "unbeachtet: http://portal.example.org/beim-start\n"));
}

// The module sources reach the development sign-in through the same shared object as the engine.
TEST_F(MailSourcesTest, TheDevelopmentSignInGivesEveryCallerOneTokenSourceOrNotConfigured) {
    env.set("OSTREL_TEST_PASSWORD", "geheim");
    env.set("OSTREL_JMAP_SESSION", "https://jmap.example.org/.well-known/jmap");
    env.set("OSTREL_OIDC_TOKEN_URL", "https://id.example.org/token");
    env.set("OSTREL_OIDC_CLIENT", "velk-desktop");
    env.set("OSTREL_USER", "  anna@example.org ");
    const auto dev = ostrel::main::dev_token_source();
    EXPECT_EQ(dev->user(), "anna@example.org");
    auto first = dev->access();
    auto second = dev->access();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->session_url, "https://jmap.example.org/.well-known/jmap");
    // Both calls must hand out equal tokens and transport, so callers share them instead of each
    // getting their own.
    EXPECT_EQ(first->tokens, second->tokens);
    EXPECT_EQ(first->transport, second->transport);
    EXPECT_EQ(log_text(), "");

    env.set("OSTREL_JMAP_SESSION", std::nullopt);
    const auto incomplete = ostrel::main::dev_token_source();
    // The user is empty although OSTREL_USER is still set: one missing variable voids the whole
    // sign-in.
    EXPECT_EQ(incomplete->user(), "");
    // Keeps the log as it stands now, so that cutting off its length later leaves just the lines
    // written by the connection attempt.
    const std::string told = log_text();
    EXPECT_THAT(told, HasSubstr("ERROR OSTREL_DATA=jmap braucht diese Umgebungsvariablen: "
                                "OSTREL_JMAP_SESSION\n"));
    auto connected =
        ostrel::sources::host::connect_for_source([&] { return incomplete->access(); });
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error(), ostrel::sources::host::SourceState::NotConfigured);
    // No session fetch was made, so the module source tells its own failure.
    EXPECT_THAT(log_text().substr(told.size()),
                HasSubstr("ERROR Verbindung nicht möglich: NotConfigured\n"));
}

// The cache's own lines go through the program's log.
TEST_F(MailSourcesTest, ADamagedCacheFileIsSetAsideAndSaidSoInTheLog) {
    env.set("OSTREL_DATA", std::nullopt);
    env.set("OSTREL_VAULT_ENTRY", "ostrel-mail-start-test");
    // An ofstream creates a file but not its directory, so this has to come first.
    std::filesystem::create_directories(dir.path() / "cache");
    const auto file = dir.path() / "cache" / "postfach.sqlite";
    {
        // The inner scope closes the stream, which puts the bytes on disk before the sources open
        // the file.
        std::ofstream out(file, std::ios::binary);
        // A run of 'x' lacks the header every SQLite database starts with, so the file cannot be
        // read as one.
        out << std::string(8192, 'x');
    }
    ostrel::main::MailSources sources = ostrel::main::open_mail_sources();
    EXPECT_EQ(sources.store_file, file);
    // Persisting again shows that a new cache took the damaged one's place under the same path.
    EXPECT_TRUE(eventually([&] { return sources.handle->persisting(); }));
    sources.close();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cache" / "postfach.sqlite.verworfen"));
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("INFO  Daten: jmap\n"));
    EXPECT_THAT(text, HasSubstr("WARN  Mail-Cache beschädigt, beiseitegelegt und neu angelegt"));
}

} // namespace
