// Events on the in-process calendar server, synced into the real calendar store, become day
// columns and month entries in their calendar's server colour; a hidden calendar is told to the
// server once and drops out of what the views are given.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/day_columns.hpp>
#include <ostrel_calendar_ui/items.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;

// Members are destroyed in reverse order, so client and store go before the server that the client
// was made from. Events put on the server with add() are not in the store until pass() has synced
// them.
struct Synced {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;

    Synced() {
        ostrel_calendar_ui::texts::register_resources();
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // The calendars lie in account "A", and the store puts that account in front of their ids:
        // "C2" here is "A/C2" for the store.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"},
                  {"name", "Eigen"},
                  {"color", "#336699"},
                  {"myRights", {{"mayWriteAll", true}}}},
            Value{{"id", "C2"},
                  {"name", "Team"},
                  {"color", "#c00"},
                  {"myRights", {{"mayWriteAll", true}}}},
        };
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        // The cache is moved into the store and must not be used here afterwards.
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
    }
    ~Synced() { store->shutdown(); }

    // Puts the event on the server and returns the id given there. The uid is made from the title,
    // so two events of one test need different titles.
    std::string add(const char* title, const char* calendar, const char* start,
                    const char* zone_name, const char* duration) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["start"] = start;
        e["duration"] = duration;
        e["timeZone"] = zone_name;
        e["calendarIds"] = {{calendar, true}};
        return server.add_event(e);
    }
    // ASSERT_EQ needs a void function. A failure leaves pass() but not the test that called it.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }
    // Parses the recorded request bodies again and gathers the arguments of the Calendar/set
    // calls. A JMAP call is an array of name, arguments and call id, hence index 1 for the
    // arguments. The result holds copies, so it can be read after the lock is released.
    std::vector<Value> calendar_sets() {
        const std::lock_guard lock(server.mutex);
        std::vector<Value> out;
        for (const auto& body : server.bodies) {
            const Value parsed = Value::parse(body);
            for (const auto& call : parsed["methodCalls"])
                if (call[0] == "Calendar/set")
                    out.push_back(call[1]);
        }
        return out;
    }
};

// Timed items come first with their start and end in minutes of the day, then the all-day ones
// without times. 09:00 to 10:30 gives "540-630".
std::vector<std::string> timed_of(const ostrel_calendar_ui::event_view::DayColumn& column) {
    std::vector<std::string> out;
    for (const auto& item : column.timed)
        out.push_back(fmt::format("{} {}-{} {}", item.title.view(), item.start, item.end,
                                  item.color.name().toStdString()));
    for (const auto& item : column.all_day)
        out.push_back(fmt::format("{} {}", item.title.view(), item.color.name().toStdString()));
    return out;
}

TEST(FromTheServer, SyncedEventsBecomeColumnsAndItemsInTheirCalendarsColour) {
    Synced s;
    s.add("Planung", "C1", "2026-03-02T09:00:00", "Europe/Berlin", "PT1H30M");
    // 17:00 in Tokyo is 09:00 in Berlin.
    s.add("Abgleich", "C2", "2026-03-03T17:00:00", "Asia/Tokyo", "PT1H");
    // 08:00 UTC is 09:00 in Berlin in winter, so this one day long event ends at 09:00 on 3 March
    // and touches both days.
    s.add("Klausur", "C2", "2026-03-02T08:00:00", "UTC", "P1D");
    s.pass();
    // What the views read, through the interface they hold.
    ostrel_calendar_ui::CalendarSource& source = *s.store;

    WeekConfig config;
    config.display_zone = zone("Europe/Berlin");
    const std::vector<Date> days = {day(2026, 3, 2), day(2026, 3, 3)};
    // This copy is taken while both calendars are visible. After one is hidden, the calendars have
    // to be asked for again.
    const auto calendars = source.calendars();
    ASSERT_EQ(calendars.size(), 2u);
    auto found = source.occurrences(days.front(), day(2026, 3, 4), config.display_zone);
    // One occurrence per event: Klausur counts once although it covers two days.
    ASSERT_EQ(found.size(), 3u);

    auto columns = ostrel_calendar_ui::event_view::day_columns(days, found, calendars, config,
                                                               day(2026, 3, 2));
    ASSERT_EQ(columns.size(), 2u);
    // Planung has the colour of C1. The short form "#c00" of C2 comes out as "#cc0000". Klausur
    // stands in both columns as an all-day item, despite its start at 09:00.
    EXPECT_EQ(timed_of(columns[0]),
              (std::vector<std::string>{"Planung 540-630 #336699", "Klausur #cc0000"}));
    EXPECT_EQ(timed_of(columns[1]),
              (std::vector<std::string>{"Abgleich 540-600 #cc0000", "Klausur #cc0000"}));

    // In the month list Klausur appears once, with its start time in the display zone.
    std::vector<std::string> entries;
    for (const auto& e : ostrel_calendar_ui::views::month_items(found, calendars, config))
        entries.push_back(e.title + " " + hex(e.color));
    EXPECT_EQ(entries, (std::vector<std::string>{"09:00 Planung #336699", "09:00 Klausur #cc0000",
                                                 "09:00 Abgleich #cc0000"}));

    // Hidden: the server hears it once, and the next read leaves the calendar's events out.
    ASSERT_TRUE(source.set_calendar_visible("A/C2", false));
    s.pass();
    // Setting the same value again still returns true, but gives the second pass nothing to send.
    ASSERT_TRUE(source.set_calendar_visible("A/C2", false));
    s.pass();
    const auto sets = s.calendar_sets();
    ASSERT_EQ(sets.size(), 1u);
    // The update names the calendar by the server's own id, without the account, and carries no
    // property but the changed one.
    EXPECT_EQ(sets[0]["update"], Value::parse(R"({"C2": {"isVisible": false}})"));

    found = source.occurrences(days.front(), day(2026, 3, 4), config.display_zone);
    columns = ostrel_calendar_ui::event_view::day_columns(days, found, source.calendars(), config,
                                                          day(2026, 3, 2));
    EXPECT_EQ(timed_of(columns[0]), (std::vector<std::string>{"Planung 540-630 #336699"}));
    EXPECT_TRUE(timed_of(columns[1]).empty());
    // Of the three events only Planung is left, as both others belong to C2.
    EXPECT_EQ(ostrel_calendar_ui::views::month_items(found, source.calendars(), config).size(), 1u);
}

} // namespace
