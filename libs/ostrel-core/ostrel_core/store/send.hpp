#pragma once

// Send checks on the sizes of a draft's attachments.

#include <optional>
#include <ostrel_core/store.hpp>

namespace ostrel_core::store::send {

// None, or `TooLarge` with the exceeded limit: a new file attachment or an inline image larger
// than `max_attachment_size` (first such one, attachments before inline images), else the sum
// of all attachments and inline images larger than `max_total_size`. Absent limits are skipped;
// a size equal to a limit passes.
std::optional<SendProblem> check_sendable(const AccountLimits& limits, const Draft& draft);

} // namespace ostrel_core::store::send
