// The calendar module over events of the in-process calendar server, synced into the real
// calendar store: where a new appointment lands, what a drop or a delete does to a series as the
// series question's answer says, when the module asks and when it opens or activates a window,
// and one move of a weekly series that reaches the server and survives a restart.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_calendar_ui/opener.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_calendar_ui/view_key.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <set>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::SeriesScope;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace module = ostrel_calendar_ui::module;
using module::CalendarModule;
using module::OpenRequest;

// Records what the module asks of the appointment windows.
struct RecordingOpener final : module::WindowOpener {
    // Requests in the order they were made, so tests can address a window by position; the
    // callback inside a request stays usable, and one test later calls on_done of opened[0].
    std::vector<OpenRequest> opened;
    std::vector<WindowId> activated;
    // Filled by the tests alone: putting an id in here plays the user closing that window, after
    // which exists() denies it.
    std::set<WindowId> closed;
    // Ids count up from 1, so the window of opened[i] has id i + 1. Tests rely on this: closing id
    // 2 closes opened[1], closing id 4 closes opened[3].
    WindowId next = 1;

    // Opening succeeds on each call here, so the nullopt branch of the interface is not exercised
    // by these tests.
    std::optional<WindowId> open(OpenRequest request) override {
        opened.push_back(std::move(request));
        return next++;
    }
    bool exists(WindowId window) override { return !closed.contains(window); }
    void activate(WindowId window) override { activated.push_back(window); }
};

// Counts the reads of the visible range that reach the store; those of the reminders, from
// yesterday (24 March) on, are not counted.
struct CountingSource final : ostrel_calendar_ui::CalendarSource {
    std::shared_ptr<persist::CalendarStore> inner;
    // Raised by occurrences() just before it forwards; tests compare it around an action to tell a
    // fresh read from an answer out of the module's view cache.
    int occurrence_reads = 0;

    explicit CountingSource(std::shared_ptr<persist::CalendarStore> store)
        : inner(std::move(store)) {}
    model::event::CalendarUser identity() override { return inner->identity(); }
    std::vector<model::calendar::Calendar> calendars() override { return inner->calendars(); }
    std::vector<model::recurrence::Occurrence> occurrences(const Date& first, const Date& last,
                                                           const TimeZone& zone) override {
        // The start date alone tells the two kinds of read apart, so a visible range that itself
        // began on 24 March would go uncounted. The weeks used here begin on other days, such as
        // Monday 23 March.
        if (first != day(2026, 3, 24))
            ++occurrence_reads;
        return inner->occurrences(first, last, zone);
    }
    std::optional<model::event::Event> event(std::string_view id) override {
        return inner->event(id);
    }
    std::expected<std::string, ostrel_calendar_ui::CalendarError>
    create_event(model::event::Event e) override {
        return inner->create_event(std::move(e));
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    update_event(model::event::Event e) override {
        return inner->update_event(std::move(e));
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    delete_event(std::string_view id) override {
        return inner->delete_event(id);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    move_event(std::string_view id, const CivilDateTime& start) override {
        return inner->move_event(id, start);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    update_occurrence(std::string_view id, const CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch) override {
        return inner->update_occurrence(id, occurrence, patch);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    respond_to_invitation(std::string_view id, std::uint8_t status) override {
        return inner->respond_to_invitation(id, status);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    set_calendar_visible(std::string_view id, bool visible) override {
        return inner->set_calendar_visible(id, visible);
    }
    ostrel_calendar_ui::Availability
    availability(const std::vector<std::string>& addresses, const Date& start, const Date& end,
                 const TimeZone& zone, const std::optional<std::string>& exclude) override {
        return inner->availability(addresses, start, end, zone, exclude);
    }
    std::vector<model::event::CalendarUser> search_people(std::string_view query) override {
        return inner->search_people(query);
    }
    std::optional<std::string> event_id_for_uid(std::string_view uid) override {
        return inner->event_id_for_uid(uid);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    acknowledge_alert(std::string_view id, const model::time::Instant& at) override {
        return inner->acknowledge_alert(id, at);
    }
    std::optional<model::source::DroppedWork> take_dropped_note() override {
        return inner->take_dropped_note();
    }
};

// Builds one event as the server holds it. The start is wall time in the named zone without an
// offset, and rules and participants are JSON texts whose keys are left out altogether when the
// pointer is null.
Value event_json(const char* title, const char* start, const char* zone_name, const char* duration,
                 const char* rules = nullptr, const char* participants = nullptr) {
    Value e = Value::parse(R"({"@type": "Event"})");
    e["title"] = title;
    // Derived from the title, so two events of one World need different titles to have different
    // uids; key() also finds occurrences by title.
    e["uid"] = std::string("uid-") + title;
    e["start"] = start;
    e["duration"] = duration;
    e["timeZone"] = zone_name;
    // Must name the calendar that World puts on the server, otherwise the event belongs to a
    // calendar the account does not list.
    e["calendarIds"] = {{"C1", true}};
    if (rules)
        e["recurrenceRules"] = Value::parse(rules);
    if (participants)
        e["participants"] = Value::parse(participants);
    return e;
}

// Five occurrences counting the start: from 27 March they fall on 27 to 31 March, from 23 March on
// 23 to 27 March.
constexpr const char* kDaily = R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 5}])";
// Four occurrences counting the start: from 16 March they fall on 16, 23 and 30 March and 6 April.
constexpr const char* kWeekly =
    R"([{"@type": "RecurrenceRule", "frequency": "weekly", "count": 4}])";
// Anna organizes, Bob attends.
constexpr const char* kOwnMeeting =
    R"({"o": {"email": "anna@example.org", "roles": {"owner": true}},
        "b": {"email": "bob@example.org", "roles": {"attendee": true}}})";
// Carl organizes, Anna attends.
constexpr const char* kOthersMeeting =
    R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
        "a": {"email": "anna@example.org", "roles": {"attendee": true}}})";

// The week of Monday 23 March 2026; "today" is Wednesday 25 March, 09:00 in Berlin.
struct World {
    // Members are destroyed in reverse order, so being declared first keeps the app alive until
    // the module handle and the subscriptions are gone.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<CountingSource> source;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // The module's clock reads this field through the lambda passed in start(), so a test moves
    // time by assigning here, even after the module exists.
    model::time::Instant now;
    // Empty until start(); state(), act(), key() and drop() dereference it without a check, so
    // start() must come first.
    std::optional<ui_kit::Handle<CalendarModule>> module;
    // Kept whole, with their answer callbacks, so that a test can answer an older question later
    // or answer the same one twice.
    std::vector<module::SeriesQuestion> questions;
    std::vector<std::string> errors;
    std::vector<std::string> confirmations;
    std::vector<std::string> notices;
    std::vector<ui_kit::Subscription> subscriptions;

    // Leaves the store empty and the module unbuilt. The usual order is add(), pass() to bring the
    // events into the store, then start(). The language is fixed to German because the tests
    // compare complete German messages.
    explicit World(bool writable = true) {
        ostrel_calendar_ui::texts::register_resources();
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // The account key becomes a prefix of the ids in the store: calendar C1 of account A is
        // "A/C1" there, and an event is "A/" plus its server id.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", writable}}}}};
        store = make_store();
        client = server.client();
        set_now(9, 0);
    }
    // Takes things down from the outside in: first the callbacks that write into this object, then
    // the module that uses the store, then the store. The end-to-end test has already shut its
    // store down by then, so shutdown() has to bear a second call.
    ~World() {
        subscriptions.clear();
        module.reset();
        store->shutdown();
    }

    // The address makes Anna the current user. It is the owner in kOwnMeeting and an attendee in
    // kOthersMeeting, which is what separates a series she may drag from one she may not.
    static std::shared_ptr<persist::CalendarStore> make_store() {
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        return std::make_shared<persist::CalendarStore>(std::move(cache));
    }
    void set_now(int hour, int minute) {
        // The result is dereferenced unchecked, so the wall time must exist in Berlin; it does at
        // any hour of 25 March, as the clocks change on the 29th. 09:00 here is 08:00 UTC.
        now = *model::time::to_timestamp(at(2026, 3, 25, hour, minute), zone("Europe/Berlin"));
    }
    // Returns the server's id, without the account prefix. To look the event up in the store or
    // the module, write "A/" in front of it.
    std::string add(Value e) { return server.add_event(e); }
    // One pass works in both directions: it fetches what add() put on the server and sends what
    // the module changed in the store. The assertion leaves this helper alone, so the calling test
    // runs on after a failure.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }

    // The clock and the subscriptions capture this, so a World has to stay where it was built once
    // this has run.
    const CalendarModule& start() {
        source = std::make_shared<CountingSource>(store);
        WeekConfig week;
        week.display_zone = zone("Europe/Berlin");
        // The clock goes in as a function and not as a value, so later changes of now are seen;
        // the date beside it is fixed, whatever set_now() chose.
        module = CalendarModule::create(*app, source, week, day(2026, 3, 25), opener,
                                        [this] { return now; });
        subscriptions.push_back(ui_kit::subscribe<module::SeriesQuestion>(
            *module, [this](const module::SeriesQuestion& q) { questions.push_back(q); }));
        subscriptions.push_back(ui_kit::subscribe<module::ErrorNotice>(
            *module, [this](const module::ErrorNotice& e) { errors.push_back(e.text); }));
        subscriptions.push_back(ui_kit::subscribe<module::DroppedWorkNotice>(
            *module, [this](const module::DroppedWorkNotice& n) { notices.push_back(n.text); }));
        subscriptions.push_back(ui_kit::subscribe<module::ConfirmDelete>(
            *module,
            [this](const module::ConfirmDelete& c) { confirmations.push_back(c.event_id); }));
        // The end-to-end test keeps this reference across an act() and reads the newly shown range
        // through it.
        return state();
    }
    const CalendarModule& state() { return module->read(); }
    template <class F> void act(F fn) {
        // Everything fn does happens within one update, so a press and its release can be acted
        // out together. Tests read the recorded questions and errors right after this returns.
        module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
    }

    // The view key of the occurrence of `title` shown on `date`.
    std::string key(const std::string& title, Date date) {
        // Searches the visible range alone, so shift to the right week first. Reading it also
        // fills the view cache, which later checks of has_view_cache() build on.
        for (const auto& o : module->read().view_data().occurrences)
            if (o.event().title == title && o.start.date() == date)
                return ostrel_calendar_ui::views::view_key(o);
        // Marks the test as failed but lets it go on with an empty key.
        ADD_FAILURE() << "no occurrence of " << title << " on " << int(date.day);
        return {};
    }
    // A block of `title` on `date` (column `column` of the week) dragged by `days` and
    // `minutes` and let go.
    void drop(const std::string& title, Date date, std::int64_t column, std::int64_t days,
              std::int32_t minutes) {
        // Looked up before the update begins, because key() reads the module through its handle.
        const std::string k = key(title, date);
        act([&](CalendarModule& m, auto& ctx) {
            m.press_block(k, false, column, ctx);
            // The press carries no minute, so this first position is the point the movement counts
            // from. With minutes = 60 the pointer goes from 600 to 660 and a block at 09:00 lands
            // at 10:00, wherever it was grabbed.
            m.drag_to(column, 600, ctx);
            // Columns count from Monday as 0, so Friday 27 March is 4 and Sunday 29 March is 6; a
            // negative number of days drags to the left.
            m.drag_to(column + days, 600 + minutes, ctx);
            m.release(true, ctx);
        });
    }
    void answer(SeriesScope scope) {
        // Stops here when nothing was asked, since back() on an empty vector is undefined.
        ASSERT_FALSE(questions.empty());
        questions.back().answer(scope);
    }
    // What the store shows from 23 March to 4 April in Berlin.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        // Asks the store directly and not through CountingSource, so this neither counts as a read
        // nor fills the module's cache. The end date is exclusive. The range runs past the visible
        // week because the series of these tests does too.
        for (const auto& o :
             store->occurrences(day(2026, 3, 23), day(2026, 4, 5), zone("Europe/Berlin")))
            out.push_back(fmt::format("{} {:02}-{:02} {:02}:{:02}-{:02}:{:02}", o.event().title,
                                      o.start.month, o.start.day, o.start.hour, o.start.minute,
                                      o.end.hour, o.end.minute));
        // Sorted as text, by title and then by date, so expected lists have to be sorted the same
        // way before comparing.
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string when(const CivilDateTime& t) {
    return fmt::format("{:02}-{:02} {:02}:{:02}", t.month, t.day, t.hour, t.minute);
}

// The start is the next half hour strictly after now, and the end follows 30 minutes later. 09:29
// gives 09:30, but 09:30 itself gives 10:00. From 23:40 the next would be 24:00, so it is held at
// 23:30 and ends at midnight of the following day.
TEST(CalendarModuleNewAppointment, StartsAtTheNextHalfHourOfTheShownDayOrTheSelectedSlot) {
    struct Row {
        const char* name;
        int hour, minute;
        std::int64_t shift_days; // anchor moved before asking
        // A slot is taken to the minute and not rounded: 14 * 60 + 15 is 855, so the start is
        // 14:15. Its row also shifts the view by a week, which shows that the slot's date beats
        // the anchor date.
        std::optional<module::Slot> slot;
        const char* start;
        const char* end;
    };
    const Row rows[] = {
        {"09:00", 9, 0, 0, std::nullopt, "03-25 09:30", "03-25 10:00"},
        {"09:29", 9, 29, 0, std::nullopt, "03-25 09:30", "03-25 10:00"},
        {"09:30", 9, 30, 0, std::nullopt, "03-25 10:00", "03-25 10:30"},
        {"23:40 is capped", 23, 40, 0, std::nullopt, "03-25 23:30", "03-26 00:00"},
        {"another week: the anchor date", 9, 0, 7, std::nullopt, "04-01 09:30", "04-01 10:00"},
        {"the selected slot wins", 9, 0, 7, module::Slot{day(2026, 3, 26), 14 * 60 + 15},
         "03-26 14:15", "03-26 14:45"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A World for each row, since the clock, the shifted anchor and the selected slot would
        // otherwise carry over.
        World w;
        w.pass();
        w.set_now(row.hour, row.minute);
        w.start();
        w.act([&](CalendarModule& m, auto& ctx) {
            // Moves the anchor date but not the time of day: seven days on from 25 March at 09:00
            // gives 1 April at 09:30.
            m.shift_days(row.shift_days, ctx);
            if (row.slot)
                m.click_slot(row.slot->date, row.slot->minute, 1, ctx);
            m.new_event(false, ctx);
        });
        ASSERT_EQ(w.opener->opened.size(), 1u);
        const auto& request = w.opener->opened[0];
        EXPECT_EQ(when(request.start), row.start);
        EXPECT_EQ(when(request.end), row.end);
        EXPECT_EQ(request.calendar_id, "A/C1");
        EXPECT_FALSE(request.event);
        EXPECT_FALSE(request.meeting);
        EXPECT_TRUE(w.errors.empty());
    }
}

// Writability is a condition throughout, and being default counts only for a calendar of one's
// own. In the second row the own default is read-only, so the plain own calendar wins over Carl's
// default; in the third, Carl's first writable one wins over his later default.
TEST(CalendarModuleNewAppointment, TheTargetCalendarIsTheOwnDefaultElseOwnElseFirstWritable) {
    using model::calendar::Calendar;
    const model::event::CalendarUser anna{"Anna", "anna@example.org"};
    const auto cal = [](const char* id, const char* owner, bool writable, bool is_default) {
        Calendar c;
        c.id = id;
        c.owner.address = owner;
        c.writable = writable;
        c.is_default = is_default;
        return c;
    };
    struct Row {
        const char* name;
        std::vector<Calendar> calendars;
        // The id of the calendar to be chosen, or nullopt when none of them can be written to.
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"own default",
         {cal("x", "carl@example.org", true, true), cal("o", "ANNA@example.org", true, false),
          cal("d", "anna@example.org", true, true)},
         "d"},
        {"own",
         {cal("x", "carl@example.org", true, true), cal("o", "anna@example.org", true, false),
          cal("r", "anna@example.org", false, true)},
         "o"},
        {"first writable",
         {cal("r", "anna@example.org", false, true), cal("x", "carl@example.org", true, false),
          cal("y", "carl@example.org", true, true)},
         "x"},
        {"none writable", {cal("r", "anna@example.org", false, true)}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = module::default_calendar(row.calendars, anna);
        // Reduced to an optional id so that finding nothing and finding the wrong calendar are
        // caught by the same comparison.
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, row.expected);
    }
}

TEST(CalendarModuleNewAppointment, WithoutAWritableCalendarItSaysSoAndOpensNothing) {
    struct Case {
        const char* name;
        bool any_calendar;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"read-only calendar", true, "Der Kalender ist schreibgeschützt."},
        {"no calendar on the server", false, "Auf dem Server gibt es keinen Kalender."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(false);
        // Cleared before the pass, so the store learns of no calendar at all and the second
        // message applies instead of the read-only one.
        if (!c.any_calendar)
            w.server.accounts["A"].calendars.clear();
        w.pass();
        w.start();
        for (const bool meeting : {true, false})
            w.act([&](CalendarModule& m, auto& ctx) { m.new_event(meeting, ctx); });
        w.act([](CalendarModule& m, auto& ctx) { m.new_meeting_from_message("Frage", {}, ctx); });
        // One error for each attempt: a meeting, an appointment and a meeting from a message make
        // three, with the same text.
        EXPECT_EQ(w.errors, std::vector<std::string>(3, c.text));
        EXPECT_TRUE(w.opener->opened.empty());
        // The module still shows its days.
        w.act([](CalendarModule& m, auto& ctx) { m.shift_days(7, ctx); });
        EXPECT_EQ(w.state().visible_days().size(), 7u);
    }
}

// The expected count of reads goes 1, 1, 2, 3: the first look, a second look out of the cache, one
// look after two reports, and one look at another week.
TEST(CalendarModuleData, StoreChangesAreReadOnceAtTheNextRender) {
    World w;
    w.add(event_json("Einzel", "2026-03-25T09:00:00", "Europe/Berlin", "PT1H"));
    w.pass();
    w.start();
    EXPECT_EQ(w.state().view_data().occurrences.size(), 1u);
    EXPECT_EQ(w.source->occurrence_reads, 1);
    EXPECT_EQ(w.state().view_data().occurrences.size(), 1u);
    EXPECT_EQ(w.source->occurrence_reads, 1);

    // The pump reports twice before the next render: one read.
    w.add(event_json("Neu", "2026-03-26T09:00:00", "Europe/Berlin", "PT1H"));
    // Changes the store behind the module's back; the calls to on_source_changed below play the
    // part of the pump that reports it.
    w.pass();
    w.act([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    w.act([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    EXPECT_EQ(w.state().view_data().occurrences.size(), 2u);
    EXPECT_EQ(w.source->occurrence_reads, 2);

    // Another range reads again; a change through the module drops what it holds.
    w.act([](CalendarModule& m, auto& ctx) { m.shift_days(7, ctx); });
    // The next week starts on 30 March, so the events of 25 and 26 March are outside it.
    EXPECT_TRUE(w.state().view_data().occurrences.empty());
    EXPECT_EQ(w.source->occurrence_reads, 3);
    w.act([](CalendarModule& m, auto& ctx) { m.set_calendar_visible("A/C1", false, ctx); });
    // Hiding the calendar drops the cache without reading again; the next view_data() would do
    // that.
    EXPECT_FALSE(w.state().has_view_cache());
}

TEST(CalendarModuleData, ChangedWeekSettingsShowAtOnceAndTheSameOnesChangeNothing) {
    World w;
    w.start();
    w.act([](CalendarModule& m, auto& ctx) { m.set_view(ViewKind::WorkWeek, ctx); });
    EXPECT_EQ(w.state().visible_days().size(), 5u);
    (void)w.state().view_data();
    // A baseline taken after the five-day view has been read, so that below only the effect of
    // set_week() is measured.
    const int reads = w.source->occurrence_reads;

    // Passing the settings already in force must leave the cache alone, or each such call would
    // cost a read.
    w.act([](CalendarModule& m, auto& ctx) { m.set_week(m.week(), ctx); });
    EXPECT_TRUE(w.state().has_view_cache());

    ostrel_calendar_ui::WeekConfig week = w.state().week();
    week.work_days = {1, 2, 3};
    w.act([&](CalendarModule& m, auto& ctx) { m.set_week(week, ctx); });
    EXPECT_EQ(w.state().visible_days().size(), 3u);
    (void)w.state().view_data();
    // Two things are needed for exactly one more read: the cache was dropped by the new settings,
    // and a single look filled it again.
    EXPECT_EQ(w.source->occurrence_reads, reads + 1);
}

TEST(CalendarModuleData, TheMinuteTickMovesTheMinuteAndTheDay) {
    World w;
    w.set_now(23, 59);
    w.start();
    EXPECT_EQ(w.state().now_minute(), 23 * 60 + 59);
    // Two minutes on from 23:59 is 00:01 of the next day, so the minute falls back to 1 while the
    // date goes forward.
    w.now.seconds += 120;
    // Time has two sources here: this runs the app's timers so that the tick fires, while the
    // value the tick reads comes from w.now. Moving just one of them would leave the module at the
    // old minute.
    w.app->manual().advance(std::chrono::seconds(20));
    EXPECT_EQ(w.state().now_minute(), 1);
    EXPECT_EQ(w.state().today(), day(2026, 3, 26));
}

// The series operations, acted out by dropping and deleting in the week view.
TEST(CalendarModuleSeries, DropsAndDeletesChangeTheSeriesAsAnswered) {
    // The action includes the answer where a question comes up. asks stands for exactly one
    // question or none, and shown is the complete content of the store afterwards, in any order.
    struct Row {
        const char* name;
        std::function<void(World&)> act;
        bool asks;
        std::vector<std::string> shown;
    };
    // The series runs across the change of clocks on 29 March and stays at 09:00 Berlin wall time
    // on both sides of it.
    const std::vector<std::string> series = {"Serie 03-27 09:00-10:00", "Serie 03-28 09:00-10:00",
                                             "Serie 03-29 09:00-10:00", "Serie 03-30 09:00-10:00",
                                             "Serie 03-31 09:00-10:00"};
    const std::vector<std::string> singles = {"Einzel 03-25 09:00-10:00",
                                              "Tokio 03-26 09:00-10:00"};
    // Takes the first list by value, so the shared lists stay as they are for the other rows.
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Row rows[] = {
        {"a single event moves without a question",
         [](World& w) { w.drop("Einzel", day(2026, 3, 25), 2, 1, 60); }, false,
         with({"Einzel 03-26 10:00-11:00", "Tokio 03-26 09:00-10:00"}, series)},
        {"an hour's drag of a Tokyo event",
         [](World& w) { w.drop("Tokio", day(2026, 3, 26), 3, 0, 60); }, false,
         with({"Einzel 03-25 09:00-10:00", "Tokio 03-26 10:00-11:00"}, series)},
        {"only this moves one occurrence",
         [](World& w) {
             w.drop("Serie", day(2026, 3, 28), 5, 0, 120);
             w.answer(SeriesScope::OnlyThis);
         },
         true,
         with(singles,
              {"Serie 03-27 09:00-10:00", "Serie 03-28 11:00-12:00", "Serie 03-29 09:00-10:00",
               "Serie 03-30 09:00-10:00", "Serie 03-31 09:00-10:00"})},
        {"following on the first moves the whole series",
         [](World& w) {
             // On the first occurrence there is nothing before it to keep, so "following" means
             // the whole series and no second one arises.
             w.drop("Serie", day(2026, 3, 27), 4, 0, 60);
             w.answer(SeriesScope::Following);
         },
         true,
         with(singles,
              {"Serie 03-27 10:00-11:00", "Serie 03-28 10:00-11:00", "Serie 03-29 10:00-11:00",
               "Serie 03-30 10:00-11:00", "Serie 03-31 10:00-11:00"})},
        {"following on a later one splits the series",
         [](World& w) {
             // The count of five is divided: two occurrences keep 09:00 on 27 and 28 March, and
             // the other three move a day back and an hour on, to 28, 29 and 30 March at 10:00. 28
             // March therefore shows both parts.
             w.drop("Serie", day(2026, 3, 29), 6, -1, 60);
             w.answer(SeriesScope::Following);
         },
         true,
         with(singles,
              {"Serie 03-27 09:00-10:00", "Serie 03-28 09:00-10:00", "Serie 03-28 10:00-11:00",
               "Serie 03-29 10:00-11:00", "Serie 03-30 10:00-11:00"})},
        {"deleting following on the first deletes the series",
         [](World& w) {
             const auto k = w.key("Serie", day(2026, 3, 27));
             w.act([&](CalendarModule& m, auto& ctx) { m.delete_from_view(k, ctx); });
             w.answer(SeriesScope::Following);
         },
         true, with(singles, {})},
        {"deleting following on a later one ends the series the day before",
         [](World& w) {
             // Occurrences before the chosen one survive: of 27 to 31 March, 27 and 28 remain.
             const auto k = w.key("Serie", day(2026, 3, 29));
             w.act([&](CalendarModule& m, auto& ctx) { m.delete_from_view(k, ctx); });
             w.answer(SeriesScope::Following);
         },
         true, with(singles, {"Serie 03-27 09:00-10:00", "Serie 03-28 09:00-10:00"})},
        {"deleting only this hides that occurrence",
         [](World& w) {
             // A gap in the middle: the occurrences after 28 March keep their dates, and none is
             // added at the end to make up the count.
             const auto k = w.key("Serie", day(2026, 3, 28));
             w.act([&](CalendarModule& m, auto& ctx) { m.delete_from_view(k, ctx); });
             w.answer(SeriesScope::OnlyThis);
         },
         true,
         with(singles, {"Serie 03-27 09:00-10:00", "Serie 03-29 09:00-10:00",
                        "Serie 03-30 09:00-10:00", "Serie 03-31 09:00-10:00"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        w.add(event_json("Einzel", "2026-03-25T09:00:00", "Europe/Berlin", "PT1H"));
        // 17:00 in Tokyo is 09:00 in Berlin until the clocks change.
        w.add(event_json("Tokio", "2026-03-26T17:00:00", "Asia/Tokyo", "PT1H"));
        w.add(event_json("Serie", "2026-03-27T09:00:00", "Europe/Berlin", "PT1H", kDaily));
        w.pass();
        w.start();
        row.act(w);
        EXPECT_EQ(w.questions.size(), row.asks ? 1u : 0u);
        EXPECT_TRUE(w.errors.empty());
        // Looking up the key had filled the cache, so this shows that the change itself dropped
        // it.
        EXPECT_FALSE(w.state().has_view_cache());
        EXPECT_FALSE(w.state().drag());

        std::vector<std::string> expected = row.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(w.shown(), expected);
        // This pass sends the change to the server. The list must stay the same, so what the store
        // showed at once has to agree with what remains after the exchange.
        w.pass();
        EXPECT_EQ(w.shown(), expected);
    }
    // The stored start of the Tokyo event moved an hour in its own zone.
    World w;
    const auto tokyo = w.add(event_json("Tokio", "2026-03-26T17:00:00", "Asia/Tokyo", "PT1H"));
    w.pass();
    w.start();
    w.drop("Tokio", day(2026, 3, 26), 3, 0, 60);
    w.pass();
    // 17:00 plus the dragged hour, still in Tokyo time: the drag was made in the Berlin view, but
    // neither the zone nor the wall time may be rewritten to Berlin.
    EXPECT_EQ(w.server.event(tokyo)["start"], "2026-03-26T18:00:00");
    EXPECT_EQ(w.server.event(tokyo)["timeZone"], "Asia/Tokyo");
}

// One World carries through the whole test, so the sizes and indexes below build on each other,
// and a step added in between shifts those after it.
TEST(CalendarModuleSeries, WhenTheModuleAsksAndWhatItOpens) {
    World w;
    const auto own =
        w.add(event_json("Serie", "2026-03-23T09:00:00", "Europe/Berlin", "PT1H", kDaily, nullptr));
    w.add(event_json("Runde", "2026-03-23T11:00:00", "Europe/Berlin", "PT1H", kDaily, kOwnMeeting));
    w.add(event_json("Fremd", "2026-03-23T13:00:00", "Europe/Berlin", "PT1H", kDaily,
                     kOthersMeeting));
    w.pass();
    w.start();
    // Goes the way a user opens an occurrence: a question for Anna's own series, but a window at
    // once for another organizer's.
    const auto open = [&](const char* title, Date date) {
        const auto k = w.key(title, date);
        w.act([&](CalendarModule& m, auto& ctx) { m.ask_series_scope(k, ctx); });
    };

    // Without participants all four answers; a meeting only three.
    open("Serie", day(2026, 3, 24));
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0].text, "Dieser Termin gehört zu einer Serie. Was möchten Sie öffnen?");
    EXPECT_TRUE(w.questions[0].offer_following);
    open("Runde", day(2026, 3, 24));
    ASSERT_EQ(w.questions.size(), 2u);
    EXPECT_FALSE(w.questions[1].offer_following);
    EXPECT_TRUE(w.opener->opened.empty());

    // Only this: the occurrence in its own window, not listed; a second answer does nothing.
    w.questions[0].answer(SeriesScope::OnlyThis);
    // The question was used up by the first answer. If this one counted too, a second window would
    // open and the size below would be 2.
    w.questions[0].answer(SeriesScope::Whole);
    ASSERT_EQ(w.opener->opened.size(), 1u);
    EXPECT_EQ(w.opener->opened[0].occurrence, at(2026, 3, 24, 9, 0));
    // The window gets the occurrence's own start of 24 March, not the 23 March on which the series
    // begins.
    EXPECT_EQ(when(w.opener->opened[0].event->start), "03-24 09:00");
    // A window for a single occurrence is not entered in the list, so it does not stand in the way
    // of opening the series itself.
    EXPECT_TRUE(w.state().open_windows().empty());

    // Whole opens the series once; asking again activates its window until it is closed.
    w.questions[1].answer(SeriesScope::Whole);
    ASSERT_EQ(w.opener->opened.size(), 2u);
    EXPECT_TRUE(w.opener->opened[1].meeting);
    const auto meeting_id = w.opener->opened[1].event->id;
    w.act([&](CalendarModule& m, auto& ctx) { m.open_event(meeting_id, ctx); });
    // Id 2 belongs to opened[1], the window of the whole series; it is brought forward and no
    // further request is made.
    EXPECT_EQ(w.opener->activated, std::vector<module::WindowOpener::WindowId>{2});
    EXPECT_EQ(w.opener->opened.size(), 2u);
    // With the window gone from exists(), the module has to ask for a new one, which gets id 3.
    w.opener->closed.insert(2);
    w.act([&](CalendarModule& m, auto& ctx) { m.open_event(meeting_id, ctx); });
    EXPECT_EQ(w.opener->opened.size(), 3u);

    // Another organizer's series opens without a question and cannot be dragged.
    open("Fremd", day(2026, 3, 24));
    EXPECT_EQ(w.questions.size(), 2u);
    EXPECT_EQ(w.opener->opened.size(), 4u);
    const auto fremd = w.key("Fremd", day(2026, 3, 24));
    w.act([&](CalendarModule& m, auto& ctx) {
        // Column 1 is Tuesday 24 March. The press on a locked block is remembered for the release
        // but starts no drag, and moving the pointer does not start one later.
        m.press_block(fremd, false, 1, ctx);
        EXPECT_FALSE(m.drag());
        m.drag_to(1, 900, ctx);
        EXPECT_FALSE(m.drag());
    });
    // Let go, it opens as a click would; a press that was given up opens nothing.
    w.opener->closed.insert(4);
    w.act([&](CalendarModule& m, auto& ctx) { m.release(true, ctx); });
    ASSERT_EQ(w.opener->opened.size(), 5u);
    EXPECT_EQ(w.opener->opened[4].event->title, "Fremd");
    w.act([&](CalendarModule& m, auto& ctx) {
        m.press_block(fremd, false, 1, ctx);
        // Gives the press up and forgets it, so the release after it finds nothing to act on.
        m.release(false, ctx);
        m.release(true, ctx);
    });
    EXPECT_EQ(w.opener->opened.size(), 5u);
    // A press whose release never came is over with the next press: its release moves the
    // block pressed then, and a locked block pressed after a drag opens itself alone.
    const auto movable = w.key("Serie", day(2026, 3, 25));
    w.act([&](CalendarModule& m, auto& ctx) {
        m.press_block(fremd, false, 1, ctx);
        // Replaces the press on Fremd. Let go without a move, it asks what to open for Serie,
        // which is the third question.
        m.press_block(movable, false, 2, ctx);
        EXPECT_TRUE(m.drag());
        m.release(true, ctx);
        EXPECT_FALSE(m.drag());
    });
    EXPECT_EQ(w.opener->opened.size(), 5u);
    ASSERT_EQ(w.questions.size(), 3u);
    EXPECT_EQ(w.questions[2].text, "Dieser Termin gehört zu einer Serie. Was möchten Sie öffnen?");
    w.opener->closed.insert(5);
    w.act([&](CalendarModule& m, auto& ctx) {
        m.press_block(movable, false, 2, ctx);
        // The other way round: the locked block's press ends the drag begun on Serie, so the
        // release opens Fremd and asks nothing.
        m.press_block(fremd, false, 1, ctx);
        EXPECT_FALSE(m.drag());
        m.release(true, ctx);
        EXPECT_FALSE(m.drag());
    });
    ASSERT_EQ(w.opener->opened.size(), 6u);
    EXPECT_EQ(w.opener->opened[5].event->title, "Fremd");
    EXPECT_EQ(w.questions.size(), 3u);

    // A drop on a series asks what to change; a press let go where it started opens.
    w.drop("Serie", day(2026, 3, 25), 2, 1, 0);
    ASSERT_EQ(w.questions.size(), 4u);
    EXPECT_EQ(w.questions[3].text, "Dieser Termin gehört zu einer Serie. Was möchten Sie ändern?");
    const auto single = w.key("Serie", day(2026, 3, 25));
    w.act([&](CalendarModule& m, auto& ctx) {
        m.press_block(single, false, 2, ctx);
        EXPECT_TRUE(m.drag());
        // Without any drag_to between press and release this is a click, so it asks what to open
        // and not what to change.
        m.release(true, ctx);
    });
    EXPECT_EQ(w.questions.size(), 5u);

    // A window that completes clears the selected slot and drops the cache.
    w.act([](CalendarModule& m, auto& ctx) { m.click_slot(day(2026, 3, 26), 600, 1, ctx); });
    (void)w.state().view_data();
    // Plays the window reporting that it is finished. The slot was selected and the view read just
    // before, so there is something to clear and something to drop.
    w.opener->opened[0].on_done();
    EXPECT_FALSE(w.state().selected_slot());
    EXPECT_FALSE(w.state().has_view_cache());
    EXPECT_TRUE(w.errors.empty());
    (void)own;
}

// Another user's unsent changes, set aside when this user's data took their place, are told in
// the calendar once, not only written to the log.
TEST(CalendarModuleNotices, SetAsideWorkOfAnotherUserIsToldOnce) {
    World w;
    const auto id = w.add(event_json("Termin", "2026-03-25T10:00:00", "Europe/Berlin", "PT1H"));
    w.pass();
    w.start();
    auto offline = w.store->event("A/" + id);
    ASSERT_TRUE(offline);
    offline->title = "Offline";
    // No pass follows as Anna, so this stays an unsent change of hers. Reporting a store change at
    // this point must not produce a notice yet.
    ASSERT_TRUE(w.store->update_event(*offline));
    w.act([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    EXPECT_TRUE(w.notices.empty());

    w.server.username = "bert@example.org";
    // A new client is needed for the next pass to run as the other user.
    w.client = w.server.client();
    {
        std::lock_guard lock(w.server.mutex);
        // The server fails the pass, which therefore ends as offline. The notice is expected all
        // the same, so setting the work aside does not depend on the pass succeeding.
        w.server.statuses = {503};
    }
    EXPECT_EQ(sync::run_pass(*w.store, *w.client), sync::PassEnd::Offline);
    // Reported twice on purpose: the first report takes the note out of the store, and the second
    // finds none left.
    for (int i = 0; i < 2; ++i)
        w.act([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    // Names the user whose work was set aside, not the new one, and counts the one changed title
    // as one change.
    EXPECT_EQ(w.notices,
              std::vector<std::string>{
                  "Ungesendete Kalenderänderungen von anna@example.org auf diesem Computer "
                  "wurden beiseitegelegt und nicht gesendet (1 Änderungen, 0 Konflikte)."});
    EXPECT_TRUE(w.errors.empty());
}

TEST(CalendarModuleSeries, ThisAndTheFollowingOpensTheSeriesAndLeavesItWhole) {
    World w;
    const auto id =
        w.add(event_json("Serie", "2026-03-23T09:00:00", "Europe/Berlin", "PT1H", kDaily, nullptr));
    w.pass();
    w.start();
    const auto k = w.key("Serie", day(2026, 3, 25));
    w.act([&](CalendarModule& m, auto& ctx) { m.ask_series_scope(k, ctx); });
    w.answer(SeriesScope::Following);
    ASSERT_EQ(w.opener->opened.size(), 1u);
    const auto& request = w.opener->opened[0];
    EXPECT_TRUE(request.following);
    EXPECT_EQ(request.occurrence, at(2026, 3, 25, 9, 0));
    ASSERT_TRUE(request.event);
    // The request carries the series itself, not a new event for the later part; the chosen day
    // travels separately in occurrence.
    EXPECT_EQ(request.event->id, "A/" + id);
    // The window edits the part from that day on; until it saves, nothing is split.
    const auto setup = module::window_setup(request);
    EXPECT_TRUE(setup.following);
    EXPECT_EQ(setup.form.start_date, day(2026, 3, 25));
    w.pass();
    {
        const std::lock_guard lock(w.server.mutex);
        // A split would have left a second event on the server after the pass. The lock is held
        // because the server's data is read directly here.
        EXPECT_EQ(w.server.accounts["A"].events.size(), 1u);
    }
    EXPECT_TRUE(w.errors.empty());
}

TEST(CalendarModuleSeries, ASeriesWithoutAnOccurrenceToDeleteIsConfirmedAndAGoneEventIsTold) {
    World w;
    const auto id = w.add(event_json("Einzel", "2026-03-25T09:00:00", "Europe/Berlin", "PT1H"));
    w.pass();
    w.start();
    const auto k = w.key("Einzel", day(2026, 3, 25));
    // For a single event this merely asks for confirmation; nothing is deleted until
    // delete_event() is called below.
    w.act([&](CalendarModule& m, auto& ctx) { m.delete_from_view(k, ctx); });
    EXPECT_EQ(w.confirmations, std::vector<std::string>{"A/" + id});
    EXPECT_TRUE(w.questions.empty());
    w.act([&](CalendarModule& m, auto& ctx) { m.delete_event("A/" + id, ctx); });
    EXPECT_TRUE(w.shown().empty());
    // The id is no longer in the store, so the module reports an error where it would otherwise
    // open a window.
    w.act([&](CalendarModule& m, auto& ctx) { m.open_event("A/" + id, ctx); });
    EXPECT_EQ(w.errors, std::vector<std::string>{"Den Termin gibt es nicht mehr."});
}

TEST(CalendarModuleEndToEnd, AWeeklySeriesMovedWithFollowingReachesTheServerAndARestart) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // database.
    const auto dir =
        std::filesystem::temp_directory_path() / fmt::format("ostrel-calmodule-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto path = dir / "kalender.sqlite";
    persist::StartOptions start;
    start.expected_address = "anna@example.org";
    start.today = [](const auto&) { return day(2026, 3, 25); };
    {
        World w;
        w.add(event_json("Woche", "2026-03-16T09:00:00", "Europe/Berlin", "PT1H", kWeekly));
        // Comes before the sync loop, so that what the loop fetches and what the module changes
        // end up in the file the second World reads.
        persist::start(w.store, path, start);
        sync::LoopOptions options;
        options.wait = std::chrono::minutes(10);
        auto loop = std::make_unique<sync::SyncLoop>(w.store, w.client, options);
        // The module needs the event from the first pass, or key() would find no occurrence to
        // drop.
        ASSERT_TRUE(test_support::eventually([&] { return loop->passes() >= 1; }));
        w.start();
        // The second occurrence, Monday 23 March, one day on with all following.
        w.drop("Woche", day(2026, 3, 23), 0, 1, 0);
        w.answer(SeriesScope::Following);
        ASSERT_TRUE(w.errors.empty());
        // Polled because the loop sends the change on its own. The lock is taken anew for each
        // look, so the server can go on answering in between.
        ASSERT_TRUE(test_support::eventually([&] {
            const std::lock_guard lock(w.server.mutex);
            const auto& events = w.server.accounts["A"].events;
            // The split reaches the server as two events: the old series from 16 March, cut off
            // before the 23rd, and a new one from 24 March. Until both are there the look counts
            // as too early.
            if (events.size() != 2)
                return false;
            std::set<std::string> starts;
            for (const auto& [id, e] : events)
                starts.insert(e["start"].get<std::string>());
            return starts == std::set<std::string>{"2026-03-16T09:00:00", "2026-03-24T09:00:00"};
        }));
        // Done by hand because the order would otherwise be reversed: the loop was declared after
        // the World and would be destroyed before the store is shut down.
        w.store->shutdown();
        loop.reset();
    }
    World again;
    // This World has a fresh server without events and runs no pass, so whatever it shows comes
    // from the file.
    ASSERT_TRUE(persist::start(again.store, path, start));
    auto& m = again.start();
    std::vector<std::string> week;
    for (const auto& o : m.view_data().occurrences)
        week.push_back(when(o.start));
    // One entry, and not one on 23 March as well: the old series ended with its occurrence of 16
    // March, a week before this view.
    EXPECT_EQ(week, std::vector<std::string>{"03-24 09:00"});
    again.act([](CalendarModule& state, auto& ctx) { state.shift_days(7, ctx); });
    week.clear();
    for (const auto& o : m.view_data().occurrences)
        week.push_back(when(o.start));
    // The moved series keeps its weekly step and its 09:00, although the clocks changed between
    // the two dates.
    EXPECT_EQ(week, std::vector<std::string>{"03-31 09:00"});
    std::error_code ignored;
    // With the error code passed in, a failed clean-up does not throw and cannot fail the test.
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
