// What the mail engine's status values and the calendar store's status bytes mean for the link
// status: each becomes the link events of its part, in order.
#pragma once

#include <cstdint>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <vector>

namespace ostrel::link_status {

// A status value the mail engine's observers receive.
std::vector<SourceEvent> engine_link_codes(const ostrel_jmap::sync::Status& status);

// The calendar sync's status byte: 1 connected, 2 offline, 3 sign-in required; any other value
// means it is connecting.
std::vector<SourceEvent> calendar_link_codes(std::uint8_t status);

} // namespace ostrel::link_status
