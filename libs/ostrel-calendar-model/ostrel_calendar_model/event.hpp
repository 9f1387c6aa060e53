#pragma once

// The calendar event and its companions as plain values: a copy is a deep copy, only the
// immutable time zone handle is shared.

#include "ostrel_calendar_model/time.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_model::recurrence {

// Hourly, minutely and secondly rules come only from other clients; the walk does not hold them.
enum class Frequency : std::uint8_t {
    Daily = 0,
    Weekly = 1,
    Monthly = 2,
    Yearly = 3,
    Hourly = 4,
    Minutely = 5,
    Secondly = 6
};

// When a series ends: never, at a last moment (inclusive, in the event's zone), or after a
// number of occurrences (excluded ones counted).
struct RecurrenceEnd {
    enum class Kind : std::uint8_t { Never, Until, Count };
    Kind kind = Kind::Never;
    time::CivilDateTime until{}; // meaningful for Until
    std::uint32_t count = 0;     // meaningful for Count

    static RecurrenceEnd never() { return {}; }
    // Through the whole of day `d`.
    static RecurrenceEnd until_date(time::Date d) {
        return {Kind::Until, time::CivilDateTime::at(d, 23, 59, 59), 0};
    }
    static RecurrenceEnd until_time(time::CivilDateTime t) { return {Kind::Until, t, 0}; }
    static RecurrenceEnd after(std::uint32_t n) { return {Kind::Count, {}, n}; }

    bool operator==(const RecurrenceEnd& other) const {
        if (kind != other.kind)
            return false;
        if (kind == Kind::Until)
            return until == other.until;
        if (kind == Kind::Count)
            return count == other.count;
        return true;
    }
};

enum class Weekday : std::uint8_t {
    Monday = 0,
    Tuesday,
    Wednesday,
    Thursday,
    Friday,
    Saturday,
    Sunday
};

// A weekday of a rule's day list; `nth` 1 is the first of the month or year, -1 the last, 0 every
// such weekday.
struct NthWeekday {
    Weekday day = Weekday::Monday;
    std::int16_t nth = 0;

    bool operator==(const NthWeekday&) const = default;
};

// The parts of another client's rule that the fields of RecurrenceRule cannot hold, kept whole so
// that the series shows on the days that client meant and is written back as it came. Negative
// numbers count from the end of the month, year or set.
struct RuleParts {
    std::vector<NthWeekday> by_day;
    std::vector<std::int8_t> by_month_day;
    std::vector<std::uint8_t> by_month;
    std::vector<std::int16_t> by_year_day;
    std::vector<std::int8_t> by_week_no;
    std::vector<std::uint8_t> by_hour;
    std::vector<std::uint8_t> by_minute;
    std::vector<std::uint8_t> by_second;
    std::vector<std::int16_t> by_set_position;
    Weekday first_day_of_week = Weekday::Monday;

    bool operator==(const RuleParts&) const = default;
};

struct RecurrenceRule {
    RecurrenceEnd end;
    std::uint32_t interval = 1; // 0 is read as 1 by expansion
    Frequency frequency = Frequency::Daily;
    // Weekly rules: bit 0 Monday … bit 6 Sunday; 0 means the weekday of the start. Unused when
    // `parts` is set, which then holds the day list.
    std::uint8_t weekdays = 0;
    std::optional<RuleParts> parts;

    bool operator==(const RecurrenceRule&) const = default;
};

// The change of one occurrence, keyed by the occurrence's start as the rule generates it.
struct RecurrenceOverride {
    time::CivilDateTime recurrence_id;
    bool excluded = false; // the occurrence is deleted; the fields below mean nothing then
    std::optional<std::string> title;
    std::optional<std::string> location;
    time::CivilDateTime start;
    time::CivilDateTime end;

    bool operator==(const RecurrenceOverride&) const = default;
};

// The change of one occurrence as the appointment window hands it on.
struct OccurrencePatch {
    std::optional<std::string> title;
    std::optional<std::string> location;
    time::CivilDateTime start;
    time::CivilDateTime end;
    bool excluded = false; // the occurrence is deleted; the fields above mean nothing then

    bool operator==(const OccurrencePatch&) const = default;
};

// The weekdays of a weekday set, Monday to Sunday; bit 7 adds nothing.
std::vector<Weekday> weekdays_from_mask(std::uint8_t mask);

} // namespace ostrel_calendar_model::recurrence

namespace ostrel_calendar_model::event {

enum class Privacy : std::uint8_t { Public = 0, Private = 1, Secret = 2 };

enum class ShowAs : std::uint8_t { Free = 0, Tentative = 1, Busy = 2, Away = 3 };

enum class ParticipationStatus : std::uint8_t {
    NeedsAction = 0,
    Accepted = 1,
    Tentative = 2,
    Declined = 3
};

// Equality of two addresses with only "A" to "Z" folded to lower case.
bool same_address(std::string_view a, std::string_view b);

struct CalendarUser {
    std::string name;
    std::string address;

    bool has_address(std::string_view other) const { return same_address(address, other); }
    bool operator==(const CalendarUser&) const = default;
};

struct Participant {
    std::string name;
    std::string address; // without "mailto:"
    bool optional = false;
    ParticipationStatus status = ParticipationStatus::NeedsAction;

    bool operator==(const Participant&) const = default;
};

struct Event {
    std::string id;          // "<account>/<server id>"; empty before it is stored
    std::string calendar_id; // "<account>/<calendar id>"
    std::string title;
    std::string location;
    std::string description;
    std::optional<std::string> description_html;
    std::optional<time::TimeZone> time_zone; // none for all-day events
    time::CivilDateTime start;
    time::CivilDateTime end;
    bool all_day = false;
    std::vector<std::string> keywords;
    std::vector<Participant> participants;
    std::optional<CalendarUser> organizer;
    std::optional<recurrence::RecurrenceRule> recurrence;
    std::vector<recurrence::RecurrenceOverride> overrides; // sorted by recurrence id
    std::string uid;
    std::optional<std::string> meeting_link;
    std::optional<std::uint32_t> alert_minutes;
    std::optional<time::Instant> alert_acknowledged;
    bool cancelled = false;
    Privacy privacy = Privacy::Public;
    ShowAs show_as = ShowAs::Busy;

    bool operator==(const Event&) const = default;

    // The status of the first participant with this address; the organizer is not looked at.
    std::optional<ParticipationStatus> participation_of(std::string_view address) const;
    // True when there is an organizer and it is someone other than `address`.
    bool organized_by_other(std::string_view address) const;
    // Puts `change` in as the override of `recurrence_id`, replacing any earlier one.
    void set_override(const time::CivilDateTime& recurrence_id,
                      recurrence::RecurrenceOverride change);
    // What a reader of the calendar may see: everything for the owner or a public event, only
    // the busy time otherwise.
    Event for_viewer(bool own_account) const;
};

} // namespace ostrel_calendar_model::event

namespace ostrel_calendar_model::recurrence {

// One occurrence of an event as expansion returns it. The occurrences of one expansion share
// one copy of the series; it is never changed once shared.
struct Occurrence {
    std::shared_ptr<const event::Event> series; // with an override's title and location put in
    std::uint32_t index = 0; // of an added date: recurrence::candidate_limit and up
    time::CivilDateTime recurrence_id; // in the event's zone, before any override
    time::CivilDateTime start;         // in the viewer's zone
    time::CivilDateTime end;           // in the viewer's zone; never before start
    bool overridden = false;

    // The series; an empty event when there is none.
    const event::Event& event() const;
    // Compares the series by value.
    bool operator==(const Occurrence& other) const;
};

} // namespace ostrel_calendar_model::recurrence
