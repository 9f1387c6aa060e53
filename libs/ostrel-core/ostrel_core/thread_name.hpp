// Names of the program's threads. Linux keeps 15 bytes of a thread's name; the full name is kept
// in a thread-local so that logs and crash reports can show it whole. Every thread the program
// starts names itself here first, which also gives it the alternate signal stack that lets a
// stack overflow on that thread still reach the crash handler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel_core::thread_name {

// Names the calling thread: the first 15 bytes (cut at a UTF-8 character boundary) go to the
// kernel through pthread_setname_np, the full name into the thread-local. Then as
// `ensure_signal_stack`.
void set(std::string_view name);

// The full name given to `set` on this thread; empty when it was never named.
const std::string& get();

// Gives the calling thread an alternate signal stack of its own, given back when the thread ends,
// unless it has one already (the sanitizer's, or one set up earlier). False when none could be
// set up.
bool ensure_signal_stack();

// The cores this process may run on, at least 1: a process held to fewer (taskset, a
// container's limit) gains nothing from starting more threads than that.
std::size_t usable_cores();

} // namespace ostrel_core::thread_name
