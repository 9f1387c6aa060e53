#include "ostrel_tasks_ui/texts.hpp"

#include <limits>
#include <mutex>
#include <ostrel_i18n/translator.hpp>

namespace ostrel_tasks_ui::texts {

void register_resources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* language : {"de", "en"})
            ostrel_i18n::add_resources(language, resource_text(language));
    });
}

std::int64_t count_arg(std::uint64_t count) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(count > max ? max : count);
}

} // namespace ostrel_tasks_ui::texts
