#include <algorithm>
#include <ostrel_jmap/client/handle.hpp>

namespace ostrel_jmap::sync {

Status status_of(const LinkState& state) {
    return std::visit([](const auto& s) -> Status { return s; }, state);
}

} // namespace ostrel_jmap::sync

namespace ostrel_jmap::client {

std::chrono::nanoseconds at_least_one_minute(std::chrono::nanoseconds duration) {
    return std::max<std::chrono::nanoseconds>(duration, std::chrono::minutes(1));
}

Handle::Handle(std::vector<ostrel_core::store::Account> accounts) : engine_(std::move(accounts)) {}

Handle::~Handle() {
    if (sync_thread_ && sync_thread_->joinable()) {
        sync_thread_->detach();
    }
}

Handle::Guard::Guard(Handle& handle, bool changed)
    : handle_(&handle), lock_(handle.engine_mutex_), changed_(changed) {}

Handle::Guard::Guard(Guard&& other) noexcept
    : handle_(other.handle_), lock_(std::move(other.lock_)),
      changed_(std::exchange(other.changed_, false)) {}

Handle::Guard::~Guard() {
    if (!lock_.owns_lock()) {
        return;
    }
    if (changed_) {
        std::lock_guard persist(handle_->persist_mutex_);
        if (handle_->persist_hook_) {
            handle_->persist_hook_();
        } else {
            handle_->engine_.discard_changes();
        }
    }
}

void Handle::set_persist_hook(std::function<void()> hook) {
    std::lock_guard lock(persist_mutex_);
    persist_hook_ = std::move(hook);
}

void Handle::set_load_hook(std::function<void(const sync::Id&)> hook) {
    std::lock_guard lock(persist_mutex_);
    load_hook_ = std::move(hook);
}

void Handle::set_wipe_hook(std::function<void()> hook) {
    std::lock_guard lock(persist_mutex_);
    wipe_hook_ = std::move(hook);
}

void Handle::request_fetch(sync::BodyRequest request, const sync::Id& message) {
    if (request == sync::BodyRequest::LoadFromDisk) {
        std::function<void(const sync::Id&)> load;
        {
            std::lock_guard lock(persist_mutex_);
            load = load_hook_;
        }
        if (load) {
            load(message);
            return;
        }
        // Nothing reads the cache file: the server has to deliver the body.
        if (read()->requeue_body_fetch(message) != sync::BodyRequest::Queued) {
            return;
        }
    } else if (request != sync::BodyRequest::Queued) {
        return;
    }
    wake();
}

bool Handle::persisting() const {
    std::lock_guard lock(persist_mutex_);
    return static_cast<bool>(persist_hook_);
}

void Handle::wake() {
    {
        std::lock_guard lock(wake_mutex_);
        woken_ = true;
    }
    wake_cv_.notify_all();
}

void Handle::sync_now() {
    sync_requested_.store(true);
    wake();
}

void Handle::request_reset() {
    reset_requested_.store(true);
    std::function<void()> wipe;
    {
        std::lock_guard lock(persist_mutex_);
        wipe = wipe_hook_;
    }
    if (wipe) {
        wipe();
    }
    wake();
}

void Handle::stop() {
    stop_.store(true);
    wake();
}

void Handle::set_push_connected(bool connected) {
    if (push_connected_.exchange(connected) != connected) {
        wake();
    }
}

void Handle::set_paused(bool paused) {
    bool changed = false;
    {
        auto engine = change();
        changed = engine->set_paused(paused);
    }
    if (changed) {
        wake();
    }
}

void Handle::set_offline_months(std::optional<std::uint32_t> months) {
    bool changed = false;
    {
        auto engine = change();
        changed = engine->set_offline_window(months);
    }
    if (changed) {
        wake();
    }
}

void Handle::retry_now() {
    change()->clear_backoff();
    wake();
}

void Handle::adopt_sync_thread(std::thread thread) {
    std::lock_guard lock(thread_mutex_);
    sync_thread_ = std::move(thread);
}

void Handle::close() {
    stop();
    std::optional<std::thread> thread;
    {
        std::lock_guard lock(thread_mutex_);
        thread.swap(sync_thread_);
    }
    if (!thread || !thread->joinable()) {
        return;
    }
    if (thread->get_id() == std::this_thread::get_id()) {
        thread->detach(); // the worker's own last holder: it ends by itself
        return;
    }
    thread->join();
}

bool Handle::wait(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(wake_mutex_);
    const bool woken = wake_cv_.wait_for(lock, timeout, [&] { return woken_; });
    woken_ = false;
    return woken;
}

void Handle::record_start(persist::LoadSummary summary) {
    std::lock_guard lock(start_mutex_);
    start_ = summary;
}

std::pair<bool, persist::LoadSummary> Handle::is_started(persist::LoadSummary fallback) const {
    std::lock_guard lock(start_mutex_);
    return start_ ? std::pair{true, *start_} : std::pair{false, fallback};
}

sync::LinkState Handle::link_state() const {
    std::lock_guard lock(link_mutex_);
    return link_;
}

sync::Activity Handle::activity() const {
    std::lock_guard lock(activity_mutex_);
    return activity_;
}

void Handle::set_link_state(const sync::LinkState& state) {
    {
        std::lock_guard lock(link_mutex_);
        if (link_ == state) {
            return;
        }
        link_ = state;
    }
    notify_status(sync::status_of(state));
    broadcast(sync::engine_event::LinkStateChanged{state});
}

void Handle::set_progress(sync::Activity::Kind kind, std::uint32_t count) {
    const sync::Activity next{kind, count};
    {
        std::lock_guard lock(activity_mutex_);
        if (activity_ == next) {
            return;
        }
        activity_ = next;
    }
    notify_status(sync::status::ActivityChanged{next});
}

void Handle::notify_status(const sync::Status& status) {
    std::lock_guard lock(observer_mutex_);
    for (const StatusObserver& observer : observers_) {
        observer(status);
    }
}

void Handle::broadcast(sync::EngineEvent event) {
    std::lock_guard lock(listener_mutex_);
    for (const EventListener& listener : listeners_) {
        listener(event);
    }
}

void Handle::add_status_observer(StatusObserver observer) {
    std::lock_guard lock(observer_mutex_);
    observers_.push_back(std::move(observer));
}

void Handle::add_event_listener(EventListener listener) {
    std::lock_guard lock(listener_mutex_);
    listeners_.push_back(std::move(listener));
}

} // namespace ostrel_jmap::client
