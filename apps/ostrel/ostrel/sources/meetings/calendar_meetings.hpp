// The meetings adapter as the appointment windows see it: the calendar's meeting interface over
// the program's adapter, with the window's request and room turned into the service client's and
// back, and the client's errors into the window's kinds.
#pragma once

#include <memory>
#include <ostrel/sources/meetings/meetings_adapter.hpp>
#include <ostrel_calendar_ui/event_meeting.hpp>

namespace ostrel::sources::meetings {

// The service client's request for the window's (start and end keep their wall-clock times).
jm::MeetingRequest client_request(const ostrel_calendar_ui::event_window::MeetingRequest& request);

// The window's kind of a client error; a refused request keeps the service's reason.
ostrel_calendar_ui::event_window::MeetingError window_error(const jm::MeetingError& error);

// Shares `adapter` with every window; callable from any thread, as the adapter is.
std::shared_ptr<ostrel_calendar_ui::event_window::MeetingsAdapter>
calendar_meetings(std::shared_ptr<MeetingsAdapter> adapter);

} // namespace ostrel::sources::meetings
