// The appointment window's state over its real field entities and the real calendar store in
// front of the in-process calendar server: forms made new or from events, kept in step with what
// is typed and picked, turned into events or problems, saved, deleted and answered, and the
// question before a changed window closes.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/context.hpp>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/event_window.hpp>
#include <ostrel_calendar_ui/opener.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace calendar_test;
using namespace ostrel_calendar_ui::event_window;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
using model::validate::EventProblem;
using Ctx = EventWindow::Ctx;

// The display zone is the only setting changed from its default. The expected wall-clock times
// rest on it, so they do not depend on the zone of the machine running the tests.
WeekConfig berlin() {
    WeekConfig config;
    config.display_zone = zone("Europe/Berlin");
    return config;
}

// A server with one account and one writable calendar, plus the store and client that talk to it.
// Members are destroyed in reverse order: the client goes first, then the store, and the server
// last, so the server outlives both of its users.
struct Synced {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;

    Synced() {
        // Later tests compare German notices and questions word for word, so the language is fixed
        // here. The resources are registered before the language is chosen.
        ostrel_calendar_ui::texts::register_resources();
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // Forms name this calendar as "A/C1", the account id and the calendar id joined by a
        // slash.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        // The address is the one the participant Anna has in the invitation test, where answering
        // has to change her status and not Bob's.
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        // Brings the calendar into the store before a test opens a form on it. The ASSERT inside
        // pass() only leaves pass(), so a failed pass is recorded but the constructor and the test
        // still run on.
        pass();
    }
    // Runs before any member is destroyed, so the store is shut down while the client and server
    // still exist.
    ~Synced() { store->shutdown(); }

    // Writes straight into the server's data, as a change from another client would arrive. The
    // store knows nothing of it until the next pass(). The uid is made from the title, so "Serie"
    // gives "uid-Serie", and two events with one title in the same test would share a uid.
    std::string add(const char* title, const char* start, const char* duration,
                    const char* rules = nullptr, Value extra = Value::object()) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["start"] = start;
        e["duration"] = duration;
        e["timeZone"] = "Europe/Berlin";
        e["calendarIds"] = {{"C1", true}};
        if (rules)
            e["recurrenceRules"] = Value::parse(rules);
        // Merged last, so a key in `extra` replaces a default set above as well as adding new
        // ones.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            e[it.key()] = it.value();
        server.add_event(e);
        return "uid-" + std::string(title);
    }
    // One pass works in both directions: it brings events from add() into the store and sends what
    // a window saved to the server. Tests therefore call it after add() and again before looking
    // at on_server().
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }
    // Returns a copy of the event as the store holds it now. An unknown uid fails the test but
    // yields an empty event, so the lines after it still run.
    model::event::Event stored(const std::string& uid) {
        const auto id = store->event_id_for_uid(uid);
        EXPECT_TRUE(id) << uid;
        return id ? store->event(*id).value_or(model::event::Event{}) : model::event::Event{};
    }
    std::vector<Value> on_server(const std::string& title) {
        // The server's data is shared with its request handling, so it is read under its mutex.
        // The caller gets copies and needs no lock.
        const std::lock_guard lock(server.mutex);
        std::vector<Value> out;
        for (const auto& [id, e] : server.accounts["A"].events)
            if (e["title"] == title)
                out.push_back(e);
        // The starts are local times of one fixed form, such as "2026-03-02T09:00:00", so
        // comparing them as text puts them in time order, whatever order the events are kept in.
        std::sort(out.begin(), out.end(),
                  [](const Value& a, const Value& b) { return a["start"] < b["start"]; });
        return out;
    }
    // Titles and starts of every occurrence from 1 to 14 March as Berlin shows them.
    std::vector<std::string> shown() {
        // The second day passed to the store is exclusive, so the 15th is needed to include the
        // 14th. The entries keep the order the store returns, and one reads like "Planung 03-05
        // 09:00".
        std::vector<std::string> out;
        for (const auto& o :
             store->occurrences(day(2026, 3, 1), day(2026, 3, 15), zone("Europe/Berlin")))
            out.push_back(fmt::format("{} {:02}-{:02} {:02}:{:02}", o.event().title, o.start.month,
                                      o.start.day, o.start.hour, o.start.minute));
        return out;
    }
};

// A window over `source`, counting its completion calls.
struct Opened {
    // Must stay declared before `window`: make() runs while `window` is being initialised and
    // copies this pointer into the callback. Sharing it keeps the counter alive for as long as the
    // callback exists.
    std::shared_ptr<int> done = std::make_shared<int>(0);
    ui_kit::Handle<EventWindow> window;
    // Stays empty when the test asks for no window. close(), dialog() and notices() need a real
    // one; is_shown() copes without.
    kit::WindowHandle os_window;

    Opened(std::shared_ptr<ostrel_calendar_ui::CalendarSource> source, EventForm form,
           std::optional<model::event::Event> event = std::nullopt,
           std::optional<CivilDateTime> occurrence = std::nullopt, bool following = false,
           bool with_window = true)
        : window(
              make(std::move(source), std::move(form), std::move(event), occurrence, following)) {
        // Tests that only look at the form and its fields stop here, without a window or a close
        // hook.
        if (!with_window)
            return;
        // The content is an empty widget, because the tests drive the field entities directly and
        // only need the window for its title, visibility, dialogs and notices.
        os_window = kit::open_window({"Termin", 900, 700}, [](kit::Root&) { return new QWidget; });
        // The state has to know its window before it can close it or show a dialog in it. The hook
        // installed next receives only a downgraded handle, so the window does not keep the state
        // alive.
        window.update([&](EventWindow& w, Ctx&) { w.window = os_window; });
        (void)os_window.on_should_close(EventWindow::should_close_hook(window.downgrade()));
    }
    ~Opened() {
        if (auto* w = os_window.window()) {
            // Set before close(), so that the close hook lets a window with unsaved changes go
            // instead of asking. Several tests end with such a window.
            window.update([](EventWindow& w, Ctx&) { w.closing = true; });
            w->close();
        }
        // No event loop runs between tests, so widgets marked for later deletion would linger into
        // the next one. This carries out the pending deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Called from the constructor's initialiser list, when only `done` has been initialised. It
    // must not touch `window` or `os_window`.
    ui_kit::Handle<EventWindow> make(std::shared_ptr<ostrel_calendar_ui::CalendarSource> source,
                                     EventForm form, std::optional<model::event::Event> event,
                                     std::optional<CivilDateTime> occurrence, bool following) {
        EventWindowSetup setup;
        setup.form = std::move(form);
        setup.event = std::move(event);
        setup.occurrence = occurrence;
        setup.following = following;
        setup.source = std::move(source);
        setup.settings = berlin();
        // A fixed time, Monday 2 March 2026 at 08:00, so no result depends on the day the tests
        // run.
        setup.now = at(2026, 3, 2, 8, 0);
        // Captures a copy of the shared pointer and not `this`, so a late call still finds the
        // counter.
        setup.on_done = [done = done] { ++*done; };
        return EventWindow::create(ui_kit::App::current(), std::move(setup));
    }

    // Reading goes through these operators, as in `o->form`, and changes go through act(). Note
    // that `*o.done` is the counter, while `*o` would be the window's state.
    const EventWindow& operator*() const { return window.read(); }
    const EventWindow* operator->() const { return &window.read(); }
    // Runs `fn` inside an update of the entity, which supplies the context that the window's
    // methods ask for, and hands back what `fn` returns.
    template <class F> auto act(F&& fn) {
        return window.update([&](EventWindow& w, Ctx& ctx) { return fn(w, ctx); });
    }
    void save() {
        act([](EventWindow& w, Ctx& ctx) { w.save(ctx); });
    }
    // Goes through the close hook like a click on the window's close button. The result is false
    // when the hook keeps the window open, for example to ask about changes.
    bool close() { return os_window.window()->close(); }
    bool is_shown() const { return os_window.window() && os_window.window()->isVisible(); }
    // Null when no dialog is open in the window, which tests use to check that a question has
    // gone.
    kit::Dialog* dialog() const { return kit::Dialog::open_in(&os_window.window()->root()); }
    // Texts of the notices currently listed, or an empty list if the window has no notification
    // list yet.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        if (auto* list = kit::Notifications::of(&os_window.window()->root()))
            for (const auto id : list->ids())
                out.push_back(list->find(id)->text);
        return out;
    }
};

// What the user does in a field: typing, choosing a day or a time.
void type(const EventWindow::Input& input, const std::string& text) {
    // Replaces the whole text instead of appending to it. The text is in place before the event
    // goes out, so a listener that reads the field sees the same value the event carries.
    input.update([&](kit::TextInputState& s, auto& ctx) {
        s.text = text;
        ctx.emit(kit::TextInputEvent{kit::TextChanged{text}});
        ctx.notify();
    });
}
void pick(const EventWindow::DateField& field, const Date& date) {
    // Uses the field's own pick(), so whatever listens to the field reacts as it would to a choice
    // in the calendar.
    field.update([&](auto& f, auto& ctx) {
        f.pick(ostrel_calendar_ui::convert::date_to_widget(date), ctx);
    });
}
void pick(const EventWindow::TimeField& field, std::int32_t minutes) {
    // Minutes count from midnight, so 23 * 60 + 30 is 23:30.
    field.update([&](auto& f, auto& ctx) { f.pick(minutes, ctx); });
}

// Keeps the order of the codes, and comparing the lists is order-sensitive, so tests must name the
// problems in the order the window reports them.
std::vector<FormProblem> model_problems(std::vector<EventProblem> codes) {
    std::vector<FormProblem> out;
    for (auto c : codes)
        out.push_back({FormProblem::Model{c}});
    return out;
}

// --- Forms

TEST(EventForm, ANewAppointmentLastsHalfAnHourAndCrossesMidnightLate) {
    // The requested minute, then the start, end day and end minute expected from it.
    struct Case {
        std::int32_t minute;
        std::int32_t start;
        Date end_date;
        std::int32_t end;
    };
    const Date d = day(2026, 3, 2);
    const Date next = day(2026, 3, 3);
    // A start at 1409 ends at 1439, still the same day; 1410 + 30 is 1440, which is minute 0 of
    // the next day. Minutes outside the day are clamped first: 1500 becomes 1439 and ends at 1469
    // - 1440 = 29, and -5 becomes 0 and ends at 30.
    for (const Case& c :
         {Case{540, 540, d, 570}, Case{1409, 1409, d, 1439}, Case{1410, 1410, next, 0},
          Case{1425, 1425, next, 15}, Case{1500, 1439, next, 29}, Case{-5, 0, d, 30}}) {
        const EventForm form = new_draft("A/C1", d, c.minute, zone("Europe/Berlin"));
        EXPECT_EQ(form.start_date, d) << c.minute;
        EXPECT_EQ(form.start_minute, c.start) << c.minute;
        EXPECT_EQ(form.end_date, c.end_date) << c.minute;
        EXPECT_EQ(form.end_minute, c.end) << c.minute;
        EXPECT_EQ(form.reminder, 15u);
        EXPECT_EQ(form.show_as, ShowAs::Busy);
        // The count text is already filled in although the appointment does not repeat, so it must
        // not matter until a frequency and the end by count are chosen.
        EXPECT_EQ(form.frequency, no_frequency);
        EXPECT_EQ(form.repeat_count_text, "10");
    }
}

TEST(EventForm, RepeatCountsOutsideOneTo999AreOneProblemAndReadOnlyWhenCounting) {
    EventForm form = new_draft("A/C1", day(2026, 3, 2), 540, zone("Europe/Berlin"));
    form.title = "Serie";
    form.frequency = 1;
    form.repeat_end = RepeatEnd::Count;
    const std::vector<FormProblem> refused = {{FormProblem::RepeatCount{}}};
    // Covers both sides of the range 1 to 999, an empty text, a lone sign, a doubled sign,
    // trailing letters and a number too large for 32 bits. Each gives the same single problem.
    for (const char* text : {"0", "1000", "", "+", "-3", "12a", "++7", "99999999999"}) {
        form.repeat_count_text = text;
        const auto draft = form_to_draft(form, std::nullopt);
        ASSERT_FALSE(draft) << text;
        EXPECT_EQ(draft.error(), refused) << text;
    }
    // Surrounding blanks, one plus sign and leading zeros are accepted, and all three texts mean
    // 7.
    for (const char* text : {" 7 ", "+7", "007"}) {
        form.repeat_count_text = text;
        const auto draft = form_to_draft(form, std::nullopt);
        ASSERT_TRUE(draft) << text;
        EXPECT_EQ(draft->recurrence->end, model::recurrence::RecurrenceEnd::after(7)) << text;
    }
    // Unreadable text is no problem while the series never ends, because the count is read only
    // when it decides the end.
    form.repeat_count_text = "abc";
    form.repeat_end = RepeatEnd::Never;
    EXPECT_TRUE(form_to_draft(form, std::nullopt));
    // Ending by date without a date is a problem of its own, and the bad count text still adds
    // none.
    form.repeat_end = RepeatEnd::Until;
    EXPECT_EQ(form_to_draft(form, std::nullopt).error(),
              std::vector<FormProblem>{{FormProblem::UntilMissing{}}});
    // The end is by count again and the text is still "abc", but without a frequency nothing of
    // the repetition is checked.
    form.repeat_end = RepeatEnd::Count;
    form.frequency = no_frequency;
    EXPECT_TRUE(form_to_draft(form, std::nullopt));
}

TEST(EventForm, AttendeesAreTrimmedCheckedAndListedOnceRequiredFirst) {
    EventForm form = new_draft("A/C1", day(2026, 3, 2), 540, zone("Europe/Berlin"));
    form.title = "Runde";
    form.required = {{" Bob@Example.org ", "Bob"}};
    form.optional = {{"bob@example.org", std::nullopt}, {"carla@example.org", "Carla"}};
    auto loaded =
        event("A/e1", "Runde", at(2026, 3, 2, 9), at(2026, 3, 2, 10), zone("Europe/Berlin"));
    // The earlier answer is carried over for an address already on the event, so Carla stays
    // Accepted. Bob is not on it and starts at NeedsAction.
    loaded.participants = {
        {"Carla", "carla@example.org", true, model::event::ParticipationStatus::Accepted}};
    const auto draft = form_to_draft(form, loaded);
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->participants.size(), 2u);
    EXPECT_EQ(draft->participants[0],
              (model::event::Participant{"Bob", "Bob@Example.org", false,
                                         model::event::ParticipationStatus::NeedsAction}));
    EXPECT_EQ(draft->participants[1],
              (model::event::Participant{"Carla", "carla@example.org", true,
                                         model::event::ParticipationStatus::Accepted}));

    // Problems are collected instead of stopping at the first one: the two addresses in the order
    // listed, quoted without their blanks, then the count. Frequency 0 is daily, so the count "0"
    // is checked.
    form.required = {{"nobody", std::nullopt}, {" a@b..c ", std::nullopt}};
    form.frequency = 0;
    form.repeat_end = RepeatEnd::Count;
    form.repeat_count_text = "0";
    EXPECT_EQ(form_to_draft(form, std::nullopt).error(),
              (std::vector<FormProblem>{{FormProblem::Address{"nobody"}},
                                        {FormProblem::Address{"a@b..c"}},
                                        {FormProblem::RepeatCount{}}}));
}

TEST(EventForm, ASeriesKeepsItsIntervalWeekdaysAndExceptionsUnlessItsFrequencyChanges) {
    auto series =
        event("A/s", "Serie", at(2026, 3, 2, 9), at(2026, 3, 2, 10), zone("Europe/Berlin"));
    // Six times, each second week, with two weekday bits set. Interval and weekdays are what a
    // careless conversion through the form would drop.
    series.recurrence = model::recurrence::RecurrenceRule{
        model::recurrence::RecurrenceEnd::after(6), 2, model::recurrence::Frequency::Weekly, 0b101,
        std::nullopt};
    model::recurrence::RecurrenceOverride moved;
    // 16 March is two weeks after the start and so a date of the rule. The override moves that one
    // to the 17th.
    moved.recurrence_id = at(2026, 3, 16, 9);
    moved.start = at(2026, 3, 17, 9);
    moved.end = at(2026, 3, 17, 10);
    series.overrides = {moved};
    // The viewer's zone is UTC here on purpose; the event has its own zone. Frequency 1 is weekly,
    // and the count 6 becomes the text "6".
    EventForm form = draft_from_event(series, zone("UTC"));
    EXPECT_EQ(form.frequency, 1);
    EXPECT_EQ(form.repeat_end, RepeatEnd::Count);
    EXPECT_EQ(form.repeat_count_text, "6");

    // The frequency is unchanged, so interval 2, both weekday bits and the moved date come through
    // the form intact.
    auto kept = form_to_draft(form, series);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->recurrence->interval, 2u);
    EXPECT_EQ(kept->recurrence->weekdays, 0b101);
    EXPECT_EQ(kept->overrides, series.overrides);

    // Going from weekly to daily starts the rule afresh: interval 1 and no weekday bits, since
    // those belonged to the weekly rule.
    form.frequency = 0;
    auto reset = form_to_draft(form, series);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->recurrence->interval, 1u);
    EXPECT_EQ(reset->recurrence->weekdays, 0);
    EXPECT_EQ(reset->recurrence->frequency, model::recurrence::Frequency::Daily);
}

TEST(EventForm, EventsOpenInTheirZoneAndAllDayOnesAtNineInTheViewersZone) {
    const auto timed =
        event("A/t", "Tokio", at(2026, 3, 2, 17, 15), at(2026, 3, 2, 18), zone("Asia/Tokyo"));
    const EventForm t = draft_from_event(timed, zone("Europe/Berlin"));
    EXPECT_EQ(t.zone, zone("Asia/Tokyo"));
    EXPECT_EQ(t.start_minute, 17 * 60 + 15);
    EXPECT_EQ(t.end_minute, 18 * 60);
    // 17:15 in Tokyo is 09:15 in Berlin.
    EXPECT_EQ(form_span(t, zone("Europe/Berlin")).first, at(2026, 3, 2, 9, 15));

    // An all-day event ends at the midnight after its last day. The end of 5 March is therefore
    // shown in the form as 4 March, and form_span() turns it back into the 5th.
    const auto all_day = event("A/a", "Messe", at(2026, 3, 2), at(2026, 3, 5), std::nullopt);
    EventForm a = draft_from_event(all_day, zone("Europe/Berlin"));
    EXPECT_EQ(a.zone, zone("Europe/Berlin"));
    EXPECT_EQ(a.end_date, day(2026, 3, 4));
    EXPECT_EQ(form_span(a, zone("UTC")), std::pair(at(2026, 3, 2), at(2026, 3, 5)));
    // With the all-day mark removed, the times kept behind it count: 09:00 on the first day to
    // 09:30 on the last.
    a.all_day = false;
    EXPECT_EQ(form_span(a, zone("Europe/Berlin")),
              std::pair(at(2026, 3, 2, 9), at(2026, 3, 4, 9, 30)));
}

TEST(EventForm, MovingTheStartKeepsTheDurationOrCollapsesAnEndBeforeIt) {
    EventForm form = new_draft("A/C1", day(2026, 3, 2), 23 * 60, zone("Europe/Berlin"));
    form.end_date = day(2026, 3, 3);
    form.end_minute = 60;                                      // two hours, across midnight
    set_draft_start(form, at(2026, 3, 5, 21, 0), zone("UTC")); // 22:00 in Berlin
    EXPECT_EQ(form.start_date, day(2026, 3, 5));
    EXPECT_EQ(form.start_minute, 22 * 60);
    EXPECT_EQ(form.end_date, day(2026, 3, 6));
    EXPECT_EQ(form.end_minute, 0);

    // The start is 22:00, so an end at 01:00 the same day leaves no duration to keep. The end then
    // falls on the new start, 10:00 or minute 600.
    form.end_date = form.start_date;
    form.end_minute = 60; // before the start
    set_draft_start(form, at(2026, 3, 7, 10, 0), zone("Europe/Berlin"));
    EXPECT_EQ(form.end_date, day(2026, 3, 7));
    EXPECT_EQ(form.end_minute, 600);

    // All-day forms keep their length in days: from the 7th to the 9th is two days, so a start on
    // the 20th ends on the 22nd. 15:00 in Tokyo is 07:00 in Berlin, the 20th in both zones.
    form.all_day = true;
    form.end_date = day(2026, 3, 9);
    set_draft_start(form, at(2026, 3, 20, 15, 0), zone("Asia/Tokyo"));
    EXPECT_EQ(form.start_date, day(2026, 3, 20));
    EXPECT_EQ(form.end_date, day(2026, 3, 22));
}

TEST(EventForm, TheFieldsCarryTheFormAlong) {
    Synced s;
    auto three_days =
        event("", "Messe", at(2026, 3, 2, 22), at(2026, 3, 4, 23), zone("Europe/Berlin"));
    Opened o(s.store, draft_from_event(three_days, zone("Europe/Berlin")), std::nullopt,
             std::nullopt, false, false);
    // Picking a start date moves the end by the same eight days, both in the form and in the
    // visible end date field. Checking only the form would miss a field left behind.
    pick(o->start_date_field, day(2026, 3, 10));
    EXPECT_EQ(o->form.start_date, day(2026, 3, 10));
    EXPECT_EQ(o->form.end_date, day(2026, 3, 12));
    EXPECT_EQ(o->end_date_field.read().date,
              ostrel_calendar_ui::convert::date_to_widget(day(2026, 3, 12)));

    // 22:00 to 23:00 two days later is 49 hours; from 23:30 they end at 00:30 on the 13th.
    pick(o->start_time_field, 23 * 60 + 30);
    EXPECT_EQ(o->form.end_date, day(2026, 3, 13));
    EXPECT_EQ(o->form.end_minute, 30);
    EXPECT_EQ(o->end_time_field.read().minutes, 30);

    // Picking an end leaves the start alone, even when the end is now earlier.
    pick(o->end_date_field, day(2026, 3, 10));
    EXPECT_EQ(o->form.start_date, day(2026, 3, 10));
    pick(o->end_time_field, 600);
    EXPECT_EQ(o->form.end_minute, 600);
    // The end now lies before the start: a new start collapses it.
    pick(o->start_time_field, 660);
    EXPECT_EQ(o->form.end_date, day(2026, 3, 10));
    EXPECT_EQ(o->form.end_minute, 660);

    // The frequency list has an entry for no repetition in front, so index 2 is frequency 1,
    // weekly. Index 9 is beyond the list and changes nothing. The availability offset set first
    // must be back at 0 afterwards.
    o.act([](EventWindow& w, Ctx& ctx) {
        w.availability_offset = 3;
        w.on_select_changed(SelectSlot::Frequency, 2, ctx);
        w.on_select_changed(SelectSlot::RepeatEnd, 2, ctx);
        w.on_select_changed(SelectSlot::Frequency, 9, ctx);
    });
    EXPECT_EQ(o->form.frequency, 1);
    EXPECT_EQ(o->form.repeat_end, RepeatEnd::Until);
    EXPECT_EQ(o->availability_offset, 0);
    pick(o->until_field, day(2026, 4, 1));
    EXPECT_EQ(o->form.until, day(2026, 4, 1));
}

// --- Saving

TEST(EventWindowSave, ANewAppointmentReachesTheServerWithItsTitleTimesAndZone) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    // The blanks are typed on purpose: both the window's title and the saved event carry "Planung"
    // without them.
    type(o->title_input, " Planung ");
    EXPECT_EQ(o.os_window.window()->windowTitle().toStdString(), "Planung – Termin");
    o.save();
    // Checked first because a refused save leaves its reason here, which then shows up in the
    // test's output.
    EXPECT_EQ(o.notices(), std::vector<std::string>{});
    EXPECT_EQ(*o.done, 1);
    EXPECT_TRUE(o->problems.empty());
    EXPECT_FALSE(o.is_shown());
    // Saving completes against the store alone, so the window is already closed and the callback
    // counted. Only this pass carries the event to the server.
    s.pass();
    const auto sent = s.on_server("Planung");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["start"], "2026-03-03T14:00:00");
    EXPECT_EQ(sent[0]["duration"], "PT30M");
    EXPECT_EQ(sent[0]["timeZone"], "Europe/Berlin");
    // An empty description is written as plain text.
    EXPECT_EQ(sent[0].value("descriptionContentType", "text/plain"), "text/plain");
}

TEST(EventWindowSave, ABlankTitleIsAProblemThatTypingATitleClears) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    // The start is 14:00, so an end at 13:00 adds a second problem to the blank title.
    pick(o->end_time_field, 13 * 60);
    o.save();
    EXPECT_EQ(o->problems,
              model_problems({EventProblem::TitleMissing, EventProblem::EndBeforeStart}));
    EXPECT_EQ(*o.done, 0);
    EXPECT_TRUE(o.is_shown());
    // A refused save must leave nothing waiting in the store that a pass could send.
    s.pass();
    EXPECT_TRUE(s.server.accounts["A"].events.empty());

    // The text goes into the location field and the title stays blank. The end before the start
    // remains listed, as no time has changed.
    type(o->location_input, "Raum 2");
    EXPECT_EQ(o->problems, model_problems({EventProblem::EndBeforeStart}));
}

TEST(EventWindowSave, AVanishedEventIsReportedAndTheWindowStays) {
    Synced s;
    const auto uid = s.add("Planung", "2026-03-03T09:00:00", "PT1H");
    s.pass();
    const auto loaded = s.stored(uid);
    Opened o(s.store, draft_from_event(loaded, zone("Europe/Berlin")), loaded);
    // Deletes the event behind the window's back; the window still holds the copy it was opened
    // with.
    ASSERT_TRUE(s.store->delete_event(loaded.id));
    type(o->title_input, "Planung neu");
    o.save();
    EXPECT_EQ(o.notices(), std::vector<std::string>{"Den Termin gibt es nicht mehr."});
    EXPECT_EQ(*o.done, 0);
    EXPECT_TRUE(o.is_shown());
    // The failed save must not count the form as saved, so what the user typed is kept and still
    // differs from the saved state.
    EXPECT_FALSE(same_form(o->form, o->saved));
}

TEST(EventWindowSave, TextThatIsNoDateTakesTheFocusAndNothingIsSaved) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    type(o->title_input, "Planung");
    // Typing goes to the text input inside the date field, so the field keeps its old date while
    // showing text that cannot be read. Saving has to notice this and not use the old date.
    type(o->end_date_field.read().input, "kein Datum");
    o.save();
    EXPECT_TRUE(o->end_date_field.read().input.read().focus.focus_requested());
    EXPECT_FALSE(o->start_date_field.read().input.read().focus.focus_requested());
    EXPECT_EQ(*o.done, 0);
    // Unreadable text is pointed out by the focus alone and is not in the list of problems.
    EXPECT_TRUE(o->problems.empty());
    // A new draft may have no uid yet; "x" is then looked up as a uid no event has.
    EXPECT_FALSE(s.store->event_id_for_uid(o->form.uid.empty() ? "x" : o->form.uid));
    EXPECT_TRUE(
        s.store->occurrences(day(2026, 3, 3), day(2026, 3, 4), zone("Europe/Berlin")).empty());
}

TEST(EventWindowSave, AnEditedEventKeepsItsIdAndTypedDatesCount) {
    Synced s;
    const auto uid = s.add("Planung", "2026-03-03T09:00:00", "PT1H");
    s.pass();
    const auto loaded = s.stored(uid);
    Opened o(s.store, draft_from_event(loaded, zone("Europe/Berlin")), loaded);
    // Typed and saved without leaving the field.
    type(o->start_date_field.read().input, "5.3.2026");
    // Saving reads the text still waiting in the field. The start moves from the 3rd to the 5th
    // and the end goes along, so the event is shown at 09:00 as before.
    o.save();
    ASSERT_EQ(*o.done, 1);
    EXPECT_EQ(s.shown(), std::vector<std::string>{"Planung 03-05 09:00"});
    EXPECT_EQ(s.stored(uid).id, loaded.id);
}

TEST(EventWindowSave, OneOccurrenceIsPatchedOrExcludedAndTheSeriesStays) {
    Synced s;
    const auto uid = s.add("Serie", "2026-03-02T09:00:00", "PT1H",
                           R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 3}])");
    s.pass();
    const auto series = s.stored(uid);
    const auto second = at(2026, 3, 3, 9);
    // The form is filled from this single occurrence, while the window gets the whole series as
    // its event and the occurrence's start to say which date is meant.
    const auto one = model::recurrence::occurrence_event(series, second);
    {
        Opened o(s.store, draft_from_event(one, zone("Europe/Berlin")), series, second);
        // For one occurrence the title and the times can be changed; the parts in the loop below
        // belong to the series and are locked.
        EXPECT_TRUE(o->editable(FormPart::Title));
        EXPECT_TRUE(o->editable(FormPart::Times));
        for (auto part : {FormPart::Attendees, FormPart::Description, FormPart::Reminder,
                          FormPart::Privacy, FormPart::ShowAs, FormPart::Recurrence})
            EXPECT_FALSE(o->editable(part));
        type(o->title_input, "Einmal anders");
        pick(o->start_time_field, 10 * 60);
        o.save();
        EXPECT_EQ(*o.done, 1);
    }
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Serie 03-02 09:00", "Einmal anders 03-03 10:00",
                                                   "Serie 03-04 09:00"}));
    {
        // The series is read again, since the first window changed it. The occurrence is still
        // named by its original start, 09:00, although it now shows at 10:00.
        Opened o(s.store, draft_from_event(one, zone("Europe/Berlin")), s.stored(uid), second);
        o.act([](EventWindow& w, Ctx& ctx) { w.delete_event(ctx); });
        EXPECT_EQ(*o.done, 1);
    }
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Serie 03-02 09:00", "Serie 03-04 09:00"}));
    // Neither patching nor excluding a date may replace the series by a new event.
    EXPECT_EQ(s.stored(uid).id, series.id);
}

TEST(EventWindowSave, ThisAndTheFollowingSplitsOnlyWhenSaved) {
    Synced s;
    const auto uid = s.add("Serie", "2026-03-02T09:00:00", "PT1H",
                           R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 4}])");
    s.pass();
    const auto series = s.stored(uid);
    const auto third = at(2026, 3, 4, 9);
    {
        Opened o(s.store, draft_from_following(series, third, zone("Europe/Berlin")), series, third,
                 true);
        // The split is prepared only in the form. Closing without a change asks nothing, and the
        // pass that follows still finds one series on the server.
        EXPECT_TRUE(o.close());
    }
    s.pass();
    EXPECT_EQ(s.on_server("Serie").size(), 1u);
    {
        Opened o(s.store, draft_from_following(series, third, zone("Europe/Berlin")), series, third,
                 true);
        EXPECT_EQ(o->form.start_date, day(2026, 3, 4));
        // Of four daily dates from 2 March, two lie before the 4th, which leaves two for the new
        // series.
        EXPECT_EQ(o->form.repeat_count_text, "2");
        type(o->title_input, "Später");
        pick(o->start_time_field, 11 * 60);
        o.save();
        EXPECT_EQ(*o.done, 1);
    }
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Serie 03-02 09:00", "Serie 03-03 09:00",
                                                   "Später 03-04 11:00", "Später 03-05 11:00"}));
    // After the save there are two events on the server: the shortened old series and the new one.
    s.pass();
    EXPECT_EQ(s.on_server("Serie").size(), 1u);
    EXPECT_EQ(s.on_server("Später").size(), 1u);
}

// From a date another client added after the rule's last one, the new series is that date:
// what lies before keeps its title.
TEST(EventWindowSave, ThisAndTheFollowingFromAnAddedDate) {
    Synced s;
    const auto uid = s.add("Serie", "2026-03-02T09:00:00", "PT1H",
                           R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 3}])",
                           Value::parse(R"({"recurrenceOverrides": {"2026-03-06T09:00:00": {}}})"));
    s.pass();
    const auto series = s.stored(uid);
    // The rule covers 2, 3 and 4 March. The empty override adds the 6th, so the chosen date is not
    // one the rule yields, and only it remains for the new series: count "1".
    const auto added = at(2026, 3, 6, 9);
    {
        Opened o(s.store, draft_from_following(series, added, zone("Europe/Berlin")), series, added,
                 true);
        EXPECT_EQ(o->form.start_date, day(2026, 3, 6));
        EXPECT_EQ(o->form.repeat_count_text, "1");
        type(o->title_input, "Später");
        o.save();
        EXPECT_EQ(*o.done, 1);
    }
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Serie 03-02 09:00", "Serie 03-03 09:00",
                                                   "Serie 03-04 09:00", "Später 03-06 09:00"}));
}

// From a date added between two of the rule's, the new series starts at the added date and keeps
// the rule's later dates.
TEST(EventWindowSave, ThisAndTheFollowingFromADateAddedInsideTheRule) {
    Synced s;
    const auto uid = s.add("Montags", "2026-03-02T09:00:00", "PT1H",
                           R"([{"@type": "RecurrenceRule", "frequency": "weekly",
                                "byDay": [{"@type": "NDay", "day": "mo"}], "count": 3}])",
                           Value::parse(R"({"recurrenceOverrides": {"2026-03-04T09:00:00": {}}})"));
    s.pass();
    const auto series = s.stored(uid);
    // The rule gives the Mondays 2, 9 and 16 March, and the override adds Wednesday the 4th
    // between the first two.
    const auto added = at(2026, 3, 4, 9);
    Opened o(s.store, draft_from_following(series, added, zone("Europe/Berlin")), series, added,
             true);
    EXPECT_EQ(o->form.start_date, day(2026, 3, 4));
    // The added 4th plus the Mondays 9 and 16 make three.
    EXPECT_EQ(o->form.repeat_count_text, "3");
    type(o->title_input, "Später");
    o.save();
    EXPECT_EQ(*o.done, 1);
    // The date on the 16th is missing here only because shown() stops at the 14th.
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Montags 03-02 09:00", "Später 03-04 09:00",
                                                   "Später 03-09 09:00"}));
    // Nothing of the new series lies before the date it starts at.
    for (const auto& before :
         s.store->occurrences(day(2026, 2, 1), day(2026, 3, 2), zone("Europe/Berlin")))
        EXPECT_NE(before.event().title, "Später") << before.start.day;
}

TEST(EventWindowSave, AnsweringAnInvitationPatchesTheStatusAndEndsTheWindowOnce) {
    Synced s;
    const auto uid = s.add("Einladung", "2026-03-03T09:00:00", "PT1H", nullptr,
                           Value::parse(R"({"participants": {
                "o": {"@type": "Participant", "name": "Bob", "email": "bob@example.org",
                      "roles": {"owner": true, "attendee": true}, "participationStatus": "accepted"},
                "a": {"@type": "Participant", "name": "Anna", "email": "anna@example.org",
                      "roles": {"attendee": true}, "participationStatus": "needs-action"}}})"));
    s.pass();
    const auto loaded = s.stored(uid);
    Opened o(s.store, draft_from_event(loaded, zone("Europe/Berlin")), loaded);
    // The flags are set by hand, because the setup used here does not mark the event as an
    // invitation. Answer 1 is accepting, and it has to work although the window is read-only.
    o.act([](EventWindow& w, Ctx& ctx) {
        w.invitation = true;
        w.read_only = true;
        w.respond(1, ctx);
    });
    // Exactly one call, although answering both changes the event and closes the window.
    EXPECT_EQ(*o.done, 1);
    EXPECT_FALSE(o.is_shown());
    EXPECT_EQ(s.stored(uid).participation_of("anna@example.org"),
              model::event::ParticipationStatus::Accepted);
    s.pass();
    // "a" is Anna's key among the participants, so the answer reached her entry on the server.
    EXPECT_EQ(s.on_server("Einladung")[0]["participants"]["a"]["participationStatus"], "accepted");
}

// --- Closing

TEST(EventWindowClose, AnUnchangedWindowClosesWithoutAQuestionAlsoWithHtml) {
    Synced s;
    const auto uid = s.add("Notiz", "2026-03-03T09:00:00", "PT1H", nullptr,
                           Value::parse(R"({"description": "<p>Erste <b>Zeile</b></p><p>Zweite</p>",
                                            "descriptionContentType": "text/html"})"));
    s.pass();
    const auto loaded = s.stored(uid);
    // Makes sure the event really carries HTML; with plain text the rest would prove nothing.
    ASSERT_TRUE(loaded.description_html);
    Opened o(s.store, draft_from_event(loaded, zone("Europe/Berlin")), loaded);
    // The form holds the text without markup, one line for each paragraph. This conversion alone
    // must not count as a change, or the close below would ask.
    EXPECT_EQ(o->form.description, "Erste Zeile\nZweite");
    EXPECT_TRUE(o.close());
    // Closing without saving, deleting or answering does not call the completion callback.
    EXPECT_EQ(*o.done, 0);
}

// The delete question names what goes: the series, one occurrence, or it and the following.
TEST(EventWindowDelete, TheQuestionSaysWhatIsDeleted) {
    Synced s;
    const auto uid = s.add("Serie", "2026-03-02T09:00:00", "PT1H",
                           R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 4}])");
    s.pass();
    const auto series = s.stored(uid);
    const auto third = at(2026, 3, 4, 9);
    const auto berlin = zone("Europe/Berlin");
    struct Case {
        const char* name;
        EventForm form;
        std::optional<CivilDateTime> occurrence;
        bool following;
        const char* text;
    };
    // Each case pairs a form with the occurrence and flag that belong to it: no occurrence for the
    // series, an occurrence alone for one date, and both for it and what follows.
    const Case cases[] = {
        {"the whole series", draft_from_event(series, berlin), std::nullopt, false,
         "Der Termin gehört zu einer Serie. Die ganze Serie wird gelöscht."},
        {"only this", draft_from_event(model::recurrence::occurrence_event(series, third), berlin),
         third, false, "Nur dieser Termin der Serie wird gelöscht."},
        {"this and the following", draft_from_following(series, third, berlin), third, true,
         "Dieser und alle folgenden Termine der Serie werden gelöscht."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(s.store, c.form, series, c.occurrence, c.following);
        // Only opens the question and deletes nothing, so the three cases can share one series.
        o.act([](EventWindow& w, Ctx& ctx) { w.confirm_delete(ctx); });
        kit::Dialog* dialog = o.dialog();
        ASSERT_TRUE(dialog);
        std::vector<std::string> labels;
        // Looks through the labels at any depth, so the test depends on the exact wording but not
        // on the dialog's layout.
        for (auto* label : dialog->findChildren<QLabel*>())
            labels.push_back(label->text().toStdString());
        EXPECT_NE(std::find(labels.begin(), labels.end(), c.text), labels.end());
    }
}

TEST(EventWindowClose, AChangedWindowAsksOnceAndCancelKeepsTheChanges) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    // The title is still blank; a change in any one field is enough to be asked.
    type(o->location_input, "Raum 2");
    EXPECT_FALSE(o.close());
    kit::Dialog* dialog = o.dialog();
    ASSERT_TRUE(dialog);
    std::vector<std::string> labels;
    for (auto* label : dialog->findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Änderungen speichern?"), labels.end());
    auto* save = dialog->findChild<kit::Button*>("event-unsaved-save");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->variant(), kit::ButtonVariant::Primary);
    ASSERT_TRUE(dialog->findChild<QAbstractButton*>("event-unsaved-discard"));

    // A second close meanwhile opens nothing more.
    EXPECT_FALSE(o.close());
    // The search is recursive, so a second dialog would be found wherever it was placed under the
    // root.
    EXPECT_EQ(o.os_window.window()->root().findChildren<kit::Dialog*>().size(), 1u);

    // Cancelling only removes the question. The text must still be in both the form and the
    // visible field.
    dialog->findChild<QAbstractButton*>("event-unsaved-cancel")->click();
    EXPECT_FALSE(o.dialog());
    EXPECT_TRUE(o.is_shown());
    EXPECT_EQ(o->form.location, "Raum 2");
    EXPECT_EQ(o->location_input.read().text, "Raum 2");
}

TEST(EventWindowClose, SaveWithABlankTitleStaysOpenAndDiscardCloses) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    type(o->location_input, "Raum 2");
    EXPECT_FALSE(o.close());
    // The save chosen in the question passes the same checks as an ordinary one, so the blank
    // title keeps the window open and is listed.
    o.dialog()->findChild<QAbstractButton*>("event-unsaved-save")->click();
    EXPECT_TRUE(o.is_shown());
    EXPECT_EQ(o->problems, model_problems({EventProblem::TitleMissing}));

    // The failed save has not made the changes count as saved, so closing asks a second time.
    EXPECT_FALSE(o.close());
    o.dialog()->findChild<QAbstractButton*>("event-unsaved-discard")->click();
    EXPECT_FALSE(o.is_shown());
    EXPECT_EQ(*o.done, 0);
    s.pass();
    EXPECT_TRUE(s.server.accounts["A"].events.empty());
}

TEST(EventWindowClose, SaveInTheQuestionSavesAndCloses) {
    Synced s;
    Opened o(s.store, new_draft("A/C1", day(2026, 3, 3), 14 * 60, zone("Europe/Berlin")));
    type(o->title_input, "Planung");
    // The form differs from its saved state, so the first close is refused. Saving from the
    // question then closes the window without asking again and counts one completion.
    EXPECT_FALSE(o.close());
    o.dialog()->findChild<QAbstractButton*>("event-unsaved-save")->click();
    EXPECT_FALSE(o.is_shown());
    EXPECT_EQ(*o.done, 1);
    EXPECT_EQ(s.shown(), std::vector<std::string>{"Planung 03-03 14:00"});
}

// --- Opening

TEST(EventWindowOpening, OnAScreenSmallerThanTheWindowItTakesTheScreen) {
    Synced s;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The test means something only where the window does not fit, so a larger screen fails here
    // instead of passing without having checked anything.
    ASSERT_LT(area.width(), 1280);
    ASSERT_LT(area.height(), 860);
    namespace module = ostrel_calendar_ui::module;
    // Goes through the opener with a request, unlike the other tests, because the size and
    // position are set there and not by the window's state.
    module::OpenRequest request(
        ui_kit::App::current().make<ostrel_ui::split_panes::SplitPanesState>(
            ostrel_calendar_ui::context::availability_panes()));
    request.calendar_id = "A/C1";
    request.start = at(2026, 3, 3, 14, 0);
    request.end = at(2026, 3, 3, 14, 30);
    request.today = day(2026, 3, 2);
    request.source = s.store;
    request.week = berlin();
    const auto opened = module::build_event_window(std::move(request), ui_kit::App::current());
    ASSERT_TRUE(opened);
    const kit::WindowHandle* window = &opened->window;
    EXPECT_EQ(window->window()->size(), area.size());
    EXPECT_EQ(window->window()->pos(), area.topLeft());
    (void)window->update([](kit::Window& w) {
        // Removes the close hook first, so the window closes without being held back by it. No
        // Opened object exists here to do this cleanup, hence also the explicit run of pending
        // deletions below.
        w.should_close = {};
        w.close();
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
