// Sending later on a virtual clock in Europe/Berlin: what the dialog opens with, the check of a
// chosen time against now and the server's maximum delay, the suggestions and the after-hours
// proposal, and the dialog as the module opens it for a session, inline or in its own window.

#include "berlin_clock.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <date/tz.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <optional>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/send_later.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace se = ostrel_mail_ui::session;
namespace sl = ostrel_mail_ui::send_later;
namespace mc = ostrel_mail_ui::module_compose;
using module_fixture::Mail;
using ostrel_mail_ui::list::CivilDate;
using ostrel_mail_ui::list::DisplaySettings;
using ostrel_mail_ui::module::MailModule;
using sl::SendLaterError;

// In seconds, the unit of the delays the tests pass on: 2,592,000.
constexpr std::uint64_t kMonth = 30 * 86'400;

using berlin_clock::berlin;
using berlin_clock::day;
using berlin_clock::plus;

// Berlin, German formats, Monday to Friday from 08:00 to 17:00.
DisplaySettings berlin_display(const char* locale = "de") {
    // Only the locale varies with the argument. The zone, the working days and the hours stay the
    // same for "de" and "en", so a test can compare texts in both languages for the same instants.
    // The zone is dereferenced unchecked, so the time zone data must know it.
    DisplaySettings display;
    display.time_zone = *ostrel_i18n::TimeZone::named("Europe/Berlin");
    display.locale = locale;
    display.work_days = {1, 2, 3, 4, 5};
    // Minutes after midnight: 8 * 60 = 480 and 17 * 60 = 1020. The start belongs to working time,
    // the end no longer does.
    display.work_start = 480;
    display.work_end = 1020;
    return display;
}

// In July 2026 the 19th is a Sunday, the 22nd a Wednesday, the 25th a Saturday.
const cs::Instant kSundayEvening = berlin(2026, 7, 19, 20, 0);
// Three hours past the working end, so writing now counts as after hours although the day is a
// working day.
const cs::Instant kWednesdayEvening = berlin(2026, 7, 22, 20, 0);
// Inside working time. ModuleWindow starts its clock here.
const cs::Instant kWednesdayMorning = berlin(2026, 7, 22, 10, 0);
// 11:00 lies between the working hours, so only the weekday makes this moment after hours.
const cs::Instant kSaturday = berlin(2026, 7, 25, 11, 0);

// ---- the check on OK -----------------------------------------------------------------------

TEST(SendLaterCheck, OneTable) {
    // The choice stays fixed at 23 July, 09:30, in most rows while `now` moves around it. An hour
    // ago, for example, is written as `now` = chosen + 3,600 s.
    const DisplaySettings display = berlin_display();
    const CivilDate date = day(2026, 7, 23);
    const std::int32_t minutes = 9 * 60 + 30;
    const cs::Instant chosen = berlin(2026, 7, 23, 9, 30);
    // One day in seconds. It is unsigned, so the rows convert it to a signed type before negating
    // it; negating it directly would wrap to a huge positive number.
    constexpr std::uint64_t D = 86'400;
    struct Case {
        const char* name;
        std::optional<CivilDate> date;
        std::optional<std::int32_t> minutes;
        cs::Instant now;
        std::uint64_t delay;
        std::optional<SendLaterError> error; // none: accepted
    };
    // The rows fix the limits and the order of the checks. A choice must be at least a whole
    // second ahead: with `now` = chosen - 1 s + 0.1 s it is 0.9 s ahead and refused. The maximum
    // itself is still accepted. A date or time that gives no instant, such as minute 1440 where
    // 1439 is the last, is InPast. That comes before the check for a zero delay, which in turn
    // comes before past and too far.
    const std::vector<Case> cases = {
        {"exactly now", date, minutes, chosen, D, SendLaterError::InPast},
        {"0.9 s ahead", date, minutes, plus(chosen, -1, 100'000'000), D, SendLaterError::InPast},
        {"an hour ago", date, minutes, plus(chosen, 3'600), D, SendLaterError::InPast},
        {"one second ahead", date, minutes, plus(chosen, -1), D, std::nullopt},
        {"exactly D ahead", date, minutes, plus(chosen, -std::int64_t(D)), D, std::nullopt},
        {"D + 1 ahead", date, minutes, plus(chosen, -std::int64_t(D) - 1), D,
         SendLaterError::TooFar},
        {"D = 0 an hour ahead", date, minutes, plus(chosen, -3'600), 0,
         SendLaterError::Unavailable},
        {"D = 0 in the past", date, minutes, plus(chosen, 3'600), 0, SendLaterError::Unavailable},
        {"D = 0 far ahead", day(2030, 1, 1), minutes, kWednesdayMorning, 0,
         SendLaterError::Unavailable},
        {"no date", std::nullopt, minutes, kWednesdayMorning, D, SendLaterError::InPast},
        {"no time", date, std::nullopt, kWednesdayMorning, D, SendLaterError::InPast},
        {"no date, no scheduled sending", std::nullopt, minutes, kWednesdayMorning, 0,
         SendLaterError::InPast},
        {"beyond the year 9999", day(10000, 1, 1), minutes, kWednesdayMorning, D,
         SendLaterError::InPast},
        {"minute 1440", date, 1440, kWednesdayMorning, D, SendLaterError::InPast},
    };
    for (const Case& c : cases) {
        const auto checked = sl::check_choice(c.date, c.minutes, display, c.now, c.delay);
        if (c.error) {
            // An assertion that ends the test, because reading the error of an accepted choice
            // would not be valid.
            ASSERT_FALSE(checked.has_value()) << c.name;
            EXPECT_EQ(checked.error(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(checked.has_value()) << c.name;
            // The accepted rows share one date and one time and differ only in `now`, so a single
            // expected instant serves them.
            EXPECT_EQ(*checked, chosen) << c.name;
        }
    }
    EXPECT_EQ(sl::error_key(SendLaterError::Unavailable), "mail-compose-send-later-unavailable");
    EXPECT_EQ(sl::error_key(SendLaterError::InPast), "mail-send-later-in-past");
    EXPECT_EQ(sl::error_key(SendLaterError::TooFar), "mail-send-later-too-far");
}

// ---- suggestions and the after-hours proposal ----------------------------------------------

TEST(SendLaterInfo, SuggestionsAndProposalOneTable) {
    // The labels and the proposal are translated texts, so the language has to be set before they
    // are built.
    module_fixture::use_language("de");
    auto store = Mail{}.store();
    const DisplaySettings display = berlin_display();
    const cs::AccountId account("a");
    struct Choice {
        const char* label;
        cs::Instant at;
    };
    struct Case {
        const char* name;
        cs::Instant now;
        std::uint64_t delay;
        std::vector<Choice> choices;
        // Empty means that no question is expected; `proposed` is then not compared and its value
        // in the row is only a filler.
        std::optional<const char*> after_hours;
        cs::Instant proposed;
    };
    const char* const monday_start =
        "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Morgen um 08:00 senden?";
    // On Sunday evening tomorrow is the Monday, so the two suggestions fall together into one.
    // From Wednesday 20:00, Thursday 08:00 is 12 hours ahead and fits a one-day maximum, while
    // Monday 08:00 is 108 hours ahead and drops out. On Saturday the suggestion for tomorrow is
    // Sunday although nobody works then; the proposal skips to Monday, the next working start.
    // With a maximum of one hour even Sunday 08:00, 21 hours ahead, is too far.
    const std::vector<Case> cases = {
        {"Sunday evening: tomorrow only",
         kSundayEvening,
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 20, 8, 0)}},
         monday_start,
         berlin(2026, 7, 20, 8, 0)},
        {"Wednesday evening: tomorrow and Monday",
         kWednesdayEvening,
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 23, 8, 0)},
          {"Montag, 08:00", berlin(2026, 7, 27, 8, 0)}},
         "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Morgen um 08:00 senden?",
         berlin(2026, 7, 23, 8, 0)},
        {"a one-day maximum drops Monday",
         kWednesdayEvening,
         86'400,
         {{"Morgen, 08:00", berlin(2026, 7, 23, 8, 0)}},
         "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Morgen um 08:00 senden?",
         berlin(2026, 7, 23, 8, 0)},
        {"within working time no after-hours text",
         kWednesdayMorning,
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 23, 8, 0)},
          {"Montag, 08:00", berlin(2026, 7, 27, 8, 0)}},
         std::nullopt,
         cs::Instant{}},
        {"Saturday: the proposal is Monday's start",
         kSaturday,
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 26, 8, 0)},
          {"Montag, 08:00", berlin(2026, 7, 27, 8, 0)}},
         "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Am Mo 27.07.2026 um 08:00 senden?",
         berlin(2026, 7, 27, 8, 0)},
        {"early on a working day: today's start",
         berlin(2026, 7, 22, 6, 15),
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 23, 8, 0)},
          {"Montag, 08:00", berlin(2026, 7, 27, 8, 0)}},
         "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Heute um 08:00 senden?",
         berlin(2026, 7, 22, 8, 0)},
        {"at the working end it is after hours",
         berlin(2026, 7, 24, 17, 0),
         kMonth,
         {{"Morgen, 08:00", berlin(2026, 7, 25, 8, 0)},
          {"Montag, 08:00", berlin(2026, 7, 27, 8, 0)}},
         "Sie schreiben au\u00dferhalb Ihrer Arbeitszeit. Am Mo 27.07.2026 um 08:00 senden?",
         berlin(2026, 7, 27, 8, 0)},
        {"a proposal past the maximum has no text",
         kSaturday,
         3'600,
         {},
         std::nullopt,
         cs::Instant{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so each sets its own maximum before asking; send_later_info
        // gets no delay argument and takes it from the store.
        store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, c.delay, false});
        const se::SendLaterInfo info = sl::send_later_info(*store, display, account, c.now);
        // Holds for the last row too: a positive maximum keeps scheduled sending available even
        // when no suggestion fits into it.
        EXPECT_TRUE(info.available);
        // Ends the test on a different count, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(info.choices.size(), c.choices.size());
        for (std::size_t i = 0; i < c.choices.size(); ++i) {
            EXPECT_EQ(info.choices[i].label, c.choices[i].label) << i;
            EXPECT_EQ(info.choices[i].time, c.choices[i].at) << i;
        }
        EXPECT_EQ(info.after_hours_text,
                  c.after_hours ? std::optional<std::string>(*c.after_hours) : std::nullopt);
        if (c.after_hours) {
            EXPECT_EQ(info.proposed, c.proposed);
        }
    }

    // Without scheduled sending there is nothing to offer.
    store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, 0, false});
    // Saturday is after hours and would bring a proposal if the delay were positive, so equality
    // with a default value shows that the zero delay suppresses the question as well as the
    // choices.
    EXPECT_EQ(sl::send_later_info(*store, display, account, kSaturday), se::SendLaterInfo{});

    // The English labels, on the same days.
    module_fixture::use_language("en");
    // The maximum is still 0 from the check above and has to be raised again, or there would be no
    // choices to label.
    store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, kMonth, false});
    const se::SendLaterInfo english =
        sl::send_later_info(*store, berlin_display("en"), account, kWednesdayEvening);
    ASSERT_EQ(english.choices.size(), 2u);
    // The character before AM is U+202F, a narrow no-break space; an ordinary space would not
    // compare equal.
    EXPECT_EQ(english.choices[0].label, "Tomorrow, 8:00\u202FAM");
    EXPECT_EQ(english.choices[1].label, "Monday, 8:00\u202FAM");
}

TEST(SendLaterInfo, WorkingTimeEdges) {
    const DisplaySettings display = berlin_display();
    const sl::WorkTime work = sl::work_time(display);
    // Working time is half open: 08:00 is in, 16:59 is in and 17:00 is out.
    EXPECT_TRUE(sl::is_working_time(work, berlin(2026, 7, 22, 8, 0), display));
    EXPECT_TRUE(sl::is_working_time(work, berlin(2026, 7, 22, 16, 59), display));
    EXPECT_FALSE(sl::is_working_time(work, berlin(2026, 7, 22, 17, 0), display));
    EXPECT_FALSE(sl::is_working_time(work, berlin(2026, 7, 25, 10, 0), display)) << "Saturday";
    // Exactly at a start that start is not after now: the next day's.
    EXPECT_EQ(sl::next_working_start(work, berlin(2026, 7, 22, 8, 0), display),
              berlin(2026, 7, 23, 8, 0));
    // No working day at all: no proposal.
    sl::WorkTime none = work;
    // Emptied in the derived WorkTime itself, where nothing fills the days in again. Emptying them
    // in the settings, as further down, falls back to the locale instead.
    none.days.clear();
    EXPECT_EQ(sl::after_hours_proposal(none, kSaturday, display), std::nullopt);
    // Tomorrow a Monday: one suggestion; a Saturday evening: Sunday and Monday.
    EXPECT_EQ(sl::send_later_suggestions(kSundayEvening, display, 480).size(), 1u);
    EXPECT_EQ(sl::send_later_suggestions(kSaturday, display, 480).size(), 2u);
    // Working days the settings leave open are the locale's: Monday to Friday in German.
    DisplaySettings locale_days = display;
    locale_days.work_days.clear();
    EXPECT_EQ(sl::work_time(locale_days).days, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

// ---- the dialog, opened by the module for a session ------------------------------------------

// The real store, keeping what was handed over for sending.
class Recording final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Mutable because send_message is const in the store's interface and still has to record here.
    mutable std::vector<cs::Draft> sent;
    cs::R<cs::MessageId> send_message(const cs::Draft& d, cs::Instant now) const override {
        auto id = RelayStore::send_message(d, now);
        // Asks the real store first and records only a draft it accepted, so the size of `sent`
        // counts successful sends. The result goes back to the caller unchanged.
        if (id)
            sent.push_back(d);
        return id;
    }
};

// A main window with the module in it and one open compose session, driven by a clock the test
// owns. The clock and the event subscription capture `this`, so an object of this type must stay
// where it was built. Tests change `now` or the limits after construction and before the step that
// reads them.
struct ModuleWindow {
    // The fixture's mailbox plus an outbox. It is declared before `source` because members are
    // initialised in this order and `source` is built from it.
    std::shared_ptr<cs::Store> store = [] {
        Mail mail;
        mail.folders.push_back(
            module_fixture::folder("a/outbox", cs::FolderRole::Outbox, "Outbox"));
        return mail.store();
    }();
    // What the module talks to. It wraps `store`, so limits a test sets on `store` reach the
    // module as well.
    std::shared_ptr<Recording> source = std::make_shared<Recording>(store);
    // Optional because the module needs the language and the display settings first, and the
    // constructor body prepares those.
    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<mc::ComposeSessions> sessions;
    // Read anew at each call of the clock, so assigning to it takes effect for the open session
    // without telling the module.
    cs::Instant now = kWednesdayMorning;
    kit::WindowHandle window;
    std::vector<se::ComposeEvent> events;
    // Declared after `events` and therefore destroyed before it, so the callback is dropped while
    // the vector it fills still exists.
    std::vector<ui_kit::Subscription> subscriptions;

    explicit ModuleWindow(const char* language = "de", bool suggest_send_later = true) {
        module_fixture::use_language(language);
        // Set before the module exists, so the session starts with scheduled sending on offer.
        store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, kMonth, false});
        DisplaySettings display = berlin_display(language);
        display.suggest_send_later = suggest_send_later;
        module = module_fixture::make_module(source, display);
        sessions = mc::ComposeSessions::install(*module);
        sessions->set_clock([this] { return now; });
        window = kit::open_window({"velkMail", 900, 640},
                                  [&](kit::Root&) -> QWidget* { return new QWidget; });
        // Focus and key events need an active window; the constructor waits until the platform
        // reports it as such.
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        module->read().compose_starter().new_message(window);
        // Lets the queued work of new_message run; the session is counted and subscribed to only
        // after that.
        kit::testing::run_pending();
        EXPECT_EQ(sessions->entries().size(), 1u);
        // Subscribed once the session is there, so `events` starts with what happens after the
        // opening.
        subscriptions.push_back(ui_kit::subscribe<se::ComposeEvent>(
            session(), [this](const se::ComposeEvent& e) { events.push_back(e); }));
    }
    ~ModuleWindow() {
        // Popped-out sessions have windows of their own, which closing the main window is not
        // relied on to close. A session that was sent has left the entries and is not visited.
        for (const auto& entry : sessions->entries())
            if (const auto own = sessions->session_window(entry.key); own && own->is_open())
                own->window()->close();
        window.window()->close();
        // Runs what closing has queued while the members that the callbacks refer to are still
        // alive.
        kit::testing::run_pending();
    }

    // The first session, which is the only one the constructor opens. Once it was sent the entries
    // are empty and `at(0)` throws, so a test must not call this afterwards.
    ui_kit::Handle<se::ComposeSession> session() const {
        return *sessions->session(sessions->entries().at(0).key);
    }
    // Emits the event from the session itself, the way a subscriber would see any request of it,
    // and returns after the queued reactions have run.
    void tell(se::ComposeEvent event) {
        session().update([&](se::ComposeSession&, se::ComposeSession::Ctx& c) { c.emit(event); });
        kit::testing::run_pending();
    }
    // The test runs on the thread that also handles the window's events, so each round has to
    // process them before it asks again; otherwise the condition could not come true.
    static bool wait_for(const std::function<bool()>& done) {
        return test_support::eventually([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }
    // Waits for a frame requested now, not one already painted, and gives false if none arrives in
    // time.
    bool next_frame(const kit::WindowHandle& w) {
        bool painted = false;
        (void)w.on_next_frame([&] { painted = true; });
        return wait_for([&] { return painted; });
    }
    // The times of the SendAt events in the order they were emitted; an empty list means that no
    // choice was accepted.
    std::vector<cs::Instant> send_ats() const {
        std::vector<cs::Instant> out;
        for (const se::ComposeEvent& e : events)
            if (const auto* at = std::get_if<se::event::SendAt>(&e))
                out.push_back(at->time);
        return out;
    }
};

// The dialog pointer turns null by itself when the dialog is deleted. `form` is a plain pointer to
// its content and does not, so it may be used only while the dialog exists.
struct OpenDialog {
    QPointer<kit::Dialog> dialog;
    sl::SendTimeFormView* form = nullptr;
};

OpenDialog open_in(QWidget* window) {
    OpenDialog out;
    out.dialog = kit::Dialog::open_in(window);
    // Both members stay null if the window has no dialog, and `form` alone stays null if the
    // dialog holds some other content. Callers check `form` before using it.
    if (out.dialog)
        out.form = qobject_cast<sl::SendTimeFormView*>(out.dialog->content());
    return out;
}

OpenDialog choose(ModuleWindow& w) {
    // Goes through the session's event, as a request from the view does, so the module's handling
    // is tested and not only the dialog. It looks in the main window, which fits a session shown
    // inline.
    w.tell(se::event::ChooseSendTime{});
    OpenDialog out = open_in(w.window.window());
    EXPECT_TRUE(out.dialog);
    EXPECT_NE(out.form, nullptr);
    return out;
}

// Types `text` over what the input holds, without committing it.
void retype(QLineEdit* input, const char* text) {
    input->setFocus();
    // With all text selected the first key replaces it. An empty `text` has no key to press, so
    // Backspace deletes the selection instead.
    input->selectAll();
    if (*text)
        QTest::keyClicks(input, text);
    else
        QTest::keyClick(input, Qt::Key_Backspace);
}

std::string error_line(const OpenDialog& d) {
    // Asks whether the line is shown within the form, whatever the state of the window around it.
    // A hidden line counts as no error even if it still holds text.
    if (!d.form->error_line()->isVisibleTo(d.form))
        return "";
    return d.form->error_line()->text().toStdString();
}

// "Suggest sending later outside working hours": off, a session written after hours has no
// after-hours question, whether it was off when the session started or was switched off while it
// was open; switched on, the question comes. The other offers stay either way.
TEST(SendLaterSetting, TheAfterHoursQuestionFollowsTheSetting) {
    // Tells whether the after-hours question is there, and checks on the way that the suggestions
    // remain, since the setting must not take them away.
    const auto asks = [](const ui_kit::Handle<se::ComposeSession>& session) {
        const auto info = session.read().send_later_info();
        EXPECT_TRUE(info && info->available && !info->choices.empty());
        return info && info->after_hours_text.has_value();
    };
    for (const bool at_start : {true, false}) {
        SCOPED_TRACE(at_start ? "on at the start" : "off at the start");
        ModuleWindow w("de", at_start);
        // The session began on Wednesday morning, within working time. Moving the clock to 20:00
        // is enough for the question to appear, because the information is worked out when it is
        // asked for.
        w.now = kWednesdayEvening;
        EXPECT_EQ(asks(w.session()), at_start);
        DisplaySettings display = berlin_display();
        display.suggest_send_later = !at_start;
        // Hands over a complete set of settings that differs from the first only in this switch,
        // so a changed answer can come from nothing else.
        w.module->update(
            [&](MailModule& m, MailModule::Ctx& ctx) { m.set_display_settings(display, ctx); });
        kit::testing::run_pending();
        EXPECT_EQ(asks(w.session()), !at_start) << "switched while the session is open";
    }
}

TEST(SendLaterDialog, OpensOnTomorrowAtTheWorkingStart) {
    struct Case {
        const char* name;
        cs::Instant now;
        const char* date;
    };
    // The proposed day is the next calendar day in Berlin, not the next working day: 2 January
    // 2027 is a Saturday. At 00:30 on 1 January Berlin is one hour ahead of UTC, where it is still
    // 23:30 on 31 December; counting from there would give 01.01.2027.
    const std::vector<Case> cases = {
        {"31 December", berlin(2026, 12, 31, 15, 0), "01.01.2027"},
        {"28 February of a leap year", berlin(2028, 2, 28, 9, 0), "29.02.2028"},
        {"28 February of a common year", berlin(2027, 2, 28, 9, 0), "01.03.2027"},
        {"past midnight in Berlin, still the 31st in UTC", berlin(2027, 1, 1, 0, 30), "02.01.2027"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleWindow w;
        // Must precede `choose`, since the dialog fills in its date when it opens.
        w.now = c.now;
        OpenDialog d = choose(w);
        ASSERT_TRUE(d.form);
        EXPECT_EQ(d.form->date_view()->input()->text().toStdString(), c.date);
        EXPECT_EQ(d.form->time_view()->input()->text().toStdString(), "08:00");
        EXPECT_EQ(d.form->date_view()->objectName(), "send-later-date");
        EXPECT_EQ(d.form->time_view()->objectName(), "send-later-time");
        d.dialog->cancel();
    }
}

TEST(SendLaterDialog, TextsFocusAndCancel) {
    ModuleWindow w;
    OpenDialog d = choose(w);
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.dialog->ok_button()->text(), "Planen");
    EXPECT_EQ(d.dialog->cancel_button()->text(), "Abbrechen");
    const auto* question = kit::testing::find(d.form, ui_kit::ElementId("send-later-text"));
    ASSERT_NE(question, nullptr);
    // The cast is unchecked and relies on the element with this id being a TextLine.
    EXPECT_EQ(static_cast<const ostrel_ui::text_line::TextLine*>(question)->text().toStdString(),
              "Wann soll die Nachricht gesendet werden?");
    EXPECT_TRUE(error_line(d).empty());

    // The first frame puts the focus into the date, once.
    d.dialog->cancel_button()->setFocus();
    ASSERT_TRUE(w.next_frame(w.window));
    EXPECT_EQ(QApplication::focusWidget(), d.form->date_view()->input());
    // The second frame must leave the focus where the user has moved it; taking it back to the
    // date would interrupt typing in the time.
    d.form->time_view()->input()->setFocus();
    ASSERT_TRUE(w.next_frame(w.window));
    EXPECT_EQ(QApplication::focusWidget(), d.form->time_view()->input());

    QTest::mouseClick(d.dialog->cancel_button(), Qt::LeftButton);
    // A closed dialog may already be deleted or may still exist for a while; either counts as
    // closed.
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return d.dialog.isNull() || !d.dialog->is_open(); }));
    // The one event comes from `choose`. Cancelling must add neither a SendAt nor anything else.
    EXPECT_TRUE(w.events.size() == 1 &&
                std::holds_alternative<se::event::ChooseSendTime>(w.events[0]))
        << "nothing but the request itself";
}

TEST(SendLaterDialog, RefusedTimesKeepItOpenWithTheirText) {
    struct Case {
        const char* name;
        std::uint64_t delay;
        const char* date;
        const char* time;
        const char* error;
    };
    // The clock stands at 22 July, 10:00, so 09:59 is just past. 24 July, 09:00 is 47 hours ahead
    // against a maximum of 24. An input that cannot be read gives the same text as an empty one.
    // With a delay of 0 the missing server support is reported first, even for a date in 2020.
    const std::vector<Case> cases = {
        {"a minute ago", kMonth, "22.07.2026", "09:59",
         "Der Zeitpunkt liegt nicht in der Zukunft."},
        {"the date cleared", kMonth, "", "09:00", "Der Zeitpunkt liegt nicht in der Zukunft."},
        {"an unreadable date", kMonth, "32.13.2026", "09:00",
         "Der Zeitpunkt liegt nicht in der Zukunft."},
        {"the time cleared", kMonth, "23.07.2026", "", "Der Zeitpunkt liegt nicht in der Zukunft."},
        {"an unreadable time", kMonth, "23.07.2026", "25:00",
         "Der Zeitpunkt liegt nicht in der Zukunft."},
        {"past the maximum", 86'400, "24.07.2026", "09:00",
         "So weit im Voraus nimmt der Server keine Nachricht an."},
        {"no scheduled sending, tomorrow", 0, "23.07.2026", "09:00",
         "Der Server bietet kein geplantes Senden an."},
        {"no scheduled sending, in the past", 0, "01.01.2020", "09:00",
         "Der Server bietet kein geplantes Senden an."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleWindow w;
        // Replaces the month set by the constructor. The dialog opens even with a delay of 0; the
        // refusal comes only with OK.
        w.store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, c.delay, false});
        OpenDialog d = choose(w);
        ASSERT_TRUE(d.form);
        retype(d.form->date_view()->input(), c.date);
        retype(d.form->time_view()->input(), c.time);
        QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
        kit::testing::run_pending();
        // Tests the pointer before using it: a dialog that closed by mistake may already be
        // deleted.
        ASSERT_TRUE(d.dialog);
        EXPECT_TRUE(d.dialog->is_open());
        EXPECT_EQ(error_line(d), c.error);
        EXPECT_TRUE(w.send_ats().empty());
        // Editing keeps the text until the next OK.
        retype(d.form->time_view()->input(), "10:00");
        kit::testing::run_pending();
        // 10:00 would be acceptable in some rows, yet the text stays, because the check runs on OK
        // and not while typing.
        EXPECT_EQ(error_line(d), c.error);
        d.dialog->cancel();
    }
}

TEST(SendLaterDialog, InAPoppedOutSessionsWindowOkSendsAtTheChosenTime) {
    ModuleWindow w;
    // A recipient and a subject make the message ready to send, and the subject identifies it in
    // the recorded draft later.
    w.session().update([](se::ComposeSession& s, se::ComposeSession::Ctx& c) {
        s.add_to_recipients({{"bert@example.org", std::nullopt}}, c);
        s.subject.update([](auto& input, auto& ic) { input.set_text("Plan", ic); });
    });
    kit::testing::run_pending();
    // The provider the module installs answers for the sender's account at the sessions' time.
    EXPECT_EQ(w.session().read().send_later_info(),
              sl::send_later_info(*w.store, berlin_display(), cs::AccountId("a"), w.now));
    EXPECT_EQ(w.session().read().send_later_info()->choices.size(), 2u);

    w.tell(se::event::PopOut{});
    const auto own = w.sessions->session_window(w.sessions->entries().at(0).key);
    ASSERT_TRUE(own && own->is_open());
    ASSERT_NE(own->window(), w.window.window());
    w.tell(se::event::ChooseSendTime{});
    // The dialog belongs to the window that shows the session, so after popping out the main
    // window must have none.
    EXPECT_EQ(kit::Dialog::open_in(w.window.window()), nullptr) << "not in the main window";
    OpenDialog d = open_in(own->window());
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.form->date_view()->input()->text().toStdString(), "23.07.2026");

    // An earlier refusal stays until an OK is accepted.
    retype(d.form->time_view()->input(), "7:00");
    // 22 July, 07:00 is three hours before the clock's 10:00, so this OK is refused and the same
    // dialog goes on to the next attempt.
    retype(d.form->date_view()->input(), "22.07.2026");
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    kit::testing::run_pending();
    ASSERT_TRUE(d.dialog && d.dialog->is_open());
    EXPECT_EQ(error_line(d), "Der Zeitpunkt liegt nicht in der Zukunft.");

    // Typed, not committed: OK takes it over.
    retype(d.form->date_view()->input(), "24.7.2026");
    retype(d.form->time_view()->input(), "14:30");
    QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_TRUE(d.dialog.isNull() || !d.dialog->is_open());
    const cs::Instant chosen = berlin(2026, 7, 24, 14, 30);
    // Exactly one event: the refused OK before it must not have emitted a time.
    EXPECT_EQ(w.send_ats(), std::vector<cs::Instant>{chosen});
    // The module sent it, scheduled for that time.
    ASSERT_EQ(w.source->sent.size(), 1u);
    EXPECT_EQ(w.source->sent[0].send_at, chosen);
    EXPECT_EQ(w.source->sent[0].subject, "Plan");
    // Sending ends the session, so from here on `w.session()` can no longer be called.
    EXPECT_TRUE(w.sessions->entries().empty());
    // The popped-out window may close a little later than the session ends, hence the wait.
    EXPECT_TRUE(ModuleWindow::wait_for([&] { return !own->is_open(); }));
}

TEST(SendLaterDialog, AWindowGoneOpensNothing) {
    ModuleWindow w;
    const auto s = w.session();
    // A default-made handle refers to no window. The session is alive, so the missing window is
    // the only reason for the null result.
    const kit::WindowHandle gone;
    EXPECT_EQ(sl::open_send_later_dialog(s, gone, sl::DialogInputs{}), nullptr);
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST(SendLaterDialog, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ModuleWindow w(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // A one-day maximum, so that 30 July, eight days on, is refused below and the second
            // picture shows the error line.
            w.store->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, 86'400, false});
            OpenDialog d = choose(w);
            ASSERT_TRUE(d.form);
            // Without a painted frame the picture could be taken before the dialog has been drawn.
            ASSERT_TRUE(w.next_frame(w.window));
            const std::string base = std::string(dir) + "/send-later-" + language + "-" +
                                     (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light");
            EXPECT_TRUE(kit::testing::grab(&w.window.window()->root(), 1)
                            .save(QString::fromStdString(base + ".png")));
            retype(d.form->date_view()->input(), "30.07.2026");
            QTest::mouseClick(d.dialog->ok_button(), Qt::LeftButton);
            kit::testing::run_pending();
            ASSERT_TRUE(w.next_frame(w.window));
            EXPECT_TRUE(kit::testing::grab(&w.window.window()->root(), 1)
                            .save(QString::fromStdString(base + "-error.png")));
            d.dialog->cancel();
        }
    }
    // The theme belongs to the application and not to a ModuleWindow, so it would stay dark for
    // the tests that follow.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
