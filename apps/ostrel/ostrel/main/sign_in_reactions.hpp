// How the shell follows the mail host's sign-in events: the signed-in mark and the navigation,
// the user display and the remembered account, the launcher, the link status, the module
// sources, the test-mode bar and the portal link.
#pragma once

#include <ostrel/sign_in/events.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell {
class Shell;
}

namespace ostrel::main {

// Does nothing once the shell is gone.
void on_sign_in_event(const ui_kit::Weak<shell::Shell>& shell, const sign_in::SignInEvent& event,
                      const ui_kit::widgets::WindowHandle& window);

} // namespace ostrel::main
