#include "ostrel_calendar_model/availability.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model;
using availability::AttendeeAvailability;
using availability::BusyPeriod;
using time::CivilDateTime;

// June 2024: the 3rd is a Monday, the 7th a Friday.
CivilDateTime at(int d, int h, int mi = 0) {
    return {2024,
            6,
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            0,
            0};
}

TEST(Availability, AttendeeAvailability) {
    const std::vector<BusyPeriod> busy = {{at(3, 10), at(3, 11)}, {at(3, 14), at(3, 14)}};
    EXPECT_EQ(availability::attendee_availability(busy, at(3, 11), at(3, 12)),
              AttendeeAvailability::Free);
    EXPECT_EQ(availability::attendee_availability(busy, at(3, 10, 59), at(3, 12)),
              AttendeeAvailability::Busy);
    EXPECT_EQ(availability::attendee_availability(busy, at(3, 13), at(3, 15)),
              AttendeeAvailability::Free);
    EXPECT_EQ(availability::attendee_availability(std::nullopt, at(3, 10), at(3, 11)),
              AttendeeAvailability::Unknown);
    EXPECT_EQ(availability::attendee_availability(std::vector<BusyPeriod>{}, at(3, 10), at(3, 11)),
              AttendeeAvailability::Free);
}

availability::SuggestionRequest work_week(CivilDateTime now, std::uint32_t duration = 60) {
    availability::SuggestionRequest r;
    r.weekdays = {1, 2, 3, 4, 5};
    r.duration = duration;
    r.work_start = 8 * 60;
    r.work_end = 17 * 60;
    r.now = now;
    return r;
}

std::vector<CivilDateTime> starts(const std::vector<availability::Suggestion>& list) {
    std::vector<CivilDateTime> out;
    for (const auto& s : list)
        out.push_back(s.first);
    return out;
}

TEST(Availability, Suggestions) {
    using testing::ElementsAre;
    EXPECT_THAT(
        starts(availability::suggest_times({}, work_week(at(3, 9, 10)))),
        ElementsAre(at(3, 9, 30), at(3, 10, 30), at(3, 11, 30), at(3, 12, 30), at(3, 13, 30)));
    // Nothing fits after 16:10; Friday rolls over the weekend to Monday.
    EXPECT_EQ(availability::suggest_times({}, work_week(at(3, 16, 10))).front().first, at(4, 8));
    EXPECT_EQ(availability::suggest_times({}, work_week(at(7, 16, 10))).front().first, at(10, 8));
    const auto short_one = availability::suggest_times({}, work_week(at(3, 9), 15));
    EXPECT_EQ(short_one.front(), availability::Suggestion(at(3, 9), at(3, 9, 30)));
    EXPECT_EQ(short_one[1].first, at(3, 9, 30));
    EXPECT_EQ(availability::suggest_times({}, work_week(at(3, 9), 0)).front().second, at(3, 9, 30));

    std::vector<BusyPeriod> mornings;
    for (int d = 3; d <= 17; ++d)
        mornings.push_back({at(d, 8), at(d, 12)});
    auto one_a_day = work_week(at(3, 7));
    one_a_day.work_end = 13 * 60;
    const std::vector<availability::Attendee> busy_mornings = {{false, mornings},
                                                               {false, std::nullopt}};
    EXPECT_THAT(starts(availability::suggest_times(busy_mornings, one_a_day)),
                ElementsAre(at(3, 12), at(4, 12), at(5, 12), at(6, 12), at(7, 12)));
    // An optional attendee blocks nothing.
    const std::vector<availability::Attendee> optional_one = {{true, mornings}};
    EXPECT_EQ(availability::suggest_times(optional_one, one_a_day).front().first, at(3, 8));

    auto no_days = work_week(at(3, 9));
    no_days.weekdays.clear();
    EXPECT_TRUE(availability::suggest_times({}, no_days).empty());
    auto at_the_end = work_week(CivilDateTime{9999, 12, 31, 7, 0, 0, 0});
    at_the_end.weekdays = {1, 2, 3, 4, 5, 6, 7};
    at_the_end.max_count = 100;
    EXPECT_EQ(availability::suggest_times({}, at_the_end).size(), 9u);
}

} // namespace
