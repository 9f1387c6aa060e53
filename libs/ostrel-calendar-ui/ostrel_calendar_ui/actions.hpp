#pragma once

// The calendar's named actions, their key contexts and default keys, and the start of the
// calendar: its texts and bindings registered once. The page handles the thirteen module actions
// on its root ("OstrelCalendar"); the appointment window handles its two ("OstrelCalendarEvent").
// The header's back and forward buttons step by the shown view's unit. Main thread.

#include "ostrel_calendar_ui/format.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_calendar_model/time.hpp>
#include <string_view>

namespace ui_kit {
class App;
}

namespace ostrel_calendar_ui::actions {

#define OSTREL_CALENDAR_UI_ACTION(Type, text)                                                      \
    struct Type {                                                                                  \
        static constexpr std::string_view name = text;                                             \
    };
OSTREL_CALENDAR_UI_ACTION(ShowDay, "ostrel_calendar::ShowDay")
OSTREL_CALENDAR_UI_ACTION(ShowWorkWeek, "ostrel_calendar::ShowWorkWeek")
OSTREL_CALENDAR_UI_ACTION(ShowWeek, "ostrel_calendar::ShowWeek")
OSTREL_CALENDAR_UI_ACTION(ShowMonth, "ostrel_calendar::ShowMonth")
OSTREL_CALENDAR_UI_ACTION(GoToday, "ostrel_calendar::GoToday")
OSTREL_CALENDAR_UI_ACTION(PreviousDay, "ostrel_calendar::PreviousDay")
OSTREL_CALENDAR_UI_ACTION(NextDay, "ostrel_calendar::NextDay")
OSTREL_CALENDAR_UI_ACTION(PreviousWeek, "ostrel_calendar::PreviousWeek")
OSTREL_CALENDAR_UI_ACTION(NextWeek, "ostrel_calendar::NextWeek")
OSTREL_CALENDAR_UI_ACTION(PreviousMonth, "ostrel_calendar::PreviousMonth")
OSTREL_CALENDAR_UI_ACTION(NextMonth, "ostrel_calendar::NextMonth")
OSTREL_CALENDAR_UI_ACTION(NewEvent, "ostrel_calendar::NewEvent")
OSTREL_CALENDAR_UI_ACTION(NewMeeting, "ostrel_calendar::NewMeeting")
OSTREL_CALENDAR_UI_ACTION(SaveEvent, "ostrel_calendar_event::SaveEvent")
OSTREL_CALENDAR_UI_ACTION(CloseEvent, "ostrel_calendar_event::CloseEvent")
#undef OSTREL_CALENDAR_UI_ACTION

inline constexpr std::string_view kKeyContext = "OstrelCalendar";
inline constexpr std::string_view kEventKeyContext = "OstrelCalendarEvent";

// The anchor the header's back (-1) or forward (+1) button leads to: a day in the day view, the
// first of the previous or next month in the month view, else a week. None at the end of the
// dates the calendar holds.
std::optional<model::time::Date> header_step(ViewKind view, const model::time::Date& anchor,
                                             int direction);

} // namespace ostrel_calendar_ui::actions

namespace ostrel_calendar_ui {

// Registers the fifteen actions, then binds in one batch ctrl-alt-1 … ctrl-alt-4, ctrl-t, left,
// right, alt-up, alt-down, alt-pageup, alt-pagedown, ctrl-shift-a and ctrl-shift-q in
// "OstrelCalendar", and in a second batch ctrl-s and escape in "OstrelCalendarEvent".
void bind_keys(ui_kit::App& app);

// Once, before the language is chosen and before any window opens: the German, then the English
// texts, then the bindings.
void init(ui_kit::App& app);

} // namespace ostrel_calendar_ui
