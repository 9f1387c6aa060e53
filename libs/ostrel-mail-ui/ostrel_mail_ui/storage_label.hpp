#pragma once

// The storage line of an account card: how much of the account's quota is used, as text and
// as the bar's fill.

#include <cstdint>
#include <ostrel_mail_ui/display_settings.hpp>
#include <string>

namespace ostrel_mail_ui::module {

struct StorageLabel {
    std::string text;
    float fill = 0; // used ÷ limit, at most 1
    bool nearly_full = false;
    bool operator==(const StorageLabel&) const = default;
};

// "… of … used", or "Almost full: …" from 90 % on; both sizes in the display's size format.
StorageLabel storage_label(std::uint64_t used, std::uint64_t limit,
                           const list::DisplaySettings& display);

} // namespace ostrel_mail_ui::module
