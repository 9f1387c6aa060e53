#pragma once

// Work over a long list of cards shared out between a few threads, for the cache load and for
// preparing many cards at once; a short list stays on the calling thread.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel_jmap_contacts::slices {

// Calls `work(begin, end)` once for each of consecutive slices covering [0, count): on the
// caller's thread and, when the list is long, a few threads "ostrel-contacts-prepare", each
// taking the next slice when it is done with one; returns when all are done. `work` touches only
// the items of its slice.
void run(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

// How many helper threads are worth starting once `items` items were handed over, besides the
// thread that hands them over.
std::size_t helpers_for(std::size_t items);

// Pieces of work handed over while later ones are still being made (the cache load parses the
// first rows while it reads the rest of the file). Helper threads "ostrel-contacts-prepare" are
// started as pieces come, as `helpers_for` allows, each doing the next piece nobody took yet;
// `finish` does what is left on the calling thread, waits for the helpers and gives the pieces
// back in the order they were added. `work` touches only its piece.
template <class Piece> class Stream {
public:
    explicit Stream(std::function<void(Piece&)> work) : work_(std::move(work)) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { (void)finish(); }

    void add(std::unique_ptr<Piece> piece, std::size_t items) {
        {
            std::lock_guard lock(lock_);
            pieces_.push_back(std::move(piece));
            items_ += items;
        }
        while (helpers_.size() < helpers_for(items_))
            helpers_.emplace_back([this] { help(); });
        more_.notify_one();
    }

    std::vector<std::unique_ptr<Piece>> finish() {
        {
            std::lock_guard lock(lock_);
            done_ = true;
        }
        more_.notify_all();
        while (Piece* piece = next(false))
            work_(*piece);
        helpers_.clear(); // joins
        std::lock_guard lock(lock_);
        next_ = 0;
        items_ = 0;
        done_ = false;
        return std::move(pieces_);
    }

private:
    // The next piece nobody took; null when none is left (waiting for one unless `wait` is false
    // or the stream is finished).
    Piece* next(bool wait) {
        std::unique_lock lock(lock_);
        if (wait)
            more_.wait(lock, [&] { return next_ < pieces_.size() || done_; });
        if (next_ == pieces_.size())
            return nullptr;
        return pieces_[next_++].get();
    }

    void help();

    std::function<void(Piece&)> work_;
    std::mutex lock_;
    std::condition_variable more_;
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::size_t next_ = 0;
    std::size_t items_ = 0;
    bool done_ = false;
    std::vector<std::jthread> helpers_; // last: joined before the rest goes
};

void name_helper();

template <class Piece> void Stream<Piece>::help() {
    name_helper();
    while (Piece* piece = next(true))
        work_(*piece);
}

} // namespace ostrel_jmap_contacts::slices
