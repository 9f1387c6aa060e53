#include <ostrel_core/store/send.hpp>

namespace ostrel_core::store::send {

std::optional<SendProblem> check_sendable(const AccountLimits& limits, const Draft& draft) {
    if (const auto limit = limits.max_attachment_size) {
        for (const DraftAttachment& attachment : draft.attachments) {
            if (std::holds_alternative<attachment_source::File>(attachment.source) &&
                attachment.size > *limit) {
                return send_problem::TooLarge{*limit};
            }
        }
        for (const InlineImage& image : draft.inline_images) {
            if (image.data.size() > *limit) {
                return send_problem::TooLarge{*limit};
            }
        }
    }
    // Saturating, so that absurd sizes cannot wrap below a limit.
    std::uint64_t total = 0;
    const auto add = [&total](std::uint64_t size) {
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    };
    for (const DraftAttachment& attachment : draft.attachments) {
        add(attachment.size);
    }
    for (const InlineImage& image : draft.inline_images) {
        add(image.data.size());
    }
    if (limits.max_total_size && total > *limits.max_total_size) {
        return send_problem::TooLarge{*limits.max_total_size};
    }
    return std::nullopt;
}

SendDelay check_send_delay(Instant send_at, Instant now, const AccountLimits& limits) {
    if (limits.max_send_delay == 0) {
        return SendDelay::NotAllowed;
    }
    __extension__ typedef __int128 wide;
    const wide nanos = (wide(send_at.seconds) - wide(now.seconds)) * 1'000'000'000 +
                       (wide(send_at.nanoseconds) - wide(now.nanoseconds));
    const wide seconds = nanos / 1'000'000'000;
    if (seconds < 1) {
        return SendDelay::NotInFuture;
    }
    if (seconds > wide(limits.max_send_delay)) {
        return SendDelay::TooFar;
    }
    return SendDelay::Acceptable;
}

} // namespace ostrel_core::store::send
