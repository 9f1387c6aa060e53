/*
 * Runs callables for the UI runtime in two ways. The manual executor keeps queues and a sorted map
 * of due times, and drains them on the calling thread as its virtual clock is moved. The Qt one
 * hands callables and timers to the event loop through one context object, and jobs to the global
 * thread pool. In both, a shut-down flag guarded by a mutex turns new work away, and shutdown
 * drops the callables and timers still waiting.
 */
#include "ui_kit/executor.hpp"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <ostrel_core/thread_name.hpp>
#include <unordered_map>

namespace ui_kit {

bool ManualExecutor::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (shut_down_)
        return false;
    posted_.push_back(std::move(fn));
    return true;
}

TimerId ManualExecutor::add_timer(std::chrono::milliseconds delay, bool repeat,
                                  std::function<void()> fn) {
    // The id is taken before the shutdown test, so a refused timer still gets a fresh nonzero id,
    // for which `remove_timer` finds nothing.
    TimerId id = next_timer_++;
    if (is_shut_down())
        return id;
    timers_.emplace(id, Timer{delay, repeat, std::move(fn)});
    due_.emplace(std::pair{now_ + delay, id}, id);
    return id;
}

void ManualExecutor::remove_timer(TimerId id) {
    if (timers_.erase(id) == 0)
        return;
    // `due_` is sorted by time first, so finding an entry by id alone takes a scan.
    for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->second == id) {
            due_.erase(it);
            break;
        }
    }
}

void ManualExecutor::run_background(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!shut_down_)
        jobs_.push_back(std::move(job));
}

std::chrono::milliseconds ManualExecutor::now() const {
    return now_;
}

void ManualExecutor::shutdown() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    posted_.clear();
    jobs_.clear();
    timers_.clear();
    due_.clear();
}

bool ManualExecutor::is_shut_down() const {
    std::lock_guard lock(mutex_);
    return shut_down_;
}

bool ManualExecutor::run_one() {
    std::function<void()> fn;
    {
        // Jobs go before posted callables, so what they post is picked up in the same drain. The
        // callable is moved out and run after the lock is released, since it may call `post`,
        // which takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (!jobs_.empty()) {
            fn = std::move(jobs_.front());
            jobs_.pop_front();
        } else if (!posted_.empty()) {
            fn = std::move(posted_.front());
            posted_.pop_front();
        } else {
            return false;
        }
    }
    fn();
    return true;
}

void ManualExecutor::run_until_idle() {
    while (run_one()) {
    }
}

std::size_t ManualExecutor::advance(std::chrono::milliseconds ms) {
    const auto target = now_ + ms;
    std::size_t runs = 0;
    run_until_idle();
    while (!due_.empty() && due_.begin()->first.first <= target) {
        auto [key, id] = *due_.begin();
        due_.erase(due_.begin());
        // The clock stands at the timer's own due time while it runs, so timers it adds count from
        // there. With a 10 ms repeating timer added at 0, `advance(25)` runs it at 10 and 20,
        // returns 2 and leaves the clock at 25.
        now_ = key.first;
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue;
        // Copy: the callable may remove its own timer.
        std::function<void()> fn = it->second.fn;
        // Rescheduling comes before the call, so that a callable removing its own timer also
        // removes the next due entry.
        if (it->second.repeat)
            due_.emplace(std::pair{now_ + it->second.delay, id}, id);
        else
            timers_.erase(it);
        ++runs;
        fn();
        run_until_idle();
    }
    now_ = target;
    run_until_idle();
    return runs;
}

struct QtExecutor::Impl {
    // Owned here; posted callables and timers die with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    mutable std::mutex mutex; // guards shut_down against concurrent post
    bool shut_down = false;
    TimerId next_timer = 1;
    std::unordered_map<TimerId, QTimer*> timers;
    QElapsedTimer clock;
};

QtExecutor::QtExecutor() : impl_(std::make_unique<Impl>()) {
    impl_->clock.start();
}

QtExecutor::~QtExecutor() {
    shutdown();
}

bool QtExecutor::post(std::function<void()> fn) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->shut_down)
        return false;
    // Queued with the mutex held: shutdown needs it to set the flag, and destroys the context only
    // afterwards, so the context is still alive here.
    QMetaObject::invokeMethod(impl_->context.get(), std::move(fn), Qt::QueuedConnection);
    return true;
}

TimerId QtExecutor::add_timer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> fn) {
    TimerId id = impl_->next_timer++;
    if (is_shut_down())
        return id;
    auto* timer = new QTimer(impl_->context.get());
    timer->setSingleShot(!repeat);
    timer->setInterval(delay);
    impl_->timers.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, impl_->context.get(),
                     [this, id, repeat, fn = std::move(fn)] {
                         if (!repeat)
                             remove_timer(id);
                         fn();
                     });
    timer->start();
    return id;
}

void QtExecutor::remove_timer(TimerId id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end())
        return;
    it->second->stop();
    // A one-shot timer gets here from inside its own timeout handler, so deletion is left to the
    // event loop instead of destroying the callable that is running.
    it->second->deleteLater();
    impl_->timers.erase(it);
}

void QtExecutor::run_background(std::function<void()> job) {
    if (is_shut_down())
        return;
    // The pool's threads are not ours to name, but a stack overflow in a job still has to reach
    // the crash handler.
    QThreadPool::globalInstance()->start([job = std::move(job)] {
        (void)ostrel_core::thread_name::ensure_signal_stack();
        job();
    });
}

std::chrono::milliseconds QtExecutor::now() const {
    return std::chrono::milliseconds(impl_->clock.elapsed());
}

void QtExecutor::shutdown() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->shut_down)
            return;
        impl_->shut_down = true;
    }
    for (auto& [id, timer] : impl_->timers)
        timer->stop();
    impl_->timers.clear();
    // Drops queued callables and timers together with their context object.
    impl_->context.reset();
}

bool QtExecutor::is_shut_down() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shut_down;
}

} // namespace ui_kit
