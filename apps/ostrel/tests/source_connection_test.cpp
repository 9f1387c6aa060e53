/*
 * Checks how a remembered connection is written to, read from and removed from a directory, using
 * real files below a temporary path. find_connection tries the file first and falls back to the
 * connect function it is given; the fixture's counting() makes that fallback visible, so a test
 * can tell a remembered answer from a fresh one. A test that loops has to reset the shared
 * `connects` counter itself. A directory of std::nullopt means that there is no place to store
 * anything.
 */
#include "log_env.hpp"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/sources/host/connection.hpp>
#include <sys/stat.h>

namespace {

using namespace ostrel::sources::host;
using ostrel_test::read_file;

const SignedInAccount kAnna{"anna", "https://mail.example.org"};
const Connection kAnnaConnection{"https://mail.example.org/jmap/session", "anna"};
// Differs from kAnnaConnection in the URL alone, so comparing a result with either tells whether
// it came from the file or from a connect.
const Connection kFresh{"https://mail.example.org/.well-known/jmap", "anna"};

class ConnectionFileTest : public ::testing::Test {
protected:
    // The fixture does not create this directory: put() and some tests do, and the others leave it
    // to write_connection_file.
    std::filesystem::path dir() const { return tmp.path() / "cache" / "pim"; }
    std::filesystem::path file() const { return dir() / "pim-verbindung.json"; }
    void put(const std::string& text) const {
        std::filesystem::create_directories(dir());
        std::ofstream(file(), std::ios::binary) << text;
    }
    void touch(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << "x";
    }
    // Counts the connects and answers with `kFresh`.
    ConnectFunction counting() {
        return [this]() -> std::expected<Connection, SourceState> {
            ++connects;
            return kFresh;
        };
    }

    ostrel_test::TempDir tmp;
    int connects = 0;
};

TEST_F(ConnectionFileTest, AWrittenConnectionReadsBackInItsOrder) {
    write_connection_file(dir(), kAnnaConnection);
    EXPECT_EQ(read_file(file()),
              R"({"session_url":"https://mail.example.org/jmap/session","username":"anna"})");
    EXPECT_EQ(read_connection_file(dir()), kAnnaConnection);
}

TEST_F(ConnectionFileTest, FilesOfAnotherShapeCountAsAbsent) {
    // Empty text, a wrong top-level type, cut-off JSON, a missing field, a field of the wrong type
    // and bytes that are not UTF-8: none may throw or give half a connection.
    for (const std::string text : {"", "[]", "{", R"({"session_url":"https://x"})",
                                   R"({"session_url":1,"username":"anna"})", "\xff\xfe"}) {
        put(text);
        EXPECT_EQ(read_connection_file(dir()), std::nullopt) << text;
    }
    put(R"({"username":"anna","extra":[1],"session_url":"https://mail.example.org/s"})");
    EXPECT_EQ(read_connection_file(dir()), (Connection{"https://mail.example.org/s", "anna"}));
    EXPECT_EQ(read_connection_file(std::nullopt), std::nullopt);
}

TEST_F(ConnectionFileTest, APipeInPlaceOfTheFileCountsAsAbsent) {
    std::filesystem::create_directories(dir());
    // Opening a FIFO for reading blocks until a writer comes, unless O_NONBLOCK is given, so a
    // plain open would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(read_connection_file(dir()), std::nullopt);
}

TEST_F(ConnectionFileTest, AFittingFileSparesTheConnect) {
    write_connection_file(dir(), kAnnaConnection);
    // Scheme and host are compared without regard to case and the trailing slash does not matter,
    // so this account still fits the stored session URL.
    auto found = find_connection(dir(), {"anna", "HTTPS://Mail.Example.org/"}, counting());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, kAnnaConnection);
    EXPECT_EQ(connects, 0);
}

TEST_F(ConnectionFileTest, AFileForAnotherUserOrServerIsIgnoredAndRewritten) {
    // Each row differs from kAnna in one point. The user name is compared exactly, unlike the
    // host: Anna is not anna.
    const struct {
        const char* name;
        Connection remembered;
    } cases[] = {
        {"other user", {"https://mail.example.org/jmap/session", "bert"}},
        {"user differs in case", {"https://mail.example.org/jmap/session", "Anna"}},
        {"other host", {"https://old.example.org/jmap/session", "anna"}},
        {"other port", {"https://mail.example.org:8443/jmap/session", "anna"}},
        {"other scheme", {"http://mail.example.org/jmap/session", "anna"}},
    };
    for (const auto& c : cases) {
        connects = 0;
        write_connection_file(dir(), c.remembered);
        auto found = find_connection(dir(), kAnna, counting());
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(*found, kFresh) << c.name;
        EXPECT_EQ(connects, 1) << c.name;
        EXPECT_EQ(read_connection_file(dir()), kFresh) << c.name;
    }
}

TEST_F(ConnectionFileTest, AFailedConnectGivesItsKindAndKeepsTheFile) {
    const Connection bert{"https://mail.example.org/jmap/session", "bert"};
    write_connection_file(dir(), bert);
    // The file belongs to bert, so it is passed over for anna and the connect runs; when that
    // fails, bert's entry has to survive.
    auto found = find_connection(dir(), kAnna, []() -> std::expected<Connection, SourceState> {
        return std::unexpected(SourceState::Unreachable);
    });
    EXPECT_EQ(found, std::unexpected(SourceState::Unreachable));
    EXPECT_EQ(read_connection_file(dir()), bert);
}

TEST_F(ConnectionFileTest, AnUnchangedConnectionKeepsTheFileUntouched) {
    write_connection_file(dir(), kAnnaConnection);
    // An old time, so that a rewrite within the same clock tick would still show.
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // utimensat takes the access time first, then the modification time. A later write would
    // replace the latter by the current time.
    ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), old, 0), 0);
    auto mtime = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file().c_str(), &st), 0);
        return st.st_mtim.tv_sec;
    };
    write_connection_file(dir(), kAnnaConnection);
    EXPECT_EQ(mtime(), 1'000'000'000);
    ASSERT_TRUE(find_connection(dir(), kAnna, counting()));
    EXPECT_EQ(mtime(), 1'000'000'000);
    // A different connection must be written, which also proves that the time check can see a
    // rewrite.
    write_connection_file(dir(), kFresh);
    EXPECT_NE(mtime(), 1'000'000'000);
}

TEST_F(ConnectionFileTest, WithoutADirectoryNothingIsWrittenAndEveryStartConnects) {
    write_connection_file(std::nullopt, kAnnaConnection);
    EXPECT_TRUE(find_connection(std::nullopt, kAnna, counting()));
    EXPECT_TRUE(find_connection(std::nullopt, kAnna, counting()));
    EXPECT_EQ(connects, 2);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "cache"));
    EXPECT_TRUE(discard_store_files(std::nullopt, "aufgaben.sqlite").empty());
}

TEST_F(ConnectionFileTest, DiscardingTakesOnlyTheModulesFilesAndTheConnection) {
    std::filesystem::create_directories(dir());
    for (const char* name :
         {"aufgaben.sqlite", "aufgaben.sqlite-wal", "aufgaben.sqlite-shm", "pim-verbindung.json",
          "kalender.sqlite", "kontakte.sqlite-wal", "aufgaben.sqlite.bak", "mail.sqlite"})
        touch(dir() / name);
    // The database, its -wal and -shm files and the connection file go. aufgaben.sqlite.bak stays,
    // so matching by prefix would remove too much.
    EXPECT_TRUE(discard_store_files(dir(), "aufgaben.sqlite").empty());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives its entries in no fixed order.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"aufgaben.sqlite.bak", "kalender.sqlite",
                                              "kontakte.sqlite-wal", "mail.sqlite"}));
}

TEST_F(ConnectionFileTest, DiscardingAWalAloneIsQuietAndADirectoryIsNamed) {
    // A directory with something in it cannot be removed like a file. Its path is returned as the
    // one left over, and the -wal file beside it still goes.
    std::filesystem::create_directories(dir() / "kalender.sqlite");
    touch(dir() / "kalender.sqlite" / "inside");
    touch(dir() / "kalender.sqlite-wal");
    EXPECT_EQ(discard_store_files(dir(), "kalender.sqlite"),
              (std::vector<std::filesystem::path>{dir() / "kalender.sqlite"}));
    EXPECT_FALSE(std::filesystem::exists(dir() / "kalender.sqlite-wal"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "kalender.sqlite" / "inside"));
}

} // namespace
