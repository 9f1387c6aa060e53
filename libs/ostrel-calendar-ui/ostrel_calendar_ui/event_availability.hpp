#pragma once

// The appointment window's availability grid, as data: one row per person with its status, busy
// blocks of the shown day and note, the summary line and the proposed span. The blocks carry no
// colour yet; the window adds it. Main thread, no side effects.

#include <cstdint>
#include <optional>
#include <ostrel_calendar_model/source.hpp>
#include <scheduler/availability_grid.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_calendar_ui::event_window {

enum class PersonRole : std::uint8_t { Required = 0, Optional = 1, Myself = 2 };

struct AvailabilityPerson {
    std::string name;
    PersonRole role = PersonRole::Required;
    std::string address;

    bool operator==(const AvailabilityPerson&) const = default;
};

} // namespace ostrel_calendar_ui::event_window

namespace ostrel_calendar_ui::event_availability {

namespace model = ostrel_calendar_model;
using scheduler::views::availability_grid::AvailabilityRow;

// Start and end minute of the shown day, end exclusive.
using MinuteSpan = std::pair<std::int32_t, std::int32_t>;

struct AvailabilityView {
    std::vector<AvailabilityRow> rows;
    std::string summary;
    std::optional<MinuteSpan> proposal;
};

// The part of [start, end) that lies on `day`, in whole minutes; none when nothing of it does.
std::optional<MinuteSpan> clip_to_day(const model::time::Date& day,
                                      const model::time::CivilDateTime& start,
                                      const model::time::CivilDateTime& end);

// People and free/busy answers are paired in order, as many rows as the shorter list has; the
// addresses of the answers are not looked at. `span_start`, `span_end`: the proposed time.
AvailabilityView availability_view(const model::time::Date& day,
                                   const std::vector<event_window::AvailabilityPerson>& people,
                                   const Availability& free_busy,
                                   const model::time::CivilDateTime& span_start,
                                   const model::time::CivilDateTime& span_end);

} // namespace ostrel_calendar_ui::event_availability
