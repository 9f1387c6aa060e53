#pragma once

// The engine handle: the one shared object through which the program reaches the running mail
// engine. It owns the engine behind the engine lock, the worker's wake-up and its flags, the
// connection state and activity, the status observers and the event listeners, and the hook that
// asks the persistence thread for a write after a change.
//
// Lock order: the engine lock before the persistence hook's own lock. The wake, start,
// link-state, activity, observer and listener locks are each taken alone. Observers and listeners
// run with their registry locked and must not register callbacks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_jmap/push.hpp>
#include <ostrel_jmap/sync/engine.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

using StatusObserver = std::function<void(const sync::Status&)>;
using EventListener = std::function<void(const sync::EngineEvent&)>;

// The duration, but never less than a minute.
std::chrono::nanoseconds at_least_one_minute(std::chrono::nanoseconds duration);

class Handle final : public push::SyncSignals {
public:
    explicit Handle(std::vector<ostrel_core::store::Account> accounts = {});
    // The sync thread holds the handle, so a thread still adopted here is the one ending now.
    ~Handle() override;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Locked access to the engine. A guard made with `change` (or marked later) asks for a
    // cache write when it is released; without persistence the change marks are dropped.
    class Guard {
    public:
        sync::Engine& operator*() const { return handle_->engine_; }
        sync::Engine* operator->() const { return &handle_->engine_; }
        void mark_changed() { changed_ = true; }
        Guard(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

    private:
        friend class Handle;
        Guard(Handle& handle, bool changed);
        Handle* handle_;
        std::unique_lock<std::mutex> lock_;
        bool changed_;
    };
    Guard read() { return Guard(*this, false); }
    Guard change() { return Guard(*this, true); }

    // Called, with the engine lock held, when a guard with changes is released; it must only
    // note the request and signal (the persistence thread). Without it changes are dropped.
    void set_persist_hook(std::function<void()> hook);
    bool persisting() const;
    // Where a body the cache file holds is asked for; without one it is fetched instead.
    void set_load_hook(std::function<void(const sync::Id&)> hook);
    // Called at sign-out so that the cache file is emptied.
    void set_wipe_hook(std::function<void()> hook);
    // Acts on the engine's answer to a body request, with the engine lock released: a load
    // from the cache file, or a wake of the worker for a fetch.
    void request_fetch(sync::BodyRequest request, const sync::Id& message);

    // ---- the worker's flags and wake-up ----
    void wake();     // wakes the worker without asking for a pass
    void sync_now(); // asks for an incremental pass and wakes the worker
    // Sign-out: the worker resets the engine at its next look and the cache file is emptied.
    void request_reset();
    void stop();
    // Set by the push thread; a change wakes the worker, whose poll period depends on it.
    void set_push_connected(bool connected) override;
    void request_sync() override { sync_now(); }
    bool closing() const override { return stopping(); }
    bool take_sync_requested() { return sync_requested_.exchange(false); }
    bool take_reset_requested() { return reset_requested_.exchange(false); }
    bool push_connected() const { return push_connected_.load(); }
    bool stopping() const { return stop_.load(); }
    // Waits until woken or `timeout` has passed; true when woken. Clears the wake-up.
    bool wait(std::chrono::steady_clock::duration timeout);

    // ---- settings the program changes; each is kept in the engine's model and persisted ----
    // A changed value wakes the worker; the same value does nothing more.
    void set_paused(bool paused);
    void set_offline_months(std::optional<std::uint32_t> months);
    // Forgets every recorded failure and retry deadline and wakes the worker.
    void retry_now();

    // ---- the sync thread ----
    // The thread that runs the worker; `close` joins it.
    void adopt_sync_thread(std::thread thread);
    // Stops the worker and with it the persistence thread (after a last write) and the push
    // thread, and waits for the sync thread. A second call only sets the flags again.
    void close();

    // ---- start ----
    // Called once the persistence thread runs, with what its start made of the cache file.
    void record_start(persist::LoadSummary summary);
    // True and the recorded value once the persistence thread has started; before that, and
    // when it never starts (no cache file, or one that cannot be opened), false and `fallback`.
    std::pair<bool, persist::LoadSummary> is_started(persist::LoadSummary fallback = {}) const;

    // ---- status ----
    sync::LinkState link_state() const;
    sync::Activity activity() const;
    // Stores a changed state, tells the observers and broadcasts LinkStateChanged.
    void set_link_state(const sync::LinkState& state);
    void set_progress(sync::Activity::Kind kind, std::uint32_t count = 0);
    void notify_status(const sync::Status& status);
    void broadcast(sync::EngineEvent event);
    void add_status_observer(StatusObserver observer);
    void add_event_listener(EventListener listener);

private:
    std::mutex engine_mutex_;
    sync::Engine engine_;

    mutable std::mutex persist_mutex_;
    std::function<void()> persist_hook_;
    std::function<void(const sync::Id&)> load_hook_;
    std::function<void()> wipe_hook_;

    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool woken_ = false;
    std::atomic<bool> sync_requested_{false};
    std::atomic<bool> reset_requested_{false};
    std::atomic<bool> push_connected_{false};
    std::atomic<bool> stop_{false};

    std::mutex thread_mutex_;
    std::optional<std::thread> sync_thread_;

    mutable std::mutex start_mutex_;
    std::optional<persist::LoadSummary> start_;

    mutable std::mutex link_mutex_;
    sync::LinkState link_ = sync::link_state::Connecting{};
    mutable std::mutex activity_mutex_;
    sync::Activity activity_;
    std::mutex observer_mutex_;
    std::vector<StatusObserver> observers_;
    std::mutex listener_mutex_;
    std::vector<EventListener> listeners_;
};

} // namespace ostrel_jmap::client
