// The series question's answers acted out on events the in-process calendar server holds,
// synced into the real calendar store: moves, splits and cuts are checked in the store's own
// expansion and in what reaches the server, around the spring clock change of Europe/Berlin.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_calendar_ui/event_window.hpp>
#include <ostrel_calendar_ui/series.hpp>
#include <ostrel_calendar_ui/view_key.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::CalendarError;
using ostrel_calendar_ui::CalendarSource;
using ostrel_calendar_ui::SeriesScope;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
using Kind = CalendarError::Kind;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace module = ostrel_calendar_ui::module;
using model::recurrence::Occurrence;
using model::recurrence::OccurrencePatch;

// The series' clock changes on 29 March 2026: 09:00 is 08:00 UTC before, 07:00 after.
struct Synced {
    // The members are destroyed in reverse order, so the server goes last, after the store and the
    // client made from it.
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;

    // Leaves the store synced with three events whose occurrences Berlin shows as kUntouched lists
    // them. A test therefore starts with nothing pending and can compare the full list straight
    // away.
    Synced() {
        // The calendar grants mayWriteAll, so a refusal in these tests has to come from somewhere
        // other than the calendar's rights, such as `refuse_create`.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        add("Einzel", "2026-03-25T09:00:00", "Europe/Berlin", "PT1H");
        // 17:00 in Tokyo is 08:00 UTC, which Berlin still shows as 09:00 on 26 March, before its
        // clock change.
        add("Tokio", "2026-03-26T17:00:00", "Asia/Tokyo", "PT1H");
        // Five days from 27 March run to 31 March, so the change on the 29th falls on the third
        // occurrence and the series has dates on both sides of it.
        add("Serie", "2026-03-27T09:00:00", "Europe/Berlin", "PT1H",
            R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 5}])");
        pass();
    }
    // The store is shut down while the client and the server still exist, since a destructor's
    // body runs before the members are destroyed.
    ~Synced() { store->shutdown(); }

    // Puts an event on the server alone; the store learns of it with the next pass(). Without
    // `rules` the recurrenceRules key is left out entirely and the event is a single one.
    void add(const char* title, const char* start, const char* zone_name, const char* duration,
             const char* rules = nullptr) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        // The uid is derived from the title, so titles must differ within one fixture for the uids
        // to differ.
        e["uid"] = std::string("uid-") + title;
        e["start"] = start;
        e["duration"] = duration;
        e["timeZone"] = zone_name;
        e["calendarIds"] = {{"C1", true}};
        if (rules)
            e["recurrenceRules"] = Value::parse(rules);
        server.add_event(e);
    }
    // Runs one sync pass, which brings server events into the store and local changes to the
    // server. ASSERT_EQ needs a function returning void, so the constructor calls this instead of
    // asserting itself. A failure leaves just this function and the caller carries on.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }

    // The occurrence of `title` that starts on `date` as `viewer` shows it.
    Occurrence on(const std::string& title, Date date, const TimeZone& viewer) {
        // The start is compared as well as the title, so an occurrence that merely reaches into
        // the requested range is not taken. Both the range and the start are in the viewer's zone,
        // and the first match wins.
        for (auto& o : store->occurrences(date, *model::time::add_days(date, 1), viewer))
            if (o.event().title == title && o.start.date() == date)
                return o;
        // The failure is recorded without stopping the test, and the caller gets a default
        // Occurrence.
        ADD_FAILURE() << "no occurrence of " << title << " on " << date.day;
        return {};
    }

    // Every occurrence from 24 March to 3 April as Berlin shows it.
    std::vector<std::string> shown() {
        // Each line reads like "Serie 03-27 09:00-10:00". The end is written without its date, so
        // an end on another day would not be visible here. The lines keep the order in which the
        // store returns them, and the tests compare that order too.
        std::vector<std::string> out;
        for (const auto& o :
             store->occurrences(day(2026, 3, 24), day(2026, 4, 3), zone("Europe/Berlin")))
            out.push_back(fmt::format("{} {:02}-{:02} {:02}:{:02}-{:02}:{:02}", o.event().title,
                                      o.start.month, o.start.day, o.start.hour, o.start.minute,
                                      o.end.hour, o.end.minute));
        return out;
    }

    // The server's events of one title, by start.
    std::vector<Value> on_server(const std::string& title) {
        // The events are copied out under the server's mutex, so the caller can inspect the result
        // without holding the lock.
        const std::lock_guard lock(server.mutex);
        std::vector<Value> out;
        for (const auto& [id, e] : server.accounts["A"].events)
            if (e["title"] == title)
                out.push_back(e);
        // The starts are local times as fixed-width text, year first, so comparing the strings
        // compares the times. After a split, index 0 is thus the series that begins earlier.
        std::sort(out.begin(), out.end(),
                  [](const Value& a, const Value& b) { return a["start"] < b["start"]; });
        return out;
    }
};

// Forwards to the real store and writes down the changes asked of it; `refuse_create` makes the
// creation of an event fail as a read-only calendar would.
class Recording final : public CalendarSource {
public:
    // Keeps a reference to the inner source, which must outlive this object; the tests declare the
    // fixture first for that reason.
    explicit Recording(CalendarSource& inner) : inner_(inner) {}

    // The changes in the order they were asked for. Creating and updating an event log its title
    // too; the other logged calls write a fixed text.
    std::vector<std::string> calls;
    // The patch of the latest update_occurrence, empty until one has been made.
    std::optional<OccurrencePatch> patch;
    bool refuse_create = false;

    // Reads are passed on without an entry in `calls`, so an operation may look things up freely
    // without altering the expected list.
    model::event::CalendarUser identity() override { return inner_.identity(); }
    std::vector<model::calendar::Calendar> calendars() override { return inner_.calendars(); }
    std::vector<Occurrence> occurrences(const Date& first, const Date& last,
                                        const TimeZone& zone) override {
        return inner_.occurrences(first, last, zone);
    }
    std::optional<model::event::Event> event(std::string_view id) override {
        return inner_.event(id);
    }
    // Logged before the refusal, so a refused creation still appears in `calls`. The refusal
    // returns before the inner source is reached, and the store stays as it was.
    std::expected<std::string, CalendarError> create_event(model::event::Event e) override {
        calls.push_back("create " + e.title);
        if (refuse_create)
            return std::unexpected(CalendarError::of(Kind::ReadOnlyCalendar));
        return inner_.create_event(std::move(e));
    }
    std::expected<void, CalendarError> update_event(model::event::Event e) override {
        // The title has to be read before the event is moved into the inner call.
        calls.push_back("update " + e.title);
        return inner_.update_event(std::move(e));
    }
    std::expected<void, CalendarError> delete_event(std::string_view id) override {
        calls.push_back("delete");
        return inner_.delete_event(id);
    }
    // None of the expected lists contains "move", so an operation that took this way instead of an
    // update would fail the comparison.
    std::expected<void, CalendarError> move_event(std::string_view id,
                                                  const CivilDateTime& start) override {
        calls.push_back("move");
        return inner_.move_event(id, start);
    }
    std::expected<void, CalendarError> update_occurrence(std::string_view id,
                                                         const CivilDateTime& occurrence,
                                                         const OccurrencePatch& p) override {
        calls.push_back("update occurrence");
        // Copied before forwarding, so a test can look at the patch whether or not the store
        // accepts it.
        patch = p;
        return inner_.update_occurrence(id, occurrence, p);
    }
    // Responding, calendar visibility and alerts are forwarded without a log entry; they would not
    // show up in `calls`.
    std::expected<void, CalendarError> respond_to_invitation(std::string_view id,
                                                             std::uint8_t status) override {
        return inner_.respond_to_invitation(id, status);
    }
    std::expected<void, CalendarError> set_calendar_visible(std::string_view id,
                                                            bool visible) override {
        return inner_.set_calendar_visible(id, visible);
    }
    ostrel_calendar_ui::Availability
    availability(const std::vector<std::string>& addresses, const Date& start, const Date& end,
                 const TimeZone& zone, const std::optional<std::string>& exclude) override {
        return inner_.availability(addresses, start, end, zone, exclude);
    }
    std::vector<model::event::CalendarUser> search_people(std::string_view query) override {
        return inner_.search_people(query);
    }
    std::optional<std::string> event_id_for_uid(std::string_view uid) override {
        return inner_.event_id_for_uid(uid);
    }
    std::expected<void, CalendarError> acknowledge_alert(std::string_view id,
                                                         const model::time::Instant& at) override {
        return inner_.acknowledge_alert(id, at);
    }

private:
    CalendarSource& inner_;
};

// What shown() returns for a fresh fixture. The positions matter to with(): 0 is Einzel, 1 is
// Tokio, and 2 to 6 are the occurrences of Serie from 27 to 31 March.
const std::vector<std::string> kUntouched = {"Einzel 03-25 09:00-10:00", "Tokio 03-26 09:00-10:00",
                                             "Serie 03-27 09:00-10:00",  "Serie 03-28 09:00-10:00",
                                             "Serie 03-29 09:00-10:00",  "Serie 03-30 09:00-10:00",
                                             "Serie 03-31 09:00-10:00"};

// Replaces whole lines by position in a copy of `base`. Nothing is sorted again, so this fits
// cases where the changed lines keep their place. A case in which an occurrence passes another one
// has to spell out its list.
std::vector<std::string> with(std::vector<std::string> base,
                              const std::vector<std::pair<std::size_t, std::string>>& changes) {
    for (const auto& [at, line] : changes)
        base[at] = line;
    return base;
}

// One drag or resize and its outcome. The occurrence is looked up as `viewer` sees it, while
// `expected` is in Berlin time as shown() prints it, whatever the viewer.
struct MoveCase {
    const char* name;
    const char* title;
    Date shown_on;
    const char* viewer;
    SeriesScope scope;
    // Both shifts are in minutes. Equal values move the occurrence, 1440 by a day; different ones
    // resize it, as 0 and -120 do by pulling the end alone.
    std::int64_t start_shift;
    std::int64_t end_shift;
    std::vector<std::string> calls;
    std::vector<std::string> expected;
};

// Each case gets its own fixture, and the list is compared twice: right after the operation, when
// the change is still local, and again after a sync pass, which must not alter it.
TEST(SeriesOperations, MovesAsTheAnswerSays) {
    // In the resize case the end would go from 10:00 to 08:00, before the 09:00 start, so it stops
    // at 09:00. In the split case the old series keeps 27 to 29 March. The first update ends it,
    // the create adds a series for the 30th and 31st, and the second update moves that one to 31
    // March and 1 April.
    const std::vector<MoveCase> cases = {
        {"only this of a single event moves the event",
         "Einzel",
         day(2026, 3, 25),
         "Europe/Berlin",
         SeriesScope::OnlyThis,
         60,
         60,
         {"update Einzel"},
         with(kUntouched, {{0, "Einzel 03-25 10:00-11:00"}})},
        {"a resize past the start leaves zero length",
         "Einzel",
         day(2026, 3, 25),
         "Europe/Berlin",
         SeriesScope::OnlyThis,
         0,
         -120,
         {"update Einzel"},
         with(kUntouched, {{0, "Einzel 03-25 09:00-09:00"}})},
        {"an hour's drag of a Tokyo event",
         "Tokio",
         day(2026, 3, 26),
         "Europe/Berlin",
         SeriesScope::Whole,
         60,
         60,
         {"update Tokio"},
         with(kUntouched, {{1, "Tokio 03-26 10:00-11:00"}})},
        {"following on the first occurrence moves the whole series",
         "Serie",
         day(2026, 3, 27),
         "Europe/Berlin",
         SeriesScope::Following,
         60,
         60,
         {"update Serie"},
         with(kUntouched, {{2, "Serie 03-27 10:00-11:00"},
                           {3, "Serie 03-28 10:00-11:00"},
                           {4, "Serie 03-29 10:00-11:00"},
                           {5, "Serie 03-30 10:00-11:00"},
                           {6, "Serie 03-31 10:00-11:00"}})},
        {"following on a later one splits and moves the new series a day",
         "Serie",
         day(2026, 3, 30),
         "Europe/Berlin",
         SeriesScope::Following,
         1440,
         1440,
         {"update Serie", "create Serie", "update Serie"},
         with(kUntouched, {{5, "Serie 03-31 09:00-10:00"}, {6, "Serie 04-01 09:00-10:00"}})},
        // Seen in UTC after the clock change the occurrence is at 07:00; an hour later is 10:00
        // in Berlin, on both sides of the change.
        {"following seen in UTC after the clock change",
         "Serie",
         day(2026, 3, 30),
         "UTC",
         SeriesScope::Following,
         60,
         60,
         {"update Serie", "create Serie", "update Serie"},
         with(kUntouched, {{5, "Serie 03-30 10:00-11:00"}, {6, "Serie 03-31 10:00-11:00"}})},
        {"whole from a later occurrence seen in UTC moves the series an hour",
         "Serie",
         day(2026, 3, 30),
         "UTC",
         SeriesScope::Whole,
         60,
         60,
         {"update Serie"},
         with(kUntouched, {{2, "Serie 03-27 10:00-11:00"},
                           {3, "Serie 03-28 10:00-11:00"},
                           {4, "Serie 03-29 10:00-11:00"},
                           {5, "Serie 03-30 10:00-11:00"},
                           {6, "Serie 03-31 10:00-11:00"}})},
        {"only this moves the one occurrence on the day of the change",
         "Serie",
         day(2026, 3, 29),
         "Europe/Berlin",
         SeriesScope::OnlyThis,
         30,
         30,
         {"update occurrence"},
         with(kUntouched, {{4, "Serie 03-29 09:30-10:30"}})},
        // A day later in UTC crosses the clock change: the same instant a day on is 10:00 in
        // Berlin, not 09:00.
        {"only this a day on across the clock change, seen in UTC",
         "Serie",
         day(2026, 3, 28),
         "UTC",
         SeriesScope::OnlyThis,
         1440,
         1440,
         {"update occurrence"},
         {"Einzel 03-25 09:00-10:00", "Tokio 03-26 09:00-10:00", "Serie 03-27 09:00-10:00",
          "Serie 03-29 09:00-10:00", "Serie 03-29 10:00-11:00", "Serie 03-30 09:00-10:00",
          "Serie 03-31 09:00-10:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Synced s;
        // The same zone finds the occurrence and is handed to the move. It decides what a shift of
        // a day means: 1440 minutes in UTC across the clock change come out an hour later on a
        // Berlin clock.
        const TimeZone viewer = zone(c.viewer);
        Recording source(*s.store);
        const Occurrence occurrence = s.on(c.title, c.shown_on, viewer);
        // A refusal is reported and the loop goes on, so the remaining cases still run.
        if (!module::move_occurrence(source, occurrence, c.scope, c.start_shift, c.end_shift,
                                     viewer)) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(source.calls, c.calls);
        EXPECT_EQ(s.shown(), c.expected);
        // The pass sends the change to the server and takes in what the server holds. A difference
        // between the local result and the stored one would show in the second comparison.
        s.pass();
        EXPECT_EQ(s.shown(), c.expected);
    }
}

// Looks at the server's own JSON instead of the store's expansion, which could show the right
// times from a wrongly stored zone, rule or uid.
TEST(SeriesOperations, WhatReachesTheServer) {
    {
        SCOPED_TRACE("Tokyo: the stored start moves an hour of its own zone");
        Synced s;
        const auto berlin = zone("Europe/Berlin");
        // The drag is made in Berlin time, from 09:00 to 10:00. The stored start must go from
        // 17:00 to 18:00 in Tokyo time and keep its zone, not be rewritten to Berlin.
        ASSERT_TRUE(module::move_occurrence(*s.store, s.on("Tokio", day(2026, 3, 26), berlin),
                                            SeriesScope::Whole, 60, 60, berlin));
        s.pass();
        const auto stored = s.on_server("Tokio");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["start"], "2026-03-26T18:00:00");
        EXPECT_EQ(stored[0]["timeZone"], "Asia/Tokyo");
    }
    {
        SCOPED_TRACE("following on a later occurrence: two series on the server");
        Synced s;
        const auto berlin = zone("Europe/Berlin");
        ASSERT_TRUE(module::move_occurrence(*s.store, s.on("Serie", day(2026, 3, 30), berlin),
                                            SeriesScope::Following, 1440, 1440, berlin));
        s.pass();
        const auto stored = s.on_server("Serie");
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0]["start"], "2026-03-27T09:00:00");
        // The count of 5 is shared out: 3 for 27, 28 and 29 March, and 2 for the split-off dates,
        // which now begin on the 31st. Together they still make five occurrences.
        EXPECT_EQ(stored[0]["recurrenceRules"][0]["count"], 3);
        EXPECT_EQ(stored[1]["start"], "2026-03-31T09:00:00");
        EXPECT_EQ(stored[1]["recurrenceRules"][0]["count"], 2);
        // The split-off series is an event in its own right and needs a uid of its own.
        EXPECT_NE(stored[1]["uid"], stored[0]["uid"]);
    }
}

// Moves an occurrence that already has an override. The patch must repeat the earlier title next
// to the new times, or the move would take the rename back.
TEST(SeriesOperations, TheOccurrencePatchCarriesTheTimesAndWhatTheOverrideHadChanged) {
    Synced s;
    const auto berlin = zone("Europe/Berlin");
    // An earlier edit renamed the occurrence of 29 March.
    OccurrencePatch renamed;
    renamed.title = "Verlegt";
    // The times are the ones the rule gives anyway, so the title is the one visible change of this
    // first patch.
    renamed.start = at(2026, 3, 29, 9);
    renamed.end = at(2026, 3, 29, 10);
    const Occurrence before = s.on("Serie", day(2026, 3, 29), berlin);
    // Goes to the store directly, before the recorder exists, so `source.patch` below can come
    // from the move alone.
    ASSERT_TRUE(s.store->update_occurrence(before.event().id, before.recurrence_id, renamed));

    Recording source(*s.store);
    // The occurrence is found under its new title. The start moves 90 minutes from 09:00 to 10:30
    // and the end 120 minutes from 10:00 to 12:00, which makes it longer as well.
    ASSERT_TRUE(module::move_occurrence(source, s.on("Verlegt", day(2026, 3, 29), berlin),
                                        SeriesScope::OnlyThis, 90, 120, berlin));
    // The optional is dereferenced below, so the test has to stop here if no patch was sent.
    ASSERT_TRUE(source.patch);
    OccurrencePatch expected;
    expected.title = "Verlegt";
    expected.start = at(2026, 3, 29, 10, 30);
    expected.end = at(2026, 3, 29, 12);
    EXPECT_EQ(*source.patch, expected);

    s.pass();
    EXPECT_EQ(s.shown(), with(kUntouched, {{4, "Verlegt 03-29 10:30-12:00"}}));
    const auto stored = s.on_server("Serie");
    ASSERT_EQ(stored.size(), 1u);
    // Both edits are filed under the occurrence's original date, so the second one lands in the
    // existing override and adds no other.
    EXPECT_EQ(stored[0]["recurrenceOverrides"].size(), 1u);
}

// Cutting at the first occurrence leaves nothing of the series, so the event itself is deleted.
// Cutting later shortens its rule with an update, and the event stays on the server.
TEST(SeriesOperations, DeletingThisAndTheFollowing) {
    struct Case {
        Date shown_on;
        std::vector<std::string> calls;
        std::vector<std::string> expected;
    };
    // For 30 March the first five lines of kUntouched remain: both single events and the
    // occurrences of 27, 28 and 29 March.
    const std::vector<Case> cases = {
        {day(2026, 3, 27), {"delete"}, {"Einzel 03-25 09:00-10:00", "Tokio 03-26 09:00-10:00"}},
        {day(2026, 3, 30),
         {"update Serie"},
         std::vector<std::string>(kUntouched.begin(), kUntouched.begin() + 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown_on.day);
        Synced s;
        Recording source(*s.store);
        const auto o = s.on("Serie", c.shown_on, zone("Europe/Berlin"));
        ASSERT_TRUE(module::delete_following(source, o.event().id, o.recurrence_id));
        EXPECT_EQ(source.calls, c.calls);
        s.pass();
        EXPECT_EQ(s.shown(), c.expected);
        // An empty display alone would not show that the event is gone, so the server is asked
        // too: no event after the cut at the first date, one after the later cut.
        EXPECT_EQ(s.on_server("Serie").size(), c.shown_on == day(2026, 3, 27) ? 0u : 1u);
    }
}

// Dates another client added to a series are occurrences of every series operation: the weekly
// series of ten Mondays from 5 January 2026 (the last on 9 March) with one date added.
TEST(SeriesOperations, AddedDatesAreOccurrencesOfTheirSeries) {
    // `added` and `id` name the same moment, once as the override's key and once as a civil time.
    // The id stays at that date even if `patch` moves the occurrence elsewhere.
    struct Case {
        const char* name;
        const char* added; // the override's key
        const char* patch; // what it changes
        CivilDateTime id;
        const char* count; // of the series the Following form shows
    };
    // The counts include the added date. From 7 January there are nine Mondays left, 12 January to
    // 9 March, which makes 10. On 18 March none is left, which makes 1. From 21 January there are
    // seven, 26 January to 9 March, which makes 8.
    const Case cases[] = {
        {"inside the rule", "2026-01-07T09:00:00", "{}", at(2026, 1, 7, 9), "10"},
        {"after the rule's end", "2026-03-18T09:00:00", "{}", at(2026, 3, 18, 9), "1"},
        {"moved to another day", "2026-01-21T09:00:00", R"({"start": "2026-01-29T14:00:00"})",
         at(2026, 1, 21, 9), "8"},
    };
    const auto berlin = zone("Europe/Berlin");
    // Id and start are kept apart because cuts go by id while the display goes by start. The moved
    // date has the id 21 January but is shown on the 29th, after the Monday of the 26th.
    struct Shown {
        CivilDateTime id;
        CivilDateTime start;
    };
    // Every occurrence of the weekly series in the first quarter, by start.
    const auto weekly = [&](Synced& s) {
        std::vector<Shown> out;
        for (const auto& o : s.store->occurrences(day(2026, 1, 1), day(2026, 4, 1), berlin))
            if (o.event().title == "Woche")
                out.push_back({o.recurrence_id, o.start});
        return out;
    };
    const auto starts = [](const std::vector<Shown>& list) {
        std::vector<CivilDateTime> out;
        for (const auto& o : list)
            out.push_back(o.start);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a fresh fixture with the weekly series for each of the three checks, since the
        // first two change it. The second pass is needed because the constructor's pass ran before
        // this event was added.
        const auto synced = [&] {
            auto s = std::make_unique<Synced>();
            Value e = Value::parse(R"({"@type": "Event", "title": "Woche", "uid": "uid-Woche",
                "start": "2026-01-05T09:00:00", "duration": "PT1H",
                "timeZone": "Europe/Berlin", "calendarIds": {"C1": true},
                "recurrenceRules": [{"@type": "RecurrenceRule", "frequency": "weekly",
                                     "count": 10}]})");
            // An override whose key is not a date of the rule adds that date to the series. An
            // empty patch leaves it with the event's own title and duration.
            e["recurrenceOverrides"][c.added] = Value::parse(c.patch);
            s->server.add_event(e);
            s->pass();
            return s;
        };
        // Searches by id, not by the start shown, as the moved date would otherwise be missed.
        const auto find = [&](Synced& s) {
            for (const auto& o : s.store->occurrences(day(2026, 1, 1), day(2026, 4, 1), berlin))
                if (o.event().title == "Woche" && o.recurrence_id == c.id)
                    return o;
            ADD_FAILURE() << "the added date is not shown";
            return Occurrence{};
        };
        {
            SCOPED_TRACE("delete this and the following");
            auto s = synced();
            const auto before = weekly(*s);
            // Ten Mondays and the added date.
            ASSERT_EQ(before.size(), 11u);
            Recording source(*s->store);
            const Occurrence o = find(*s);
            ASSERT_TRUE(module::delete_following(source, o.event().id, o.recurrence_id));
            // In each case at least one Monday comes before the cut, so the series is updated and
            // not deleted, even when the cut is at the added date after the rule's end.
            EXPECT_EQ(source.calls, std::vector<std::string>{"update Woche"});
            s->pass();
            std::vector<CivilDateTime> kept;
            // What stays is decided by id. For the moved date these are 5, 12 and 19 January; its
            // own occurrence goes although it was shown later than the 26th. For the date after
            // the rule's end the ten Mondays stay.
            for (const auto& b : before)
                if (b.id < c.id)
                    kept.push_back(b.start);
            EXPECT_EQ(starts(weekly(*s)), kept);
        }
        {
            SCOPED_TRACE("move this and the following an hour later");
            auto s = synced();
            const auto before = weekly(*s);
            Recording source(*s->store);
            ASSERT_TRUE(
                module::move_occurrence(source, find(*s), SeriesScope::Following, 60, 60, berlin));
            s->pass();
            std::vector<CivilDateTime> expected;
            // Occurrences whose id is at or after the cut move an hour, the earlier ones stay. The
            // dates involved lie before the clock change of 29 March, so adding 60 minutes to the
            // civil time is enough.
            for (const auto& b : before)
                expected.push_back(
                    c.id < b.id || b.id == c.id ? model::time::add_minutes(b.start, 60) : b.start);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(starts(weekly(*s)), expected);
        }
        {
            SCOPED_TRACE("open this and the following");
            auto s = synced();
            const Occurrence o = find(*s);
            const auto series = s->store->event(o.event().id);
            ASSERT_TRUE(series);
            const auto form =
                ostrel_calendar_ui::event_window::draft_from_following(*series, c.id, berlin);
            // The form opens on the date the override is keyed by, not on the day it was moved to:
            // 21 January at 09:00, not 29 January at 14:00.
            EXPECT_EQ(form.start_date, c.id.date());
            EXPECT_EQ(form.start_minute, 9 * 60);
            EXPECT_EQ(form.repeat_count_text, c.count);
        }
    }
}

// There is nothing before a first occurrence or a single event that could be kept as a separate
// series. The call then succeeds with an empty result, which is different from an error, and asks
// for no change.
TEST(SeriesOperations, SplitOfAFirstOccurrenceOrASingleEventSplitsNothing) {
    Synced s;
    const auto berlin = zone("Europe/Berlin");
    Recording source(*s.store);
    // One fixture serves both occurrences because neither call may change it.
    for (const Occurrence& o :
         {s.on("Serie", day(2026, 3, 27), berlin), s.on("Einzel", day(2026, 3, 25), berlin)}) {
        const auto split = module::split_series(source, o.event().id, o.recurrence_id);
        // The first check is on the call having succeeded, the second on the value inside it,
        // which says whether a new series came about.
        ASSERT_TRUE(split);
        EXPECT_FALSE(*split);
    }
    EXPECT_TRUE(source.calls.empty());
}

// An operation of several steps stops at the first one that fails and returns its error. Steps
// already taken stay in effect, and callers must reckon with that.
TEST(SeriesOperations, FailuresAreReturnedAndNothingIsUndone) {
    const auto berlin = zone("Europe/Berlin");
    {
        SCOPED_TRACE("the following series cannot be created: the series stays ended");
        Synced s;
        Recording source(*s.store);
        source.refuse_create = true;
        const auto moved = module::move_occurrence(source, s.on("Serie", day(2026, 3, 30), berlin),
                                                   SeriesScope::Following, 60, 60, berlin);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind, Kind::ReadOnlyCalendar);
        // The update that would move the new series is missing, as there is no new series to move.
        EXPECT_EQ(source.calls, (std::vector<std::string>{"update Serie", "create Serie"}));
        // The first update has already ended the series after 29 March, so the occurrences of the
        // 30th and 31st are gone from the display and are not brought back.
        EXPECT_EQ(s.shown(), std::vector<std::string>(kUntouched.begin(), kUntouched.begin() + 5));
    }
    {
        SCOPED_TRACE("an event the store no longer has");
        Synced s;
        // The occurrence is taken before the deletion and still carries its event's id, like one
        // left in a view that has not been refreshed.
        const Occurrence gone = s.on("Serie", day(2026, 3, 30), berlin);
        ASSERT_TRUE(s.store->delete_event(gone.event().id));
        // The three scopes take different ways through the move, and each has to report the
        // unknown event itself.
        for (SeriesScope scope :
             {SeriesScope::Whole, SeriesScope::OnlyThis, SeriesScope::Following}) {
            const auto moved = module::move_occurrence(*s.store, gone, scope, 60, 60, berlin);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().kind, Kind::UnknownEvent);
        }
        const auto split = module::split_series(*s.store, gone.event().id, gone.recurrence_id);
        ASSERT_FALSE(split);
        EXPECT_EQ(split.error().kind, Kind::UnknownEvent);
        const auto cut = module::delete_following(*s.store, gone.event().id, gone.recurrence_id);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().kind, Kind::UnknownEvent);
    }
}

// A key is the event's id, a '#' and the occurrence's number, counted from 0. Both parts must
// match an occurrence in the given list.
TEST(FindOccurrence, MatchesEventIdAndNumberTogether) {
    const auto berlin = zone("Europe/Berlin");
    auto series = event("A/E7", "Serie", at(2026, 3, 27, 9), at(2026, 3, 27, 10), berlin);
    // A daily rule without a count has no end, so the listed range alone limits the series.
    series.recurrence.emplace();
    series.recurrence->frequency = model::recurrence::Frequency::Daily;
    // The id begins with the series' id, so a lookup that compared just a prefix would confuse the
    // two.
    auto single = event("A/E70", "Einzel", at(2026, 3, 28, 9), at(2026, 3, 28, 10), berlin);
    const auto listed = occurrences({series, single}, day(2026, 3, 27), day(2026, 3, 31), berlin);
    // Four days of the series, 27 to 30 March, and the single event; the range's last day is not
    // included.
    ASSERT_EQ(listed.size(), 5u);

    struct Case {
        const char* key;
        std::optional<std::string> found; // its start
    };
    // Number 2 of the series is 29 March, two days after number 0. Number 9 would be 5 April,
    // outside the list. The single event has no number 2, "A/E" is merely the beginning of both
    // ids, and a key without '#' finds nothing.
    const std::vector<Case> cases = {
        {"A/E7#2", "29 09:00"},   {"A/E7#0", "27 09:00"},    {"A/E70#0", "28 09:00"},
        {"A/E7#9", std::nullopt}, {"A/E70#2", std::nullopt}, {"A/E#2", std::nullopt},
        {"A/E7", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = ostrel_calendar_ui::views::find_occurrence(listed, c.key);
        // Stops before the value is read if one side has a result and the other does not.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(fmt::format("{:02} {:02}:{:02}", found->start.day, found->start.hour,
                                  found->start.minute),
                      *c.found);
        }
    }
    EXPECT_FALSE(ostrel_calendar_ui::views::find_occurrence({}, "A/E7#0"));
}

} // namespace
