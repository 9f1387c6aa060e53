#include "ostrel/shell/module_opener.hpp"

#include <utility>

namespace ostrel::shell {

void ModuleOpener::open(ModuleKind kind, const std::string& id) const {
    const Open* entry = nullptr;
    switch (kind) {
    case ModuleKind::Mail:
        entry = &mail;
        break;
    case ModuleKind::Calendar:
        entry = &calendar;
        break;
    case ModuleKind::Tasks:
        entry = &tasks;
        break;
    case ModuleKind::People:
        return;
    }
    if (entry && *entry)
        (*entry)(id);
}

} // namespace ostrel::shell

namespace ostrel::main {

std::function<void(shell::ModuleKind, const std::string&, const ui_kit::widgets::WindowHandle&)>
open_item_action(std::shared_ptr<const shell::ModuleOpener> opener) {
    return [opener = std::move(opener)](shell::ModuleKind kind, const std::string& id,
                                        const ui_kit::widgets::WindowHandle&) {
        if (opener)
            opener->open(kind, id);
    };
}

} // namespace ostrel::main
