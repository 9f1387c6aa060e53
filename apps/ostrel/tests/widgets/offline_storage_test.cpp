// The options' offline storage in the real shell with its module sources: the size of the stores
// in the cache directory, clearing them with one notice for all modules, and the question
// before clearing takes changes the server lacks (a queued calendar or task write; the outbox
// stays with the mail cache).
#include "../../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "../fixed_token.hpp"
#include "../log_env.hpp"
#include "event_loop.hpp"
#include "language_fixture.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/offline_storage.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/tasks/task_proxy.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <utility>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
namespace fs = std::filesystem;
namespace store = ostrel_core::store;
using fixtures::Language;
using fixtures::settle;
using namespace std::chrono_literals;

// The assertion leaves only this helper: with a null widget the failure is recorded and the
// calling test goes on. The settling lets the click's effects happen before the caller looks at
// them.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

// Binary mode keeps the size exactly as asked. The stream is a temporary that closes at the end of
// the statement, so the bytes are in the file on return. The parent directory must exist already.
void write(const fs::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Counts the task and contact sync threads by name; the window fixture waits for the sum to fall
// to 0 before it lets its directory go.
int sync_threads() {
    return test_support::threads_named("ostrel-tasks-sync") +
           test_support::threads_named("ostrel-contacts-sync");
}

// Leaves "kalender.sqlite" in `dir` holding the fake server's calendar "Eigen" for
// "anna@example.org".
void seed_calendar_file(const fs::path& dir) {
    // Locals are destroyed in reverse order, so the loop ends before the store and the server it
    // works with.
    ostrel_test::FakeCalendarServer server;
    auto store = std::make_shared<ostrel_jmap_calendar::persist::CalendarStore>(
        ostrel_jmap_calendar::cache::CalendarCache({},
                                                   ostrel_calendar_model::time::TimeZone::utc()));
    ostrel_jmap_calendar::sync::LoopOptions options;
    options.path = dir / "kalender.sqlite";
    ostrel_jmap_calendar::sync::SyncLoop loop(store, server.client(), std::move(options));
    // The loop fills the store in its own time; returning earlier could leave a file without the
    // calendar.
    ASSERT_TRUE(test_support::eventually([&] { return store->calendars().size() == 1; }));
}

struct Setup {
    // The sources find a server (none answers there) instead of nobody signed in.
    bool connects = false;
    // The calendar's file holds a calendar of "anna@example.org", who is the one signed in.
    bool calendar = false;
    // False both switches the cache off in the environment and hands the module sources no
    // directory.
    bool cache = true;
    // Empty by default; the outbox test passes a store of its own that holds a waiting message.
    std::shared_ptr<store::Store> mail = std::make_shared<store::Store>();
};

// The shell as the program builds it with module sources, over a cache directory of its own,
// showing the mail section of its options.
struct OfflineWindow {
    // The environment and the directory come first so that they are destroyed last, after the
    // shell whose stores keep files in that directory.
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<options::SettingsStore>> settings;
    kit::WindowHandle window;
    std::optional<ui_kit::Handle<Shell>> shell;

    explicit OfflineWindow(Setup setup = {}) {
        // The variables have to be set before the logging starts and before the shell is created,
        // since both take their paths from them.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        env.set("OSTREL_SETTINGS", (dir.path() / "settings.json").string());
        // The stores find their directory as the program does.
        env.set("OSTREL_CACHE", setup.cache ? std::nullopt : std::optional<std::string>("off"));
        env.set("OSTREL_CACHE_DIR", cache().string());
        main::init_logging();
        fs::create_directories(cache());
        // The file has to be there before the shell is created, so that the calendar store finds
        // it when it opens.
        if (setup.calendar)
            seed_calendar_file(cache());
        auto& app = ui_kit::App::current();
        memory = app.make<ui_memory::UiMemory>(ui_memory::UiMemory::load_from(std::nullopt));
        // German formats, to match the German texts that the tests compare.
        settings = app.make<options::SettingsStore>(options::SettingsStore::load_from(
            dir.path() / "settings.json", ostrel_i18n::FormatSettings::from_locale_tag("de")));
        window = kit::open_window({"velkMail", 1000, 700});
        ShellInputs inputs{
            .mail_source = setup.mail,
            .engine = nullptr,
            .settings = settings,
            .ui_memory = *memory,
            .launcher_loader = nullptr,
            .sign_in_view = {},
            .opener = nullptr,
            .about = nullptr,
            .initial_module = ModuleKind::Mail,
            .start_hub = {},
            .module_sources = {},
            .mail_host = std::nullopt,
            .categories = {},
            .search_index = {},
            .attachment_policy = {},
            .picture_senders = std::nullopt,
        };
        std::optional<fs::path> cache_dir;
        if (setup.cache)
            cache_dir = cache();
        const bool connects = setup.connects;
        const std::string user = setup.calendar ? "anna@example.org" : "anna";
        // Everything is captured by value: the function moves into the shell with the inputs and
        // can be called after this constructor's locals are gone.
        inputs.module_sources = [cache_dir, connects, user] {
            return std::optional(ModuleSourceInputs{
                .connect = [connects, user]()
                    -> std::expected<sources::host::Connection, sources::host::SourceState> {
                    if (!connects)
                        return std::unexpected(sources::host::SourceState::SignIn);
                    // Port 1 of the local machine has no server, so the sources count as connected
                    // while their requests fail, and changes stay queued.
                    return sources::host::Connection{"http://127.0.0.1:1/jmap/session", user};
                },
                .tokens = std::make_shared<FixedToken>(),
                .transport = ostrel_jmap::http::AgentTransport::create(5s),
                .tasks_server = "http://127.0.0.1:1",
                .account = {user, "http://127.0.0.1:1"},
                .cache_dir = cache_dir,
            });
        };
        shell = Shell::create(std::move(inputs), window, app);
        (void)window.update(
            [&](kit::Window& w) { w.root().set_content(new ShellView(*shell, window)); });
        settle();
        open_options(shell->downgrade(), window);
        // The options exist only after open_options, so the section can be chosen no earlier.
        // Setting the field draws nothing by itself; the notify does that.
        shell->update([](Shell& s, Shell::Ctx& ctx) {
            s.options->section = "mail";
            ctx.notify();
        });
        settle();
    }
    // Closes the window first, then releases the shell, and then waits for the sync threads to
    // end. Only after this body do the members go, so no counted thread is left to use the
    // directory when it is removed.
    ~OfflineWindow() {
        if (window.is_open())
            window.window()->close();
        settle();
        shell.reset();
        settle();
        // Settles on each attempt, because the release may still have work queued in the app's
        // loop that the threads' end depends on.
        EXPECT_TRUE(test_support::eventually([] {
            settle();
            return sync_threads() == 0;
        }));
    }

    // A directory below the temporary one, so the logs and settings.json beside it are neither
    // measured nor cleared.
    fs::path cache() const { return dir.path() / "cache"; }
    QWidget* at(const std::string& id) const {
        return kit::testing::find(window.window(), ui_kit::ElementId(id));
    }
    // The label of the storage row; empty when there is none.
    std::string storage_row() const {
        // Walks the rows by index and stops at the first one that is missing or hidden, so there
        // is no count to keep up to date. The prefix is German: under another language the row
        // would not be found and the result would be empty.
        for (std::size_t i = 0;; ++i) {
            QWidget* row =
                kit::testing::find(window.window(), ui_kit::ElementId("settings-row", i));
            if (!row || !row->isVisibleTo(window.window()))
                return {};
            const std::string label =
                row->findChild<QLabel*>("settings-row-label")->text().toStdString();
            if (label.starts_with("Offline-Speicher:"))
                return label;
        }
    }
    kit::Notifications& notices() const { return window.window()->root().notifications(); }
    // Null when no dialog is open, which is how the tests see that clearing did not ask.
    kit::Dialog* prompt() const { return window.window()->root().findChild<kit::Dialog*>(); }
    // The sum of the hosts' load generations; each reset ends with a new load.
    std::uint64_t loads() const {
        // A module without a host adds 0. With all three present, one clearing raises the sum by
        // 3, which is what the tests wait for.
        const ModuleHosts& hosts = shell->read().module_hosts();
        std::uint64_t sum = 0;
        for (const auto* host : {&hosts.calendar, &hosts.people, &hosts.tasks})
            sum += *host ? (*host)->read().generation() : 0;
        return sum;
    }
};

// Three stores with the write-ahead log and shared-memory file that SQLite keeps beside each, plus
// one JSON file: ten names that clearing has to remove.
const std::vector<std::string> kModuleFiles = {
    "kalender.sqlite",     "kalender.sqlite-wal", "kalender.sqlite-shm", "kontakte.sqlite",
    "kontakte.sqlite-wal", "kontakte.sqlite-shm", "aufgaben.sqlite",     "aufgaben.sqlite-wal",
    "aufgaben.sqlite-shm", "pim-verbindung.json"};

// Only what clearing empties counts: the mail cache stays (it holds the outbox) and is left out.
TEST(OfflineBytes, CountsTheStoresAndTheirCompanionsOnly) {
    ostrel_test::TempDir dir;
    // No directory at all gives no value, while an empty or a missing one gives 0. The options
    // follow the same line: no row in the first case, a row with 0 B once everything is cleared.
    EXPECT_EQ(offline_bytes(std::nullopt), std::nullopt);
    EXPECT_EQ(offline_bytes(dir.path()), std::optional<std::uint64_t>(0));
    EXPECT_EQ(offline_bytes(dir.path() / "missing"), std::optional<std::uint64_t>(0));

    // Each size has its own decimal place, so a wrong sum tells which file was missed or counted
    // too much.
    write(dir.path() / "kalender.sqlite", 1000);
    write(dir.path() / "kontakte.sqlite-wal", 200);
    write(dir.path() / "aufgaben.sqlite-shm", 30);
    write(dir.path() / "postfach.sqlite", 4);
    write(dir.path() / "postfach-entwicklung.sqlite-wal", 5);
    // Not stores: other names, a link under a store's name, a directory under one.
    write(dir.path() / "notizen.txt", 100'000);
    write(dir.path() / "kalender.sqlite.bak", 100'000);
    write(dir.path() / "elsewhere", 100'000);
    // The link's target is large, so following it would add 100,000 to the sum.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "aufgaben.sqlite");
    fs::create_directories(dir.path() / "kontakte.sqlite" / "inner");
    write(dir.path() / "kontakte.sqlite" / "inner" / "x", 100'000);
    // 1000 + 200 + 30. Counting one of the mail files would give 1234 or 1235, and both 1239.
    EXPECT_EQ(offline_bytes(dir.path()), std::optional<std::uint64_t>(1230));
}

TEST(OfflineStorage, TheResetsOfOneClearingShareOneNoticeAndAWarningIsNeverOverwritten) {
    Language german("de");
    // The notice that stands before any reset reports back. Its key makes a later push replace it
    // instead of adding another, so the list stays at two entries below.
    const auto cleared = [] {
        return kit::Notification::success("Der Offline-Speicher ist geleert.")
            .with_key(std::string(sources::kClearNoticeKey));
    };
    struct Case {
        const char* name;
        // One entry for each module's reset; an empty one means that all its files could be
        // deleted.
        std::vector<sources::LeftFiles> resets;
        kit::NotificationKind kind;
        std::vector<std::string> named; // the files the text names, in order
    };
    // In "first left one" two resets without leftovers follow the warning and must not turn it
    // back into a success. In "two left" the second warning has to keep the file named by the
    // first.
    const std::vector<Case> cases = {
        {"all cleared", {{}, {}, {}}, kit::NotificationKind::Success, {}},
        {"first left one",
         {{"/c/a.sqlite"}, {}, {}},
         kit::NotificationKind::Warning,
         {"/c/a.sqlite"}},
        {"last left one",
         {{}, {}, {"/c/c.sqlite"}},
         kit::NotificationKind::Warning,
         {"/c/c.sqlite"}},
        {"two left",
         {{"/c/a.sqlite"}, {}, {"/c/c.sqlite", "/c/c.sqlite-wal"}},
         kit::NotificationKind::Warning,
         {"/c/a.sqlite", "/c/c.sqlite", "/c/c.sqlite-wal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::WindowHandle window = kit::open_window({"velkMail", 600, 400});
        kit::Notifications& list = window.window()->root().notifications();
        // Another notice stays as it is.
        (void)list.push(kit::Notification::info("Gesendet"));
        (void)list.push(cleared());
        for (const auto& left : c.resets)
            sources::show_clear_notice(list, left);
        // The unrelated notice and a single one for the clearing, however many resets reported.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.find(list.ids().front())->text, "Gesendet");
        const kit::Notification* notice = list.find(list.ids().back());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->kind, c.kind);
        // Each search starts where the previous file was found, so the names must appear in the
        // order of the resets. Once one is missing, the position is npos and the searches after it
        // fail as well.
        std::size_t at = 0;
        for (const std::string& file : c.named) {
            at = notice->text.find(file, at);
            EXPECT_NE(at, std::string::npos) << file << " in " << notice->text;
        }
        // The next clearing starts afresh.
        (void)list.push(cleared());
        EXPECT_EQ(list.size(), 2u);
        // A plain push replaces even a warning; only show_clear_notice holds on to it, so an old
        // warning does not outlive the next clearing.
        EXPECT_EQ(list.find(list.ids().back())->kind, kit::NotificationKind::Success);
        window.window()->close();
        settle();
    }
}

TEST(OfflineStorage, TheMailSectionShowsTheStoresSummedSizeAndNothingWithoutACacheDirectory) {
    Language german("de");
    {
        OfflineWindow f;
        // 1.4 MiB spread over the modules' stores; the mail cache, which clearing keeps, and the
        // rest are not counted.
        write(f.cache() / "kalender.sqlite", 1'000'000);
        // The odd amount brings the counted files to 1,472,864 bytes, which is 1.40 in units of
        // 1,048,576. Adding the mail cache's 100,000 would make it exactly 1.5, and dividing by a
        // million would round to 1.5, so either mistake changes the text.
        write(f.cache() / "kalender.sqlite-wal", 72'864);
        write(f.cache() / "kontakte.sqlite", 300'000);
        write(f.cache() / "aufgaben.sqlite-shm", 100'000);
        write(f.cache() / "postfach.sqlite", 100'000);
        write(f.cache() / "bericht.txt", 5'000'000);
        // The files were written behind the shell's back; the notify makes it draw again and
        // measure them.
        f.shell->update([](Shell&, Shell::Ctx& ctx) { ctx.notify(); });
        settle();
        // The number and the unit are joined by a no-break space, so a plain space in the text
        // would not match.
        EXPECT_EQ(f.storage_row(), "Offline-Speicher: 1,4\u00a0MB");
        EXPECT_NE(f.at("opt-offline"), nullptr);
        EXPECT_NE(f.at("opt-offline-clear"), nullptr);
    }
    {
        // The first window ended with its block. Both set the same environment variables, so they
        // must not overlap.
        OfflineWindow f({.cache = false});
        // The period is still offered; only the storage row goes.
        EXPECT_NE(f.at("opt-offline"), nullptr);
        EXPECT_EQ(f.storage_row(), "");
        EXPECT_EQ(f.at("opt-offline-clear"), nullptr);
    }
}

TEST(OfflineStorage, ClearingDeletesTheModuleFilesOnlyAndShowsOneNotice) {
    Language german("de");
    struct Case {
        const char* name;
        // A directory under this store's name cannot be deleted as a file.
        std::optional<std::string> stuck;
    };
    for (const Case& c : {Case{"all go", std::nullopt}, Case{"one stays", "kontakte.sqlite-wal"}}) {
        SCOPED_TRACE(c.name);
        OfflineWindow f;
        for (const std::string& file : kModuleFiles) {
            if (c.stuck && file == *c.stuck) {
                // The inner file matters, because an empty directory could still be removed by a
                // plain file removal.
                fs::create_directories(f.cache() / file / "inner");
                write(f.cache() / file / "inner" / "x", 10);
            } else {
                write(f.cache() / file, 100'000);
            }
        }
        write(f.cache() / "postfach.sqlite", 4096);
        write(f.cache() / "notizen.txt", 10);
        f.shell->update([](Shell&, Shell::Ctx& ctx) { ctx.notify(); });
        settle();
        // The row has to show something first, or the 0 B after the clearing would prove nothing.
        ASSERT_NE(f.storage_row(), "Offline-Speicher: 0\u00a0B");

        // Taken before the click, since the resets can begin to load again as soon as it is
        // handled.
        const std::uint64_t before = f.loads();
        click(f.at("opt-offline-clear"));
        // Nothing unsent: no question.
        EXPECT_EQ(f.prompt(), nullptr);
        // The files are deleted in the course of the resets, so the test waits for all three
        // modules to load again before it looks. Nobody is signed in here; the generation counts
        // loads that were started, whether or not they succeed.
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return f.loads() == before + 3;
        }));
        settle();
        for (const std::string& file : kModuleFiles) {
            // The stuck name still exists as a directory; the other nine must be gone even though
            // one could not be deleted.
            const bool stays = c.stuck && file == *c.stuck;
            EXPECT_EQ(fs::exists(f.cache() / file), stays) << file;
        }
        EXPECT_TRUE(fs::exists(f.cache() / "postfach.sqlite"));
        EXPECT_TRUE(fs::exists(f.cache() / "notizen.txt"));

        // Three resets report, but they share one notice.
        ASSERT_EQ(f.notices().size(), 1u);
        const kit::Notification* notice = f.notices().find(f.notices().ids().front());
        ASSERT_NE(notice, nullptr);
        if (c.stuck) {
            EXPECT_EQ(notice->kind, kit::NotificationKind::Warning);
            EXPECT_NE(notice->text.find((f.cache() / *c.stuck).string()), std::string::npos)
                << notice->text;
        } else {
            EXPECT_EQ(notice->kind, kit::NotificationKind::Success);
            EXPECT_EQ(notice->text, "Der Offline-Speicher ist geleert.");
        }
        // The row counts what clearing removes, and that is gone; the kept mail cache is not in it.
        if (!c.stuck) {
            EXPECT_EQ(f.storage_row(), "Offline-Speicher: 0\u00a0B");
        }
    }
}

TEST(OfflineStorage, AQueuedTaskChangeMakesClearingAskAndCancelKeepsTheStore) {
    Language german("de");
    OfflineWindow f({.connects = true});
    const std::shared_ptr<sources::tasks::TaskProxy> tasks = f.shell->read().task_proxy;
    // The store is opened after the shell is built, so the test waits until the proxy has one
    // behind it before writing through it.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return tasks->attached();
    }));
    // The member is a function that may be unset, so it is checked before it is called. The false
    // answer after it shows that the question below comes from the task and not from the start.
    ASSERT_TRUE(f.shell->read().offline_unsent);
    EXPECT_FALSE(f.shell->read().offline_unsent());
    std::string list;
    // A store that has never reached its server may have no list yet. Either branch leaves an href
    // in `list`, which the draft needs.
    if (const auto lists = tasks->lists(); !lists.empty()) {
        list = lists.front().href;
    } else {
        auto made = tasks->create_list("Aufgaben");
        ASSERT_TRUE(made.has_value());
        list = *made;
    }
    ostrel_caldav_tasks::TaskDraft draft;
    draft.list = list;
    draft.title = "Steuererklärung";
    // Succeeds without a server, because the task is kept locally and waits to be sent.
    ASSERT_TRUE(tasks->create_task(draft, ostrel_caldav_tasks::Instant{1, 0}).has_value());
    const fs::path file = f.cache() / "aufgaben.sqlite";
    // The file has to exist before the click, or finding it after the cancel would say nothing
    // about clearing.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return fs::exists(file);
    }));

    click(f.at("opt-offline-clear"));
    kit::Dialog* dialog = f.prompt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    click(dialog->cancel_button());
    settle();
    // Cancelling must stop before anything starts: the file is there, the proxy keeps its store
    // and no notice about clearing appears.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(tasks->attached());
    EXPECT_EQ(f.notices().size(), 0u);
}

// An appointment saved while the server cannot be reached waits in the calendar's queue; clearing
// would lose it, so it asks, and cancelling keeps the calendar's file.
TEST(OfflineStorage, AQueuedCalendarChangeMakesClearingAskAndCancelKeepsTheStore) {
    Language german("de");
    OfflineWindow f({.connects = true, .calendar = true});
    const std::shared_ptr<sources::calendar::CalendarProxy> calendar =
        f.shell->read().calendar_proxy;
    // No server answers, so the one calendar can only come from the seeded file.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return calendar->calendars().size() == 1;
    }));
    // The seeded calendar alone is nothing unsent; the same call turns true once the event is
    // created.
    EXPECT_FALSE(f.shell->read().offline_unsent());
    ostrel_calendar_model::event::Event event;
    event.calendar_id = calendar->calendars().front().id;
    event.title = "Zahnarzt";
    event.start = ostrel_calendar_model::time::CivilDateTime::at({2026, 3, 2}, 9, 0);
    event.end = ostrel_calendar_model::time::CivilDateTime::at({2026, 3, 2}, 10, 0);
    event.time_zone = ostrel_calendar_model::time::TimeZone::utc();
    ASSERT_TRUE(calendar->create_event(event).has_value());
    EXPECT_TRUE(f.shell->read().offline_unsent());

    click(f.at("opt-offline-clear"));
    kit::Dialog* dialog = f.prompt();
    ASSERT_NE(dialog, nullptr);
    click(dialog->cancel_button());
    EXPECT_TRUE(fs::exists(f.cache() / "kalender.sqlite"));
    // The calendar is still readable through the proxy, so the store was neither closed nor
    // emptied.
    EXPECT_EQ(calendar->calendars().size(), 1u);
    EXPECT_EQ(f.notices().size(), 0u);
}

// Clearing keeps the mail cache and with it the outbox: a message waiting there is no reason to
// ask, and it is still there afterwards. (Signing out, which takes it, asks.)
TEST(OfflineStorage, AMessageInTheOutboxStaysAndClearingDoesNotAskForIt) {
    Language german("de");
    auto mail = std::make_shared<store::Store>();
    mail->insert_account({"Anna Berger", "anna@example.org", "a"});
    mail->insert_folder(
        {"Posteingang", "a-inbox", "a", std::nullopt, 0, 0, store::FolderRole::Inbox});
    mail->insert_folder(
        {"Postausgang", "a-out", "a", std::nullopt, 0, 0, store::FolderRole::Outbox});
    // Only the id and the folder are set; what makes the message count as waiting is the Outbox
    // role of that folder.
    store::Message waiting;
    waiting.id = "m-1";
    waiting.folder = "a-out";
    mail->insert_message(waiting, {});
    OfflineWindow f({.mail = mail});
    // Gives the clearing a file to delete, so that its disappearance shows the clearing really
    // ran.
    write(f.cache() / "aufgaben.sqlite", 10);
    // The same message gives two answers: clearing would not lose it, while signing out would.
    EXPECT_FALSE(f.shell->read().offline_unsent());
    EXPECT_TRUE(f.shell->read().sign_out_unsent());
    const std::uint64_t before = f.loads();
    click(f.at("opt-offline-clear"));
    EXPECT_EQ(f.prompt(), nullptr);
    // The message is looked up only after all three resets have ended; checked sooner, it might
    // merely not have been reached yet.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return f.loads() == before + 3;
    }));
    EXPECT_FALSE(fs::exists(f.cache() / "aufgaben.sqlite"));
    EXPECT_TRUE(mail->message("m-1").has_value());
}

} // namespace
} // namespace ostrel::shell
