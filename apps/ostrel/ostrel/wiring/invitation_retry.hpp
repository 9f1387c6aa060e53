// Offering a shown message's meeting invitation to the calendar and mail modules while the
// calendar side may still be connecting: the data is fetched once and offered again every 2 s,
// at most 10 times, while the message stays shown.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <ui_kit/task.hpp>

namespace ostrel::wiring {

inline constexpr int kInvitationAttempts = 10;
inline constexpr std::chrono::milliseconds kInvitationRetryDelay{2'000};

using InvitationData = std::shared_ptr<const std::string>;

struct InvitationRetry {
    // Asks the mail source for the invitation data of the message.
    std::function<std::expected<InvitationData, ostrel_core::store::MailSourceError>()> fetch;
    // Offers the data to the calendar and mail modules in the main window: true when the
    // invitation was handled, none when the window is gone.
    std::function<std::optional<bool>(const InvitationData&)> apply;
    // The id of the message the mail module shows; none when the window or the app is gone.
    std::function<std::optional<std::string>()> shown_message;
    std::string message;
};

// Starts on the main thread at the next turn of the loop; dropping the task stops it.
ui_kit::Task apply_with_retry(InvitationRetry retry);

} // namespace ostrel::wiring
