/*
 * Feeds the German and English resources to the translator behind a once flag, so concurrent first
 * callers wait for both.
 */
#include "ostrel_people_ui/texts.hpp"

#include <mutex>

namespace ostrel_people_ui::texts {

void register_resources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* language : {"de", "en"})
            ostrel_i18n::add_resources(language, resource_text(language));
    });
}

} // namespace ostrel_people_ui::texts
