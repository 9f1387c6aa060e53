// The mail section's choices and texts: the read-receipt policy, the offline period and the
// size of the offline storage.
#pragma once

#include "ostrel/shell/options/choice_menu.hpp"
#include "ostrel/shell/options/settings.hpp"

#include <cstdint>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <variant>
#include <vector>

namespace ostrel::shell::options {

// Whether the offline period is offered: not at all (no rows), chosen by the user, or fixed by
// the organisation to a month count (0: all).
struct OfflineNotOffered {
    bool operator==(const OfflineNotOffered&) const = default;
};
struct OfflineFree {
    bool operator==(const OfflineFree&) const = default;
};
struct OfflineFixed {
    std::uint32_t months = 0;
    bool operator==(const OfflineFixed&) const = default;
};
using OfflineLock = std::variant<OfflineNotOffered, OfflineFree, OfflineFixed>;

// Ask, never, always.
std::vector<Choice<ReceiptPolicy>> receipt_choices();

// "Last month", "Last 3 months", …; 0 is "All".
std::string offline_choice_label(std::uint32_t months);
// The counts with their labels, in the given order.
std::vector<Choice<std::uint32_t>> offline_choices(const std::vector<std::uint32_t>& counts);
// 1, 3, 12, then the current count when it is none of those and not 0, then 0.
std::vector<std::uint32_t> offline_counts(std::uint32_t current);

// "Offline storage: 1.5 MB", the size in the number format of `formats`.
std::string offline_storage_label(std::uint64_t bytes, const ostrel_i18n::FormatSettings& formats);

} // namespace ostrel::shell::options
