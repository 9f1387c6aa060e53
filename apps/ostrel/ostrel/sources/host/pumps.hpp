// The event pump of a module source: a main-thread drain of the module's event channel that
// applies what its store reports to the module entity. The events of one wake-up are applied
// once, as the highest of them (WriteConflict over WriteFailed over Conflicts over Changed):
// every value refreshes the module, every value from Conflicts up checks the store's conflicts,
// and a failed write is announced with one error notice in the window's notification list.
// The pump ends when its channel closes, and at its next wake-up once its window has closed or
// its module is gone.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/sources/host/conflicts.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace ostrel::sources::host {

using ui_kit::widgets::WindowHandle;

// The pumps serve Calendar, People and Tasks. Only the tasks store words a refused write
// against a newer server version (WriteConflict); the others treat that value like Conflicts.
using shell::ModuleKind;

// What the pump needs of its module, given by the module's wiring.
template <class Module> struct ModuleEvents {
    // The module's refresh (the tasks list reload, the calendar's source change, the people
    // reload), inside an update of the module.
    std::function<void(Module&, ui_kit::UpdateContext<Module>&, const WindowHandle&)> refresh;
    // The store's current conflicts; nothing once the store is gone.
    std::function<std::optional<std::vector<Conflict>>()> conflicts;
    Resolver resolver;
};

// The error notice of a write event, if it has one for `kind`.
std::optional<ui_kit::widgets::Notification> write_notice(ModuleKind kind, SourceEvent event);

void push_notice(const WindowHandle& window, ui_kit::widgets::Notification notice);

// Applies one event: the notice of a failed write, then, for every event but Changed, the
// store's conflicts (when it has any), then the module's refresh.
template <class Module>
void apply_source_event(ModuleKind kind, SourceEvent event, const ModuleEvents<Module>& ops,
                        Module& module, ui_kit::UpdateContext<Module>& ctx,
                        const WindowHandle& window) {
    if (event != SourceEvent::Changed) {
        if (auto notice = write_notice(kind, event))
            push_notice(window, std::move(*notice));
        if (ops.conflicts) {
            std::optional<std::vector<Conflict>> list = ops.conflicts();
            if (list && !list->empty())
                show_conflicts(*list, ops.resolver, window);
        }
    }
    if (ops.refresh)
        ops.refresh(module, ctx, window);
}

namespace detail {
// The pump's own entity: it owns the receiver, and its drain owns the entity until the pump ends.
struct EventPump {
    explicit EventPump(EventReceiver r) : receiver(std::move(r)) {}
    EventReceiver receiver;
    ui_kit::Task drain;
};
} // namespace detail

// Starts the pump on `events`; it runs on by itself until it ends.
template <class Module>
void event_pump(ModuleKind kind, EventReceiver events, ui_kit::Weak<Module> module,
                WindowHandle window, ModuleEvents<Module> ops) {
    auto pump = ui_kit::App::current().make<detail::EventPump>(std::move(events));
    auto on_batch = [pump, kind, module = std::move(module), window = std::move(window),
                     ops = std::move(ops)](std::vector<SourceEvent>&& batch) {
        const SourceEvent top = *std::max_element(batch.begin(), batch.end());
        auto m = module.upgrade();
        if (!m || !window.is_open()) {
            // Drops the drain, and with it the last hold on the receiver.
            pump.update([](detail::EventPump& p, auto&) { p.drain.cancel(); });
            return;
        }
        m->update([&](Module& state, ui_kit::UpdateContext<Module>& ctx) {
            apply_source_event(kind, top, ops, state, ctx, window);
        });
    };
    pump.update([&](detail::EventPump& p, auto&) {
        p.drain = p.receiver.drain_on(pump, std::move(on_batch), [] {});
    });
}

} // namespace ostrel::sources::host
