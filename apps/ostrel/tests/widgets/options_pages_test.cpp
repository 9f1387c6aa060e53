// The working-time rows and the privacy section as the options view places them: the rows each
// builds, what a click or a typed time stores in "settings.json", and what is left unwritten.
#include "../log_env.hpp"
#include "language_fixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <cstdlib>
#include <ui_kit/theme.hpp>
#include <QTest>
#include <gtest/gtest.h>
#include <ostrel/platform/section.hpp>
#include <QVBoxLayout>
#include <ostrel/shell/options/privacy.hpp>
#include <ostrel/shell/options/worktime_page.hpp>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <ostrel_ui/toggle_chips/toggle_chips.hpp>
#include <sys/stat.h>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>

namespace ostrel::shell::options {
namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;
namespace tf = scheduler::views::time_field;
using ostrel_test::read_file;

// The three vectors run in parallel: index i in each belongs to the same labelled row. The
// controls are plain pointers without ownership, so they are good only as long as the widgets
// live.
struct Labels {
    std::vector<std::string> labels;
    std::vector<std::optional<std::string>> captions;
    std::vector<QWidget*> controls;
};

// Rows whose content is another alternative of the variant are skipped, so an index counts
// labelled rows and can differ from the index in section.rows.
Labels labels_of(const sv::SettingsSection& section) {
    Labels out;
    for (const sv::SettingsRow& row : section.rows)
        if (const auto* item = std::get_if<sv::SettingsRow::Labelled>(&row.content)) {
            out.labels.push_back(item->label);
            out.captions.push_back(item->description);
            out.controls.push_back(item->control.data());
        }
    return out;
}

class OptionsPages : public ::testing::Test {
protected:
    // The expected texts below are German, so the language has to be set before a test fills its
    // first section. As the first member it is also destroyed last.
    ostrel::fixtures::Language german{"de"};
    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    std::filesystem::path path() const { return dir.path() / "settings.json"; }
    // With an empty text no file is written and the store starts from its defaults. Otherwise the
    // text must be on disk before load_from runs: the stream is a temporary, so it is flushed and
    // closed at the end of its own statement.
    ui_kit::Handle<SettingsStore> store(const std::string& text = "") {
        if (!text.empty())
            std::ofstream(path(), std::ios::binary) << text;
        return ui_kit::App::current().make<SettingsStore>(SettingsStore::load_from(
            path(), ostrel_i18n::FormatSettings::from_locale_tag("de")));
    }
    // The struct is zeroed first, so a file that does not exist yields a zero time instead of
    // leftover memory.
    timespec mtime() const {
        struct stat st {};
        ::stat(path().c_str(), &st);
        return st.st_mtim;
    }
    // Selecting everything first makes the keys replace the old time instead of adding to it.
    // Return ends the entry, and the queued work runs before the caller looks at the page, the
    // store or the file.
    static void type(tf::TimeField* field, const char* text) {
        field->input()->setFocus();
        field->input()->selectAll();
        QTest::keyClicks(field->input(), text);
        QTest::keyClick(field->input(), Qt::Key_Return);
        kit::testing::run_pending();
    }
};

TEST_F(OptionsPages, WorkingDaysFollowTheWeekAndStoreASortedList) {
    auto settings = store();
    auto page = worktime::WorkTimePage::create(ui_kit::App::current(), settings);
    worktime::WorkTimeRows rows(page, {});
    sv::SettingsSection section("mail", "Mail", ostrel_ui::icons::AppIcon::Mail);
    rows.fill(section);
    const Labels labels = labels_of(section);
    ASSERT_EQ(labels.labels, (std::vector<std::string>{"Arbeitstage", "Beginn der Arbeitszeit",
                                                       "Ende der Arbeitszeit"}));
    // The cast is not checked at run time. It relies on the order of rows asserted just above, and
    // the object name then confirms that the first control is the expected one.
    auto* chips = static_cast<ostrel_ui::toggle_chips::ToggleChipsWidget*>(labels.controls[0]);
    EXPECT_EQ(chips->objectName(), "opt-work-days");
    // Joining the seven texts into one string checks wording and order in a single comparison. The
    // separator goes before each chip but the first.
    std::string shown;
    for (std::size_t i = 0; i < 7; ++i) {
        shown += (i ? " " : "") + chips->chip(i)->text().toStdString();
        // Without a stored list the default is Monday to Friday, so chips 0 to 4 are checked and 5
        // and 6 are not.
        EXPECT_EQ(chips->chip(i)->isChecked(), i < 5) << i;
    }
    EXPECT_EQ(shown, "Mo Di Mi Do Fr Sa So");
    // Chip 5 is "Sa" while the week starts on Monday. Days are stored as numbers with Monday as 1,
    // so the click adds 6 to 1 to 5.
    QTest::mouseClick(chips->chip(5), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(settings.read().settings.mail.work_days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    // The store's value alone would only show the change in memory; this looks for the key in the
    // file as well.
    EXPECT_NE(read_file(path()).find("\"work_days\""), std::string::npos);

    // A week that starts on Sunday shows Sunday first; the stored list stays sorted.
    settings.update([](SettingsStore& s, SettingsStore::Context& ctx) {
        s.update(ctx, [](Settings& st) { st.calendar.first_weekday = 7; });
    });
    // Filling again is what brings the new week start into the rows. The chips pointer from the
    // first fill is used on, so the rows must keep the same widget from one fill to the next.
    sv::SettingsSection again("mail", "Mail", ostrel_ui::icons::AppIcon::Mail);
    rows.fill(again);
    EXPECT_EQ(chips->chip(0)->text().toStdString(), "So");
    // Chip 0 now stands for Sunday, day 7. The expected list has 7 at its end although the chip
    // comes first, so the stored order does not depend on the order shown.
    QTest::mouseClick(chips->chip(0), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(settings.read().settings.mail.work_days,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(OptionsPages, WorkingHoursAreStoredOnlyInOrder) {
    auto settings = store();
    auto page = worktime::WorkTimePage::create(ui_kit::App::current(), settings);
    // Counts the calls of the callback given to the rows, which asks the owner to fill its section
    // again.
    int rerenders = 0;
    worktime::WorkTimeRows rows(page, [&] { ++rerenders; });
    sv::SettingsSection section("mail", "Mail", ostrel_ui::icons::AppIcon::Mail);
    rows.fill(section);
    auto* start = static_cast<tf::TimeField*>(labels_of(section).controls[1]);
    auto* end = static_cast<tf::TimeField*>(labels_of(section).controls[2]);
    // The typing helper needs keyboard focus, so the two fields are put into an open window.
    // Adding them to the layout makes the box their parent.
    kit::WindowOptions options;
    auto window = kit::open_window(options, [&](kit::Root&) -> QWidget* {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(start);
        layout->addWidget(end);
        return box;
    });
    kit::testing::run_pending();

    // Saving a pair first gives a file to compare against.
    type(start, "09:00");
    const std::string before = read_file(path());
    // An empty text would make the later comparison with the file meaningless, so the test stops
    // here if nothing was saved.
    ASSERT_FALSE(before.empty());
    const timespec stamp = mtime();

    // The end has not been touched yet. Its default lies after 09:00, which is why the first pair
    // was saved, but not after 18:00, so this start puts the pair out of order.
    type(start, "18:00");
    EXPECT_TRUE(page.read().order_error());
    // The total is one: the valid start typed before caused no call, and the rejected one caused a
    // single call.
    EXPECT_EQ(rerenders, 1);
    // The caption is set when a section is filled, so the error shows up only in a section filled
    // after it arose. Index 2 is the row for the end.
    sv::SettingsSection wrong("mail", "Mail", ostrel_ui::icons::AppIcon::Mail);
    rows.fill(wrong);
    EXPECT_EQ(labels_of(wrong).captions[2], "Das Ende muss nach dem Beginn liegen.");
    // Equal text would not reveal a file rewritten with the same content, so the modification time
    // is compared too.
    EXPECT_EQ(read_file(path()), before);
    EXPECT_EQ(mtime().tv_nsec, stamp.tv_nsec);

    // The page has kept the unsaved start of 18:00, and an end of 19:00 makes the pair valid. Both
    // values are then stored together as minutes since midnight: 18 * 60 = 1080 and 19 * 60 =
    // 1140.
    type(end, "19:00");
    EXPECT_FALSE(page.read().order_error());
    EXPECT_EQ(settings.read().settings.mail.work_start, 1080);
    EXPECT_EQ(settings.read().settings.mail.work_end, 1140);
    sv::SettingsSection right("mail", "Mail", ostrel_ui::icons::AppIcon::Mail);
    rows.fill(right);
    EXPECT_EQ(labels_of(right).captions[2], std::nullopt);

    // A text that is no time is turned down by the field with its own message, and the stored end
    // stays at 1140.
    type(end, "25:99");
    EXPECT_EQ(end->message()->text().toStdString(), "Das ist keine Uhrzeit.");
    EXPECT_EQ(settings.read().settings.mail.work_end, 1140);
    window.window()->close();
}

TEST_F(OptionsPages, PrivacyRowsFollowTheSwitchAndTheLists) {
    auto settings = store();
    auto page = ui_kit::App::current().make<mapi::MapiPage>(settings);
    // A single account is given on purpose: the list of rows expected further down has no row for
    // choosing one.
    page.update([](mapi::MapiPage& p, mapi::MapiPage::Ctx& ctx) {
        p.set_accounts({{"1", "anna@example.org", "", "anna@example.org"}}, ctx);
    });
    mapi::PrivacyRows rows(page);
    sv::SettingsSection off("privacy", "Datenschutz", ostrel_ui::icons::AppIcon::Lock);
    rows.fill(off);
    EXPECT_EQ(labels_of(off).labels,
              (std::vector<std::string>{"Fremden Programmen Lesezugriff erlauben (Simple MAPI)",
                                        "Protokoll der Zugriffe"}));
    // The switch is the first row whether access is on or off, so index 0 is right in both states.
    auto* read = static_cast<platform::SwitchButton*>(labels_of(off).controls[0]);
    EXPECT_EQ(read->objectName(), "opt-mapi-read");
    QTest::mouseClick(read, Qt::LeftButton, {}, read->rect().center());
    kit::testing::run_pending();
    // Everything below needs access to be on, so the test ends here if the click did not reach the
    // store.
    ASSERT_TRUE(settings.read().settings.mapi.read_access);

    // On, one account and none stored: no account row.
    sv::SettingsSection on("privacy", "Datenschutz", ostrel_ui::icons::AppIcon::Lock);
    // The set of rows depends on the setting at the time of the fill, so a fresh section is needed
    // after the switch has changed. Two rows become four.
    rows.fill(on);
    EXPECT_EQ(labels_of(on).labels,
              (std::vector<std::string>{"Fremden Programmen Lesezugriff erlauben (Simple MAPI)",
                                        "Bei Programmen außerhalb der Liste nachfragen",
                                        "Freigegebene Programme", "Protokoll der Zugriffe"}));
    // The lists are not labelled rows. They sit together in the one extra widget, where they are
    // looked up by object name.
    ASSERT_EQ(on.extra.size(), 1U);
    auto* allowed = on.extra[0]->findChild<ostrel_ui::managed_list::ManagedListWidget*>("opt-mapi-list");
    ASSERT_NE(allowed, nullptr);
    // This test opens no window, so isVisible() would be false for every widget here. isHidden()
    // still tells whether the list itself was hidden.
    EXPECT_FALSE(allowed->isHidden());
    bool empty_shown = false;
    for (auto* label : allowed->findChildren<QLabel*>())
        empty_shown |= label->text() == "Keine Programme freigegeben.";
    EXPECT_TRUE(empty_shown);

    // The log button: shown empty without a path, then hidden again.
    env.set("OSTREL_MAPI_LOG", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    env.set("XDG_STATE_HOME", std::nullopt);
    // The log row comes last with access on or off, so back() finds it without counting the rows
    // before it.
    auto* log_button = static_cast<kit::Button*>(labels_of(on).controls.back());
    EXPECT_EQ(log_button->objectName(), "opt-mapi-log");
    EXPECT_EQ(log_button->text().toStdString(), "Anzeigen");
    QTest::mouseClick(log_button, Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(log_button->text().toStdString(), "Ausblenden");
    auto* log = on.extra[0]->findChild<ostrel_ui::managed_list::ManagedListWidget*>("opt-mapi-log-list");
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isHidden());
    bool no_access = false;
    for (auto* label : log->findChildren<QLabel*>())
        no_access |= label->text() == "Noch keine Zugriffe.";
    EXPECT_TRUE(no_access);
    // No section is filled between the two clicks: the button's text and the list's visibility
    // follow the page by themselves.
    QTest::mouseClick(log_button, Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(log_button->text().toStdString(), "Anzeigen");
    EXPECT_TRUE(log->isHidden());
}

// An assistive tool toggles a switch without a click; the setting takes the state it set, on and
// off again.
TEST_F(OptionsPages, AScreenReadersToggleStoresTheStateTheSwitchWasGiven) {
    auto settings = store();
    auto page = ui_kit::App::current().make<mapi::MapiPage>(settings);
    mapi::PrivacyRows rows(page);
    sv::SettingsSection section("privacy", "Datenschutz", ostrel_ui::icons::AppIcon::Lock);
    rows.fill(section);
    auto* read = static_cast<platform::SwitchButton*>(labels_of(section).controls[0]);
    ASSERT_EQ(read->objectName(), "opt-mapi-read");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(read);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // Access is off at the start, so the first toggle must store true and the second false.
    // Comparing both the setting and the switch catches the two drifting apart.
    for (bool expected : {true, false}) {
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        kit::testing::run_pending();
        EXPECT_EQ(settings.read().settings.mapi.read_access, expected);
        EXPECT_EQ(read->isChecked(), expected);
        // Filling after each toggle does what a render would do. The next round uses the same
        // switch, so a fill must neither replace it nor put back an older state.
        sv::SettingsSection again("privacy", "Datenschutz", ostrel_ui::icons::AppIcon::Lock);
        rows.fill(again);
    }
}

TEST_F(OptionsPages, Screenshots) {
    const char* out = std::getenv("OSTREL_APP_SCREENSHOTS");
    if (!out)
        GTEST_SKIP() << "set OSTREL_APP_SCREENSHOTS to a directory";
    // The stored account is in neither of the accounts set below, so the pictures show a choice
    // that is no longer available. In the raw strings the two backslashes stay as they are and
    // form one JSON escape for a single backslash.
    auto settings = store(R"({"mapi": {"read_access": true, "account": "alt@example.org", )"
                          R"("allowed": [{"path": "/usr/bin/thunderbird", "publisher": "Mozilla"},)"
                          R"( {"path": "C:\\Tools\\report.exe", "account": "anna@example.org"}]}})");
    const auto log = dir.path() / "mapi-access.log";
    // The log holds one JSON object per line. One entry is allowed and one is refused with a
    // reason, so both kinds appear in the pictures.
    std::ofstream(log, std::ios::binary)
        << R"({"time": "2026-03-01T09:15:00Z", "program": "/usr/bin/thunderbird", "publisher": )"
           R"("Mozilla", "function": "MAPIReadMail", "count": 12, "allowed": true})" "\n"
        << R"({"time": "2026-03-01T10:30:00Z", "program": "C:\\Tools\\report.exe", )"
           R"("function": "MAPISaveMail", "count": 1, "allowed": false, "reason": )"
           R"("account-unavailable", "account": "alt@example.org"})" "\n";
    // The path must be set before toggle_log below opens the log.
    env.set("OSTREL_MAPI_LOG", log.string());
    auto mapi_page = ui_kit::App::current().make<mapi::MapiPage>(settings);
    mapi_page.update([](mapi::MapiPage& p, mapi::MapiPage::Ctx& ctx) {
        p.set_accounts({{"1", "Anna Berg <anna@example.org>", "Anna Berg", "anna@example.org"},
                        {"2", "team@example.org", "", "team@example.org"}},
                       ctx);
        p.toggle_log(ctx);
    });
    // Lets the work queued by opening the log finish before the first picture is taken.
    ui_kit::App::current().manual().run_until_idle();
    auto work_page = worktime::WorkTimePage::create(ui_kit::App::current(), settings);
    mapi::PrivacyRows privacy(mapi_page);
    worktime::WorkTimeRows work(work_page, {});
    auto window = kit::open_window({"velkMail", 1000, 900}, [&](kit::Root&) -> QWidget* {
        return new sv::SettingsViewWidget(sv::SettingsView(ui_kit::ElementId("opt-sections")));
    });
    auto* shown = window.window()->findChild<sv::SettingsViewWidget*>();
    ASSERT_NE(shown, nullptr);
    for (const char* language : {"en", "de"}) {
        // Labels are translated when a section is filled, so the language must be in force before
        // the fills below. The object lives for one pass of the loop.
        ostrel::fixtures::Language use(language);
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Two languages, two themes and two sections give eight pictures, with names such as
            // "optpages-mail-en-light.png".
            for (const char* section : {"mail", "privacy"}) {
                sv::SettingsView value(ui_kit::ElementId("opt-sections"));
                sv::SettingsSection mail("mail", ostrel_i18n::tr("shell-module-mail"),
                                         ostrel_ui::icons::AppIcon::Mail);
                work.fill(mail);
                sv::SettingsSection lock("privacy", ostrel_i18n::tr("options-mapi"),
                                         ostrel_ui::icons::AppIcon::Lock);
                privacy.fill(lock);
                value.section(std::move(mail)).section(std::move(lock)).with_selected(section);
                shown->apply(value);
                // Applying a view can queue work that in turn queues more, such as showing and
                // laying out new widgets, so the event loop gets several turns before the grab.
                for (int round = 0; round < 3; ++round)
                    kit::testing::run_pending();
                const std::string name = std::string(out) + "/optpages-" + section + "-" + language +
                                         "-" +
                                         (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") +
                                         ".png";
                EXPECT_TRUE(kit::testing::grab(window.window(), 1).save(QString::fromStdString(name)));
            }
        }
    }
    // The theme belongs to the application, not to this test, so it is set back for the tests that
    // run after it.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    window.window()->close();
}

} // namespace
} // namespace ostrel::shell::options
