#include "ostrel_calendar_model/full_rule.hpp"

#include "ostrel_calendar_model/recurrence.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <date/date.h>
#include <fmt/format.h>
#include <libical/ical.h>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ostrel_calendar_model::full_rule {

namespace {

using recurrence::Frequency;
using recurrence::max_days;
using recurrence::max_weeks;
using recurrence::RecurrenceEnd;
using recurrence::RecurrenceRule;
using recurrence::RuleParts;
using time::CivilDateTime;
using time::Date;

constexpr const char* day_names[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
constexpr const char* frequency_names[] = {"DAILY",  "WEEKLY",   "MONTHLY", "YEARLY",
                                           "HOURLY", "MINUTELY", "SECONDLY"};

// Each value within [low, high], 0 only where allowed, and no more values than libical's list
// for that part has room for (`room` includes its end marker).
template <class T>
bool in_range(const std::vector<T>& values, int low, int high, bool zero, std::size_t room) {
    if (values.size() >= room)
        return false;
    return std::all_of(values.begin(), values.end(), [&](T v) {
        const int n = static_cast<int>(v);
        return n >= low && n <= high && (zero || n != 0);
    });
}

bool valid(const RuleParts& p) {
    if (p.by_day.size() >= ICAL_BY_DAY_SIZE ||
        !std::all_of(p.by_day.begin(), p.by_day.end(), [](const recurrence::NthWeekday& d) {
            return static_cast<int>(d.day) < 7 && d.nth >= -53 && d.nth <= 53;
        }))
        return false;
    return in_range(p.by_month_day, -31, 31, false, ICAL_BY_MONTHDAY_SIZE) &&
           in_range(p.by_month, 1, 12, false, ICAL_BY_MONTH_SIZE) &&
           in_range(p.by_year_day, -366, 366, false, ICAL_BY_YEARDAY_SIZE) &&
           in_range(p.by_week_no, -53, 53, false, ICAL_BY_WEEKNO_SIZE) &&
           in_range(p.by_hour, 0, 23, true, ICAL_BY_HOUR_SIZE) &&
           in_range(p.by_minute, 0, 59, true, ICAL_BY_MINUTE_SIZE) &&
           in_range(p.by_second, 0, 60, true, ICAL_BY_SECOND_SIZE) &&
           in_range(p.by_set_position, -366, 366, false, ICAL_BY_SETPOS_SIZE) &&
           static_cast<int>(p.first_day_of_week) < 7;
}

template <class T> void append_list(std::string& out, const char* name, const std::vector<T>& v) {
    if (v.empty())
        return;
    out += fmt::format(";{}=", name);
    for (std::size_t i = 0; i < v.size(); ++i)
        out += fmt::format("{}{}", i == 0 ? "" : ",", static_cast<int>(v[i]));
}

// A day number counted from the start (positive) or the end (negative) of a period.
template <class T> bool matches(const std::vector<T>& list, int value, int length) {
    return std::any_of(list.begin(), list.end(), [&](T v) {
        const int n = static_cast<int>(v);
        return n > 0 ? n == value : length + 1 + n == value;
    });
}

// False when no day of any kind of year passes the day filters: libical would search centuries
// for a rule like the 31st of February before it gives up. Ordinals and week numbers are not
// looked at, so a rule that passes may still never match; libical finds those quickly.
bool some_day_passes(const CivilDateTime& start, const RecurrenceRule& rule) {
    if (!rule.parts)
        return true;
    const RuleParts& p = *rule.parts;
    std::vector<std::int8_t> month_days = p.by_month_day;
    const bool day_given = !p.by_day.empty() || !p.by_month_day.empty() || !p.by_year_day.empty() ||
                           !p.by_week_no.empty();
    if (!day_given && (rule.frequency == Frequency::Monthly ||
                       (rule.frequency == Frequency::Yearly && !p.by_month.empty())))
        month_days = {static_cast<std::int8_t>(start.day)};
    for (int leap = 0; leap < 2; ++leap) {
        const int year = leap ? 2024 : 2023;
        const int year_length = leap ? 366 : 365;
        for (int first_weekday = 0; first_weekday < 7; ++first_weekday) {
            int month = 1;
            int month_day = 0;
            for (int day = 1; day <= year_length; ++day) {
                if (++month_day > time::days_in_month(year, month)) {
                    ++month;
                    month_day = 1;
                }
                const int weekday = (first_weekday + day - 1) % 7;
                if (!p.by_month.empty() &&
                    std::find(p.by_month.begin(), p.by_month.end(), month) == p.by_month.end())
                    continue;
                if (!month_days.empty() &&
                    !matches(month_days, month_day, time::days_in_month(year, month)))
                    continue;
                if (!p.by_year_day.empty() && !matches(p.by_year_day, day, year_length))
                    continue;
                if (!p.by_day.empty() &&
                    std::none_of(p.by_day.begin(), p.by_day.end(),
                                 [&](const auto& d) { return static_cast<int>(d.day) == weekday; }))
                    continue;
                return true;
            }
        }
    }
    return false;
}

std::int64_t modulo(std::int64_t a, std::int64_t n) {
    return (a % n + n) % n;
}

bool is_leap(std::int64_t year) {
    return modulo(year, 4) == 0 && (modulo(year, 100) != 0 || modulo(year, 400) == 0);
}

// Monday = 0 … Sunday = 6, for any year of the proleptic Gregorian calendar.
int weekday_of_new_year(std::int64_t year) {
    const std::int64_t y = year - 1;
    return static_cast<int>(
        modulo(modulo(1 + 5 * modulo(y, 4) + 4 * modulo(y, 100) + 6 * modulo(y, 400), 7) + 6, 7));
}

struct DayOfPeriod {
    int month;
    int month_day;
    int month_length;
    int year_day;
    int year_length;
    int weekday;
};

// Whether the day belongs to the day set of a monthly or yearly rule's period.
bool in_day_set(const RuleParts& p, Frequency frequency, const CivilDateTime& start,
                const DayOfPeriod& d) {
    const bool by_month = !p.by_month.empty();
    if (by_month && std::find(p.by_month.begin(), p.by_month.end(), d.month) == p.by_month.end())
        return false;
    if (!p.by_year_day.empty() && !matches(p.by_year_day, d.year_day, d.year_length))
        return false;
    if (!p.by_month_day.empty() && !matches(p.by_month_day, d.month_day, d.month_length))
        return false;
    if (!p.by_day.empty()) {
        // Ordinals count within the month for monthly rules and yearly rules with months.
        const bool in_month = frequency == Frequency::Monthly || by_month;
        const int day = in_month ? d.month_day : d.year_day;
        const int length = in_month ? d.month_length : d.year_length;
        const int nth = (day - 1) / 7 + 1;
        const int nth_from_end = -((length - day) / 7 + 1);
        if (std::none_of(p.by_day.begin(), p.by_day.end(), [&](const recurrence::NthWeekday& w) {
                return static_cast<int>(w.day) == d.weekday &&
                       (w.nth == 0 || w.nth == nth || w.nth == nth_from_end);
            }))
            return false;
        return true;
    }
    if (!p.by_month_day.empty() || !p.by_year_day.empty())
        return true;
    // Without day parts the start's day is meant, and for yearly rules without months its month.
    if (frequency == Frequency::Yearly && !by_month && d.month != start.month)
        return false;
    return d.month_day == start.day;
}

// False when no month (or year) the rule visits has a day set that its set positions can pick
// from: libical searches centuries for such rules before it gives up, while the walk would have
// stopped after its candidates. Week numbers are not looked at.
bool some_period_matches(const CivilDateTime& start, const RecurrenceRule& rule) {
    if (!rule.parts || !rule.parts->by_week_no.empty() ||
        (rule.frequency != Frequency::Monthly && rule.frequency != Frequency::Yearly))
        return true;
    const RuleParts& p = *rule.parts;
    const auto size_or_one = [](std::size_t n) { return n == 0 ? std::uint64_t{1} : n; };
    const std::uint64_t times = size_or_one(p.by_hour.size()) * size_or_one(p.by_minute.size()) *
                                size_or_one(p.by_second.size());
    const auto picks = [&](std::uint64_t days) {
        return days > 0 &&
               (p.by_set_position.empty() ||
                std::any_of(
                    p.by_set_position.begin(), p.by_set_position.end(), [&](std::int16_t pos) {
                        return static_cast<std::uint64_t>(pos < 0 ? -pos : pos) <= days * times;
                    }));
    };
    const std::int64_t interval = std::clamp<std::int64_t>(rule.interval, 1, 32'767);
    // Periods visited: the calendar repeats after 400 years; kinds of year are its length and
    // the weekday it starts on.
    bool seen[12][2][7] = {};
    const bool monthly = rule.frequency == Frequency::Monthly;
    const std::int64_t visits = monthly ? 4'800 : 400;
    for (std::int64_t k = 0; k < visits; ++k) {
        const std::int64_t months =
            std::int64_t{start.year} * 12 + (start.month - 1) + (monthly ? k * interval : 0);
        const std::int64_t year = monthly ? months / 12 - (modulo(months, 12) != 0 && months < 0)
                                          : start.year + k * interval;
        const int only_month = monthly ? static_cast<int>(modulo(months, 12)) + 1 : 0;
        const bool leap = is_leap(year);
        const int new_year = weekday_of_new_year(year);
        bool& was_seen = seen[monthly ? only_month - 1 : 0][leap][new_year];
        if (was_seen)
            continue;
        was_seen = true;
        std::uint64_t in_set = 0;
        int year_day = 0;
        const int year_length = leap ? 366 : 365;
        for (int month = 1; month <= 12; ++month) {
            const int length = time::days_in_month(leap ? 2024 : 2023, month);
            for (int day = 1; day <= length; ++day) {
                ++year_day;
                if (monthly && month != only_month)
                    continue;
                const DayOfPeriod d{month,    day,         length,
                                    year_day, year_length, (new_year + year_day - 1) % 7};
                if (in_day_set(p, rule.frequency, start, d))
                    ++in_set;
            }
        }
        if (picks(in_set))
            return true;
    }
    return false;
}

// The start moved by `periods` of the rule's frequency; none beyond the supported range.
std::optional<CivilDateTime> after_periods(const CivilDateTime& start, Frequency frequency,
                                           std::uint64_t periods) {
    constexpr std::uint64_t year_span = 20'000;
    const auto days = [&](std::uint64_t n) -> std::optional<CivilDateTime> {
        if (n > max_days)
            return std::nullopt;
        const auto d = time::add_days(start.date(), static_cast<std::int64_t>(n));
        if (!d)
            return std::nullopt;
        CivilDateTime out = start;
        out.year = d->year;
        out.month = d->month;
        out.day = d->day;
        return out;
    };
    // A bound only: late in the month reached is late enough.
    const auto months = [&](std::uint64_t n) -> std::optional<CivilDateTime> {
        if (n > 12 * year_span)
            return std::nullopt;
        const std::int64_t total =
            std::int64_t{start.year} * 12 + (start.month - 1) + static_cast<std::int64_t>(n);
        if (total / 12 > time::max_year)
            return std::nullopt;
        return CivilDateTime{static_cast<std::int16_t>(total / 12),
                             static_cast<std::uint8_t>(total % 12 + 1),
                             28,
                             23,
                             59,
                             59,
                             0};
    };
    switch (frequency) {
    case Frequency::Secondly:
        return days(periods / 86'400 + 1);
    case Frequency::Minutely:
        return days(periods / 1'440 + 1);
    case Frequency::Hourly:
        return days(periods / 24 + 1);
    case Frequency::Daily:
        return days(periods);
    case Frequency::Weekly:
        return periods > max_weeks ? std::nullopt : days(7 * periods);
    case Frequency::Monthly:
        return months(periods);
    case Frequency::Yearly:
        return months(12 * std::min(periods, year_span + 1));
    }
    return std::nullopt;
}

// The rule as an iCalendar RRULE value without COUNT, up to `until` (a floating time); none when
// a part holds a value iCalendar does not allow.
std::optional<std::string> rrule_text(const RecurrenceRule& rule, const CivilDateTime& until) {
    const auto frequency = static_cast<std::size_t>(rule.frequency);
    if (frequency >= std::size(frequency_names) || (rule.parts && !valid(*rule.parts)))
        return std::nullopt;
    std::string out = fmt::format("FREQ={};INTERVAL={}", frequency_names[frequency],
                                  std::clamp<std::uint32_t>(rule.interval, 1, 32'767));
    if (rule.parts) {
        const RuleParts& p = *rule.parts;
        out += fmt::format(";WKST={}", day_names[static_cast<int>(p.first_day_of_week)]);
        if (!p.by_day.empty()) {
            out += ";BYDAY=";
            for (std::size_t i = 0; i < p.by_day.size(); ++i) {
                const auto& d = p.by_day[i];
                out += fmt::format("{}{}{}", i == 0 ? "" : ",",
                                   d.nth == 0 ? std::string() : fmt::format("{}", d.nth),
                                   day_names[static_cast<int>(d.day)]);
            }
        }
        append_list(out, "BYMONTHDAY", p.by_month_day);
        append_list(out, "BYMONTH", p.by_month);
        append_list(out, "BYYEARDAY", p.by_year_day);
        append_list(out, "BYWEEKNO", p.by_week_no);
        append_list(out, "BYHOUR", p.by_hour);
        append_list(out, "BYMINUTE", p.by_minute);
        append_list(out, "BYSECOND", p.by_second);
        append_list(out, "BYSETPOS", p.by_set_position);
    } else if ((rule.weekdays & 0x7f) != 0) {
        out += ";BYDAY=";
        bool first = true;
        for (const auto day : recurrence::weekdays_from_mask(rule.weekdays)) {
            out += fmt::format("{}{}", first ? "" : ",", day_names[static_cast<int>(day)]);
            first = false;
        }
    }
    out += fmt::format(";UNTIL={:04}{:02}{:02}T{:02}{:02}{:02}", until.year, until.month, until.day,
                       until.hour, until.minute, until.second);
    return out;
}

int month_length(bool leap, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[month - 1] + (leap && month == 2 ? 1 : 0);
}

// The day of the year of the first of `month`.
int first_year_day(bool leap, int month) {
    static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return before[month - 1] + (leap && month > 2 ? 1 : 0) + 1;
}

// One month (or a whole year for yearly rules) of a rule `jumps` holds: its days in the rule's
// day set, as days of the year, ascending, then picked by the set positions.
class Periods {
public:
    Periods(const CivilDateTime& start, const RecurrenceRule& rule)
        : start_(start), parts_(*rule.parts), frequency_(rule.frequency) {
        counts_.fill(-1);
        years_.fill(-1);
        // libical keeps a yearly rule's month days to the start's month unless months are
        // given; weekday ordinals still count within the year then.
        if (frequency_ == Frequency::Yearly && parts_.by_month.empty() &&
            !parts_.by_month_day.empty())
            only_month_ = start.month;
    }

    // `month` 0 is the whole year.
    const std::vector<int>& days(std::int64_t year, int month) {
        days_.clear();
        const bool leap = is_leap(year);
        const int new_year = weekday_of_new_year(year);
        const int year_length = leap ? 366 : 365;
        for (int m = month == 0 ? 1 : month; m <= (month == 0 ? 12 : month); ++m) {
            if (!in_months(m))
                continue;
            const int length = time::days_in_month(leap ? 2024 : 2023, m);
            const int first = first_year_day(leap, m);
            for (int d = 1; d <= length; ++d) {
                const int year_day = first + d - 1;
                const DayOfPeriod day{m,        d,           length,
                                      year_day, year_length, (new_year + year_day - 1) % 7};
                if (in_day_set(parts_, frequency_, start_, day))
                    days_.push_back(year_day);
            }
        }
        if (parts_.by_set_position.empty())
            return days_;
        picked_.clear();
        const auto n = static_cast<int>(days_.size());
        for (const std::int16_t position : parts_.by_set_position) {
            const int i = position > 0 ? position - 1 : n + position;
            if (i >= 0 && i < n)
                picked_.push_back(days_[static_cast<std::size_t>(i)]);
        }
        std::sort(picked_.begin(), picked_.end());
        picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
        return picked_;
    }

    // How many days `days` gives; a month's days depend only on its length and the weekday of
    // its first, a year's on its length and the weekday of its first day.
    int count(std::int64_t year, int month) {
        const bool leap = is_leap(year);
        const int new_year = weekday_of_new_year(year);
        return count(year, month, leap,
                     month == 0 ? new_year : (new_year + first_year_day(leap, month) - 1) % 7);
    }

    // The same, with the leap year and the weekday of the period's first day known.
    int count(std::int64_t year, int month, bool leap, int first_weekday) {
        if (month != 0 && !in_months(month))
            return 0;
        std::size_t key =
            static_cast<std::size_t>(leap) * 7 + static_cast<std::size_t>(first_weekday);
        if (month != 0)
            key = 14 + static_cast<std::size_t>(month_length(leap, month) - 28) * 7 +
                  static_cast<std::size_t>(first_weekday);
        if (counts_[key] < 0) {
            const auto quick = by_masks(leap, month, first_weekday);
            counts_[key] = static_cast<std::int16_t>(quick ? *quick : days(year, month).size());
        }
        return counts_[key];
    }

    // The count of the months `first`, `first + step`, … up to December of a year starting on
    // weekday `new_year`.
    std::uint64_t year_of_months(std::int64_t year, int first, int step, bool leap, int new_year) {
        std::int64_t& memo =
            years_[static_cast<std::size_t>(leap) * 7 + static_cast<std::size_t>(new_year)];
        if (memo < 0) {
            memo = 0;
            for (int m = first; m <= 12; m += step)
                memo += count(year, m, leap, (new_year + first_year_day(leap, m) - 1) % 7);
        }
        return static_cast<std::uint64_t>(memo);
    }

private:
    // The days of a month of `length` days whose first is `first_weekday`, as bits 1 to 31, where
    // weekday ordinals count within the month.
    std::uint32_t month_mask(int length, int first_weekday) const {
        std::uint32_t month_days = 0;
        if (!parts_.by_month_day.empty()) {
            for (const std::int8_t v : parts_.by_month_day) {
                const int d = v > 0 ? v : length + 1 + v;
                if (d >= 1 && d <= length)
                    month_days |= 1u << d;
            }
        } else if (parts_.by_day.empty()) {
            month_days = start_.day <= length ? 1u << start_.day : 0;
        } else {
            month_days = ~0u;
        }
        if (parts_.by_day.empty())
            return month_days;
        std::uint32_t weekdays = 0;
        for (const recurrence::NthWeekday& w : parts_.by_day) {
            const int first = 1 + (static_cast<int>(w.day) - first_weekday + 7) % 7;
            const int last = first + 7 * ((length - first) / 7);
            if (w.nth == 0) {
                for (int d = first; d <= length; d += 7)
                    weekdays |= 1u << d;
            } else {
                const int d = w.nth > 0 ? first + 7 * (w.nth - 1) : last + 7 * (w.nth + 1);
                if (d >= 1 && d <= length)
                    weekdays |= 1u << d;
            }
        }
        return month_days & weekdays;
    }

    // The count of `days` worked out on bit masks where the day set is made of whole months
    // with ordinals counted within them; none otherwise.
    std::optional<std::size_t> by_masks(bool leap, int month, int first_weekday) const {
        const auto picked = [&](int n) -> std::size_t {
            if (parts_.by_set_position.empty())
                return static_cast<std::size_t>(n);
            std::uint64_t at = 0;
            for (const std::int16_t position : parts_.by_set_position) {
                const int i = position > 0 ? position - 1 : n + position;
                if (i >= 0 && i < n)
                    at |= std::uint64_t{1} << i;
            }
            return static_cast<std::size_t>(std::popcount(at));
        };
        if (month != 0)
            return picked(std::popcount(month_mask(month_length(leap, month), first_weekday)));
        if (parts_.by_month.empty() || !parts_.by_set_position.empty())
            return std::nullopt;
        int n = 0;
        for (const std::uint8_t m : parts_.by_month)
            n += std::popcount(month_mask(month_length(leap, m),
                                          (first_weekday + first_year_day(leap, m) - 1) % 7));
        return static_cast<std::size_t>(n);
    }

    bool in_months(int month) const {
        if (only_month_ != 0)
            return month == only_month_;
        return parts_.by_month.empty() || std::find(parts_.by_month.begin(), parts_.by_month.end(),
                                                    month) != parts_.by_month.end();
    }

    CivilDateTime start_;
    const RuleParts& parts_;
    Frequency frequency_;
    int only_month_ = 0;
    std::vector<int> days_;
    std::vector<int> picked_;
    // Years by length and weekday of the first day, then months by length and weekday.
    std::array<std::int16_t, 14 + 28> counts_{};
    // Whole years of months by length and the weekday of their first day; one set of months
    // per walk.
    std::array<std::int64_t, 14> years_{};
};

// The start's time on day `year_day` of `year`.
CivilDateTime on_year_day(const CivilDateTime& start, std::int64_t year, int year_day) {
    const bool leap = is_leap(year);
    int month = 12;
    while (first_year_day(leap, month) > year_day)
        --month;
    CivilDateTime out = start;
    out.year = static_cast<std::int16_t>(year);
    out.month = static_cast<std::uint8_t>(month);
    out.day = static_cast<std::uint8_t>(year_day - first_year_day(leap, month) + 1);
    return out;
}

// The last moment `occurrences` may give, and whether the walk's bound set it.
struct Cap {
    CivilDateTime at;
    bool cut = false;
};

Cap cap_of(const CivilDateTime& start, const RecurrenceRule& rule, const CivilDateTime& through) {
    CivilDateTime last = through;
    if (rule.end.kind == RecurrenceEnd::Kind::Until)
        last = std::min(last, rule.end.until);
    const std::uint64_t interval = rule.interval == 0 ? 1 : rule.interval;
    const auto bound =
        after_periods(start, rule.frequency, std::uint64_t{recurrence::candidate_limit} * interval);
    const bool cut = bound && *bound < last;
    return {cut ? *bound : last, cut};
}

// Whether libical would give more than the start.
bool expands(const CivilDateTime& start, const RecurrenceRule& rule, const CivilDateTime& last) {
    return time::is_valid(start) && start.year >= 1 && start < last &&
           some_day_passes(start, rule) && some_period_matches(start, rule);
}

struct IteratorFree {
    void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};

std::int64_t day_number(const Date& d) {
    return date::sys_days(date::year(d.year) / date::month(d.month) / date::day(d.day))
        .time_since_epoch()
        .count();
}

// `occurrences_from` for daily and weekly rules on plain weekdays: periods are days, or weeks
// from the rule's week start, `interval` apart from the start's one.
Tail on_weekdays(const CivilDateTime& start, const RecurrenceRule& rule, const Date& from,
                 const CivilDateTime& cap, std::uint32_t limit) {
    Tail out;
    const int first_weekday = *time::weekday(start.date());
    std::uint8_t mask = 0;
    for (const recurrence::NthWeekday& d : rule.parts->by_day)
        mask |= static_cast<std::uint8_t>(1u << static_cast<int>(d.day));
    const bool weekly = rule.frequency == Frequency::Weekly;
    // Without weekdays a weekly rule keeps the start's, a daily one every day.
    if (mask == 0)
        mask = weekly ? static_cast<std::uint8_t>(1u << first_weekday) : 0x7f;
    const std::int64_t interval = std::clamp<std::uint32_t>(rule.interval, 1, 32'767);
    const std::int64_t span = weekly ? 7 : 1;
    const std::int64_t step = span * interval;
    // Days are counted from the start's; period k begins on day `opening + k * step`.
    const std::int64_t opening =
        weekly ? -modulo(first_weekday - static_cast<int>(rule.parts->first_day_of_week), 7) : 0;
    const std::int64_t start_day = day_number(start.date());
    const std::int64_t cap_day = day_number(cap.date()) - start_day;
    const auto hits = [&](std::int64_t day) {
        return (mask >> modulo(first_weekday + day, 7) & 1) != 0;
    };
    const auto at_day = [&](std::int64_t day) -> std::optional<CivilDateTime> {
        const auto d = time::add_days(start.date(), day);
        if (!d)
            return std::nullopt;
        CivilDateTime t = start;
        t.year = d->year;
        t.month = d->month;
        t.day = d->day;
        return t;
    };
    std::int64_t skip = 0;
    if (start.date() < from) {
        const std::int64_t ahead = day_number(from) - start_day - opening - span + 1;
        skip = ahead > 0 ? (ahead + step - 1) / step : 0;
    }
    std::uint64_t taken = 1; // the start
    // Counts the days of period k after the start and up to the cap.
    const auto count_days = [&](std::int64_t k) {
        for (std::int64_t day = opening + k * step; day < opening + k * step + span; ++day) {
            if (day <= 0 || day > cap_day || !hits(day))
                continue;
            const auto t = at_day(day);
            taken += t && start < *t && !(cap < *t) ? 1 : 0;
        }
    };
    if (skip > 0) {
        count_days(0);
        // Periods 1 to `whole` - 1 end before the cap's day; the one after them holds it.
        const std::int64_t whole = std::min(skip, (cap_day - opening - span) / step + 1);
        if (whole > 1) {
            if (weekly) {
                taken += static_cast<std::uint64_t>(whole - 1) *
                         static_cast<std::uint64_t>(std::popcount(mask));
            } else {
                // The weekday of day k * interval repeats every seven periods.
                for (std::int64_t r = 0; r < 7; ++r) {
                    const std::int64_t first = r == 0 ? 7 : r;
                    if (first < whole && hits(r * interval))
                        taken += static_cast<std::uint64_t>((whole - 1 - first) / 7 + 1);
                }
            }
        }
        if (whole >= 1 && whole < skip)
            count_days(whole);
    } else {
        out.at.push_back(start);
    }
    for (std::int64_t k = skip; taken < limit; ++k) {
        const std::int64_t opens = opening + k * step;
        if (opens > cap_day)
            break;
        bool more = true;
        for (std::int64_t day = std::max<std::int64_t>(opens, 1); day < opens + span; ++day) {
            if (!hits(day))
                continue;
            const auto t = at_day(day);
            if (!t || cap < *t || taken >= limit) {
                more = false;
                break;
            }
            out.at.push_back(*t);
            ++taken;
        }
        if (!more)
            break;
    }
    out.before = static_cast<std::uint32_t>(std::min<std::uint64_t>(taken - out.at.size(), limit));
    return out;
}

// The week of `d` counted from `week_start` as RFC 5545 numbers them (week 1 is the first with
// at least four days of its year) matches one of `weeks`. libical gives every year that begins
// on a Wednesday a week 53, so its dates are checked against this.
bool in_numbered_week(const Date& d, const std::vector<std::int8_t>& weeks,
                      recurrence::Weekday week_start) {
    // The year that holds a week's fourth day owns it; the week's number within that year.
    const auto week_of = [&](const Date& day) -> std::optional<std::pair<int, int>> {
        const auto w = time::weekday(day);
        if (!w)
            return std::nullopt;
        const auto middle = time::add_days(day, 3 - modulo(*w - static_cast<int>(week_start), 7));
        if (!middle)
            return std::nullopt;
        const Date new_year{middle->year, 1, 1};
        return std::pair{int{middle->year},
                         static_cast<int>((day_number(*middle) - day_number(new_year)) / 7 + 1)};
    };
    const auto week = week_of(d);
    // The week that holds 28 December is the last one of its year.
    const auto last = week ? week_of(Date{static_cast<std::int16_t>(week->first), 12, 28})
                           : std::nullopt;
    return last && matches(weeks, week->second, last->second);
}

// Yearly rules whose days are named by week numbers, on plain weekdays. libical numbers weeks as
// if they all began on Monday, so under another week start it misses days of the weeks asked for;
// these are computed here instead, year by year from the start's.
bool numbered_weeks(const RecurrenceRule& rule) {
    if (!rule.parts || rule.frequency != Frequency::Yearly || rule.parts->by_week_no.empty())
        return false;
    const RuleParts& p = *rule.parts;
    // An ordinal weekday beside week numbers is not allowed; libical's reading of it stays.
    return valid(p) && std::all_of(p.by_day.begin(), p.by_day.end(),
                                   [](const recurrence::NthWeekday& d) { return d.nth == 0; });
}

// The occurrences of one year of a `numbered_weeks` rule: the days of the calendar year that lie
// in the weeks named (each week numbered within the year that holds its fourth day) and pass the
// other day parts, each at every time of day the rule gives, then picked by the set positions.
class NumberedWeeks {
public:
    NumberedWeeks(const CivilDateTime& start, const RuleParts& parts)
        : start_(start), parts_(parts) {
        const auto or_start = [](std::vector<std::uint8_t> values, int own, int high) {
            if (values.empty())
                values.push_back(static_cast<std::uint8_t>(own));
            std::erase_if(values, [&](std::uint8_t v) { return v > high; });
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
            return values;
        };
        const auto hours = or_start(parts.by_hour, start.hour, 23);
        const auto minutes = or_start(parts.by_minute, start.minute, 59);
        const auto seconds = or_start(parts.by_second, start.second, 59);
        for (const int h : hours)
            for (const int m : minutes)
                for (const int s : seconds)
                    times_.push_back(h * 3'600 + m * 60 + s);
        start_weekday_ = *time::weekday(start.date());
    }

    // How many occurrences the whole year holds.
    std::uint64_t size(std::int64_t year) {
        const std::uint64_t n = days(year).size() * times_.size();
        return parts_.by_set_position.empty() ? n : picked(n).size();
    }

    // Gives `keep` the year's occurrences after the start, ascending, while it returns true;
    // false when it stopped.
    template <class Keep> bool each(std::int64_t year, Keep&& keep) {
        const std::vector<int>& in_year = days(year);
        const std::size_t per_day = times_.size();
        if (!parts_.by_set_position.empty()) {
            for (const std::uint64_t i : picked(in_year.size() * per_day)) {
                const CivilDateTime t = at(year, in_year[i / per_day], times_[i % per_day]);
                if (start_ < t && !keep(t))
                    return false;
            }
            return true;
        }
        auto day = in_year.begin();
        if (year == start_.year) {
            // Straight to the start's day, and on it to the times after the start's.
            day = std::lower_bound(in_year.begin(), in_year.end(),
                                   first_year_day(is_leap(year), start_.month) + start_.day - 1);
        }
        for (; day != in_year.end(); ++day) {
            auto time = times_.begin();
            if (year == start_.year &&
                *day == first_year_day(is_leap(year), start_.month) + start_.day - 1)
                time = std::upper_bound(times_.begin(), times_.end(),
                                        start_.hour * 3'600 + start_.minute * 60 + start_.second);
            for (; time != times_.end(); ++time)
                if (!keep(at(year, *day, *time)))
                    return false;
        }
        return true;
    }

private:
    // The days of the year in the set, as days of the year, ascending. They depend only on the
    // weekday the year begins on and whether it and the years beside it are leap years.
    const std::vector<int>& days(std::int64_t year) {
        const int new_year = weekday_of_new_year(year);
        const std::size_t kind = static_cast<std::size_t>(new_year) * 8 +
                                 (is_leap(year - 1) ? 4 : 0) + (is_leap(year) ? 2 : 0) +
                                 (is_leap(year + 1) ? 1 : 0);
        std::optional<std::vector<int>>& known = kinds_[kind];
        if (!known)
            known = compute(year, new_year);
        return *known;
    }

    std::vector<int> compute(std::int64_t year, int new_year) const {
        // Days are counted from 1 January of `year` as day 0.
        const int week_start = static_cast<int>(parts_.first_day_of_week);
        // Week 1 is the one that holds 4 January; it begins on the week start on or before it.
        const auto first_week = [&](int new_year_day) {
            const int fourth = new_year_day + 3;
            return fourth - static_cast<int>(modulo(new_year + fourth - week_start, 7));
        };
        const int length = is_leap(year) ? 366 : 365;
        const int before_length = is_leap(year - 1) ? 366 : 365;
        const int after_length = is_leap(year + 1) ? 366 : 365;
        const int weeks_before = first_week(-before_length);
        const int weeks_now = first_week(0);
        const int weeks_next = first_week(length);
        const int weeks_later = first_week(length + after_length);
        const bool day_given =
            !parts_.by_day.empty() || !parts_.by_month_day.empty() || !parts_.by_year_day.empty();
        std::vector<int> out;
        int month = 1;
        int month_day = 0;
        const bool leap = is_leap(year);
        for (int d = 0; d < length; ++d) {
            if (++month_day > month_length(leap, month)) {
                ++month;
                month_day = 1;
            }
            // The week's number in the year that holds its fourth day, and that year's count.
            int opens = weeks_now;
            int count = (weeks_next - weeks_now) / 7;
            if (d < weeks_now) {
                opens = weeks_before;
                count = (weeks_now - weeks_before) / 7;
            } else if (d >= weeks_next) {
                opens = weeks_next;
                count = (weeks_later - weeks_next) / 7;
            }
            if (!matches(parts_.by_week_no, (d - opens) / 7 + 1, count))
                continue;
            const int weekday = (new_year + d) % 7;
            if (!parts_.by_month.empty() &&
                std::find(parts_.by_month.begin(), parts_.by_month.end(), month) ==
                    parts_.by_month.end())
                continue;
            if (!parts_.by_year_day.empty() && !matches(parts_.by_year_day, d + 1, length))
                continue;
            if (!parts_.by_month_day.empty() &&
                !matches(parts_.by_month_day, month_day, month_length(leap, month)))
                continue;
            if (!parts_.by_day.empty() &&
                std::none_of(parts_.by_day.begin(), parts_.by_day.end(),
                             [&](const auto& w) { return static_cast<int>(w.day) == weekday; }))
                continue;
            // Without day parts the week keeps the start's weekday.
            if (!day_given && weekday != start_weekday_)
                continue;
            out.push_back(d + 1);
        }
        return out;
    }

    // The places of the set positions among `n` occurrences, ascending and once each.
    const std::vector<std::uint64_t>& picked(std::uint64_t n) {
        picked_.clear();
        for (const std::int16_t position : parts_.by_set_position) {
            const std::int64_t i =
                position > 0 ? position - 1 : static_cast<std::int64_t>(n) + position;
            if (i >= 0 && static_cast<std::uint64_t>(i) < n)
                picked_.push_back(static_cast<std::uint64_t>(i));
        }
        std::sort(picked_.begin(), picked_.end());
        picked_.erase(std::unique(picked_.begin(), picked_.end()), picked_.end());
        return picked_;
    }

    CivilDateTime at(std::int64_t year, int year_day, int second_of_day) const {
        CivilDateTime t = on_year_day(start_, year, year_day);
        t.hour = static_cast<std::uint8_t>(second_of_day / 3'600);
        t.minute = static_cast<std::uint8_t>(second_of_day / 60 % 60);
        t.second = static_cast<std::uint8_t>(second_of_day % 60);
        return t;
    }

    CivilDateTime start_;
    const RuleParts& parts_;
    int start_weekday_ = 0;
    std::vector<int> times_; // seconds of the day, ascending
    std::array<std::optional<std::vector<int>>, 56> kinds_;
    std::vector<std::uint64_t> picked_;
};

// `occurrences_from` for a `numbered_weeks` rule: the years before `from`'s are only counted.
Tail in_numbered_weeks(const CivilDateTime& start, const RecurrenceRule& rule, const Date& from,
                       const CivilDateTime& cap, std::uint32_t limit) {
    Tail out;
    NumberedWeeks weeks(start, *rule.parts);
    const std::int64_t interval = std::clamp<std::uint32_t>(rule.interval, 1, 32'767);
    std::int64_t skip = 0;
    if (start.date() < from)
        skip = (from.year - start.year + interval - 1) / interval;
    std::uint64_t taken = 1; // the start
    if (skip == 0)
        out.at.push_back(start);
    for (std::int64_t k = 0; taken < limit; ++k) {
        const std::int64_t year = start.year + k * interval;
        if (year > cap.year || year > time::max_year)
            break;
        if (k < skip && year != start.year && year != cap.year) {
            taken += weeks.size(year);
            continue;
        }
        const bool counted = k < skip;
        const bool more = weeks.each(year, [&](const CivilDateTime& t) {
            if (cap < t || taken >= limit)
                return false;
            if (!counted)
                out.at.push_back(t);
            ++taken;
            return true;
        });
        if (!more)
            break;
    }
    out.before = static_cast<std::uint32_t>(std::min<std::uint64_t>(taken - out.at.size(), limit));
    return out;
}

} // namespace

bool needed(const RecurrenceRule& rule) {
    return rule.parts.has_value() || rule.frequency > Frequency::Yearly;
}

Dates occurrences(const CivilDateTime& start, const RecurrenceRule& rule,
                  const CivilDateTime& through, std::uint32_t limit) {
    Dates out;
    if (limit == 0)
        return out;
    out.at.push_back(start);
    CivilDateTime last = through;
    if (rule.end.kind == RecurrenceEnd::Kind::Until)
        last = std::min(last, rule.end.until);
    out.complete = true;
    if (numbered_weeks(rule)) {
        if (!time::is_valid(start) || start.year < 1 || !(start < last))
            return out;
        const auto [cap, cut] = cap_of(start, rule, through);
        out.at = in_numbered_weeks(start, rule, start.date(), cap, limit).at;
        out.complete = !cut && out.at.size() < limit;
        return out;
    }
    // libical's years; it cannot compute others.
    if (!expands(start, rule, last))
        return out;
    const auto [cap, cut] = cap_of(start, rule, through);
    const auto text = rrule_text(rule, cap);
    if (!text)
        return out;
    struct icalrecurrencetype parsed = icalrecurrencetype_from_string(text->c_str());
    if (parsed.freq == ICAL_NO_RECURRENCE)
        return out;
    struct icaltimetype dtstart = icaltime_null_time();
    dtstart.year = start.year;
    dtstart.month = start.month;
    dtstart.day = start.day;
    dtstart.hour = start.hour;
    dtstart.minute = start.minute;
    dtstart.second = start.second;
    const std::unique_ptr<icalrecur_iterator, IteratorFree> it(
        icalrecur_iterator_new(parsed, dtstart));
    if (!it)
        return out;
    while (out.at.size() < limit) {
        const struct icaltimetype next = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(next)) {
            out.complete = !cut;
            return out;
        }
        if (next.second > 59 || next.year > time::max_year)
            continue;
        const CivilDateTime t{static_cast<std::int16_t>(next.year),
                              static_cast<std::uint8_t>(next.month),
                              static_cast<std::uint8_t>(next.day),
                              static_cast<std::uint8_t>(next.hour),
                              static_cast<std::uint8_t>(next.minute),
                              static_cast<std::uint8_t>(next.second),
                              start.nanosecond};
        if (cap < t) {
            out.complete = !cut;
            return out;
        }
        if (rule.parts && !rule.parts->by_week_no.empty() &&
            !in_numbered_week(t.date(), rule.parts->by_week_no, rule.parts->first_day_of_week))
            continue;
        if (out.at.back() < t)
            out.at.push_back(t);
    }
    out.complete = false;
    return out;
}

bool over_before(const CivilDateTime& start, const RecurrenceRule& rule, const Date& from) {
    const CivilDateTime opens = CivilDateTime::at(from);
    const CivilDateTime never{time::max_year, 12, 31, 23, 59, 59, 999'999'999};
    return start < opens && cap_of(start, rule, never).at < opens;
}

bool jumps(const RecurrenceRule& rule) {
    if (numbered_weeks(rule))
        return true;
    if (!rule.parts || rule.frequency > Frequency::Yearly)
        return false;
    const RuleParts& p = *rule.parts;
    if (rule.frequency == Frequency::Daily || rule.frequency == Frequency::Weekly) {
        RuleParts days_only;
        days_only.by_day = p.by_day;
        days_only.first_day_of_week = p.first_day_of_week;
        if (p != days_only ||
            std::any_of(p.by_day.begin(), p.by_day.end(), [](const auto& d) { return d.nth != 0; }))
            return false;
        // libical lines up the weeks of longer steps in its own way.
        if (rule.frequency == Frequency::Weekly && rule.interval > 1)
            return false;
    }
    // libical reads a repeated value twice over.
    const auto distinct = [](auto list) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, recurrence::NthWeekday>)
                return std::pair(a.day, a.nth) < std::pair(b.day, b.nth);
            else
                return a < b;
        });
        return std::adjacent_find(list.begin(), list.end()) == list.end();
    };
    return p.by_year_day.empty() && p.by_week_no.empty() && p.by_hour.empty() &&
           p.by_minute.empty() && p.by_second.empty() && valid(p) && distinct(p.by_day) &&
           distinct(p.by_month_day) && distinct(p.by_month) && distinct(p.by_set_position);
}

Tail occurrences_from(const CivilDateTime& start, const RecurrenceRule& rule,
                      const time::Date& from, const CivilDateTime& through, std::uint32_t limit) {
    Tail out;
    if (limit == 0)
        return out;
    CivilDateTime last = through;
    if (rule.end.kind == RecurrenceEnd::Kind::Until)
        last = std::min(last, rule.end.until);
    // libical's early outs for rules that can never match are not needed here: their periods
    // hold no days, and counting those costs little.
    if (!jumps(rule) || !time::is_valid(start) || start.year < 1 || !(start < last)) {
        out.at.push_back(start);
        return out;
    }
    const CivilDateTime cap = cap_of(start, rule, through).at;
    if (numbered_weeks(rule))
        return in_numbered_weeks(start, rule, from, cap, limit);
    if (rule.frequency == Frequency::Daily || rule.frequency == Frequency::Weekly)
        return on_weekdays(start, rule, from, cap, limit);
    const bool yearly = rule.frequency == Frequency::Yearly;
    const std::int64_t interval = std::clamp<std::uint32_t>(rule.interval, 1, 32'767);
    // Periods are numbered from the start's one; period k is the month `first + k * step`
    // counted from year 0, or the year `start.year + k * interval`.
    const std::int64_t first_month = std::int64_t{start.year} * 12 + (start.month - 1);
    const auto period = [&](std::int64_t k) -> std::pair<std::int64_t, int> {
        if (yearly)
            return {start.year + k * interval, 0};
        const std::int64_t month = first_month + k * interval;
        return {month / 12, static_cast<int>(month % 12) + 1};
    };
    std::int64_t skip = 0;
    if (start.date() < from) {
        const std::int64_t ahead =
            yearly ? from.year - start.year
                   : std::int64_t{from.year} * 12 + (from.month - 1) - first_month;
        skip = (ahead + interval - 1) / interval;
    }
    Periods periods(start, rule);
    std::uint64_t taken = 1; // the start
    const auto keep = [&](const CivilDateTime& t) {
        if (!(start < t))
            return true;
        if (cap < t || taken >= limit)
            return false;
        out.at.push_back(t);
        ++taken;
        return true;
    };
    // The periods before the one that meets `from` are only counted: the start's own one and
    // the one the cap falls in day by day, the others by their kind.
    const auto count_days = [&](std::int64_t year, int month) {
        for (const int day : periods.days(year, month)) {
            const CivilDateTime t = on_year_day(start, year, day);
            taken += start < t && !(cap < t) ? 1 : 0;
        }
    };
    const Date cap_day = cap.date();
    if (skip > 0) {
        count_days(start.year, yearly ? 0 : start.month);
        std::int64_t year = start.year;
        int month = yearly ? 0 : start.month;
        bool leap = is_leap(year);
        int weekday =
            (weekday_of_new_year(year) + (yearly ? 0 : first_year_day(leap, month) - 1)) % 7;
        for (std::int64_t k = 1; k < skip && taken < limit; ++k) {
            // Step to period k: day by day through the months, or afresh for long steps.
            if (yearly || interval > 12) {
                std::tie(year, month) = period(k);
                leap = is_leap(year);
                weekday =
                    (weekday_of_new_year(year) + (yearly ? 0 : first_year_day(leap, month) - 1)) %
                    7;
            } else {
                for (std::int64_t i = 0; i < interval; ++i) {
                    weekday = (weekday + month_length(leap, month)) % 7;
                    if (++month > 12) {
                        month = 1;
                        leap = is_leap(++year);
                    }
                }
            }
            if (year > time::max_year)
                break;
            const Date closes{static_cast<std::int16_t>(year),
                              static_cast<std::uint8_t>(yearly ? 12 : month),
                              static_cast<std::uint8_t>(yearly ? 31 : month_length(leap, month))};
            if (!(closes < cap_day)) {
                if (!(cap_day <
                      Date{closes.year, static_cast<std::uint8_t>(yearly ? 1 : month), 1}))
                    count_days(year, month);
                break;
            }
            // A whole year of months at once where every year visits the same months: its
            // count depends only on its length and the weekday it starts on.
            const std::int64_t per_year = 12 / interval;
            if (!yearly && 12 % interval == 0 && month <= interval && k + per_year <= skip &&
                Date{static_cast<std::int16_t>(year), 12, 31} < cap_day) {
                const int new_year = (weekday - first_year_day(leap, month) + 1 + 7 * 53) % 7;
                taken +=
                    periods.year_of_months(year, month, static_cast<int>(interval), leap, new_year);
                k += per_year - 1;
                month += static_cast<int>(interval * (per_year - 1));
                weekday = (new_year + first_year_day(leap, month) - 1) % 7;
                continue;
            }
            taken += static_cast<std::uint64_t>(periods.count(year, month, leap, weekday));
        }
    } else {
        out.at.push_back(start);
    }
    for (std::int64_t k = skip; taken < limit; ++k) {
        const auto [year, month] = period(k);
        if (year > time::max_year)
            break;
        const CivilDateTime opens{static_cast<std::int16_t>(year),
                                  static_cast<std::uint8_t>(month == 0 ? 1 : month),
                                  1,
                                  0,
                                  0,
                                  0,
                                  0};
        if (cap < opens)
            break;
        if (periods.count(year, month) == 0)
            continue;
        bool more = true;
        for (const int day : periods.days(year, month))
            if (!(more = keep(on_year_day(start, year, day))))
                break;
        if (!more)
            break;
    }
    out.before = static_cast<std::uint32_t>(std::min<std::uint64_t>(taken - out.at.size(), limit));
    return out;
}

} // namespace ostrel_calendar_model::full_rule
