// What a click on a new-mail or send-failed notification does in the mail module: the message is
// revealed in its folder, selected and shown.
#pragma once

#include <functional>
#include <ostrel_mail_ui/module.hpp>
#include <string>
#include <ui_kit/entity.hpp>

namespace ostrel::wiring {

// Holds the module weakly; an unknown message leaves the module as it is.
std::function<void(const std::string& id)>
open_mail_message(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail);

} // namespace ostrel::wiring
