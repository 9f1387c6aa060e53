/*
 * Turns a weak module handle into a callback that reveals a message by id, so the callback does
 * not keep the module alive; with the module gone or the id empty it does nothing.
 */
#include "ostrel/wiring/mail_opener.hpp"

namespace ostrel::wiring {

namespace mail_ui = ostrel_mail_ui::module;

std::function<void(const std::string& id)>
open_mail_message(const ui_kit::Handle<mail_ui::MailModule>& mail) {
    return [weak = mail.downgrade()](const std::string& id) {
        const auto module = weak.upgrade();
        if (!module || id.empty())
            return;
        module->update([&](mail_ui::MailModule& m, mail_ui::MailModule::Ctx& ctx) {
            (void)m.reveal_message(mail_ui::MessageId(id), m.window(), ctx);
        });
    };
}

} // namespace ostrel::wiring
