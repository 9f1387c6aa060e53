/*
 * Checks where attachments are stored and how they are written, using real files in temporary
 * directories. The first test sets environment variables and compares the derived paths; the later
 * ones pass a directory straight in, so they do not depend on the environment. Permission bits,
 * contents and leftovers are read back from the file system, because a returned success alone
 * would not show that a file is private or complete. Refusals are compared by IoKind and, where
 * the directory itself is refused, by the German text as well.
 */
#include "platform_fixtures.hpp"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_platform/attachments.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel_platform::attachments;
using ostrel_platform::IoKind;
using platform_test::mode_of;
using platform_test::read;
using platform_test::ScopedEnv;
using platform_test::TempDir;
using platform_test::write;
using std::filesystem::path;

TEST(AttachmentsDir, RuntimeThenCacheThenHome) {
    {
        ScopedEnv env{{"XDG_RUNTIME_DIR", "/run/user/1"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}};
        EXPECT_EQ(attachments_dir(), path("/run/user/1/hovrin/anhaenge"));
        EXPECT_EQ(clipboard_dir(), path("/run/user/1/hovrin/anhaenge/zwischenablage"));
    }
    {
        // An empty variable counts as unset: with XDG_RUNTIME_DIR set to "" the base comes from
        // /c, not from a path built on an empty string.
        ScopedEnv env{{"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}};
        EXPECT_EQ(attachments_dir(), path("/c/hovrin/anhaenge"));
    }
    {
        ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}};
        EXPECT_EQ(attachments_dir(), path("/h/.cache/hovrin/anhaenge"));
    }
    {
        // Without any of the three variables there is no base, so both functions return nullopt
        // instead of a relative path.
        ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt},
                      {"XDG_CACHE_HOME", std::nullopt},
                      {"HOME", std::nullopt}};
        EXPECT_EQ(attachments_dir(), std::nullopt);
        EXPECT_EQ(clipboard_dir(), std::nullopt);
    }
}

TEST(StoreBytes, EachFileInItsOwnPrivateSubdirectory) {
    TempDir tmp;
    const path dir = tmp / "run/hovrin/anhaenge";
    // The same name is stored twice on purpose. Only its last component is kept, and the two files
    // must not overwrite each other.
    const auto a = store_bytes(dir, "../../.bashrc", "first");
    const auto b = store_bytes(dir, "../../.bashrc", "second");
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(a->filename(), ".bashrc");
    // The file lies exactly two levels below dir, as dir/<own subdirectory>/.bashrc, so the two
    // ".." parts of the name had no effect.
    EXPECT_EQ(a->parent_path().parent_path(), dir);
    EXPECT_NE(a->parent_path(), b->parent_path());
    EXPECT_EQ(read(*a), "first");
    EXPECT_EQ(read(*b), "second");
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(a->parent_path()), 0700u);
    EXPECT_EQ(mode_of(*a), 0600u);
    EXPECT_EQ(mode_of(tmp / "run/hovrin"), 0700u); // created parents are private too
}

TEST(EnsurePrivateDir, TightensAnOpenDirectoryBeforeTheFirstFile) {
    TempDir tmp;
    const path dir = tmp / "anhaenge";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // mkdir masks its mode with the umask, while chmod sets it exactly, so the directory is 0755
    // before the call under test.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_TRUE(store_bytes(dir, "a.txt", "a").has_value());
    EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(EnsurePrivateDir, RefusesALinkOrAFileInPlaceOfTheDirectory) {
    TempDir tmp;
    std::filesystem::create_directory(tmp / "elsewhere");
    std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "anhaenge");
    write(tmp / "file", "x");
    // A link to a real directory is refused just like a plain file. The check of "elsewhere" after
    // the loop shows that nothing was written through the link before the refusal.
    for (const path& dir : {tmp / "anhaenge", tmp / "file"}) {
        const auto r = store_bytes(dir, "a.txt", "a");
        ASSERT_FALSE(r.has_value()) << dir;
        EXPECT_EQ(r.error().kind, IoKind::PermissionDenied);
        EXPECT_EQ(r.error().text, "Ablage ist kein eigenes Verzeichnis");
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "elsewhere"));

    // A parent that is a file cannot be created at all.
    EXPECT_FALSE(ensure_private_dir(tmp / "file/sub/anhaenge").has_value());
}

TEST(EnsurePrivateDir, RefusesADirectoryOfAnotherOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a directory to another user";
    }
    TempDir tmp;
    const path dir = tmp / "anhaenge";
    // The mode is already 0700, so the owner is the only reason left to refuse this directory.
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    const auto r = ensure_private_dir(dir);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, IoKind::PermissionDenied);
    EXPECT_EQ(r.error().text, "Ablage gehört einem anderen Benutzer");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(WriteFiles, NewFilesArePrivateAndAnExistingOneStaysUntouched) {
    TempDir tmp;
    const path p = tmp / "a.txt";
    ASSERT_TRUE(write_new_file(p, "one").has_value());
    EXPECT_EQ(mode_of(p), 0600u);
    // The second call must fail without truncating first: the content read back is still "one".
    const auto again = write_new_file(p, "two");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, IoKind::AlreadyExists);
    EXPECT_EQ(read(p), "one");

    ASSERT_TRUE(write_file(p, "three").has_value());
    EXPECT_EQ(read(p), "three");
    // The neighbouring name with .tmp added must not remain after a successful replacement.
    EXPECT_FALSE(std::filesystem::exists(tmp / "a.txt.tmp"));

    // A replaced file keeps its mode; a new one is private.
    ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
    ASSERT_TRUE(write_file(p, "four").has_value());
    EXPECT_EQ(mode_of(p), 0644u);
    ASSERT_TRUE(write_file(tmp / "b.txt", "b").has_value());
    EXPECT_EQ(mode_of(tmp / "b.txt"), 0600u);

    // A directory in place of the file: the write fails and leaves nothing behind.
    std::filesystem::create_directory(tmp / "d");
    EXPECT_FALSE(write_file(tmp / "d", "x").has_value());
    EXPECT_FALSE(std::filesystem::exists(tmp / "d.tmp"));
    EXPECT_FALSE(write_new_file(tmp / "d", "x").has_value());
}

TEST(WriteFiles, AWriteThatFailsHalfwayLeavesNoFile) {
    TempDir tmp;
    // The file size limit cuts the write off after 16 bytes (EFBIG instead of the signal).
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process, which would take the whole test program
    // down.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked only after the limit and the signal handler are restored.
    // Both apply to the whole process, and an assertion that returned early here would leave later
    // tests with the 16-byte limit.
    const auto created = write_new_file(tmp / "new.eml", std::string(4096, 'x'));
    const auto replaced = write_file(tmp / "whole.eml", std::string(4096, 'y'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(created.has_value());
    EXPECT_FALSE(replaced.has_value());
    // An empty directory covers the two target names and any temporary file made on the way.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a half-written file stayed";
}

TEST(ClearDir, EmptiesTheDirectoryButFollowsNoLink) {
    TempDir tmp;
    const path dir = tmp / "anhaenge";
    write(dir / "1-0-00000000/a.pdf", "a");
    write(dir / "zwischenablage/2-1-00000000/b.png", "b");
    write(dir / "loose.txt", "c");
    write(tmp / "outside/keep.txt", "k");
    // The link itself has to go, since dir must end up empty, but keep.txt behind it must survive.
    std::filesystem::create_directory_symlink(tmp / "outside", dir / "link");

    clear_dir(dir);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(read(tmp / "outside/keep.txt"), "k");
    clear_dir(tmp / "missing"); // nothing happens
}

TEST(ClipboardFiles, AreUnsupportedHere) {
    const auto e = clipboard_files_unsupported();
    EXPECT_EQ(e.kind, IoKind::Unsupported);
    EXPECT_EQ(e.text, "Dateien in der Zwischenablage gibt es nur unter Windows");
}
