// Online meetings that follow their appointments: the calendar model's meeting service over the
// program's adapter, and the reader of its status that shows a failed follow-up in the window.
#pragma once

#include <memory>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/meetings/meetings_adapter.hpp>
#include <ostrel_calendar_model/meeting_sync.hpp>
#include <ostrel_calendar_ui/module.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::sources::meetings {

namespace meeting_sync = ostrel_calendar_model::meeting_sync;

// The kind the meeting service sees of a client error: its place among the client's errors
// (0 not available, 3 gone, 4 conflict, …).
meeting_sync::MeetingError sync_error(const jm::MeetingError& error);

// The service's request for what the appointment must show; `guests` as the room has it.
jm::MeetingRequest sync_request(const meeting_sync::MeetingDetails& details, bool guests);

// Shares `adapter` with the meeting service; callable from any thread, as the adapter is.
std::shared_ptr<meeting_sync::MeetingsAdapter>
sync_meetings(std::shared_ptr<MeetingsAdapter> adapter);

// One status of the service, inside the calendar module's update: a failed follow-up is shown
// as a warning in `window`; then the module reads its source again (a new link may have come).
void on_calendar_report(const meeting_sync::SyncOutcome& outcome,
                        ostrel_calendar_ui::module::CalendarModule& module,
                        ostrel_calendar_ui::module::CalendarModule::Ctx& ctx,
                        const ui_kit::widgets::WindowHandle& window);

// Reads `status` on the main thread until it closes, the module is gone or the window closed.
void follow_meeting_status(ui_kit::Receiver<meeting_sync::SyncOutcome> status,
                           ui_kit::Weak<ostrel_calendar_ui::module::CalendarModule> module,
                           ui_kit::widgets::WindowHandle window);

// The calendar module writes through the meeting follower in front of `proxy` and hands its
// appointment windows `adapter`; the follower's status reaches `window` as notices.
void follow_meetings(const ui_kit::Handle<ostrel_calendar_ui::module::CalendarModule>& calendar,
                     std::shared_ptr<calendar::CalendarProxy> proxy,
                     std::shared_ptr<MeetingsAdapter> adapter,
                     const ui_kit::widgets::WindowHandle& window);

} // namespace ostrel::sources::meetings
