#pragma once

// The mail views' display settings as far as their date and time texts read them: the zone
// dates are shown in, the first day of the week and an optional locale. A plain value, copied
// wherever it is passed on.

#include <cstdint>
#include <optional>
#include <ostrel_i18n/format.hpp>
#include <string>

namespace ostrel_mail_ui::list {

struct DisplaySettings {
    ostrel_i18n::TimeZone time_zone = ostrel_i18n::TimeZone::utc();
    std::uint8_t first_weekday = 1;    // 1 Monday … 7 Sunday
    std::optional<std::string> locale; // BCP 47 tag; none: the interface language

    // The locale's format settings (the tag, else the current interface language, else "en")
    // with this zone and first weekday.
    ostrel_i18n::FormatSettings format_settings() const;
    bool operator==(const DisplaySettings&) const = default;
};

} // namespace ostrel_mail_ui::list
