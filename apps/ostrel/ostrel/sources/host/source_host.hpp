// The source host of a module: the calendar, contacts and tasks modules each sit behind one. It
// keeps the state of the module's data source, starts loading the store (the opener runs on a
// thread of its own and replies once through a one-shot channel), applies the reply on the main
// thread and retries on its own 30 s after a failure that may pass. Every start of a load raises
// the generation by one; a reply or a retry of an older generation changes nothing, so a late
// reply can never override a newer state.
//
// The host is an entity: it lives on the main thread, emits each state it takes as a
// `SourceState` event and notifies so that its view (state_view.hpp) renders again. Its tasks
// end quietly when the host or its window is gone.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel/main/log.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <string_view>
#include <system_error>
#include <thread>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel::sources::host {

using ui_kit::widgets::WindowHandle;

// One byte; also the event a host emits. 0 to 3 are the kinds a load can fail with.
enum class SourceState : std::uint8_t {
    SignIn = 0,        // no saved sign-in yet, or the server refused it
    NotConfigured = 1, // no connection to a server is set up
    Unreachable = 2,   // transport failure; retried after 30 s
    Failed = 3,        // any other failure; retried after 30 s
    Ready = 4,         // the store is open and connected; the module is shown
    Connecting = 5,    // a load is running
};

inline constexpr int kRetryDelayMs = 30'000;

// The failure kind a connect error leaves a source in.
SourceState failure_kind(const ostrel_jmap::client::ClientError& error);

// Takes the session's URL, transport and tokens from `access` and fetches the session through
// `connect_session`, whose failure memory is the one log of failed fetches, so a failure the
// mail engine already told is not told again. Returns the connected client, or the failure kind
// of the access's or the fetch's error. A failed access (no sign-in yet, nothing configured)
// writes Info "Noch keine Anmeldung: {}" for a missing or refused sign-in and Error "Verbindung
// nicht möglich: {}" otherwise, with the error's text form.
std::expected<ostrel_jmap::client::Client, SourceState> connect_for_source(
    const std::function<ostrel_jmap::client::ClientResult<ostrel_jmap::client::SessionAccess>()>&
        access);

namespace detail {
// The value (or the end without one) and the receiver's continuation meet here; whichever comes
// second posts the continuation to the main thread.
template <class T> struct OneShotState {
    std::mutex mutex;
    std::optional<T> value;
    bool done = false;
    std::move_only_function<void(std::optional<T>)> on_done;
    std::shared_ptr<ui_kit::Executor> executor;

    static void deliver_locked(const std::shared_ptr<OneShotState>& self) {
        if (!self->done || !self->on_done)
            return;
        // After shutdown the executor drops the call, and with it the continuation.
        self->executor->post([self] {
            std::move_only_function<void(std::optional<T>)> fn;
            std::optional<T> value;
            {
                std::lock_guard lock(self->mutex);
                fn = std::move(self->on_done);
                value = std::move(self->value);
            }
            if (fn)
                fn(std::move(value));
        });
    }
};
} // namespace detail

// The sending end of a one-shot channel, for any thread. Dropping it without a `send` closes
// the channel, which the receiver sees as a reply of nothing.
template <class T> class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
        : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) = delete;
    ~OneShotSender() { finish(std::nullopt); }

    void send(T value) && { finish(std::move(value)); }

private:
    void finish(std::optional<T> value) {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        if (!state_->done) {
            state_->done = true;
            state_->value = std::move(value);
            detail::OneShotState<T>::deliver_locked(state_);
        }
        state_.reset();
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

// The receiving end, on the main thread.
template <class T> class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
        : state_(std::move(state)) {}

    // `fn(reply)` on the main thread at a later turn of the loop, once the sender has sent
    // (the value) or gone (nothing).
    void then(std::move_only_function<void(std::optional<T>)> fn) && {
        std::lock_guard lock(state_->mutex);
        state_->on_done = std::move(fn);
        detail::OneShotState<T>::deliver_locked(state_);
    }

private:
    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T> std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    state->executor = ui_kit::App::current().shared_executor();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// What makes the module use its opened store; called once, on the main thread, with the host's
// window and the App.
using ConnectStep = std::move_only_function<void(const WindowHandle&, ui_kit::App&)>;
// The outcome of a load: the connect step, or the failure kind (0 to 3).
using LoadOutput = std::expected<ConnectStep, SourceState>;

// The pending reply of one load.
class StoreFuture {
public:
    using Continuation = std::move_only_function<void(LoadOutput)>;
    using Start = std::move_only_function<void(Continuation)>;

    explicit StoreFuture(Start start) : start_(std::move(start)) {}

    // A reply of the opened store becomes a connect step that hands it to `connect`; a failure
    // kind stays that kind; a channel closed without a reply becomes Failed.
    template <class Store>
    static StoreFuture
    of(OneShotReceiver<std::expected<Store, SourceState>> reply,
       std::move_only_function<void(Store, const WindowHandle&, ui_kit::App&)> connect) {
        return StoreFuture([reply = std::move(reply),
                            connect = std::move(connect)](Continuation done) mutable {
            std::move(reply).then([connect = std::move(connect), done = std::move(done)](
                                      std::optional<std::expected<Store, SourceState>> r) mutable {
                if (!r)
                    return done(std::unexpected(SourceState::Failed));
                if (!*r) {
                    ostrel_core::check::that(r->error() <= SourceState::Failed,
                                             "a load failed with a state that is no failure");
                    return done(std::unexpected(r->error()));
                }
                done(ConnectStep([connect = std::move(connect), store = std::move(**r)](
                                     const WindowHandle& window, ui_kit::App& app) mutable {
                    connect(std::move(store), window, app);
                }));
            });
        });
    }

    // `fn(output)` on the main thread once the reply is there.
    void then(Continuation fn) && { start_(std::move(fn)); }

private:
    Start start_;
};

// Runs `opener` on an unnamed thread of its own, left to run detached, and returns the future of
// its reply. A thread that ends without replying (the opener threw) or that cannot be started
// gives Failed.
template <class Store>
StoreFuture
load_store(std::move_only_function<std::expected<Store, SourceState>()> opener,
           std::move_only_function<void(Store, const WindowHandle&, ui_kit::App&)> connect) {
    auto [sender, receiver] = one_shot<std::expected<Store, SourceState>>();
    try {
        std::thread([opener = std::move(opener), sender = std::move(sender)]() mutable {
            // A stack overflow while the store opens must still reach the crash handler.
            (void)ostrel_core::thread_name::ensure_signal_stack();
            try {
                auto reply = opener();
                std::move(sender).send(std::move(reply));
            } catch (const std::exception& e) {
                main::log(main::LogLevel::Error, "Speicher nicht geöffnet: {}", e.what());
            } catch (...) {
                main::log(main::LogLevel::Error, "Speicher nicht geöffnet");
            }
        }).detach();
    } catch (const std::system_error& e) {
        // The thread's callable, the sender with it, is gone: the reply is Failed.
        main::log(main::LogLevel::Error, "Ladefaden nicht gestartet: {}", e.what());
    }
    return StoreFuture::of<Store>(std::move(receiver), std::move(connect));
}

class SourceHost {
public:
    using Ctx = ui_kit::UpdateContext<SourceHost>;
    // Returns a new future each call; shared, main thread only.
    using LoadFunction = std::function<StoreFuture()>;
    // Forgets the module's store and deletes its cache files.
    using ResetFunction = std::function<void(const WindowHandle&, ui_kit::App&)>;

    SourceState state() const { return state_; }
    std::uint64_t generation() const { return generation_; }
    const std::shared_ptr<ResetFunction>& reset_function() const { return reset_; }

    // Installing a source: replaces both functions, dropping the previous ones, and starts a
    // load at once, so the host shows Connecting.
    void install(std::shared_ptr<LoadFunction> load, std::shared_ptr<ResetFunction> reset,
                 const WindowHandle& window, Ctx& ctx);

    // Without a load function nothing happens. Otherwise raises the generation, shows
    // Connecting and spawns the load task on `window`.
    void start_load(const WindowHandle& window, Ctx& ctx);

    // Sign-out: raises the generation (a load or retry in flight changes nothing), drops both
    // functions, so nothing loads until a source is installed again, and shows SignIn.
    void reset_signed_out(Ctx& ctx);

    // Applies the output of the load of `generation`; an output of an older one is dropped.
    void finish_load(std::uint64_t generation, LoadOutput output, const WindowHandle& window,
                     Ctx& ctx);

private:
    void set_state(SourceState state, Ctx& ctx);

    std::uint64_t generation_ = 0;
    std::shared_ptr<LoadFunction> load_;
    std::shared_ptr<ResetFunction> reset_;
    SourceState state_ = SourceState::Connecting;
};

// Awaits `future` and applies its output to the host in `window` with the load's generation;
// ends quietly when the window or the host is gone.
void load_task(StoreFuture future, std::uint64_t generation, ui_kit::Weak<SourceHost> host,
               WindowHandle window);

// After 30 s on the executor's timer, starts a load when the host's generation is still
// `generation`; ends quietly when the window or the host is gone.
ui_kit::Task retry_task(std::uint64_t generation, WindowHandle window, SourceHost::Ctx& ctx);

} // namespace ostrel::sources::host
