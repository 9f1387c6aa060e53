// Broken invariants. A failed check is a programming error, not a returned error: it goes to the
// one fatal path of the process (the crash report once the program has installed its handler),
// then the process ends.
#pragma once

#include <source_location>
#include <string_view>

namespace ostrel_core::check {

// Called with the message and the place of the failed check. It must not return; a hook that
// returns anyway is followed by std::abort().
using FatalHook = void (*)(std::string_view message, const std::source_location& where) noexcept;

// Installs the fatal path (the program's crash handler). Without one, the message goes to
// standard error and the process aborts. Meant to be called once at start, before other threads.
void set_fatal_hook(FatalHook hook) noexcept;

// Ends the process through the fatal path.
[[noreturn]] void
fail(std::string_view message,
     const std::source_location& where = std::source_location::current()) noexcept;

// Ends the process through the fatal path unless `condition` holds.
inline void that(bool condition, std::string_view message,
                 const std::source_location& where = std::source_location::current()) noexcept {
    if (!condition) [[unlikely]]
        fail(message, where);
}

// After an exhaustive switch: a value no case handles is a broken invariant.
[[noreturn]] inline void
unreachable(std::string_view what,
            const std::source_location& where = std::source_location::current()) noexcept {
    fail(what, where);
}

} // namespace ostrel_core::check
