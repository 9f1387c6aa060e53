#pragma once

// Work split into parts that run at once: the first on the calling thread, the others on
// threads of their own.

#include <cstddef>
#include <exception>
#include <ostrel_core/thread_name.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrel_core {

// Runs `each(k)` for k from 0 up to before `count`: 0 on this thread, the others on threads
// named `name` (here as well where none can be started). Returns once all are done; the first
// exception thrown then comes out.
template <class F> void side_by_side(std::size_t count, const std::string& name, F&& each) {
    if (count == 0) {
        return;
    }
    std::vector<std::exception_ptr> failed(count);
    const auto run = [&](std::size_t k) {
        try {
            each(k);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < count; ++k) {
            try {
                helpers.emplace_back([&run, &name, k] {
                    thread_name::set(name);
                    run(k);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        run(0);
        for (std::size_t k = helpers.size() + 1; k < count; ++k) {
            run(k);
        }
    } // joined here
    for (const std::exception_ptr& e : failed) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace ostrel_core
