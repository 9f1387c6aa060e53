#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostrel_core/check.hpp>

namespace ostrel_core::check {
namespace {
std::atomic<FatalHook> fatal_hook{nullptr};
} // namespace

void set_fatal_hook(FatalHook hook) noexcept {
    fatal_hook.store(hook);
}

void fail(std::string_view message, const std::source_location& where) noexcept {
    if (FatalHook hook = fatal_hook.load())
        hook(message, where);
    std::fprintf(stderr, "hovrin: %s:%u: %.*s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
                 message.data());
    std::abort();
}

} // namespace ostrel_core::check
