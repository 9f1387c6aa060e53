// The automatic reply on a virtual clock in Europe/Berlin: its state line, the backstage
// section, what the dialog opens with, the record the fields make and what keeps it from being
// saved, the dialog in a window (width, focus, Save closing only an accepted form, Cancel), and
// the notice's switch-off.

#include <QAbstractButton>
#include "berlin_clock.hpp"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <date/tz.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <optional>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/vacation.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace vac = ostrel_mail_ui::vacation;
using module_fixture::Mail;
using ostrel_mail_ui::list::CivilDate;
using ostrel_mail_ui::list::DisplaySettings;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;

using berlin_clock::berlin;
using berlin_clock::day;
using berlin_clock::plus;

// Berlin, German formats, the working day the program's settings default to.
DisplaySettings berlin_display() {
    DisplaySettings display;
    // The result of named() is dereferenced unchecked, so the zone has to exist in the database
    // the tests run with.
    display.time_zone = *ostrel_i18n::TimeZone::named("Europe/Berlin");
    display.locale = "de";
    // Minutes after midnight, 08:00 and 17:00. The form takes its default start and end times from
    // these two.
    display.work_start = 480;
    display.work_end = 1020;
    return display;
}

const cs::Instant kJuly20 = berlin(2026, 7, 20, 10, 0);
const cs::Instant kAugust1 = berlin(2026, 8, 1, 9, 0);
const cs::Instant kAugust8 = berlin(2026, 8, 8, 17, 0);

// A bound left as nullopt leaves the period open on that side, and two of them mean no period at
// all. The default text is not blank, so the form treats such a record as a written reply and
// keeps its switch.
cs::Vacation record(std::optional<cs::Instant> from, std::optional<cs::Instant> until, bool enabled,
                    std::string text = "Bin im Urlaub.") {
    return cs::Vacation{from, until, "", std::move(text), enabled};
}

// ---- state line ----------------------------------------------------------------------------

TEST(VacationState, OneTable) {
    module_fixture::use_language("de");
    const DisplaySettings display = berlin_display();
    struct Case {
        const char* name;
        cs::Vacation record;
        cs::Instant now;
        const char* line;
    };
    // The switch is looked at before the period, so a disabled record reads as off even after its
    // end. The start belongs to the period and the end does not: at kAugust8 exactly the reply is
    // over, one second earlier it is on. The fraction counts too, so an end 500 ns after now still
    // leaves it on, though the line shows only 17:00.
    const std::vector<Case> cases = {
        {"off", record(std::nullopt, std::nullopt, false), kJuly20,
         "Aus. Informieren Sie Absender, dass Sie nicht im B\u00fcro sind oder E-Mails nicht "
         "beantworten k\u00f6nnen."},
        {"off wins over an ended period", record(kAugust1, kAugust8, false), plus(kAugust8, 60),
         "Aus. Informieren Sie Absender, dass Sie nicht im B\u00fcro sind oder E-Mails nicht "
         "beantworten k\u00f6nnen."},
        {"on", record(std::nullopt, std::nullopt, true), kJuly20,
         "Ein: Absender erhalten Ihre Abwesenheitsnotiz."},
        {"on inside the period", record(kAugust1, kAugust8, true), plus(kAugust1, 3600),
         "Ein bis Sa 08.08.2026 17:00: Absender erhalten Ihre Abwesenheitsnotiz."},
        {"one second before the end", record(std::nullopt, kAugust8, true), plus(kAugust8, -1),
         "Ein bis Sa 08.08.2026 17:00: Absender erhalten Ihre Abwesenheitsnotiz."},
        {"at the end", record(std::nullopt, kAugust8, true), kAugust8,
         "Aus: Der eingestellte Zeitraum ist vorbei."},
        {"nanoseconds before the end count",
         record(std::nullopt, cs::Instant{kAugust8.seconds, 500}, true), kAugust8,
         "Ein bis Sa 08.08.2026 17:00: Absender erhalten Ihre Abwesenheitsnotiz."},
        {"scheduled", record(kAugust1, kAugust8, true), kJuly20,
         "Geplant von Sa 01.08.2026 09:00 bis Sa 08.08.2026 17:00."},
        {"scheduled without end", record(kAugust1, std::nullopt, true), kJuly20,
         "Geplant ab Sa 01.08.2026 09:00."},
        {"the start itself is on", record(kAugust1, std::nullopt, true), kAugust1,
         "Ein: Absender erhalten Ihre Abwesenheitsnotiz."},
    };
    // The time is an argument here, so this table needs neither a module nor its clock.
    for (const Case& c : cases)
        EXPECT_EQ(vac::vacation_state_text(c.record, c.now, display), c.line) << c.name;

    // Words and formats are set separately: use_language picks the sentence, display.locale the
    // form of date and time. Both have to change for a wholly English line.
    module_fixture::use_language("en");
    DisplaySettings english = display;
    english.locale = "en";
    EXPECT_EQ(vac::vacation_state_text(record(kAugust1, kAugust8, true), kJuly20, english),
              "Scheduled from Sat 8/1/2026 9:00\u202FAM to Sat 8/8/2026 5:00\u202FPM.");
}

// ---- dates and the record ------------------------------------------------------------------

TEST(VacationDates, LocalDateAndTimeJoinInTheDisplayZone) {
    const DisplaySettings display = berlin_display();
    struct Case {
        const char* name;
        CivilDate date;
        std::int32_t minutes;
        // An empty value means that the date and the minute must be refused.
        std::optional<std::int64_t> utc; // seconds since the epoch
    };
    // On 29 March clocks jump from 02:00 to 03:00, so 02:30 does not exist and becomes the moment
    // of the jump, 01:00Z. On 25 October 02:30 comes twice; the first pass is still summer time
    // and gives 00:30Z, an hour before the second. Minutes run from 0 to 1439, so 1440 is refused
    // and not carried into the next day. 23:59 on the last day of 9999 is 22:59Z and still
    // accepted.
    const std::vector<Case> cases = {
        {"summer time", day(2026, 8, 1), 540, 1785567600},   // 2026-08-01T07:00:00Z
        {"winter time", day(2026, 12, 24), 600, 1798102800}, // 2026-12-24T09:00:00Z
        {"the lost hour counts from the change", day(2026, 3, 29), 150, 1774746000},
        {"the repeated hour is its first pass", day(2026, 10, 25), 150, 1792888200},
        {"no 30 February", CivilDate{date::year(2026), date::February, date::day(30)}, 0,
         std::nullopt},
        {"beyond the year 9999", day(10000, 1, 1), 0, std::nullopt},
        {"the year 9999 still", day(9999, 12, 31), 1439, 253402297140},
        {"no minute 1440", day(2026, 8, 1), 1440, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<cs::Instant> at = vac::combine_date_time(display, c.date, c.minutes);
        // Reducing the result to optional seconds lets one comparison cover both the value and the
        // refusal.
        EXPECT_EQ(at ? std::optional(at->seconds) : std::nullopt, c.utc) << c.name;
    }
    // Back again, to the minute.
    EXPECT_EQ(vac::local_moment(display, kAugust8), (vac::LocalMoment{day(2026, 8, 8), 1020}));
    // Settings left at their defaults count as UTC: the same 09:00 lies 7200 seconds after the
    // Berlin result, which is two hours ahead.
    DisplaySettings utc;
    EXPECT_EQ(vac::combine_date_time(utc, day(2026, 8, 1), 540)->seconds, 1785574800);
    DisplaySettings fixed;
    // Five hours behind UTC, 09:00 is 14:00Z, 18000 seconds after the UTC result above.
    fixed.time_zone = ostrel_i18n::TimeZone::fixed(std::chrono::hours(-5));
    EXPECT_EQ(vac::combine_date_time(fixed, day(2026, 8, 1), 540)->seconds, 1785592800);
}

TEST(VacationForm, OpensWithTheRecordOrTheWorkingDayOfTodayAndTomorrow) {
    const DisplaySettings display = berlin_display();
    // Never set up: switched on, no period, today at the working start to tomorrow at its end.
    const vac::FormStart fresh = vac::form_start(cs::Vacation{}, kJuly20, display);
    EXPECT_EQ(fresh.today, day(2026, 7, 20));
    // The record itself is not switched on. Its blank text makes the form propose on.
    EXPECT_TRUE(fresh.enabled);
    EXPECT_FALSE(fresh.period);
    // The start is today's working start even though 08:00 has passed at 10:00; the form does not
    // move it to now.
    EXPECT_EQ(fresh.start, (vac::LocalMoment{day(2026, 7, 20), 480}));
    EXPECT_EQ(fresh.end, (vac::LocalMoment{day(2026, 7, 21), 1020}));

    // Late on the last of a month, in Berlin's date (UTC is still on the 31st at 23:30).
    const vac::FormStart month_end =
        vac::form_start(cs::Vacation{}, berlin(2026, 8, 1, 1, 30), display);
    // 01:30 in Berlin is 23:30 UTC of the day before, so a date taken from UTC would give 31 July
    // here and 1 August as the end.
    EXPECT_EQ(month_end.today, day(2026, 8, 1));
    EXPECT_EQ(month_end.end.date, day(2026, 8, 2));
    const vac::FormStart year_end =
        vac::form_start(cs::Vacation{}, berlin(2026, 12, 31, 12, 0), display);
    // Tomorrow is found by calendar arithmetic, which has to carry over the month and the year.
    EXPECT_EQ(year_end.end.date, day(2027, 1, 1));

    // A written reply keeps its state; its period comes back in local dates and times.
    cs::Vacation written{kAugust1, std::nullopt, "Abwesend", "Bin weg.", false};
    const vac::FormStart kept = vac::form_start(written, kJuly20, display);
    EXPECT_FALSE(kept.enabled);
    // One bound is enough to open with the period checked.
    EXPECT_TRUE(kept.period);
    EXPECT_EQ(kept.start, (vac::LocalMoment{day(2026, 8, 1), 540}));
    // The empty bound gets the default of a fresh form, here even before the start of 1 August.
    // The form opens that way, and the check for an end after the start comes with saving.
    EXPECT_EQ(kept.end, (vac::LocalMoment{day(2026, 7, 21), 1020})) << "no end: tomorrow";
    EXPECT_EQ(kept.subject, "Abwesend");
    EXPECT_EQ(kept.text, "Bin weg.");
    // Only the text changes; the switch stays off and the subject and start remain. So it is the
    // blank text alone that makes a reply count as never written.
    written.text = " \n\t";
    EXPECT_TRUE(vac::form_start(written, kJuly20, display).enabled) << "a blank reply";
}

vac::FieldMoment at(CivilDate date, std::int32_t minutes) {
    // The two false values say that neither the date nor the time was typed unreadably. Tests set
    // date_invalid or time_invalid on a copy for the other cases.
    return vac::FieldMoment{date, false, minutes, false};
}

TEST(VacationForm, WhatKeepsTheRecordFromBeingSaved) {
    module_fixture::use_language("de");
    const DisplaySettings display = berlin_display();
    const cs::Instant now = kJuly20; // 10:00
    const vac::FieldMoment today_nine = at(day(2026, 7, 20), 540);
    const vac::FieldMoment past = at(day(2026, 7, 19), 600);
    struct Case {
        const char* name;
        vac::FormValues values;
        // An empty problem means the form may be saved.
        std::optional<std::string> problem;
    };
    // The subject stays empty in the table because it never decides whether the form is accepted
    // here; its trimming is checked after the loop.
    const auto form = [](bool enabled, bool period, vac::FieldMoment start, vac::FieldMoment end,
                         std::string text) {
        return vac::FormValues{enabled, period, start, end, "", std::move(text)};
    };
    vac::FieldMoment cleared = today_nine;
    // A cleared field has no date but is not marked invalid, whereas typed_badly keeps a date and
    // carries the mark. Either one must stop the save.
    cleared.date.reset();
    vac::FieldMoment typed_badly = today_nine;
    typed_badly.date_invalid = true;
    vac::FieldMoment bad_time = at(day(2026, 8, 8), 1020);
    bad_time.time_invalid = true;
    // Being off lifts the rules on text, order and past, but not the one on readable fields: an
    // unreadable start is a problem even then. With the period unchecked the fields are not looked
    // at, so the same cleared date passes. Minute 599 is 09:59, one minute before now.
    const std::vector<Case> cases = {
        {"switched off, blank, in the past", form(false, true, past, past, ""), std::nullopt},
        {"end at the start",
         form(true, true, at(day(2026, 8, 1), 540), at(day(2026, 8, 1), 540), "Weg."),
         "Das Ende liegt nicht nach dem Beginn."},
        {"end a minute ago", form(true, true, past, at(day(2026, 7, 20), 599), "Weg."),
         "Das Ende liegt in der Vergangenheit."},
        {"the same without the period", form(true, false, past, at(day(2026, 7, 20), 599), "Weg."),
         std::nullopt},
        {"blanks only", form(true, false, past, past, " \n \t"),
         "Geben Sie einen Text f\u00fcr die Antwort ein."},
        {"start date cleared", form(true, true, cleared, at(day(2026, 8, 8), 1020), "Weg."),
         "Datum oder Uhrzeit ist nicht g\u00fcltig."},
        {"start date unreadable", form(false, true, typed_badly, past, "Weg."),
         "Datum oder Uhrzeit ist nicht g\u00fcltig."},
        {"end time unreadable", form(true, true, today_nine, bad_time, "Weg."),
         "Datum oder Uhrzeit ist nicht g\u00fcltig."},
        {"hidden fields are ignored", form(true, false, cleared, bad_time, "Weg."), std::nullopt},
        {"a period ahead",
         form(true, true, at(day(2026, 8, 1), 540), at(day(2026, 8, 8), 1020), "Weg."),
         std::nullopt},
    };
    // record_from yields no record when a date or time in use cannot be read, and form_problem
    // turns that absence into its message. Unreadable fields therefore need no time to compare
    // with.
    for (const Case& c : cases)
        EXPECT_EQ(vac::form_problem(vac::record_from(c.values, display), now), c.problem) << c.name;

    // The period in UTC, the subject trimmed, the text as typed.
    vac::FormValues values =
        form(true, true, at(day(2026, 8, 1), 540), at(day(2026, 8, 8), 1020), "\n  Bin weg.\n\n");
    // The subject loses its outer blanks, while the text keeps its leading and trailing line
    // breaks. A text is tested for being blank but stored as typed.
    values.subject = "  Abwesend \t";
    const std::optional<cs::Vacation> made = vac::record_from(values, display);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, (cs::Vacation{kAugust1, kAugust8, "Abwesend", "\n  Bin weg.\n\n", true}));
    // The fields still hold both moments. Unchecking the period has to drop them, or a hidden date
    // would go into the record.
    values.period = false;
    EXPECT_EQ(vac::record_from(values, display)->from, std::nullopt);
    EXPECT_EQ(vac::record_from(values, display)->until, std::nullopt);
}

// ---- the module's side: backstage, saving, switching off -----------------------------------

// A source that refuses to store the reply.
class Refusing final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // The base is not called, so the wrapped store keeps its record, while reading stays as
    // inherited from RelayStore. A test can thus show a seeded record and have its change refused.
    // The method is const because the module holds its source as a pointer to const.
    cs::R<void> set_vacation(const cs::AccountId&, const cs::Vacation&) const override {
        return std::unexpected(cs::MailSourceError(cs::mail_error::Rejected{}));
    }
};

struct ModuleWindow {
    // Tests seed this store and stored() reads it. It is the module's source only when the
    // constructor gets none; a test that passes its own source and wants stored() has to assign
    // its store here.
    std::shared_ptr<cs::Store> store = Mail{}.store();
    std::optional<ui_kit::Handle<MailModule>> module;
    // The module's clock reads this through a captured this, so a test moves time by assigning it,
    // and the object must not change its address.
    cs::Instant now = kJuly20;
    kit::WindowHandle window;

    // Without a content function the window holds an empty widget, which is enough for the dialog.
    // The notice's tests pass one that builds the module's view.
    explicit ModuleWindow(std::shared_ptr<const cs::MailStore> source = nullptr,
                          QWidget* (*content)(const ui_kit::Handle<MailModule>&) = nullptr) {
        // Set on each construction, so the German texts do not depend on what an earlier test left
        // behind. Another language has to be chosen after the window is built.
        module_fixture::use_language("de");
        module = module_fixture::make_module(source ? source : store, berlin_display());
        module->update(
            [&](MailModule& m, MailModule::Ctx&) { m.set_clock([this] { return now; }); });
        const auto handle = *module;
        window = kit::open_window({"velkMail", 900, 640}, [&](kit::Root&) -> QWidget* {
            return content ? content(handle) : new QWidget;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        // The window's first frame is painted here, so a frame awaited later comes after whatever
        // the test did since.
        EXPECT_TRUE(next_frame());
    }
    ~ModuleWindow() {
        window.window()->close();
        kit::testing::run_pending();
    }

    // Registers one callback and runs the event loop until it has been called. The result is false
    // when the wait gives up, so callers assert it before they look at focus or geometry.
    bool next_frame() {
        bool painted = false;
        (void)window.on_next_frame([&] { painted = true; });
        return wait_for([&] { return painted; });
    }
    // Static, because waits for a closed dialog look at a QPointer and need no window of their
    // own.
    static bool wait_for(const std::function<bool()>& done) {
        return test_support::eventually([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }
    std::vector<std::string> notices() {
        // Tests rely on this handing out just the notices that came since the last call: after one
        // save has been read, a cancelled dialog must yield an empty list.
        return module_fixture::take_notice_texts(window.window()->root().notifications());
    }
    // Account "a" is the one whose record the module shows. The result is empty when the store
    // holds no record, which differs from a record with default values.
    std::optional<cs::Vacation> stored() const { return store->vacation(cs::AccountId("a")); }
};

TEST(VacationBackstage, TheSectionCarriesTheStateAtTheModulesTimeAndNeedsARecord) {
    ModuleWindow w;
    EXPECT_FALSE(vac::backstage_entry(*w.module)) << "no record";
    EXPECT_EQ(vac::open_vacation_form(*w.module, w.window), nullptr);

    // The record goes straight into the store with no word to the module, so backstage_entry has
    // to look it up when it is called.
    w.store->insert_vacation(cs::AccountId("a"), record(kAugust1, kAugust8, true));
    std::optional<ostrel_ui::backstage::BackstageSection> section = vac::backstage_entry(*w.module);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->id.str(), "bs-vacation");
    EXPECT_EQ(section->title, "Automatische Antworten");
    EXPECT_EQ(section->description, "Automatische Antworten (Abwesenheit)");
    EXPECT_EQ(section->note, "Geplant von Sa 01.08.2026 09:00 bis Sa 08.08.2026 17:00.");
    // No notify is needed, because the note is worked out from the clock at the time of the call.
    // The section fetched earlier keeps its old note.
    w.now = plus(kAugust1, 60);
    EXPECT_EQ(vac::backstage_entry(*w.module)->note,
              "Ein bis Sa 08.08.2026 17:00: Absender erhalten Ihre Abwesenheitsnotiz.");

    // Its tile opens the dialog.
    ASSERT_TRUE(section->on_click);
    section->on_click(w.window, ui_kit::App::current());
    // The click returns no dialog, so it is looked up through its window.
    QPointer<kit::Dialog> dialog = kit::Dialog::open_in(w.window.window());
    ASSERT_TRUE(dialog);
    EXPECT_NE(qobject_cast<vac::VacationFormView*>(dialog->content()), nullptr);
    dialog->cancel();

    // Only the first account counts; without accounts there is nothing.
    auto lone = std::make_shared<cs::Store>();
    // This store has a record for "a" but no account, and the record alone must not bring up the
    // section.
    lone->insert_vacation(cs::AccountId("a"), record(std::nullopt, std::nullopt, true));
    const auto empty = module_fixture::make_module(lone, berlin_display());
    EXPECT_FALSE(vac::backstage_entry(empty));
    ModuleWindow second;
    // The record belongs to an account that is not the first and is passed over, not used in place
    // of the absent one.
    second.store->insert_vacation(cs::AccountId("b"), record(std::nullopt, std::nullopt, true));
    EXPECT_FALSE(vac::backstage_entry(*second.module));
}

// The dialog pointer clears itself when the dialog is deleted. The form is a plain pointer to the
// dialog's content and does not, so it must not be used once the dialog has gone.
struct OpenDialog {
    QPointer<kit::Dialog> dialog;
    vac::VacationFormView* form = nullptr;
};

OpenDialog open(ModuleWindow& w) {
    OpenDialog out;
    out.dialog = vac::open_vacation_form(*w.module, w.window);
    // ASSERT macros need a function returning void, so failures are only recorded here. Callers
    // have to assert form before they use it.
    EXPECT_TRUE(out.dialog);
    if (out.dialog)
        out.form = qobject_cast<vac::VacationFormView*>(out.dialog->content());
    EXPECT_NE(out.form, nullptr);
    return out;
}

void type_reply(vac::VacationFormView* form, const char* text) {
    form->text_area()->setFocus();
    // The selection makes the new text replace the old one, also in a dialog opened on a saved
    // reply.
    form->text_area()->selectAll();
    QTest::keyClicks(form->text_area(), text);
}

TEST(VacationDialog, ANeverConfiguredReplyOpensSwitchedOnWithTheFocusInItsText) {
    ModuleWindow w;
    // A default record, unlike no record at all, lets the dialog open.
    w.store->insert_vacation(cs::AccountId("a"), cs::Vacation{});
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.dialog->panel()->width(), 560);
    EXPECT_EQ(d.dialog->ok_button()->text(), "Speichern");
    EXPECT_EQ(d.dialog->cancel_button()->text(), "Abbrechen");
    EXPECT_TRUE(d.form->enabled_box()->isChecked());
    EXPECT_EQ(d.form->enabled_box()->text(), "Automatische Antworten senden");
    EXPECT_FALSE(d.form->period_box()->isChecked());
    // isVisibleTo asks whether the rows would show if the form did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(d.form->period_rows()->isVisibleTo(d.form));
    EXPECT_FALSE(d.form->error_line()->isVisibleTo(d.form));
    EXPECT_EQ(d.form->text_area()->placeholderText().toStdString(),
              "Ich bin bis \u2026 nicht im B\u00fcro und lese meine E-Mails danach.");
    EXPECT_EQ(d.form->subject_input()->placeholderText().toStdString(),
              "Ohne Angabe w\u00e4hlt der Server den Betreff");

    // The first frame moves the focus into the text, once.
    d.dialog->cancel_button()->setFocus();
    // open() does not wait for a frame, so the dialog's first one is still to come. The focus was
    // put on Cancel beforehand to make its move into the text visible.
    ASSERT_TRUE(w.next_frame());
    EXPECT_EQ(QApplication::focusWidget(), d.form->text_area());
    d.form->subject_input()->setFocus();
    // A second frame must leave the focus where the user put it; moving it on every frame would
    // make the subject impossible to type.
    ASSERT_TRUE(w.next_frame());
    EXPECT_EQ(QApplication::focusWidget(), d.form->subject_input());

    // The period's rows come with the box, and the panel grows for them.
    const int closed = d.dialog->panel()->height();
    // A mouse click at a point, 40 px left of the middle, goes through the box's own mouse
    // handling, which click() would bypass.
    QTest::mouseClick(d.form->period_box(), Qt::LeftButton, {},
                      d.form->period_box()->rect().center() - QPoint(40, 0));
    kit::testing::run_pending();
    EXPECT_TRUE(d.form->period_rows()->isVisibleTo(d.form));
    EXPECT_GE(d.dialog->panel()->height(), closed);
    d.dialog->cancel();
}

TEST(VacationDialog, SaveClosesOnlyAnAcceptedFormAndCancelChangesNothing) {
    ModuleWindow w;
    w.store->insert_vacation(cs::AccountId("a"), cs::Vacation{});
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    ASSERT_TRUE(w.next_frame());

    // Switched on without a text: the message under the form, still open, nothing stored.
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    kit::testing::run_pending();
    // Asserted on the QPointer first, as a closed dialog would leave the form pointer dangling for
    // the lines below.
    ASSERT_TRUE(d.dialog);
    EXPECT_TRUE(d.dialog->is_open());
    EXPECT_TRUE(d.form->error_line()->isVisibleTo(d.form));
    EXPECT_EQ(d.form->error_line()->text().toStdString(),
              "Geben Sie einen Text f\u00fcr die Antwort ein.");
    EXPECT_EQ(w.stored(), cs::Vacation{});
    EXPECT_TRUE(w.notices().empty());

    // The same dialog goes on after the refusal; the form needs no reopening to be corrected.
    type_reply(d.form, "Bis Montag.");
    d.form->subject_input()->setFocus();
    // The blanks around the subject are there to be trimmed: the record further down holds plain
    // "Abwesend".
    QTest::keyClicks(d.form->subject_input(), "  Abwesend ");
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return d.dialog.isNull(); }));
    EXPECT_EQ(w.stored(),
              (cs::Vacation{std::nullopt, std::nullopt, "Abwesend", "Bis Montag.", true}));
    EXPECT_THAT(w.notices(), ElementsAre("Automatische Antworten sind eingeschaltet."));

    // Cancel after changes leaves the record as it was.
    OpenDialog again = open(w);
    ASSERT_TRUE(again.form);
    // The box opened checked from the saved record, so this click switches it off, a change that
    // Cancel has to drop.
    QTest::mouseClick(again.form->enabled_box(), Qt::LeftButton, {},
                      again.form->enabled_box()->rect().center() - QPoint(40, 0));
    type_reply(again.form, "Anders.");
    QTest::mouseClick(again.dialog->cancel_button(), Qt::LeftButton);
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return again.dialog.isNull(); }));
    EXPECT_EQ(w.stored()->text, "Bis Montag.");
    EXPECT_TRUE(w.stored()->enabled);
    // The notice of the first save was taken above, so anything here would come from cancelling.
    EXPECT_TRUE(w.notices().empty());

    // Switched off, a blank text is no obstacle.
    OpenDialog off = open(w);
    ASSERT_TRUE(off.form);
    QTest::mouseClick(off.form->enabled_box(), Qt::LeftButton, {},
                      off.form->enabled_box()->rect().center() - QPoint(40, 0));
    EXPECT_FALSE(off.form->enabled_box()->isChecked());
    // A blank text was refused while the box was checked. Now it is saved as an empty string, and
    // the subject from the earlier save stays.
    off.form->text_area()->clear();
    QTest::mouseClick(off.dialog->ok_button(), Qt::LeftButton);
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return off.dialog.isNull(); }));
    EXPECT_EQ(w.stored(), (cs::Vacation{std::nullopt, std::nullopt, "Abwesend", "", false}));
    EXPECT_THAT(w.notices(), ElementsAre("Automatische Antworten sind ausgeschaltet."));
}

TEST(VacationDialog, ARefusalOfTheSourceStaysUnderTheFormWithoutANotice) {
    auto store = Mail{}.store();
    // Off with a text passes the form's own checks, so the save gets as far as the source and the
    // refusal comes from there.
    store->insert_vacation(cs::AccountId("a"), record(std::nullopt, std::nullopt, false));
    ModuleWindow w(std::make_shared<Refusing>(store));
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    kit::testing::run_pending();
    ASSERT_TRUE(d.dialog);
    EXPECT_TRUE(d.dialog->is_open());
    // The form shows the source's error in the same line as its own messages, worded by
    // error_text.
    EXPECT_EQ(d.form->error_line()->text().toStdString(),
              ostrel_mail_ui::source::error_text(cs::mail_error::Rejected{}));
    EXPECT_TRUE(w.notices().empty());
    d.dialog->cancel();
}

// Types `text` over what a field's input holds, without committing it.
void retype(QLineEdit* input, const char* text) {
    input->setFocus();
    input->selectAll();
    // An empty text would send no key at all and leave the old value standing, so the selection is
    // deleted with Backspace instead. The case with a cleared date depends on this.
    if (*text)
        QTest::keyClicks(input, text);
    else
        QTest::keyClick(input, Qt::Key_Backspace);
}

void check_period(vac::VacationFormView* form) {
    // A record with a period opens with the box already checked, and a further click would hide
    // the rows. The pending work is run so that the rows are laid out before anyone types in them.
    if (!form->period_box()->isChecked())
        form->period_box()->click();
    kit::testing::run_pending();
}

TEST(VacationDialog, TheFieldsOpenOnTodaysWorkingStartAndTomorrowsEnd) {
    ModuleWindow w; // 20 July 2026, 10:00 in Berlin
    w.store->insert_vacation(cs::AccountId("a"), cs::Vacation{});
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    check_period(d.form);
    // The clock says 20 July, 10:00. The times are the settings' 480 and 1020 minutes, the end
    // date is one day on.
    EXPECT_EQ(d.form->start_date()->input()->text(), "20.07.2026");
    EXPECT_EQ(d.form->start_time()->input()->text(), "08:00");
    EXPECT_EQ(d.form->end_date()->input()->text(), "21.07.2026");
    EXPECT_EQ(d.form->end_time()->input()->text(), "17:00");
    EXPECT_EQ(d.form->start_date()->objectName(), "vacation-start-date");
    EXPECT_EQ(d.form->end_time()->objectName(), "vacation-end-time");
    EXPECT_EQ(d.form->start_time()->width(), 120);
    // Side by side, 8 px apart, the date taking the rest of the row.
    const QRect date = d.form->start_date()->geometry();
    const QRect time = d.form->start_time()->geometry();
    // QRect::right() is the last pixel inside, left plus width minus one. A date ending at pixel
    // 99 and a time starting at 108 thus have 8 pixels between them.
    EXPECT_EQ(time.left() - date.right() - 1, 8);
    EXPECT_EQ(date.left(), 0);
    // The last pixel of the row, by the same counting.
    EXPECT_EQ(time.right(), d.form->period_rows()->width() - 1);
    d.dialog->cancel();
}

TEST(VacationDialog, ThePeriodsProblemsKeepItOpenWithTheirMessage) {
    struct Case {
        const char* name;
        const char* start_date;
        const char* start_time;
        const char* end_date;
        const char* end_time;
        const char* message;
    };
    // The clock stands at 10:00 on 20 July, which puts an end at 09:59 one minute into the past
    // though it lies after its start.
    const std::vector<Case> cases = {
        {"end at the start", "01.08.2026", "09:00", "01.08.2026", "09:00",
         "Das Ende liegt nicht nach dem Beginn."},
        {"end a minute ago", "20.07.2026", "08:00", "20.07.2026", "09:59",
         "Das Ende liegt in der Vergangenheit."},
        {"start date cleared", "", "08:00", "08.08.2026", "17:00",
         "Datum oder Uhrzeit ist nicht gültig."},
        {"a time past the day", "01.08.2026", "25:00", "08.08.2026", "17:00",
         "Datum oder Uhrzeit ist nicht gültig."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleWindow w;
        // Switched on and with a text, so the period is the one thing that can keep this record
        // from being saved.
        const cs::Vacation before = record(std::nullopt, std::nullopt, true);
        w.store->insert_vacation(cs::AccountId("a"), before);
        OpenDialog d = open(w);
        ASSERT_TRUE(d.form);
        check_period(d.form);
        // The fields are filled one after another, so start and end may contradict each other in
        // between. The check has to wait for the click on OK.
        retype(d.form->start_date()->input(), c.start_date);
        retype(d.form->start_time()->input(), c.start_time);
        retype(d.form->end_date()->input(), c.end_date);
        retype(d.form->end_time()->input(), c.end_time);
        QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
        kit::testing::run_pending();
        ASSERT_TRUE(d.dialog);
        EXPECT_TRUE(d.dialog->is_open());
        EXPECT_EQ(d.form->error_line()->text().toStdString(), c.message);
        // The stored record has to be the seeded one, with no part of the refused period in it.
        EXPECT_EQ(w.stored(), before);
        EXPECT_TRUE(w.notices().empty());

        // Without the period the same reply saves.
        if (std::string(c.name) == "end a minute ago") {
            // The past end still stands in its field, but an unchecked period is not read.
            d.form->period_box()->click();
            QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
            EXPECT_TRUE(ModuleWindow::wait_for([&] { return d.dialog.isNull(); }));
            // Both bounds are dropped, which makes the new record equal to the seeded one. The
            // notice comes all the same, as it follows the save and not a difference.
            EXPECT_EQ(w.stored(), before);
            EXPECT_THAT(w.notices(), ElementsAre("Automatische Antworten sind eingeschaltet."));
        } else {
            d.dialog->cancel();
        }
    }
}

TEST(VacationDialog, TypedDatesCountWithoutEnterAndArriveInUtc) {
    ModuleWindow w;
    w.store->insert_vacation(cs::AccountId("a"), cs::Vacation{});
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    check_period(d.form);
    // Day, month and hour without leading zeros have to be read like the padded forms the fields
    // show.
    retype(d.form->start_date()->input(), "1.8.2026");
    retype(d.form->start_time()->input(), "9:00");
    retype(d.form->end_date()->input(), "8.8.2026");
    retype(d.form->end_time()->input(), "17:00");
    type_reply(d.form, "Bis 8. August im Urlaub.");
    // The focus stays in the reply: nothing was committed by leaving a field but the last.
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return d.dialog.isNull(); }));
    // 09:00 and 17:00 in Berlin are 07:00 and 15:00 UTC, the two constants. The subject was left
    // alone and is stored empty.
    EXPECT_EQ(w.stored(), (cs::Vacation{kAugust1, kAugust8, "", "Bis 8. August im Urlaub.", true}));
}

TEST(VacationDialog, TheCalendarOpensAboveTheDialog) {
    ModuleWindow w;
    w.store->insert_vacation(cs::AccountId("a"), record(kAugust1, kAugust8, true));
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    EXPECT_TRUE(d.form->period_box()->isChecked()) << "a record with a period";
    // Positions are compared below, so the dialog must have been laid out and painted first.
    ASSERT_TRUE(w.next_frame());
    QWidget* button = d.form->start_date()->open_button();
    QTest::mouseClick(button, Qt::LeftButton);
    kit::testing::run_pending();
    QWidget* popup = kit::testing::find(&w.window.window()->root(),
                                        ui_kit::ElementId("vacation-start-date-calendar"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    // What the window shows at the popup's middle is the popup, not the dialog below it.
    kit::Root& root = w.window.window()->root();
    // childAt takes a point in the root's own coordinates, so the popup's middle is mapped into
    // them.
    const QPoint middle = popup->mapTo(&root, popup->rect().center());
    QWidget* shown = root.childAt(middle);
    ASSERT_NE(shown, nullptr);
    // childAt returns the innermost widget at the point, which may be a day inside the calendar,
    // hence the test for an ancestor.
    EXPECT_TRUE(shown == popup || popup->isAncestorOf(shown));
    // The popup's top edge is held against the field's bottom edge, both in the root's
    // coordinates, with 12 px allowed for a gap.
    EXPECT_NEAR(popup->mapTo(&root, QPoint(0, 0)).y(),
                d.form->start_date()->mapTo(&root, QPoint(0, d.form->start_date()->height())).y(),
                12)
        << "directly below the field";
    d.dialog->cancel();
}

TEST(VacationDialog, RightToLeftPutsTheTimeBeforeTheDateAndScaleTwoDoublesThePanel) {
    ModuleWindow w;
    // Set on the root before the dialog opens, so the dialog is built mirrored and not turned
    // round afterwards.
    w.window.window()->root().setLayoutDirection(Qt::RightToLeft);
    w.store->insert_vacation(cs::AccountId("a"), record(kAugust1, kAugust8, true));
    OpenDialog d = open(w);
    ASSERT_TRUE(d.form);
    ASSERT_TRUE(w.next_frame());
    const QRect date = d.form->start_date()->geometry();
    const QRect time = d.form->start_time()->geometry();
    EXPECT_LT(time.right(), date.left()) << "the date at the start edge, on the right";
    // The mirror of the left-to-right row: there the time ends at the right edge, here the date
    // does.
    EXPECT_EQ(date.right(), d.form->period_rows()->width() - 1);
    const QPoint box = d.form->enabled_box()->mapTo(d.form, QPoint(0, 0));
    // The box's right edge has to lie beyond the middle of the form. Its left edge may be
    // anywhere, since the box can be as wide as the row.
    EXPECT_GT(box.x() + d.form->enabled_box()->width(), d.form->width() / 2);
    const QImage one = kit::testing::grab(d.dialog->panel(), 1);
    const QImage two = kit::testing::grab(d.dialog->panel(), 2);
    // Both pictures come from the same panel, so a size rounded differently at scale 2 would show
    // as a pixel too many or too few.
    EXPECT_EQ(two.size(), one.size() * 2);
    d.dialog->cancel();
}

// A plain function, because ModuleWindow takes its content as a function pointer.
QWidget* module_content(const ui_kit::Handle<MailModule>& module) {
    return ostrel_mail_ui::module::module_view(module);
}

QAbstractButton* turn_off_button(ModuleWindow& w) {
    QWidget* notice = kit::testing::find(w.window.window()->root().content(),
                                         ui_kit::ElementId("vacation-notice"));
    // Absent and hidden give the same nullptr. Tests must look the button up again after each
    // change and not keep an old pointer.
    if (!notice || !notice->isVisibleTo(w.window.window()))
        return nullptr;
    return qobject_cast<QAbstractButton*>(
        kit::testing::find(notice, ui_kit::ElementId("vacation-turn-off")));
}

TEST(VacationNotice, TurnOffKeepsEverythingButTheSwitchAndSaysSo) {
    auto store = Mail{}.store();
    // Every field is filled, so a switch-off that rebuilt the record and lost one would fail the
    // comparison.
    const cs::Vacation on{kAugust1, kAugust8, "Abwesend", "Bin weg.", true};
    store->insert_vacation(cs::AccountId("a"), on);
    ModuleWindow w(store, module_content);
    // The constructor gave w a store of its own. Without this line stored() would read that one
    // and not the store the module writes to.
    w.store = store;
    kit::testing::run_pending();
    EXPECT_EQ(turn_off_button(w), nullptr) << "before the period there is no notice";

    w.now = plus(kAugust1, 3600);
    // The view does not learn of the new time by itself; the notify makes it ask the clock and
    // bring up the notice.
    w.module->update([](MailModule&, MailModule::Ctx& ctx) { ctx.notify(); });
    kit::testing::run_pending();
    QAbstractButton* off = turn_off_button(w);
    ASSERT_NE(off, nullptr);
    off->click();
    kit::testing::run_pending();
    cs::Vacation expected = on;
    expected.enabled = false;
    EXPECT_EQ(w.stored(), expected);
    EXPECT_THAT(w.notices(), ElementsAre("Automatische Antworten sind ausgeschaltet."));
    // The time is still inside the period and no notify was sent by the test, so the switch-off
    // itself has to take the notice away.
    EXPECT_EQ(turn_off_button(w), nullptr);
}

TEST(VacationNotice, ARefusedSwitchOffIsAnErrorNotice) {
    auto store = Mail{}.store();
    // A record without a period is on at once, so the notice is there without moving the clock.
    store->insert_vacation(cs::AccountId("a"), record(std::nullopt, std::nullopt, true));
    ModuleWindow w(std::make_shared<Refusing>(store), module_content);
    w.store = store;
    kit::testing::run_pending();
    QAbstractButton* off = turn_off_button(w);
    ASSERT_NE(off, nullptr);
    off->click();
    kit::testing::run_pending();
    // w.store is the store behind Refusing, so this shows that the refused change did not get
    // through.
    EXPECT_TRUE(w.stored()->enabled);
    EXPECT_THAT(w.notices(),
                ElementsAre(ostrel_mail_ui::source::error_text(cs::mail_error::Rejected{})));

    // Without a record nothing happens at all.
    ModuleWindow bare;
    // Called directly, as there is no notice to click without a record. It must neither create a
    // record nor report anything.
    vac::turn_off_vacation(*bare.module, bare.window);
    EXPECT_FALSE(bare.stored());
    EXPECT_TRUE(bare.notices().empty());
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST(VacationDialog, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    // Without the variable the test ends here as skipped and writes no pictures.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ModuleWindow w;
            // Has to follow the window's constructor, which sets German; the other way round the
            // English pictures would come out in German.
            module_fixture::use_language(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Switched on with an empty text, so the click on OK is refused and the message under
            // the form is in the pictures.
            w.store->insert_vacation(cs::AccountId("a"), record(kAugust1, kAugust8, true, ""));
            OpenDialog d = open(w);
            ASSERT_TRUE(d.form);
            QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
            kit::testing::run_pending();
            ASSERT_TRUE(w.next_frame());
            const std::string base = std::string(dir) + "/vacation-" + language + "-" +
                                     (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light");
            // With the start's calendar open above the dialog.
            QTest::mouseClick(d.form->start_date()->open_button(), Qt::LeftButton);
            kit::testing::run_pending();
            ASSERT_TRUE(w.next_frame());
            // save() returns false when the file cannot be written, so a directory that does not
            // exist fails the test.
            EXPECT_TRUE(kit::testing::grab(&w.window.window()->root(), 1)
                            .save(QString::fromStdString(base + "-calendar.png")));
            // Escape goes to the date's input to close the calendar alone; the dialog has to stay
            // open for the second picture.
            QTest::keyClick(d.form->start_date()->input(), Qt::Key_Escape);
            kit::testing::run_pending();
            const std::string name =
                std::string(dir) + "/vacation-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(kit::testing::grab(&w.window.window()->root(), 1)
                            .save(QString::fromStdString(name)));
            d.dialog->cancel();
        }
    }
    // The theme belongs to the application and outlives the windows, so the last dark choice would
    // otherwise carry over into later tests.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
