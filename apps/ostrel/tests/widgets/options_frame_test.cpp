// The options as the shell shows them, over a real "settings.json" under OSTREL_SETTINGS: the
// sections and their order, Back, the theme and language selects, the mail and offline rows and
// the calendar's week selects. A control that leaves the record as it was writes nothing, which
// the file's unchanged modification time shows.
#include "../log_env.hpp"
#include "event_loop.hpp"
#include "language_fixture.hpp"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/main/log.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
using fixtures::Language;
using fixtures::settle;
using std::chrono::file_clock;

// Working days, start and end, after the mail section's own rows.
constexpr std::size_t kWorkRows = 3;

// A null widget fails here, but the assertion leaves only this helper and the calling test goes
// on. Callers can therefore pass `at(id)` unchecked. The event loop runs after the click, so the
// next line sees its result.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

// Popups are top-level widgets in Qt, so the menu is looked for in the application and not under
// the window. The visibility test passes over popups that are closed but still exist. Null means
// no menu is open, which a test may also expect.
kit::MenuPopup* open_menu() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<kit::MenuPopup*>(top); popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}

// The defaulted comparison lets a whole menu be compared in one expectation: order, texts and
// check marks together.
struct MenuEntry {
    std::string text;
    bool checked = false;
    bool operator==(const MenuEntry&) const = default;
};

// Copies texts and check marks out of the actions, so the result stays valid after the menu is
// closed.
std::vector<MenuEntry> entries(kit::MenuPopup* menu) {
    std::vector<MenuEntry> out;
    for (QAction* action : menu->entry_actions())
        out.push_back({action->text().toStdString(), action->isChecked()});
    return out;
}

// The shell over the settings file written from `json`, showing its options in a window.
struct OptionsWindow {
    // Members are destroyed in reverse order: the shell handle goes before the window, both before
    // the settings, and the directory and environment last. Keep that order when adding a member.
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<options::SettingsStore>> settings;
    kit::WindowHandle window;
    std::optional<ui_kit::Handle<Shell>> shell;
    // Set while the window is being built and never deleted by the fixture. Tests use it to reach
    // the module's widget.
    ShellView* view = nullptr;

    // With `start`, the theme is first applied as the launch applies it.
    explicit OptionsWindow(const std::string& json = "{}", bool start = false) {
        // Both variables are set before logging starts and before `settings_path()` is asked for,
        // so neither works with the paths of an earlier fixture.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        env.set("OSTREL_SETTINGS", file().string());
        main::init_logging();
        // The stream is a temporary and closes at the end of this statement. The text is thus on
        // disk before `load_from` reads it below.
        std::ofstream(file()) << json;
        auto& app = ui_kit::App::current();
        memory = app.make<ui_memory::UiMemory>(ui_memory::UiMemory::load_from(std::nullopt));
        // The fallback "de" applies only when no current language is set. Tests that declare a
        // `Language` first decide the regional format as well.
        settings = app.make<options::SettingsStore>(options::SettingsStore::load_from(
            options::settings_path(), ostrel_i18n::FormatSettings::from_locale_tag(
                                          ostrel_i18n::current_language().value_or("de"))));
        // Needs the loaded record, and comes before the window opens so that the window and the
        // shell start out with the applied theme.
        if (start)
            settings_follow::apply_initial_theme(app, settings->read().settings);
        window = kit::open_window({"velkMail", 1000, 700});
        // No mail source, engine or opener is passed. Tests that need the offline rows put their
        // own functions into the shell through `change`.
        shell = Shell::create(ShellInputs{.mail_source = nullptr,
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
                                          .picture_senders = std::nullopt},
                              window, app);
        (void)window.update([&](kit::Window& w) {
            // The view takes the shell's handle, so the shell has to be created before the window
            // gets its content.
            view = new ShellView(*shell, window);
            w.root().set_content(view);
        });
        // Lets the window settle with the module in it before the options are opened over it, so
        // Back has a module to return to.
        settle();
        open_options(shell->downgrade(), window);
        settle();
    }
    ~OptionsWindow() {
        // A loop, because closing one popup can leave another one active beneath it. A test that
        // stops at a failed assertion may leave a menu open, which would otherwise be found by the
        // next test's `open_menu`.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // A window that is already closed is left alone, as `window()` is asked for only while the
        // handle is open.
        if (window.is_open())
            window.window()->close();
        // The destructor's body runs before the members go, so events still waiting are handled
        // while the shell, the settings and the directory exist.
        settle();
    }

    std::filesystem::path file() const { return dir.path() / "settings.json"; }
    // Reads the disk and not the store, so a test can tell a saved choice from one that is only
    // held in memory.
    std::string text() const { return ostrel_test::read_file(file()); }
    // Dates the file back, so that any later write shows in its modification time.
    file_clock::time_point age_file() const {
        // An hour is far more than the step of any file clock. Without it, a write soon after the
        // previous one could get the same time and go unnoticed.
        const auto old = file_clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(file(), old);
        // Read back instead of returning `old`, since the file system may round the time it stores
        // and a later comparison with `mtime` would then fail without a write.
        return std::filesystem::last_write_time(file());
    }
    file_clock::time_point mtime() const { return std::filesystem::last_write_time(file()); }

    // Applies `fn` to the shell, notifies its observers and lets the event loop run. Setting a
    // field without the notification would leave the page as it was.
    template <class F> void change(F&& fn) {
        shell->update([&](Shell& s, Shell::Ctx& ctx) {
            fn(s);
            ctx.notify();
        });
        settle();
    }
    void show(const std::string& section) {
        // Dereferences `options`, so the options must be open. The constructor opens them; after
        // Back this must not be relied on.
        change([&](Shell& s) { s.options->section = section; });
    }
    // Null when the window has no such element, which tests use to show that a control is gone.
    QWidget* at(const std::string& id) const {
        return kit::testing::find(window.window(), ui_kit::ElementId(id));
    }
    // Null for a missing element and also for a widget of another class, so switches are fetched
    // with `at` and cast to `QAbstractButton` instead.
    kit::Button* button(const std::string& id) const { return qobject_cast<kit::Button*>(at(id)); }
    std::vector<std::string> navigation() const {
        std::vector<std::string> out;
        // Counts up from 0 until an index is not found, so the entries must be numbered without
        // gaps. With five sections, the lookup of index 5 ends the loop.
        for (std::size_t i = 0;; ++i) {
            QWidget* entry =
                kit::testing::find(window.window(), ui_kit::ElementId("settings-section", i));
            if (!entry)
                return out;
            out.push_back(entry->accessibleName().toStdString());
        }
    }
    // Label and caption of each row of the shown section.
    std::vector<std::pair<std::string, std::string>> rows() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0;; ++i) {
            QWidget* row =
                kit::testing::find(window.window(), ui_kit::ElementId("settings-row", i));
            // A hidden row ends the list just as a missing one does. `isVisibleTo` asks about
            // visibility within the window, so the answer does not depend on whether the window
            // itself is on the screen.
            if (!row || !row->isVisibleTo(window.window()))
                return out;
            // The caption is optional: a missing or hidden one gives an empty string. The label is
            // dereferenced unchecked, so each row must have one.
            auto* caption = row->findChild<QLabel*>("settings-row-description");
            out.emplace_back(
                row->findChild<QLabel*>("settings-row-label")->text().toStdString(),
                caption && caption->isVisibleTo(row) ? caption->text().toStdString() : "");
        }
    }
    // Opens the select and picks the entry with `text`.
    void pick(const std::string& id, const std::string& text) {
        // The menu exists only after the select has been clicked, and its entries are read from
        // the open popup.
        click(at(id));
        kit::MenuPopup* menu = open_menu();
        ASSERT_NE(menu, nullptr) << id;
        for (QAction* action : menu->entry_actions()) {
            if (action->text().toStdString() == text) {
                // Triggering the action runs its handler without a mouse position. It does not
                // close the popup as a real click would, so the menu is closed by hand.
                action->trigger();
                menu->close();
                settle();
                return;
            }
        }
        // Even without a match the menu is closed, or the next `open_menu` would find this one.
        ADD_FAILURE() << "no entry " << text << " in " << id;
        menu->close();
        settle();
    }
    std::vector<MenuEntry> menu_of(const std::string& id) {
        click(at(id));
        kit::MenuPopup* menu = open_menu();
        // `ASSERT_NE` cannot be used in a function that returns a value, so the failure is
        // recorded here and an empty list is returned below.
        EXPECT_NE(menu, nullptr) << id;
        if (!menu)
            return {};
        auto out = entries(menu);
        menu->close();
        settle();
        return out;
    }
    kit::Notifications& notices() const { return window.window()->root().notifications(); }
};

TEST(OptionsFrame, SectionsInOrderSignedOutOnlyGeneralAndBackFocusesTheModule) {
    Language german("de");
    OptionsWindow f;
    ASSERT_EQ(f.shell->read().body(), Body::Options);
    EXPECT_EQ(f.navigation(),
              (std::vector<std::string>{"Allgemein", "E-Mail", "Kalender", "Signaturen",
                                        "Datenschutz"}));
    EXPECT_EQ(f.rows()[0], (std::pair<std::string, std::string>{"Sprache",
                                                                "Wirkt nach dem nächsten Start."}));
    EXPECT_EQ(f.rows()[1].first, "Design");

    // Signed out only the general section is left.
    f.change([](Shell& s) { s.sign_in = SignInState::SignedOut; });
    // The change reaches the open page: the navigation shrinks to one entry without the options
    // being opened again, and grows back to five after signing in.
    EXPECT_EQ(f.navigation(), std::vector<std::string>{"Allgemein"});
    EXPECT_EQ(f.at("opt-week-start"), nullptr);
    f.change([](Shell& s) { s.sign_in = SignInState::SignedIn; });
    EXPECT_EQ(f.navigation().size(), 5u);

    // "Zurück" shows the module again, with the keyboard focus in it.
    auto* back = f.button("opt-back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "Zurück");
    // Focus is checked after the click, so the window is asked to become the active one first.
    f.window.window()->activateWindow();
    click(back);
    EXPECT_FALSE(f.shell->read().options_open);
    EXPECT_EQ(f.shell->read().body(), Body::Normal);
    QWidget* module = f.view->module_widget();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isVisible());
    // The window's own `focusWidget()` is used and not the application's, because it names the
    // focused child even if the platform has not activated the window.
    QWidget* focus = f.window.window()->focusWidget();
    // The focus may be on the module or on a widget inside it. `isAncestorOf` is false for the
    // widget itself, hence the separate comparison.
    EXPECT_TRUE(focus != nullptr && (focus == module || module->isAncestorOf(focus)))
        << (focus ? focus->objectName().toStdString() : "none");
}

TEST(OptionsFrame, AStoredWeekdayOutsideTheChoicesShowsAnEmptySelectAndPickingWritesOnce) {
    Language german("de");
    OptionsWindow f(R"({"calendar": {"first_weekday": 3}})");
    // Loading keeps the 3 as it stands; it is neither rejected nor moved to the nearest choice.
    ASSERT_EQ(f.settings->read().settings.calendar.first_weekday, 3);
    f.show("calendar");
    EXPECT_EQ(f.rows(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Erster Tag der Woche", "Wirkt nach dem nächsten Start."},
                  {"Zählung der Kalenderwochen", "Wirkt nach dem nächsten Start."}}));
    // With 3 stored, no choice matches: the select has no text and none of its four entries is
    // checked.
    EXPECT_EQ(f.button("opt-week-start")->text(), "");
    EXPECT_EQ(f.menu_of("opt-week-start"),
              (std::vector<MenuEntry>{{"Wie in der Region üblich", false},
                                      {"Montag", false},
                                      {"Samstag", false},
                                      {"Sonntag", false}}));
    const auto before = f.age_file();
    // Opening the menu wrote nothing.
    EXPECT_EQ(f.mtime(), before);

    f.pick("opt-week-start", "Montag");
    // Monday is stored as 1, and the same number is then looked for in the file's text.
    EXPECT_EQ(f.settings->read().settings.calendar.first_weekday, 1);
    EXPECT_NE(f.text().find("\"first_weekday\": 1"), std::string::npos) << f.text();
    EXPECT_EQ(f.button("opt-week-start")->text(), "Montag");

    // The current choice again writes nothing.
    const auto written = f.age_file();
    f.pick("opt-week-start", "Montag");
    EXPECT_EQ(f.mtime(), written);

    // The week numbering: the region's choice is checked, ISO stores "iso", the region's null.
    EXPECT_EQ(f.menu_of("opt-week-numbering"),
              (std::vector<MenuEntry>{{"Wie in der Region üblich", true},
                                      {"ISO 8601: Woche 1 enthält den ersten Donnerstag", false},
                                      {"Woche 1 enthält den 1. Januar", false}}));
    f.pick("opt-week-numbering", "ISO 8601: Woche 1 enthält den ersten Donnerstag");
    EXPECT_EQ(f.settings->read().settings.calendar.week_numbering, options::WeekNumbering::Iso);
    f.pick("opt-week-numbering", "Wie in der Region üblich");
    // The region's choice is the absence of a value in the record. In the file the key stays and
    // holds null.
    EXPECT_EQ(f.settings->read().settings.calendar.week_numbering, std::nullopt);
    EXPECT_NE(f.text().find("\"week_numbering\": null"), std::string::npos) << f.text();
}

TEST(OptionsTheme, TheEnvironmentsThemeIsShownAndLightSwitchesEveryWindowButNotTheNextStart) {
    Language german("de");
    auto& app = ui_kit::App::current();
    ostrel_test::Env env;
    // Set before the fixture is made, because the theme is applied in its constructor.
    env.set("OSTREL_THEME", "dark");
    {
        OptionsWindow f(R"({"general": {"theme": "light"}})", true);
        EXPECT_EQ(app.theme_mode().read().choice, ui_kit::ThemeMode::Choice::Dark);
        // The shell carries the theme in force, dark, although the record says light. The select
        // shows the shell's value, not the stored one.
        EXPECT_EQ(f.shell->read().theme_choice, options::ThemeChoice::Dark);
        EXPECT_EQ(f.button("opt-theme")->text(), "Dunkel");

        // A second, empty window without a shell, to show that the theme reaches windows other
        // than the one with the options.
        auto other = kit::open_window({"velkMail", 300, 200});
        settle();
        f.pick("opt-theme", "Hell");
        EXPECT_EQ(f.shell->read().theme_choice, options::ThemeChoice::Light);
        EXPECT_EQ(f.button("opt-theme")->text(), "Hell");
        EXPECT_EQ(f.settings->read().settings.general.theme, options::ThemeChoice::Light);
        EXPECT_NE(f.text().find("\"theme\": \"light\""), std::string::npos) << f.text();
        for (kit::Window* window : {f.window.window(), other.window()}) {
            const QImage image = kit::testing::grab(window);
            // Samples the background near the bottom right corner, 4 pixels in from both edges. In
            // a window of 1000 by 700 that is the point (996, 696), and the light theme is
            // expected to be white there.
            EXPECT_EQ(kit::testing::pixel(image, QPointF(window->width() - 4, window->height() - 4))
                          .name(),
                      "#ffffff");
        }
        // The fixture closes only its own window, so this one is closed here.
        other.window()->close();

        // The next start: the environment still wins over the stored "light".
        OptionsWindow next(f.text(), true);
        // `next` started from the text just saved, in a directory of its own, while `f` still
        // exists. It is declared later and so is destroyed first.
        EXPECT_EQ(app.theme_mode().read().choice, ui_kit::ThemeMode::Choice::Dark);
        EXPECT_EQ(next.button("opt-theme")->text(), "Dunkel");
    }
    // The application object is shared with the tests that follow. The variable is removed first,
    // as applying the theme with it still set would give dark again.
    env.set("OSTREL_THEME", std::nullopt);
    settings_follow::apply_initial_theme(app, options::Settings{});
    settle();
}

TEST(OptionsTheme, EnglishIsStoredForTheNextStartAndThePageStaysGerman) {
    Language german("de");
    OptionsWindow f;
    // An empty record has no language of its own, which the select shows as following the system.
    EXPECT_EQ(f.button("opt-language")->text(), "Wie das System");
    EXPECT_EQ(f.menu_of("opt-language"),
              (std::vector<MenuEntry>{
                  {"Wie das System", true}, {"Deutsch", false}, {"English", false}}));
    f.pick("opt-language", "English");
    EXPECT_EQ(f.settings->read().settings.general.language, options::LanguageChoice::En);
    EXPECT_NE(f.text().find("\"language\": \"en\""), std::string::npos) << f.text();
    // Only the record changes. The running language stays "de", so the labels below are still
    // German while the select already names English.
    EXPECT_EQ(ostrel_i18n::current_language(), "de");
    EXPECT_EQ(f.button("opt-language")->text(), "English");
    EXPECT_EQ(f.rows()[0], (std::pair<std::string, std::string>{"Sprache",
                                                                "Wirkt nach dem nächsten Start."}));
    EXPECT_EQ(f.navigation()[0], "Allgemein");
}

TEST(OptionsMail, SwitchesAndReceiptsWriteTheRecordAtOnce) {
    Language german("de");
    OptionsWindow f;
    f.show("mail");
    auto mail_rows = f.rows();
    // The working-time rows follow.
    ASSERT_EQ(mail_rows.size(), 4u + kWorkRows);
    // Cuts off the working-time rows so that the comparison covers only the section's own.
    mail_rows.resize(4);
    EXPECT_EQ(mail_rows, (std::vector<std::pair<std::string, std::string>>{
                            {"Beim Öffnen als gelesen markieren", ""},
                            {"Externe Absender kennzeichnen",
                             "Absender außerhalb Ihrer Organisation werden in der Nachricht "
                             "hervorgehoben. Die internen Domains stehen in „settings.json“."},
                            {"Lesebestätigungen",
                             "Was geschieht, wenn ein Absender eine Lesebestätigung anfordert."},
                            {"Späteres Senden außerhalb der Arbeitszeit vorschlagen", ""}}));
    // The same pointer is read again after each click, so the switch has to be updated in place
    // and not replaced when the record changes.
    auto* external = qobject_cast<QAbstractButton*>(f.at("opt-mark-external"));
    ASSERT_NE(external, nullptr);
    EXPECT_TRUE(external->isChecked());
    auto before = f.age_file();
    click(external);
    EXPECT_FALSE(f.settings->read().settings.mail.mark_external);
    EXPECT_FALSE(external->isChecked());
    EXPECT_NE(f.mtime(), before);
    EXPECT_NE(f.text().find("\"mark_external\": false"), std::string::npos);
    // The file is dated back again, since the first click has just written it. Returning to the
    // value the test began with still counts as a change and is saved.
    before = f.age_file();
    click(external);
    EXPECT_TRUE(f.settings->read().settings.mail.mark_external);
    EXPECT_NE(f.mtime(), before);

    click(f.at("opt-send-later"));
    EXPECT_TRUE(f.settings->read().settings.mail.suggest_send_later);

    EXPECT_EQ(f.menu_of("opt-receipts"), (std::vector<MenuEntry>{{"Immer fragen", true},
                                                                 {"Nie", false},
                                                                 {"Immer", false}}));
    f.pick("opt-receipts", "Nie");
    EXPECT_EQ(f.settings->read().settings.mail.read_receipts, options::ReceiptPolicy::Never);
    before = f.age_file();
    f.pick("opt-receipts", "Nie");
    EXPECT_EQ(f.mtime(), before);
}

TEST(OptionsMail, OfflinePeriodChoicesAndTheOrganisationsFixedPeriod) {
    Language german("de");
    OptionsWindow f(R"({"mail": {"offline_months": 6}})");
    // A free period alone does not bring the storage row; it also needs a function that returns a
    // size. 1,572,864 bytes are 1.5 times 1024 times 1024, shown as "1,5 MB" with a no-break
    // space.
    f.change([](Shell& s) {
        s.offline_lock = options::OfflineFree{};
        s.offline_size = [] { return std::optional<std::uint64_t>(1'572'864); };
    });
    f.show("mail");
    EXPECT_EQ(f.button("opt-offline")->text(), "Letzte 6 Monate");
    // 6 is not one of the fixed periods, so it is added as an entry of its own, after 12 months
    // and before "Alle", and is the checked one.
    EXPECT_EQ(f.menu_of("opt-offline"), (std::vector<MenuEntry>{{"Letzter Monat", false},
                                                                {"Letzte 3 Monate", false},
                                                                {"Letzte 12 Monate", false},
                                                                {"Letzte 6 Monate", true},
                                                                {"Alle", false}}));
    const auto rows = f.rows();
    // The two offline rows stand at indices 4 and 5, between the mail rows and the three
    // working-time rows: nine in all.
    ASSERT_EQ(rows.size(), 6u + kWorkRows);
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string>{
                           "Offline verfügbar",
                           "Wie weit zurück E-Mails und Termine auf diesem Gerät gespeichert "
                           "werden."}));
    EXPECT_EQ(rows[5].first, "Offline-Speicher: 1,5\u00a0MB");
    EXPECT_EQ(f.button("opt-offline-clear")->text(), "Offline-Speicher leeren");
    f.pick("opt-offline", "Alle");
    // Zero months stands for no limit, not for storing nothing. The organisation's fixed period
    // uses the same meaning further down.
    EXPECT_EQ(f.settings->read().settings.mail.offline_months, 0u);
    // 6 is no longer current, so it is no longer offered.
    EXPECT_EQ(f.menu_of("opt-offline").size(), 4u);

    // Fixed by the organisation: an inert button, whatever the file holds.
    f.change([](Shell& s) { s.offline_lock = options::OfflineFixed{0}; });
    auto* fixed = f.button("opt-offline");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->text(), "Alle");
    EXPECT_EQ(f.rows()[4].second, "Von Ihrer Organisation festgelegt");
    const auto before = f.age_file();
    // The button is still there and receives the click, but it opens no menu and leaves the file
    // alone.
    click(fixed);
    EXPECT_EQ(open_menu(), nullptr);
    EXPECT_EQ(f.mtime(), before);

    // Not offered, or no size: the rows go.
    f.change([](Shell& s) { s.offline_size = [] { return std::optional<std::uint64_t>(); }; });
    // An empty size removes only the storage row and its button; the period row stays, giving
    // eight. A size of zero is different and keeps the row, with "0 B".
    EXPECT_EQ(f.rows().size(), 5u + kWorkRows);
    EXPECT_EQ(f.at("opt-offline-clear"), nullptr);
    f.change([](Shell& s) { s.offline_lock = options::OfflineNotOffered{}; });
    // When the period is not offered its row goes too, which leaves the seven rows of a shell
    // without offline storage.
    EXPECT_EQ(f.rows().size(), 4u + kWorkRows);
    EXPECT_EQ(f.at("opt-offline"), nullptr);
}

TEST(OptionsMail, ClearingAsksWhileChangesTheServerLacksWouldGoAndCancelKeepsThem) {
    Language german("de");
    OptionsWindow f;
    int clears = 0;
    bool unsent = true;
    std::uint64_t size = 1'572'864;
    f.change([&](Shell& s) {
        s.offline_lock = options::OfflineFree{};
        // The functions read the test's variables by reference, so changing `size` or `unsent`
        // later changes what the page is told without installing them again.
        s.offline_size = [&size] { return std::optional<std::uint64_t>(size); };
        s.offline_unsent = [&unsent] { return unsent; };
        s.clear_offline = [&](const kit::WindowHandle&) {
            ++clears;
            size = 0;
        };
    });
    f.show("mail");
    // Searches afresh on each call, because a dialog that has been answered must not be used
    // again. Null means that no question is open.
    auto prompt = [&] { return f.window.window()->root().findChild<kit::Dialog*>(); };

    click(f.at("opt-offline-clear"));
    kit::Dialog* dialog = prompt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->ok_button()->text(), "Trotzdem leeren");
    EXPECT_EQ(dialog->cancel_button()->text(), "Abbrechen");
    click(dialog->cancel_button());
    // Cancel leaves no trace: the clearing function was not called, no notice appeared and the
    // size is the old one.
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(f.notices().size(), 0u);
    EXPECT_EQ(f.rows()[5].first, "Offline-Speicher: 1,5\u00a0MB");

    click(f.at("opt-offline-clear"));
    ASSERT_NE(prompt(), nullptr);
    click(prompt()->ok_button());
    EXPECT_EQ(clears, 1);
    ASSERT_EQ(f.notices().size(), 1u);
    // `front()` needs at least one notice, which the assertion on the size has just made sure of.
    const kit::Notification* notice = f.notices().find(f.notices().ids().front());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, kit::NotificationKind::Success);
    EXPECT_EQ(notice->text, "Der Offline-Speicher ist geleert.");
    // The clearing function set `size` to 0, so the new label shows that the page asks for the
    // size again after clearing.
    EXPECT_EQ(f.rows()[5].first, "Offline-Speicher: 0\u00a0B");

    // Nothing unsent: cleared at once.
    unsent = false;
    click(f.at("opt-offline-clear"));
    // The count rises from 1 to 2 on the click itself, without a dialog to answer.
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(prompt(), nullptr);
}

// Each section of the options in German and English, light and dark.
TEST(OptionsShots, EverySection) {
    const char* dir = std::getenv("OSTREL_APP_SCREENSHOTS");
    // Skipped unless a directory is named, so an ordinary run writes no pictures.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_APP_SCREENSHOTS to a directory";
    auto& app = ui_kit::App::current();
    for (const char* language : {"de", "en"}) {
        // Declared before the fixture, so the window is built in this language and is gone before
        // the scope ends.
        Language scope(language);
        OptionsWindow f(R"({"mail": {"offline_months": 6}, "calendar": {"first_weekday": 7}})");
        f.change([](Shell& s) {
            s.offline_lock = options::OfflineFree{};
            s.offline_size = [] { return std::optional<std::uint64_t>(1'572'864); };
        });
        for (const char* section : {"general", "mail", "calendar", "privacy"}) {
            f.show(section);
            for (auto choice :
                 {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
                // The theme is set on the application directly and not picked in the select, so
                // the settings record plays no part in it.
                app.theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                    m.choice = choice;
                    ctx.notify();
                });
                settle();
                // The mail section in German and dark gives "options-mail-de-dark.png".
                const std::string name =
                    std::string(dir) + "/options-" + section + "-" + language + "-" +
                    (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
                // `save` does not create the directory. If it is missing, the result is false and
                // the expectation fails.
                EXPECT_TRUE(
                    kit::testing::grab(f.window.window(), 1).save(QString::fromStdString(name)));
            }
        }
    }
    // The loops end on dark, and the theme belongs to the whole application, so it is put to the
    // system's choice for the tests that follow.
    app.theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::System;
        ctx.notify();
    });
    settle();
}

} // namespace
} // namespace ostrel::shell
