// The main window's shell in a window of its own, over an in-memory mail source: what its
// construction builds and restores, which body it shows, the window title, the ribbon, rail and
// backstage as a user clicks them, the layout of its parts and the status bar's label.
#include "../../../../libs/ostrel-mail-ui/tests/relay_store.hpp"
#include "../../../../libs/ostrel-people-ui/tests/people_store.hpp"
#include "../log_env.hpp"
#include "../portal_server.hpp"
#include "event_loop.hpp"
#include "language_fixture.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel/shell/options/worktime_page.hpp>
#include <memory>
#include <optional>
#include <ostrel/adapters/fetchers.hpp>
#include <ostrel/browser_source/mail_host.hpp>
#include <ostrel/launcher/launcher.hpp>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/crash_notice.hpp>
#include <ostrel/main/launch.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/sign_in_reactions.hpp>
#include <ostrel/shell/about.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/shell/chrome.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/sign_in/events.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/compose_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_platform/handoff.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/app_launcher/app_launcher.hpp>
#include <ostrel_ui/app_title_bar/app_title_bar.hpp>
#include <ostrel_ui/backstage/backstage.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/skeleton/skeleton.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
namespace store = ostrel_core::store;
using kit::testing::find;

using fixtures::Language;

using fixtures::settle;

// Clicks the centre and settles, so a test can check the effect on its next line. The assertion
// for a missing widget returns from this helper only; the calling test records the failure and
// goes on.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

// The account and folder ids are relied on elsewhere: tests add an outbox, a sent folder and a
// vacation record to account "a". The second account has an empty name, so both a named and an
// unnamed account are present.
std::shared_ptr<store::Store> two_accounts() {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    s->insert_account({"", "ben@example.org", "b"});
    s->insert_folder({"Posteingang", "a-inbox", "a", std::nullopt, 0, 0, store::FolderRole::Inbox});
    s->insert_folder({"Inbox", "b-inbox", "b", std::nullopt, 0, 0, store::FolderRole::Inbox});
    return s;
}

// What a test can vary about the shell it builds; the defaults give a mail shell without settings,
// sign-in page, launcher or sources. Tests name the fields in designated initialisers, which must
// follow the order of declaration, so moving a field breaks those that name several.
struct Options {
    // The initialiser runs for each Options object, so tests do not share a store unless they pass
    // one in.
    std::shared_ptr<store::Store> source = two_accounts();
    // A store in front of `source`'s place, when a test changes what the store answers.
    std::shared_ptr<const store::MailStore> relay = nullptr;
    // Becomes the state of the UiMemory as if it had been loaded from disk.
    ui_memory::UiState remembered = {};
    // Without it no SettingsStore is made and `ShellWindow::settings` stays empty; it must not be
    // dereferenced then.
    bool settings = false;
    // Gives the shell a sign-in page; it then starts signed out, so a test that needs the normal
    // view has to sign in first.
    bool sign_in_view = false;
    // Without these rows the About command shows a notice with the version in place of the dialog.
    bool about = false;
    bool crash_report = false; // a report of the last run lies in the log folder
    std::shared_ptr<const launcher::Loader> launcher = nullptr;
    ModuleKind module = ModuleKind::Mail;
    // Called while the shell is being built, so whatever the function writes to must be declared
    // before the ShellWindow.
    std::function<void(const HubRequest&)> start_hub = {};
    // The module sources, over a connect that finds nobody signed in.
    bool module_sources = false;
    settings_follow::CategoryFetch categories = {};
    settings_follow::PolicyFetch attachment_policy = {};
    // A mail host over a sign-in state that nobody has signed in to.
    bool mail_host = false;
};

// The shell and its view in a 1000 × 700 window, logging into a directory of its own.
struct ShellWindow {
    // Members are destroyed in reverse order: the shell, host and window go before the directory
    // their files lie in and before the environment that points there.
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    // Notes the paths and addresses the shell wants opened, so a test can compare them and no
    // program is started.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<options::SettingsStore>> settings;
    kit::WindowHandle window;
    std::optional<ui_kit::Handle<browser_source::MailHost>> host;
    std::optional<ui_kit::Handle<Shell>> shell;
    // Created in the constructor and handed to the window's root as its content; it is not deleted
    // here and must not be used after the window has gone.
    ShellView* view = nullptr;
    // Counts the connects of the module sources. It is shared with the connect function, which may
    // outlive a single call and run off the main thread, hence the atomic.
    std::shared_ptr<std::atomic<int>> connects = std::make_shared<std::atomic<int>>(0);

    explicit ShellWindow(Options options = {}) {
        // Set before the logging starts, so the log file is created in this test's directory and a
        // count of its lines concerns this shell alone.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        main::init_logging();
        // The report has to lie there before the shell is built, since that is when a crash of the
        // last run is looked for. Making the directory again is harmless if the logging has made
        // it already.
        if (options.crash_report) {
            std::filesystem::create_directories(dir.path() / "logs");
            std::ofstream(dir.path() / "logs" / "crash-20261219T101500Z-4242.txt") << "report";
        }
        auto& app = ui_kit::App::current();
        ui_memory::UiMemory loaded = ui_memory::UiMemory::load_from(dir.path() / "ui-state.json");
        loaded.state = options.remembered;
        // Both copies get the same value, so the memory starts without a difference between what
        // it holds and what counts as saved.
        loaded.saved = options.remembered;
        memory = app.make<ui_memory::UiMemory>(std::move(loaded));
        if (options.settings)
            settings = app.make<options::SettingsStore>(options::SettingsStore::load_from(
                dir.path() / "settings.json", ostrel_i18n::FormatSettings{}));
        // Opened before the mail host and the shell, because both are created for this window.
        window = kit::open_window({"velkMail", 1000, 700});
        if (options.mail_host)
            host = browser_source::MailHost::create({.shared = ostrel_test::saved_sign_in(false),
                                                     .engine = nullptr,
                                                     .opener = opener,
                                                     .focus_mail = {},
                                                     .sign_in_limit = std::chrono::seconds(60)},
                                                    window, app);
        // A relay takes the place of the source completely: the shell then sees the store only
        // through it.
        ShellInputs inputs{
            .mail_source = options.relay ? options.relay : options.source,
            .engine = nullptr,
            .settings = settings,
            .ui_memory = *memory,
            .launcher_loader = options.launcher,
            .sign_in_view = {},
            .opener = opener,
            .about = options.about ? about::data_rows() : nullptr,
            .initial_module = options.module,
            .start_hub = options.start_hub,
            .module_sources = {},
            .mail_host = host,
            .categories = options.categories,
            .search_index = {},
            .attachment_policy = options.attachment_policy,
        };
        if (options.module_sources) {
            // Both variables are set before the shell asks for its sources, which keeps their
            // cache inside this test's directory.
            env.set("OSTREL_CACHE", std::nullopt);
            env.set("OSTREL_CACHE_DIR", cache().string());
            // Captures copies of the counter and the path and not `this`, so the function holds no
            // pointer back to the fixture.
            inputs.module_sources = [connects = connects, dir = cache()] {
                return std::optional(ModuleSourceInputs{
                    .connect = [connects]()
                        -> std::expected<sources::host::Connection, sources::host::SourceState> {
                        // Counted before the answer, which is always "sign in": the sources stay
                        // unready and no store is opened, but each attempt shows in `connects`.
                        ++*connects;
                        return std::unexpected(sources::host::SourceState::SignIn);
                    },
                    .tokens = nullptr,
                    .transport = nullptr,
                    .tasks_server = "https://127.0.0.1:1",
                    .account = {},
                    .cache_dir = dir,
                });
            };
        }
        if (options.sign_in_view)
            inputs.sign_in_view = [](QWidget* parent) {
                // The parent widget owns the label; its object name lets a test prove that the
                // page shows the view it was given.
                auto* panel = new QLabel("panel", parent);
                panel->setObjectName("test-sign-in-panel");
                return panel;
            };
        shell = Shell::create(std::move(inputs), window, app);
        (void)window.update([&](kit::Window& w) {
            // The view needs the finished shell, so it comes after Shell::create and is placed
            // into the window in one update.
            view = new ShellView(*shell, window);
            w.root().set_content(view);
        });
        // Lets the first render and the work queued by the construction finish, so a test starts
        // from a quiet window.
        settle();
    }
    // Closing and settling here lets the window's remaining work run while the shell, the memory
    // and the directory still exist.
    ~ShellWindow() {
        if (window.is_open())
            window.window()->close();
        settle();
    }

    std::filesystem::path cache() const { return dir.path() / "cache"; }
    const Shell& state() const { return shell->read(); }
    // The notify makes the view render the changed state; without it the shell's fields would
    // change and the window would keep its old look. A call with an empty function is therefore a
    // plain extra render.
    template <class F> void change(F&& fn) {
        shell->update([&](Shell& s, Shell::Ctx& ctx) {
            fn(s);
            ctx.notify();
        });
        settle();
    }
    // Gives null when no widget has the id, and also finds hidden widgets, so a test that means
    // "shown" has to ask isVisible() as well.
    QWidget* at(const ui_kit::ElementId& id) const { return find(window.window(), id); }
    // Mail reports a finished sync: the link status turns connected.
    void report_synced(std::int64_t at = 1'700'000'000) {
        // Goes to the link status directly, without a mail engine. It does not settle, so the
        // caller has to do that before looking at the window.
        shell->read().link_status->update(
            [at](link_status::LinkStatus& status, link_status::LinkStatus::Context& ctx) {
                const std::vector<link_status::LinkEvent> events = {
                    link_status::link_event::synced(ModuleKind::Mail, at)};
                link_status::apply_link_events(status, events, ctx);
            });
    }
    std::string log() const { return ostrel_test::read_file(dir.path() / "logs" / "ostrel.log"); }
    // Qt reports an application focus widget only while one of its windows is active, so the focus
    // tests call this first.
    void activate() {
        window.window()->activateWindow();
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
};

// Counts overlapping matches too, since the search goes on one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Brings widgets with different parents into the coordinates of one common ancestor, so that their
// edges can be compared.
QRect rect_in(const QWidget* widget, const QWidget* base) {
    return QRect(widget->mapTo(base, QPoint(0, 0)), widget->size());
}

// Null counts as outside, so the result of QApplication::focusWidget() can be passed without a
// check. The area itself counts as inside.
bool inside(const QWidget* widget, const QWidget* area) {
    return widget != nullptr && (widget == area || area->isAncestorOf(widget));
}

// ---- construction --------------------------------------------------------------------------

TEST(ShellConstruction, LogsTheModulesOnceAndOpensTheRememberedModule) {
    struct Case {
        std::optional<std::string> remembered;
        ModuleKind opens;
    };
    // The stored name has to match exactly: "People" with a capital, an empty name and no name at
    // all fall back to Mail.
    const std::vector<Case> cases = {
        {"people", ModuleKind::People},   {"tasks", ModuleKind::Tasks},
        {"calendar", ModuleKind::Calendar}, {"People", ModuleKind::Mail},
        {"", ModuleKind::Mail},           {std::nullopt, ModuleKind::Mail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.value_or("(none)"));
        ui_memory::UiState remembered;
        remembered.module = c.remembered;
        // The choice is made by remembered_module(); the shell opens the module it is told to, so
        // the test passes the name through both.
        ShellWindow f({.remembered = remembered, .module = remembered_module(c.remembered)});
        EXPECT_EQ(f.state().module, c.opens);
        EXPECT_EQ(f.state().tab, RibbonTab::Home);
        QWidget* shown = f.view->module_widget();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        if (c.opens == ModuleKind::Mail) {
            EXPECT_EQ(shown->objectName().toStdString(), "mail-module");
        } else {
            // The module's page, inside its source host's view when the shell has one.
            const QString id = c.opens == ModuleKind::Tasks    ? "tasks-module"
                               : c.opens == ModuleKind::People ? "people-module"
                                                               : "calendar-module";
            const bool page =
                shown->objectName() == id || shown->findChild<QWidget*>(id) != nullptr;
            EXPECT_TRUE(page);
        }
        // The log belongs to this case alone, so one line means that the modules were built once
        // and not again when the view was made.
        EXPECT_EQ(count(f.log(), "Module gebaut ("), 1u);
    }
}

TEST(ShellConstruction, AppointmentSizesReachOnlyTheAppointmentSplit) {
    auto calendar =
        calendar_slot::create(ui_kit::App::current(),
                              std::make_shared<sources::calendar::CalendarProxy>(),
                              calendar_slot::week_config(std::nullopt));
    const auto main_defaults = calendar.read().sidebar_panes().read().sizes();
    auto event_sizes = calendar.read().availability_panes().read().sizes();
    // With empty lists the comparison at the end would hold without proving anything.
    ASSERT_FALSE(event_sizes.empty());
    // Shifts each width by the same amount, which makes sizes that cannot be mistaken for the
    // defaults.
    for (auto& size : event_sizes)
        size += 17;
    ui_memory::UiState remembered = {};
    remembered.panes["event.calendar"] = event_sizes;

    ShellWindow f({.remembered = remembered});
    const auto& module = *f.state().calendar;
    EXPECT_EQ(module.read().availability_panes().read().sizes(), event_sizes);
    // The defaults were read from a calendar slot built without a shell. The sidebar must still
    // have them, since only the "event.calendar" entry was remembered.
    EXPECT_EQ(module.read().sidebar_panes().read().sizes(), main_defaults);
}

// The mail slot holds the mail module: its pane widths come from "main.mail", the title names
// its folder, and a changed week setting reaches its dates.
TEST(ShellConstruction, TheMailModuleGetsItsWidthsTitleAndSettings) {
    ui_memory::UiState remembered = {};
    remembered.panes["main.mail"] = {300, 400, 0};
    ShellWindow f({.remembered = remembered, .settings = true});
    ASSERT_TRUE(f.state().mail);
    const auto& mail = *f.state().mail;
    EXPECT_EQ(mail.read().panes().read().sizes(), (std::vector<float>{300, 400, 0}));
    EXPECT_EQ(f.window.window()->windowTitle().toStdString(), "velkMail – Inbox");
    // Checked before the change, so that the 7 found later can only come from the settings.
    EXPECT_NE(mail.read().display().first_weekday, 7);
    f.settings->update([](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, [](options::Settings& value) { value.calendar.first_weekday = 7; });
    });
    settle();
    EXPECT_EQ(mail.read().display().first_weekday, 7);
}

// Idle with the mail module shown and nothing loading, the window animates nothing: the reading
// pane's hidden loading skeleton holds no frame timer.
TEST(ShellConstruction, TheIdleMailWindowHoldsNoAnimation) {
    ShellWindow f;
    f.activate();
    settle();
    // The skeleton must exist in the module, or "not visible" and "no animation" would be true of
    // nothing.
    ASSERT_TRUE(inside(f.at(ui_kit::ElementId("body-skeleton")), f.view->module_widget()));
    EXPECT_FALSE(f.at(ui_kit::ElementId("body-skeleton"))->isVisible());
    EXPECT_FALSE(ui_kit::App::current().animations().elapsed(ui_kit::ElementId("body-skeleton")));
}

// Two seconds of a window showing a message wake no timer at all; a body that keeps the reader
// waiting pulses its skeleton at the frame rate, and once it is there the window is still again.
TEST(ShellConstruction, AnIdleMailWindowWakesNoTimerWhileALoadingBodyAnimates) {
    auto inner = std::make_shared<store::Store>();
    // Two messages with bodies in a plain store; the relay in front of it decides which body is
    // held back.
    inner->insert_account({"Anna Berger", "anna@example.org", "a"});
    inner->insert_folder(
        {"Posteingang", "a-inbox", "a", std::nullopt, 0, 0, store::FolderRole::Inbox});
    for (const char* id : {"shown", "late"}) {
        store::Message message;
        message.id = store::MessageId(id);
        message.folder = store::FolderId("a-inbox");
        message.subject = id;
        message.date = store::Instant{1'800'000'000, 0};
        message.from = ostrel_core::Address{"carla@example.org", "Carla"};
        store::MessageBody body;
        body.text = std::string("Text ") + id;
        inner->insert_message(message, body);
    }
    auto source = std::make_shared<mail_ui_test::HeldBodies>(inner);
    // The body of "late" is withheld for as long as its id stands here; "shown" is answered at
    // once.
    source->pending = {"late"};
    ShellWindow f({.relay = source});
    f.activate();
    // The manual clock moves time forward without waiting, and advance() returns how many timers
    // ran, which is what this test measures.
    auto& clock = ui_kit::App::current().manual();
    const auto& mail = *f.state().mail;
    const auto select = [&](const char* id) {
        mail.read().message_list().update([&](ostrel_ui::message_list::MessageListState& list,
                                              auto& ctx) { list.select_id(id, ctx); });
        settle();
        // Makes sure the row was really selected; otherwise the idle counts below would describe
        // an untouched window.
        ASSERT_EQ(mail.read().selected_message(), store::MessageId(id));
    };
    auto* skeleton = qobject_cast<ostrel_ui::skeleton::SkeletonWidget*>(
        f.at(ui_kit::ElementId("body-skeleton")));
    ASSERT_NE(skeleton, nullptr);

    // A selection's own one-shot steps (the body's layout, the remembered state saved) come
    // first; after them, nothing.
    const auto idle_two_seconds = [&] {
        // The first 1500 ms may hold up to four one-shot timers. A repeating timer would go on
        // into the 2000 ms after them, where the count must be zero.
        EXPECT_LE(clock.advance(1500), 4u) << "timer runs while the selection settles";
        settle();
        EXPECT_EQ(clock.advance(2000), 0u) << "timer runs in two idle seconds";
        settle();
    };
    select("shown");
    ASSERT_TRUE(mail.read().shown_body());
    idle_two_seconds();

    select("late");
    clock.advance(300);
    settle();
    ASSERT_TRUE(skeleton->isVisible()) << "no skeleton for a body awaited 300 ms";
    // Taken before the second of frames, so that the comparison after it shows a pulse and not
    // merely running timers.
    const double before = skeleton->opacity();
    const std::size_t frames = clock.advance(1000);
    // At 60 frames a second about 60 timer runs are due in 1000 ms; 55 leaves room for where the
    // first one falls.
    EXPECT_GE(frames, 55u) << "frames in a second of loading";
    EXPECT_NE(skeleton->opacity(), before) << "the skeleton does not pulse";

    // The store can now answer, but the module has to be made to read the pane again before the
    // body appears.
    source->pending.clear();
    mail.update([](ostrel_mail_ui::module::MailModule& m,
                   ostrel_mail_ui::module::MailModule::Ctx& ctx) {
        m.refresh_reading_pane({}, ctx);
    });
    settle();
    ASSERT_TRUE(mail.read().shown_body());
    EXPECT_FALSE(skeleton->isVisible());
    // The same measure as for the first message: once the body is there, the skeleton's frame
    // timer must have stopped.
    idle_two_seconds();
}

// Changed week settings reach the running calendar page: first weekday, work days, working time.
TEST(ShellConstruction, TheCalendarModuleFollowsChangedWeekSettings) {
    ShellWindow f({.settings = true});
    ASSERT_TRUE(f.state().calendar);
    const auto& calendar = *f.state().calendar;
    EXPECT_NE(calendar.read().week().first_weekday, 7);
    f.settings->update([](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, [](options::Settings& value) {
            value.calendar.first_weekday = 7;
            // Work days and working time stand among the mail settings, yet the calendar must
            // follow them too. The start is in minutes: 7 * 60 is 420, seven o'clock.
            value.mail.work_days = std::vector<std::uint8_t>{1, 2, 3};
            value.mail.work_start = 7 * 60;
        });
    });
    settle();
    EXPECT_EQ(calendar.read().week().first_weekday, 7);
    EXPECT_EQ(calendar.read().week().work_days, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(calendar.read().week().work_start, 7 * 60);
}

// The tasks slot holds the tasks page: its pane widths come from "main.tasks", and changed week
// settings reach its dates.
TEST(ShellConstruction, TheTasksModuleGetsItsWidthsAndWeekSettings) {
    ui_memory::UiState remembered = {};
    // The zero is a remembered size like the others and has to come back unchanged.
    remembered.panes["main.tasks"] = {200, 0, 320};
    ShellWindow f({.remembered = remembered, .settings = true});
    ASSERT_TRUE(f.state().tasks);
    const auto& tasks = *f.state().tasks;
    EXPECT_EQ(tasks.read().main_split().read().sizes(), (std::vector<float>{200, 0, 320}));
    // Rules out that the expected value was there from the start.
    EXPECT_NE(tasks.read().dates().first_weekday, 7);
    f.settings->update([](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, [](options::Settings& value) {
            value.calendar.first_weekday = 7;
            value.mail.work_days = std::vector<std::uint8_t>{1, 2, 3};
        });
    });
    settle();
    EXPECT_EQ(tasks.read().dates().first_weekday, 7);
    EXPECT_EQ(tasks.read().dates().working_days, (ostrel_caldav_tasks::WorkingDays{1, 2, 3}));
}

// The portal's categories reach the mail module when the shell is built and again after each
// sign-in; a settings change keeps them, a failed load keeps the list before it.
TEST(ShellConstruction, TheMailModuleGetsThePortalsCategoriesAtTheStartAndAfterEachSignIn) {
    using ostrel_jmap::services::PortalCategory;
    using Answer = ostrel_jmap::services::ServiceResult<std::vector<PortalCategory>>;
    const PortalCategory project{
        "velk_kat_projekt", {{"de", "Projekt"}, {"en", "Project"}}, "blue"};
    // Has a German name only, which the last step needs to show the fallback in an English
    // interface.
    const PortalCategory customer{"velk_kat_kunde", {{"de", "Kunde"}}, "green"};
    // What each load answers, in turn; the last one stays.
    auto answers = std::make_shared<std::vector<Answer>>(
        std::vector<Answer>{std::vector{project},
                            std::unexpected(ostrel_jmap::services::ServiceError{
                                ostrel_jmap::services::ServiceError::Unavailable{503}}),
                            std::vector{customer, project, customer}});
    auto calls = std::make_shared<std::atomic<int>>(0);
    ShellWindow f(
        {.settings = true, .sign_in_view = true, .categories = [answers, calls]() -> Answer {
             // fetch_add returns the number before this call, so the first load takes answer 0,
             // the second the failure and the third the last list. Any further call stays there:
             // index 5 is cut to 2.
             const auto n = static_cast<std::size_t>(calls->fetch_add(1));
             return (*answers)[std::min(n, answers->size() - 1)];
         }});
    const auto& mail = *f.state().mail;
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& c : *mail.read().display().categories)
            out.push_back(c.id + "=" + c.name);
        return out;
    };
    // The load does not finish within one settle, so the names are compared again and again until
    // they match or the time is up.
    const auto shows = [&](const std::vector<std::string>& want) {
        return test_support::eventually([&] {
            settle();
            return names() == want;
        });
    };
    const std::vector<std::string> first = {"velk_kat_projekt=Project"};
    EXPECT_TRUE(shows(first)) << ::testing::PrintToString(names());

    f.settings->update([](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, [](options::Settings& value) { value.calendar.first_weekday = 7; });
    });
    settle();
    EXPECT_EQ(mail.read().display().first_weekday, 7);
    // The settings change gives the module new display values; the categories loaded before must
    // still be among them.
    EXPECT_EQ(names(), first);

    const auto sign_in = [&] {
        // Plays the sign-in's event without a real sign-in. With `connect_sources` false the
        // calendar, people and tasks sources are left out of it.
        main::on_sign_in_event(f.shell->downgrade(),
                               sign_in::SignedIn{.kept = false, .connect_sources = false},
                               f.window);
        settle();
    };
    sign_in();
    // Waits for the second load and for its failure in the log. The list is expected to stay the
    // same, so checking at once would pass before the answer had arrived.
    EXPECT_TRUE(test_support::eventually([&] {
        settle();
        return calls->load() == 2 && f.log().find("Kategorien nicht geladen") != std::string::npos;
    })) << f.log();
    EXPECT_EQ(names(), first);

    // Each keyword once, in the portal's order; a name only in German is the label in English.
    sign_in();
    EXPECT_TRUE(shows({"velk_kat_kunde=Kunde", "velk_kat_projekt=Project"}))
        << ::testing::PrintToString(names());
}

// The organisation's attachment policy, fetched from the portal when the shell is built and
// after each sign-in, decides in the mail module and is kept in its cache file.
TEST(ShellConstruction, TheMailModuleJudgesAttachmentsByThePortalsPolicy) {
    using ostrel_core::attachment_policy::AttachmentLevel;
    // The portal and the cache directory are declared before the shell, so both outlive the
    // fetches it may still have running.
    ostrel_test::Portal portal;
    portal.set("/v1/richtlinien/anhaenge", 200,
               R"({"version":7,"erlaubt":["pdf","dwg"],"nur_speichern":["txt"]})");
    ostrel_test::TempDir cache_dir;
    const std::filesystem::path cache = cache_dir.path() / "anhang-richtlinie.json";
    // The real fetcher is used, with the address and account of the test portal, so parsing and
    // the cache file are covered as well.
    ShellWindow f({.settings = true,
                   .sign_in_view = true,
                   .attachment_policy = adapters::policy_fetch(adapters::attachment_policy_fetcher(
                       [base = portal.base()] { return std::optional<std::string>(base); },
                       [] { return ostrel_test::Portal::account(); }, cache))});
    const auto& mail = *f.state().mail;
    const auto level = [&](std::string_view name) {
        return mail.read().attachment_policy().lookup_extension(name).level;
    };
    EXPECT_TRUE(test_support::eventually([&] {
        settle();
        return mail.read().attachment_policy().version == 7;
    })) << f.log();
    EXPECT_EQ(level("plan.dwg"), AttachmentLevel::Open);
    EXPECT_EQ(level("notes.txt"), AttachmentLevel::SaveOnly);
    // An extension named in neither list is blocked: "dwg" is allowed, "txt" can only be saved,
    // "jpg" is not mentioned.
    EXPECT_EQ(level("photo.jpg"), AttachmentLevel::Blocked);
    EXPECT_NE(ostrel_test::read_file(cache).find("\"version\":7"), std::string::npos);

    // The second policy allows "jpg" and no longer names "dwg". A new policy replaces the old one
    // and is not merged with it, so the two change places.
    portal.set("/v1/richtlinien/anhaenge", 200, R"({"version":8,"erlaubt":["jpg"]})");
    main::on_sign_in_event(f.shell->downgrade(),
                           sign_in::SignedIn{.kept = false, .connect_sources = false}, f.window);
    EXPECT_TRUE(test_support::eventually([&] {
        settle();
        return mail.read().attachment_policy().version == 8;
    })) << f.log();
    EXPECT_EQ(level("photo.jpg"), AttachmentLevel::Open);
    EXPECT_EQ(level("plan.dwg"), AttachmentLevel::Blocked);
}

TEST(ShellConstruction, OstrelShowAboutOpensTheAboutDialogOnceAfterTheFirstFrame) {
    struct Case {
        const char* value;
        bool opens;
    };
    // Spaces around the value are ignored, upper and lower case are not: " about " opens the
    // dialog, "About" does not.
    for (const Case c :
         {Case{" about ", true}, Case{"about", true}, Case{"About", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        ostrel_test::Env env;
        // Set before the shell is built. The variable is declared before the window, so it is
        // still in place over the later frames.
        env.set("OSTREL_SHOW", std::string(c.value));
        ShellWindow f({.about = true});
        // Each grab draws the window and thereby makes a frame. The dialog waits for the first
        // one, so settling alone would not show it.
        for (int frame = 0; frame < 3; ++frame) {
            (void)kit::testing::grab(f.window.window());
            settle();
        }
        auto dialogs = f.window.window()->findChildren<kit::Dialog*>();
        std::size_t open = 0;
        for (const auto* dialog : dialogs)
            open += dialog->is_open() ? 1 : 0;
        EXPECT_EQ(open, c.opens ? 1u : 0u);
        // Closed, it stays closed over later frames: it opened once, not on every frame.
        for (auto* dialog : dialogs)
            dialog->cancel();
        for (int frame = 0; frame < 3; ++frame) {
            (void)kit::testing::grab(f.window.window());
            settle();
        }
        for (const auto* dialog : f.window.window()->findChildren<kit::Dialog*>())
            EXPECT_FALSE(dialog->is_open());
    }
}

// ---- body ----------------------------------------------------------------------------------

TEST(ShellBody, OptionsThenSignInThenBackstageThenNormal) {
    struct Case {
        bool options;
        bool signed_out;
        bool backstage;
        Body body;
    };
    // Several flags can be set at once, and the first match wins: the options before the sign-in
    // page, that before the backstage. With all three set the options are shown.
    const std::vector<Case> cases = {
        {true, true, true, Body::Options},     {true, false, false, Body::Options},
        {false, true, true, Body::SignIn},     {false, true, false, Body::SignIn},
        {false, false, true, Body::Backstage}, {false, false, false, Body::Normal},
    };
    ShellWindow f({.settings = true, .sign_in_view = true});
    // One shell goes through the cases in turn, so the switch from one body to the next is tested
    // along with the order of precedence.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << c.signed_out << c.backstage);
        f.change([&](Shell& s) {
            s.options_open = c.options;
            s.sign_in = c.signed_out ? SignInState::SignedOut : SignInState::SignedIn;
            s.backstage_open = c.backstage;
        });
        EXPECT_EQ(f.state().body(), c.body);
        QWidget* expected = nullptr;
        switch (c.body) {
        case Body::Options:
            expected = f.view->options_view();
            break;
        case Body::SignIn:
            expected = f.view->sign_in_page();
            break;
        case Body::Backstage:
            expected = f.view->backstage();
            break;
        case Body::Normal:
            expected = f.view->normal_view();
            break;
        }
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(f.view->body(), expected);
        EXPECT_TRUE(expected->isVisible());
    }
}

TEST(ShellBody, SignedOutShowsTheSignInPageWithoutStatusBarAvatarOrLauncherAndTheBrandAsTitle) {
    const auto loader = std::make_shared<const launcher::Loader>([] {
        return launcher::LoadResult(std::unexpected(launcher::services::ServiceError{
            launcher::services::ServiceError::Unavailable{std::nullopt}}));
    });
    ShellWindow f({.settings = true, .sign_in_view = true, .launcher = loader});
    // The launcher's first load has come back.
    ASSERT_TRUE(test_support::eventually([&] { return loader.use_count() <= 2; }));
    settle();
    using ostrel_ui::app_launcher::AppLauncherWidget;
    // Gives the status bar something to show. Its being hidden below then comes from the missing
    // sign-in, and it appears as soon as the state changes.
    f.report_synced();
    settle();
    ASSERT_EQ(f.state().sign_in, SignInState::SignedOut);
    EXPECT_EQ(f.view->body(), f.view->sign_in_page());
    EXPECT_NE(f.at(ui_kit::ElementId("test-sign-in-panel")), nullptr);
    EXPECT_FALSE(f.view->status_bar()->isVisible());
    // Looks for the widgets themselves and not for their visibility: without a signed-in user they
    // must not exist in the title bar.
    EXPECT_TRUE(f.view->title_bar()->findChildren<kit::Avatar*>().empty());
    EXPECT_TRUE(f.view->title_bar()->findChildren<AppLauncherWidget*>().empty());
    EXPECT_EQ(f.window.window()->windowTitle(), "velkMail");

    f.change([](Shell& s) { s.sign_in = SignInState::SignedIn; });
    EXPECT_TRUE(f.view->status_bar()->isVisible());
    EXPECT_EQ(f.view->title_bar()->findChildren<kit::Avatar*>().size(), 1u);
    EXPECT_EQ(f.view->title_bar()->findChildren<AppLauncherWidget*>().size(), 1u);
    // rfind with position 0 can only match at the start, so this asks whether the title begins
    // with the brand and a dash; the rest depends on the module.
    EXPECT_EQ(f.window.window()->windowTitle().toStdString().rfind("velkMail – ", 0), 0u);
}

// The portal's app list needs a signed-in user: beside a mail host nobody has signed in to, the
// launcher asks nothing until the host reports a sign-in, then loads at once.
TEST(ShellBody, WithAMailHostTheLauncherLoadsOnlyOnceSignedIn) {
    auto loads = std::make_shared<std::atomic<int>>(0);
    // Answers with an empty list, which is still a successful load; the test is concerned with
    // when it is called.
    const auto loader = std::make_shared<const launcher::Loader>([loads] {
        ++*loads;
        return launcher::LoadResult(std::vector<launcher::services::PortalApp>{});
    });
    ShellWindow f({.settings = true, .launcher = loader, .mail_host = true});
    ASSERT_TRUE(f.state().launcher);
    const auto& launcher = *f.state().launcher;
    // A second of the manual clock gives a delayed or repeated load the chance to show itself
    // before the count is checked.
    ui_kit::App::current().manual().advance(1000);
    settle();
    EXPECT_EQ(f.state().sign_in, SignInState::SignedOut);
    EXPECT_FALSE(launcher.read().loading());
    EXPECT_EQ(*loads, 0);

    // Emitted by the mail host, so the test also covers that the shell listens to its host's
    // events.
    f.host->update([](browser_source::MailHost&, browser_source::MailHost::Ctx& ctx) {
        ctx.emit(sign_in::SignInEvent{sign_in::SignedIn{}});
    });
    settle();
    EXPECT_EQ(f.state().sign_in, SignInState::SignedIn);
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return *loads == 1 && !launcher.read().loading();
    }));
    EXPECT_EQ(*loads, 1);
}

TEST(ShellTitleBar, TheAvatarShowsTheFirstAccountsInitials) {
    struct Case {
        std::vector<std::string> labels;
        std::optional<QString> initials;
    };
    // Only the first label counts: a blank one gives no avatar, even if a usable label follows. A
    // name gives two initials, a bare address the first letter.
    const std::vector<Case> cases = {
        {{"Anna Berger <anna@example.org>", "ben@example.org"}, QString("AB")},
        {{"ben@example.org"}, QString("B")},
        {{"   ", "Anna Berger <anna@example.org>"}, std::nullopt},
        {{}, std::nullopt},
    };
    ShellWindow f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.empty() ? std::string("(none)") : c.labels.front());
        f.change([&](Shell& s) { s.account_labels = c.labels; });
        const auto avatars = f.view->title_bar()->findChildren<kit::Avatar*>();
        // No value means that there must be no avatar at all, not one without letters.
        if (!c.initials) {
            EXPECT_TRUE(avatars.empty());
            continue;
        }
        ASSERT_EQ(avatars.size(), 1);
        EXPECT_EQ(avatars.front()->initials(), *c.initials);
    }
}

TEST(ShellTitleBar, TheAvatarsHoverTextShowsTheAccountAsWritten) {
    ShellWindow f;
    // The empty bold tags make the label look like markup. Qt would draw a tool tip like that as
    // rich text and swallow the tags and the address in angle brackets, so the label has to be
    // shown literally.
    const std::string label = "<b></b>Anna <anna@example.org>";
    f.change([&](Shell& s) { s.account_labels = {label}; });
    const auto avatars = f.view->title_bar()->findChildren<kit::Avatar*>();
    ASSERT_EQ(avatars.size(), 1);
    EXPECT_EQ(kit::testing::shown_hover_text(avatars.front()->toolTip()).toStdString(), label);
}

// The title bar lies outside the module's panes: while Mail is shown its keys act there too, on
// the search field and on the launcher, and only while Mail is shown.
TEST(ShellTitleBar, CtrlNStartsAMessageFromTheSearchFieldAndTheLauncherWhileMailIsShown) {
    struct Case {
        const char* name;
        ModuleKind module;
        const char* focus; // "module", "search", "launcher", or "options" (the launcher over them)
        bool starts;
    };
    // The last two rows use the same launcher button as the third, but Mail is not what is shown,
    // so its keys must not act.
    const Case cases[] = {
        {"the module", ModuleKind::Mail, "module", true},
        {"the search field", ModuleKind::Mail, "search", true},
        {"the launcher", ModuleKind::Mail, "launcher", true},
        {"the launcher beside the calendar", ModuleKind::Calendar, "launcher", false},
        {"the launcher above the options", ModuleKind::Mail, "options", false},
    };
    // A static is initialised once in the process, so texts and keys are registered a single time
    // however often this test is repeated.
    static const bool keys = [] {
        ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
        return true;
    }();
    (void)keys;
    kit::KeyFilter filter;
    // Qt removes an event filter from the application when the filter object is destroyed, so it
    // lasts until the end of this test.
    qApp->installEventFilter(&filter);
    const auto loader = std::make_shared<const launcher::Loader>(
        [] { return launcher::LoadResult(std::vector<launcher::services::PortalApp>{}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellWindow f({.settings = true, .launcher = loader});
        f.activate();
        f.change([&](Shell& s) {
            s.sign_in = SignInState::SignedIn;
            s.module = c.module;
            s.options_open = c.focus == std::string("options");
        });
        QWidget* target = nullptr;
        if (c.focus == std::string("search"))
            target = f.view->title_bar()->findChild<kit::TextInput*>();
        else if (c.focus == std::string("module"))
            target = f.at(ui_kit::ElementId("mail-folders"));
        else
            target = f.at(ui_kit::ElementId("app-launcher"));
        ASSERT_NE(target, nullptr);

        target->setFocus();
        // The focus has to be in place before the key is pressed, or the key would be tested on a
        // different widget from the one the row names.
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return target->hasFocus();
        }));
        kit::testing::press(target, "ctrl-n");
        settle();
        // The To field is the sign of a started message. It may take several rounds to appear, so
        // the positive rows wait for it; the others check after one settle.
        if (c.starts) {
            EXPECT_TRUE(test_support::eventually([&] {
                settle();
                return f.at(ui_kit::ElementId("compose-to")) != nullptr;
            }));
        } else {
            EXPECT_EQ(f.at(ui_kit::ElementId("compose-to")), nullptr);
        }
    }
}

// ---- title -----------------------------------------------------------------------------------

TEST(ShellTitle, FollowsTheModuleAndIsSetOnlyWhenItChanges) {
    Language german("de");
    ShellWindow f;
    f.change([](Shell& s) { s.module = ModuleKind::Calendar; });
    EXPECT_EQ(f.window.window()->windowTitle(), "velkMail – Kalender");
    // The shell remembers the title it set last; the next step depends on that.
    EXPECT_EQ(f.state().last_window_title, "velkMail – Kalender");

    // Another render without a change leaves the system title alone.
    f.window.window()->setWindowTitle("changed elsewhere");
    // Renders again with the same state. The computed title equals the remembered one, so the
    // foreign title is not overwritten.
    f.change([](Shell&) {});
    EXPECT_EQ(f.window.window()->windowTitle(), "changed elsewhere");
}

// ---- ribbon and rail -----------------------------------------------------------------------

TEST(ShellRibbon, FileWhileViewOpensTheBackstageAndBackReturnsToView) {
    ShellWindow f;
    // The index is the tab's place in the ribbon: 0 is File, 2 is View. File opens the backstage
    // and does not become the selected tab, which is how Back can return to View.
    click(f.at(ui_kit::ElementId("tab", 2)));
    EXPECT_EQ(f.state().tab, RibbonTab::View);
    click(f.at(ui_kit::ElementId("tab", 0)));
    EXPECT_TRUE(f.state().backstage_open);
    EXPECT_EQ(f.view->body(), f.view->backstage());
    click(f.at(ui_kit::ElementId("backstage-back")));
    EXPECT_FALSE(f.state().backstage_open);
    EXPECT_EQ(f.state().tab, RibbonTab::View);
    EXPECT_EQ(f.view->body(), f.view->normal_view());
    ASSERT_NE(f.at(ui_kit::ElementId("rb-theme")), nullptr);
    EXPECT_TRUE(f.at(ui_kit::ElementId("rb-theme"))->isVisible());
}

TEST(ShellRail, PeopleShowsPeopleOnHomeWithTheFocusInside) {
    ShellWindow f;
    f.activate();
    // Leaves Home first, so that finding Home selected after the rail click is a real change.
    click(f.at(ui_kit::ElementId("tab", 2)));
    ASSERT_EQ(f.state().tab, RibbonTab::View);
    click(f.at(ui_kit::ElementId("rail-people")));
    EXPECT_EQ(f.state().module, ModuleKind::People);
    EXPECT_EQ(f.state().tab, RibbonTab::Home);
    QWidget* people = f.view->module_widget();
    ASSERT_NE(people, nullptr);
    EXPECT_TRUE(people->isVisible());
    EXPECT_TRUE(inside(QApplication::focusWidget(), people))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("no focus"));
    // The Home tab holds the people module's commands, and only while People is shown.
    for (const char* id : {"people-new", "people-delete", "people-mail"}) {
        QWidget* command = f.at(ui_kit::ElementId(id));
        ASSERT_NE(command, nullptr) << id;
        EXPECT_TRUE(command->isVisible()) << id;
    }
    click(f.at(ui_kit::ElementId("rail-mail")));
    // The command may be removed or merely hidden when the module changes; both are accepted.
    const QWidget* gone = f.at(ui_kit::ElementId("people-new"));
    EXPECT_TRUE(gone == nullptr || !gone->isVisible());
}

// Behind the backstage or the options the module is hidden: the keys typed must not reach it.
TEST(ShellFocus, TheModuleTakesTheFocusOnlyWhileItIsShown) {
    ShellWindow f({.settings = true});
    f.activate();
    click(f.at(ui_kit::ElementId("rail-mail")));
    ASSERT_TRUE(inside(QApplication::focusWidget(), f.view->normal_view()));

    const auto focus_name = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("no focus");
    };
    click(f.at(ui_kit::ElementId("tab", 0)));
    ASSERT_EQ(f.view->body(), f.view->backstage());
    EXPECT_TRUE(inside(QApplication::focusWidget(), f.view->backstage())) << focus_name();
    // The widget must also be visible, since a hidden one could keep the focus and swallow the
    // keys.
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());

    click(f.at(ui_kit::ElementId("backstage-back")));
    EXPECT_TRUE(inside(QApplication::focusWidget(), f.view->module_widget())) << focus_name();

    f.change([](Shell& s) { s.options_open = true; });
    // Without hooks the action still switches to Mail. As the options cover the module, the switch
    // must not move the focus behind them.
    hub_new_mail_action(f.shell->downgrade(), nullptr)(f.window);
    settle();
    EXPECT_EQ(f.state().module, ModuleKind::Mail);
    EXPECT_FALSE(inside(QApplication::focusWidget(), f.view->normal_view())) << focus_name();
}

// The open menu popup of the application, if any.
kit::MenuPopup* open_menu() {
    // A popup is a window of its own and no child of the shell's window, so the application's
    // top-level widgets are searched.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<kit::MenuPopup*>(top); popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}

TEST(ShellRibbon, TheThemeMenuChecksOneChoiceAndDarkIsStoredAndShownInEveryWindow) {
    Language german("de");
    ShellWindow f({.settings = true});
    // A second window without a shell: the theme belongs to the application and must reach it as
    // well.
    auto other = kit::open_window({"velkMail", 300, 200});
    click(f.at(ui_kit::ElementId("tab", 2)));
    click(f.at(ui_kit::ElementId("rb-theme")));
    kit::MenuPopup* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    int checked = 0;
    QAction* dark = nullptr;
    for (QAction* action : menu->entry_actions()) {
        checked += action->isChecked() ? 1 : 0;
        if (action->text().startsWith("Dunkel"))
            dark = action;
    }
    EXPECT_EQ(checked, 1);
    ASSERT_NE(dark, nullptr);
    dark->trigger();
    // Triggering an action by code does not close the popup as a click on the entry would, so it
    // is closed here.
    menu->close();
    settle();

    EXPECT_EQ(f.state().theme_choice, ThemeChoice::Dark);
    EXPECT_EQ(f.settings->read().settings.general.theme, ThemeChoice::Dark);
    EXPECT_NE(ostrel_test::read_file(f.dir.path() / "settings.json").find("\"dark\""),
              std::string::npos);
    // Samples the centre of both windows. The same colour in the shell and in the empty window
    // shows that the theme was applied to each.
    for (kit::Window* window : {f.window.window(), other.window()}) {
        const QImage image = kit::testing::grab(window);
        EXPECT_EQ(kit::testing::pixel(image, QPointF(window->width() / 2.0, window->height() / 2.0))
                      .name(),
                  "#16232d");
    }
    other.window()->close();
    // The theme outlives this window, so it is set back for the tests that run after this one.
    f.shell->update([](Shell& s, Shell::Ctx& ctx) { s.set_theme(ThemeChoice::System, ctx); });
    settle();
}

// The start applies `OSTREL_THEME` over the stored theme; the menus show what was applied.
TEST(ShellRibbon, TheThemeChoiceStartsAsTheStartAppliedIt) {
    auto& app = ui_kit::App::current();
    // Changes the application's theme without a shell or a settings store, as if it had been
    // applied before either existed.
    const auto set_mode = [&](ui_kit::ThemeMode::Choice choice) {
        app.theme_mode().update([choice](ui_kit::ThemeMode& mode, auto& ctx) {
            mode.choice = choice;
            ctx.notify();
        });
    };
    set_mode(ui_kit::ThemeMode::Choice::Dark);
    {
        // The stored theme is "system" here.
        ShellWindow f({.settings = true});
        // The stored value and the applied one differ on purpose: the shell must take its choice
        // from the application and leave the stored one alone.
        EXPECT_EQ(f.settings->read().settings.general.theme, ThemeChoice::System);
        EXPECT_EQ(f.state().theme_choice, ThemeChoice::Dark);
    }
    set_mode(ui_kit::ThemeMode::Choice::System);
    settle();
}

TEST(ShellRibbon, AboutWithoutAboutDataNotifiesTheVersion) {
    // No about rows are passed here, so the command falls back to a notice in the window.
    ShellWindow f;
    click(f.at(ui_kit::ElementId("tab", 3)));
    click(f.at(ui_kit::ElementId("rb-about")));
    auto& notes = f.window.window()->root().notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.find(notes.ids().front())->text, "velkMail 0.1.0");
    // Further text goes on a line of its own below the version.
    EXPECT_EQ(about_notification_text("Running on: Linux"), "velkMail 0.1.0\nRunning on: Linux");
}

// ---- crash notice ------------------------------------------------------------------------

TEST(ShellCrashNotice, AReportOfTheLastRunIsAnnouncedOnceAndItsButtonOpensIt) {
    Language german("de");
    ShellWindow f({.crash_report = true});
    // The path of the report written by the fixture; the opener must be given exactly this file.
    const auto report = f.dir.path() / "logs" / "crash-20261219T101500Z-4242.txt";
    auto& notes = f.window.window()->root().notifications();
    ASSERT_EQ(notes.size(), 1u);
    const auto* notice = notes.find(notes.ids().front());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title, "velkMail wurde zuletzt unerwartet beendet");
    // The log gets one line for the report, which the count at the end compares against.
    EXPECT_EQ(count(f.log(), "Absturzbericht vom letzten Lauf: "), 1u);
    click(f.at(ui_kit::ElementId("crash-open-report")));
    EXPECT_EQ(f.opener->paths, std::vector<std::filesystem::path>{report});

    // The next start finds it announced: no notice, no line.
    EXPECT_FALSE(main::announce_last_crash(f.window, f.opener));
    settle();
    // The click on the button has taken the first notice away, so an empty list means that no
    // second one was pushed.
    EXPECT_EQ(notes.size(), 0u);
    EXPECT_EQ(count(f.log(), "Absturzbericht vom letzten Lauf: "), 1u);
}

// ---- backstage -----------------------------------------------------------------------------

TEST(ShellBackstage, TwoAccountsGiveTwoCardsAndOptionsLeadBackToTheNormalView) {
    ShellWindow f({.settings = true});
    click(f.at(ui_kit::ElementId("tab", 0)));
    ASSERT_EQ(f.view->body(), f.view->backstage());
    EXPECT_EQ(
        f.view->backstage()->findChildren<ostrel_ui::account_card::AccountCardWidget*>().size(),
        2u);
    // Nothing has set a sign-out action here, so the page offers no button for it.
    EXPECT_EQ(f.at(ui_kit::ElementId("bs-sign-out")), nullptr);

    click(f.at(ui_kit::ElementId("bs-options")));
    EXPECT_EQ(f.view->body(), f.view->options_view());
    // Opening the options closes the backstage. That is why their back button leads to the normal
    // view and not to the page they were opened from.
    EXPECT_FALSE(f.state().backstage_open);
    click(f.at(ui_kit::ElementId("opt-back")));
    EXPECT_EQ(f.view->body(), f.view->normal_view());
}

TEST(ShellBackstage, SignOutClosesTheBackstageBeforeTheActionAndOpenAndPrintAreInert) {
    ShellWindow f;
    std::vector<bool> backstage_at_sign_out;
    f.change([&](Shell& s) {
        // Notes the state at the moment of the call, since after the click it would no longer show
        // which came first.
        s.mail_host_action = [&f, &backstage_at_sign_out](const WindowHandle&) {
            backstage_at_sign_out.push_back(f.state().backstage_open);
        };
        s.backstage_open = true;
    });
    // These two entries leave the page as it is: nothing closes, nothing opens.
    for (const char* inert : {"bs-open", "bs-print"}) {
        click(f.at(ui_kit::ElementId(inert)));
        EXPECT_TRUE(f.state().backstage_open) << inert;
        EXPECT_FALSE(f.state().options_open) << inert;
        EXPECT_EQ(f.view->body(), f.view->backstage()) << inert;
    }
    click(f.at(ui_kit::ElementId("bs-sign-out")));
    // One entry, false: the action ran once, and the backstage was closed by then.
    EXPECT_EQ(backstage_at_sign_out, std::vector<bool>{false});
    EXPECT_EQ(f.view->body(), f.view->normal_view());
}

// ---- module sources -------------------------------------------------------------------------

TEST(ShellSources, EachSourceModuleShowsItsHostsStateAndTheLinkStatusFollows) {
    ShellWindow f({.module_sources = true});
    f.activate();
    for (const char* rail : {"rail-calendar", "rail-people", "rail-tasks"}) {
        SCOPED_TRACE(rail);
        click(f.at(ui_kit::ElementId(rail)));
        // With sources the slot holds the host's view around the module, so the widget must be of
        // that type and carry the state's message.
        auto* host_view = dynamic_cast<sources::host::SourceHostView*>(f.view->module_widget());
        ASSERT_NE(host_view, nullptr);
        // The answer of a connect arrives later than the click, so the message is awaited.
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return host_view->message() != nullptr &&
                   host_view->message()->text() ==
                       QString::fromStdString(ostrel_i18n::tr("shell-source-sign-in"));
        }));
    }
    // Opening the three modules one after the other makes no further attempts.
    EXPECT_EQ(f.connects->load(), 3); // one per source
    ASSERT_TRUE(f.state().link_status->read().view());
    EXPECT_EQ(f.state().link_status->read().view()->state, link_status::LinkState::SignInRequired);
}

// A click on the link status retries the calendar, people and tasks sources that are not ready,
// not only the stores that were opened.
TEST(ShellSources, TheLinkClickRetriesEverySourceThatIsNotReady) {
    ShellWindow f({.module_sources = true});
    f.activate();
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        const auto& view = f.state().link_status->read().view();
        // Waits for the first round of three and for the state that comes of it. A click before
        // that could mix with attempts still under way.
        return f.connects->load() == 3 && view &&
               view->state == link_status::LinkState::SignInRequired;
    }));
    settle();
    // Three more attempts, one for each source that is not ready, bring the count from 3 to 6.
    click(f.at(ui_kit::ElementId("link-status")));
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return f.connects->load() == 6;
    }));
}

// Signing out takes the account's offline copies with it, as the mail cache goes: the calendar,
// contacts and tasks stores, the remembered connection, the attachment copies handed to other
// programs and the copies of files given to `--attach`. A message waiting in the outbox would go too: then it asks, and cancelling keeps the
// sign-in and every copy.
TEST(ShellSources, SignOutRemovesTheAccountsOfflineCopiesAndAsksBeforeUnsentChangesGo) {
    Language german("de");
    // The question is asked only if something waits in the outbox; `answer_sign_out` has no effect
    // in the first row.
    struct Case {
        const char* name;
        bool waiting_in_outbox;
        bool answer_sign_out; // when asked
        bool signed_out;
    };
    const Case cases[] = {
        {"nothing unsent", false, false, true},
        {"unsent, cancelled", true, false, false},
        {"unsent, signed out anyway", true, true, true},
    };
    // Includes the "-wal" file that SQLite keeps beside a database: it holds data as well and has
    // to go with it.
    const std::vector<std::string> stores = {"aufgaben.sqlite", "kalender.sqlite",
                                             "kalender.sqlite-wal", "kontakte.sqlite"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mail = two_accounts();
        // The outbox exists in each case, so the rows differ by the waiting message alone.
        mail->insert_folder(
            {"Postausgang", "a-out", "a", std::nullopt, 0, 0, store::FolderRole::Outbox});
        if (c.waiting_in_outbox) {
            store::Message waiting;
            waiting.id = "m-1";
            waiting.folder = "a-out";
            mail->insert_message(waiting, {});
        }
        ShellWindow f({.source = mail, .module_sources = true});
        // Attachment copies are looked for below the runtime directory, so it is moved into this
        // test's directory before the copy is made there.
        f.env.set("XDG_RUNTIME_DIR", (f.dir.path() / "run").string());
        // A switch for the whole process, so it is turned off again at the end of the case.
        main::set_owns_temp_dirs(true);
        const std::filesystem::path copy =
            f.dir.path() / "run" / "hovrin" / "anhaenge" / "1-2-3" / "rechnung.pdf";
        std::filesystem::create_directories(copy.parent_path());
        std::ofstream(copy) << "pdf";
        // A file of `--attach`, copied into a hand-off batch as a start does; a request file
        // a later start is handing over stays.
        f.env.set("OSTREL_HANDOFF", (f.dir.path() / "handoff").string());
        const std::filesystem::path given = f.dir.path() / "vertrag.pdf";
        std::ofstream(given) << "pdf";
        // A real batch, so that its directory has the form that the removal looks for.
        auto batch = ostrel_platform::handoff::HandoffBatch::create(f.dir.path() / "handoff");
        ASSERT_TRUE(batch.has_value());
        const auto attached = batch->copy_file(given);
        ASSERT_TRUE(attached.has_value());
        const std::filesystem::path request = f.dir.path() / "handoff" / "request.txt";
        std::ofstream(request) << "ostrel-compose 1";
        std::filesystem::create_directories(f.cache());
        std::ofstream(f.cache() / "pim-verbindung.json")
            << R"({"session_url":"https://mail.example.org/jmap","username":"anna"})";
        // The content does not matter; the test asks whether the files exist. No source has opened
        // them, since the connect finds nobody signed in.
        for (const std::string& file : stores)
            std::ofstream(f.cache() / file) << "cache";
        std::ofstream(f.cache() / "postfach.sqlite") << "the mail engine's own";
        int sign_outs = 0;
        f.change(
            [&](Shell& s) { s.mail_host_action = [&](const kit::WindowHandle&) { ++sign_outs; }; });

        sign_out_click(f.shell->downgrade(), f.window);
        settle();
        // A dialog appears exactly in the rows with a waiting message; without one the sign-out
        // goes ahead without asking.
        auto* dialog = kit::Dialog::open_in(f.window.window());
        ASSERT_EQ(dialog != nullptr, c.waiting_in_outbox);
        if (dialog) {
            const auto* question = dialog->findChild<QLabel*>("shell-sign-out-unsent-question");
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(question->text().startsWith("Es gibt Änderungen, die der Server"));
            click(c.answer_sign_out ? dialog->ok_button() : dialog->cancel_button());
        }
        // After cancelling, the host's sign-out must not have been called either.
        EXPECT_EQ(sign_outs, c.signed_out ? 1 : 0);
        // The files go in the background, so this waits. The comparison covers both outcomes:
        // after a sign-out no store may exist, after cancelling each must still be there.
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return std::ranges::all_of(stores, [&](const std::string& file) {
                return std::filesystem::exists(f.cache() / file) != c.signed_out;
            });
        }));
        EXPECT_EQ(std::filesystem::exists(f.cache() / "pim-verbindung.json"), !c.signed_out);
        EXPECT_EQ(std::filesystem::exists(copy), !c.signed_out);
        EXPECT_EQ(std::filesystem::exists(*attached), !c.signed_out);
        EXPECT_EQ(std::filesystem::exists(batch->dir()), !c.signed_out);
        // Not part of the account's data: the request stays even though the batch beside it is
        // removed.
        EXPECT_TRUE(std::filesystem::exists(request));
        // The mail engine empties its cache at sign-out itself.
        EXPECT_TRUE(std::filesystem::exists(f.cache() / "postfach.sqlite"));
        main::set_owns_temp_dirs(false);
    }
}

// ---- the sign-in's events ----------------------------------------------------------------

TEST(ShellSignInEvents, TheSameAccountTwiceRedrawsOnceAndReachesTheLauncherEachTime) {
    const auto loader = std::make_shared<const launcher::Loader>([] {
        return launcher::LoadResult(std::unexpected(launcher::services::ServiceError{
            launcher::services::ServiceError::Unavailable{std::nullopt}}));
    });
    ShellWindow f({.sign_in_view = true, .launcher = loader});
    int redraws = 0;
    // Counts the shell's notifications, which stand for redraws.
    const auto counting = ui_kit::observe(*f.shell, [&] { ++redraws; });
    main::on_sign_in_event(f.shell->downgrade(), sign_in::Account{"anna@example.org"}, f.window);
    settle();
    const int after_first = redraws;
    // At least one: how many times the first event notifies is not the point, only that the
    // repeated one adds nothing.
    EXPECT_GE(after_first, 1);
    main::on_sign_in_event(f.shell->downgrade(), sign_in::Account{"anna@example.org"}, f.window);
    settle();
    EXPECT_EQ(redraws, after_first);
    EXPECT_EQ(f.state().account, std::optional<std::string>("anna@example.org"));
}

TEST(ShellSignInEvents, SignInAndOutMoveTheMarkTheLauncherAndTheSources) {
    const auto loader = std::make_shared<const launcher::Loader>([] {
        return launcher::LoadResult(std::unexpected(launcher::services::ServiceError{
            launcher::services::ServiceError::Unavailable{std::nullopt}}));
    });
    ShellWindow f({.sign_in_view = true, .launcher = loader, .module_sources = true});
    const auto launcher_on = [&] { return f.state().launcher->read().enabled(); };
    ASSERT_EQ(f.state().sign_in, SignInState::SignedOut);
    // The launcher starts enabled although nobody is signed in, so its going off below can be
    // seen.
    ASSERT_TRUE(launcher_on());

    // Signed out already: the mark stays, but the launcher still goes off and the hosts show
    // that nobody is signed in.
    main::on_sign_in_event(f.shell->downgrade(), sign_in::SignedOut{}, f.window);
    settle();
    EXPECT_EQ(f.state().sign_in, SignInState::SignedOut);
    EXPECT_FALSE(launcher_on());
    // The three hosts are checked through the shell's own list, which also shows that the shell
    // holds a host for each source.
    const auto hosts = f.state().module_hosts();
    for (const auto* host : {&hosts.calendar, &hosts.people, &hosts.tasks}) {
        ASSERT_TRUE(*host);
        EXPECT_EQ((*host)->read().state(), sources::host::SourceState::SignIn);
    }

    // The sources have already tried to connect at the start, so the new attempts are counted from
    // here.
    const int connects_before = f.connects->load();
    // Opened so that its closing by the sign-in can be observed.
    f.change([](Shell& s) { s.backstage_open = true; });
    main::on_sign_in_event(f.shell->downgrade(),
                           sign_in::SignedIn{.kept = false, .connect_sources = true}, f.window);
    settle();
    EXPECT_EQ(f.state().sign_in, SignInState::SignedIn);
    EXPECT_FALSE(f.state().backstage_open);
    EXPECT_TRUE(launcher_on());
    // The sources open again for the signed-in account: one connect each.
    EXPECT_TRUE(test_support::eventually([&] {
        settle();
        return f.connects->load() == connects_before + 3;
    }));

    // Lost: only the mark.
    main::on_sign_in_event(f.shell->downgrade(), sign_in::SignInLost{}, f.window);
    settle();
    EXPECT_EQ(f.state().sign_in, SignInState::SignedOut);
    // This is where a lost sign-in differs from a sign-out, which turned the launcher off above.
    EXPECT_TRUE(launcher_on());
}

TEST(ShellSignInEvents, TheTestModeAndThePortalLinkFollowTheirEvents) {
    ShellWindow f({.sign_in_view = true});
    // Carries a text although it is not active. The flag decides, so the shell must end up without
    // a test mode.
    ostrel_jmap::portal::TestMode inactive{.aktiv = false, .hinweis = "Probe", .sink = {}};
    main::on_sign_in_event(f.shell->downgrade(), sign_in::TestModeChanged{inactive}, f.window);
    // The handler changes the state before it returns, so this test needs no settle.
    EXPECT_EQ(f.state().test_mode, std::nullopt);
    ostrel_jmap::portal::TestMode active{.aktiv = true, .hinweis = "Probe", .sink = "https://s"};
    main::on_sign_in_event(f.shell->downgrade(), sign_in::TestModeChanged{active}, f.window);
    EXPECT_EQ(f.state().test_mode, (TestMode{"Probe", "https://s"}));
    main::on_sign_in_event(f.shell->downgrade(),
                           sign_in::PortalChanged{"https://portal.example.org"}, f.window);
    EXPECT_EQ(*f.state().portal, std::optional<std::string>("https://portal.example.org"));
    // An event without an address clears the stored one; it does not leave the old link standing.
    main::on_sign_in_event(f.shell->downgrade(), sign_in::PortalChanged{}, f.window);
    EXPECT_EQ(*f.state().portal, std::nullopt);
}

TEST(ShellBackstage, ThePortalSectionOpensOnlyAnHttpsAddress) {
    struct Case {
        std::string address;
        bool opened;
    };
    // The same address twice apart from the scheme, so nothing else can explain the different
    // outcome.
    for (const auto& c : {Case{"http://portal.example.org/konto", false},
                          Case{"https://portal.example.org/konto", true}}) {
        SCOPED_TRACE(c.address);
        ShellWindow f;
        *f.state().portal = c.address;
        // Writing the address notifies nobody; this change renders the page with it.
        f.change([](Shell& s) { s.backstage_open = true; });
        click(f.at(ui_kit::ElementId("bs-portal-action")));
        // A refused address must leave the opener untouched, hence the comparison with an empty
        // list.
        EXPECT_EQ(f.opener->urls,
                  c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{});
    }
}

TEST(ShellBackstage, TheOutOfOfficeSectionComesFirstFollowsTheRecordAndOpensTheDialog) {
    Language german("de");
    Options options;
    // The last value turns the notice on; it is off here, which gives the text beginning with
    // "Aus".
    options.source->insert_vacation("a", {std::nullopt, std::nullopt, "", "Bin weg.", false});
    // The options are copied, but the copy points to the same store, so the record changed further
    // down reaches this shell.
    ShellWindow f(options);
    *f.state().portal = "https://portal.example.org/konto";
    f.change([](Shell& s) { s.backstage_open = true; });
    QWidget* vacation = f.at(ui_kit::ElementId("bs-vacation"));
    QWidget* portal = f.at(ui_kit::ElementId("bs-portal"));
    ASSERT_NE(vacation, nullptr);
    ASSERT_NE(portal, nullptr);
    // Compares positions in window coordinates, as the order in which the widgets were made says
    // nothing about their order on the page.
    EXPECT_LT(vacation->mapTo(f.window.window(), QPoint(0, 0)).y(),
              portal->mapTo(f.window.window(), QPoint(0, 0)).y());
    auto* section =
        qobject_cast<ostrel_ui::backstage::BackstageSectionWidget*>(vacation->parentWidget());
    ASSERT_NE(section, nullptr);
    // Looks the line up again at each call and gives an empty string if it is missing, so a
    // missing note fails the comparison.
    const auto note = [&] {
        auto* line = qobject_cast<ostrel_ui::text_line::TextLine*>(
            find(section, ui_kit::ElementId("backstage-section-note")));
        return line ? line->text().toStdString() : std::string();
    };
    EXPECT_EQ(note(), "Aus. Informieren Sie Absender, dass Sie nicht im B\u00fcro sind oder "
                      "E-Mails nicht beantworten k\u00f6nnen.");

    // A changed record shows in the same section once the backstage renders again.
    options.source->insert_vacation("a", {std::nullopt, std::nullopt, "", "Bin weg.", true});
    // The store's change alone draws nothing in this test; the changed link status makes the shell
    // render again.
    f.report_synced();
    settle();
    // The same widget as before: the section was updated in place, which keeps focus and presses
    // intact.
    EXPECT_EQ(f.at(ui_kit::ElementId("bs-vacation")), vacation);
    EXPECT_EQ(note(), "Ein: Absender erhalten Ihre Abwesenheitsnotiz.");

    click(vacation);
    kit::Dialog* dialog = kit::Dialog::open_in(f.window.window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->panel()->width(), 560);
    dialog->cancel();

    // Without a record there is no section.
    ShellWindow bare;
    // The default accounts have no vacation record, so even the open backstage must lack the
    // section.
    bare.change([](Shell& s) { s.backstage_open = true; });
    EXPECT_EQ(bare.at(ui_kit::ElementId("bs-vacation")), nullptr);
}

TEST(ShellBackstage, FocusAndAPressOnThePageSurviveALinkStatusChange) {
    for (const char* id : {"bs-sign-out", "bs-portal-action"}) {
        SCOPED_TRACE(id);
        ShellWindow f;
        int sign_outs = 0;
        *f.state().portal = "https://portal.example.org/konto";
        f.change([&sign_outs](Shell& s) {
            s.mail_host_action = [&sign_outs](const WindowHandle&) { ++sign_outs; };
            s.backstage_open = true;
        });
        f.activate();
        // A QPointer becomes null when its widget is deleted, so the checks after each render can
        // tell a rebuilt page from a kept one.
        QPointer<QWidget> button = f.at(ui_kit::ElementId(id));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        // Each sync renders the shell again.
        const auto synced = [&f](std::int64_t at) {
            f.report_synced(at);
            settle();
        };
        synced(1'700'000'000);
        EXPECT_EQ(f.at(ui_kit::ElementId(id)), button.data());
        EXPECT_EQ(QApplication::focusWidget(), button.data());

        const QPoint centre = button->rect().center();
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        // A render between press and release. If it replaced the button, the release would meet a
        // widget that was never pressed and the click would be lost.
        synced(1'700'000'060);
        ASSERT_NE(button, nullptr);
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
        settle();
        // One formula for both rows: the first button raises `sign_outs`, the second adds an
        // address to the opener, and the other part stays 0.
        EXPECT_EQ(sign_outs + int(f.opener->urls.size()), 1);
    }
}

// ---- layout --------------------------------------------------------------------------------

TEST(ShellLayout, PartsDoNotOverlapAndTheRailSitsAtTheStartEdge) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        ShellWindow f;
        // Without a report the status bar is hidden and its rectangle would say nothing about the
        // layout.
        f.report_synced();
        f.window.window()->setLayoutDirection(direction);
        settle();
        const QWidget* base = f.view;
        const QRect ribbon = rect_in(f.view->ribbon(), base);
        const QRect rail = rect_in(f.view->rail(), base);
        const QRect module = rect_in(f.view->module_area(), base);
        const QRect status = rect_in(f.view->status_bar(), base);
        const QRect link_button = rect_in(f.at(ui_kit::ElementId("link-status")), base);
        const QRect title = rect_in(f.view->title_bar(), base);

        EXPECT_LT(title.bottom(), ribbon.top());
        EXPECT_LT(ribbon.bottom(), rail.top());
        EXPECT_LT(ribbon.bottom(), module.top());
        EXPECT_FALSE(rail.intersects(module));
        EXPECT_EQ(rail.width(), 56);
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(rail.left(), 0);
        else
            EXPECT_EQ(rail.right(), base->width() - 1);
        EXPECT_LT(module.bottom(), status.top());
        EXPECT_LT(rail.bottom(), status.top());
        // QRect counts its last pixel as part of it, so the bottom of a part that reaches the edge
        // is the height minus one.
        EXPECT_EQ(status.bottom(), base->height() - 1);
        EXPECT_TRUE(status.contains(link_button));

        // Below the rail's entries its surface runs to its edge: 56 device px, 112 at scale 2.
        const int y = rail.bottom() - 8;
        for (const double scale : {1.0, 2.0}) {
            const QImage image = kit::testing::grab(f.view, scale);
            EXPECT_EQ(image.size(), f.view->size() * scale);
            // The row is measured in the view's own pixels and has to be scaled with the image.
            const int row = static_cast<int>(y * scale);
            const int start = direction == Qt::LeftToRight ? 0 : image.width() - 1;
            const int step = direction == Qt::LeftToRight ? 1 : -1;
            // Starts at the outer edge, left or right by direction, and walks inwards while the
            // colour stays the same. The length of that run is the painted width of the rail.
            const QColor surface = image.pixelColor(start, row);
            int run = 0;
            for (int x = start; x >= 0 && x < image.width() && image.pixelColor(x, row) == surface;
                 x += step)
                ++run;
            // The painted surface must grow with the scale, 56 * 2 = 112, which a width taken from
            // the widget's rectangle alone would not show.
            EXPECT_EQ(run, static_cast<int>(56 * scale)) << scale;
        }
    }
}

TEST(ShellLayout, TheFocusRingShowsOnlyAfterTab) {
    kit::KeyFilter keys;
    qApp->installEventFilter(&keys);
    ShellWindow f;
    f.activate();
    QWidget* mail = f.at(ui_kit::ElementId("rail-mail"));
    ASSERT_NE(mail, nullptr);
    click(f.at(ui_kit::ElementId("rail-calendar")));
    click(mail);
    // A focus given by the mouse, so the first picture must show the entry without a ring.
    mail->setFocus(Qt::MouseFocusReason);
    settle();
    // Three pixels wider on each side, as a ring may be drawn outside the entry.
    const QRect area = rect_in(mail, f.view).adjusted(-3, -3, 3, 3);
    const QImage by_pointer = kit::testing::grab(f.view).copy(area);
    // Tab and back again: the focus returns to the same entry, this time by keyboard. The entry's
    // other states stay alike, so a difference between the pictures is the ring.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), mail);
    const QImage by_keyboard = kit::testing::grab(f.view).copy(area);
    EXPECT_NE(by_pointer, by_keyboard);
}

// ---- status --------------------------------------------------------------------------------

TEST(ShellStatus, ConnectedShowsTheStateAndDetailAsOneLabel) {
    Language german("de");
    ShellWindow f;
    // Nothing has been reported yet, so the bar does not take up any room.
    EXPECT_FALSE(f.view->status_bar()->isVisible());
    f.report_synced();
    settle();
    ASSERT_TRUE(f.view->status_bar()->isVisible());
    auto* button = qobject_cast<QAbstractButton*>(f.at(ui_kit::ElementId("link-status")));
    ASSERT_NE(button, nullptr);
    // State and detail form one text with a dot between them, and not two labels.
    EXPECT_EQ(button->text().toStdString(), "Verbunden · Alle Ordner sind aktuell");
}

// Notices stack above the status bar: with three open the link status is neither covered nor
// cut off from the pointer, and a press on it reaches its click.
TEST(ShellStatus, ThreeNoticesLeaveTheLinkStatusVisibleAndClickable) {
    ShellWindow f;
    f.report_synced();
    settle();
    int clicks = 0;
    f.state().link_status->update([&](link_status::LinkStatus& status, auto&) {
        // Replaces the shell's own click handler, so that a click is counted and retries nothing.
        status.set_click_handler([&](std::uint8_t) { ++clicks; });
    });
    kit::Root& root = f.window.window()->root();
    for (const char* text : {"Erste Meldung", "Zweite Meldung", "Dritte Meldung"})
        root.notifications().push(kit::Notification::warning(text));
    settle();
    auto* link = f.at(ui_kit::ElementId("link-status"));
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->isVisible());
    const QRect status = rect_in(f.view->status_bar(), &root);
    for (kit::NotificationId id : root.notifications().ids()) {
        SCOPED_TRACE(id.value);
        const QRect notice = rect_in(root.notifications().entry(id), &root);
        // An empty rectangle intersects nothing, so a notice without a size would pass the next
        // check unnoticed.
        ASSERT_FALSE(notice.isEmpty());
        EXPECT_FALSE(notice.intersects(status));
    }
    const QPoint centre = link->mapTo(&root, link->rect().center());
    QWidget* under = root.childAt(centre);
    // childAt returns the innermost widget, which may be a part of the button, so descendants are
    // accepted too.
    EXPECT_TRUE(under == link || link->isAncestorOf(under));
    // Through the platform window, so that the press goes to what lies under the point.
    QWidget* top = f.window.window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      link->mapTo(top, link->rect().center()));
    settle();
    EXPECT_EQ(clicks, 1);
}

// A notice about mail waits while another module or the sign-in page is shown, and comes back
// with Mail; a notice of the whole program shows everywhere. Signing out takes mail's away.
TEST(ShellNotices, MailsNoticesBelongToMailAndGoWithTheAccountSignedOut) {
    ShellWindow f({.sign_in_view = true});
    // With a sign-in page the shell starts signed out, and mail's notices would be hidden from the
    // start.
    main::on_sign_in_event(f.shell->downgrade(),
                           sign_in::SignedIn{.kept = false, .connect_sources = false}, f.window);
    settle();
    ASSERT_EQ(f.state().sign_in, SignInState::SignedIn);
    ASSERT_TRUE(f.state().mail);
    kit::Notifications& list = f.window.window()->root().notifications();
    f.state().mail->read().push_notice(f.window,
                                       kit::Notification::error("Verschieben fehlgeschlagen"));
    const kit::NotificationId program = list.push(kit::Notification::warning("Offline"));
    settle();
    ASSERT_EQ(list.size(), 2u);
    // Mail's notice was pushed first and so stands first in the list.
    const kit::NotificationId mail = list.ids().front();
    // A waiting notice stays in the list, so its presence there is not enough: its entry must
    // exist and be visible.
    const auto shown = [&](kit::NotificationId id) {
        return list.entry(id) != nullptr && list.entry(id)->isVisible();
    };
    EXPECT_TRUE(shown(mail));
    EXPECT_TRUE(shown(program));

    struct Step {
        const char* press;
        bool mail_shown;
    } steps[] = {{"rail-calendar", false}, {"rail-tasks", false}, {"rail-people", false},
                 {"rail-mail", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.press);
        click(f.at(ui_kit::ElementId(step.press)));
        settle();
        EXPECT_EQ(shown(mail), step.mail_shown);
        EXPECT_TRUE(shown(program));
    }
    // The backstage is the whole program's.
    f.change([](Shell& s) { s.backstage_open = true; });
    // Mail is still the current module behind the backstage, so its notice stays.
    EXPECT_TRUE(shown(mail));
    f.change([](Shell& s) { s.backstage_open = false; });

    // A lost sign-in shows the sign-in page; the same account coming back finds its notice.
    main::on_sign_in_event(f.shell->downgrade(), sign_in::SignInLost{}, f.window);
    settle();
    EXPECT_FALSE(shown(mail));
    EXPECT_TRUE(shown(program));
    // `kept` marks the same account coming back; the notice waiting in the list is shown again.
    main::on_sign_in_event(f.shell->downgrade(),
                           sign_in::SignedIn{.kept = true, .connect_sources = false}, f.window);
    settle();
    EXPECT_TRUE(shown(mail));

    main::on_sign_in_event(f.shell->downgrade(), sign_in::SignedOut{}, f.window);
    settle();
    // Compares the list and not the visibility: signing out removes mail's notice, where a lost
    // sign-in had merely hidden it.
    EXPECT_EQ(list.ids(), (std::vector<kit::NotificationId>{program}));
}

// ---- callbacks -----------------------------------------------------------------------------

TEST(ShellCallbacks, TheLinkClickRetriesEveryPartWithoutAMailHostAndTheSinkNeedsAHub) {
    ShellWindow f;
    auto link = *f.state().link_status;
    int retries = 0;
    link.update([&](link_status::LinkStatus& status, auto&) {
        // Two parts with a retry of their own. Without a mail host the click has nobody to open a
        // sign-in, so it runs both, mail's included.
        status.set_retry_action(ModuleKind::Mail, [&] { ++retries; });
        status.set_retry_action(ModuleKind::People, [&] { ++retries; });
    });
    link.update([](link_status::LinkStatus& status, link_status::LinkStatus::Context& ctx) {
        const std::vector<link_status::LinkEvent> events = {
            link_status::link_event::needs_sign_in(ModuleKind::Mail)};
        link_status::apply_link_events(status, events, ctx);
    });
    settle();
    // Makes sure the click happens in the state where a sign-in is required.
    ASSERT_EQ(link.read().view()->state, link_status::LinkState::SignInRequired);
    click(f.at(ui_kit::ElementId("link-status")));
    EXPECT_EQ(retries, 2);

    // An empty cell that the hub fills later. The sink holds the cell and not the function, so it
    // can be made first.
    auto hub = std::make_shared<std::optional<HubNotify>>();
    const auto sink = desktop_event_sink(hub);
    const DesktopEvent event = ostrel_jmap::sync::engine_event::ExtrasChanged{};
    sink(event);
    int shown = 0;
    *hub = [&](const DesktopEvent&) { ++shown; };
    sink(event);
    // The first event met an empty cell and was dropped, not kept for later: one delivery, not
    // two.
    EXPECT_EQ(shown, 1);
}

TEST(ShellCallbacks, NewMailClosesTheBackstageAndShowsMailOnHomeButOpenFilesStays) {
    ShellWindow f;
    auto hooks = std::make_shared<MailHubHooks>();
    std::vector<std::string> calls;
    hooks->new_message = [&](const WindowHandle&) {
        // Looks at the backstage from inside the hook, so the recorded word tells whether it was
        // closed before the message was started.
        calls.push_back(f.state().backstage_open ? "new in backstage" : "new");
    };
    hooks->open_message_files = [&](const std::vector<std::filesystem::path>& paths,
                                    const WindowHandle&) {
        calls.push_back("files " + std::to_string(paths.size()));
    };
    f.change([](Shell& s) {
        s.module = ModuleKind::Calendar;
        s.tab = RibbonTab::Help;
    });
    // Opening files happens in windows of their own, so the shell must stay on the module and tab
    // it was on.
    hub_open_files_action(hooks)({"a.eml"}, f.window);
    settle();
    EXPECT_EQ(f.state().module, ModuleKind::Calendar);
    EXPECT_EQ(f.state().tab, RibbonTab::Help);

    f.change([](Shell& s) {
        s.backstage_open = true;
        // Both are set, but the action closes just the backstage; the options stay open over Mail.
        s.options_open = true;
    });
    hub_new_mail_action(f.shell->downgrade(), hooks)(f.window);
    settle();
    EXPECT_EQ(f.state().module, ModuleKind::Mail);
    EXPECT_EQ(f.state().tab, RibbonTab::Home);
    EXPECT_FALSE(f.state().backstage_open);
    EXPECT_TRUE(f.state().options_open);
    EXPECT_EQ(calls, (std::vector<std::string>{"files 1", "new"}));
}

// A mail link handed over by a later start reaches the mail module once, through the intake:
// its recipients parsed, its attach parameter only an offer.
TEST(ShellCallbacks, AComposeRequestReachesTheMailModuleOnceThroughTheIntake) {
    ShellWindow f;
    auto hooks = std::make_shared<MailHubHooks>();
    std::vector<main::ExternalCompose> got;
    // Takes the place of the module's own handling, so the test sees exactly what the intake made
    // of the link.
    hooks->open_compose_request = [&](const main::ExternalCompose& compose, const WindowHandle&) {
        got.push_back(compose);
    };
    const auto link = ostrel_core::mailto::parse_mailto("mailto:a@x?attach=%2Ftmp%2Fplan.pdf");
    ASSERT_TRUE(link);
    // The link is written out as text and parsed again, the form in which a later start hands it
    // over, so both directions are covered.
    const auto request = ostrel_core::mailto::parse_compose_request(link->to_text());
    ASSERT_TRUE(request);
    f.change([](Shell& s) { s.module = ModuleKind::People; });
    hub_compose_action(f.shell->downgrade(), hooks)(*request, f.window);
    settle();
    EXPECT_EQ(f.state().module, ModuleKind::Mail);
    // One call: the switch from People to Mail must not deliver the request a second time.
    ASSERT_EQ(got.size(), 1U);
    ASSERT_EQ(got[0].to.size(), 1U);
    EXPECT_EQ(got[0].to[0].email, "a@x");
    // The escaped "%2Ftmp%2Fplan.pdf" comes out as "/tmp/plan.pdf", but among the offers: a link
    // must not attach a file by itself.
    EXPECT_TRUE(got[0].attachments.empty());
    EXPECT_FALSE(got[0].resolver);
    EXPECT_EQ(got[0].offers, (std::vector<std::filesystem::path>{"/tmp/plan.pdf"}));
}

// ---- quitting and the background close -------------------------------------------------------

void set_background(ShellWindow& f, bool on) {
    // Writes into the memory that the shell was given, without notifying anyone.
    f.memory->update([on](ui_memory::UiMemory& m, auto&) { m.state.platform.background = on; });
}

TEST(ShellClose, TheBackgroundOptionMinimisesUntilTheShellQuits) {
    ShellWindow f;
    std::vector<std::string> calls;
    // The callbacks keep references to `calls`, which lives until the end of the test and so
    // longer than the quit they wait for.
    f.change([&](Shell& s) {
        s.quit_callbacks.push_back([&](const WindowHandle& w) {
            calls.push_back(w.id() == f.window.id() ? "first" : "other window");
        });
        s.quit_callbacks.push_back([&](const WindowHandle&) { calls.push_back("second"); });
    });

    set_background(f, true);
    f.window.window()->close();
    settle();
    // With the option on, closing turns into minimising: the window must still exist, as the rest
    // of the test uses it.
    ASSERT_TRUE(f.window.is_open());
    EXPECT_TRUE(f.window.window()->windowState() & Qt::WindowMinimized);

    // Asked twice before anything has run. The callbacks must still be called a single time each.
    quit(f.shell->downgrade(), f.window);
    quit(f.shell->downgrade(), f.window);
    // Deferred: nothing is called inside the click that asked.
    EXPECT_TRUE(calls.empty());
    // Set at once, before the deferred part runs; the second request and the window's close can
    // see it.
    EXPECT_TRUE(f.state().quitting);
    settle();
    // The closed window is deleted by a posted event, which is delivered here so that the handle
    // reports it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // In the order of registration, each once.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // The background option is still on: quitting closes the window where a plain close minimised
    // it.
    EXPECT_FALSE(f.window.is_open());
}

TEST(ShellClose, WithoutTheBackgroundOptionTheWindowCloses) {
    ShellWindow f;
    // Set explicitly, so the test does not depend on the option's default.
    set_background(f, false);
    f.window.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f.window.is_open());
}

TEST(ShellHub, TheHubStartGetsTheShellItsWindowItsActionsAndAnEmptyEventCell) {
    std::optional<HubRequest> got;
    // The request is copied out while the constructor is running, so `got` has to be declared
    // before the window.
    ShellWindow f(Options{.start_hub = [&](const HubRequest& r) { got = r; }});
    ASSERT_TRUE(got);
    // The hub is given a weak handle, which must lead to this very shell for as long as it lives.
    EXPECT_EQ(got->shell.upgrade(), f.shell);
    EXPECT_EQ(got->window.id(), f.window.id());
    ASSERT_TRUE(got->new_mail && got->compose && got->open_files);
    // The cell itself has to be there for the hub to fill; its content is still missing at this
    // point.
    ASSERT_TRUE(got->notify);
    EXPECT_FALSE(got->notify->has_value());

    f.change([](Shell& s) {
        s.module = ModuleKind::Tasks;
        s.backstage_open = true;
    });
    // A request without any content still brings Mail forward and closes the backstage.
    got->compose(ostrel_core::mailto::ComposeRequest{}, f.window);
    settle();
    EXPECT_EQ(f.state().module, ModuleKind::Mail);
    EXPECT_FALSE(f.state().backstage_open);
}

// A mail link handed to the running program opens one compose window with its To; quitting
// while that message is changed keeps it in the store as a draft, and its window goes.
TEST(ShellHub, AMailLinkOpensOneComposeWindowAndQuittingKeepsItsChangedDraft) {
    namespace cs = ostrel_core::store;
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder({"Posteingang", cs::FolderId("a-inbox"), cs::AccountId("a"),
                          std::nullopt, 0, 0, cs::FolderRole::Inbox});
    // The drafts folder is needed here: the default store has none, and the message is expected to
    // be kept in it.
    store->insert_folder({"Entw\u00fcrfe", cs::FolderId("a-drafts"), cs::AccountId("a"),
                          std::nullopt, 0, 0, cs::FolderRole::Drafts});
    std::optional<HubRequest> got;
    ShellWindow f(Options{.source = store, .start_hub = [&](const HubRequest& r) { got = r; }});
    ASSERT_TRUE(got && got->compose);
    const auto link = ostrel_core::mailto::parse_mailto("mailto:zoe@example.org?subject=Plan");
    ASSERT_TRUE(link);
    const auto request = ostrel_core::mailto::parse_compose_request(link->to_text());
    ASSERT_TRUE(request);
    // Other windows may be open in the process, so the new one is counted relative to this number.
    const std::size_t before = kit::open_windows().size();
    got->compose(*request, f.window);
    std::vector<kit::WindowHandle> composing;
    // The list is built anew in each round. One window more and exactly one besides the shell's
    // means that the link opened a single window.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        composing.clear();
        for (const kit::WindowHandle& w : kit::open_windows())
            if (w.id() != f.window.id())
                composing.push_back(w);
        return kit::open_windows().size() == before + 1 && composing.size() == 1;
    }));
    auto* content = composing[0].window()->findChild<ostrel_mail_ui::compose_window::ComposeWindow*>();
    ASSERT_NE(content, nullptr);
    const auto session = content->entity();
    ASSERT_EQ(session.read().snapshot().to.size(), 1U);
    EXPECT_EQ(session.read().snapshot().to[0].address, "zoe@example.org");
    EXPECT_EQ(session.read().snapshot().subject, "Plan");
    // A message merely filled in from the link has not been changed by the user, so no draft
    // exists yet.
    EXPECT_TRUE(store->folder_messages(cs::FolderId("a-drafts")).empty());

    // This edit is what makes the message worth keeping when the program quits.
    session.read().subject.update([](auto& input, auto& ctx) { input.set_text("Plan B", ctx); });
    settle();
    quit(f.shell->downgrade(), f.window);
    // Both windows have to go, since the shell waits with its own closing until the draft is dealt
    // with.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return !composing[0].is_open() && !f.window.is_open();
    }));
    const auto drafts = store->folder_messages(cs::FolderId("a-drafts"));
    // One draft with the edited subject: the quit saved the latest text, and once.
    ASSERT_EQ(drafts.size(), 1U);
    EXPECT_EQ(drafts[0].subject, "Plan B");
}

// Typing in the To field of a new message offers the address book's people first and then the
// people the user wrote to; a click takes one.
TEST(ShellCompose, TypingInToOffersTheAddressBookThenThePeopleWrittenTo) {
    auto mail = two_accounts();
    mail->insert_folder({"Gesendet", "a-sent", "a", std::nullopt, 0, 0, store::FolderRole::Sent});
    store::Message sent;
    // A sent message is the source of the people written to. Its second recipient also matches
    // "bern" but has a no-reply address.
    sent.id = store::MessageId("s1");
    sent.folder = store::FolderId("a-sent");
    sent.from = {"anna@example.org", "Anna Berger"};
    sent.to = {{"bernd@kunde.de", "Bernd Krause"}, {"noreply@bernstein.de", "Bernstein"}};
    sent.subject = "Angebot";
    sent.date = {1'700'000'000, 0};
    mail->insert_message(sent, {});
    people_store::Store people(false);
    // Matches "bern" by the first name, while the address itself does not begin with it; Carla is
    // there as someone who must not be offered.
    people.person(people_store::kOwn, "Bernhard", "Sommer", "b.sommer@firma.de");
    people.person(people_store::kOwn, "Carla", "Conrad", "carla@firma.de");

    ShellWindow f({.source = mail});
    f.state().people_proxy->set_store(people.handle);
    f.activate();
    click(f.at(ui_kit::ElementId("rail-mail")));
    ASSERT_TRUE(f.state().mail);
    f.state().mail->update([&](ostrel_mail_ui::module::MailModule& m, auto& ctx) {
        // Started through the module, so the message opens in the shell's window and not in one of
        // its own.
        EXPECT_TRUE(m.new_message(f.window, ctx));
    });
    ostrel_mail_ui::session::ComposeView* compose = nullptr;
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        compose = f.window.window()->findChild<ostrel_mail_ui::session::ComposeView*>();
        return compose != nullptr && compose->isVisible();
    }));
    const auto session = compose->entity();
    const auto& to = session.read().to_field;
    QWidget* input = nullptr;
    // Waits until the To field has the focus, as the typed keys go to its input widget.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        input = to.read().input.read().focus.widget();
        return input != nullptr && f.window.window()->focusWidget() == input;
    }));

    QTest::keyClicks(input, "bern");
    settle();
    std::vector<std::string> offered;
    for (const auto& r : to.read().suggestions)
        offered.push_back(r.address);
    // The address book's person comes before the one from the sent mail, and the no-reply address
    // is left out although it matches.
    EXPECT_EQ(offered, (std::vector<std::string>{"b.sommer@firma.de", "bernd@kunde.de"}));
    // The second suggestion has a widget too, so both are drawn and not just computed.
    ASSERT_NE(f.at(ui_kit::ElementId("recipient-suggestion", 1)), nullptr);

    click(f.at(ui_kit::ElementId("recipient-suggestion", 0)));
    const auto chosen = session.read().snapshot().to;
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen[0].address, "b.sommer@firma.de");
    // Takes the store out of the shell again before either of them is destroyed.
    f.state().people_proxy->set_store(nullptr);
}

// The people page's Send mail brings Mail forward with a new message to the people, in order.
TEST(ShellPeople, SendMailOpensANewMessageToThePeopleInOrder) {
    ShellWindow f;
    f.change([](Shell& s) { s.module = ModuleKind::People; });
    ASSERT_TRUE(f.state().people);
    // Emits what the page's command would send, so the test covers the shell's reaction without
    // any selection in the page.
    f.state().people->update([](auto&, auto& ctx) {
        ctx.emit(ostrel_people_ui::module::PeopleEvent{
            ostrel_people_ui::module::PeopleEvent::SendMail{
                {{"Anna Berg", "anna@example.org"}, {"", "bert@example.org"}}}});
    });
    ostrel_mail_ui::session::ComposeView* compose = nullptr;
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        compose = f.window.window()->findChild<ostrel_mail_ui::session::ComposeView*>();
        return compose != nullptr;
    }));
    // The event came while People was shown; the new message lies in Mail, so the shell has to
    // switch.
    EXPECT_EQ(f.state().module, ModuleKind::Mail);
    const auto to = compose->entity().read().snapshot().to;
    ASSERT_EQ(to.size(), 2U);
    EXPECT_EQ(to[0].address, "anna@example.org");
    EXPECT_EQ(to[0].name, std::optional<std::string>("Anna Berg"));
    EXPECT_EQ(to[1].address, "bert@example.org");
    // An empty name is passed on as no name, so the recipient is shown by the address.
    EXPECT_EQ(to[1].name, std::nullopt);
}

// Files handed over by the command line or a later start reach the mail module, which opens the
// message files among them in windows of their own; the files it writes for the user go to the
// shell's opener.
TEST(ShellHub, HandedOverMessageFilesOpenInWindowsAndMailOpensFilesThroughTheShell) {
    std::optional<HubRequest> got;
    ShellWindow f(Options{.start_hub = [&](const HubRequest& r) { got = r; }});
    ASSERT_TRUE(got && got->open_files);
    const std::filesystem::path eml = f.dir.path() / "bericht.eml";
    const std::filesystem::path pdf = f.dir.path() / "plan.pdf";
    // The smallest message that will do: a sender, a subject to recognise the window by and a
    // plain text body.
    std::ofstream(eml, std::ios::binary)
        << "From: Bob <bob@example.com>\r\nSubject: Quartalsbericht\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n";
    std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n%%EOF\n";
    const std::size_t before = kit::open_windows().size();
    // The PDF comes first on purpose: it is passed over, and the message behind it must still be
    // opened.
    got->open_files({pdf, eml}, f.window);
    std::vector<kit::WindowHandle> opened;
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        opened.clear();
        for (const kit::WindowHandle& w : kit::open_windows())
            if (w.id() != f.window.id() && w.window()->windowTitle().startsWith("Quartalsbericht"))
                opened.push_back(w);
        // Exactly one window more: none for the PDF, one for the message, whose title begins with
        // its subject.
        return kit::open_windows().size() == before + 1 && opened.size() == 1;
    })) << kit::open_windows().size()
        << " windows";
    opened[0].window()->close();
    settle();

    ASSERT_TRUE(f.state().mail);
    const auto& opener = f.state().mail->read().file_opener();
    ASSERT_TRUE(opener);
    // Called directly, as the module does for a file it has written; the path must end up with the
    // shell's opener.
    EXPECT_TRUE(opener(pdf));
    EXPECT_EQ(f.opener->paths, std::vector<std::filesystem::path>{pdf});
}

// Shots of the People slot in the shell (Home tab with the module's commands) in both languages
// and themes, to look at; run under Xvfb with QT_QPA_PLATFORM=xcb for the real window's look.
TEST(ShellShots, PeopleInTheWindow) {
    // Makes pictures and checks little, so it is skipped unless a directory for them is given.
    const char* dir = std::getenv("OSTREL_PEOPLE_SHELL_SCREENSHOTS");
    if (dir == nullptr)
        GTEST_SKIP() << "set OSTREL_PEOPLE_SHELL_SCREENSHOTS to a directory";
    for (const char* language : {"de", "en"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Set before the shell is built, so its texts are made in this language from the
            // start.
            Language l(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Declared before the window, so the people store outlives the shell that reads from
            // it.
            people_store::Store store(false);
            const auto anna = store.person(people_store::kOwn, "Anna", "Arndt", "anna@firma.de");
            store.person(people_store::kOwn, "Bert", "Brandt", "bert@firma.de");
            const auto carla =
                store.person(people_store::kOwn, "Carla", "Conrad", "carla@firma.de");
            store.group("Team", {anna, carla});
            ShellWindow f;
            f.state().people_proxy->set_store(store.handle);
            f.state().people->update([&](ostrel_people_ui::module::PeopleModule& m, auto& ctx) {
                // The store arrives after the module was built, so the list is loaded again before
                // a person in it can be selected.
                m.reload(ctx);
                m.select(anna, ctx);
            });
            f.activate();
            click(f.at(ui_kit::ElementId("rail-people")));
            settle();
            const std::string name =
                std::string(dir) + "/shell-people-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(f.window.window()->grab().save(QString::fromStdString(name)));
            // Detached in each round, since the next one builds a store of its own.
            f.state().people_proxy->set_store(nullptr);
        }
    }
    // The theme belongs to the application, so the loop's last choice, dark, must not stay for
    // later tests.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

// ---- the options pages ----------------------------------------------------------------------

TEST(ShellOptionsPages, ManageSignaturesOpensTheSignaturePageOnThatAccount) {
    ShellWindow f({.settings = true});
    ASSERT_TRUE(f.state().mail && f.state().options && f.state().options->signature_page);
    const AccountList accounts = f.state().options->accounts;
    // The test needs a second account to move to; the index 1 below relies on it.
    ASSERT_GE(accounts.size(), 2u);
    const auto& page = *f.state().options->signature_page;
    // The page starts on the first account, so landing on the second shows that the event's
    // account was used.
    EXPECT_EQ(page.read().account(), accounts[0].id);
    f.state().mail->update([&](ostrel_mail_ui::module::MailModule&,
                               ostrel_mail_ui::module::MailModule::Ctx& ctx) {
        // Emitted by the mail module, the way a command there asks for the signatures of one
        // account.
        ctx.emit(ostrel_mail_ui::module::MailModuleEvent{
            ostrel_mail_ui::module::ManageSignatures{ostrel_core::store::AccountId(accounts[1].id)}});
    });
    settle();
    EXPECT_TRUE(f.state().options_open);
    EXPECT_FALSE(f.state().backstage_open);
    // Opening the options is not enough: the section has to change as well, or the page would stay
    // behind another one.
    EXPECT_EQ(f.state().options->section, "signatures");
    EXPECT_EQ(page.read().account(), accounts[1].id);
    EXPECT_EQ(f.view->body(), f.view->options_view());
}

TEST(ShellOptionsPages, WorkHoursAndDefaultSignaturesReachTheMailModuleAtOnce) {
    ShellWindow f({.settings = true});
    const auto& mail = *f.state().mail;
    // A page of its own over the same settings store. What it writes can reach the mail module
    // only through that store.
    auto work = options::worktime::WorkTimePage::create(ui_kit::App::current(), *f.settings);
    work.read().end().update([](scheduler::views::time_field::TimeFieldState& field,
                                scheduler::views::time_field::TimeFieldState::Ctx& ctx) {
        // Minutes since midnight: 1140 is 19 * 60, seven in the evening.
        field.pick(1140, ctx);
    });
    settle();
    EXPECT_EQ(mail.read().display().work_end, 1140);

    const auto& page = *f.state().options->signature_page;
    std::optional<std::string> made;
    page.update([&](options::signatures::SignaturePage& p,
                    options::signatures::SignaturePage::Ctx& ctx) {
        p.create_signature(false, ctx);
        // Two signatures are made and the second becomes the default, so a module that simply took
        // the first would be noticed.
        made = p.create_signature(false, ctx);
        p.set_default(options::DefaultSignature::New, made, ctx);
    });
    settle();
    // The signatures are kept by account, so the page's current account is the key to look under.
    const std::string account = *page.read().account();
    ASSERT_TRUE(made);
    // Asserted before at() is called, which throws for a key that is not there.
    ASSERT_TRUE(mail.read().display().signatures->contains(account));
    EXPECT_EQ(mail.read().display().signatures->at(account).default_new, made);
}

} // namespace
} // namespace ostrel::shell
