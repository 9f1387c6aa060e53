// A bounded wait for tests that watch another thread: polls `done` every `step` until it holds
// or `limit` has passed, and says which. A condition that never comes fails the test's check
// instead of hanging until ctest's timeout:
//
//   ASSERT_TRUE(test_support::eventually([&] { return handle->persisting(); }));
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace test_support
