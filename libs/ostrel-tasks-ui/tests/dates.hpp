// Date contexts of the two languages the module ships, and switching the interface language.
#pragma once

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/module.hpp>
#include <ostrel_tasks_ui/texts.hpp>

namespace dates {

// An unknown zone name fails the calling test without stopping it: the context falls back to UTC
// and can still be used. The first weekday follows the locale's format settings.
inline ostrel_tasks_ui::module::DateContext context(const char* locale, const char* zone) {
    ostrel_tasks_ui::module::DateContext c;
    c.formats = ostrel_i18n::FormatSettings::from_locale_tag(locale);
    c.working_days = {1, 2, 3, 4, 5};
    const auto tz = ostrel_caldav_tasks::TimeZone::named(zone);
    EXPECT_TRUE(tz.has_value()) << zone;
    c.time_zone = tz.value_or(ostrel_caldav_tasks::TimeZone::utc());
    c.first_weekday = c.formats.first_weekday;
    return c;
}

inline void use_language(const char* language) {
    ostrel_tasks_ui::texts::register_resources();
    // A failed ASSERT returns only from this helper, so the calling test would go on.
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

} // namespace dates
