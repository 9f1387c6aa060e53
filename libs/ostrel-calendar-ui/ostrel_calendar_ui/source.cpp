/*
 * Turns a refused calendar change into a text key, the translated text and then an error
 * notification, each step calling the one before; one kind of error gets its key here, the others
 * bring their own.
 */
#include "ostrel_calendar_ui/source.hpp"

#include "ostrel_calendar_ui/texts.hpp"

namespace ostrel_calendar_ui::source {

std::string_view error_key(const CalendarError& error) {
    if (error.kind == CalendarError::Kind::DetailsWithheld)
        return "calendar-error-read-only-calendar";
    return error.fluent_key();
}

std::string error_text(const CalendarError& error) {
    return texts::text(error_key(error));
}

ui_kit::widgets::Notification error_notification(const CalendarError& error) {
    return ui_kit::widgets::Notification::error(error_text(error));
}

bool show_error(QWidget* widget, const CalendarError& error) {
    // A null widget counts as one without a notification list: nothing is shown and the caller
    // gets false.
    auto* notifications = widget ? ui_kit::widgets::Notifications::of(widget) : nullptr;
    if (!notifications)
        return false;
    notifications->push(error_notification(error));
    return true;
}

} // namespace ostrel_calendar_ui::source
