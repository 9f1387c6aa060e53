/*
 * Carries the engine's events in batches to the main thread. The engine's listener pushes each
 * event into a channel, and a drain task takes them out and passes every batch to Drain::run,
 * which serves the batch listener, then the mail module, then the follow-up. A false from run, the
 * end of the channel or the closing of the window leads to Drain::end. The window owns the drain
 * through a child QObject, while the callbacks hold weak pointers.
 */
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <ostrel/jmap_source/mail_events.hpp>

namespace ostrel::jmap_source {

namespace ev = ostrel_jmap::sync::engine_event;

// One event of another kind settles the answer at once: a body and an attachment give true, a body
// alone gives false, a body and a new mail give nothing. An empty batch gives false, not nothing.
std::optional<bool> reading_refresh(const EngineBatch& batch) {
    bool attachment = false;
    for (const auto& event : batch) {
        if (std::holds_alternative<ev::AttachmentReady>(event))
            attachment = true;
        else if (!std::holds_alternative<ev::BodyReady>(event))
            return std::nullopt;
    }
    return attachment;
}

void notify_batch_listener(const EngineBatch& batch, const BatchListener& listener, Window& window,
                           ui_kit::App& app) {
    for (const auto& event : batch)
        if (std::holds_alternative<ev::SendFailed>(event) ||
            std::holds_alternative<ev::NewMail>(event))
            listener(event, window, app);
}

EngineEventReceiver listen_to_engine(ostrel_jmap::client::Handle& engine) {
    auto [sender, receiver] = ui_kit::Channel<EngineEvent>::unbounded();
    engine.add_event_listener([sender = std::move(sender)](const EngineEvent& event) mutable {
        (void)sender.try_send(event);
    });
    return std::move(receiver);
}

namespace detail {

namespace {

struct DrainOwner {};

struct Drain {
    std::optional<EngineEventReceiver> events;
    ApplyBatch apply;
    WindowHandle window;
    MailDrainOptions options;
    std::optional<ui_kit::Handle<DrainOwner>> owner;
    ui_kit::Task task;

    void end() {
        task.cancel();
        events.reset();
        owner.reset();
    }

    // False when the batch could not be applied, which ends the drain.
    bool run(const EngineBatch& batch) {
        if (options.batch_listener) {
            if (!ui_kit::App::exists() || ui_kit::App::current().executor().is_shut_down())
                return false;
            auto& app = ui_kit::App::current();
            const auto told = window.update(
                [&](Window& w) { notify_batch_listener(batch, *options.batch_listener, w, app); });
            if (!told)
                return false;
        }
        if (!apply(batch, window))
            return false;
        if (options.follow_up)
            options.follow_up();
        return true;
    }
};

// Ties the drain to its window: it goes when the window is destroyed.
class DrainKeeper final : public QObject {
public:
    DrainKeeper(QObject* window, std::shared_ptr<Drain> drain)
        : QObject(window), drain_(std::move(drain)) {}

private:
    std::shared_ptr<Drain> drain_;
};

} // namespace

void spawn_drain(EngineEventReceiver events, ApplyBatch apply, const WindowHandle& window,
                 MailDrainOptions options) {
    if (!window.is_open())
        return;
    auto drain = std::make_shared<Drain>();
    drain->events.emplace(std::move(events));
    drain->apply = std::move(apply);
    drain->window = window;
    drain->options = std::move(options);
    drain->owner.emplace(ui_kit::App::current().make<DrainOwner>());

    // The drain holds the task and the task holds these callbacks, so a shared pointer in them
    // would form a cycle that keeps the drain alive.
    const std::weak_ptr<Drain> weak = drain;
    drain->task = drain->events->drain_on(
        *drain->owner,
        [weak](EngineBatch&& batch) {
            // The locked pointer keeps the drain alive until run and end have returned, even if
            // the listener destroys the window.
            if (const auto d = weak.lock(); d && !d->run(batch))
                d->end();
        },
        [weak] {
            if (const auto d = weak.lock())
                d->end();
        });
    (void)window.on_closed([weak] {
        if (const auto d = weak.lock())
            d->end();
    });
    // From here on the keeper has the lasting reference. Qt deletes it with its parent window, and
    // the weak pointers then no longer lock.
    new DrainKeeper(window.window(), std::move(drain));
}

} // namespace detail

} // namespace ostrel::jmap_source
