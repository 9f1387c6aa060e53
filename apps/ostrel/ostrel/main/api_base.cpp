#include "ostrel/main/api_base.hpp"

#include <mutex>
#include <ostrel/main/log.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <set>

namespace ostrel::main {

std::optional<std::string> api_base_override() {
    auto base = ostrel_jmap::sign_in::api_override();
    if (base)
        return base;
    if (auto value = ostrel_jmap::sign_in::env_nonempty("OSTREL_API")) {
        // Asked for on every portal call: a refused value is told once, not per call, and
        // blanks around it make it no other value.
        const std::string refused(ostrel_core::text::trim(*value));
        static std::mutex mutex;
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        if (told.insert(refused).second)
            log(LogLevel::Warn, "OSTREL_API ist keine https-Adresse und bleibt unbeachtet: {}",
                refused);
    }
    return std::nullopt;
}

} // namespace ostrel::main
