#include "ostrel_calendar_model/recurrence.hpp"

#include "ostrel_calendar_model/full_rule.hpp"

#include <algorithm>
#include <bit>
#include <date/date.h>
#include <numeric>

namespace ostrel_calendar_model::recurrence {

namespace {

using event::Event;
using time::CivilDateTime;
using time::Date;

// The date library's span limits, as counts of months and years (days and weeks: the header).
constexpr std::uint64_t max_months = 239'976;
constexpr std::uint64_t max_years = 19'998;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t modulo(std::int64_t a, std::int64_t m) {
    return (a % m + m) % m;
}

std::int64_t day_number(const Date& d) {
    return date::sys_days(date::year(d.year) / date::month(d.month) / date::day(d.day))
        .time_since_epoch()
        .count();
}

std::int64_t month_number(const Date& d) {
    return std::int64_t{d.year} * 12 + (d.month - 1);
}

// The inverse of `a` modulo `m`, for `a` and `m` coprime.
std::int64_t inverse(std::int64_t a, std::int64_t m) {
    std::int64_t r0 = m, r1 = a, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        t0 = std::exchange(t1, t0 - q * t1);
    }
    return modulo(t0, m);
}

// How many of first, first + step, … (`count` terms) are `r` modulo `m`: the terms that are form
// one residue class of n.
std::uint64_t congruent_terms(std::int64_t first, std::int64_t step, std::uint64_t count,
                              std::int64_t r, std::int64_t m) {
    const std::int64_t a = modulo(step, m);
    const std::int64_t b = modulo(r - first, m);
    const std::int64_t g = std::gcd(a, m);
    if (b % g != 0)
        return 0;
    const std::int64_t period = m / g;
    const auto n = static_cast<std::uint64_t>(modulo(b / g * inverse(a / g, period), period));
    return count > n ? (count - 1 - n) / static_cast<std::uint64_t>(period) + 1 : 0;
}

// Of `count` months from month number `first` on, `step` apart, those too short for `day`.
std::uint64_t months_without_day(std::int64_t first, std::int64_t step, std::uint64_t count,
                                 int day) {
    if (day <= 28)
        return 0;
    const auto terms = [&](std::int64_t r, std::int64_t m) {
        return congruent_terms(first, step, count, r, m);
    };
    // February is month 1 of its year; its year is a leap year for month numbers 1 modulo 48,
    // except 1 modulo 1,200 unless also 1 modulo 4,800.
    const std::uint64_t februaries = terms(1, 12);
    if (day == 29)
        return februaries - (terms(1, 48) - terms(1, 1'200) + terms(1, 4'800));
    std::uint64_t missed = februaries;
    if (day == 31) {
        for (const std::int64_t month : {3, 5, 8, 10})
            missed += terms(month, 12);
    }
    return missed;
}

// Weekdays of `mask` among the days 0 to `days` - 1 counted from a Monday, in weeks that are a
// multiple of `interval` from the first.
std::uint64_t weekly_days(std::uint8_t mask, std::uint64_t interval, std::uint64_t days) {
    const std::uint64_t weeks = days / 7;
    const auto rest = static_cast<unsigned>(days % 7);
    std::uint64_t out = (weeks + interval - 1) / interval * std::popcount(mask);
    if (weeks % interval == 0)
        out += std::popcount(static_cast<std::uint8_t>(mask & ((1u << rest) - 1)));
    return out;
}

// The first candidate that can fall on or after `from`: every earlier one lies before it. Zero
// when the rule has no candidates before it.
std::uint32_t first_candidate_from(const CivilDateTime& start, const RecurrenceRule& rule,
                                   const Date& from) {
    if (!(start.date() < from))
        return 0;
    const std::uint64_t interval = rule.interval == 0 ? 1 : rule.interval;
    const auto days = static_cast<std::uint64_t>(day_number(from) - day_number(start.date()));
    const auto months = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, month_number(from) - month_number(start.date())));
    std::uint64_t n = 0;
    switch (rule.frequency) {
    case Frequency::Daily:
        n = days / interval;
        break;
    case Frequency::Weekly:
        n = (rule.weekdays & 0x7f) == 0 ? days / (7 * interval) : days;
        break;
    case Frequency::Monthly:
        n = months / interval;
        break;
    case Frequency::Yearly:
        n = months / (12 * interval);
        break;
    case Frequency::Hourly:
    case Frequency::Minutely:
    case Frequency::Secondly:
        break;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, candidate_limit));
}

// How many of the candidates 0 to `n` - 1 occur, the start among them.
std::uint32_t occurrences_before(const CivilDateTime& start, const RecurrenceRule& rule,
                                 std::uint32_t n) {
    if (n == 0)
        return 0;
    const std::uint64_t interval = rule.interval == 0 ? 1 : rule.interval;
    std::uint64_t missed = 0;
    switch (rule.frequency) {
    case Frequency::Weekly: {
        const std::uint8_t mask = rule.weekdays & 0x7f;
        if (mask == 0)
            break;
        const auto first_weekday = static_cast<std::uint64_t>(*time::weekday(start.date()));
        const std::uint64_t hits = weekly_days(mask, interval, first_weekday + n) -
                                   weekly_days(mask, interval, first_weekday) +
                                   ((mask >> first_weekday & 1) == 0 ? 1 : 0);
        return static_cast<std::uint32_t>(hits);
    }
    case Frequency::Monthly:
        missed = months_without_day(month_number(start.date()), static_cast<std::int64_t>(interval),
                                    n, start.day);
        break;
    case Frequency::Yearly:
        missed = months_without_day(month_number(start.date()),
                                    12 * static_cast<std::int64_t>(interval), n, start.day);
        break;
    default:
        break;
    }
    return static_cast<std::uint32_t>(n - missed);
}

CivilDateTime with_date(const CivilDateTime& t, const Date& d) {
    CivilDateTime out = t;
    out.year = d.year;
    out.month = d.month;
    out.day = d.day;
    return out;
}

std::optional<Candidate> day_candidate(const CivilDateTime& start, std::uint64_t days,
                                       bool occurs) {
    const auto d = time::add_days(start.date(), static_cast<std::int64_t>(days));
    if (!d)
        return std::nullopt;
    return Candidate{with_date(start, *d), occurs, *d};
}

// The start's month moved by `months`, the day cut back to the month's length.
std::optional<Candidate> month_candidate(const CivilDateTime& start, std::uint64_t months) {
    const std::int64_t total =
        std::int64_t{start.year} * 12 + (start.month - 1) + static_cast<std::int64_t>(months);
    const std::int64_t year = floor_div(total, 12);
    const int month = static_cast<int>(total - year * 12) + 1;
    if (year < time::min_year || year > time::max_year)
        return std::nullopt;
    const std::uint8_t length = time::days_in_month(static_cast<int>(year), month);
    const std::uint8_t day = std::min(start.day, length);
    const Date d{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), day};
    return Candidate{with_date(start, d), day == start.day, Date{d.year, d.month, 1}};
}

struct Range {
    CivilDateTime from;
    CivilDateTime to;

    bool holds(const Occurrence& o) const {
        return o.start < to && (o.end > from || (o.start == o.end && !(o.start < from)));
    }
};

// An until is kept to the second; the nanoseconds of an occurrence do not carry it past.
bool past_until(const RecurrenceEnd& end, const CivilDateTime& at) {
    if (end.kind != RecurrenceEnd::Kind::Until)
        return false;
    CivilDateTime whole = at;
    whole.nanosecond = 0;
    return end.until < whole;
}

CivilDateTime end_of(const Date& d) {
    CivilDateTime out = CivilDateTime::at(d, 23, 59, 59);
    out.nanosecond = 999'999'999;
    return out;
}

std::int64_t duration_minutes(const Event& event) {
    return std::max<std::int64_t>(0, time::minutes_between(event.start, event.end));
}

// The occurrence at T without its series, which is shared only by kept occurrences.
Occurrence make_occurrence(const CivilDateTime& at, std::int64_t duration, std::uint32_t index,
                           time::ZoneCarrier& in_viewer) {
    Occurrence o;
    o.start = in_viewer(at);
    o.end = std::max(o.start, in_viewer(time::add_minutes(at, duration)));
    o.index = index;
    o.recurrence_id = at;
    return o;
}

const RecurrenceOverride* find_override(const std::vector<RecurrenceOverride>& overrides,
                                        bool sorted, const CivilDateTime& id) {
    if (sorted) {
        const auto it = std::lower_bound(overrides.begin(), overrides.end(), id,
                                         [](const RecurrenceOverride& o, const CivilDateTime& v) {
                                             return o.recurrence_id < v;
                                         });
        return it != overrides.end() && it->recurrence_id == id ? &*it : nullptr;
    }
    const auto it =
        std::find_if(overrides.begin(), overrides.end(),
                     [&](const RecurrenceOverride& o) { return o.recurrence_id == id; });
    return it != overrides.end() ? &*it : nullptr;
}

bool same_override(const RecurrenceOverride& a, const RecurrenceOverride& b) {
    if (a.recurrence_id != b.recurrence_id || a.excluded != b.excluded)
        return false;
    return a.excluded ||
           (a.start == b.start && a.end == b.end && a.title == b.title && a.location == b.location);
}

// The occurrence of `series` (its overrides ignored) whose recurrence id is `id`, looked for in
// the days around it.
std::optional<Occurrence> find_occurrence(const Event& series, const CivilDateTime& id) {
    const auto from = time::add_days(id.date(), -1);
    const auto to = time::add_days(id.date(), 2);
    if (!from || !to)
        return std::nullopt;
    Event bare = series;
    bare.overrides.clear();
    const time::TimeZone viewer = series.time_zone.value_or(time::TimeZone::utc());
    for (Occurrence& o : expand(bare, *from, *to, viewer)) {
        if (o.recurrence_id == id)
            return std::move(o);
    }
    return std::nullopt;
}

// The first occurrence of `series` (its overrides ignored) whose recurrence id comes after `id`,
// looked for in windows that double from the days around it up to the series' end.
std::optional<Occurrence> next_rule_occurrence(const Event& series, const CivilDateTime& id) {
    Event bare = series;
    bare.overrides.clear();
    const time::TimeZone viewer = series.time_zone.value_or(time::TimeZone::utc());
    const std::optional<CivilDateTime> last = series_end(bare);
    if (last && *last < id)
        return std::nullopt;
    std::optional<Date> from = time::add_days(id.date(), -1);
    for (std::int64_t span = 4; from; span *= 2) {
        const std::optional<Date> to = time::add_days(*from, span);
        const Date end = to.value_or(Date{time::max_year, 12, 31});
        for (Occurrence& o : expand(bare, *from, end, viewer)) {
            if (id < o.recurrence_id)
                return std::move(o);
        }
        if (!to || (last && last->date() < end))
            return std::nullopt;
        from = time::add_days(end, -1);
    }
    return std::nullopt;
}

// Whether the rule gives `series` an occurrence on the day of `id` before it.
bool rule_occurs_on_day_before(const Event& series, const CivilDateTime& id) {
    const auto to = time::add_days(id.date(), 1);
    if (!to)
        return false;
    Event bare = series;
    bare.overrides.clear();
    const time::TimeZone viewer = series.time_zone.value_or(time::TimeZone::utc());
    const auto list = expand(bare, id.date(), *to, viewer);
    return std::any_of(list.begin(), list.end(), [&](const Occurrence& o) {
        return o.recurrence_id.date() == id.date() && o.recurrence_id < id;
    });
}

// The series cut at `id`: the part before keeps `kept` of the rule's occurrences, the part from
// it starts at `anchor` with the rest of the rule; each keeps the overrides on its side.
std::pair<Event, Event> split_at(const Event& series, const CivilDateTime& id, std::uint32_t kept,
                                 const CivilDateTime& anchor, std::int64_t length) {
    const RecurrenceRule& rule = *series.recurrence;
    Event before = series;
    std::erase_if(before.overrides,
                  [&](const RecurrenceOverride& o) { return !(o.recurrence_id < id); });
    if (rule.end.kind == RecurrenceEnd::Kind::Count)
        before.recurrence->end = RecurrenceEnd::after(kept);
    else
        before.recurrence->end =
            RecurrenceEnd::until_date(time::add_days(id.date(), -1).value_or(id.date()));

    Event after = series;
    after.id.clear();
    after.uid.clear();
    after.start = anchor;
    after.end = time::add_minutes(anchor, length);
    std::erase_if(after.overrides,
                  [&](const RecurrenceOverride& o) { return o.recurrence_id < id; });
    if (rule.end.kind == RecurrenceEnd::Kind::Count)
        after.recurrence->end =
            RecurrenceEnd::after(std::max<std::uint32_t>(1, rule.end.count - kept));
    return {std::move(before), std::move(after)};
}

std::optional<Candidate> walk_candidate(const CivilDateTime& start, const RecurrenceRule& rule,
                                        std::uint32_t n) {
    const std::uint64_t interval = rule.interval == 0 ? 1 : rule.interval;
    const std::uint64_t steps = std::uint64_t{n} * interval;
    switch (rule.frequency) {
    case Frequency::Daily:
        if (steps > max_days)
            return std::nullopt;
        return day_candidate(start, steps, true);
    case Frequency::Weekly: {
        const std::uint8_t mask = rule.weekdays & 0x7f;
        if (mask == 0) {
            if (steps > max_weeks)
                return std::nullopt;
            return day_candidate(start, 7 * steps, true);
        }
        if (n > max_days)
            return std::nullopt;
        auto c = day_candidate(start, n, false);
        if (!c)
            return std::nullopt;
        const int first_weekday = *time::weekday(start.date());
        const int day_weekday = *time::weekday(c->at.date());
        const std::uint64_t week = (std::uint64_t(first_weekday) + n) / 7;
        c->occurs = (mask >> day_weekday & 1) != 0 && week % interval == 0;
        return c;
    }
    case Frequency::Monthly:
        if (steps > max_months)
            return std::nullopt;
        return month_candidate(start, steps);
    case Frequency::Yearly:
        if (steps > max_years)
            return std::nullopt;
        return month_candidate(start, 12 * steps);
    case Frequency::Hourly:
    case Frequency::Minutely:
    case Frequency::Secondly:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<Candidate> occurrence_n(const CivilDateTime& start, const RecurrenceRule& rule,
                                      std::uint32_t n) {
    if (!time::is_valid(start) || full_rule::needed(rule))
        return std::nullopt;
    auto c = walk_candidate(start, rule, n);
    // The start is the first occurrence even where the rule would not produce it.
    if (c && n == 0)
        c->occurs = true;
    return c;
}

std::vector<Occurrence> expand(const Event& event, const Date& first, const Date& end,
                               const time::TimeZone& viewer) {
    std::vector<Occurrence> out;
    const std::int64_t duration = duration_minutes(event);
    const Range range{CivilDateTime::at(first), CivilDateTime::at(end)};
    time::ZoneCarrier in_viewer(event.time_zone, viewer);

    if (!event.recurrence) {
        Occurrence o = make_occurrence(event.start, duration, 0, in_viewer);
        if (range.holds(o)) {
            o.series = std::make_shared<const Event>(event);
            out.push_back(std::move(o));
        }
        return out;
    }
    const RecurrenceRule& rule = *event.recurrence;
    if (rule.end.kind == RecurrenceEnd::Kind::Count && rule.end.count == 0)
        return out;

    // Walk far enough to reach occurrences moved into the range from later days.
    Date limit = time::add_days(end, 2).value_or(end);
    for (const RecurrenceOverride& o : event.overrides) {
        if (!o.excluded && !(o.start.date() > limit))
            limit = std::max(limit, o.recurrence_id.date());
    }
    const bool sorted = std::is_sorted(
        event.overrides.begin(), event.overrides.end(),
        [](const auto& a, const auto& b) { return a.recurrence_id < b.recurrence_id; });

    // Occurrences ending more than three days before the range cannot reach it in any zone (UTC
    // offsets stay within a day), so the walk skips their zone conversion.
    const std::optional<Date> far_before = time::add_days(first, -3);

    std::shared_ptr<const Event> shared;
    const auto series = [&] {
        if (!shared)
            shared = std::make_shared<const Event>(event);
        return shared;
    };
    std::uint32_t k = 0;
    // The overrides of occurrences the rule gave; the others are added dates.
    std::vector<bool> matched(event.overrides.size(), false);
    // Takes one occurrence of the rule; false once the series has ended.
    const auto take = [&](const CivilDateTime& at) {
        if (past_until(rule.end, at))
            return false;
        const RecurrenceOverride* change = find_override(event.overrides, sorted, at);
        if (change != nullptr) {
            matched[static_cast<std::size_t>(change - event.overrides.data())] = true;
            // An override that changes nothing leaves the occurrence as the rule gives it.
            if (!change->excluded && !change->title && !change->location && change->start == at &&
                change->end == time::add_minutes(at, duration))
                change = nullptr;
        }
        if (change == nullptr && far_before &&
            time::add_minutes(at, duration).date() < *far_before) {
            // Before the range: nothing to keep, but it counts.
        } else if (change == nullptr) {
            Occurrence o = make_occurrence(at, duration, k, in_viewer);
            if (range.holds(o)) {
                o.series = series();
                out.push_back(std::move(o));
            }
        } else if (!change->excluded) {
            Occurrence o;
            o.start = in_viewer(change->start);
            o.end = std::max(o.start, in_viewer(change->end));
            o.index = k;
            o.recurrence_id = at;
            o.overridden = true;
            if (range.holds(o)) {
                if (change->title || change->location) {
                    auto changed = std::make_shared<Event>(event);
                    if (change->title)
                        changed->title = *change->title;
                    if (change->location)
                        changed->location = *change->location;
                    o.series = std::move(changed);
                } else {
                    o.series = series();
                }
                out.push_back(std::move(o));
            }
        }
        ++k;
        return !(rule.end.kind == RecurrenceEnd::Kind::Count && k >= rule.end.count);
    };

    // Candidates before `from` produce nothing unless an override moves them into the range, so
    // the walk starts at the first one that can reach it, with the occurrences before it counted.
    Date from = event.start.date();
    if (far_before) {
        from = time::add_days(*far_before, -(duration / 1'440 + 1)).value_or(*far_before);
        for (const RecurrenceOverride& o : event.overrides) {
            if (!o.excluded && !(std::max(o.start, o.end).date() < *far_before))
                from = std::min(from, o.recurrence_id.date());
        }
    }
    if (full_rule::jumps(rule)) {
        const auto tail =
            full_rule::occurrences_from(event.start, rule, from, end_of(limit), candidate_limit);
        k = tail.before;
        if (!(rule.end.kind == RecurrenceEnd::Kind::Count && k >= rule.end.count)) {
            for (const CivilDateTime& at : tail.at) {
                if (at.date() > limit || !take(at))
                    break;
            }
        }
    } else if (full_rule::needed(rule)) {
        // libical walks from the start; a series over before the view is not walked at all.
        if (!full_rule::over_before(event.start, rule, from)) {
            const auto dates =
                full_rule::occurrences(event.start, rule, end_of(limit), candidate_limit);
            for (const CivilDateTime& at : dates.at) {
                if (at.date() > limit || !take(at))
                    break;
            }
        }
    } else {
        std::uint32_t n = 0;
        if (far_before) {
            n = first_candidate_from(event.start, rule, from);
            if (n > 0 && !occurrence_n(event.start, rule, n - 1))
                n = 0;
            k = occurrences_before(event.start, rule, n);
        }
        if (rule.end.kind == RecurrenceEnd::Kind::Count && k >= rule.end.count)
            n = candidate_limit;
        for (; n < candidate_limit; ++n) {
            const auto c = occurrence_n(event.start, rule, n);
            if (!c || c->check > limit)
                break;
            if (c->occurs && !take(c->at))
                break;
        }
    }
    // Dates the rule does not give, kept as the overrides of their own ids (other clients' added
    // dates), also before or after the rule's end. The walk reached every id whose occurrence
    // can show in the range, so an override it did not meet there is one of them.
    for (std::size_t i = 0; i < event.overrides.size(); ++i) {
        const RecurrenceOverride& added = event.overrides[i];
        if (matched[i] || added.excluded || added.recurrence_id.date() > limit ||
            added.recurrence_id.date() < from)
            continue;
        Occurrence o;
        o.start = in_viewer(added.start);
        o.end = std::max(o.start, in_viewer(added.end));
        // Numbered after every number the rule can give, the same in every view.
        o.index = candidate_limit + static_cast<std::uint32_t>(i);
        o.recurrence_id = added.recurrence_id;
        o.overridden = added.start != added.recurrence_id || added.title || added.location;
        if (!range.holds(o))
            continue;
        if (added.title || added.location) {
            auto changed = std::make_shared<Event>(event);
            if (added.title)
                changed->title = *added.title;
            if (added.location)
                changed->location = *added.location;
            o.series = std::move(changed);
        } else {
            o.series = series();
        }
        out.push_back(std::move(o));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    return out;
}

std::optional<CivilDateTime> series_end(const Event& event) {
    if (!event.recurrence || event.recurrence->end.kind == RecurrenceEnd::Kind::Never)
        return std::nullopt;
    const RecurrenceRule& rule = *event.recurrence;
    std::optional<CivilDateTime> last;
    if (full_rule::needed(rule)) {
        const bool by_count = rule.end.kind == RecurrenceEnd::Kind::Count;
        if (by_count && rule.end.count == 0) {
            last = event.start;
        } else {
            const auto dates = full_rule::occurrences(
                event.start, rule, end_of(Date{time::max_year, 12, 31}),
                by_count ? std::min(rule.end.count, candidate_limit - 1) : candidate_limit);
            if (by_count && dates.at.size() < rule.end.count && !dates.complete)
                return std::nullopt;
            if (!by_count && !dates.complete)
                return std::nullopt;
            for (const CivilDateTime& at : dates.at)
                if (!past_until(rule.end, at))
                    last = at;
        }
    } else if (rule.end.kind == RecurrenceEnd::Kind::Until) {
        bool stopped = false;
        for (std::uint32_t n = 0; n < candidate_limit && !stopped; ++n) {
            const auto c = occurrence_n(event.start, rule, n);
            if (!c || c->check > rule.end.until.date() ||
                (c->occurs && past_until(rule.end, c->at))) {
                stopped = true;
                break;
            }
            if (c->occurs)
                last = c->at;
        }
        if (!stopped)
            return std::nullopt;
    } else if (rule.end.count == 0) {
        last = event.start;
    } else {
        std::uint32_t k = 0;
        bool done = false;
        // The count-th occurrence must lie among candidates 0 to 19,998.
        for (std::uint32_t n = 0; n + 1 < candidate_limit; ++n) {
            const auto c = occurrence_n(event.start, rule, n);
            if (!c) {
                done = true;
                break;
            }
            if (!c->occurs)
                continue;
            last = c->at;
            if (++k == rule.end.count) {
                done = true;
                break;
            }
        }
        if (!done)
            return std::nullopt;
    }
    CivilDateTime result = time::add_minutes(last.value_or(event.start), duration_minutes(event));
    for (const RecurrenceOverride& o : event.overrides) {
        if (!o.excluded)
            result = std::max(result, o.end);
    }
    return result;
}

Event occurrence_event(const Event& series, const CivilDateTime& recurrence_id) {
    Event out = series;
    out.recurrence.reset();
    out.overrides.clear();
    const auto it =
        std::find_if(series.overrides.begin(), series.overrides.end(),
                     [&](const RecurrenceOverride& o) { return o.recurrence_id == recurrence_id; });
    if (it != series.overrides.end() && !it->excluded) {
        out.start = it->start;
        out.end = it->end;
        if (it->title)
            out.title = *it->title;
        if (it->location)
            out.location = *it->location;
        return out;
    }
    out.start = recurrence_id;
    out.end = time::shift_by(recurrence_id, series.start, series.end).value_or(recurrence_id);
    return out;
}

OccurrencePatch occurrence_patch(const Event& series, const Event& edited) {
    OccurrencePatch patch;
    if (edited.title != series.title)
        patch.title = edited.title;
    if (edited.location != series.location)
        patch.location = edited.location;
    patch.start = edited.start;
    patch.end = edited.end;
    return patch;
}

std::optional<std::pair<Event, Event>> end_series_before(const Event& series,
                                                         const CivilDateTime& recurrence_id) {
    if (!series.recurrence)
        return std::nullopt;
    const RecurrenceRule& rule = *series.recurrence;
    const std::int64_t length = time::minutes_between(series.start, series.end);
    if (const auto found = find_occurrence(series, recurrence_id)) {
        if (found->index == 0)
            return std::nullopt;
        return split_at(series, recurrence_id, found->index, recurrence_id, length);
    }

    // A date another client added is an occurrence of its own; the rule's dates after it go
    // with it, anchored at the first of them so that they stay where the rule puts them.
    const RecurrenceOverride* added = find_override(series.overrides, false, recurrence_id);
    if (added == nullptr || added->excluded)
        return std::nullopt;
    const auto next = next_rule_occurrence(series, recurrence_id);
    if (next && next->index == 0)
        return std::nullopt;
    auto parts = split_at(series, recurrence_id, next ? next->index : 0,
                          next ? next->recurrence_id : recurrence_id, length);
    Event& before = parts.first;
    if (rule.end.kind == RecurrenceEnd::Kind::Count) {
        if (!next)
            before.recurrence->end = rule.end;
    } else {
        // Through the rule's dates before the added one, also those earlier on its own day.
        RecurrenceEnd end = RecurrenceEnd::until_date(
            time::add_days(recurrence_id.date(), -1).value_or(recurrence_id.date()));
        if (rule_occurs_on_day_before(series, recurrence_id))
            end = RecurrenceEnd::until_time(time::add_minutes(recurrence_id, -1));
        if (rule.end.kind == RecurrenceEnd::Kind::Until && rule.end.until < end.until)
            end = rule.end;
        before.recurrence->end = end;
    }
    if (!next) {
        // Nothing of the rule is left after it: the new series is the added date alone, with
        // any dates added after it.
        parts.second.recurrence->end = RecurrenceEnd::after(1);
    }
    return parts;
}

void carry_overrides(Event& changed, const Event& previous) {
    if (!changed.recurrence || !previous.recurrence || changed.overrides.empty() ||
        changed.overrides.size() != previous.overrides.size())
        return;
    for (std::size_t i = 0; i < changed.overrides.size(); ++i) {
        if (!same_override(changed.overrides[i], previous.overrides[i]))
            return;
    }
    const std::int64_t shift = time::minutes_between(previous.start, changed.start);
    const std::int64_t old_length = time::minutes_between(previous.start, previous.end);
    const std::int64_t new_length = time::minutes_between(changed.start, changed.end);
    if (shift == 0 && old_length == new_length && *changed.recurrence == *previous.recurrence)
        return;

    std::vector<RecurrenceOverride> carried;
    carried.reserve(previous.overrides.size());
    for (const RecurrenceOverride& o : previous.overrides) {
        const CivilDateTime id = time::add_minutes(o.recurrence_id, shift);
        // A date the old rule did not give was added to the series by hand: it moves along
        // whatever the new rule gives.
        if (!find_occurrence(changed, id) &&
            (o.excluded || find_occurrence(previous, o.recurrence_id)))
            continue;
        RecurrenceOverride moved = o;
        moved.recurrence_id = id;
        if (!o.excluded && o.start == o.recurrence_id &&
            time::minutes_between(o.start, o.end) == old_length) {
            moved.start = id;
            moved.end = time::add_minutes(id, new_length);
        }
        carried.push_back(std::move(moved));
    }
    changed.overrides = std::move(carried);
}

} // namespace ostrel_calendar_model::recurrence
