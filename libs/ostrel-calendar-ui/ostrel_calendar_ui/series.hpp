#pragma once

// What the series question's answer does to an occurrence: moving it, splitting its series and
// cutting the series off before it, each through the calendar source, plus finding an occurrence
// again by the key the views hand to the widgets. Main thread; every call completes
// synchronously against the source and keeps no state.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/source.hpp>
#include <ostrel_calendar_model/time.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui {

// Also the answer of the series question.
enum class SeriesScope : std::uint8_t { Whole = 0, OnlyThis = 1, Following = 2 };

} // namespace ostrel_calendar_ui

namespace ostrel_calendar_ui::module {

// Moves the occurrence's start and end by the signed whole minutes given, as `scope` says; the
// occurrence's times are those of `display_zone`. The end never lands before the start.
std::expected<void, CalendarError> move_occurrence(CalendarSource& source,
                                                   const model::recurrence::Occurrence& occurrence,
                                                   SeriesScope scope, std::int64_t start_shift,
                                                   std::int64_t end_shift,
                                                   const model::time::TimeZone& display_zone);

// Ends the series the day before the occurrence at `recurrence_id` and creates the rest as a new
// series; its id, or none when the event does not recur or that is its first occurrence. When
// creating fails the series stays ended.
std::expected<std::optional<std::string>, CalendarError>
split_series(CalendarSource& source, std::string_view event_id,
             const model::time::CivilDateTime& recurrence_id);

// Removes the occurrence at `recurrence_id` and all after it: the whole event when it is the
// first or the event does not recur.
std::expected<void, CalendarError>
delete_following(CalendarSource& source, std::string_view event_id,
                 const model::time::CivilDateTime& recurrence_id);

} // namespace ostrel_calendar_ui::module

namespace ostrel_calendar_ui::views {

// The first occurrence whose view key equals `key` byte for byte.
std::optional<model::recurrence::Occurrence>
find_occurrence(const std::vector<model::recurrence::Occurrence>& occurrences,
                std::string_view key);

} // namespace ostrel_calendar_ui::views
