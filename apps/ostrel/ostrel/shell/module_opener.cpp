#include "ostrel/shell/module_opener.hpp"

#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/tasks_slot.hpp>
#include <ostrel/wiring/mail_opener.hpp>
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

std::shared_ptr<shell::ModuleOpener> module_opener(const shell::Shell& shell) {
    auto opener = std::make_shared<shell::ModuleOpener>();
    if (const auto& tasks = shell.tasks)
        opener->tasks = shell::tasks_slot::open_task(*tasks);
    if (const auto& mail = shell.mail)
        opener->mail = wiring::open_mail_message(*mail);
    if (const auto& calendar = shell.calendar)
        opener->calendar = shell::calendar_slot::open_reminder(*calendar);
    return opener;
}

std::function<void(shell::ModuleKind, const std::string&, const ui_kit::widgets::WindowHandle&)>
open_item_action(std::shared_ptr<const shell::ModuleOpener> opener) {
    return [opener = std::move(opener)](shell::ModuleKind kind, const std::string& id,
                                        const ui_kit::widgets::WindowHandle&) {
        if (opener)
            opener->open(kind, id);
    };
}

} // namespace ostrel::main
