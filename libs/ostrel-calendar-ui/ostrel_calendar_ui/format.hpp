#pragma once

// Dates and times of the calendar, always through the localisation library's formats: the week
// configuration every call takes, the format settings made of it, thin wrappers over the
// formats service, the days each view shows, its header label and the two months of the side
// bar. The calendar never formats or parses a date itself and never hands a date pattern to a
// text. Main thread only; each wrapper holds its formatter set for the duration of the call.

#include <array>
#include <cstdint>
#include <optional>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_calendar_ui {

namespace model = ostrel_calendar_model;

// How the calendar lays out and formats its weeks. Built once at start from the program's
// format settings, held by the module and copied into every appointment window.
struct WeekConfig {
    std::vector<std::uint8_t> work_days{1, 2, 3, 4, 5}; // 1 Monday … 7 Sunday
    model::time::TimeZone display_zone = model::time::TimeZone::utc();
    std::int32_t work_start = 480; // minutes after midnight
    std::int32_t work_end = 1020;
    bool hour24 = true;
    std::uint8_t week_number_style = 0; // 0 ISO weeks, 1 counted from the first weekday
    std::uint8_t first_weekday = 1;     // 1 Monday … 7 Sunday

    bool operator==(const WeekConfig&) const = default;

    // Work days, zone, clock, week numbering and first weekday of the settings; working time
    // 08:00 to 17:00, which the program replaces with the user's.
    static WeekConfig from_format_settings(const ostrel_i18n::FormatSettings& settings);
};

// Day 0, WorkWeek 1, Week 2, Month 3, NextSevenDays 4.
enum class ViewKind : std::uint8_t {
    Day = 0,
    WorkWeek = 1,
    Week = 2,
    Month = 3,
    NextSevenDays = 4
};

struct YearMonth {
    std::int16_t year = 1970;
    std::uint8_t month = 1;

    bool operator==(const YearMonth&) const = default;
};

} // namespace ostrel_calendar_ui

namespace ostrel_calendar_ui::texts {

// The zones of the two libraries: a named zone keeps its name, UTC stays UTC, a fixed offset
// its offset. A fixed offset of a day or more, which the model has no zone for, becomes UTC.
ostrel_i18n::TimeZone to_format_zone(const model::time::TimeZone& zone);
model::time::TimeZone from_format_zone(const ostrel_i18n::TimeZone& zone);

// The language in effect, else "de"; days, zone, clock and week rules of the configuration; no
// date pattern.
ostrel_i18n::FormatSettings formats_request(const WeekConfig& config);

std::string format_date(const model::time::Date& date, const WeekConfig& config);
std::string format_date_medium(const model::time::Date& date, const WeekConfig& config);
std::string format_date_long(const model::time::Date& date, const WeekConfig& config);
// A day as assistive technology reads it in the grids: the long date, and that it is today.
std::string day_to_read(const model::time::Date& date, bool today, const WeekConfig& config);
std::string month_name(int month, const WeekConfig& config);      // clamped to 1 … 12
std::string weekday_name(int weekday, const WeekConfig& config);  // 1 Monday … 7 Sunday, clamped
std::string weekday_short(int weekday, const WeekConfig& config); // the abbreviated name
std::string weekday_two_letter(int weekday, const WeekConfig& config);
std::string format_day_number(unsigned day, const WeekConfig& config);
std::uint8_t week_number(const model::time::Date& date, const WeekConfig& config);
// The minute is taken modulo 1440.
std::string format_time_of_day(std::int32_t minute, const WeekConfig& config);
// The zone's localised city name; none for UTC, fixed offsets and zones the locale has no name
// for.
std::optional<std::string> zone_display_name(const model::time::TimeZone& zone,
                                             const WeekConfig& config);

// Typed input; missing parts come from `reference`. None when the text is not a date, or the
// date lies outside years −9999 … 9999.
std::optional<model::time::Date>
parse_date(std::string_view text, const model::time::Date& reference, const WeekConfig& config);
// Minutes after midnight (hour × 60 + minute), or none.
std::optional<std::int32_t> parse_time(std::string_view text, const WeekConfig& config);

// The day number of a month-view cell: the month-start label on the 1st, else the day of the
// month in decimal digits.
std::string month_day_label(const model::time::Date& date, const WeekConfig& config);

// The days the view shows around `anchor`, ascending; days beyond years −9999 … 9999 are left
// out.
std::vector<model::time::Date> visible_dates(ViewKind view, const model::time::Date& anchor,
                                             const WeekConfig& config);
// (first visible day, last visible day + 1): the range the module reads. At the end of the
// supported years the end stays the last visible day.
std::pair<model::time::Date, model::time::Date>
visible_range(ViewKind view, const model::time::Date& anchor, const WeekConfig& config);
// The side bar's two months: the anchor's month in the month view, else the first visible
// day's, then the month after it (the same month again after December 9999).
std::array<YearMonth, 2> sidebar_months(ViewKind view, const model::time::Date& anchor,
                                        const WeekConfig& config);
// Month and year in the month view; else the long date of a single day or the range of the
// visible days.
std::string header_label(ViewKind view, const model::time::Date& anchor, const WeekConfig& config);

} // namespace ostrel_calendar_ui::texts
