#include "ostrel_calendar_model/source.hpp"

namespace ostrel_calendar_model::source {

std::string_view CalendarError::fluent_key() const {
    switch (kind) {
    case Kind::UnknownEvent:
        return "calendar-error-unknown-event";
    case Kind::UnknownCalendar:
        return "calendar-error-unknown-calendar";
    case Kind::ReadOnlyCalendar:
        return "calendar-error-read-only-calendar";
    case Kind::InvalidEvent:
        return "calendar-error-invalid-event";
    case Kind::NotInvited:
        return "calendar-error-not-invited";
    case Kind::NotRecurring:
        return "calendar-error-not-recurring";
    case Kind::DetailsWithheld:
        return "calendar-error-details-withheld";
    }
    return "calendar-error-unknown-event";
}

} // namespace ostrel_calendar_model::source
