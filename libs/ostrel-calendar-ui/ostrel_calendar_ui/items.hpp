#pragma once

// What the month view and the appointment window's selects are given: one month entry per
// occurrence (its view key, text, first and last day, calendar colour and fill), the repeat
// options' labels and the calendars' names. Also the colour and title rules that the day columns
// share. Main thread, no side effects.

#include "ostrel_calendar_ui/format.hpp"

#include <cstdint>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui::views {

namespace model = ostrel_calendar_model;

// The grey of an event whose calendar is not listed.
inline constexpr std::uint32_t kUnknownCalendarColor = 0x6B7280;

// One occurrence in the month view, before its conversion into the widget's record.
struct MonthEntry {
    std::string id; // the occurrence's view key
    std::string title;
    model::time::Date start;
    model::time::Date end;                       // inclusive, never before start
    std::uint32_t color = kUnknownCalendarColor; // 0xRRGGBB
    bool emphasized = false;
    bool faded = false;

    bool operator==(const MonthEntry&) const = default;
};

// The colour of the first calendar whose id equals `calendar_id` byte for byte, else the grey.
std::uint32_t calendar_color(const std::vector<model::calendar::Calendar>& calendars,
                             std::string_view calendar_id);

// The title the views show: a private or secret event without title shows the private
// appointment text, which the server sends in place of what it withholds.
std::string shown_title(const model::event::Event& event);

std::vector<MonthEntry> month_items(const std::vector<model::recurrence::Occurrence>& occurrences,
                                    const std::vector<model::calendar::Calendar>& calendars,
                                    const WeekConfig& config);

} // namespace ostrel_calendar_ui::views

namespace ostrel_calendar_ui::event_window {

// 0 daily, 1 weekly, 2 monthly, 3 yearly; anything else (the form's 255) reads as no repetition.
std::vector<std::string> repeat_labels(const std::vector<std::uint8_t>& values);

std::vector<std::string>
calendar_names(const std::vector<ostrel_calendar_model::calendar::Calendar>& calendars);

} // namespace ostrel_calendar_ui::event_window
