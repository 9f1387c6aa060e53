#include "ostrel/wiring/meeting_request.hpp"

#include <memory>
#include <optional>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <variant>

namespace ostrel::wiring {

namespace mail_ui = ostrel_mail_ui::module;
using ostrel_calendar_ui::module::CalendarModule;
using ui_kit::widgets::WindowHandle;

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
        mail, [weak = calendar.downgrade(),
               weak_mail = mail.downgrade()](const mail_ui::MailModuleEvent& event) {
            const auto* request = std::get_if<mail_ui::MeetingRequest>(&event.value);
            const auto module = weak.upgrade();
            if (!request || !module)
                return;
            // The calendar's refusal (no calendar, none to write to) is told where the user
            // asked, in the mail module's window, not in the calendar the user does not see. The
            // calendar's events reach the listener once its update is over; it is dropped on the
            // next turn.
            auto refused = std::make_shared<std::optional<std::string>>();
            auto listen = std::make_shared<ui_kit::Subscription>(
                ui_kit::subscribe<ostrel_calendar_ui::module::ErrorNotice>(
                    *module, [refused](const ostrel_calendar_ui::module::ErrorNotice& notice) {
                        *refused = notice.text;
                    }));
            module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.new_meeting_from_message(request->subject, meeting_people(request->participants),
                                           ctx);
            });
            ui_kit::App::current().enqueue_effect([listen, refused, weak_mail] {
                *listen = {};
                const auto asked = weak_mail.upgrade();
                if (!*refused || !asked)
                    return;
                const WindowHandle& window = asked->read().window();
                // A calendar view made earlier told it in the same window already.
                if (auto* list = window.is_open()
                                     ? ui_kit::widgets::Notifications::of(window.window())
                                     : nullptr)
                    for (const auto id : list->ids())
                        if (const auto* shown = list->find(id); shown && shown->text == **refused)
                            return;
                asked->read().push_notice(window, ui_kit::widgets::Notification::error(**refused));
            });
        });
}

} // namespace ostrel::wiring
