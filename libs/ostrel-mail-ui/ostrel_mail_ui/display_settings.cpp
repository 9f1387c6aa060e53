#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/display_settings.hpp>

namespace ostrel_mail_ui::list {

ostrel_i18n::FormatSettings DisplaySettings::format_settings() const {
    std::string tag = locale ? *locale : ostrel_i18n::current_language().value_or("en");
    ostrel_i18n::FormatSettings settings = ostrel_i18n::FormatSettings::from_locale_tag(tag);
    settings.time_zone = time_zone;
    settings.first_weekday = first_weekday;
    return settings;
}

} // namespace ostrel_mail_ui::list
