#include "ui_kit/animation_clock.hpp"

#include <map>
#include <string>
#include <ui_kit/executor.hpp>
#include <utility>
#include <vector>

namespace ui_kit {

struct AnimationClock::State {
    Executor& executor;
    std::chrono::milliseconds frame;
    struct Holder {
        std::string id;
        std::function<void()> on_frame;
    };
    std::map<std::uint64_t, Holder> holders;
    // Start instant and number of holders by id.
    std::map<std::string, std::pair<std::chrono::milliseconds, int>, std::less<>> starts;
    std::uint64_t next_key = 1;
    TimerId timer = 0;

    void release(std::uint64_t key) {
        auto it = holders.find(key);
        if (it == holders.end())
            return;
        auto start = starts.find(it->second.id);
        if (start != starts.end() && --start->second.second == 0)
            starts.erase(start);
        holders.erase(it);
        if (holders.empty() && timer != 0) {
            executor.remove_timer(timer);
            timer = 0;
        }
    }

    void tick() {
        // A frame callback may drop holds, its own or others': only those still held are called.
        std::vector<std::uint64_t> keys;
        for (const auto& [key, holder] : holders)
            keys.push_back(key);
        for (auto key : keys) {
            auto it = holders.find(key);
            if (it != holders.end() && it->second.on_frame) {
                auto on_frame = it->second.on_frame;
                on_frame();
            }
        }
    }
};

AnimationClock::AnimationClock(Executor& executor, std::chrono::milliseconds frame)
    : state_(std::make_shared<State>(State{executor, frame, {}, {}, 1, 0})) {}

AnimationClock::~AnimationClock() {
    if (state_->timer != 0)
        state_->executor.remove_timer(state_->timer);
}

AnimationClock::Hold::Hold(Hold&& other) noexcept
    : state_(std::move(other.state_)), key_(std::exchange(other.key_, 0)) {}

AnimationClock::Hold& AnimationClock::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        key_ = std::exchange(other.key_, 0);
    }
    return *this;
}

void AnimationClock::Hold::reset() {
    if (key_ == 0)
        return;
    if (auto state = state_.lock())
        state->release(key_);
    state_.reset();
    key_ = 0;
}

AnimationClock::Hold AnimationClock::hold(const ElementId& id, std::function<void()> on_frame) {
    auto& s = *state_;
    auto start = s.starts.try_emplace(id.str(), s.executor.now(), 0).first;
    ++start->second.second;
    std::uint64_t key = s.next_key++;
    s.holders.emplace(key, State::Holder{id.str(), std::move(on_frame)});
    if (s.timer == 0) {
        std::weak_ptr<State> weak = state_;
        s.timer = s.executor.add_timer(s.frame, true, [weak] {
            if (auto state = weak.lock())
                state->tick();
        });
    }
    return Hold(state_, key);
}

double AnimationClock::progress(const ElementId& id, std::chrono::milliseconds period) const {
    auto it = state_->starts.find(id.str());
    if (it == state_->starts.end() || period.count() <= 0)
        return 0;
    auto elapsed = (state_->executor.now() - it->second.first).count();
    return double(elapsed % period.count()) / double(period.count());
}

std::optional<std::chrono::milliseconds> AnimationClock::elapsed(const ElementId& id) const {
    auto it = state_->starts.find(id.str());
    if (it == state_->starts.end())
        return std::nullopt;
    return state_->executor.now() - it->second.first;
}

} // namespace ui_kit
