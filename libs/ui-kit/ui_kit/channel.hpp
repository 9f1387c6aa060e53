// Channels from any thread to the main thread. Many `Sender`s (copies), one `Receiver`; bounded
// (`try_send` fails when full) or unbounded. A receiver drained on an entity gets everything
// that arrived since the last turn as one batch. The channel is closed once the last sender is
// gone and every value has been taken; a drain hears of that once, after its last batch. After
// the App's shutdown, sending is a no-op.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ui_kit/app.hpp>
#include <utility>
#include <vector>

namespace ui_kit {

namespace detail {
template <class T> struct ChannelState {
    std::mutex mutex;
    std::deque<T> items;
    std::size_t capacity = 0; // 0: unbounded
    std::size_t senders = 0;
    bool receiver_alive = true;
    bool wake_posted = false;
    std::function<void()> drain; // main thread; set by drain_on
    std::shared_ptr<Executor> executor;

    // With the lock held: have the main thread take the items.
    void wake_locked(const std::shared_ptr<ChannelState>& self) {
        if (wake_posted || !drain)
            return;
        wake_posted = true;
        executor->post([w = std::weak_ptr<ChannelState>(self)] {
            if (auto s = w.lock()) {
                std::function<void()> fn;
                {
                    std::lock_guard lock(s->mutex);
                    s->wake_posted = false;
                    fn = s->drain;
                }
                if (fn)
                    fn();
            }
        });
    }
};
} // namespace detail

template <class T> class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0)
            state_->wake_locked(state_); // a drain learns that the channel closed
    }

    // Any thread. False, and the value dropped, when the channel is full, the receiver is gone
    // or the App has shut down.
    bool try_send(T value) {
        if (state_->executor->is_shut_down())
            return false;
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive ||
            (state_->capacity != 0 && state_->items.size() >= state_->capacity))
            return false;
        state_->items.push_back(std::move(value));
        state_->wake_locked(state_);
        return true;
    }

    // Whether a failed `try_send` means that nothing will ever be taken (the receiver is gone or
    // the App has shut down) rather than that the channel is full.
    bool receiver_gone() const {
        if (state_->executor->is_shut_down())
            return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->items.clear();
        state_->drain = nullptr;
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0 && state_->items.empty();
    }

    // On the main thread, `fn(std::vector<T>&&)` with each batch, as long as `owner` lives and
    // the Task is kept; then, once the channel has closed, `on_closed()` once and the drain ends.
    // The receiver stays usable for `is_closed`.
    template <class O, class F> Task drain_on(const Handle<O>& owner, F fn) {
        return drain_on(owner, std::move(fn), [] {});
    }
    template <class O, class F, class C> Task drain_on(const Handle<O>& owner, F fn, C on_closed) {
        App::current().assert_main_thread();
        auto task = std::make_shared<detail::TaskState>();
        std::weak_ptr<detail::ChannelState<T>> weak_state = state_;
        auto drain = [weak_state, task, w = owner.downgrade(), fn = std::move(fn),
                      on_closed = std::move(on_closed)]() mutable {
            auto s = weak_state.lock();
            if (!s || task->cancelled.load() || w.expired())
                return;
            std::vector<T> batch;
            bool closed = false;
            {
                std::lock_guard lock(s->mutex);
                batch.assign(std::make_move_iterator(s->items.begin()),
                             std::make_move_iterator(s->items.end()));
                s->items.clear();
                closed = s->senders == 0;
            }
            if (!batch.empty())
                fn(std::move(batch));
            if (closed && !w.expired() && !task->cancelled.exchange(true)) {
                {
                    // The wake runs a copy of this callable, so dropping it here is safe.
                    std::lock_guard lock(s->mutex);
                    s->drain = nullptr;
                }
                on_closed();
            }
        };
        task->on_cancel = [weak_state] {
            if (auto s = weak_state.lock()) {
                std::lock_guard lock(s->mutex);
                s->drain = nullptr;
            }
        };
        std::lock_guard lock(state_->mutex);
        state_->drain = std::move(drain);
        if (!state_->items.empty() || state_->senders == 0)
            state_->wake_locked(state_);
        return Task(std::move(task));
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T> struct Channel {
    static std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
        ostrel_core::check::that(capacity > 0, "a bounded channel needs a capacity");
        return make(capacity);
    }
    static std::pair<Sender<T>, Receiver<T>> unbounded() { return make(0); }

private:
    static std::pair<Sender<T>, Receiver<T>> make(std::size_t capacity) {
        auto state = std::make_shared<detail::ChannelState<T>>();
        state->capacity = capacity;
        state->executor = App::current().shared_executor();
        return {Sender<T>(state), Receiver<T>(state)};
    }
};

} // namespace ui_kit
