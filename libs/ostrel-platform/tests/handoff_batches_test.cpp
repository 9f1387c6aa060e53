/*
 * Tests the directory through which files and compose requests are handed to the program.
 * HandoffBatch copies files into numbered subdirectories; compose_request_from_launch builds on it
 * to turn launch arguments, a mail link or a request file into one ComposeRequest. Batch calls
 * report the reason for a refusal as a StageError kind, while the launch function returns no
 * error: it lists skipped attachments by name, or returns an empty request. The last tests cover
 * reading a request file once and removing old batches.
 */
#include "platform_fixtures.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/mailto.hpp>
#include <ostrel_platform/handoff.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel_platform::handoff;
using ostrel_core::mailto::ComposeRequest;
using platform_test::mode_of;
using platform_test::read;
using platform_test::ScopedEnv;
using platform_test::TempDir;
using platform_test::write;
using std::filesystem::path;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = StageError::Kind;

namespace {

// Runs the body with the current directory set to `dir`.
class ScopedCwd {
public:
    // The old directory is saved in the initializer, before the body changes it. The current
    // directory belongs to the whole process, so tests that use this class cannot run in parallel
    // threads.
    explicit ScopedCwd(const path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    path old_;
};

// Sets access and modification time to the given number of days before now; a negative number
// gives a time in the future. A link is dated itself, not its target.
void set_mtime_days_ago(const path& p, int days) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - days * 86'400;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Returns only the names directly inside dir. They are sorted because a directory iterator gives
// them in no fixed order, while the tests compare lists.
std::vector<path> entries(const path& dir) {
    std::vector<path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.push_back(e.path().filename());
    }
    std::ranges::sort(out);
    return out;
}

} // namespace

TEST(HandoffDir, OwnVariableThenCacheThenHome) {
    {
        // The program's own variable is used exactly as given; the cache and home locations get a
        // subdirectory appended.
        ScopedEnv env{{"OSTREL_HANDOFF", "/x/own"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}};
        EXPECT_EQ(handoff_dir(), path("/x/own"));
    }
    {
        ScopedEnv env{{"OSTREL_HANDOFF", ""}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}};
        EXPECT_EQ(handoff_dir(), path("/c/hovrin/handoff"));
    }
    {
        ScopedEnv env{{"OSTREL_HANDOFF", std::nullopt}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}};
        EXPECT_EQ(handoff_dir(), path("/h/.cache/hovrin/handoff"));
    }
    {
        // An empty HOME counts as unset, so no location is left.
        ScopedEnv env{
            {"OSTREL_HANDOFF", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}, {"HOME", ""}};
        EXPECT_EQ(handoff_dir(), std::nullopt);
    }
}

TEST(HandoffBatch, CopiesArePrivateAndNumberedAndKeepTheirName) {
    TempDir tmp;
    write(tmp / "one/report.pdf", "first");
    write(tmp / "two/report.pdf", "second");
    const path handoff = tmp / "cache/hovrin/handoff"; // parents do not exist yet
    auto batch = HandoffBatch::create(handoff);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->dir().parent_path(), handoff);
    EXPECT_EQ(mode_of(handoff), 0700u);
    EXPECT_EQ(mode_of(batch->dir()), 0700u);

    const auto a = batch->copy_file(tmp / "one/report.pdf");
    const auto b = batch->copy_file(tmp / "two/report.pdf");
    // A given name replaces the source's name. The colon becomes an underscore while the umlaut
    // stays; the next call shows that a blank name falls back to the source's own.
    const auto c = batch->copy_file(tmp / "one/report.pdf", "Bericht: März.pdf");
    const auto d = batch->copy_file(tmp / "one/report.pdf", "  ");
    ASSERT_TRUE(a && b && c && d);
    // Each file gets a numbered subdirectory, so two sources called report.pdf both keep their
    // name without colliding.
    EXPECT_EQ(*a, batch->dir() / "0/report.pdf");
    EXPECT_EQ(*b, batch->dir() / "1/report.pdf");
    EXPECT_EQ(*c, batch->dir() / "2/Bericht_ März.pdf");
    EXPECT_EQ(*d, batch->dir() / "3/report.pdf");
    EXPECT_EQ(read(*a), "first");
    EXPECT_EQ(read(*b), "second");
    EXPECT_EQ(mode_of(*a), 0600u);
    EXPECT_EQ(mode_of(a->parent_path()), 0700u);
    EXPECT_EQ(batch->count(), 4u);

    // A second batch of the same process gets a new name.
    auto other = HandoffBatch::create(handoff);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other->dir(), batch->dir());
}

TEST(HandoffBatch, RefusesWhatMayNotBeHandedOver) {
    TempDir tmp;
    ::mkdir((tmp / "folder").c_str(), 0700);
    write(tmp / "big.bin", "");
    // Gives the file a length of 200 MiB without writing any data, so the size check is reached at
    // almost no cost.
    ASSERT_EQ(::truncate((tmp / "big.bin").c_str(), 200 * 1024 * 1024), 0); // sparse
    std::filesystem::create_symlink("/proc/self/environ", tmp / "env-link");
    std::filesystem::create_symlink(tmp / "folder", tmp / "folder-link");
    // Opening a pipe for reading normally blocks until a writer appears. A copy that did so would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);

    auto batch = HandoffBatch::create(tmp / "handoff");
    ASSERT_TRUE(batch.has_value());
    // The path is judged before the file. folder/../big.bin leads to the oversized file but yields
    // NotAFile, not TooLarge, because of its ".." part. A relative path is refused in the same
    // way.
    const std::vector<std::pair<path, Kind>> cases = {
        {"/proc/cpuinfo", Kind::NotAFile},
        {tmp / "folder", Kind::NotAFile},
        {tmp / "folder-link", Kind::NotAFile},
        {tmp / "missing.pdf", Kind::NotFound},
        {tmp / "big.bin", Kind::TooLarge},
        {tmp / "env-link", Kind::NotAFile}, // a link into /proc: the open file is judged
        {tmp / "pipe", Kind::NotAFile},     // does not wait for a writer
        {tmp / "folder/../big.bin", Kind::NotAFile},
        {"relative.pdf", Kind::NotAFile},
    };
    for (const auto& [source, kind] : cases) {
        const auto r = batch->copy_file(source);
        ASSERT_FALSE(r.has_value()) << source;
        EXPECT_EQ(r.error().kind, kind) << source;
    }
    // Nothing was copied and no number was taken.
    EXPECT_THAT(entries(batch->dir()), IsEmpty());
}

TEST(HandoffBatch, HoldsAtMostAHundredFiles) {
    TempDir tmp;
    write(tmp / "a.txt", "a");
    auto batch = HandoffBatch::create(tmp / "handoff");
    ASSERT_TRUE(batch.has_value());
    // These copies take the numbers 0 to 98, which leaves exactly one place.
    for (int i = 0; i < 99; ++i) {
        ASSERT_TRUE(batch->copy_file(tmp / "a.txt").has_value()) << i;
    }
    // An empty name is replaced by attachment.bin. Stored bytes share the count with copied files:
    // this one takes number 99, and both kinds of call then fail with TooMany.
    const auto stored = batch->store_bytes("", "bytes");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, batch->dir() / "99/attachment.bin");
    EXPECT_EQ(mode_of(*stored), 0600u);
    EXPECT_EQ(batch->copy_file(tmp / "a.txt").error().kind, Kind::TooMany);
    EXPECT_EQ(batch->store_bytes("x", "y").error().kind, Kind::TooMany);
}

TEST(HandoffBatch, StoreBytesUsesTheSafeName) {
    TempDir tmp;
    auto batch = HandoffBatch::create(tmp / "handoff");
    ASSERT_TRUE(batch.has_value());
    const auto stored = batch->store_bytes("../../.bashrc", "x");
    ASSERT_TRUE(stored.has_value());
    // Only the last component of the name is used, so the file stays inside its numbered
    // subdirectory.
    EXPECT_EQ(*stored, batch->dir() / "0/.bashrc");
    EXPECT_EQ(read(*stored), "x");
}

TEST(HandoffBatch, CreateFailsWhenTheDirectoryIsNotOne) {
    TempDir tmp;
    write(tmp / "handoff", "a file in the way");
    const auto r = HandoffBatch::create(tmp / "handoff");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Io);
    // The error of the directory check is passed on inside the StageError, with its own text.
    EXPECT_EQ(r.error().io.text, "Ablage ist kein eigenes Verzeichnis");
}

TEST(ComposeRequestFromLaunch, OptionsBecomeTheRequestTextAndAttachmentsAreCopied) {
    TempDir tmp;
    write(tmp / "work/docs/a.pdf", "pdf");
    write(tmp / "work/a.pdf", "outside");
    write(tmp / "big.bin", "");
    ASSERT_EQ(::truncate((tmp / "big.bin").c_str(), 200 * 1024 * 1024), 0);
    std::filesystem::create_symlink("/proc/self/environ", tmp / "env");
    ::mkdir((tmp / "folder").c_str(), 0700);
    const path handoff = tmp / "handoff";

    // Relative attachments are resolved against the current directory. Declared after tmp, this
    // object is destroyed first, so the process has left the temporary tree before that is
    // removed.
    ScopedCwd cwd(tmp / "work/docs");
    ComposeArgs args;
    args.to = {"a@example.org"};
    // The second entry is not an address and is dropped without being reported in skipped.
    args.cc = {"Name <c@example.org>", "not an address"};
    args.subject = "Angebot\tund 100% Rabatt";
    args.body = "Zeile 1\nZeile 2";
    // Of these eight only "a.pdf" and "./a.pdf" are accepted. "../a.pdf" names an existing file,
    // work/a.pdf, and is still refused because of its ".." part.
    args.attach = {"a.pdf",         "/proc/cpuinfo", tmp / "folder", tmp / "missing.pdf",
                   tmp / "big.bin", tmp / "env",     "../a.pdf",     "./a.pdf"};
    const ComposeRequest r = compose_request_from_launch(args, handoff);

    EXPECT_THAT(r.to, ElementsAre("a@example.org"));
    EXPECT_THAT(r.cc, ElementsAre("Name <c@example.org>"));
    // The TAB travels as %09, so nothing after it is lost; the request reader keeps subjects on
    // one line, so it arrives as a blank.
    EXPECT_EQ(r.subject, "Angebot und 100% Rabatt");
    EXPECT_EQ(r.body, "Zeile 1\nZeile 2");
    ASSERT_EQ(r.attach.size(), 2u);
    EXPECT_EQ(read(r.attach[0]), "pdf");
    EXPECT_EQ(r.attach[0].filename(), "a.pdf");
    EXPECT_EQ(r.attach[0].parent_path().filename(), "0");
    // Skipped sources take no number: "./a.pdf" is last in the list but gets subdirectory 1.
    EXPECT_EQ(r.attach[1].parent_path().filename(), "1");
    EXPECT_EQ(read(r.attach[1]), "pdf");
    // The names appear in the order of the arguments. The a.pdf at the end stands for "../a.pdf",
    // since only the file name is reported.
    EXPECT_THAT(r.skipped,
                ElementsAre("cpuinfo", "folder", "missing.pdf", "big.bin", "env", "a.pdf"));
}

TEST(ComposeRequestFromLaunch, AHundredAndOneAttachments) {
    TempDir tmp;
    ComposeArgs args;
    for (int i = 0; i < 101; ++i) {
        const path p = tmp / ("f" + std::to_string(i) + ".txt");
        write(p, std::to_string(i));
        args.attach.push_back(p);
    }
    const ComposeRequest r = compose_request_from_launch(args, tmp / "handoff");
    EXPECT_EQ(r.attach.size(), 100u);
    // The files f0 to f99 fill the batch, and the one beyond the limit is reported instead of
    // making the whole request fail.
    EXPECT_THAT(r.skipped, ElementsAre("f100.txt"));
}

TEST(ComposeRequestFromLaunch, WithoutAHandoffDirectoryEveryAttachmentIsSkipped) {
    TempDir tmp;
    write(tmp / "a.txt", "a");
    ComposeArgs args;
    // The second path ends in a slash and so has no file name; it is reported with its full text
    // instead.
    args.attach = {tmp / "a.txt", tmp / "dir/"};
    const ComposeRequest r = compose_request_from_launch(args, std::nullopt);
    EXPECT_THAT(r.attach, IsEmpty());
    EXPECT_THAT(r.skipped, ElementsAre("a.txt", (tmp / "dir/").string()));
}

TEST(ComposeRequestFromLaunch, MailLinks) {
    const ComposeRequest r =
        compose_request_from_launch(MailLink{"mailto:a@example.org?subject=Hi"}, std::nullopt);
    EXPECT_THAT(r.to, ElementsAre("a@example.org"));
    EXPECT_EQ(r.subject, "Hi");
    // A link with another scheme gives an empty request, the same result as having nothing to
    // compose.
    EXPECT_EQ(compose_request_from_launch(MailLink{"http://x"}, std::nullopt), ComposeRequest{});
}

TEST(ComposeRequestFromLaunch, RequestFilesOnlyFromTheHandoffDirectory) {
    TempDir tmp;
    // Each line after the header holds a key and its value, separated by a tab.
    const std::string text = std::string(ostrel_core::mailto::compose_header) +
                             "\nto\tb@example.org\nsubject\tAus der Datei\n";
    const path handoff = tmp / "handoff";
    std::filesystem::create_directories(handoff / "x");
    write(tmp / "home/request.txt", text);
    write(handoff / "x/request.txt", text);
    write(handoff / "x/other.txt", text);
    std::filesystem::create_directories(handoff / "y");
    // The link lies inside the handoff directory and has the right name, but its target is
    // outside, so it must be refused as well.
    std::filesystem::create_symlink(tmp / "home/request.txt", handoff / "y/request.txt");
    EXPECT_EQ(compose_request_from_launch(RequestFile{tmp / "home/request.txt"}, handoff),
              ComposeRequest{});
    // A refused file is left alone; only one that is accepted gets removed.
    EXPECT_TRUE(std::filesystem::exists(tmp / "home/request.txt"));
    EXPECT_EQ(compose_request_from_launch(RequestFile{handoff / "y/request.txt"}, handoff),
              ComposeRequest{});
    EXPECT_EQ(compose_request_from_launch(RequestFile{handoff / "x/other.txt"}, handoff),
              ComposeRequest{});
    // Has to come before the successful read, which deletes this file. Without a handoff directory
    // no request file is accepted, whatever its path.
    EXPECT_EQ(compose_request_from_launch(RequestFile{handoff / "x/request.txt"}, std::nullopt),
              ComposeRequest{});

    // Unlike in attachment paths, ".." is accepted here, because this path still leads into the
    // handoff directory.
    const ComposeRequest r =
        compose_request_from_launch(RequestFile{handoff / "x/../x/request.txt"}, handoff);
    EXPECT_THAT(r.to, ElementsAre("b@example.org"));
    EXPECT_EQ(r.subject, "Aus der Datei");
    EXPECT_FALSE(std::filesystem::exists(handoff / "x/request.txt"));
}

TEST(ReadRequestFile, ReadsOnceAndRefusesWhatIsNoRequestFile) {
    TempDir tmp;
    const path handoff = tmp / "handoff";
    // Creates a directory that itself bears the name request.txt, so the name fits but there is no
    // file to read.
    std::filesystem::create_directories(handoff / "dir/request.txt");
    write(handoff / "bad/request.txt", "ostrel-compose 1\nsubject\t\xFF\n");
    write(handoff / "ok/request.txt", "ostrel-compose 1\n");

    EXPECT_EQ(read_request_file(handoff, handoff / "dir/request.txt").error().kind, Kind::NotAFile);
    EXPECT_EQ(read_request_file(handoff, handoff / "none/request.txt").error().kind,
              Kind::NotFound);
    // The text is not valid UTF-8. The read fails and the file stays, so deletion follows only a
    // complete, valid read.
    const auto bad = read_request_file(handoff, handoff / "bad/request.txt");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, Kind::Io);
    EXPECT_TRUE(std::filesystem::exists(handoff / "bad/request.txt"));

    EXPECT_EQ(read_request_file(handoff, handoff / "ok/request.txt"), "ostrel-compose 1\n");
    // The first read has removed the file, so the same request cannot be carried out twice.
    EXPECT_EQ(read_request_file(handoff, handoff / "ok/request.txt").error().kind, Kind::NotFound);
}

TEST(RemoveOldEntries, RemovesOnlyOldDirectories) {
    TempDir tmp;
    const path dir = tmp / "handoff";
    write(dir / "old-batch/0/a.pdf", "a");
    write(dir / "new-batch/0/a.pdf", "a");
    write(dir / "old-file", "f");
    write(tmp / "elsewhere/keep.txt", "k");
    std::filesystem::create_directory(dir / "future");
    std::filesystem::create_directory_symlink(tmp / "elsewhere", dir / "old-link");
    // The times are set only after all entries exist, because creating something inside a
    // directory renews its modification time.
    set_mtime_days_ago(dir / "old-batch", 31);
    set_mtime_days_ago(dir / "old-file", 31);
    set_mtime_days_ago(dir / "old-link", 31);
    // The target is made old too. Otherwise its age alone could save it, and the test would not
    // show that the link is not followed.
    set_mtime_days_ago(tmp / "elsewhere", 31);
    set_mtime_days_ago(dir / "new-batch", 29);
    // Its age is negative and must not be taken for a very large one.
    set_mtime_days_ago(dir / "future", -2);

    // The limit is 30 days: 30 times 86,400 seconds is 2,592,000. The batches at 31 and 29 days
    // lie on either side of it.
    remove_old_entries(dir, std::chrono::seconds(2'592'000));
    // Of the four entries dated 31 days back or nested below one, only the real directory
    // old-batch is gone; the old file and the old link stay because neither is a directory.
    EXPECT_THAT(entries(dir), ElementsAre("future", "new-batch", "old-file", "old-link"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "elsewhere/keep.txt"));

    remove_old_entries(tmp / "missing", std::chrono::seconds(1)); // nothing happens
}
