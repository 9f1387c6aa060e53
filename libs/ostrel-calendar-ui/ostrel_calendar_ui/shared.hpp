#pragma once

// Small functions the calendar module and the appointment window share: the month view's
// records of the month entries, the weekday names handed to the widgets, and the comparison of
// attendee lists behind the window's change check. Main thread, no state.

#include "ostrel_calendar_ui/format.hpp"
#include "ostrel_calendar_ui/items.hpp"

#include <array>
#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <scheduler/month_view.hpp>
#include <string>
#include <vector>

namespace ostrel_calendar_ui::convert {

// Dates become widget dates; the 0xRRGGBB colour becomes the same colour in HSLA form.
scheduler::views::month_view::MonthItem to_month_item(const views::MonthEntry& entry);

// The full names of Monday … Sunday in the language in effect, whatever the first weekday.
std::array<std::string, 7> weekday_names(const WeekConfig& config);

} // namespace ostrel_calendar_ui::convert

namespace ostrel_calendar_ui::event_window {

// Position by position; an entry without a name shows none, as one with an empty name does.
bool same_attendees(const std::vector<ostrel_ui::recipient_field::Recipient>& a,
                    const std::vector<ostrel_ui::recipient_field::Recipient>& b);

} // namespace ostrel_calendar_ui::event_window
