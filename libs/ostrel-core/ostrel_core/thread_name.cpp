#include "ostrel_core/thread_name.hpp"

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace ostrel_core::thread_name {

namespace {
thread_local std::string full_name;
constexpr std::size_t kKernelLimit = 15;
// The crash handler formats, redacts and unwinds on it.
constexpr std::size_t kSignalStackBytes = 64 * 1024;

class SignalStack {
public:
    SignalStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0)
            return;
        if ((current.ss_flags & SS_DISABLE) == 0) {
            ready_ = true;
            return;
        }
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        size_ = kSignalStackBytes + page;
        void* base = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base == MAP_FAILED)
            return;
        // A guard page below, so that an overflow of the handler itself faults instead of
        // writing over a neighbouring mapping.
        ::mprotect(base, page, PROT_NONE);
        stack_t ss{};
        ss.ss_sp = static_cast<char*>(base) + page;
        ss.ss_size = kSignalStackBytes;
        if (::sigaltstack(&ss, nullptr) != 0) {
            ::munmap(base, size_);
            return;
        }
        base_ = base;
        ready_ = true;
    }
    ~SignalStack() {
        if (base_ == nullptr)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0)
            ::munmap(base_, size_);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

    bool ready() const { return ready_; }

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
    bool ready_ = false;
};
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
    (void)ensure_signal_stack();
}

const std::string& get() {
    return full_name;
}

bool ensure_signal_stack() {
    thread_local SignalStack stack;
    return stack.ready();
}

std::size_t usable_cores() {
    std::size_t cores = std::thread::hardware_concurrency();
    if (cpu_set_t set; sched_getaffinity(0, sizeof set, &set) == 0)
        cores = std::min<std::size_t>(cores, static_cast<std::size_t>(CPU_COUNT(&set)));
    return std::max<std::size_t>(cores, 1);
}

} // namespace ostrel_core::thread_name
