// Repeating animations whose progress is kept by element id, so that a widget rebuilt or re-applied
// with the same id carries on its pulse where it was. While any animation is held, one timer of
// the executor asks every holder for a new frame; with none held the clock does nothing. Time is
// the executor's clock: a `ManualExecutor` drives animations by `advance`. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ui_kit/element_id.hpp>

namespace ui_kit {

class Executor;

class AnimationClock {
    struct State;

public:
    static constexpr std::chrono::milliseconds kFrame{16};

    // `executor` outlives the clock.
    explicit AnimationClock(Executor& executor, std::chrono::milliseconds frame = kFrame);
    ~AnimationClock();
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Keeps one animation running; dropping it lets the animation end.
    class [[nodiscard]] Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { reset(); }
        void reset();
        bool is_empty() const { return key_ == 0; }

    private:
        friend class AnimationClock;
        Hold(std::weak_ptr<State> state, std::uint64_t key) : state_(std::move(state)), key_(key) {}
        std::weak_ptr<State> state_;
        std::uint64_t key_ = 0;
    };

    // Starts the animation `id` now unless a hold already keeps it, and calls `on_frame` on every
    // frame until the hold is dropped. The id's start is forgotten when its last hold goes.
    Hold hold(const ElementId& id, std::function<void()> on_frame);

    // Where the current turn of a repeating animation of `period` under `id` stands: 0 (its
    // start) up to but excluding 1. 0 for an id nobody holds.
    double progress(const ElementId& id, std::chrono::milliseconds period) const;
    // How long the animation `id` has run, for animations that run once; nothing for an id
    // nobody holds.
    std::optional<std::chrono::milliseconds> elapsed(const ElementId& id) const;

private:
    std::shared_ptr<State> state_;
};

} // namespace ui_kit
