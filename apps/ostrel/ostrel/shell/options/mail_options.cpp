/*
 * Provides the mail section's choices and texts, with month counts turned into labels one by one
 * and storage sizes formatted before they go into their sentence.
 */
#include "ostrel/shell/options/mail_options.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::shell::options {

std::vector<Choice<ReceiptPolicy>> receipt_choices() {
    return {
        {ostrel_i18n::tr("shell-options-receipts-ask"), ReceiptPolicy::Ask},
        {ostrel_i18n::tr("shell-options-receipts-never"), ReceiptPolicy::Never},
        {ostrel_i18n::tr("shell-options-receipts-always"), ReceiptPolicy::Always},
    };
}

std::string offline_choice_label(std::uint32_t months) {
    // Caught before the count is formatted, since 0 means no limit and not a period of no months.
    if (months == 0)
        return ostrel_i18n::tr("options-offline-all");
    return ostrel_i18n::tr_args("options-offline-months",
                                {{"count", static_cast<std::int64_t>(months)}});
}

std::vector<Choice<std::uint32_t>> offline_choices(const std::vector<std::uint32_t>& counts) {
    std::vector<Choice<std::uint32_t>> out;
    out.reserve(counts.size());
    for (std::uint32_t count : counts)
        out.push_back({offline_choice_label(count), count});
    return out;
}

std::vector<std::uint32_t> offline_counts(std::uint32_t current) {
    std::vector<std::uint32_t> counts{1, 3, 12};
    // Keeps an unusual stored count selectable: 6 gives 1, 3, 12, 6, 0. Without it no choice would
    // equal the current value and the button would have no label.
    if (current != 0 && current != 1 && current != 3 && current != 12)
        counts.push_back(current);
    counts.push_back(0);
    return counts;
}

std::string offline_storage_label(std::uint64_t bytes, const ostrel_i18n::FormatSettings& formats) {
    const std::string size = ostrel_i18n::Formats::for_settings(formats)->format_size(bytes);
    return ostrel_i18n::tr_args("options-offline-storage", {{"size", size}});
}

} // namespace ostrel::shell::options
