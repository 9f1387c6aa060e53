/*
 * Joins and splits occurrence keys: event "a1" with index 3 gives "a1#3", which splits back to
 * "a1".
 */
#include "ostrel_calendar_ui/view_key.hpp"

#include <fmt/format.h>

namespace ostrel_calendar_ui::views {

std::string view_key(const ostrel_calendar_model::recurrence::Occurrence& occurrence) {
    return fmt::format("{}#{}", occurrence.event().id, occurrence.index);
}

// The result points into the characters of `key` and must not outlive them.
std::string_view event_id_of_key(std::string_view key) {
    return key.substr(0, key.find('#'));
}

} // namespace ostrel_calendar_ui::views
