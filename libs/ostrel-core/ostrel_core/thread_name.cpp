#include "ostrel_core/thread_name.hpp"

#include <pthread.h>

namespace ostrel_core::thread_name {

namespace {
thread_local std::string full_name;
constexpr std::size_t kKernelLimit = 15;
} // namespace

void set(std::string_view name) {
    full_name.assign(name);
    std::size_t n = name.size() < kKernelLimit ? name.size() : kKernelLimit;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xc0) == 0x80)
            --n;
    }
    std::string kernel(name.substr(0, n));
    // The kernel name ends at the first NUL anyway.
    pthread_setname_np(pthread_self(), kernel.c_str());
}

const std::string& get() {
    return full_name;
}

} // namespace ostrel_core::thread_name
