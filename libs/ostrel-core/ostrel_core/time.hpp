#pragma once

// Time rules shared by the calendar: the bound of a recurring series' expansion, and the
// meeting-window verdict in the one-byte form the calendar sync uses.

#include <cstdint>
#include <optional>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/store.hpp>
#include <string_view>

namespace ostrel_core::time {

// 00:00:00 UTC of the UTC calendar date five years after `reference` (29 February becomes
// 28 February); `reference` itself when that lies outside the representable range.
store::Instant five_year_horizon(store::Instant reference);

// The later of `floor` and (the earlier of `end` and the five-year horizon of `reference`).
store::Instant clamp_series_end(store::Instant floor, std::optional<store::Instant> end,
                                store::Instant reference);

// The same bound under the name the calendar sync uses.
inline store::Instant earliest_end(store::Instant start, std::optional<store::Instant> end,
                                   store::Instant now) {
    return clamp_series_end(start, end, now);
}

inline constexpr std::uint8_t meeting_window_ok = 255;

// `meeting::check_meeting_span` as one byte: 255 when the span is fine, else the problem's value.
std::uint8_t check_meeting_window(meeting::CivilDateTime start, meeting::CivilDateTime end,
                                  std::string_view zone);

} // namespace ostrel_core::time
