// What the mail engine's status values and the calendar store's status bytes mean for the link
// status: each becomes the tracker events of its source (mail 0, calendar 1), in order.
#pragma once

#include <cstdint>
#include <ostrel/link_status/source_tracker.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <vector>

namespace ostrel::link_status {

inline constexpr std::uint8_t mail_source = 0;
inline constexpr std::uint8_t calendar_source = 1;

// A status value the mail engine's observers receive.
std::vector<SourceEvent> engine_link_codes(const ostrel_jmap::sync::Status& status);

// The calendar sync's status byte: 1 connected, 2 offline, 3 sign-in required; any other value
// means it is connecting.
std::vector<SourceEvent> calendar_link_codes(std::uint8_t status);

} // namespace ostrel::link_status
