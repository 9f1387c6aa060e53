/*
 * Translates between the model's dates and zones and those of the localisation library, and works
 * out which days a view shows. Each formatting or parsing wrapper turns the configuration into
 * settings with formats_request, fetches the formatter set for them and converts dates on the way
 * in and out. visible_dates is the base of the view functions: visible_range takes its days from
 * it, and so do sidebar_months and header_label outside the month view. Nothing is kept between
 * calls.
 */
#include "ostrel_calendar_ui/format.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostrel_core/check.hpp>
#include <ostrel_i18n/translator.hpp>
#include <variant>

namespace ostrel_calendar_ui {

// Counterpart of formats_request for the fields both types share. Locale and date pattern have no
// place in the configuration and are dropped here, and the working hours keep their defaults.
WeekConfig WeekConfig::from_format_settings(const ostrel_i18n::FormatSettings& settings) {
    WeekConfig config;
    config.work_days = settings.work_days;
    config.display_zone = texts::from_format_zone(settings.time_zone);
    config.hour24 = settings.hour24;
    config.week_number_style = settings.week_one_contains_jan1 ? 1 : 0;
    config.first_weekday = settings.first_weekday;
    return config;
}

} // namespace ostrel_calendar_ui

namespace ostrel_calendar_ui::texts {
namespace {

using model::time::Date;

// Does not check the date: an invalid model date would become a civil date whose ok() is false.
ostrel_i18n::CivilDate to_civil(const Date& d) {
    return date::year{d.year} / date::month{d.month} / date::day{d.day};
}

// Rejects impossible dates such as 31 April, and tests the year as an int before it is narrowed to
// 16 bits.
std::optional<Date> from_civil(const ostrel_i18n::CivilDate& d) {
    const int year = static_cast<int>(d.year());
    if (!d.ok() || year < model::time::min_year || year > model::time::max_year)
        return std::nullopt;
    return Date{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(unsigned(d.month())),
                static_cast<std::uint8_t>(unsigned(d.day()))};
}

// The returned pointer lives until the end of the caller's full expression, which is what lets the
// wrappers call straight through the temporary.
std::shared_ptr<const ostrel_i18n::Formats> formats(const WeekConfig& config) {
    return ostrel_i18n::Formats::for_settings(formats_request(config));
}

// Clamping keeps the cast inside the enumeration: 0 becomes Monday, 9 becomes Sunday.
ostrel_i18n::Weekday to_weekday(int weekday) {
    return static_cast<ostrel_i18n::Weekday>(std::clamp(weekday, 1, 7));
}

// 1 Monday … 7 Sunday; the model's dates are valid, so the weekday always exists.
int iso_weekday(const Date& d) {
    return model::time::weekday(d).value_or(0) + 1;
}

// The remainder in C++ takes the sign of the dividend: -4 % 7 is -4, and adding 7 before the
// second remainder gives 3.
int mod7(int value) {
    return ((value % 7) + 7) % 7;
}

// `count` must not be negative, since it is cast to an unsigned size. Days add_days cannot
// represent are skipped, so the result may be shorter than `count`.
std::vector<Date> consecutive(const Date& first, int count) {
    std::vector<Date> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        if (const auto day = model::time::add_days(first, i))
            out.push_back(*day);
    return out;
}

// Steps back from the anchor to the configured first weekday, then takes seven days. For a
// Wednesday (3) and weeks from Monday (1), `back` is 2 and i runs from -2 to 4; with weeks from
// Sunday (7) it is mod7(-4) = 3, the Sunday before.
std::vector<Date> week_from(const Date& anchor, const WeekConfig& config) {
    const int back = mod7(iso_weekday(anchor) - config.first_weekday);
    std::vector<Date> out;
    out.reserve(7);
    for (int i = -back; i < 7 - back; ++i)
        if (const auto day = model::time::add_days(anchor, i))
            out.push_back(*day);
    return out;
}

} // namespace

ostrel_i18n::TimeZone to_format_zone(const model::time::TimeZone& zone) {
    if (const auto name = zone.database_name()) {
        if (*name == "UTC")
            return ostrel_i18n::TimeZone::utc();
        // A name the formats library does not know falls back to UTC, so the caller always gets a
        // usable zone but no sign of the fallback.
        return ostrel_i18n::TimeZone::named(*name).value_or(ostrel_i18n::TimeZone::utc());
    }
    // A fixed offset is the same at every instant.
    const auto offset = zone.offset_at(std::chrono::sys_seconds{});
    return ostrel_i18n::TimeZone::fixed(offset.value_or(std::chrono::seconds{0}));
}

model::time::TimeZone from_format_zone(const ostrel_i18n::TimeZone& zone) {
    using Z = ostrel_i18n::TimeZone;
    const auto& value = zone.value();
    // Only named zones and fixed offsets are examined; whatever else the variant holds ends as
    // UTC, and so does a zone the model refuses.
    if (const auto* named = std::get_if<Z::Named>(&value))
        return model::time::TimeZone::named((*named)->name())
            .value_or(model::time::TimeZone::utc());
    if (const auto* fixed = std::get_if<Z::FixedOffset>(&value))
        return model::time::TimeZone::fixed(fixed->offset).value_or(model::time::TimeZone::utc());
    return model::time::TimeZone::utc();
}

ostrel_i18n::FormatSettings formats_request(const WeekConfig& config) {
    ostrel_i18n::FormatSettings settings;
    // The language is read at each call instead of being stored in the configuration, so a switch
    // takes effect with the next text that is formatted.
    settings.locale = ostrel_i18n::current_language().value_or("de");
    settings.work_days = config.work_days;
    settings.date_pattern = std::nullopt;
    settings.time_zone = to_format_zone(config.display_zone);
    settings.hour24 = config.hour24;
    settings.week_one_contains_jan1 = config.week_number_style == 1;
    settings.first_weekday = config.first_weekday;
    return settings;
}

std::string format_date(const Date& date, const WeekConfig& config) {
    return formats(config)->format_date(to_civil(date));
}

std::string format_date_medium(const Date& date, const WeekConfig& config) {
    return formats(config)->format_date_medium(to_civil(date));
}

std::string format_date_long(const Date& date, const WeekConfig& config) {
    return formats(config)->format_date_long(to_civil(date));
}

std::string day_to_read(const Date& date, bool today, const WeekConfig& config) {
    std::string long_date = format_date_long(date, config);
    if (!today)
        return long_date;
    // The date goes into a translated message as an argument, so each language decides where it
    // stands in the sentence.
    return text_with_args("calendar-day-today", {{"date", std::move(long_date)}});
}

std::string month_name(int month, const WeekConfig& config) {
    // The clamp has to come before the narrowing: cast first, 257 would wrap to 1 and pass for
    // January.
    return formats(config)->month_name(static_cast<std::int8_t>(std::clamp(month, 1, 12)));
}

std::string weekday_name(int weekday, const WeekConfig& config) {
    return formats(config)->weekday_name(to_weekday(weekday));
}

std::string weekday_short(int weekday, const WeekConfig& config) {
    return formats(config)->weekday_short(to_weekday(weekday));
}

std::string weekday_two_letter(int weekday, const WeekConfig& config) {
    return formats(config)->weekday_two_letter(to_weekday(weekday));
}

std::string format_day_number(unsigned day, const WeekConfig& config) {
    return formats(config)->format_day_number(day);
}

std::uint8_t week_number(const Date& date, const WeekConfig& config) {
    return formats(config)->week_number(to_civil(date));
}

std::string format_time_of_day(std::int32_t minute, const WeekConfig& config) {
    return formats(config)->format_minutes(minute);
}

std::optional<std::string> zone_display_name(const model::time::TimeZone& zone,
                                             const WeekConfig& config) {
    auto name = formats(config)->zone_display_name(to_format_zone(zone));
    // An empty name counts as no name, so callers need to test only the optional.
    if (name && name->empty())
        return std::nullopt;
    return name;
}

std::optional<Date> parse_date(std::string_view text, const Date& reference,
                               const WeekConfig& config) {
    const auto parsed = formats(config)->parse_date(text, to_civil(reference));
    if (!parsed)
        return std::nullopt;
    return from_civil(*parsed);
}

std::optional<std::int32_t> parse_time(std::string_view text, const WeekConfig& config) {
    const auto parsed = formats(config)->parse_time(text);
    if (!parsed)
        return std::nullopt;
    // 08:30 gives 8 * 60 + 30 = 510.
    return parsed->hour * 60 + parsed->minute;
}

std::string month_day_label(const Date& date, const WeekConfig& config) {
    if (date.day == 1)
        return formats(config)->month_start_label(to_civil(date));
    return std::to_string(date.day);
}

std::vector<Date> visible_dates(ViewKind view, const Date& anchor, const WeekConfig& config) {
    switch (view) {
    case ViewKind::Day:
        return {anchor};
    case ViewKind::Week:
        return week_from(anchor, config);
    case ViewKind::WorkWeek: {
        const std::vector<Date> week = week_from(anchor, config);
        std::vector<Date> work;
        // The work days are filtered out of the configured week, so they follow its order and not
        // the order of `work_days`.
        for (const Date& day : week)
            if (std::ranges::find(config.work_days, iso_weekday(day)) != config.work_days.end())
                work.push_back(day);
        // When no day matches, for example with an empty list of work days, the whole week is
        // shown instead of a view without columns.
        return work.empty() ? week : work;
    }
    case ViewKind::Month: {
        const Date first{anchor.year, anchor.month, 1};
        // Number of days of the preceding month needed to fill the first row.
        const int lead = mod7(iso_weekday(first) - config.first_weekday);
        const int length = model::time::days_in_month(anchor.year, anchor.month);
        // Rounds up to whole weeks. With 5 leading days and 31 days in the month, (5 + 31 + 6) / 7
        // * 7 = 42, six rows; 28 days without a lead give 34 / 7 * 7 = 28, four rows.
        const int count = (lead + length + 6) / 7 * 7;
        std::vector<Date> out;
        out.reserve(static_cast<std::size_t>(count));
        // i counts from the 1st, so negative values are the leading days. In the 42-day example it
        // runs from -5 to 36, and 31 to 36 fall in the next month.
        for (int i = -lead; i < count - lead; ++i)
            if (const auto day = model::time::add_days(first, i))
                out.push_back(*day);
        return out;
    }
    case ViewKind::NextSevenDays:
        return consecutive(anchor, 7);
    }
    // Each enumerator returns above, so only a value cast from outside the enumeration arrives
    // here. A new view kind needs its own case.
    ostrel_core::check::unreachable("Ansichtsart außerhalb der fünf bekannten");
}

std::pair<Date, Date> visible_range(ViewKind view, const Date& anchor, const WeekConfig& config) {
    const std::vector<Date> days = visible_dates(view, anchor, config);
    if (days.empty())
        return {anchor, model::time::add_days(anchor, 1).value_or(anchor)};
    // The end is exclusive: a week from the 2nd to the 8th yields the 2nd and the 9th.
    return {days.front(), model::time::add_days(days.back(), 1).value_or(days.back())};
}

std::array<YearMonth, 2> sidebar_months(ViewKind view, const Date& anchor,
                                        const WeekConfig& config) {
    Date from = anchor;
    // The month view is left out because its first visible day may belong to the preceding month.
    // In the other views the first visible day decides: a week from 29 June shows June and July
    // even if the anchor is 2 July.
    if (view != ViewKind::Month) {
        const std::vector<Date> days = visible_dates(view, anchor, config);
        if (!days.empty())
            from = days.front();
    }
    const YearMonth first{from.year, from.month};
    // Starting from a copy means that neither branch has to run: in December of the last supported
    // year both months stay the same.
    YearMonth second = first;
    if (first.month < 12)
        second.month = static_cast<std::uint8_t>(first.month + 1);
    else if (first.year < model::time::max_year)
        second = {static_cast<std::int16_t>(first.year + 1), 1};
    return {first, second};
}

std::string header_label(ViewKind view, const Date& anchor, const WeekConfig& config) {
    if (view == ViewKind::Month)
        return formats(config)->month_year(anchor.year, static_cast<std::int8_t>(anchor.month));
    const std::vector<Date> days = visible_dates(view, anchor, config);
    if (days.empty())
        return {};
    // Tests the days and not the view kind, so a work week with a single work day also gets the
    // long date.
    if (days.front() == days.back())
        return format_date_long(days.front(), config);
    // Only the two ends are passed on: with Monday, Wednesday and Friday as work days, the label
    // spans Monday to Friday.
    return formats(config)->date_range(to_civil(days.front()), to_civil(days.back()));
}

} // namespace ostrel_calendar_ui::texts
