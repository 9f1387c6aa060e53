// The state behind the working-time page: the two time fields of the working day, read from
// the settings and shown with the week rules of the settings.
#pragma once

#include "ostrel/shell/options/settings_store.hpp"

#include <cstdint>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <ui_kit/entity.hpp>

namespace ostrel::shell::options::worktime {

struct TimeField {
    std::string element_id;
    std::uint16_t minutes = 0; // after midnight
    bool operator==(const TimeField&) const = default;
};

struct WorkTime {
    ui_kit::Weak<SettingsStore> settings;
    ostrel_i18n::FormatSettings week; // the week rules the fields format with
    TimeField start;
    TimeField end;
    bool order_error = false; // shows "options-work-order"

    // The page for the stored working hours, with the order error cleared.
    static WorkTime render(const ui_kit::Handle<SettingsStore>& settings);
};

} // namespace ostrel::shell::options::worktime
