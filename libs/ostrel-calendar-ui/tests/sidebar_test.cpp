// The calendar page's side bar: which months the mini months show and what they shade and mark,
// the range behind the marks, the rows of the calendars in their two sections, and the side bar
// offscreen over the real calendar store: the shared heading, the lock of a read-only calendar,
// a check box's click reaching the calendar server, a click into the neighbouring month, and
// the marks read anew on every sync.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/sidebar.hpp>
#include <ostrel_calendar_ui/source.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace kit = ui_kit::widgets;
namespace module = ostrel_calendar_ui::module;
namespace persist = ostrel_jmap_calendar::persist;
namespace sidebar = ostrel_calendar_ui::sidebar;
using module::CalendarModule;
using sidebar::Section;

// Expected values for the mini months are built in the widget's date type, because MiniMonth
// compares its highlight, today and marks in that type while mini_months() takes the calendar's
// own Date.
scheduler::labels::Date wday(int y, int m, int d) {
    return ostrel_calendar_ui::convert::date_to_widget(day(y, m, d));
}

// Dates are compared as text so that a failed check prints a readable date. The sign goes in front
// of the year, so the earliest year in the range test reads "-9999-01-01".
std::string text(const Date& d) {
    return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

// A std::set hands its dates out ascending and without repeats, so the expected lists in the tests
// below have to be written in ascending order too.
std::vector<std::string> texts_of(const std::set<Date>& dates) {
    std::vector<std::string> out;
    for (const auto& d : dates)
        out.push_back(text(d));
    return out;
}

TEST(CalendarSidebarMonths, MonthsAndShadingFollowTheViewAndTheMarksAreSharedByBoth) {
    // The highlight runs from `from` through `to` with both ends shaded, while `first` and
    // `second` are the two months shown one after the other.
    struct Row {
        const char* name;
        ViewKind view;
        Date anchor;
        std::pair<int, int> first, second; // year, month
        scheduler::labels::Date from, to;
    };
    // The first month is the one in which the shaded range starts, not the one holding the anchor.
    // 2 January 2027 is a Saturday, its week starts on Monday 28 December, so December 2026 and
    // January 2027 are shown. Likewise 3 July 2026 is a Friday whose work week starts on 29 June,
    // which gives June and July.
    const Row rows[] = {
        {"week across the new year",
         ViewKind::Week,
         day(2027, 1, 2),
         {2026, 12},
         {2027, 1},
         wday(2026, 12, 28),
         wday(2027, 1, 3)},
        {"month view: the month alone",
         ViewKind::Month,
         day(2026, 3, 15),
         {2026, 3},
         {2026, 4},
         wday(2026, 3, 1),
         wday(2026, 3, 31)},
        {"day view",
         ViewKind::Day,
         day(2026, 5, 31),
         {2026, 5},
         {2026, 6},
         wday(2026, 5, 31),
         wday(2026, 5, 31)},
        {"work week starting in the month before",
         ViewKind::WorkWeek,
         day(2026, 7, 3),
         {2026, 6},
         {2026, 7},
         wday(2026, 6, 29),
         wday(2026, 7, 3)},
    };
    WeekConfig week;
    // WeekConfig counts weekdays from 1 for Monday to 7 for Sunday, the mini month counts from 0.
    // The 1 here therefore has to arrive as 0 below, and the later 7 as 6.
    week.first_weekday = 1;
    int selected = 0;
    const auto on_select =
        std::make_shared<const sidebar::MiniMonth::SelectFn>([&](auto) { ++selected; });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Today and the two marked days stay the same for each row, so what differs between the
        // rows comes from the view kind and the anchor alone.
        const auto months = sidebar::mini_months(row.view, row.anchor, day(2026, 3, 25), week,
                                                 {day(2026, 3, 5), day(2027, 1, 1)}, on_select);
        EXPECT_EQ(months[0].id, "calendar-mini-0");
        EXPECT_EQ(months[1].id, "calendar-mini-1");
        // The month is cast to int because the expected pair holds two ints and the widget's month
        // is unsigned.
        EXPECT_EQ(std::pair(months[0].year, int(months[0].month)), row.first);
        EXPECT_EQ(std::pair(months[1].year, int(months[1].month)), row.second);
        for (const auto& m : months) {
            // Stops the test on a missing highlight, since the next lines dereference it.
            ASSERT_TRUE(m.highlight);
            EXPECT_EQ(m.highlight->first, row.from);
            EXPECT_EQ(m.highlight->second, row.to);
            EXPECT_EQ(m.today, wday(2026, 3, 25));
            EXPECT_EQ(m.first_weekday, 0);
            // Both months get the whole set of marks, not just the part inside their own grid: 1
            // January 2027 is marked even in the row that shows May and June 2026.
            EXPECT_TRUE(m.is_marked(wday(2026, 3, 5)));
            EXPECT_TRUE(m.is_marked(wday(2027, 1, 1)));
            EXPECT_FALSE(m.is_marked(wday(2026, 3, 6)));
            // Compares the pointers: both months hold the one function object that was passed in,
            // not a copy each.
            EXPECT_EQ(m.on_select, on_select);
        }
    }

    // Sunday first, week numbers counted by the configuration.
    week.first_weekday = 7;
    const auto months = sidebar::mini_months(ViewKind::Month, day(2026, 3, 1), day(2026, 3, 1),
                                             week, {}, on_select);
    EXPECT_EQ(months[0].first_weekday, 6);
    // 1 March 2026 is a Sunday, so with Sunday first weeks[0] starts on the 1st and weeks[1] on
    // the 8th. That is why the label of weeks[1] is compared with the week number of 8 March.
    const auto weeks = scheduler::month::month_weeks(2026, 3, months[0].first_weekday);
    EXPECT_EQ(months[0].week_label(weeks[1]),
              ostrel_calendar_ui::texts::week_number(day(2026, 3, 8), week));
    EXPECT_EQ(months[0].labels, ostrel_calendar_ui::convert::scheduler_labels(week));
}

TEST(CalendarSidebarMarks, TheRangeCoversBothGridsAndStopsAtTheSupportedYears) {
    struct Row {
        Date m1;
        const char* first;
        const char* end;
    };
    // Away from the limits the range starts 7 days before the first month and ends 70 days after
    // its first day: from 1 February 2026 that is 25 January and 12 April, from 1 December 2026 it
    // is 24 November and 9 February. Where such a step would leave the years -9999 to 9999, the
    // expected bound is the first month's own first day.
    const Row rows[] = {
        {day(2026, 2, 1), "2026-01-25", "2026-04-12"},
        {day(2026, 12, 1), "2026-11-24", "2027-02-09"},
        {day(-9999, 1, 1), "-9999-01-01", "-9999-03-12"},
        {day(9999, 12, 1), "9999-11-24", "9999-12-01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const auto range = sidebar::marks_range(row.m1);
        EXPECT_EQ(text(range.first), row.first);
        EXPECT_EQ(text(range.second), row.end);
    }
}

TEST(CalendarSidebarMarks, EveryCoveredDayFromStartThroughTheLastCoveredOne) {
    const auto berlin = zone("Europe/Berlin");
    // A row without a zone is an event not bound to any time zone, as the all-day ones are.
    // `within` cuts the covered days to a range whose second date is no longer part of it.
    struct Row {
        const char* name;
        CivilDateTime start, end;
        std::optional<TimeZone> zone;
        std::optional<std::pair<Date, Date>> within;
        std::vector<std::string> marked;
    };
    // The end of an event is exclusive: 5 March 10:00 to 7 March 00:00 covers the 5th and 6th,
    // while an end at 00:30 still marks the day it falls on. An event without length has no
    // covered time, yet marks the day of its start. In the last row the range 27 February to 2
    // March leaves three days, the last of them 1 March.
    const Row rows[] = {
        {"ends at midnight: the day before",
         at(2026, 3, 5, 10),
         at(2026, 3, 7),
         berlin,
         std::nullopt,
         {"2026-03-05", "2026-03-06"}},
        {"all day", at(2026, 3, 10), at(2026, 3, 11), std::nullopt, std::nullopt, {"2026-03-10"}},
        {"ends after midnight",
         at(2026, 3, 5, 22),
         at(2026, 3, 6, 0, 30),
         berlin,
         std::nullopt,
         {"2026-03-05", "2026-03-06"}},
        {"no length at midnight",
         at(2026, 3, 8),
         at(2026, 3, 8),
         berlin,
         std::nullopt,
         {"2026-03-08"}},
        {"across the year",
         at(2026, 12, 30),
         at(2027, 1, 2),
         std::nullopt,
         std::nullopt,
         {"2026-12-30", "2026-12-31", "2027-01-01"}},
        {"years long, cut to the range",
         at(2000, 1, 1),
         at(2100, 1, 1),
         std::nullopt,
         std::pair(day(2026, 2, 27), day(2026, 3, 2)),
         {"2026-02-27", "2026-02-28", "2026-03-01"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto e = event("A/e", "E", row.start, row.end, row.zone);
        // The search window ends on the event's end date, which finds each event that has a
        // length. For the one at 8 March 00:00 the window runs from the 8th to the 8th and is
        // empty, hence the second search below.
        const auto found = occurrences({e}, row.start.date(),
                                       day(row.end.year, row.end.month, row.end.day), berlin);
        // The expansion of a zero-length event at the range's end needs a day more.
        const auto list =
            found.empty() ? occurrences({e}, row.start.date(), day(2026, 3, 9), berlin) : found;
        // The events do not recur, so one occurrence is expected and the marks checked next come
        // from a single span of time.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(texts_of(sidebar::covered_dates(list, row.within)), row.marked);
    }
}

TEST(CalendarSidebarRows, OwnCalendarsFirstThenSharedOnesInTheSourcesOrder) {
    // Gives each calendar a name made from its id, so that a row showing another name proves a
    // translation. A/2 is the hidden one, and the owner has an address but no display name.
    auto cal = [](const char* id, const char* owner, bool writable, bool server_default,
                  std::uint32_t color) {
        model::calendar::Calendar c;
        c.id = id;
        c.name = std::string("Name ") + id;
        c.owner = {"", owner};
        c.writable = writable;
        c.server_default = server_default;
        c.visible = std::string(id) != "A/2";
        c.color = color;
        return c;
    };
    // The list starts with a calendar of another owner, so the rows must really be regrouped and
    // cannot just keep this order. A/1 and A/2 have the same owner address in different case, and
    // C/1 has no owner.
    const std::vector<model::calendar::Calendar> calendars = {
        cal("B/1", "carl@example.org", false, false, 0x112233),
        cal("A/1", "anna@example.org", true, true, 0x3b82f6),
        cal("A/2", "ANNA@Example.org", false, false, 0xff0000),
        cal("C/1", "", true, false, 0x00ff00),
    };
    struct Row {
        const char* name;
        model::event::CalendarUser identity;
        std::vector<std::string> rows; // position id section name visible writable
    };
    // The leading number is the calendar's index in the source's list and stays with it when the
    // sections reorder the rows: A/1 is shown first but keeps position 1. C/1 counts as shared for
    // a user with an address and as the user's own when the identity is empty. A/1 is the server's
    // default calendar and shows the translated name instead of "Name A/1".
    const Row rows[] = {
        {"anna",
         {"Anna", "anna@example.org"},
         {"1 A/1 mine Kalender shown writable", "2 A/2 mine Name A/2 hidden read-only",
          "0 B/1 shared Name B/1 shown read-only", "3 C/1 shared Name C/1 shown writable"}},
        {"no identity: only calendars without owner",
         {"", ""},
         {"3 C/1 mine Name C/1 shown writable", "0 B/1 shared Name B/1 shown read-only",
          "1 A/1 shared Kalender shown writable", "2 A/2 shared Name A/2 hidden read-only"}},
    };
    // The expected default name is German, so the language has to be set before calendar_rows()
    // looks it up.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> shown;
        for (const auto& r : sidebar::calendar_rows(calendars, row.identity))
            shown.push_back(fmt::format("{} {} {} {} {} {}", r.position, r.calendar_id,
                                        r.section == Section::Mine ? "mine" : "shared", r.name,
                                        r.visible ? "shown" : "hidden",
                                        r.writable ? "writable" : "read-only"));
        EXPECT_EQ(shown, row.rows);
    }
    // The first row for this identity is A/1, so its colour must be 0x3b82f6 again.
    const auto first = sidebar::calendar_rows(calendars, {"", "anna@example.org"}).front();
    // QColor::rgb() carries the alpha value in its top byte, which the mask removes before the
    // comparison with the 24-bit colour.
    EXPECT_EQ(first.color.rgb() & 0xFFFFFFu, 0x3b82f6u);
    EXPECT_EQ(first.color.alpha(), 255);
    // The colour is held as HSL, so the RGB check above also proves that the conversion gives back
    // the exact value.
    EXPECT_EQ(first.color.spec(), QColor::Hsl);
}

// The side bar of a module over the real store, synced from the calendar server; the page's
// part (a sync after every change of the module) is played by an observer.
struct Shown {
    // Keeps the calendars by account and the bodies of the requests it received, which the tests
    // read to see what reached it.
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    // Empty until show() creates the module, so that a test can still add events and run a pass on
    // the store before anything is on screen.
    std::optional<ui_kit::Handle<CalendarModule>> calendar;
    std::unique_ptr<sidebar::SidebarView> view;
    // Its callback dereferences `view`, so it must not outlive the view.
    ui_kit::Subscription follow;

    // CalendarModule::create() wants a window opener, but these tests stay inside the side bar:
    // open() answers that no window came up, and the other two have nothing to act on.
    struct NoWindows final : module::WindowOpener {
        std::optional<WindowId> open(module::OpenRequest) override { return std::nullopt; }
        bool exists(WindowId) override { return false; }
        void activate(WindowId) override {}
    };

    // Puts the calendars and one event on the server, then runs a first pass so that the store is
    // filled before show(). The given calendars must include C1, because the event is filed there.
    explicit Shown(std::vector<Value> calendars, const char* language = "de") {
        // An EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(ostrel_i18n::set_language(language));
        server.accounts["A"].calendars = std::move(calendars);
        // 38 hours from 5 March 10:00 end at midnight on 7 March, so this event marks the 5th and
        // 6th but not the 7th. It lies outside the week of 25 March that show() opens by default.
        add("Tagung", "2026-03-05T10:00:00", "PT38H", "C1");
        // The cache's user has the address that stands for the signed-in person in these tests.
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        pass();
    }
    // The order matters: the subscription goes first because its callback uses the view, then the
    // view that was built on the module, then the module's handle. The store is shut down last,
    // while the client and the server still exist.
    ~Shown() {
        follow = {};
        view.reset();
        calendar.reset();
        store->shutdown();
    }
    // Changes the server only; the store learns of the event with the next pass(). The start is
    // local time in Berlin, and the uid is made from the title, so events in one test need
    // different titles.
    void add(const char* title, const char* start, const char* duration, const char* in) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["start"] = start;
        e["duration"] = duration;
        e["timeZone"] = "Europe/Berlin";
        // JMAP writes the calendars of an event as an object that maps each calendar id to true.
        e["calendarIds"] = {{in, true}};
        server.add_event(e);
    }
    // Runs one synchronisation between store and server in both directions: it fetches what add()
    // put there and sends what was changed locally. A failed ASSERT in here leaves pass() but not
    // the test that called it.
    void pass() {
        ASSERT_EQ(ostrel_jmap_calendar::sync::run_pass(*store, *client),
                  ostrel_jmap_calendar::sync::PassEnd::Done);
    }
    // Today is fixed at 25 March 2026, a Wednesday, so no test depends on the clock. With the
    // default arguments the module shows the week of 23 to 29 March, and the mini months show
    // March and April.
    sidebar::SidebarView& show(ViewKind view_kind = ViewKind::Week,
                               Date anchor = day(2026, 3, 25)) {
        WeekConfig week;
        week.display_zone = zone("Europe/Berlin");
        calendar = CalendarModule::create(ui_kit::App::current(), store, week, day(2026, 3, 25),
                                          std::make_shared<NoWindows>());
        // View and anchor are set before the side bar exists, so it is built from the final state
        // and no sync is needed for the first picture.
        calendar->update([&](CalendarModule& m, auto& ctx) {
            m.set_view(view_kind, ctx);
            m.set_anchor(anchor, ctx);
        });
        view = std::make_unique<sidebar::SidebarView>(*calendar);
        // Subscribed after the view has been made, since a notification before that would call
        // sync() through an empty pointer.
        follow = ui_kit::observe(*calendar, [this] { view->sync(); });
        view->resize(248, 720);
        view->show();
        // Lets queued work run, so that callers find the rows in place when show() returns.
        kit::testing::run_pending();
        return *view;
    }
    // Finds a child by its object name; the answer is null when there is none or when it is not of
    // type W.
    template <class W = QWidget> W* find(const char* id) { return view->findChild<W*>(id); }
    // False both for a missing widget and for a hidden one. Tests that need to tell the two apart
    // call find() instead.
    bool is_shown(const char* id) {
        auto* w = find(id);
        return w && w->isVisibleTo(view.get());
    }
};

// A calendar as the server sends it. The one right given decides whether it is writable, and
// "isVisible" is left out, which the tests below see as shown.
Value own(const char* id, const char* name, bool writable = true) {
    return Value{{"id", id}, {"name", name}, {"myRights", {{"mayWriteAll", writable}}}};
}

TEST(CalendarSidebarView, TheSharedHeadingShowsOnlyWithACalendarOfSomeoneElse) {
    Shown s(std::vector<Value>{own("C1", "Eigen")});
    auto& view = s.show();
    ASSERT_TRUE(s.is_shown("calendar-my-calendars"));
    EXPECT_EQ(s.find<ostrel_ui::text_line::TextLine>("calendar-my-calendars")->text(),
              "Meine Kalender");
    EXPECT_FALSE(s.is_shown("calendar-shared-calendars"));
    ASSERT_TRUE(s.find<QCheckBox>("calendar-visible-0"));
    EXPECT_EQ(s.find<QCheckBox>("calendar-visible-0")->accessibleName(), "Eigen");
    // The side bar's scroll area is its Tab stop, named.
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_NE(scroll->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(scroll->accessibleName(), "Seitenleiste");

    // Carl's account shares a calendar with Anna.
    {
        // The block returns the lock before the module is told to read the store again.
        auto cache = s.store->lock();
        // set_identity() takes the whole list of accounts, so the present ones are read first and
        // the new one is added to them. The account is made known before its calendars are stored.
        auto accounts = cache->accounts();
        accounts.push_back({"B", {"Carl", "carl@example.org"}, std::nullopt, false});
        cache->set_identity(cache->identity(), accounts);
        cache->apply_calendars("B", {own("S1", "Team", false)});
    }
    // The cache was changed behind the module's back, so it has to be told. Its notification then
    // reaches the observer in Shown, which syncs the side bar.
    s.calendar->update([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    kit::testing::run_pending();
    ASSERT_TRUE(s.is_shown("calendar-shared-calendars"));
    EXPECT_EQ(s.find<ostrel_ui::text_line::TextLine>("calendar-shared-calendars")->text(),
              "Freigegebene Kalender");
    // The number in the object name is the calendar's position in the store's list, where the
    // calendar of the second account follows C1.
    auto* shared = s.find<QCheckBox>("calendar-visible-1");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->accessibleName(), "Team");
    // Below the heading of the shared calendars, the own one above it.
    const auto y = [&](QWidget* w) { return w->mapTo(&view, QPoint()).y(); };
    EXPECT_LT(y(s.find("calendar-visible-0")), y(s.find("calendar-shared-calendars")));
    EXPECT_GT(y(shared), y(s.find("calendar-shared-calendars")));
    EXPECT_TRUE(s.is_shown("calendar-read-only-1"));
    // Asks for the widget itself: a writable calendar has no lock at all, not just a hidden one.
    EXPECT_FALSE(s.find("calendar-read-only-0"));
}

TEST(CalendarSidebarView, UntickingHidesTheCalendarAndTellsTheServerEvenWhenReadOnly) {
    Shown s(std::vector<Value>{own("C1", "Eigen"), own("C2", "Feiertage", false)});
    s.add("Feiertag", "2026-03-26T00:00:00", "PT2H", "C2");
    // The event was added after the constructor's pass, so the store needs another one before the
    // module is created.
    s.pass();
    s.show();
    auto* lock = s.find<kit::Icon>("calendar-read-only-1");
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->toolTip(), "Schreibgeschützt");
    EXPECT_EQ(lock->path(), "icons/tabler/outline/lock.svg");
    EXPECT_FALSE(s.find("calendar-read-only-0"));

    auto* check = s.find<QCheckBox>("calendar-visible-1");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isChecked());
    // Reads the occurrences the module would draw for its week, so that the effect of the check
    // box on the calendar page can be seen without the page.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& o : s.calendar->read().view_data().occurrences)
            out.push_back(o.event().title);
        return out;
    };
    // The week of 23 to 29 March holds the event of the 26th but not the one of 5 March, so the
    // list becomes empty once C2 is hidden.
    EXPECT_EQ(titles(), std::vector<std::string>{"Feiertag"});
    // Focus is set first so that the test can tell whether the sync after the click leaves the
    // row, and with it the keyboard focus, in place.
    check->setFocus();
    // QCheckBox accepts a click on its box or label only, so the point is close to the left edge
    // and not in the middle of a row that may be wider than its text.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    kit::testing::run_pending();

    EXPECT_FALSE(check->isChecked());
    // The same pointer means that sync() updated the existing row; a rebuilt one would lose the
    // focus in the middle of keyboard use.
    EXPECT_EQ(s.find<QCheckBox>("calendar-visible-1"), check) << "the row was kept";
    EXPECT_EQ(s.view->focusWidget(), check);
    // The store holds the change right away, before any pass has told the server.
    EXPECT_FALSE(s.store->calendars()[1].visible);
    EXPECT_TRUE(titles().empty());

    // This pass carries the local change to the server. The check below looks for it in the raw
    // request text, so it relies on JSON written without spaces after the colon.
    s.pass();
    bool sent = false;
    for (const auto& body : s.server.bodies)
        if (body.find("Calendar/set") != std::string::npos &&
            body.find("\"isVisible\":false") != std::string::npos)
            sent = true;
    EXPECT_TRUE(sent);
    for (const auto& c : s.server.accounts["A"].calendars) {
        if (c["id"] == "C2") {
            // The default is true, so a calendar whose "isVisible" was never written fails here as
            // well.
            EXPECT_EQ(c.value("isVisible", true), false);
        }
    }
}

TEST(CalendarSidebarView, ARefusedChangeIsShownAndTheRowsFollowWhatTheSourceHolds) {
    Shown s(std::vector<Value>{own("C1", "Eigen"), own("C2", "Feiertage")});
    s.show();
    std::vector<std::string> errors;
    // The subscription is kept in a variable because it has to last through the click.
    const auto followed = ui_kit::subscribe<module::ErrorNotice>(
        *s.calendar, [&](const module::ErrorNotice& e) { errors.push_back(e.text); });
    // The second calendar goes away on the server's side before the module hears of it.
    {
        // The new list for the account lacks C2, which removes it from the store. The module is
        // not told, so its row is still on screen and can be clicked.
        auto cache = s.store->lock();
        cache->apply_calendars("A", {own("C1", "Eigen")});
    }
    // A QPointer turns null when its object is destroyed, which lets the last check ask about the
    // row without touching freed memory.
    QPointer<QCheckBox> check = s.find<QCheckBox>("calendar-visible-1");
    ASSERT_TRUE(check);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    kit::testing::run_pending();
    // Stops on an empty list, as errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              ostrel_calendar_ui::source::error_text(ostrel_calendar_ui::CalendarError::of(
                  ostrel_calendar_ui::CalendarError::Kind::UnknownCalendar)));
    // The refused change also made the side bar read the source again, so the row of the lost
    // calendar has gone and the remaining one is unchanged.
    EXPECT_FALSE(s.find("calendar-visible-1"));
    ASSERT_TRUE(s.find<QCheckBox>("calendar-visible-0"));
    EXPECT_TRUE(s.find<QCheckBox>("calendar-visible-0")->isChecked());
    // Qt frees a widget passed to deleteLater() when its DeferredDelete event is delivered. A row
    // cannot be deleted outright inside its own click handler, so that event is delivered here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(check) << "the clicked row is gone once its click has returned";
}

TEST(CalendarSidebarView, ADayOfTheNeighbouringMonthMovesTheAnchorAndKeepsTheView) {
    Shown s(std::vector<Value>{own("C1", "Eigen")});
    auto& view = s.show();
    auto* mini = view.mini_month(0);
    ASSERT_EQ(mini->objectName(), "calendar-mini-0");
    EXPECT_EQ(mini->month().month, 3u);
    EXPECT_EQ(view.mini_month(1)->month().month, 4u);
    // 31 March 2026 is a Tuesday, so the last row of March's grid runs from 30 March to 5 April
    // and includes the 2nd. An empty rectangle would mean that the day is not in the grid.
    const QRect cell = mini->day_rect(wday(2026, 4, 2));
    ASSERT_FALSE(cell.isEmpty()) << "April's first days close March's grid";
    QTest::mouseClick(mini, Qt::LeftButton, {}, cell.center());
    kit::testing::run_pending();
    // The clicked day itself becomes the anchor, not the first of its month, and the view stays a
    // week.
    EXPECT_EQ(s.calendar->read().anchor(), day(2026, 4, 2));
    EXPECT_EQ(s.calendar->read().view(), ViewKind::Week);
    // The week of 30 March now: both months start with March still, the shading moved.
    EXPECT_EQ(mini->month().highlight->first, wday(2026, 3, 30));
    EXPECT_EQ(mini->month().highlight->second, wday(2026, 4, 5));
}

TEST(CalendarSidebarView, MarksComeFromTheSourceOnEverySyncAndTheDefaultNameIsTranslated) {
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        // The name is one a server gives a default calendar by itself. The side bar is expected to
        // replace it with the translated word, while names chosen by a user are shown as they are.
        Shown s(std::vector<Value>{own("C1", "Stalwart Calendar (anna@example.org)")}, language);
        auto& view = s.show();
        const auto& month = view.mini_month(0)->month();
        // The event of 38 hours ends at midnight on the 7th, so that day stays unmarked.
        EXPECT_TRUE(month.is_marked(wday(2026, 3, 5)));
        EXPECT_TRUE(month.is_marked(wday(2026, 3, 6)));
        EXPECT_FALSE(month.is_marked(wday(2026, 3, 7)));
        EXPECT_FALSE(view.mini_month(1)->month().is_marked(wday(2026, 4, 20)));
        EXPECT_EQ(s.find<QCheckBox>("calendar-visible-0")->accessibleName(),
                  std::string(language) == "de" ? "Kalender" : "Calendar");

        // Stored without the module hearing of it: its cached week stays, the marks do not.
        s.add("Urlaub", "2026-04-20T09:00:00", "PT1H", "C1");
        s.pass();
        const auto cached = s.calendar->read().view_data().occurrences.size();
        // Called directly, as no notification comes from the module here. The new mark can
        // therefore only come from the store, not from the occurrences the module has cached.
        view.sync();
        EXPECT_TRUE(view.mini_month(1)->month().is_marked(wday(2026, 4, 20)));
        EXPECT_EQ(s.calendar->read().view_data().occurrences.size(), cached);
    }
}

TEST(CalendarSidebarView, Screenshots) {
    // Runs only on request: with the variable set it writes four pictures, one for each pair of
    // language and theme.
    const char* dir = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_SCREENSHOTS to a directory";
    for (const char* language : {"de", "en"}) {
        Shown s(std::vector<Value>{own("C1", "Eigen"),
                                   own("C2", "Feiertage mit einem sehr langen Namen", false)},
                language);
        auto& view = s.show();
        {
            auto cache = s.store->lock();
            auto accounts = cache->accounts();
            accounts.push_back({"B", {"Carl", "carl@example.org"}, std::nullopt, false});
            cache->set_identity(cache->identity(), accounts);
            // A hidden calendar is added so that the pictures also show an unticked row, next to
            // the read-only one and the overlong name.
            Value hidden = own("S2", "Projekt");
            hidden["isVisible"] = false;
            cache->apply_calendars("B", {own("S1", "Team", false), hidden});
        }
        s.calendar->update([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
        view.resize(248, 760);
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // The theme belongs to the application, not to the view; notify() is what tells its
            // observers to restyle.
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Several rounds, so that work queued during one of them has also run before the
            // picture is taken.
            for (int round = 0; round < 3; ++round)
                kit::testing::run_pending();
            // Gives names such as calendar-sidebar-de-dark.png.
            const std::string name =
                std::string(dir) + "/calendar-sidebar-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            // save() answers false when the file cannot be written, for example because the
            // directory does not exist.
            EXPECT_TRUE(kit::testing::grab(&view, 1).save(QString::fromStdString(name)));
        }
    }
    // Theme and language outlive this test, so both are put back for the tests that run after it
    // in the same program.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    ostrel_i18n::set_language("de");
}

} // namespace
