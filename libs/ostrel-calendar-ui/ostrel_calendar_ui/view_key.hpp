#pragma once

// The key by which the views name an occurrence to the calendar widgets and find it again when a
// widget reports a click: the event id, "#", and the occurrence's number within its series in
// decimal (0 for a single event).

#include <ostrel_calendar_model/event.hpp>
#include <string>
#include <string_view>

namespace ostrel_calendar_ui::views {

std::string view_key(const ostrel_calendar_model::recurrence::Occurrence& occurrence);

// The event id of a key: the part before its first "#", or the whole key without one.
std::string_view event_id_of_key(std::string_view key);

} // namespace ostrel_calendar_ui::views
