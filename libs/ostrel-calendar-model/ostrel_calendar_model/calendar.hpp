#pragma once

// One calendar of an account as the calendar views list it.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <string>

namespace ostrel_calendar_model::calendar {

struct Calendar {
    std::string id; // "<account>/<calendar id>"
    std::string name;
    event::CalendarUser owner;
    std::uint32_t color = 0; // 0xRRGGBB
    bool visible = true;
    bool writable = false;
    bool server_default = false; // created by the mail server on its own
    bool is_default = false;

    bool operator==(const Calendar&) const = default;
};

} // namespace ostrel_calendar_model::calendar
