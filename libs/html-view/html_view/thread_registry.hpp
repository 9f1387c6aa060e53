#pragma once

// The threads of one kind that the library starts and does not join (fetch pools, abandoned
// render workers), counted process-wide, so that an exit handler can stop what they serve and
// wait a little for them before the libraries they call into are torn down. Keep one instance
// per kind that is never destroyed: threads that outlast the exit handler still count out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace html_view {

template <class T> class ThreadRegistry {
public:
    void add(const std::shared_ptr<T>& item) {
        std::lock_guard lock(mutex_);
        items_.emplace(item.get(), item);
    }
    void remove(const T* item) {
        std::lock_guard lock(mutex_);
        items_.erase(item);
    }
    void count_in() {
        std::lock_guard lock(mutex_);
        ++live_;
    }
    void count_out() {
        {
            std::lock_guard lock(mutex_);
            --live_;
        }
        ended_.notify_all();
    }
    std::size_t live() const {
        std::lock_guard lock(mutex_);
        return live_;
    }
    // `close(item)` for every item still there, then a wait of at most `grace` for the counted
    // threads to end.
    template <class Close> void stop_all(Close close, std::chrono::milliseconds grace) {
        std::vector<std::shared_ptr<T>> alive;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, weak] : items_)
                if (auto item = weak.lock())
                    alive.push_back(std::move(item));
        }
        for (const auto& item : alive)
            close(*item);
        alive.clear();
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, grace, [this] { return live_ == 0; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::size_t live_ = 0;
    std::map<const T*, std::weak_ptr<T>> items_;
};

} // namespace html_view
