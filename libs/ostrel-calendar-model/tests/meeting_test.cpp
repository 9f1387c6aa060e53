#include "ostrel_calendar_model/meeting.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model;
using event::Event;
using time::CivilDateTime;

constexpr std::string_view label = "velkMeet-Besprechung";
const std::string link = "https://meet.example.org/r/abc";
const std::string line = "velkMeet-Besprechung: https://meet.example.org/r/abc";

Event with_link() {
    Event e;
    e.title = "Weekly";
    e.description = "Agenda";
    e.meeting_link = link;
    return e;
}

TEST(Meeting, ApplyWritesTheTextOnce) {
    Event e = with_link();
    const Event once = meeting::apply_meeting_text(e, label);
    EXPECT_EQ(once.location, link);
    EXPECT_EQ(once.description, "Agenda\n\n" + line);
    EXPECT_EQ(meeting::apply_meeting_text(once, label), once);

    e.location = " Room 4 ";
    EXPECT_EQ(meeting::apply_meeting_text(e, label).location, "Room 4");

    e.description_html = "<p>Agenda</p>";
    const Event html = meeting::apply_meeting_text(e, label);
    ASSERT_TRUE(html.description_html);
    EXPECT_NE(html.description_html->find(link), std::string::npos);
    EXPECT_EQ(meeting::apply_meeting_text(html, label), html);
}

TEST(Meeting, WithoutLinkTheTextGoes) {
    Event e = with_link();
    e.description_html = "<p>Agenda</p>";
    Event written = meeting::apply_meeting_text(e, label);
    written.meeting_link.reset();
    const Event bare = meeting::apply_meeting_text(written, label);
    EXPECT_EQ(bare.description, "Agenda");
    EXPECT_EQ(bare.description_html->find(link), std::string::npos);
    // Only the current link empties the location; a former one stays.
    EXPECT_EQ(bare.location, link);
}

TEST(Meeting, AttachReplacesTheOldLink) {
    const Event old = meeting::apply_meeting_text(with_link(), label);
    const std::string next = "https://meet.example.org/r/xyz";
    const Event now = meeting::attach_meeting(old, next);
    EXPECT_EQ(now.meeting_link, next);
    EXPECT_EQ(now.location, next);
    EXPECT_EQ(now.description, "Agenda\n\nvelkMeet-Besprechung: " + next);
}

TEST(Meeting, StripKeepsWhatIsNoMeetingText) {
    Event e;
    e.location = "Room 1; Room 2";
    e.description = "velkMeet-Besprechung: see mail\n" + line;
    const Event stripped = meeting::strip_meeting_text(e, label);
    EXPECT_EQ(stripped.location, "Room 1; Room 2");
    EXPECT_EQ(stripped.description.find(link), std::string::npos);
    EXPECT_NE(stripped.description.find("velkMeet-Besprechung: see mail"), std::string::npos);
}

TEST(Meeting, TimeProblems) {
    const auto berlin = time::TimeZone::named("Europe/Berlin");
    const CivilDateTime nine{2024, 6, 3, 9, 0, 0, 0};
    const CivilDateTime ten{2024, 6, 3, 10, 0, 0, 0};
    const CivilDateTime next_day{2024, 6, 4, 9, 0, 0, 0};
    const CivilDateTime next_day_1s{2024, 6, 4, 9, 0, 1, 0};
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, ten, berlin), 255);
    EXPECT_EQ(meeting::meeting_time_problem(true, nine, ten, berlin), 3);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, next_day_1s, berlin), 3);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, next_day, berlin), 255);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, nine, berlin), 2);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, ten, time::TimeZone::utc()), 255);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, ten,
                                            time::TimeZone::fixed(std::chrono::hours(2))),
              5);
    EXPECT_EQ(meeting::meeting_time_problem(false, nine, ten, std::nullopt), 5);
}

} // namespace
