/*
 * Converts between minutes since midnight and the text of a time field, using formats looked up
 * from the given settings on each call, and writes edited working hours back to the settings
 * store.
 */
#include "ostrel/shell/options/time_fields.hpp"

namespace ostrel::shell::options {

std::string format_time_of_day(const ostrel_i18n::FormatSettings& settings, std::int32_t minutes) {
    return ostrel_i18n::Formats::for_settings(settings)->format_minutes(minutes);
}

std::optional<std::int32_t> parse_time_of_day(const ostrel_i18n::FormatSettings& settings,
                                              std::string_view text) {
    const auto time = ostrel_i18n::Formats::for_settings(settings)->parse_time(text);
    if (!time)
        return std::nullopt;
    // 17:30 becomes 17 * 60 + 30 = 1050.
    return time->hour * 60 + time->minute;
}

TimeFieldHooks time_field_texts(const ostrel_i18n::FormatSettings& settings) {
    // Captured by value, so the hooks may outlive the caller's settings object.
    return {
        [settings](std::int32_t minutes) { return format_time_of_day(settings, minutes); },
        [settings](std::string_view text) { return parse_time_of_day(settings, text); },
    };
}

void store_work_hours(const ui_kit::Weak<SettingsStore>& settings, std::uint16_t start,
                      std::uint16_t end) {
    // The store is held strongly only for the duration of the update.
    if (auto store = settings.upgrade())
        store->update([&](SettingsStore& s, SettingsStore::Context& ctx) {
            s.set_work_hours(ctx, start, end);
        });
}

} // namespace ostrel::shell::options
