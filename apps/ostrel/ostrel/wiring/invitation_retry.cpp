/*
 * Runs the retry as a chain of one-shot timers on the app's executor: a posted first step makes an
 * attempt, and an attempt that asks for another arms the timer that calls step again. One shared
 * state carries the cached data, the attempt count and the pending timer id along the chain, and
 * the returned task shares its cancel flag with it.
 */
#include "ostrel/wiring/invitation_retry.hpp"

#include <ui_kit/app.hpp>

namespace ostrel::wiring {

namespace {

struct RetryState {
    InvitationRetry retry;
    std::optional<InvitationData> cached;
    int attempts = 0;
    std::shared_ptr<ui_kit::detail::TaskState> task;
    ui_kit::TimerId timer = 0;
};

// One attempt; true when another one follows.
bool attempt(RetryState& s) {
    ++s.attempts;
    if (!s.cached) {
        // A failed fetch leaves the cache empty but still uses up an attempt; the next one fetches
        // again.
        if (auto fetched = s.retry.fetch()) {
            s.cached = std::move(*fetched);
        }
    }
    if (s.cached) {
        const std::optional<bool> handled = s.retry.apply(*s.cached);
        // None (window gone) and true (handled) both end the chain; false alone goes on.
        if (!handled || *handled) {
            return false;
        }
    }
    if (s.attempts == kInvitationAttempts) {
        return false;
    }
    const std::optional<std::string> shown = s.retry.shown_message();
    return shown && *shown == s.retry.message;
}

void step(const std::shared_ptr<RetryState>& s) {
    // The timer that led here has fired; 0 tells on_cancel that there is nothing to remove.
    s->timer = 0;
    if (s->task->cancelled || !attempt(*s)) {
        s->task->on_cancel = nullptr;
        return;
    }
    s->timer =
        ui_kit::App::current().executor().add_timer(kInvitationRetryDelay, false, [s] { step(s); });
}

} // namespace

ui_kit::Task apply_with_retry(InvitationRetry retry) {
    auto s = std::make_shared<RetryState>();
    s->retry = std::move(retry);
    s->task = std::make_shared<ui_kit::detail::TaskState>();
    // The state owns the task, which owns on_cancel, so a strong capture would be a cycle.
    std::weak_ptr<RetryState> weak = s;
    s->task->on_cancel = [weak] {
        if (auto state = weak.lock(); state && state->timer != 0) {
            ui_kit::App::current().executor().remove_timer(state->timer);
        }
    };
    ui_kit::App::current().executor().post([s] { step(s); });
    return ui_kit::Task(s->task);
}

} // namespace ostrel::wiring
