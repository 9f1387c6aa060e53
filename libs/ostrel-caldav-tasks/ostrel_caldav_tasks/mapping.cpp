/*
 * Converts between a VTODO component and a task, field by field, in both directions. The write
 * path is built on the read path: apply_task first reads the VTODO as a task, compares that with
 * the wanted task and rewrites just the fields that differ. A value the reader can merely
 * approximate therefore keeps its text until its field changes. new_calendar uses the same route,
 * seeding a bare VTODO and letting apply_task fill it. The functions keep no state between calls,
 * and the time zone passed in decides how local times are read and written.
 */
#include "ostrel_caldav_tasks/mapping.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>
#include <charconv>
#include <date/date.h>
#include <fmt/format.h>

namespace ostrel_caldav_tasks::mapping {

namespace time = ostrel_calendar_model::time;
using ical::Component;
using ical::Property;

namespace {

// A decimal number in the whole of `s`, an optional sign allowed.
std::optional<int> number(std::string_view s) {
    // std::from_chars takes a leading "-" but no "+", so a plus is stripped by hand.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing characters: "1a" stops after the "1" and gives none instead
    // of 1.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// PRIORITY and PERCENT-COMPLETE: trimmed, an optional "+", 0 to 255.
std::optional<std::uint8_t> unsigned_number(std::string_view s) {
    s = ostrel_core::text::trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    // Digits alone are let through, so "-1" gives none here, while number() would read it.
    if (s.empty() || !std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value above 255 is refused, not capped: "256" gives none, while "150" passes and leaves
    // the cap of 100 to the caller.
    if (ec != std::errc() || end != s.data() + s.size() || v > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// A missing property reads as empty text, the counterpart of set_text, which removes the property
// for empty text.
std::string text_of(const Component& c, std::string_view name) {
    const Property* p = c.first(name);
    return p ? ical::unescape_text(p->value) : std::string();
}

// The first VALARM whose first TRIGGER is an absolute time.
std::vector<Component>::iterator absolute_alarm(Component& vtodo) {
    // Gives end() when no alarm matches. An alarm with a relative trigger such as "-PT15M" has no
    // VALUE=DATE-TIME and is passed over, so apply_task neither moves nor deletes it.
    return std::ranges::find_if(vtodo.children, [](const Component& c) {
        if (c.name != "VALARM")
            return false;
        const Property* trigger = c.first("TRIGGER");
        return trigger && trigger->has_param("VALUE", "DATE-TIME");
    });
}

// Has to choose the same alarm as absolute_alarm: the one read here is the one apply_task later
// changes or erases.
std::optional<CivilDateTime> read_reminder(const Component& vtodo, const TimeZone& zone) {
    for (const Component& c : vtodo.children) {
        if (c.name != "VALARM")
            continue;
        const Property* trigger = c.first("TRIGGER");
        if (!trigger || !trigger->has_param("VALUE", "DATE-TIME"))
            continue;
        const auto at = parse_date_time(trigger->value, zone);
        // The first alarm with an absolute trigger decides. If its time cannot be read the
        // reminder is none, and later alarms are not tried.
        return at ? local_time(*at, zone) : std::nullopt;
    }
    return std::nullopt;
}

// Reduces an RRULE to one of the patterns rule_text can write; everything else becomes None. That
// loses nothing on the server, since apply_task leaves the RRULE alone while the task's recurrence
// stays None. "FREQ=WEEKLY;INTERVAL=2" stops at the interval and gives None; "FREQ=DAILY;WKST=MO"
// gives Daily, because WKST is accepted and ignored.
TaskRecurrence read_rule(std::string_view rule) {
    std::optional<std::string> freq;
    std::optional<std::vector<std::string_view>> byday;
    while (!rule.empty()) {
        const std::size_t semi = rule.find(';');
        const std::string_view part = rule.substr(0, semi);
        rule = semi == std::string_view::npos ? std::string_view() : rule.substr(semi + 1);
        // Skips the empty part of a doubled semicolon, as in "FREQ=DAILY;;WKST=MO".
        if (part.empty())
            continue;
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            return TaskRecurrence::None;
        const std::string key = ostrel_core::text::ascii_lower(part.substr(0, eq));
        const std::string_view value = part.substr(eq + 1);
        if (key == "freq") {
            freq = std::string(value);
        } else if (key == "wkst") {
        } else if (key == "interval") {
            if (ostrel_core::text::trim(value) != "1")
                return TaskRecurrence::None;
        } else if (key == "byday") {
            // The days are views into the text of the rule, so they hold no longer than the
            // caller's string.
            std::vector<std::string_view> days;
            std::string_view rest = value;
            for (;;) {
                const std::size_t comma = rest.find(',');
                days.push_back(rest.substr(0, comma));
                if (comma == std::string_view::npos)
                    break;
                rest.remove_prefix(comma + 1);
            }
            byday = std::move(days);
        } else {
            // COUNT, UNTIL and other keys change when the task repeats, which the enum cannot
            // express, so the whole rule counts as not understood.
            return TaskRecurrence::None;
        }
    }
    if (!freq)
        return TaskRecurrence::None;
    const std::string f = ostrel_core::text::ascii_lower(*freq);
    if (f == "daily" && !byday)
        return TaskRecurrence::Daily;
    if (f == "weekly" && !byday)
        return TaskRecurrence::Weekly;
    if (f == "monthly" && !byday)
        return TaskRecurrence::Monthly;
    // Five entries that sort to exactly the five weekdays, in whatever order they came.
    // "MO,MO,TU,WE,TH" also has five but differs after sorting and gives None, as does a weekly
    // rule on a single day.
    if (f == "weekly" && byday && byday->size() == 5) {
        auto sorted = *byday;
        std::ranges::sort(sorted);
        const std::vector<std::string_view> weekdays = {"FR", "MO", "TH", "TU", "WE"};
        if (sorted == weekdays)
            return TaskRecurrence::Weekdays;
    }
    return TaskRecurrence::None;
}

// Inverse of read_rule: each text returned here reads back as the same value. None has no text, so
// apply_task removes the RRULE instead of calling this.
std::string_view rule_text(TaskRecurrence r) {
    switch (r) {
    case TaskRecurrence::Daily:
        return "FREQ=DAILY";
    case TaskRecurrence::Weekdays:
        return "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
    case TaskRecurrence::Weekly:
        return "FREQ=WEEKLY";
    case TaskRecurrence::Monthly:
        return "FREQ=MONTHLY";
    case TaskRecurrence::None:
        break;
    }
    return {};
}

void set(Component& c, std::string_view name, std::string_view params, std::string value) {
    c.set_property(Property(std::string(name), std::string(params), std::move(value)));
}

void set_text(Component& c, std::string_view name, const std::string& text) {
    if (text.empty())
        c.remove_properties(name);
    else
        set(c, name, "", ical::escape_text(text));
}

// Writes a pure date even where the property held a date-time. With DUE at 20240510T120000 and the
// task moved to 11 May, the new value is 20240511 without a time.
void set_date(Component& c, std::string_view name, const std::optional<Date>& d) {
    if (d)
        set(c, name, "VALUE=DATE", format_date(*d));
    else
        c.remove_properties(name);
}

} // namespace

std::optional<Date> parse_date(std::string_view value) {
    if (value.size() < 8)
        return std::nullopt;
    const auto y = number(value.substr(0, 4));
    const auto m = number(value.substr(4, 2));
    const auto d = number(value.substr(6, 2));
    // The ranges are checked before the casts below narrow the numbers. number() accepts a sign,
    // so "-1" as a day gets this far and is refused here. The upper limit of the day depends on
    // the month and is left to is_valid.
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *y < time::min_year || *y > time::max_year)
        return std::nullopt;
    const Date out{static_cast<std::int16_t>(*y), static_cast<std::uint8_t>(*m),
                   static_cast<std::uint8_t>(*d)};
    if (!time::is_valid(out))
        return std::nullopt;
    return out;
}

std::optional<Instant> parse_date_time(std::string_view value, const TimeZone& zone) {
    // Guarantees that the fixed positions below exist; substr throws when it starts past the end.
    // In "20240510T093000Z" they pick "09", "30" and "00". The separator at position 8 is not
    // looked at.
    if (value.size() < 15)
        return std::nullopt;
    const auto d = parse_date(value);
    const auto h = number(value.substr(9, 2));
    const auto mi = number(value.substr(11, 2));
    const auto s = number(value.substr(13, 2));
    if (!d || !h || !mi || !s || *h < 0 || *h > 23 || *mi < 0 || *mi > 59 || *s < 0 || *s > 59)
        return std::nullopt;
    const CivilDateTime t =
        CivilDateTime::at(*d, static_cast<std::uint8_t>(*h), static_cast<std::uint8_t>(*mi),
                          static_cast<std::uint8_t>(*s));
    if (value.back() == 'Z')
        return time::to_timestamp(t, TimeZone::utc());
    return time::to_timestamp(t, zone);
}

std::string format_date(const Date& d) {
    return fmt::format("{:04}{:02}{:02}", d.year, d.month, d.day);
}

// Fractions of a second are dropped. Flooring to days keeps instants before 1970 right: -1 second
// falls on day -1 with 86399 seconds left, giving "19691231T235959Z".
std::string format_utc(const Instant& at) {
    const date::sys_seconds s{std::chrono::seconds(at.seconds)};
    const auto days = date::floor<date::days>(s);
    const date::year_month_day ymd{days};
    const date::hh_mm_ss hms{s - days};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::optional<CivilDateTime> local_time(const Instant& at, const TimeZone& zone) {
    // Far outside the years the task rules accept; keeps the date library in its range.
    constexpr std::int64_t kLimit = 400'000'000'000;
    if (at.seconds < -kLimit || at.seconds > kLimit)
        return std::nullopt;
    const date::sys_seconds s{std::chrono::seconds(at.seconds)};
    const auto offset = zone.offset_at(s);
    if (!offset)
        return std::nullopt;
    // Shifts the instant by the zone's offset, so that the calendar split below yields wall clock
    // fields instead of UTC ones.
    const date::sys_seconds wall = s + *offset;
    const auto days = date::floor<date::days>(wall);
    const date::year_month_day ymd{days};
    const int year = static_cast<int>(ymd.year());
    // Tested after the shift, because the offset can carry an instant across New Year, and before
    // the year is narrowed to 16 bits.
    if (year < time::min_year || year > time::max_year)
        return std::nullopt;
    const date::hh_mm_ss hms{wall - days};
    return CivilDateTime{static_cast<std::int16_t>(year),
                         static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
                         static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day())),
                         static_cast<std::uint8_t>(hms.hours().count()),
                         static_cast<std::uint8_t>(hms.minutes().count()),
                         static_cast<std::uint8_t>(hms.seconds().count()),
                         at.nanoseconds};
}

// Each field is read on its own, so one unreadable value does not affect the others. apply_task
// also uses this as its base for comparison: a change in how a field is read here changes when
// that field gets written.
Task task_from_vtodo(const Component& vtodo, std::string_view href, std::string_view list,
                     const TimeZone& zone) {
    Task t;
    t.href = std::string(href);
    t.list = std::string(list);

    std::optional<Instant> completed_at;
    if (const Property* p = vtodo.first("COMPLETED"))
        completed_at = parse_date_time(p->value, zone);
    const Property* status = vtodo.first("STATUS");
    const std::string status_value =
        status ? ostrel_core::text::ascii_lower(status->value) : std::string();
    // STATUS wins for completed and in-process. With another status, or none, a readable COMPLETED
    // time still makes the task completed: NEEDS-ACTION together with COMPLETED reads as
    // Completed. A completed task without a readable time gets a default Instant.
    if (status_value == "completed")
        t.status = Completed{completed_at.value_or(Instant{})};
    else if (status_value == "in-process")
        t.status = InProcess{};
    else if (completed_at)
        t.status = Completed{*completed_at};
    else
        t.status = NeedsAction{};

    std::optional<std::uint8_t> progress;
    if (const Property* p = vtodo.first("PERCENT-COMPLETE"))
        progress = unsigned_number(p->value);
    // A stated percentage is capped at 100, so 150 reads as 100. Without a readable one the status
    // decides: 100 for a completed task, otherwise 0.
    t.progress = progress ? std::min<std::uint8_t>(*progress, 100) : (t.is_completed() ? 100 : 0);

    t.title = text_of(vtodo, "SUMMARY");
    t.note = text_of(vtodo, "DESCRIPTION");
    if (const Property* p = vtodo.first("DUE"))
        t.due = parse_date(p->value);
    if (const Property* p = vtodo.first("DTSTART"))
        t.start = parse_date(p->value);
    t.reminder = read_reminder(vtodo, zone);

    if (const Property* p = vtodo.first("PRIORITY")) {
        const auto v = unsigned_number(p->value);
        // 1 to 4 is high and 6 to 9 is low; 0, 5 and unreadable values leave the default priority.
        if (v && *v >= 1 && *v <= 4)
            t.priority = TaskPriority::High;
        else if (v && *v >= 6 && *v <= 9)
            t.priority = TaskPriority::Low;
    }
    // CATEGORIES may occur on several lines; their entries are gathered in file order into one
    // list.
    for (const Property& p : vtodo.properties)
        if (p.name == "CATEGORIES")
            for (std::string& c : ical::split_list(p.value))
                t.categories.push_back(std::move(c));
    if (const Property* p = vtodo.first("X-OSTREL-IMPORTANT"))
        t.important = p->value.size() == 4 && ostrel_core::text::ascii_iequals(p->value, "true");
    for (const Property& p : vtodo.properties)
        if (p.name == "X-OSTREL-STEP")
            t.steps.push_back({ical::unescape_text(p.value), p.has_param("DONE", "TRUE")});
    if (const Property* p = vtodo.first("RRULE"))
        t.recurrence = read_rule(p->value);
    if (const Property* p = vtodo.first("X-OSTREL-SOURCE"))
        t.source = ical::unescape_text(p->value);
    // DTSTAMP stands in when CREATED is absent. A CREATED that is present but unreadable does not
    // fall back to it and gives a default Instant.
    const Property* created = vtodo.first("CREATED");
    if (!created)
        created = vtodo.first("DTSTAMP");
    if (created)
        t.created = parse_date_time(created->value, zone).value_or(Instant{});
    return t;
}

void apply_task(Component& vtodo, const Task& task, const TimeZone& zone) {
    // A copy taken before any edit, so the comparisons below are not affected by what is written
    // in between. A VTODO with PRIORITY 3 reads as High; if the task is still High, the 3 stays
    // and is not turned into 1.
    const Task old = task_from_vtodo(vtodo, task.href, task.list, zone);

    if (task.title != old.title)
        set_text(vtodo, "SUMMARY", task.title);
    if (task.note != old.note)
        set_text(vtodo, "DESCRIPTION", task.note);
    if (task.due != old.due)
        set_date(vtodo, "DUE", task.due);
    if (task.start != old.start)
        set_date(vtodo, "DTSTART", task.start);

    if (task.reminder != old.reminder) {
        const auto found = absolute_alarm(vtodo);
        std::optional<Instant> at;
        if (task.reminder)
            at = time::to_timestamp(*task.reminder, zone);
        // `at` stays empty both when the task has no reminder and when its local time yields no
        // instant; either way an existing absolute alarm is erased below.
        if (at) {
            Property trigger("TRIGGER", "VALUE=DATE-TIME", format_utc(*at));
            if (found != vtodo.children.end()) {
                // Replaces the trigger alone, so the alarm keeps its other properties.
                found->set_property(std::move(trigger));
            } else {
                // iCalendar requires ACTION and DESCRIPTION in a display alarm besides the
                // trigger. The description is the title at this moment and is not updated by a
                // later change of title.
                Component alarm{"VALARM", {}, {}};
                alarm.properties.emplace_back("ACTION", "", "DISPLAY");
                alarm.properties.emplace_back("DESCRIPTION", "", ical::escape_text(task.title));
                alarm.properties.push_back(std::move(trigger));
                vtodo.children.push_back(std::move(alarm));
            }
        } else if (found != vtodo.children.end()) {
            vtodo.children.erase(found);
        }
    }

    if (task.priority != old.priority) {
        if (task.priority == TaskPriority::High)
            set(vtodo, "PRIORITY", "", "1");
        else if (task.priority == TaskPriority::Low)
            set(vtodo, "PRIORITY", "", "9");
        else
            vtodo.remove_properties("PRIORITY");
    }

    if (task.status != old.status) {
        if (std::holds_alternative<NeedsAction>(task.status)) {
            set(vtodo, "STATUS", "", "NEEDS-ACTION");
            // COMPLETED has to go as well: task_from_vtodo would read NEEDS-ACTION with a leftover
            // completion time as completed again.
            vtodo.remove_properties("COMPLETED");
        } else if (std::holds_alternative<InProcess>(task.status)) {
            set(vtodo, "STATUS", "", "IN-PROCESS");
            vtodo.remove_properties("COMPLETED");
        } else {
            set(vtodo, "STATUS", "", "COMPLETED");
            set(vtodo, "COMPLETED", "", format_utc(std::get<Completed>(task.status).at));
        }
    }

    if (task.progress != old.progress) {
        if (task.progress > 0)
            set(vtodo, "PERCENT-COMPLETE", "", std::to_string(std::min<int>(task.progress, 100)));
        else
            vtodo.remove_properties("PERCENT-COMPLETE");
    }

    if (task.categories != old.categories) {
        // The old lines are all removed first, so categories spread over several lines end up in a
        // single one.
        vtodo.remove_properties("CATEGORIES");
        if (!task.categories.empty()) {
            std::string joined;
            for (const std::string& c : task.categories) {
                if (!joined.empty())
                    joined.push_back(',');
                // Escaped before joining, so a comma inside a name is not taken for a separator:
                // "Haus, Garten" stays one category.
                joined.append(ical::escape_text(c));
            }
            vtodo.properties.emplace_back("CATEGORIES", "", std::move(joined));
        }
    }

    if (task.important != old.important) {
        if (task.important)
            set(vtodo, "X-OSTREL-IMPORTANT", "", "TRUE");
        else
            vtodo.remove_properties("X-OSTREL-IMPORTANT");
    }

    if (task.steps != old.steps) {
        // Steps have no identity of their own, so a change to one rewrites them all, in the order
        // of the task's list.
        vtodo.remove_properties("X-OSTREL-STEP");
        for (const TaskStep& s : task.steps)
            vtodo.properties.emplace_back("X-OSTREL-STEP", s.done ? "DONE=TRUE" : "DONE=FALSE",
                                          ical::escape_text(s.title));
    }

    if (task.recurrence != old.recurrence) {
        if (task.recurrence == TaskRecurrence::None)
            vtodo.remove_properties("RRULE");
        else
            set(vtodo, "RRULE", "", std::string(rule_text(task.recurrence)));
    }

    if (task.source != old.source) {
        // An empty source is stored as no property at all and reads back as none.
        if (task.source && !task.source->empty())
            set(vtodo, "X-OSTREL-SOURCE", "", ical::escape_text(*task.source));
        else
            vtodo.remove_properties("X-OSTREL-SOURCE");
    }
}

Component new_calendar(const Task& task, std::string_view uid, const TimeZone& zone) {
    Component vtodo{"VTODO", {}, {}};
    // The creation time is written here because apply_task does not write `created`; a later
    // change to that field does not reach the VTODO.
    const std::string stamp = format_utc(task.created);
    vtodo.properties.emplace_back("UID", "", std::string(uid));
    vtodo.properties.emplace_back("DTSTAMP", "", stamp);
    vtodo.properties.emplace_back("CREATED", "", stamp);
    // Gives apply_task a status to compare with. Without it an open task would equal what the bare
    // VTODO reads as, and no STATUS would be written.
    vtodo.properties.emplace_back("STATUS", "", "NEEDS-ACTION");
    apply_task(vtodo, task, zone);
    Component calendar{"VCALENDAR", {}, {}};
    calendar.properties.emplace_back("VERSION", "", "2.0");
    calendar.properties.emplace_back("PRODID", "", std::string(kProductId));
    calendar.children.push_back(std::move(vtodo));
    return calendar;
}

} // namespace ostrel_caldav_tasks::mapping
