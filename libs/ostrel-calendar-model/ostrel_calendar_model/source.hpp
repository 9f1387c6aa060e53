#pragma once

// What the calendar views can be told when a change of calendar data is refused.

#include "ostrel_calendar_model/validate.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_calendar_model::source {

struct CalendarError {
    enum class Kind : std::uint8_t {
        UnknownEvent,
        UnknownCalendar,
        ReadOnlyCalendar,
        InvalidEvent,
        NotInvited,
        NotRecurring,
    };
    Kind kind = Kind::UnknownEvent;
    std::vector<validate::EventProblem> problems; // InvalidEvent only

    static CalendarError of(Kind kind) { return {kind, {}}; }
    // The key of the text the calendar module shows for the kind.
    std::string_view fluent_key() const;

    bool operator==(const CalendarError&) const = default;
};

} // namespace ostrel_calendar_model::source
