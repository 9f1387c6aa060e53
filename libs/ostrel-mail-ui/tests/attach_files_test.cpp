// Attaching files to a compose session, with real files in a temporary directory and the real
// background executor: what is read for the policy, the per-file and total limits, duplicates,
// unreadable paths, the combined rejection notice, a window that closes during the check, the
// file dialog, and the mail module's rules when the server's limits are unknown.

#include "module_fixture.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QThreadPool>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <relay_store.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace fs = std::filesystem;
namespace policy = ostrel_core::attachment_policy;
namespace ar = ostrel_mail_ui::texts::attachment_rejection;
using Ctx = se::ComposeSession::Ctx;
using policy::Reason;

// 16 * 1024 * 1024 bytes: the largest size at which a file's whole content is still read. The
// tests take this size and one byte more to hit both sides of the boundary.
constexpr std::uint64_t kWhole = 16'777'216;

// The session gets this same function as its size formatter, so sizes in its notices and in the
// expected texts read alike, e.g. "101 B".
std::string bytes_text(std::uint64_t bytes) {
    return std::to_string(bytes) + " B";
}
// Expected lines come from the library's own text function, so a test states which rejection it
// wants, with which numbers, and does not depend on the wording.
std::string rejected(const ostrel_mail_ui::texts::AttachmentRejection& r) {
    return ostrel_mail_ui::texts::attachment_rejected_text(r, bytes_text);
}
std::string unreadable(std::size_t count) {
    return ostrel_i18n::tr_args("mail-compose-attach-unreadable", {{"count", std::int64_t(count)}});
}
std::string more(std::size_t count) {
    return ostrel_i18n::tr_args("mail-compose-attach-rejected-more",
                                {{"count", std::int64_t(count)}});
}
// Joins with a newline between the parts and none at the end: several rejections make one notice,
// which is compared as one string.
std::string lines(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "\n") + part;
    return out;
}

// The file's bytes: a pattern that makes a shifted or shortened read show.
std::string pattern(std::uint64_t size) {
    std::string out(size, '\0');
    // The period of 23 shares no factor with a power of two. A read starting 4096 bytes too late
    // would begin with 'c', as 4096 % 23 is 2, and not with 'a'. The result is plain lower-case
    // letters, so it has no PDF signature either.
    for (std::uint64_t i = 0; i < size; ++i)
        out[i] = char('a' + i % 23);
    return out;
}

// A temporary directory of the test's own, removed afterwards.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in the string itself, so the string must be writable and is
        // copied to path_ after the call. On failure path_ stays empty, which the tests assert
        // against before they write files.
        std::string made = (fs::temp_directory_path() / "ostrel-attach-XXXXXX").string();
        if (::mkdtemp(made.data()))
            path_ = made;
    }
    ~TempDir() {
        // With an error_code, remove_all reports a failure there and does not throw a filesystem
        // error out of the destructor.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path write(const std::string& name, std::uint64_t size) const {
        const fs::path file = path_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before its path is returned. An existing file of that name is truncated, which lets
        // a loop write the same name with a new size.
        std::ofstream(file, std::ios::binary) << pattern(size);
        return file;
    }

private:
    fs::path path_;
};

// Waits until every background check has ended and its result has come back.
void finish_checks() {
    // The order matters: the pool must be idle first, then the pending events carry the results
    // back to this thread. A failed ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
    kit::testing::run_pending();
}

// Holds one window, one session and the rules that session asks for. Tests write files, set
// *rules, call open() and attach(), then compare names() and notices().
class AttachFiles : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        ASSERT_FALSE(dir.path().empty());
        // The callback hands out the window's Root, which notices() needs later to reach the
        // notifications.
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new QWidget;
        });
        kit::testing::run_pending();
    }
    void TearDown() override {
        // The session goes before its window. A test may have closed the window itself, hence the
        // check before the close.
        session.reset();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    // A session whose rules are whatever `rules` holds when it asks.
    ui_kit::Handle<se::ComposeSession>& open() {
        // Replaces any session from an earlier call, so each case of a table starts without
        // attachments.
        session = se::ComposeSession::create(ui_kit::App::current(), {}, window);
        session->update([&](se::ComposeSession& s, Ctx& ctx) {
            s.size_formatter = std::make_shared<const se::SizeFormatter>(bytes_text);
            // The provider captures the shared pointer and not the value. An assignment to *rules
            // after open() therefore takes effect at the session's next question; an empty
            // optional means that no rules are known.
            s.set_attachment_rules_provider(
                std::make_shared<const se::AttachmentRulesProvider>(
                    [current = rules](const se::AccountId&) { return *current; }),
                ctx);
        });
        kit::testing::run_pending();
        return *session;
    }
    void attach(std::vector<fs::path> paths) {
        session->update(
            [&](se::ComposeSession& s, Ctx& ctx) { s.attach_files(std::move(paths), ctx); });
    }
    // Names in the order of the session's list, which the tests compare as well.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const se::ComposeAttachment& a : session->read().attachments)
            out.push_back(a.name);
        return out;
    }
    // The cases of the table share one window, so the notices of one case must be taken away
    // before the next is compared.
    std::vector<std::string> notices() {
        return module_fixture::take_notice_texts(root->notifications());
    }

    TempDir dir;
    kit::WindowHandle window;
    // Points into the open window and has to be set again when a test opens another one.
    kit::Root* root = nullptr;
    // Shared with the provider inside the session. It starts empty, so a test that sets nothing
    // runs without rules.
    std::shared_ptr<std::optional<se::AttachmentRules>> rules =
        std::make_shared<std::optional<se::AttachmentRules>>();
    std::optional<ui_kit::Handle<se::ComposeSession>> session;
};

// An empty optional leaves that limit out; the built-in policy applies in either case.
se::AttachmentRules limits(std::optional<std::uint64_t> per_file,
                           std::optional<std::uint64_t> total) {
    return se::AttachmentRules{per_file, total, policy::AttachmentPolicy::built_in()};
}

TEST_F(AttachFiles, FilesAreReadCheckedAndReportedInOneNotice) {
    struct File {
        std::string name; // ending in "/": a directory
        std::uint64_t size = 0;
    };
    // `attached` is the session's full list afterwards, including what `before` put there.
    // `notices` has one entry for each notice, however many lines it has.
    struct Case {
        const char* name;
        std::vector<File> files;
        std::vector<std::string> before; // attached first, without rules
        std::optional<se::AttachmentRules> rules;
        std::vector<std::string> attach; // each appended to the directory and a "/"
        std::vector<std::string> attached;
        std::vector<std::string> notices;
    };
    // Totals as an example: c.txt (4) is there and a.txt (10) makes 14, within 15. b.txt would
    // make 24, so it is refused with the 14 in use and the limit of 15. In the case of four
    // rejections a.txt passes with 20 of 25 bytes, and 2.exe, the fourth refused, is merely
    // counted. The pattern in big.pdf is no PDF, so it is a mismatch as soon as its content is
    // inspected.
    const std::vector<Case> cases = {
        {"exactly 16 MiB is read whole, so its content is inspected",
         {{"big.pdf", kWhole}},
         {},
         limits(std::nullopt, std::nullopt),
         {"big.pdf"},
         {},
         {rejected(ar::ByPolicy{"big.pdf", Reason::Mismatch})}},
        {"one byte more and only the head is read: the name decides",
         {{"big.pdf", kWhole + 1}},
         {},
         limits(std::nullopt, std::nullopt),
         {"big.pdf"},
         {"big.pdf"},
         {}},
        {"a size equal to the per-file limit passes",
         {{"a.txt", 100}},
         {},
         limits(100, std::nullopt),
         {"a.txt"},
         {"a.txt"},
         {}},
        {"one byte over the per-file limit is too large",
         {{"a.txt", 101}},
         {},
         limits(100, std::nullopt),
         {"a.txt"},
         {},
         {rejected(ar::TooLarge{"a.txt", 101, 100})}},
        {"two files over the total: the second counts the first and what was there",
         {{"c.txt", 4}, {"a.txt", 10}, {"b.txt", 10}},
         {"c.txt"},
         limits(std::nullopt, 15),
         {"a.txt", "b.txt"},
         {"c.txt", "a.txt"},
         {rejected(ar::OverTotal{"b.txt", 14, 15})}},
        {"the same file twice in one choice is attached once, silently",
         {{"a.txt", 10}},
         {},
         limits(100, 100),
         {"a.txt", "./a.txt", "a.txt"},
         {"a.txt"},
         {}},
        {"a file already attached is skipped silently",
         {{"a.txt", 10}},
         {"a.txt"},
         limits(100, 100),
         {"/a.txt"},
         {"a.txt"},
         {}},
        {"without rules too, once and at once",
         {{"a.txt", 10}},
         {},
         std::nullopt,
         {"a.txt", "./a.txt"},
         {"a.txt"},
         {}},
        {"five rejections: three named and two more",
         {{"1.exe", 1}, {"2.exe", 1}, {"3.exe", 1}, {"4.exe", 1}, {"5.exe", 1}},
         {},
         limits(std::nullopt, std::nullopt),
         {"1.exe", "2.exe", "3.exe", "4.exe", "5.exe"},
         {},
         {lines({rejected(ar::ByPolicy{"1.exe", Reason::NotAllowed}),
                 rejected(ar::ByPolicy{"2.exe", Reason::NotAllowed}),
                 rejected(ar::ByPolicy{"3.exe", Reason::NotAllowed}), more(2)})}},
        {"four rejections: three named and one more, each with its own reason",
         {{"1.exe", 1}, {"a.txt", 20}, {"noext", 1}, {"b.txt", 30}, {"2.exe", 1}},
         {},
         limits(25, std::nullopt),
         {"1.exe", "a.txt", "noext", "b.txt", "2.exe"},
         {"a.txt"},
         {lines({rejected(ar::ByPolicy{"1.exe", Reason::NotAllowed}),
                 rejected(ar::ByPolicy{"noext", Reason::NoExtension}),
                 rejected(ar::TooLarge{"b.txt", 30, 25}), more(1)})}},
        {"a directory and a missing path are unreadable, told at once",
         {{"folder/"}, {"a.txt", 10}},
         {},
         limits(100, 100),
         {"folder", "a.txt", "gone.txt"},
         {"a.txt"},
         {unreadable(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory for each case, since the names repeat with other sizes and gone.txt must not
        // exist.
        TempDir files;
        ASSERT_FALSE(files.path().empty());
        for (const File& f : c.files) {
            if (f.name.ends_with('/'))
                fs::create_directory(files.path() / f.name);
            else
                files.write(f.name, f.size);
        }
        *rules = std::nullopt;
        open();
        std::vector<fs::path> before;
        for (const std::string& name : c.before)
            before.push_back(files.path() / name);
        attach(before);
        // Checked without waiting: with no rules set, files are attached at once and no background
        // check is needed.
        ASSERT_EQ(names(), c.before);

        *rules = c.rules;
        std::vector<fs::path> paths;
        // Joined as text, because the path operator / would drop the directory before an entry
        // such as "/a.txt". The results "dir/./a.txt" and "dir//a.txt" are other spellings of the
        // same file, which the duplicate check has to see through.
        for (const std::string& entry : c.attach)
            paths.emplace_back(files.path().string() + "/" + entry);
        attach(paths);
        finish_checks();
        EXPECT_EQ(names(), c.attached);
        EXPECT_EQ(notices(), c.notices);
    }
}

// Three are named and 13 - 3 = 10 are counted. The newline in the comparison makes sure that the
// count is a whole line of its own.
TEST_F(AttachFiles, ThirteenRejectionsCountTenMore) {
    std::vector<fs::path> paths;
    for (int i = 0; i < 13; ++i)
        paths.push_back(dir.write("f" + std::to_string(i) + ".exe", 1));
    *rules = limits(std::nullopt, std::nullopt);
    open();
    attach(paths);
    finish_checks();
    const std::vector<std::string> shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].ends_with("\n" + more(10))) << shown[0];
}

TEST(AttachmentCheck, FilesUpTo16MiBAreReadWholeLargerOnesOnlyTheirFirst4096Bytes) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    struct Case {
        const char* name;
        std::uint64_t size;
        std::optional<std::uint64_t> read; // none: unreadable
    };
    const std::vector<Case> cases = {
        {"empty", 0, 0},
        {"small", 5000, 5000},
        {"exactly 16 MiB", kWhole, kWhole},
        {"one byte more", kWhole + 1, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name each time; writing truncates what the case before left.
        const fs::path file = dir.write("f.bin", c.size);
        const std::optional<std::string> bytes = se::read_for_check(file, c.size);
        // An empty file must give an empty string, which is not the same as the empty optional for
        // an unreadable one.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), *c.read);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print up to 16 MiB of text.
        EXPECT_TRUE(*bytes == pattern(*c.read));
    }
    // A file that grew after it was listed is read only as far as it was then; a directory in
    // its place, or nothing, cannot be read.
    const fs::path grown = dir.write("grown.txt", 300);
    EXPECT_EQ(se::read_for_check(grown, 100), pattern(100));
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(se::read_for_check(dir.path() / "folder", 10), std::nullopt);
    EXPECT_EQ(se::read_for_check(dir.path() / "gone.txt", 10), std::nullopt);
}

// With 5 bytes in use, a.txt fits exactly: 10 is the per-file limit and 5 + 10 = 15 the total.
// b.txt would make 16 and is refused. c.txt would exceed the total too, but it cannot be read and
// is counted as that alone. setup.exe would fail by name and by size if it came from a file.
TEST(AttachmentCheck, ContentHeldInMemoryIsNeverRefusedAndDoesNotCount) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(10, 'M');
    const std::vector<se::ComposeAttachment> candidates = {
        {"setup.exe", "application/octet-stream", se::MemorySource{bytes, "blob-1"}, 1'000'000'000},
        {"a.txt", "text/plain", se::FileSource{dir.write("a.txt", 10)}, 10},
        {"b.txt", "text/plain", se::FileSource{dir.write("b.txt", 1)}, 1},
        {"c.txt", "text/plain", se::FileSource{dir.path() / "gone.txt"}, 1},
    };
    const se::AttachmentCheckResult result = se::check_attachments(candidates, limits(10, 15), 5);
    ASSERT_EQ(result.accepted.size(), 2u);
    // Accepted attachments come back unchanged and in the order of the candidates.
    EXPECT_EQ(result.accepted[0], candidates[0]);
    EXPECT_EQ(result.accepted[1], candidates[1]);
    const std::vector<ostrel_mail_ui::texts::AttachmentRejection> refused = {
        ar::OverTotal{"b.txt", 15, 15}};
    EXPECT_EQ(result.rejections, refused);
    EXPECT_EQ(result.unreadable, 1u);
}

TEST_F(AttachFiles, AWindowClosedDuringTheCheckShowsNothingAndGetsNothing) {
    const fs::path file = dir.write("big.txt", kWhole);
    *rules = limits(std::nullopt, std::nullopt);
    open();
    // No turn of the event loop between the start and the close: the result cannot arrive
    // before the window is gone.
    attach({file});
    window.window()->close();
    // Delivers just the deferred deletions, so the window is really destroyed while a result of
    // the check would stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.is_open());
    finish_checks();
    // The session has outlived its window and can still be asked. The notices cannot, as root
    // belonged to the closed window.
    EXPECT_TRUE(names().empty());

    // A session let go during its check leaves nothing behind either.
    window = kit::open_window({}, [&](kit::Root& r) {
        // Without this, notices() at the end would use the Root of the closed window.
        root = &r;
        return new QWidget;
    });
    open();
    attach({file});
    // Dropped while the check may still be running; waiting for it afterwards gives a late result
    // the chance to show up as a notice.
    session.reset();
    finish_checks();
    EXPECT_TRUE(notices().empty());
}

TEST_F(AttachFiles, TheAttachCommandsDialogChoosesFilesForTheSessionWhileItIsThere) {
    const fs::path report = dir.write("report.txt", 12);
    // Searches anew at each call, so a count of one after the second opening also proves that the
    // first dialog is gone.
    const auto dialogs = [&] {
        return window.window()->findChildren<QFileDialog*>("compose-attach-picker");
    };
    open();
    // The ribbon's attach command opens the session's dialog without waiting for it.
    std::optional<ostrel_ui::ribbon::RibbonCommand> attach_command;
    // The second argument is the prefix of the command ids, hence "inline-attach" below.
    for (const auto& group : se::compose_ribbon(*session, "inline", window.window()))
        for (const auto& command : group)
            if (command.id.str() == "inline-attach")
                attach_command = command;
    ASSERT_TRUE(attach_command && attach_command->on_click);
    attach_command->on_click(window.window());
    kit::testing::run_pending();
    ASSERT_EQ(dialogs().size(), 1);
    QFileDialog* dialog = dialogs().front();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_TRUE(dialog->isVisible());
    dialog->selectFile(QString::fromStdString(report.string()));
    // QFileDialog declares accept() protected, while it is public in QDialog. The call is virtual,
    // so the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    kit::testing::run_pending();
    // No finish_checks() is needed: this test sets no rules, so the chosen file is attached at
    // once.
    EXPECT_EQ(names(), std::vector<std::string>{"report.txt"});

    // Once the session has gone, what the dialog returns goes nowhere.
    session->update([](se::ComposeSession& s, Ctx& ctx) { s.pick_attachments(ctx); });
    kit::testing::run_pending();
    ASSERT_EQ(dialogs().size(), 1);
    dialog = dialogs().front();
    session.reset();
    // The file has to exist, because the dialog accepts existing files only.
    dialog->selectFile(QString::fromStdString(dir.write("later.txt", 3).string()));
    static_cast<QDialog*>(dialog)->accept();
    kit::testing::run_pending();
    EXPECT_TRUE(notices().empty());
}

// --- The mail module's rules.

// A source that knows no limits for any account.
class NoLimits final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Leaves the limits unknown while the module still has its policy, so a refusal in the test
    // below can only come from the policy.
    std::optional<cs::AccountLimits> limits(const cs::AccountId&) const override {
        return std::nullopt;
    }
};

TEST_F(AttachFiles, TheModulesPolicyAppliesWithUnknownLimitsAsItStandsWhenFilesCome) {
    auto module =
        module_fixture::make_module(std::make_shared<NoLimits>(module_fixture::Mail{}.store()));
    auto sessions = ostrel_mail_ui::module_compose::ComposeSessions::install(module);
    const fs::path setup = dir.write("setup.exe", 10);
    const fs::path notes = dir.write("notes.txt", 10);
    module.update([&](ostrel_mail_ui::module::MailModule& m, auto& ctx) {
        // The fixture's window is passed on, so the notices of this session arrive where notices()
        // looks.
        sessions->new_message_with_files(m, {setup, notes}, window, ctx);
    });
    finish_checks();
    ASSERT_TRUE(sessions->pending_new_message().has_value());
    // Kept in the fixture's member so that attach() and names() work on the module's session as
    // well.
    session = sessions->session(*sessions->pending_new_message());
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(notices(),
              std::vector<std::string>{rejected(ar::ByPolicy{"setup.exe", Reason::NotAllowed})});

    // The organisation's policy arrives later: the open session checks by it.
    policy::AttachmentPolicy strict = policy::AttachmentPolicy::built_in();
    // notes.txt passed before this change and stays attached afterwards; the new policy decides
    // about more.txt, which comes later.
    strict.allowed.erase("txt");
    module.update([&](ostrel_mail_ui::module::MailModule& m, auto& ctx) {
        m.set_attachment_policy(strict, ctx);
    });
    attach({dir.write("more.txt", 10)});
    finish_checks();
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(notices(),
              std::vector<std::string>{rejected(ar::ByPolicy{"more.txt", Reason::NotAllowed})});
}

} // namespace
