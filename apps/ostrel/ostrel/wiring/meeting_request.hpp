// "Reply with meeting" in the mail module becomes a new meeting of the calendar module: the
// message's subject as title, its sender and recipients as required attendees.
#pragma once

#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <utility>
#include <vector>

namespace ostrel::wiring {

// The participants as the calendar's (name, address) pairs; an absent name is an empty one.
std::vector<std::pair<std::string, std::string>>
meeting_people(const std::vector<ostrel_mail_ui::module::Participant>& participants);

// For as long as the subscription is kept; holds only a weak handle of the calendar.
ui_kit::Subscription
follow_meeting_requests(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                        const ui_kit::Handle<ostrel_calendar_ui::module::CalendarModule>& calendar);

} // namespace ostrel::wiring
