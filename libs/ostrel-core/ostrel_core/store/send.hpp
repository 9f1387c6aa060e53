#pragma once

// Send checks on the sizes of a draft's attachments and on the time of a scheduled send.

#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>

namespace ostrel_core::store::send {

// None, or `TooLarge` with the exceeded limit: a new file attachment or an inline image larger
// than `max_attachment_size` (first such one, attachments before inline images), else the sum
// of all attachments and inline images larger than `max_total_size`. Absent limits are skipped;
// a size equal to a limit passes.
std::optional<SendProblem> check_sendable(const AccountLimits& limits, const Draft& draft);

enum class SendDelay : std::uint8_t {
    Acceptable,
    NotAllowed,  // the account allows no scheduled sending (`max_send_delay` 0)
    NotInFuture, // the send time is less than one whole second ahead
    TooFar,      // more whole seconds ahead than `max_send_delay`
};

// The send time against the current time: the difference in whole seconds, truncated toward
// zero, must be at least 1 and at most `max_send_delay`.
SendDelay check_send_delay(Instant send_at, Instant now, const AccountLimits& limits);

} // namespace ostrel_core::store::send
