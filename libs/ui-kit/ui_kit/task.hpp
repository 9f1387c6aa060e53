// A handle on scheduled work. Dropping a `Task` cancels what has not run yet; `detach()` lets
// the work run on without a handle.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace ui_kit {

namespace detail {
// Shared between the handle and the scheduled callables, which test `cancelled` before they
// run. `on_cancel` (main thread) releases what the work holds, a timer for example.
struct TaskState {
    std::atomic<bool> cancelled{false};
    std::function<void()> on_cancel;
};
} // namespace detail

class [[nodiscard]] Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    // Stops the work before its next step; a step that is running finishes.
    void cancel() {
        if (!state_)
            return;
        if (!state_->cancelled.exchange(true) && state_->on_cancel)
            state_->on_cancel();
        state_->on_cancel = nullptr;
        state_.reset();
    }

    // The work runs on to its end without this handle.
    void detach() { state_.reset(); }

    bool is_empty() const { return !state_; }

private:
    std::shared_ptr<detail::TaskState> state_;
};

} // namespace ui_kit
