// The mail event drain: the mail engine's events reach the main thread through an unbounded
// channel fed by a listener on the engine handle, and a task bound to the main window takes
// them in batches, everything that has arrived at once. Each batch goes first to the optional
// batch listener (the desktop hub's feed of new mail and failed sends), then to the mail module,
// which refreshes once per batch however many events it holds, so a large sync rebuilds the
// message list once instead of once per event.
//
// The drain ends when the engine handle (and with it the channel) is gone, when the window
// closes, or when the app or the mail module has gone; nothing restarts it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace ostrel::jmap_source {

using ostrel_jmap::sync::EngineEvent;
using ui_kit::widgets::Window;
using ui_kit::widgets::WindowHandle;
using EngineBatch = std::vector<EngineEvent>;
using EngineEventReceiver = ui_kit::Receiver<EngineEvent>;

// Gets the failed sends and the new mail. Main thread.
using BatchListener = std::function<void(const EngineEvent&, Window&, ui_kit::App&)>;

// The mail module's side of a batch: an error notice, the sent notice, and the two refreshes.
template <class M>
concept EngineBatchTarget = requires(M& module, const ostrel_core::store::MailSourceError& error,
                                     const WindowHandle& window, ui_kit::UpdateContext<M>& ctx) {
    module.engine_operation_failed(error, window, ctx);
    module.engine_message_sent(window, ctx);
    module.engine_reading_changed(true, window, ctx);
    module.engine_data_changed(window, ctx);
};

// The flag of the reading-pane refresh when the batch concerns only message bodies (set when an
// attachment became ready), or nothing when the folders and the message list must be rebuilt.
std::optional<bool> reading_refresh(const EngineBatch& batch);

// `listener` with each event of kind 6 or 7, in batch order.
void notify_batch_listener(const EngineBatch& batch, const BatchListener& listener, Window& window,
                           ui_kit::App& app);

// The notices of the batch's failed operations and sent messages, in order, then one refresh.
template <EngineBatchTarget M>
void apply_engine_batch(const EngineBatch& batch, M& module, const WindowHandle& window,
                        ui_kit::UpdateContext<M>& ctx) {
    namespace ev = ostrel_jmap::sync::engine_event;
    for (const auto& event : batch) {
        if (const auto* failed = std::get_if<ev::OperationFailed>(&event))
            module.engine_operation_failed(failed->problem, window, ctx);
        else if (std::holds_alternative<ev::MessageSent>(event))
            module.engine_message_sent(window, ctx);
    }
    if (const auto flag = reading_refresh(batch))
        module.engine_reading_changed(*flag, window, ctx);
    else
        module.engine_data_changed(window, ctx);
}

// Registers a listener on the engine that hands each event to the main thread without waiting;
// the channel closes with the engine handle. Main thread (the channel belongs to the current
// App).
EngineEventReceiver listen_to_engine(ostrel_jmap::client::Handle& engine);

struct MailDrainOptions {
    std::shared_ptr<BatchListener> batch_listener;
    // Asked to render again after every applied batch (an entity's notify, for example).
    std::function<void()> follow_up;
};

namespace detail {
// Applies a batch to the module in the window; false when the module or the window is gone.
using ApplyBatch = std::function<bool(const EngineBatch&, const WindowHandle&)>;
void spawn_drain(EngineEventReceiver events, ApplyBatch apply, const WindowHandle& window,
                 MailDrainOptions options);
} // namespace detail

// Spawns the drain on `window`, detached: it lives with the window.
template <EngineBatchTarget M>
void mail_event_drain(EngineEventReceiver events, ui_kit::Weak<M> module,
                      const WindowHandle& window, MailDrainOptions options = {}) {
    auto apply = [module = std::move(module)](const EngineBatch& batch,
                                              const WindowHandle& window) {
        const auto handle = module.upgrade();
        if (!handle || !window.is_open())
            return false;
        handle->update([&](M& state, ui_kit::UpdateContext<M>& ctx) {
            apply_engine_batch(batch, state, window, ctx);
        });
        return true;
    };
    detail::spawn_drain(std::move(events), std::move(apply), window, std::move(options));
}

} // namespace ostrel::jmap_source
