/*
 * Turns message instants into the list's section headings and into date and time texts. An instant
 * goes through local_of, which shifts it into the settings' time zone within a bounded range, and
 * then split, which gives the civil date and time that the classification and the texts work on.
 * date_groups finds runs of adjacent rows in one group and labels each run. The current day is
 * passed in as an argument, except to the shorter format_relative_date_time, which asks `today`,
 * the one function here that reads the clock.
 */
#include <algorithm>
#include <chrono>
#include <ostrel_core/check.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace ostrel_mail_ui::list {

namespace {

using ostrel_core::store::Instant;
using Kind = DateGroup::Kind;

// Reads the settings anew on each call. The returned pointer keeps the formats alive while a
// caller uses them, so functions needing several texts hold it in a local.
std::shared_ptr<const ostrel_i18n::Formats> formats_of(const DisplaySettings& settings) {
    return ostrel_i18n::Formats::for_settings(settings.format_settings());
}

// Any number onto 1 Monday … 7 Sunday (0 is Sunday).
ostrel_i18n::Weekday weekday_of(int number) {
    // C++ `%` keeps the sign of the dividend, hence the added 7: 0 gives -1, then 6, then 7 for
    // Sunday, and 8 gives 0, then 1 for Monday.
    return static_cast<ostrel_i18n::Weekday>(((number - 1) % 7 + 7) % 7 + 1);
}

std::pair<CivilDate, CivilTime> split(date::local_seconds local) {
    // floor rounds towards the past, also before 1970, so the clock part is never negative: one
    // second before the epoch becomes 31 December 1969, 23:59. Seconds are dropped.
    const auto day = date::floor<date::days>(local);
    const date::hh_mm_ss<std::chrono::seconds> clock(local - day);
    return {CivilDate(day), CivilTime{static_cast<std::uint8_t>(clock.hours().count()),
                                      static_cast<std::uint8_t>(clock.minutes().count())}};
}

std::string weekday_time(const ostrel_i18n::Formats& formats, CivilDate date, CivilTime time) {
    return texts::weekday_time_text(
        formats.weekday_short(weekday_of(ostrel_core::dates::weekday_number(date))),
        formats.format_time(time));
}

constexpr auto kFirstDay = date::sys_days(date::year(-9999) / 1 / 1);
// Exclusive end: the first day after the last year allowed.
constexpr auto kEndDay = date::sys_days(date::year(10000) / 1 / 1);

// A server's date far outside the calendar would overflow the day count: the instant and its
// local time are held to the years −9999 … 9999.
date::local_seconds local_of(const DisplaySettings& settings, Instant instant) {
    constexpr auto margin = date::days(2); // room for any zone's offset
    // This clamp has to come before the zone conversion, so that the conversion never sees an
    // extreme value. The margin leaves instants near either end to be cut by their local time
    // below.
    const auto utc =
        std::clamp(date::sys_seconds(std::chrono::seconds(instant.seconds)),
                   date::sys_seconds(kFirstDay - margin), date::sys_seconds(kEndDay + margin));
    // clamp includes its upper bound, so one second is taken off to make 31 December 9999,
    // 23:59:59 the latest result.
    return std::clamp(settings.time_zone.to_local(utc),
                      date::local_seconds(kFirstDay.time_since_epoch()),
                      date::local_seconds(kEndDay.time_since_epoch()) - std::chrono::seconds(1));
}

} // namespace

std::pair<CivilDate, CivilTime> local_date_time(const DisplaySettings& settings, Instant instant) {
    return split(local_of(settings, instant));
}

// The day changes at midnight in the settings' time zone, not at midnight UTC.
CivilDate today(const DisplaySettings& settings) {
    const auto now = date::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return split(settings.time_zone.to_local(now)).first;
}

DateGroup date_group(const DisplaySettings& settings, CivilDate today, Instant instant) {
    // The local date decides the group: with an offset of one hour ahead, 23:30 UTC on the 4th is
    // 00:30 on the 5th and is grouped as the 5th.
    return ostrel_core::dates::classify_date(today, local_date_time(settings, instant).first,
                                             settings.first_weekday);
}

std::string group_label(const DisplaySettings& settings, DateGroup group) {
    switch (group.kind) {
    case Kind::Future:
        return ostrel_i18n::tr("mail-list-group-future");
    case Kind::Today:
        return ostrel_i18n::tr("mail-list-group-today");
    case Kind::Yesterday:
        return ostrel_i18n::tr("mail-list-group-yesterday");
    case Kind::Weekday:
        return formats_of(settings)->weekday_name(weekday_of(group.weekday));
    case Kind::LastWeek:
        return ostrel_i18n::tr("mail-list-group-last-week");
    case Kind::EarlierThisMonth:
        return ostrel_i18n::tr("mail-list-group-earlier-this-month");
    case Kind::Month:
        return formats_of(settings)->month_year(group.year, static_cast<std::int8_t>(group.month));
    }
    ostrel_core::check::unreachable("date group kind");
}

// Finds each run's end by halving the remaining rows, so a long run needs few calls of `group_at`.
// Rows of one group must therefore be adjacent, as in a list sorted by date: with A B A A the
// probe at index 2 finds A, and B is swallowed into a single run of 4. The lengths add up to
// `count`; a count of 0 gives no runs.
std::vector<std::pair<DateGroup, std::size_t>>
group_runs(std::size_t count, const std::function<DateGroup(std::size_t)>& group_at) {
    std::vector<std::pair<DateGroup, std::size_t>> runs;
    std::size_t start = 0;
    while (start < count) {
        const DateGroup group = group_at(start);
        // The row at `start + low` is in the group, and the run ends within `width` rows after
        // it. `low` only moves onto rows found in the group, so the run is `low + 1` long.
        std::size_t low = 0;
        std::size_t width = count - start;
        while (width > 1) {
            // For A A A B B, width 5 probes index 2 and finds A, so `low` is 2; widths 3 and 2
            // both probe index 3 and find B. The run is 3 long, and the next one starts at B.
            const std::size_t half = width / 2;
            if (group_at(start + low + half) == group)
                low += half;
            width -= half;
        }
        runs.emplace_back(group, low + 1);
        start += low + 1;
    }
    return runs;
}

std::vector<Section>
date_groups(const DisplaySettings& settings, CivilDate today,
            std::span<const std::shared_ptr<const ostrel_core::store::Message>> rows) {
    // All rows are compared with the same `today`, so midnight passing during the call cannot
    // split a group. The row pointers are dereferenced unchecked and must not be null.
    const auto runs = group_runs(
        rows.size(), [&](std::size_t row) { return date_group(settings, today, rows[row]->date); });
    std::vector<Section> sections;
    sections.reserve(runs.size());
    for (const auto& [group, length] : runs)
        sections.push_back(Section{group_label(settings, group), length});
    return sections;
}

std::string row_date_text(const DisplaySettings& settings, CivilDate today, Instant instant) {
    const auto formats = formats_of(settings);
    const auto [date, time] = local_date_time(settings, instant);
    switch (ostrel_i18n::format::relative_day(date, today)) {
    case ostrel_i18n::format::RelativeDay::Today:
        return formats->format_time(time);
    case ostrel_i18n::format::RelativeDay::Yesterday:
        return weekday_time(*formats, date, time);
    // Tomorrow gets no text of its own here and is classified below like any other day.
    case ostrel_i18n::format::RelativeDay::Tomorrow:
    case ostrel_i18n::format::RelativeDay::Other:
        break;
    }
    // Yesterday was handled above. A day in a weekday group shows weekday and time, which fits its
    // heading; everything else shows the date alone.
    if (ostrel_core::dates::classify_date(today, date, settings.first_weekday).kind ==
        Kind::Weekday)
        return weekday_time(*formats, date, time);
    return formats->format_date(date);
}

std::string format_date_time(const DisplaySettings& settings, Instant instant) {
    const auto formats = formats_of(settings);
    const auto [date, time] = local_date_time(settings, instant);
    return texts::date_header_text(
        formats->weekday_short(weekday_of(ostrel_core::dates::weekday_number(date))),
        formats->format_date(date), formats->format_time(time));
}

RelativeDateTime format_relative_date_time(const DisplaySettings& settings, Instant instant) {
    return format_relative_date_time(settings, list::today(settings), instant);
}

RelativeDateTime format_relative_date_time(const DisplaySettings& settings, CivilDate today,
                                           Instant instant) {
    const auto formats = formats_of(settings);
    const auto [date, time] = local_date_time(settings, instant);
    const auto weekday = weekday_of(ostrel_core::dates::weekday_number(date));
    // A fixed tag, not translated text. Yesterday stays "other", unlike in row_date_text. The view
    // points at string literals, which outlive the call.
    std::string_view day = "other";
    switch (ostrel_i18n::format::relative_day(date, today)) {
    case ostrel_i18n::format::RelativeDay::Today:
        day = "today";
        break;
    case ostrel_i18n::format::RelativeDay::Tomorrow:
        day = "tomorrow";
        break;
    case ostrel_i18n::format::RelativeDay::Yesterday:
    case ostrel_i18n::format::RelativeDay::Other:
        break;
    }
    return RelativeDateTime{
        formats->weekday_name(weekday),
        texts::weekday_and_date_text(formats->weekday_short(weekday), formats->format_date(date)),
        formats->format_time(time), day};
}

std::string format_long_date_time(const DisplaySettings& settings, Instant instant) {
    const auto formats = formats_of(settings);
    const auto [date, time] = local_date_time(settings, instant);
    return texts::long_date_text(formats->format_date_long(date), formats->format_time(time));
}

std::string format_date(const DisplaySettings& settings, CivilDate date) {
    return formats_of(settings)->format_date(date);
}

std::string month_name(const DisplaySettings& settings, std::int8_t month) {
    // The month goes through unchanged, whereas weekday_short folds any number onto a weekday
    // first.
    return formats_of(settings)->month_name(month);
}

std::string weekday_short(const DisplaySettings& settings, std::uint8_t weekday) {
    return formats_of(settings)->weekday_short(weekday_of(weekday));
}

std::uint8_t week_number(const DisplaySettings& settings, CivilDate date) {
    return formats_of(settings)->week_number(date);
}

std::string format_minutes(const DisplaySettings& settings, std::int64_t minutes) {
    return formats_of(settings)->format_minutes(minutes);
}

std::optional<CivilDate> parse_date(const DisplaySettings& settings, std::string_view text,
                                    CivilDate reference) {
    return formats_of(settings)->parse_date(text, reference);
}

std::optional<CivilTime> parse_time(const DisplaySettings& settings, std::string_view text) {
    return formats_of(settings)->parse_time(text);
}

std::string format_size(const DisplaySettings& settings, std::uint64_t bytes) {
    return formats_of(settings)->format_size(bytes);
}

} // namespace ostrel_mail_ui::list
