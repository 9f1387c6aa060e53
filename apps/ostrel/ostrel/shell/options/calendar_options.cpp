/*
 * Supplies the calendar section's drop-downs with their values and labels. The labels are looked
 * up in the translator on each call, and the value beside each one is what the change handler
 * later receives.
 */
#include "ostrel/shell/options/calendar_options.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::shell::options {

std::vector<Weekday> week_start_values() {
    return {std::nullopt, 1, 6, 7};
}

std::vector<Choice<Weekday>> week_start_choices(const std::vector<Weekday>& values) {
    std::vector<Choice<Weekday>> out;
    out.reserve(values.size());
    for (const Weekday& day : values) {
        // Stays for no value and for a day without its own label: 3 keeps this text, yet the
        // choice still carries 3.
        const char* key = "shell-options-as-in-region";
        if (day == 1)
            key = "shell-options-week-start-monday";
        else if (day == 6)
            key = "shell-options-week-start-saturday";
        else if (day == 7)
            key = "shell-options-week-start-sunday";
        out.push_back({ostrel_i18n::tr(key), day});
    }
    return out;
}

std::vector<Choice<std::optional<WeekNumbering>>> week_numbering_choices() {
    return {
        {ostrel_i18n::tr("shell-options-as-in-region"), std::nullopt},
        {ostrel_i18n::tr("options-week-iso"), WeekNumbering::Iso},
        {ostrel_i18n::tr("options-week-first-day"), WeekNumbering::FirstDay},
    };
}

} // namespace ostrel::shell::options
