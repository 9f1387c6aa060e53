/*
 * Checks the reading of the MAPI access log from a single line up to the two log files together,
 * then where the log lies and how old files in the read directory are pruned. Small helpers build
 * lines in the accepted format and write them to a temporary directory, and the results are mostly
 * compared by program name, which serves as the label of a line. Expected lists run from newest to
 * oldest, the reverse of the order in the files.
 */
#include "log_env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ostrel/shell/options/access_log.hpp>
#include <sys/stat.h>

namespace {

using namespace ostrel::shell::options::mapi;
using ostrel_test::Env;
using ostrel_test::TempDir;

// The extra text lands right before the closing brace, so it has to bring its own leading comma.
// The program goes in unescaped: a quote or backslash in it must already be escaped for JSON.
std::string line(std::string_view program, std::string_view extra = "") {
    return fmt::format(R"({{"time": "2026-03-01T10:00:00Z", "program": "{}", "function": )"
                       R"("MAPIReadMail", "count": 3, "allowed": true{}}})",
                       program, extra);
}

void put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps "\r\n" and odd bytes as given. The stream is a temporary, so the file is
    // flushed and closed by the end of the statement, before a test reads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> programs(const std::vector<LogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.program);
    return out;
}

TEST(ParseLogLine, ReadsEveryField) {
    const auto entry = parse_log_line(
        R"({"account": "anna@example.org", "reason": "account-unavailable", "allowed": false,)"
        R"( "count": 4294967295, "function": "MAPISendMail", "publisher": "ACME",)"
        R"( "program": "C:\\Apps\\tool.exe", "time": "2026-03-01T11:30:00.5+01:00", "x": [1]})");
    ASSERT_TRUE(entry);
    // 11:30:00.5 at +01:00 is 10:30:00.5 UTC, which is 1772361000 s after the epoch and
    // 500,000,000 ns.
    EXPECT_EQ(entry->time, (LogTime{1772361000, 500000000}));
    EXPECT_EQ(entry->program, "C:\\Apps\\tool.exe");
    EXPECT_EQ(entry->publisher, "ACME");
    EXPECT_EQ(entry->function, "MAPISendMail");
    // The largest unsigned 32-bit value still reads; the next one up is refused in the table
    // below.
    EXPECT_EQ(entry->count, 4294967295U);
    EXPECT_FALSE(entry->allowed);
    EXPECT_EQ(entry->reason, "account-unavailable");
    EXPECT_EQ(entry->account, "anna@example.org");
}

TEST(ParseLogLine, AcceptsAndRefusesAsTheFormatSays) {
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    // The refused rows built from line("a") differ from a good line in one place, so a wrong
    // result points at one rule. The search for "3," finds the count, since the 3 in the date is
    // followed by a dash, and replacing "Z" before the quote with nothing leaves a time without an
    // offset.
    const Case cases[] = {
        {"minimal", line("a"), true},
        {"no reason reads as empty", line("a"), true},
        {"null publisher and account", line("a", R"(, "publisher": null, "account": null)"), true},
        {"white space after the object", line("a") + " \t\r\n", true},
        {"count missing",
         R"({"time": "2026-03-01T10:00:00Z", "program": "a", "function": "f", "allowed": true})",
         false},
        {"count -1", line("a", "").replace(line("a").find("3,"), 1, "-1"), false},
        {"count 4294967296", line("a").replace(line("a").find("3,"), 1, "4294967296"), false},
        {"count as a fraction", line("a").replace(line("a").find("3,"), 1, "3.0"), false},
        {"null reason", line("a", R"(, "reason": null)"), false},
        {"a key twice", line("a", R"(, "program": "b")"), false},
        {"a second object", line("a") + " {}", false},
        {"text where a boolean belongs", line("a").replace(line("a").find("true"), 4, "\"true\""),
         false},
        {"no offset on the time", line("a").replace(line("a").find("Z\""), 1, ""), false},
        {"not a time", line("a").replace(line("a").find("2026"), 4, "20x6"), false},
        {"an array", "[" + line("a") + "]", false},
        {"empty", "", false},
        {"nested too deep", line("a", ", \"x\": " + std::string(100, '[') + std::string(100, ']')),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_log_line(c.text).has_value(), c.reads) << c.name << ": " << c.text;
    EXPECT_EQ(parse_log_line(line("a"))->reason, "");
}

class AccessLogTest : public ::testing::Test {
protected:
    TempDir dir;
    Env env;
    std::filesystem::path log() const { return dir.path() / "mapi-access.log"; }
    std::filesystem::path older() const { return dir.path() / "mapi-access.log.1"; }
};

TEST_F(AccessLogTest, NewestFirstAcrossBothGenerationsUpToTheLimit) {
    // The line ends are mixed on purpose: "\n", "\r\n", and none after C, which must still count
    // as a line.
    put(log(), line("A") + "\n" + line("B") + "\r\n" + line("C"));
    put(older(), line("X") + "\n" + line("Y") + "\n");
    using V = std::vector<std::string>;
    EXPECT_EQ(programs(read_access_log(log(), 200)), (V{"C", "B", "A", "Y", "X"}));
    // The limit spans both files: three entries come from the current log, which leaves room for
    // one from the older log, its newest, Y.
    EXPECT_EQ(programs(read_access_log(log(), 4)), (V{"C", "B", "A", "Y"}));
    EXPECT_EQ(programs(read_access_log(log(), 2)), (V{"C", "B"}));
    EXPECT_TRUE(read_access_log(log(), 0).empty());
}

TEST_F(AccessLogTest, SkipsBadLinesAndKeepsTheNewestOfALongLog) {
    // More than one read chunk, with bad lines among the good ones.
    std::string text;
    // Writes about 130 kB in which good and bad lines alternate. Bad lines do not use up the
    // limit: the newest 200 good ones of 0 to 249 are 249 down to 50.
    for (int i = 0; i < 250; ++i) {
        text += line(std::to_string(i)) + "\n";
        text += "not json " + std::string(400, 'x') + "\n";
    }
    put(log(), text);
    const auto entries = read_access_log(log(), 200);
    ASSERT_EQ(entries.size(), 200U);
    EXPECT_EQ(entries.front().program, "249");
    EXPECT_EQ(entries.back().program, "50");
}

TEST_F(AccessLogTest, AFileThatIsNotUtf8GivesNothingWhileTheOtherStillCounts) {
    // The byte 0xFF occurs nowhere in UTF-8. It spoils the whole file, so the good lines A and C
    // are lost too, unlike with a line that is merely not JSON.
    put(log(), line("A") + "\n" + line("B\xff") + "\n" + line("C") + "\n");
    put(older(), line("X") + "\n");
    EXPECT_EQ(programs(read_access_log(log(), 200)), std::vector<std::string>{"X"});
}

TEST_F(AccessLogTest, MissingFilesADirectoryAndAnOverlongLineReadAsFewerEntries) {
    EXPECT_TRUE(read_access_log(log(), 200).empty());
    // A directory now stands where the current log should be; it counts as no entries and does not
    // stop the older file from being read.
    std::filesystem::create_directories(log());
    // The 600 KiB line is skipped alone; reading has to find its end again to reach the entries on
    // both sides of it.
    put(older(), line("X") + "\n" + std::string(600 * 1024, 'x') + "\n" + line("Y") + "\n");
    EXPECT_EQ(programs(read_access_log(log(), 200)), (std::vector<std::string>{"Y", "X"}));
}

TEST_F(AccessLogTest, PathFromTheEnvironment) {
    struct Case {
        std::optional<std::string> exact, local, state;
        std::optional<std::filesystem::path> expect;
    };
    // The exact path wins over the two base directories, and LOCALAPPDATA over XDG_STATE_HOME. An
    // empty exact path counts as unset, as the second row shows, and with none of the three there
    // is no path.
    const Case cases[] = {
        {"/x/log", "/l", "/s", std::filesystem::path("/x/log")},
        {"", std::nullopt, "/s", std::filesystem::path("/s/hovrin/mapi-access.log")},
        {std::nullopt, "/l", "/s", std::filesystem::path("/l/hovrin/mapi-access.log")},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // All three are set in each round, so nothing carries over from the row before.
        env.set("OSTREL_MAPI_LOG", c.exact);
        env.set("LOCALAPPDATA", c.local);
        env.set("XDG_STATE_HOME", c.state);
        EXPECT_EQ(access_log_path(), c.expect);
    }
    env.set("OSTREL_MAPI_LOG", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    env.set("XDG_STATE_HOME", dir.path().string());
    put(dir.path() / "hovrin" / "mapi-access.log", line("S") + "\n");
    EXPECT_EQ(programs(read_access_log(*access_log_path(), 200)), std::vector<std::string>{"S"});
}

TEST_F(AccessLogTest, MapiReadSitsBesideTheHandoffDirectory) {
    env.set("OSTREL_HANDOFF", (dir.path() / "cache" / "handoff").string());
    EXPECT_EQ(mapi_read_dir(), dir.path() / "cache" / "mapi-read");
}

TEST_F(AccessLogTest, PruningRemovesOnlyOldRegularFilesDirectlyInside) {
    const auto read = dir.path() / "mapi-read";
    const auto outside = dir.path() / "outside";
    put(read / "old.eml", "x");
    put(read / "new.eml", "x");
    put(read / "sub" / "old.eml", "x");
    put(outside / "target.eml", "x");
    std::filesystem::create_symlink(outside / "target.eml", read / "link.eml");
    std::filesystem::create_directory_symlink(outside, read / "linkdir");
    const auto now = std::chrono::system_clock::now();
    // One hour past the limit of 86,400 s (24 hours) passed below. File times have a clock of
    // their own, so this value is not derived from now.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(25);
    for (const auto& p : {read / "old.eml", read / "sub" / "old.eml", outside / "target.eml"})
        std::filesystem::last_write_time(p, old);
    // The subdirectory is made old as well, so that it and its file stay because pruning does not
    // descend, not because they are too new.
    std::filesystem::last_write_time(read / "sub", old);

    prune_mapi_read(read, std::chrono::seconds(86'400), now);

    EXPECT_FALSE(std::filesystem::exists(read / "old.eml"));
    for (const auto& p : {read / "new.eml", read / "sub" / "old.eml", outside / "target.eml"})
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
    // is_symlink looks at the link itself. The target of link.eml is old, so a prune that judged
    // the link by its target would have removed it.
    EXPECT_TRUE(std::filesystem::is_symlink(read / "link.eml"));
    EXPECT_TRUE(std::filesystem::is_symlink(read / "linkdir"));
}

} // namespace
