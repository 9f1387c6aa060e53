// The process-wide UI runtime: the effect queue that delivers notifies and events after the
// outermost update, the action registry and keymap, the themes, and the executor with its clock.
// One `App` exists at a time; entities, tasks and channels find it through `App::current()`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <ui_kit/actions.hpp>
#include <ui_kit/animation_clock.hpp>
#include <ui_kit/executor.hpp>
#include <ui_kit/theme.hpp>

namespace ui_kit {

template <class T> class Handle;

class App {
public:
    // Makes this the current App; the calling thread becomes the main thread.
    explicit App(std::shared_ptr<Executor> executor);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Headless: no QApplication, a `ManualExecutor` with a virtual clock.
    static std::unique_ptr<App> for_tests();

    // The current App; a fatal check when there is none.
    static App& current();
    static bool exists();

    Executor& executor() { return *executor_; }
    const std::shared_ptr<Executor>& shared_executor() const { return executor_; }
    // The test executor; a fatal check when this App runs on another one.
    ManualExecutor& manual();
    std::chrono::milliseconds now() const { return executor_->now(); }

    ActionRegistry& actions() { return actions_; }
    Keymap& keymap() { return keymap_; }
    ThemeRegistry& themes() { return themes_; }
    // The chosen light/dark/system mode (an entity), and the theme it selects.
    Handle<ThemeMode>& theme_mode();
    const Theme& theme();
    // The repeating animations of every window, on this App's executor.
    AnimationClock& animations() { return *animations_; }

    // Fatal unless called on the thread that created the App.
    void assert_main_thread() const;
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    template <class T, class... Args> Handle<T> make(Args&&... args);

    // Effects of updates. An effect queued while updates run waits for the outermost one to
    // return; effects run in the order they were queued, including those queued by effects.
    void enter_update() { ++update_depth_; }
    void leave_update();
    void enqueue_effect(std::function<void()> effect);
    std::uint64_t next_id() { return ++last_id_; }

    // Stops the executor: nothing is posted or scheduled from now on.
    void shutdown();

private:
    void flush_effects();

    std::shared_ptr<Executor> executor_;
    std::thread::id main_thread_;
    ActionRegistry actions_;
    Keymap keymap_;
    ThemeRegistry themes_;
    std::unique_ptr<Handle<ThemeMode>> theme_mode_;
    std::unique_ptr<AnimationClock> animations_;
    std::deque<std::function<void()>> effects_;
    int update_depth_ = 0;
    bool flushing_ = false;
    std::uint64_t last_id_ = 0;
};

} // namespace ui_kit

#include <ui_kit/entity.hpp>

namespace ui_kit {
template <class T, class... Args> Handle<T> App::make(Args&&... args) {
    assert_main_thread();
    return Handle<T>::create_in(*this, std::forward<Args>(args)...);
}
} // namespace ui_kit
