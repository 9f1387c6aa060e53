#include <algorithm>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap_contacts/slices.hpp>
#include <thread>
#include <vector>

namespace ostrel_jmap_contacts::slices {
namespace {

// Below this many items per slice a thread costs more than it saves.
constexpr std::size_t SLICE_MIN = 512;
// The machine is shared with the app's other threads.
constexpr std::size_t THREADS_MAX = 4;

} // namespace

void run(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t threads =
        std::min({THREADS_MAX, ostrel_core::thread_name::usable_cores(), count / SLICE_MIN});
    if (threads <= 1) {
        work(0, count);
        return;
    }
    const std::size_t step = (count + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 0; t + 1 < threads; ++t)
        helpers.emplace_back([&work, t, step, count] {
            ostrel_core::thread_name::set("ostrel-contacts-prepare");
            work(t * step, std::min(count, (t + 1) * step));
        });
    work((threads - 1) * step, count);
}

} // namespace ostrel_jmap_contacts::slices
