/*
 * Derives the warning flag and the bar's fill from one Quota value and lets that same flag choose
 * the wording, so the text and the bar of a card cannot disagree about being nearly full.
 */
#include <ostrel_core/quota.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/storage_label.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace ostrel_mail_ui::module {

StorageLabel storage_label(std::uint64_t used, std::uint64_t limit,
                           const list::DisplaySettings& display) {
    const ostrel_core::store::Quota quota{used, limit};
    StorageLabel out;
    out.nearly_full = ostrel_core::quota::is_nearly_full(quota);
    out.fill = static_cast<float>(ostrel_core::quota::usage_fraction(quota));
    out.text = texts::storage_text(list::format_size(display, used),
                                   list::format_size(display, limit), out.nearly_full);
    return out;
}

} // namespace ostrel_mail_ui::module
