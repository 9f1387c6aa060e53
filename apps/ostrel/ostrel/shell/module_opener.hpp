// Opening one item (a message, an occurrence, a task) in its module: what a click on a desktop
// notification asks for once the shell has switched to that module. Each module fills its own
// entry; a module without one opens nothing beyond the module itself.
#pragma once

#include <functional>
#include <memory>
#include <ostrel/shell/module_kind.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell {

struct ModuleOpener {
    using Open = std::function<void(const std::string& id)>;
    Open mail;
    Open calendar;
    Open tasks;

    // Mail, calendar and tasks to their entry; people has no items to open.
    void open(ModuleKind kind, const std::string& id) const;
};

} // namespace ostrel::shell

namespace ostrel::shell {
class Shell;
} // namespace ostrel::shell

namespace ostrel::main {

// What a notification click opens in the shell's mail, calendar and tasks modules.
std::shared_ptr<shell::ModuleOpener> module_opener(const shell::Shell& shell);

// The desktop hub's open-item action over `opener`.
std::function<void(shell::ModuleKind, const std::string&, const ui_kit::widgets::WindowHandle&)>
open_item_action(std::shared_ptr<const shell::ModuleOpener> opener);

} // namespace ostrel::main
