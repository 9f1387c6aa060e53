// The two working-time fields' formatting and reading of a time of day, and the storing of the
// working hours they edit. Main thread.
#pragma once

#include "ostrel/shell/options/settings_store.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>

namespace ostrel::shell::options {

// Minutes since midnight as the settings show a time; taken modulo 1440.
std::string format_time_of_day(const ostrel_i18n::FormatSettings& settings, std::int32_t minutes);
// The typed time as minutes since midnight; nothing when the text is no time.
std::optional<std::int32_t> parse_time_of_day(const ostrel_i18n::FormatSettings& settings,
                                              std::string_view text);

struct TimeFieldHooks {
    std::function<std::string(std::int32_t)> format;
    std::function<std::optional<std::int32_t>(std::string_view)> parse;
};

// Both hooks keep their own copy of `settings`: a later change of language or region leaves a
// page that is already open as it was built.
TimeFieldHooks time_field_texts(const ostrel_i18n::FormatSettings& settings);

// Stores the working day in an update of the settings; does nothing once they are gone.
void store_work_hours(const ui_kit::Weak<SettingsStore>& settings, std::uint16_t start,
                      std::uint16_t end);

} // namespace ostrel::shell::options
