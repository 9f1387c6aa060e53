#pragma once

// How calendar data crosses the wire: the JSCalendar object written for an event (merged into
// the server's own object, so nothing the server holds is lost), the lenient reading of such
// objects, update patches, calendar records and scoped ids, the calendar accounts of the
// session, directory principals and busy periods. Every function here is pure.

#include "ostrel_calendar_model/availability.hpp"
#include "ostrel_calendar_model/calendar.hpp"
#include "ostrel_calendar_model/event.hpp"
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/client/session.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap_calendar::mapping {

using Json = ostrel_jmap::client::json::Value;
namespace model = ostrel_calendar_model;

inline constexpr std::string_view CALENDARS_CAPABILITY = "urn:ietf:params:jmap:calendars";
inline constexpr std::string_view PRINCIPALS_OWNER_CAPABILITY =
    "urn:ietf:params:jmap:principals:owner";
inline constexpr std::string_view MEETING_LABEL = "velkMeet-Besprechung";

// ---- text forms shared by writing and reading ----------------------------------------------

// "2025-03-07T09:05:00".
std::string format_local_datetime(const model::time::CivilDateTime& t);
// ISO 8601 civil date-time; trailing "Z" characters are ignored (no conversion).
std::optional<model::time::CivilDateTime> parse_local_datetime(std::string_view text);
// PT0M, PT45M, PT1H30M, P1D, P1DT5M, -PT15M.
std::string format_duration(std::int64_t minutes);
// Weeks, days, hours, minutes and seconds; none for what is not such a duration.
std::optional<std::int64_t> parse_duration(std::string_view text);
// Markup dropped, four entities decoded, trimmed.
std::string html_to_text(std::string_view html);
std::optional<std::string> meeting_link_from_json(const Json& object);

// ---- scoped ids, calendar addresses and list helpers ----------------------------------------

std::string scoped_id(std::string_view scope, std::string_view id);
std::optional<std::pair<std::string, std::string>> split_scoped_id(std::string_view text);
// The scope of a text (before its first "/"), or none without "/".
std::optional<std::string_view> scope_of(std::string_view text);
std::string str_field(const Json& object, std::string_view key);
// The participant's address without "mailto:"/"MAILTO:", from "calendarAddress", else
// "sendTo"."imip", else "email"; none when empty.
std::optional<std::string> calendar_address(const Json& participant);
std::vector<std::string> scoped_ids_of_objects(std::string_view account,
                                               const std::vector<Json>& values);
std::vector<std::string> string_values(const std::vector<Json>& values);
std::vector<std::string> true_keys(const Json& object);
void remove_scoped_ids(std::vector<std::string>& ids, std::string_view account);

template <class Keyed>
std::vector<std::string> keys_in_scope(const Keyed& keyed, std::string_view account) {
    std::vector<std::string> keys;
    for (const auto& entry : keyed) {
        const std::string& key = [&]() -> const std::string& {
            if constexpr (requires { entry.first; })
                return entry.first;
            else
                return entry;
        }();
        if (scope_of(key) == account)
            keys.push_back(key);
    }
    return keys;
}

// ---- calendars -------------------------------------------------------------------------------

inline constexpr std::array<std::uint32_t, 6> CALENDAR_PALETTE = {0x2563eb, 0x16a34a, 0xc2410c,
                                                                  0x9333ea, 0x0891b2, 0xbe123c};

std::optional<model::calendar::Calendar> calendar_from_json(const Json& value,
                                                            std::string_view account,
                                                            const model::event::CalendarUser& owner,
                                                            std::uint64_t color_index);
// The list in the order of `sort_calendar_objects` gives it; positions count skipped entries.
std::vector<model::calendar::Calendar> calendars_from_json(const std::vector<Json>& values,
                                                           std::string_view account,
                                                           const model::event::CalendarUser& owner,
                                                           std::uint64_t account_position,
                                                           bool personal);
// Stable, by "sortOrder" (non-negative integers, else 0), then by the lower-cased name.
void sort_calendar_objects(std::vector<Json>& values);
void push_default_calendar_ids(std::vector<std::string>& defaults, const std::vector<Json>& values,
                               std::string_view account);
void remove_scoped_calendars(std::vector<model::calendar::Calendar>& calendars,
                             std::string_view account);
std::vector<model::calendar::Calendar>
calendars_in_scope(const std::vector<model::calendar::Calendar>& calendars,
                   std::string_view account);

// ---- accounts and principals -----------------------------------------------------------------

struct CalendarAccount {
    std::string id;
    model::event::CalendarUser owner;
    std::optional<std::string> principal;
    bool personal = false;

    bool operator==(const CalendarAccount&) const = default;
};

struct DirectoryEntry {
    std::string name;
    std::string address;
    std::string principal;

    bool operator==(const DirectoryEntry&) const = default;
};

// The session's calendar accounts, the personal one first.
std::vector<CalendarAccount> calendar_accounts(const ostrel_jmap::client::Session& session);
bool is_individual_principal(const Json& principal);
std::optional<DirectoryEntry> directory_entry_from_json(const Json& principal);
std::vector<DirectoryEntry> directory_from_principals(const std::vector<Json>& principals);

// ---- writing events --------------------------------------------------------------------------

// JSCalendar knows only "free" and "busy": an appointment shown as away is written busy and
// says so in this member of the program's own, so that it comes back as away.
inline constexpr std::string_view SHOW_AS_PROPERTY = "velkmail.example:showAs";

// The event's object, merged with the server's last object of it when there is one.
Json event_to_json(const model::event::Event& event, const std::optional<Json>& base,
                   const model::event::CalendarUser& user);
// The object of a CalendarEvent/set create: no nulls, "@type" after the written members.
Json create_object(const model::event::Event& event, const model::event::CalendarUser& user);

// ---- reading events --------------------------------------------------------------------------

std::optional<model::event::Event> event_from_json(const Json& object, std::string_view account,
                                                   const model::time::TimeZone& default_zone);
std::string location_text(const Json& object);
struct Reminder {
    std::uint32_t minutes = 0;
    std::optional<model::time::Instant> acknowledged;
    bool operator==(const Reminder&) const = default;
};
std::optional<Reminder> reminder_from_json(const Json& object);
std::optional<model::recurrence::RecurrenceRule> recurrence_rule_from_json(const Json& object);
std::vector<model::recurrence::RecurrenceOverride> overrides_from_json(const Json& object,
                                                                       std::int64_t series_minutes);
std::optional<model::recurrence::RecurrenceOverride>
override_from_json(std::string_view key, const Json& value, std::int64_t series_minutes);
// An RFC 3339 timestamp ("2024-01-15T08:00:00Z", "…+02:00", fraction allowed).
std::optional<model::time::Instant> parse_rfc3339(std::string_view text);

// ---- update patches --------------------------------------------------------------------------

Json update_patch(const model::event::Event& before, const model::event::Event& after,
                  const std::optional<Json>& base, const model::event::CalendarUser& user);
Json write_recurrence_overrides(const model::event::Event& series,
                                const model::recurrence::RecurrenceOverride& change,
                                const std::optional<Json>& base);
// Applies a JMAP patch in place; paths that run into a non-object are skipped.
void apply_patch(Json& object, const Json& patch);
std::optional<std::string> participant_key(const Json& object, std::string_view address);
std::optional<std::string> reminder_alert_key(const Json& object);

// Setting keeps an existing member's place; removing lets the last member take the removed
// one's place.
void set_member(Json& object, std::string_view key, Json value);
void remove_member_swapping(Json& object, std::string_view key);
// Removing that keeps the order of the rest.
void remove_member_keeping_order(Json& object, std::string_view key);
// True when the object has a member "participants" that is an object with at least one member.
bool has_participants(const Json& object);

// ---- busy periods ----------------------------------------------------------------------------

std::optional<model::availability::BusyPeriod>
busy_period_from_json(const model::time::TimeZone& viewer, const Json& value);
std::vector<model::availability::BusyPeriod>
busy_periods_from_json(const std::vector<Json>& values, const model::time::TimeZone& viewer);
// By start, then end; stable.
void sort_busy_periods(std::vector<model::availability::BusyPeriod>& periods);
// The instant `date` begins in `zone`, as "%Y-%m-%dT%H:%M:%SZ".
std::optional<std::string> day_start_utc_text(const model::time::Date& date,
                                              const model::time::TimeZone& zone);
// UTC "%Y-%m-%dT%H:%M:%SZ" of an instant (whole seconds); none outside years 0 to 9999.
std::optional<std::string> utc_text(const model::time::Instant& instant);

// The user's own busy periods over events given with their scoped ids: the events of the
// personal account that block time (not the excluded one, not cancelled, not declined, not free),
// in the order given.
std::vector<model::availability::BusyPeriod>
own_busy_periods(const std::vector<const model::event::Event*>& events,
                 const std::vector<CalendarAccount>& accounts, std::string_view user_address,
                 const model::time::Date& first, const model::time::Date& last,
                 const model::time::TimeZone& viewer, const std::optional<std::string>& exclude);

} // namespace ostrel_jmap_calendar::mapping
