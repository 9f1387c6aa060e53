#include "ostrel_calendar_model/event.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model;
using event::Event;
using event::ParticipationStatus;
using recurrence::RecurrenceOverride;
using recurrence::Weekday;
using time::CivilDateTime;

CivilDateTime at(int d, int h) {
    return {2024, 6, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(h), 0, 0, 0};
}

RecurrenceOverride excluded() {
    RecurrenceOverride o;
    o.excluded = true;
    return o;
}

TEST(Event, AddressesFoldOnlyAsciiLetters) {
    EXPECT_TRUE(event::same_address("Anna@Example.ORG", "anna@example.org"));
    EXPECT_TRUE(event::same_address("", ""));
    EXPECT_FALSE(event::same_address("\xc3\x84nna@x.de", "\xc3\xa4nna@x.de")); // Ä vs ä
    EXPECT_FALSE(event::same_address("anna@x.de", "anna@x.de "));
    const event::CalendarUser anna{"Anna", "ANNA@x.de"};
    EXPECT_TRUE(anna.has_address("anna@X.de"));
}

TEST(Event, ParticipationAndOrganizer) {
    Event e;
    EXPECT_EQ(e.participation_of("a@x.de"), std::nullopt);
    EXPECT_FALSE(e.organized_by_other(""));
    EXPECT_FALSE(e.organized_by_other("a@x.de"));
    e.participants = {{"", "B@x.de", false, ParticipationStatus::Declined},
                      {"", "b@X.de", false, ParticipationStatus::Accepted}};
    EXPECT_EQ(e.participation_of("b@x.de"), ParticipationStatus::Declined);
    e.organizer = event::CalendarUser{"Org", "Org@x.de"};
    EXPECT_EQ(e.participation_of("org@x.de"), std::nullopt);
    EXPECT_FALSE(e.organized_by_other("org@X.DE"));
    EXPECT_TRUE(e.organized_by_other("b@x.de"));
}

TEST(Event, SetOverrideReplacesAndKeepsTheListSorted) {
    Event e;
    RecurrenceOverride moved;
    moved.title = "Moved";
    moved.start = at(10, 11);
    moved.end = at(10, 12);
    e.set_override(at(10, 9), moved);
    e.set_override(at(3, 9), excluded());
    RecurrenceOverride again = moved;
    again.title = "Again";
    e.set_override(at(10, 9), again);
    ASSERT_EQ(e.overrides.size(), 2u);
    EXPECT_EQ(e.overrides[0].recurrence_id, at(3, 9));
    EXPECT_TRUE(e.overrides[0].excluded);
    EXPECT_EQ(e.overrides[1].recurrence_id, at(10, 9));
    EXPECT_EQ(e.overrides[1].title, "Again");
}

TEST(Event, ForViewerHidesDetailsOfPrivateEventsFromOthers) {
    Event e;
    e.id = "acc/1";
    e.title = "Doctor";
    e.location = "Praxis";
    e.description = "x";
    e.description_html = "<p>x</p>";
    e.participants = {{"", "a@x.de", false, ParticipationStatus::Accepted}};
    e.organizer = event::CalendarUser{"", "o@x.de"};
    e.meeting_link = "https://meet/1";
    e.alert_minutes = 15;
    e.keywords = {"health"};
    e.start = at(1, 9);
    e.end = at(1, 10);
    e.recurrence = recurrence::RecurrenceRule{};
    RecurrenceOverride moved;
    moved.title = "Other";
    moved.location = "There";
    moved.start = at(2, 11);
    moved.end = at(2, 12);
    e.set_override(at(2, 9), moved);
    e.set_override(at(3, 9), excluded());

    e.privacy = event::Privacy::Private;
    const Event seen = e.for_viewer(false);
    EXPECT_TRUE(seen.title.empty());
    EXPECT_TRUE(seen.location.empty());
    EXPECT_TRUE(seen.description.empty());
    EXPECT_FALSE(seen.description_html || seen.organizer || seen.meeting_link ||
                 seen.alert_minutes);
    EXPECT_TRUE(seen.participants.empty() && seen.keywords.empty());
    EXPECT_EQ(seen.id, "acc/1");
    EXPECT_EQ(seen.recurrence, e.recurrence);
    ASSERT_EQ(seen.overrides.size(), 2u);
    EXPECT_EQ(seen.overrides[0].start, at(2, 11));
    EXPECT_FALSE(seen.overrides[0].title || seen.overrides[0].location);
    EXPECT_TRUE(seen.overrides[1].excluded);

    EXPECT_EQ(e.for_viewer(true), e);
    e.privacy = event::Privacy::Secret;
    EXPECT_EQ(e.for_viewer(true), e);
    e.privacy = event::Privacy::Public;
    EXPECT_EQ(e.for_viewer(false), e);
}

TEST(Event, WeekdaysFromMask) {
    EXPECT_THAT(recurrence::weekdays_from_mask(0b0100'0001),
                testing::ElementsAre(Weekday::Monday, Weekday::Sunday));
    EXPECT_TRUE(recurrence::weekdays_from_mask(0).empty());
    EXPECT_TRUE(recurrence::weekdays_from_mask(0b1000'0000).empty());
}

} // namespace
