// Events of the calendar tests and their occurrences, expanded by the event model itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <fmt/format.h>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/recurrence.hpp>
#include <string>
#include <vector>

namespace calendar_test {

namespace model = ostrel_calendar_model;
using model::time::CivilDateTime;
using model::time::Date;
using model::time::TimeZone;

// The casts narrow without a range check, so pass only values that fit the fields: a month of 300
// would silently become 44.
inline Date day(int y, int m, int d) {
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d)};
}

inline CivilDateTime at(int y, int m, int d, int h = 0, int mi = 0) {
    return CivilDateTime::at(day(y, m, d), static_cast<std::uint8_t>(h),
                             static_cast<std::uint8_t>(mi));
}

// Dereferences the lookup result unchecked, so the name must be one that the zone lookup knows.
inline TimeZone zone(const char* name) {
    return *TimeZone::named(name);
}

// Minutes are signed and count the whole offset: 90 gives the zone whose name reads "+01:30".
inline TimeZone offset(int minutes) {
    return *TimeZone::fixed(std::chrono::minutes(minutes));
}

// The zone decides the kind of event: with std::nullopt the event is all-day, with a zone it is
// timed. There is no separate flag to keep in step.
inline model::event::Event event(std::string id, std::string title, CivilDateTime start,
                                 CivilDateTime end, std::optional<TimeZone> zone,
                                 std::string calendar = "A/C1") {
    model::event::Event e;
    e.id = std::move(id);
    e.calendar_id = std::move(calendar);
    e.title = std::move(title);
    e.start = start;
    e.end = end;
    e.time_zone = std::move(zone);
    // Asks the member, because the parameter was moved from on the line above.
    e.all_day = !e.time_zone;
    return e;
}

inline model::calendar::Calendar calendar(std::string id, std::uint32_t color) {
    model::calendar::Calendar c;
    c.id = std::move(id);
    c.name = "Eigen";
    c.color = color;
    c.writable = true;
    return c;
}

// The occurrences of the events from `first` up to `end` (exclusive) as `viewer` sees them, in
// event order.
inline std::vector<model::recurrence::Occurrence>
occurrences(const std::vector<model::event::Event>& events, Date first, Date end,
            const TimeZone& viewer) {
    // Results are appended event by event and not sorted by time across events, so a later event's
    // early occurrence still follows an earlier event's late one.
    std::vector<model::recurrence::Occurrence> out;
    for (const auto& e : events)
        for (auto& o : model::recurrence::expand(e, first, end, viewer))
            out.push_back(std::move(o));
    return out;
}

// Pads to six digits, so 0xff becomes "#0000ff". A value above 0xffffff would come out longer, as
// nothing is masked off.
inline std::string hex(std::uint32_t rgb) {
    return fmt::format("#{:06x}", rgb);
}

} // namespace calendar_test
