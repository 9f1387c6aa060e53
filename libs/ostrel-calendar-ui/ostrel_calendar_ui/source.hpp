#pragma once

// What the calendar shows when the calendar source refuses a change: the error's text, and the
// error notification in the window whose action caused the call. Nothing is retried.

#include <QWidget>
#include <ostrel_calendar_model/source.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>

namespace ostrel_calendar_ui::source {

// The key of the error's text. InvalidEvent has one text whatever its problems; a withheld
// private event of another owner reads as a read-only calendar, which it is for the user.
std::string_view error_key(const CalendarError& error);
std::string error_text(const CalendarError& error);
ui_kit::widgets::Notification error_notification(const CalendarError& error);
// Pushes the error notification into the notification list of `widget`'s window; false when
// `widget` is in no window that has one.
bool show_error(QWidget* widget, const CalendarError& error);

} // namespace ostrel_calendar_ui::source
