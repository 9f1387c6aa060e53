// The reminders panel offscreen over the real calendar store on a virtual clock: the relative
// time of an entry in both languages, the entries and their buttons, snooze, dismiss and open
// by real clicks, and the panel hidden while the desktop shows the reminders.
#include "reminders_fixture.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/reminder_popup.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

using namespace reminders_test;
namespace kit = ui_kit::widgets;
using ostrel_calendar_ui::reminder_popup::RemindersPanel;
using Strings = std::vector<std::string>;

// The chosen language outlives the calling test, so tests that switch to English go back to German
// at the end. A failed ASSERT here leaves this helper, not the test that called it.
void use_language(const char* language) {
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(CalendarReminderDetail, TheTimeToTheStartInBothLanguagesThenTheLocation) {
    struct Row {
        const char* language;
        int hour, minute;
        const char* location;
        const char* text;
    };
    // The start is fixed at 10:00 and the clock varies around it: 9:58 gives "in 2 Minuten", 10:02
    // gives "vor 2 Minuten". The rows one minute away check the singular, and the rows with an
    // empty location check that no separator is left behind.
    const Row rows[] = {
        {"de", 9, 58, "", "in 2 Minuten"},
        {"de", 9, 59, "", "in 1 Minute"},
        {"de", 10, 0, "", "jetzt"},
        {"de", 10, 2, "", "vor 2 Minuten"},
        {"de", 10, 0, "Raum 1", "jetzt · Raum 1"},
        {"en", 9, 58, "", "in 2 minutes"},
        {"en", 10, 0, "", "now"},
        {"en", 10, 2, "Room 1", "2 minutes ago · Room 1"},
        {"en", 10, 1, "", "1 minute ago"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        use_language(row.language);
        // Start and location are the two fields this text is checked against; the current time is
        // passed in, so no module or clock is needed.
        model::reminders::Reminder r;
        r.start = at(2026, 3, 25, 10, 0);
        r.location = row.location;
        EXPECT_EQ(ostrel_calendar_ui::reminder_popup::detail_text(
                      r, at(2026, 3, 25, row.hour, row.minute)),
                  row.text);
    }
    use_language("de");
}

// Two events at 10:00, each with a reminder 15 minutes before, in a world whose clock stands at
// 9:00. Nothing is due until a test moves the clock to 9:45 or later.
struct Panel {
    // False makes the world use the running application instead of a headless one. Declared before
    // host so that it is destroyed after it: host deletes the panel while the module the panel was
    // built on still exists.
    World w{false};
    QWidget host;
    RemindersPanel* panel = nullptr;

    Panel() {
        w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M", false, "Raum 1"));
        w.add(event_json("Zweite", "2026-03-25T10:00:00", "PT30M", "-PT15M"));
        // The sync pass fills the store before start() builds the module over it, and the module
        // has to exist before the panel is given a reference to it.
        w.pass();
        w.start();
        auto* layout = new QVBoxLayout(&host);
        panel = new RemindersPanel(*w.module, &host);
        layout->addWidget(panel);
        layout->addStretch(1);
        host.resize(360, 600);
        host.show();
        kit::testing::run_pending();
    }
    QWidget* find(const std::string& id) {
        return kit::testing::find(panel, ui_kit::ElementId(id));
    }
    // A missing or non-button widget yields a text such as "<reminder-open-1 missing>", so the
    // comparison fails with a readable message instead of dereferencing null.
    std::string label(const std::string& id) {
        auto* button = qobject_cast<QAbstractButton*>(find(id));
        return button ? button->text().toStdString() : "<" + id + " missing>";
    }
    // The visible texts of the labels, in order.
    Strings texts() {
        // Visibility is asked relative to the panel, so a hidden panel does not by itself hide its
        // labels from this list.
        Strings out;
        for (auto* l : panel->findChildren<QLabel*>())
            if (l->isVisibleTo(panel))
                out.push_back(l->text().toStdString());
        return out;
    }
    // Goes through Qt's mouse events rather than calling the module. Pending work runs afterwards
    // so that callers see the panel as it is after the change.
    void click(const std::string& id) {
        QWidget* target = find(id);
        ASSERT_TRUE(target) << id;
        ASSERT_TRUE(target->isVisible()) << id;
        QTest::mouseClick(target, Qt::LeftButton);
        kit::testing::run_pending();
    }
    // The day is fixed to 25 March. The tick changes the module's state; running pending work then
    // lets the panel follow it.
    void at_time(int hour, int minute) {
        w.at_time(25, hour, minute);
        kit::testing::run_pending();
    }
};

TEST(CalendarRemindersPanel, EntriesWithTheirButtonsAndSnoozeDismissOpenByClicks) {
    Panel p;
    // It is 9:00 and both reminders start at 9:45, so the panel has nothing to show.
    EXPECT_FALSE(p.panel->isVisible());
    p.at_time(9, 50);
    ASSERT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.panel->objectName(), "calendar-reminders");
    // The heading comes first, then title and detail per entry. At 9:50 the 10:00 start is ten
    // minutes away, and "Zweite" has no location to append.
    EXPECT_EQ(p.texts(), (Strings{"Erinnerungen", "Besprechung", "in 10 Minuten · Raum 1", "Zweite",
                                  "in 10 Minuten"}));
    EXPECT_TRUE(p.find("calendar-reminders-title"));
    EXPECT_EQ(p.label("reminder-open-0"), "Termin öffnen");
    // The ids hold the entry's position and then the snooze minutes, so "reminder-snooze-1-15" is
    // the second entry snoozed for 15 minutes.
    EXPECT_EQ(p.label("reminder-snooze-0-5"), "Erneut erinnern in 5 Minuten");
    EXPECT_EQ(p.label("reminder-snooze-1-15"), "Erneut erinnern in 15 Minuten");
    EXPECT_EQ(p.label("reminder-snooze-1-60"), "Erneut erinnern in 60 Minuten");
    EXPECT_EQ(p.label("reminder-dismiss-1"), "Schließen");

    p.click("reminder-snooze-0-5");
    EXPECT_EQ(p.w.due_titles(), Strings{"Zweite"});
    // With the first entry gone, "Zweite" moves up to position 0, so the ids ending in 1 disappear
    // and the next click uses "reminder-dismiss-0".
    EXPECT_EQ(p.texts(), (Strings{"Erinnerungen", "Zweite", "in 10 Minuten"}));
    EXPECT_FALSE(p.find("reminder-open-1"));

    // Read before the click, because dismissing empties the due list this id comes from.
    const std::string second = p.w.state().due()[0].event_id;
    p.click("reminder-dismiss-0");
    EXPECT_TRUE(p.w.state().due().empty());
    EXPECT_FALSE(p.panel->isVisible());
    // The acknowledgement is in the local store at once, without another sync pass.
    EXPECT_TRUE(p.w.store->event(second)->alert_acknowledged);

    // Snoozed at 9:50 for five minutes, "Besprechung" returns at 9:55. "Zweite" was dismissed and
    // stays away.
    p.at_time(9, 55);
    ASSERT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.texts(), (Strings{"Erinnerungen", "Besprechung", "in 5 Minuten · Raum 1"}));
    const std::string first = p.w.state().due()[0].event_id;
    p.click("reminder-open-0");
    ASSERT_EQ(p.w.opener->opened.size(), 1u);
    EXPECT_EQ(p.w.opener->opened[0].event->id, first);
    // Opening also dismisses the reminder, which leaves the panel empty and therefore hidden.
    EXPECT_FALSE(p.panel->isVisible());
}

TEST(CalendarRemindersPanel, HiddenWhileTheDesktopShowsThemYetTheyAreAnnounced) {
    Panel p;
    // Switched off before the first tick, so that both reminders become due while the panel may
    // not show them.
    p.w.act([](CalendarModule& m, auto& ctx) { m.set_show_reminders(false, ctx); });
    p.at_time(9, 50);
    EXPECT_EQ(p.w.due_titles(), (Strings{"Besprechung", "Zweite"}));
    // Reminders that become due at the same tick share one announcement with two notices.
    ASSERT_EQ(p.w.announced.size(), 1u);
    EXPECT_EQ(p.w.announced[0].notices.size(), 2u);
    EXPECT_FALSE(p.panel->isVisible());
    // No tick follows: the panel shows what is already due, and the announcement count stays at
    // one.
    p.w.act([](CalendarModule& m, auto& ctx) { m.set_show_reminders(true, ctx); });
    kit::testing::run_pending();
    EXPECT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.w.announced.size(), 1u);
}

TEST(CalendarRemindersPanel, ATitleAndLocationThatLookLikeMarkupShowAsWritten) {
    const std::string hostile = kit::testing::hostile_text();
    // Declared before host for the same teardown order as in Panel. Title and location carry the
    // same text, so both labels of the entry are checked.
    World w{false};
    w.add(event_json(hostile.c_str(), "2026-03-25T10:00:00", "PT1H", "-PT15M", false,
                     hostile.c_str()));
    w.pass();
    w.start();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new RemindersPanel(*w.module, &host);
    layout->addWidget(panel);
    host.resize(360, 600);
    host.show();
    w.at_time(25, 9, 50);
    kit::testing::run_pending();
    ASSERT_TRUE(panel->isVisible());
    Strings shown;
    for (auto* l : panel->findChildren<QLabel*>())
        shown.push_back(l->text().toStdString());
    EXPECT_EQ(shown, (Strings{"Erinnerungen", hostile, "in 10 Minuten · " + hostile}));
    for (const char* marker : {"<b></b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(panel, marker), Strings()) << marker;
}

TEST(CalendarRemindersPanel, Screenshots) {
    // Without the variable the test is skipped; with it, the images are written to that directory.
    const char* dir = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_SCREENSHOTS to a directory";
    Panel p;
    // Both events have begun and are still running at 10:02, so the images show the "2 minutes
    // ago" form.
    p.at_time(10, 2);
    for (const char* language : {"de", "en"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Language and theme change while the panel is open, so one panel serves all four
            // images.
            use_language(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Work run in one round can queue more, so several rounds pass before the image is
            // taken.
            for (int round = 0; round < 3; ++round)
                kit::testing::run_pending();
            // For German in the light theme this gives "calendar-reminders-de-light.png".
            const std::string name =
                std::string(dir) + "/calendar-reminders-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(kit::testing::grab(&p.host, 1).save(QString::fromStdString(name)));
        }
    }
    // The theme belongs to the shared application, so it is set back to light for whatever runs
    // next in this process.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    use_language("de");
}

} // namespace
