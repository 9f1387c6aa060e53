#include "ostrel_tasks_ui/clock.hpp"

#include "ostrel_tasks_ui/tasks_module.hpp"

#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>

namespace ostrel_tasks_ui::clock {

void run(const ui_kit::Weak<module::TasksModule>& module) {
    // The first tick waits for a turn of the loop, so that whoever wires the module's reminders
    // while the window is built hears of the ones already due.
    ui_kit::App::current().executor().post([module] {
        const auto handle = module.upgrade();
        if (!handle)
            return;
        handle->update([](module::TasksModule& m, module::TasksModule::Ctx& ctx) {
            m.tick(m.now(), ctx);
            // The timer holds the module weakly and removes itself once the module is gone.
            ctx.spawn_every(tick_ms,
                            [](module::TasksModule& state, module::TasksModule::Ctx& c) {
                                state.tick(state.now(), c);
                            })
                .detach();
        });
    });
}

} // namespace ostrel_tasks_ui::clock
