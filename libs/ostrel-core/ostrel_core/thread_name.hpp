// Names of the program's threads. Linux keeps 15 bytes of a thread's name; the full name is kept
// in a thread-local so that logs and crash reports can show it whole.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_core::thread_name {

// Names the calling thread: the first 15 bytes (cut at a UTF-8 character boundary) go to the
// kernel through pthread_setname_np, the full name into the thread-local.
void set(std::string_view name);

// The full name given to `set` on this thread; empty when it was never named.
const std::string& get();

} // namespace ostrel_core::thread_name
