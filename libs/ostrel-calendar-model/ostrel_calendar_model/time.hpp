#pragma once

// Civil date-times (a date and a wall-clock time without zone), the zones they are read in, and
// the few fixed rules the calendar computes with: minutes between, adding minutes, carrying a
// wall time from one zone into another, the instant of a wall time and the last day an
// occurrence covers. Every operation is pure and never fails; where the date library cannot
// answer, each says what it returns instead.

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace ostrel_calendar_model::recurrence {
struct Occurrence;
}

namespace ostrel_calendar_model::time {

inline constexpr int min_year = -9999;
inline constexpr int max_year = 9999;

// A calendar date, compared by year, month, day.
struct Date {
    std::int16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;

    auto operator<=>(const Date&) const = default;
};

// A date and a wall-clock time, compared field by field in declaration order.
struct CivilDateTime {
    std::int16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;

    auto operator<=>(const CivilDateTime&) const = default;

    Date date() const { return {year, month, day}; }
    static CivilDateTime at(Date d, std::uint8_t hour = 0, std::uint8_t minute = 0,
                            std::uint8_t second = 0) {
        return {d.year, d.month, d.day, hour, minute, second, 0};
    }
};

// Seconds and nanoseconds since the Unix epoch, UTC.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    auto operator<=>(const Instant&) const = default;
};

// An immutable zone shared between copies: an IANA zone of the system's zone database, UTC, or a
// fixed offset from UTC.
class TimeZone {
public:
    // None when the system's zone database has no zone of that name.
    static std::optional<TimeZone> named(std::string_view name);
    static TimeZone utc();
    // None for offsets of a day or more.
    static std::optional<TimeZone> fixed(std::chrono::seconds offset);

    // The IANA name, "UTC", or "+hh:mm"/"-hh:mm" for a fixed offset.
    const std::string& name() const;
    // The name the zone database knows it by ("UTC" for UTC); none for a fixed offset.
    std::optional<std::string_view> database_name() const;

    // The offset in force at a wall time; in a gap or a fold, the offset before the transition.
    std::optional<std::chrono::seconds> offset_at_wall(std::chrono::sys_seconds wall) const;
    // The offset in force at an instant.
    std::optional<std::chrono::seconds> offset_at(std::chrono::sys_seconds instant) const;

    // Two handles are equal when they name the same zone.
    bool operator==(const TimeZone& other) const;

    struct Data;

private:
    friend class ZoneCarrier;
    explicit TimeZone(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

// Signed whole minutes from a to b, truncated towards zero; 0 when either cannot be read.
std::int64_t minutes_between(const CivilDateTime& a, const CivilDateTime& b);

// The wall time `minutes` later (earlier when negative), no zone involved; the input unchanged
// when the result or the number of minutes lies outside the supported range.
CivilDateTime add_minutes(const CivilDateTime& t, std::int64_t minutes);

// The wall time in `target` of `t` read in `source`; the input unchanged without a source zone
// or when the instant lies outside the supported range.
CivilDateTime convert_zone(const CivilDateTime& t, const std::optional<TimeZone>& source,
                           const TimeZone& target);

// convert_zone from one zone into another for many wall times, as an expansion converts its
// occurrences: it keeps the offsets of the last periods of both zones it met, so times away from
// their transitions are carried without looking the zones up again. Gives what convert_zone gives.
class ZoneCarrier {
public:
    ZoneCarrier(std::optional<TimeZone> source, TimeZone target);

    CivilDateTime operator()(const CivilDateTime& t);

private:
    // Seconds since the epoch (UTC) from `begin` up to `end` during which `offset` holds.
    struct Period {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::int64_t offset = 0;
    };

    std::optional<TimeZone> source_;
    TimeZone target_;
    std::optional<Period> source_period_;
    std::optional<Period> target_period_;
};

// The instant of `t` read in `zone`; none outside the supported range.
std::optional<Instant> to_timestamp(const CivilDateTime& t, const TimeZone& zone);

// `t` moved by the exact span from `from` to `to` (seconds and nanoseconds, no zone); none when
// any of them cannot be read or the result lies outside the supported range.
std::optional<CivilDateTime> shift_by(const CivilDateTime& t, const CivilDateTime& from,
                                      const CivilDateTime& to);

// The last day an occurrence covers: the day before its end when it ends exactly at midnight
// after its start, otherwise the date of its end.
Date last_covered_date(const recurrence::Occurrence& occurrence);

// Small date helpers shared by the calendar modules.
bool is_valid(const Date& d);
bool is_valid(const CivilDateTime& t);
// The day `days` later; none outside years -9999 to 9999.
std::optional<Date> add_days(const Date& d, std::int64_t days);
// Monday = 0 … Sunday = 6; none for an invalid date.
std::optional<int> weekday(const Date& d);
std::uint8_t days_in_month(int year, int month);

} // namespace ostrel_calendar_model::time
