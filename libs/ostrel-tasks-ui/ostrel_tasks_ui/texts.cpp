/*
 * Hands the embedded German and English texts to the localisation layer, behind a once flag that
 * also holds across threads.
 */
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

} // namespace ostrel_tasks_ui::texts
