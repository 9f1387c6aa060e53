#pragma once

// The tasks module's clock: a tick at once and then every 20 seconds on the main thread, each
// in an update of the module, so that the module notices midnight and announces due reminders
// without any input. It holds the module weakly and ends quietly once the module is gone.

#include "ostrel_tasks_ui/reminders.hpp"

#include <ui_kit/entity.hpp>

namespace ostrel_tasks_ui::module {
class TasksModule;
}

namespace ostrel_tasks_ui::clock {

using reminders::collect_due_reminders;

inline constexpr int tick_ms = 20'000;

// Starts the clock of `module` at the next turn of the main loop; nothing when the module is
// gone by then.
void run(const ui_kit::Weak<module::TasksModule>& module);

} // namespace ostrel_tasks_ui::clock
