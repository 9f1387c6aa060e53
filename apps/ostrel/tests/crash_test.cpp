#include "log_env.hpp"

#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel/diagnostics/crash.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using ostrel_test::read_file;
using testing::HasSubstr;
using testing::StartsWith;

// Runs the helper with `mode` and returns its wait status.
int run_helper(const std::string& mode) {
    pid_t pid = 0;
    std::string path = OSTREL_CRASH_HELPER;
    char* argv[] = {path.data(), const_cast<char*>(mode.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keep the test output readable: the helper's standard error goes nowhere.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", logs().string());
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps SIGSEGV to itself unless told to let the program's handler in.
        env.set("ASAN_OPTIONS", "allow_user_segv_handler=1");
#endif
    }
    std::filesystem::path logs() const {
        return dir.path() / "logs";
    }
    std::vector<std::filesystem::path> reports() const {
        return ostrel::diagnostics::crash_reports(logs());
    }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

TEST_F(CrashTest, EveryKindOfCrashWritesAReportAndEndsByTheDefaultAction) {
    struct Case {
        const char* mode;
        int signal;
        const char* thread;
        const char* message;
        const char* where;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "(ohne Namen)", "Signal SIGSEGV an Adresse 0x", "\\(unbekannt\\):0:0"},
        {"terminate", SIGABRT, "ostrel-test-worker", "sync failed with code=[\u2026]",
         "\\(unbekannt\\):0:0"},
        {"check", SIGABRT, "ostrel-test-main", "broken invariant access_token=[\u2026]",
         "/crash_helper.cpp:"},
        {"qt-fatal", SIGABRT, "(ohne Namen)", "fatal from Qt with refresh_token=[\u2026]", ""},
        {"segv-in-log", SIGSEGV, "(ohne Namen)", "Signal SIGSEGV", "\\(unbekannt\\):0:0"},
        {"overflow-thread", SIGSEGV, "ostrel-test-sync", "Signal SIGSEGV an Adresse 0x",
         "\\(unbekannt\\):0:0"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(logs());
        int status = run_helper(c.mode);
#if defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer the earlier handler of SIGSEGV is the sanitizer's, which
        // reports and exits.
        if (c.signal == SIGSEGV)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.mode;
        else
#endif
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
                << c.mode << " status " << status;
        }

        auto found = reports();
        ASSERT_EQ(found.size(), 1u) << c.mode;
        std::string name = found[0].filename().string();
        EXPECT_THAT(name, testing::MatchesRegex("crash-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.txt"));
        std::string report = read_file(found[0]);
        EXPECT_THAT(report, StartsWith("\xef\xbb\xbfvelkMail \u2013 Absturzbericht\n\nZeit:     "))
            << c.mode;
        EXPECT_THAT(report, testing::ContainsRegex("\nVersion:  [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                   "Commit:   [0-9a-f]{9}\n"
                                                   "Gebaut:   [0-9]{4}-[0-9]{2}-[0-9]{2}\n"
                                                   "System:   linux [a-z0-9_]+\n"
                                                   "Laufzeit: [0-9]+ ms\n"))
            << c.mode;
        EXPECT_THAT(report,
                    testing::ContainsRegex("Zeit:     [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                           "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{2}:[0-9]{2}\n"));
        EXPECT_THAT(report, HasSubstr(std::string("\nThread:   ") + c.thread + "\n")) << c.mode;
        EXPECT_THAT(report, testing::ContainsRegex(std::string("\nOrt:      [^\n]*") + c.where))
            << c.mode;
        EXPECT_THAT(report, HasSubstr(std::string("\nMeldung:  ") + c.message)) << c.mode;
        auto trace = report.find("\n\nR\u00fcckverfolgung:\n");
        ASSERT_NE(trace, std::string::npos) << c.mode;
        // At least one frame after the heading, each on its own line.
        EXPECT_GT(report.size(), trace + 20) << c.mode;
        EXPECT_TRUE(report.ends_with("\n")) << c.mode;
        EXPECT_THAT(report, testing::Not(HasSubstr("Folgefehler"))) << c.mode;

        struct stat st {};
        ASSERT_EQ(::stat(found[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // The crash line reached the log too (also after a crash inside the log's own lock,
        // where only standard error gets it).
        std::string log = read_file(logs() / "ostrel.log");
        if (std::string_view(c.mode) != "segv-in-log") {
            EXPECT_THAT(log, HasSubstr(std::string("ERROR Absturz in ") + c.thread)) << c.mode;
        }
    }
}

TEST_F(CrashTest, SecondCrashOfAProcessIsOneFollowUpLine) {
    int status = run_helper("twice");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto found = reports();
    ASSERT_EQ(found.size(), 1u);
    std::string report = read_file(found[0]);
    EXPECT_THAT(report, HasSubstr("\nMeldung:  first secret=[\u2026]\n"));
    EXPECT_TRUE(report.ends_with("\n\nFolgefehler in (ohne Namen) bei b.cpp:3:4: second "
                                 "password=[\u2026]\n"))
        << report;
}

TEST_F(CrashTest, OnlyTheTenNewestReportsStay) {
    std::filesystem::create_directories(logs());
    for (int i = 0; i < 10; ++i)
        std::ofstream(logs() / ("crash-20200101-000000-00" + std::to_string(i) + ".txt")) << "alt";
    std::ofstream(logs() / "crash-notes.md") << "not a report";
    run_helper("check");
    auto found = reports();
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found.front().filename(), "crash-20200101-000000-001.txt");
    EXPECT_TRUE(std::filesystem::exists(logs() / "crash-notes.md"));
}

TEST_F(CrashTest, UnseenReportIsAnnouncedOnce) {
    struct Case {
        std::optional<std::string> seen;
        bool announced;
    };
    const std::string newest = "crash-20261219-060000-002.txt";
    const Case cases[] = {
        {std::nullopt, true},
        {"", true},
        {"crash-20261219-060000-001.txt", true},
        {newest + "\n", false},
        {"crash-20991231-000000-000.txt", false},
    };
    std::filesystem::create_directories(logs());
    std::ofstream(logs() / "crash-20261219-060000-001.txt") << "a";
    for (const auto& c : cases) {
        std::ofstream(logs() / newest) << "b";
        std::filesystem::remove(logs() / "crash-seen");
        if (c.seen)
            std::ofstream(logs() / "crash-seen") << *c.seen;
        auto got = ostrel::diagnostics::unseen_crash_report();
        EXPECT_EQ(got.has_value(), c.announced) << c.seen.value_or("(none)");
        if (c.announced) {
            EXPECT_EQ(got->filename(), newest);
            EXPECT_EQ(read_file(logs() / "crash-seen"), newest);
            EXPECT_FALSE(ostrel::diagnostics::unseen_crash_report().has_value());
        }
    }
    std::filesystem::remove_all(logs());
    EXPECT_FALSE(ostrel::diagnostics::unseen_crash_report().has_value());
}

} // namespace
