/*
 * Converts display settings to and from the application's format settings, compares them by
 * content and supplies the shared empty lists that a new value starts with. The way back to format
 * settings begins with a locale's defaults and lays the explicit choices over them, so a choice
 * left unset follows the locale.
 */
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <string>

namespace ostrel_mail_ui::list {

namespace {

// A missing list is an empty one.
template <class T>
bool same_list(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    // The same object, or null on both sides, is equal without a look at the content.
    if (a == b)
        return true;
    static const T empty{};
    return (a ? *a : empty) == (b ? *b : empty);
}

} // namespace

DisplaySettings DisplaySettings::from_format_settings(const ostrel_i18n::FormatSettings& settings) {
    DisplaySettings out;
    out.work_days = settings.work_days;
    if (!settings.locale.empty())
        out.locale = settings.locale;
    out.time_zone = settings.time_zone;
    out.hour24 = settings.hour24;
    out.first_weekday = settings.first_weekday;
    return out;
}

ostrel_i18n::FormatSettings DisplaySettings::format_settings() const {
    std::string tag = locale ? *locale : ostrel_i18n::current_language().value_or("en");
    ostrel_i18n::FormatSettings settings = ostrel_i18n::FormatSettings::from_locale_tag(tag);
    // Zone and first weekday have no unset state, so they replace the locale's values every time;
    // the working days and the clock below do so only when given.
    settings.time_zone = time_zone;
    settings.first_weekday = first_weekday;
    if (!work_days.empty())
        settings.work_days = work_days;
    if (hour24)
        settings.hour24 = *hour24;
    return settings;
}

bool DisplaySettings::operator==(const DisplaySettings& other) const {
    return time_zone == other.time_zone && first_weekday == other.first_weekday &&
           locale == other.locale && work_days == other.work_days && hour24 == other.hour24 &&
           work_start == other.work_start && work_end == other.work_end &&
           same_list(signatures, other.signatures) && same_list(categories, other.categories) &&
           same_list(internal_domains, other.internal_domains) &&
           mark_read_on_open == other.mark_read_on_open && mark_external == other.mark_external &&
           read_receipts == other.read_receipts && suggest_send_later == other.suggest_send_later;
}

std::shared_ptr<const SignatureMap> DisplaySettings::empty_signatures() {
    // Built once, on first use, and shared: settings left at the default hold the same object, so
    // same_list() settles them by pointer.
    static const auto empty = std::make_shared<const SignatureMap>();
    return empty;
}

std::shared_ptr<const std::vector<categories::Category>> DisplaySettings::empty_categories() {
    static const auto empty = std::make_shared<const std::vector<categories::Category>>();
    return empty;
}

std::shared_ptr<const std::vector<std::string>> DisplaySettings::empty_domains() {
    static const auto empty = std::make_shared<const std::vector<std::string>>();
    return empty;
}

} // namespace ostrel_mail_ui::list
