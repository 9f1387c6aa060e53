#include <algorithm>
#include <atomic>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap_contacts/slices.hpp>
#include <thread>
#include <vector>

namespace ostrel_jmap_contacts::slices {
namespace {

// Below this many items per thread a thread costs more than it saves.
constexpr std::size_t SLICE_MIN = 512;
// The machine is shared with the app's other threads.
constexpr std::size_t THREADS_MAX = 4;
// Each thread's share is taken in about this many slices of at least this many items.
constexpr std::size_t PIECES_PER_THREAD = 16;
constexpr std::size_t PIECE_MIN = 64;

} // namespace

std::size_t helpers_for(std::size_t items) {
    // The thread that hands the pieces over is busy making them (reading the file), so the
    // helpers are as many as `run` would use in all, one core left to that thread.
    return std::min({THREADS_MAX, ostrel_core::thread_name::usable_cores() - 1, items / SLICE_MIN});
}

void name_helper() {
    ostrel_core::thread_name::set("ostrel-contacts-prepare");
}

void run(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t threads =
        std::min({THREADS_MAX, ostrel_core::thread_name::usable_cores(), count / SLICE_MIN});
    if (threads <= 1) {
        work(0, count);
        return;
    }
    // Slices are taken in turn instead of one share per thread fixed up front, so that a thread
    // the machine runs late leaves the rest of its share to the others.
    const std::size_t step = std::max(PIECE_MIN, count / (threads * PIECES_PER_THREAD));
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (auto begin = next.fetch_add(step); begin < count; begin = next.fetch_add(step))
            work(begin, std::min(count, begin + step));
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 0; t + 1 < threads; ++t)
        helpers.emplace_back([&take] {
            name_helper();
            take();
        });
    take();
}

} // namespace ostrel_jmap_contacts::slices
