#include "ostrel/wiring/meeting_request.hpp"

#include <variant>

namespace ostrel::wiring {

namespace mail_ui = ostrel_mail_ui::module;
using ostrel_calendar_ui::module::CalendarModule;

std::vector<std::pair<std::string, std::string>>
meeting_people(const std::vector<mail_ui::Participant>& participants) {
    std::vector<std::pair<std::string, std::string>> people;
    people.reserve(participants.size());
    for (const mail_ui::Participant& p : participants)
        people.emplace_back(p.name.value_or(""), p.address);
    return people;
}

ui_kit::Subscription follow_meeting_requests(const ui_kit::Handle<mail_ui::MailModule>& mail,
                                             const ui_kit::Handle<CalendarModule>& calendar) {
    return ui_kit::subscribe<mail_ui::MailModuleEvent>(
        mail, [weak = calendar.downgrade()](const mail_ui::MailModuleEvent& event) {
            const auto* request = std::get_if<mail_ui::MeetingRequest>(&event.value);
            const auto module = weak.upgrade();
            if (!request || !module)
                return;
            module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.new_meeting_from_message(request->subject, meeting_people(request->participants),
                                           ctx);
            });
        });
}

} // namespace ostrel::wiring
