// Where the UI runtime's work runs: posted callables and timers on the main thread, jobs on a
// thread pool. `QtExecutor` serves the program with Qt's event loop; `ManualExecutor` serves
// headless tests with a virtual clock that only moves when the test advances it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class QObject;

namespace ui_kit {

using TimerId = std::uint64_t;

class Executor {
public:
    virtual ~Executor() = default;

    // Runs `fn` on the main thread at a later turn of the loop. Callable from any thread. After
    // shutdown has begun it drops `fn` and returns false.
    virtual bool post(std::function<void()> fn) = 0;

    // Main thread only. Runs `fn` once after `delay`, or every `delay` when `repeat`, until the
    // timer is removed. Returns an id that is never 0.
    virtual TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> fn) = 0;
    // Removing an id that already fired (or never existed) does nothing.
    virtual void remove_timer(TimerId id) = 0;

    // Runs `job` off the main thread; the job hands its result back with `post`.
    virtual void run_background(std::function<void()> job) = 0;

    // Milliseconds of a monotonic clock.
    virtual std::chrono::milliseconds now() const = 0;

    // From now on `post` refuses work; pending timers are dropped.
    virtual void shutdown() = 0;
    virtual bool is_shut_down() const = 0;
};

// Headless: nothing runs until the test calls `run_until_idle` or `advance`; background jobs run
// inline on the calling thread, in the order they were started.
class ManualExecutor final : public Executor {
public:
    bool post(std::function<void()> fn) override;
    TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                      std::function<void()> fn) override;
    void remove_timer(TimerId id) override;
    void run_background(std::function<void()> job) override;
    std::chrono::milliseconds now() const override;
    void shutdown() override;
    bool is_shut_down() const override;

    // Runs posted callables and background jobs until none is left; the clock stays.
    void run_until_idle();
    // Moves the clock by `ms`, running every timer that falls due on the way at its own time;
    // returns how many timer runs that took, the wake-ups a real clock would have had.
    std::size_t advance(std::chrono::milliseconds ms);
    std::size_t advance(int ms) { return advance(std::chrono::milliseconds(ms)); }

private:
    struct Timer {
        std::chrono::milliseconds delay;
        bool repeat;
        std::function<void()> fn;
    };
    bool run_one();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    std::deque<std::function<void()>> jobs_;
    bool shut_down_ = false;
    // Main thread only.
    std::chrono::milliseconds now_{0};
    TimerId next_timer_ = 1;
    std::map<TimerId, Timer> timers_;
    // Due time and id: timers that fall due together run in the order they were added.
    std::map<std::pair<std::chrono::milliseconds, TimerId>, TimerId> due_;
};

// The program's executor: Qt's event loop on the thread that created it, Qt's global thread pool.
class QtExecutor final : public Executor {
public:
    QtExecutor();
    ~QtExecutor() override;

    bool post(std::function<void()> fn) override;
    TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                      std::function<void()> fn) override;
    void remove_timer(TimerId id) override;
    void run_background(std::function<void()> job) override;
    std::chrono::milliseconds now() const override;
    void shutdown() override;
    bool is_shut_down() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ui_kit
