#pragma once

// Locale-bound formatting of dates, times, week numbers, numbers and sizes (CLDR data through
// ICU), and the user date pattern language. Every text the interface shows of a date or a
// number is made here before it goes into a Fluent message. Callers describe how to format
// with a `FormatSettings` value and take the matching `Formats` set from the calling thread's
// cache (`Formats::for_settings`); a set is built once per distinct settings on a thread.
// All calendars are Gregorian (also before 1582).

#include <array>
#include <chrono>
#include <cstdint>
#include <date/date.h>
#include <date/tz.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_i18n {

using CivilDate = date::year_month_day;
using CivilDateTime = date::local_seconds;

// A time of day to the minute.
struct CivilTime {
    std::uint8_t hour = 0;   // 0 … 23
    std::uint8_t minute = 0; // 0 … 59
    bool operator==(const CivilTime&) const = default;
};

enum class Weekday : std::uint8_t {
    Monday = 1,
    Tuesday,
    Wednesday,
    Thursday,
    Friday,
    Saturday,
    Sunday
};

// UTC, a zone of the system's zone database, a fixed offset from UTC, or the unknown zone
// (which behaves like UTC).
class TimeZone {
public:
    struct Utc {
        bool operator==(const Utc&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct FixedOffset {
        std::chrono::seconds offset{0}; // east of UTC
        bool operator==(const FixedOffset&) const = default;
    };
    using Named = const date::time_zone*; // never null; lives as long as the zone database

    static TimeZone utc() { return TimeZone(Utc{}); }
    static TimeZone unknown() { return TimeZone(Unknown{}); }
    static TimeZone fixed(std::chrono::seconds offset) { return TimeZone(FixedOffset{offset}); }
    // Nothing when the zone database has no such zone.
    static std::optional<TimeZone> named(std::string_view name);
    // The operating system's zone; the unknown zone when it cannot be determined.
    static TimeZone system();

    const std::variant<Utc, Named, FixedOffset, Unknown>& value() const { return value_; }
    // The zone database's name of a named zone, else nothing.
    std::optional<std::string_view> name() const;
    // The civil time at `instant` in this zone.
    CivilDateTime to_local(date::sys_seconds instant) const;

    bool operator==(const TimeZone&) const = default;

private:
    explicit TimeZone(std::variant<Utc, Named, FixedOffset, Unknown> v) : value_(v) {}
    std::variant<Utc, Named, FixedOffset, Unknown> value_;
};

namespace format {

enum class DateField : std::uint8_t { Day = 0, Month = 1, Year = 2 };

// The order in which day, month and year are written.
using DateOrder = std::array<DateField, 3>;
inline constexpr DateOrder default_date_order{DateField::Day, DateField::Month, DateField::Year};

// A piece of a user date pattern: literal text, or a field with its width (the number of
// repeated pattern letters, 1 … 65535).
struct DatePatternPiece {
    struct Field {
        DateField field = DateField::Day;
        std::uint16_t width = 1;
        bool operator==(const Field&) const = default;
    };
    std::variant<std::string, Field> value;
    bool operator==(const DatePatternPiece&) const = default;
};

// The pieces concatenated: day and month zero-padded to the width; a year of width 2 as the
// two last digits, any other year width as at least four digits.
std::string render_date_pattern(const std::vector<DatePatternPiece>& pieces, CivilDate date);

enum class RelativeDay : std::uint8_t { Yesterday = 0, Today = 1, Tomorrow = 2, Other = 3 };

RelativeDay relative_day(CivilDate date, CivilDate today);

// Whether the locale's own time format shows 13:00 with "13" (true when it cannot be told).
bool uses_24_hour_clock(std::string_view locale_tag);

} // namespace format

// How to format: the locale, the week rules, an optional user date pattern, the zone and the
// clock. A plain value; two settings select the same cached set only when all fields agree.
struct FormatSettings {
    std::string locale;                  // BCP 47 tag, kept as given
    std::vector<std::uint8_t> work_days; // 1 Monday … 7 Sunday, in week order
    std::optional<std::string> date_pattern;
    TimeZone time_zone = TimeZone::utc();
    bool hour24 = true;
    bool week_one_contains_jan1 = false; // false: ISO 8601 weeks
    std::uint8_t first_weekday = 1;      // 1 Monday … 7 Sunday
    bool operator==(const FormatSettings&) const = default;

    // The locale's week data (first day, weekend) and clock, no pattern, UTC. A tag that does
    // not parse keeps its text but gets the data of "en".
    static FormatSettings from_locale_tag(std::string_view tag);
    // The system language's settings with the system's zone.
    static FormatSettings system();
    FormatSettings with_time_zone(TimeZone zone) const;
    bool is_work_day(std::uint8_t weekday) const;
};

// The formatters of one settings value. Immutable once built, but the ICU formatters inside
// are not safe to share between threads: a set stays on the thread that took it.
class Formats {
public:
    // The calling thread's set for these settings: built on first use of its key (locale,
    // clock, pattern) and rebuilt when the settings under that key differ. The reference is
    // shared with the thread's cache.
    static std::shared_ptr<const Formats> for_settings(const FormatSettings& settings);
    // A new set, outside the cache.
    static std::shared_ptr<const Formats> create(const FormatSettings& settings);

    ~Formats();
    Formats(const Formats&) = delete;
    Formats& operator=(const Formats&) = delete;

    const FormatSettings& settings() const;

    std::string format_date(CivilDate date) const; // the user pattern, else short with full year
    std::string format_date_with_month_name(CivilDate date) const; // long
    std::string format_date_long(CivilDate date) const;            // long, with weekday
    std::string format_date_medium(CivilDate date) const;          // month, day, weekday
    std::string format_month_day(CivilDate date) const;            // medium
    // One day, one month ("22.–24. November 2006"), one year, or two years.
    std::string format_date_range(CivilDate first, CivilDate last) const;
    std::string month_name(std::int8_t month) const; // clamped to 1 … 12
    // A year outside −9999 … 9999 gives November 2006; the month is clamped to 1 … 12.
    std::string month_year(std::int16_t year, std::int8_t month) const;
    std::string weekday_name(Weekday day) const;
    std::string weekday_short(Weekday day) const;
    std::string weekday_min(Weekday day) const; // at most two characters where the locale has them
    std::uint8_t week_number(CivilDate date) const;
    std::string format_time(CivilTime time) const;
    // Minutes since midnight, taken modulo 1440 (−60 is 23:00).
    std::string format_minutes(std::int64_t minutes) const;
    std::string format_date_time(CivilDateTime at) const;
    // The instant in the set's zone; a negative nanosecond part borrows a second.
    std::string format_timestamp(std::int64_t seconds, std::int64_t nanoseconds) const;
    // The CLDR exemplar city of a named zone ("Berlin"); nothing for UTC, offsets, the
    // unknown zone and "UTC", "Etc/UTC", "Etc/Unknown".
    std::optional<std::string> zone_city(const TimeZone& zone) const;
    std::string format_integer(std::int64_t value) const;
    // Rounded half away from zero to `fraction_digits` (at most 9), trailing zeros shown.
    std::string format_decimal(double value, std::uint8_t fraction_digits) const;
    // "512 B", "2 KB", "1.0 MB" … "TB", steps of 1024, a no-break space before the unit.
    std::string format_size(std::uint64_t bytes) const;

    // Typed input, read in the set's date order and with its day-period markers; nothing
    // when the text is not a valid date or time.
    std::optional<CivilDate> parse_date(std::string_view text, CivilDate reference) const;
    std::optional<CivilTime> parse_time(std::string_view text) const;

    format::DateOrder date_order() const;
    const std::string& am_marker() const; // lower-case letters, possibly empty
    const std::string& pm_marker() const;

    // The names some callers use for the operations above.
    std::string date_range(CivilDate first, CivilDate last) const {
        return format_date_range(first, last);
    }
    std::string format_date_with_year(CivilDate date) const {
        return format_date_with_month_name(date);
    }
    std::string weekday_two_letter(Weekday day) const { return weekday_min(day); }
    std::string format_day_number(unsigned day) const { return format_integer(day); }
    std::string month_start_label(CivilDate date) const { return format_month_day(date); }
    std::optional<std::string> zone_display_name(const TimeZone& zone) const {
        return zone_city(zone);
    }

    struct Impl; // defined in the source file only

private:
    explicit Formats(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ostrel_i18n
