#pragma once
// Two small operations for the mail side: the oldest receive date the engine loads down to, and
// the summary of an attachment's body part.
#include "ostrel_jmap/client/email_body.hpp"
#include "ostrel_jmap/client/oidc.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel_jmap::client {

// `now` minus `months` calendar months, the day clamped to the target month's last day, time
// of day and fraction kept; none without a limit, `now` for zero months.
std::optional<Instant> offline_window_start(std::optional<std::uint32_t> months, Instant now);

struct AttachmentSummary {
    std::string blob_id;
    std::string name;
    std::string media_type; // "application/octet-stream" when the part has none
    std::optional<std::string> content_id;
    std::uint64_t size = 0;
    bool is_inline = false;
    bool operator==(const AttachmentSummary&) const = default;
};

AttachmentSummary summarize_attachment(const BodyPart& part);

} // namespace ostrel_jmap::client
