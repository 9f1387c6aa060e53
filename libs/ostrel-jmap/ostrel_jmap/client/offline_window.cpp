// The offline window start and the attachment summary.
#include "ostrel_jmap/client/offline_window.hpp"

#include <date/date.h>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

std::optional<Instant> offline_window_start(std::optional<std::uint32_t> months, Instant now) {
    if (!months) {
        return std::nullopt;
    }
    if (*months == 0) {
        return now;
    }
    using namespace std::chrono;
    const date::sys_seconds at{seconds(now.seconds)};
    const auto day_start = date::floor<date::days>(at);
    const seconds time_of_day = at - day_start;
    const date::year_month_day ymd{day_start};

    // Months counted from year 0 in 64 bits: no month count can overflow.
    const std::int64_t total = static_cast<std::int64_t>(static_cast<int>(ymd.year())) * 12 +
                               (static_cast<unsigned>(ymd.month()) - 1) - *months;
    const std::int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const auto month = static_cast<unsigned>(total - year * 12) + 1;
    if (year < -9999) {
        return kEarliestInstant;
    }
    const date::year_month target{date::year(static_cast<int>(year)), date::month(month)};
    const date::day last = date::year_month_day_last{target / date::last}.day();
    const date::year_month_day day{target / std::min(ymd.day(), last)};
    const std::int64_t secs = (date::sys_days(day).time_since_epoch() + time_of_day).count();
    const Instant result{secs, now.nanos};
    return result < kEarliestInstant ? kEarliestInstant : result;
}

AttachmentSummary summarize_attachment(const BodyPart& part) {
    AttachmentSummary s;
    s.blob_id = part.blob_id.value_or("");
    s.name = part.name.value_or("");
    s.media_type = part.type.value_or("application/octet-stream");
    if (part.cid) {
        std::string_view cid = ostrel_core::text::trim(*part.cid);
        while (!cid.empty() && (cid.front() == '<' || cid.front() == '>')) {
            cid.remove_prefix(1);
        }
        while (!cid.empty() && (cid.back() == '<' || cid.back() == '>')) {
            cid.remove_suffix(1);
        }
        if (!cid.empty()) {
            s.content_id = std::string(cid);
        }
    }
    s.size = part.size;
    s.is_inline = part.disposition && ostrel_core::text::ascii_iequals(*part.disposition, "inline");
    return s;
}

} // namespace ostrel_jmap::client
