#include "ostrel_calendar_model/time.hpp"

#include "ostrel_calendar_model/event.hpp"

#include <algorithm>
#include <cstdlib>
#include <date/date.h>
#include <date/tz.h>
#include <exception>
#include <fmt/format.h>

namespace ostrel_calendar_model::time {

struct TimeZone::Data {
    const date::time_zone* zone = nullptr; // null for UTC and fixed offsets
    std::chrono::seconds fixed{0};
    std::string name;
};

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t ns_per_minute = 60 * ns_per_second;
constexpr std::int64_t ns_per_day = 86'400 * ns_per_second;
constexpr std::int64_t minute_span_limit = 10'518'456'960;

// A readable civil date-time as days since the epoch and nanoseconds of the day.
struct Split {
    std::int64_t days;
    std::int64_t ns_of_day;
};

std::optional<date::sys_days> to_days(const Date& d) {
    if (!is_valid(d))
        return std::nullopt;
    return date::sys_days(date::year(d.year) / date::month(d.month) / date::day(d.day));
}

std::optional<Date> from_days(date::sys_days days) {
    const date::year_month_day ymd{days};
    const int y = static_cast<int>(ymd.year());
    if (!ymd.ok() || y < min_year || y > max_year)
        return std::nullopt;
    return Date{static_cast<std::int16_t>(y), static_cast<std::uint8_t>(unsigned(ymd.month())),
                static_cast<std::uint8_t>(unsigned(ymd.day()))};
}

std::optional<Split> split(const CivilDateTime& t) {
    if (!is_valid(t))
        return std::nullopt;
    const auto days = to_days(t.date());
    const std::int64_t sod = (t.hour * 3600 + t.minute * 60 + t.second) * ns_per_second +
                             static_cast<std::int64_t>(t.nanosecond);
    return Split{days->time_since_epoch().count(), sod};
}

std::optional<CivilDateTime> join(std::int64_t days, std::int64_t ns_of_day) {
    const auto d = from_days(date::sys_days(date::days(days)));
    if (!d)
        return std::nullopt;
    const std::int64_t secs = ns_of_day / ns_per_second;
    return CivilDateTime{d->year,
                         d->month,
                         d->day,
                         static_cast<std::uint8_t>(secs / 3600),
                         static_cast<std::uint8_t>(secs / 60 % 60),
                         static_cast<std::uint8_t>(secs % 60),
                         static_cast<std::uint32_t>(ns_of_day % ns_per_second)};
}

// Whole seconds since the epoch of the wall time, read as if it were UTC, and its nanoseconds.
std::optional<std::pair<date::sys_seconds, std::uint32_t>> wall_seconds(const CivilDateTime& t) {
    const auto s = split(t);
    if (!s)
        return std::nullopt;
    return std::pair{date::sys_seconds(seconds(s->days * 86'400 + s->ns_of_day / ns_per_second)),
                     t.nanosecond};
}

std::optional<CivilDateTime> from_wall_seconds(date::sys_seconds wall, std::uint32_t ns) {
    const std::int64_t total = wall.time_since_epoch().count();
    std::int64_t days = total / 86'400;
    std::int64_t rest = total % 86'400;
    if (rest < 0) {
        rest += 86'400;
        --days;
    }
    return join(days, rest * ns_per_second + ns);
}

// The instant of a wall time under the gap-and-fold rule, still in whole seconds.
std::optional<date::sys_seconds> instant_of(const CivilDateTime& t, const TimeZone& zone) {
    const auto wall = wall_seconds(t);
    if (!wall)
        return std::nullopt;
    const auto offset = zone.offset_at_wall(wall->first);
    if (!offset)
        return std::nullopt;
    const date::sys_seconds at = wall->first - *offset;
    if (!from_wall_seconds(at, 0))
        return std::nullopt;
    return at;
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name == "UTC" || name == "Etc/UTC")
        return utc();
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (zone == nullptr)
        return std::nullopt;
    return TimeZone(std::make_shared<const Data>(Data{zone, seconds(0), std::string(name)}));
}

TimeZone TimeZone::utc() {
    static const auto data = std::make_shared<const Data>(Data{nullptr, seconds(0), "UTC"});
    return TimeZone(data);
}

std::optional<TimeZone> TimeZone::fixed(std::chrono::seconds offset) {
    if (offset.count() == 0)
        return utc();
    if (std::llabs(offset.count()) >= 86'400)
        return std::nullopt;
    const long long abs_s = std::llabs(offset.count());
    std::string name =
        fmt::format("{}{:02}:{:02}", offset.count() < 0 ? '-' : '+', abs_s / 3600, abs_s / 60 % 60);
    if (abs_s % 60 != 0)
        name += fmt::format(":{:02}", abs_s % 60);
    return TimeZone(std::make_shared<const Data>(Data{nullptr, offset, std::move(name)}));
}

const std::string& TimeZone::name() const {
    return data_->name;
}

std::optional<std::string_view> TimeZone::database_name() const {
    if (data_->zone == nullptr && data_->fixed.count() != 0)
        return std::nullopt;
    return std::string_view(data_->name);
}

bool TimeZone::operator==(const TimeZone& other) const {
    return data_->zone == other.data_->zone && data_->fixed == other.data_->fixed;
}

std::optional<std::chrono::seconds> TimeZone::offset_at_wall(std::chrono::sys_seconds wall) const {
    if (data_->zone == nullptr)
        return data_->fixed;
    try {
        const date::local_info info =
            data_->zone->get_info(date::local_seconds(wall.time_since_epoch()));
        // Unique, or the offset before a gap or a fold: `first` is the earlier period either way.
        return info.first.offset;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::chrono::seconds> TimeZone::offset_at(std::chrono::sys_seconds instant) const {
    if (data_->zone == nullptr)
        return data_->fixed;
    try {
        return data_->zone->get_info(instant).offset;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool is_valid(const Date& d) {
    return d.year >= min_year && d.year <= max_year && d.month >= 1 && d.month <= 12 &&
           d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

bool is_valid(const CivilDateTime& t) {
    return is_valid(t.date()) && t.hour < 24 && t.minute < 60 && t.second < 60 &&
           t.nanosecond < ns_per_second;
}

std::uint8_t days_in_month(int year, int month) {
    static constexpr std::uint8_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && date::year(year).is_leap())
        return 29;
    return lengths[month - 1];
}

std::optional<Date> add_days(const Date& d, std::int64_t days) {
    const auto start = to_days(d);
    // Far beyond the supported range either way; keeps the sum inside the library's days.
    if (!start || std::llabs(days) > 8'000'000)
        return std::nullopt;
    return from_days(*start + date::days(days));
}

std::optional<int> weekday(const Date& d) {
    const auto days = to_days(d);
    if (!days)
        return std::nullopt;
    return static_cast<int>(date::weekday(*days).iso_encoding()) - 1;
}

std::int64_t minutes_between(const CivilDateTime& a, const CivilDateTime& b) {
    const auto sa = split(a);
    const auto sb = split(b);
    if (!sa || !sb)
        return 0;
    std::int64_t secs = (sb->days - sa->days) * 86'400 +
                        (sb->ns_of_day / ns_per_second - sa->ns_of_day / ns_per_second);
    std::int64_t ns = sb->ns_of_day % ns_per_second - sa->ns_of_day % ns_per_second;
    // Give both parts one sign, so truncating the seconds truncates the whole difference.
    if (secs > 0 && ns < 0) {
        --secs;
        ns += ns_per_second;
    } else if (secs < 0 && ns > 0) {
        ++secs;
        ns -= ns_per_second;
    }
    return secs / 60;
}

CivilDateTime add_minutes(const CivilDateTime& t, std::int64_t minutes) {
    if (minutes == 0 || minutes > minute_span_limit || minutes < -minute_span_limit)
        return t;
    const auto s = split(t);
    if (!s)
        return t;
    std::int64_t days = s->days + minutes / 1440;
    std::int64_t tod = s->ns_of_day + (minutes % 1440) * ns_per_minute;
    if (tod < 0) {
        tod += ns_per_day;
        --days;
    } else if (tod >= ns_per_day) {
        tod -= ns_per_day;
        ++days;
    }
    return join(days, tod).value_or(t);
}

CivilDateTime convert_zone(const CivilDateTime& t, const std::optional<TimeZone>& source,
                           const TimeZone& target) {
    if (!source)
        return t;
    const auto at = instant_of(t, *source);
    if (!at)
        return t;
    const auto offset = target.offset_at(*at);
    if (!offset)
        return t;
    return from_wall_seconds(*at + *offset, t.nanosecond).value_or(t);
}

ZoneCarrier::ZoneCarrier(std::optional<TimeZone> source, TimeZone target)
    : source_(std::move(source)), target_(std::move(target)) {}

CivilDateTime ZoneCarrier::operator()(const CivilDateTime& t) {
    if (!source_)
        return t;
    // Near the ends of the supported range the full conversion decides.
    if (!is_valid(t) || t.year <= min_year || t.year >= max_year)
        return convert_zone(t, source_, target_);
    const std::int64_t sod = t.hour * 3'600 + t.minute * 60 + t.second;
    const std::int64_t wall =
        std::int64_t{to_days(t.date())->time_since_epoch().count()} * 86'400 + sod;
    const auto offset_of = [](const TimeZone& zone, const std::optional<Period>& period,
                              std::int64_t at) -> std::optional<std::int64_t> {
        if (zone.data_->zone == nullptr)
            return zone.data_->fixed.count();
        if (period && at >= period->begin && at < period->end)
            return period->offset;
        return std::nullopt;
    };
    // A wall time more than a day from both ends of a period is read with that period's offset
    // alone: no other period's wall times reach it, so it lies in no gap or fold.
    const auto period_of = [](const date::time_zone* zone, std::int64_t at,
                              std::int64_t margin) -> std::optional<Period> {
        try {
            const date::sys_info info = zone->get_info(date::sys_seconds(seconds(at)));
            const auto edge = [](date::sys_seconds s, std::int64_t by) {
                const std::int64_t v = s.time_since_epoch().count();
                constexpr std::int64_t far = std::int64_t{1} << 50;
                return std::clamp(v, -far, far) + by;
            };
            return Period{edge(info.begin, margin), edge(info.end, -margin), info.offset.count()};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    std::optional<std::int64_t> from_offset;
    if (source_->data_->zone == nullptr) {
        from_offset = source_->data_->fixed.count();
    } else if (source_period_ && wall - source_period_->offset >= source_period_->begin &&
               wall - source_period_->offset < source_period_->end) {
        from_offset = source_period_->offset;
    }
    if (!from_offset) {
        const CivilDateTime out = convert_zone(t, source_, target_);
        if (const auto offset = source_->offset_at_wall(date::sys_seconds(seconds(wall))))
            source_period_ = period_of(source_->data_->zone, wall - offset->count(), 86'400);
        if (target_.data_->zone != nullptr)
            if (const auto at = instant_of(t, *source_))
                target_period_ = period_of(target_.data_->zone, at->time_since_epoch().count(), 0);
        return out;
    }
    const std::int64_t at = wall - *from_offset;
    auto to_offset = offset_of(target_, target_period_, at);
    if (!to_offset) {
        target_period_ = period_of(target_.data_->zone, at, 0);
        to_offset = offset_of(target_, target_period_, at);
        if (!to_offset)
            return convert_zone(t, source_, target_);
    }
    const std::int64_t moved = sod + *to_offset - *from_offset;
    if (moved == sod)
        return t;
    if (moved < 0 || moved >= 86'400)
        return from_wall_seconds(date::sys_seconds(seconds(at + *to_offset)), t.nanosecond)
            .value_or(t);
    CivilDateTime out = t;
    out.hour = static_cast<std::uint8_t>(moved / 3'600);
    out.minute = static_cast<std::uint8_t>(moved / 60 % 60);
    out.second = static_cast<std::uint8_t>(moved % 60);
    return out;
}

std::optional<Instant> to_timestamp(const CivilDateTime& t, const TimeZone& zone) {
    const auto at = instant_of(t, zone);
    if (!at)
        return std::nullopt;
    return Instant{at->time_since_epoch().count(), t.nanosecond};
}

std::optional<CivilDateTime> shift_by(const CivilDateTime& t, const CivilDateTime& from,
                                      const CivilDateTime& to) {
    const auto st = split(t);
    const auto sf = split(from);
    const auto so = split(to);
    if (!st || !sf || !so)
        return std::nullopt;
    std::int64_t days = st->days + (so->days - sf->days);
    std::int64_t tod = st->ns_of_day + (so->ns_of_day - sf->ns_of_day);
    // Both nanosecond counts lie within one day, so one carry either way suffices.
    if (tod < 0) {
        tod += ns_per_day;
        --days;
    } else if (tod >= ns_per_day) {
        tod -= ns_per_day;
        ++days;
    }
    return join(days, tod);
}

Date last_covered_date(const recurrence::Occurrence& occurrence) {
    const CivilDateTime& start = occurrence.start;
    const CivilDateTime& end = occurrence.end;
    if (!(end > start))
        return end.date();
    if (end.hour != 0 || end.minute != 0 || end.second != 0 || end.nanosecond != 0)
        return end.date();
    return add_days(end.date(), -1).value_or(end.date());
}

} // namespace ostrel_calendar_model::time
