// Writing an event as its JSCalendar object, merged with the server's last object of it.
#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_core/meeting.hpp"
#include "ostrel_core/text.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>

namespace ostrel_jmap_calendar::mapping {

namespace event = model::event;
namespace recurrence = model::recurrence;

namespace {

// A value that is not an object and a missing key both give null, so callers can probe server data
// step by step. The pointer points into the given object and holds only while that object is alive
// and unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Stricter than member: a key that is present but holds null, an array or a string counts as
// absent, so callers can iterate the result as an object without checking again.
const Json* object_member(const std::optional<Json>& base, std::string_view key) {
    if (!base)
        return nullptr;
    const Json* value = member(*base, key);
    return value && value->is_object() ? value : nullptr;
}

// Only a boolean true counts. A role map such as {"owner": false} or {"owner": 1} is not an owner.
bool has_owner_role(const Json& participant) {
    const Json* roles = member(participant, "roles");
    if (!roles || !roles->is_object())
        return false;
    const Json* owner = member(*roles, "owner");
    return owner && owner->is_boolean() && owner->get<bool>();
}

// Reusing the server's key writes the new value over that entry instead of beside it under another
// id. A missing or empty map gives "1".
std::string first_key_or_one(const Json* object) {
    if (object && !object->empty())
        return object->begin().key();
    return "1";
}

const char* status_name(event::ParticipationStatus status) {
    switch (status) {
    case event::ParticipationStatus::Accepted:
        return "accepted";
    case event::ParticipationStatus::Tentative:
        return "tentative";
    case event::ParticipationStatus::Declined:
        return "declined";
    case event::ParticipationStatus::NeedsAction:
        break;
    }
    return "needs-action";
}

// Any other text reads as NeedsAction. A server value such as "delegated" therefore compares equal
// to an attendee who has not answered, and participants leaves that text as it is.
event::ParticipationStatus status_of(const Json& participant) {
    const std::string text = str_field(participant, "participationStatus");
    if (text == "accepted")
        return event::ParticipationStatus::Accepted;
    if (text == "tentative")
        return event::ParticipationStatus::Tentative;
    if (text == "declined")
        return event::ParticipationStatus::Declined;
    return event::ParticipationStatus::NeedsAction;
}

Json location_object(const std::string& text) {
    Json location = Json::object();
    location["@type"] = "Location";
    location["name"] = text;
    return location;
}

// Starts from the server's entries, takes out those that count as the meeting and adds the event's
// own link back under one fixed key. Entries for other links survive the write, and clearing
// meeting_link removes the meeting entry.
Json virtual_locations(const event::Event& e, const std::optional<Json>& base) {
    Json out = Json::object();
    if (const Json* old = object_member(base, "virtualLocations"))
        out = *old;
    // The link as the reader finds it in the base. An entry with this uri has to go even under an
    // unknown key and name, or the old link would stay next to the new one.
    const std::optional<std::string> old_link =
        base ? meeting_link_from_json(*base) : std::optional<std::string>{};
    Json kept = Json::object();
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.key() == "velkmeet")
            continue;
        if (ostrel_core::meeting::is_meeting_label(str_field(it.value(), "name")))
            continue;
        if (old_link && ostrel_core::text::trim(str_field(it.value(), "uri")) == *old_link)
            continue;
        kept[it.key()] = it.value();
    }
    if (e.meeting_link) {
        Json meeting = Json::object();
        meeting["@type"] = "VirtualLocation";
        meeting["name"] = "velkMeet";
        meeting["uri"] = *e.meeting_link;
        meeting["features"] = {{"audio", true}, {"video", true}, {"chat", true}, {"screen", true}};
        kept["velkmeet"] = std::move(meeting);
    }
    // Null rather than an empty object marks the property as having no value; create_object
    // filters on exactly that.
    if (kept.empty())
        return nullptr;
    return kept;
}

Json alerts(const event::Event& e, const std::optional<Json>& base) {
    if (!e.alert_minutes)
        return nullptr;
    Json trigger = Json::object();
    trigger["@type"] = "OffsetTrigger";
    // The minus sign places the alert before the start, so alert_minutes holds a count of minutes
    // before the event.
    trigger["offset"] = "-" + format_duration(*e.alert_minutes);
    trigger["relativeTo"] = "start";
    Json alert = Json::object();
    alert["@type"] = "Alert";
    alert["action"] = "display";
    alert["trigger"] = std::move(trigger);
    Json out = Json::object();
    // The result holds one alert, under the first key of the base. Further alerts in the base are
    // not carried into it.
    out[first_key_or_one(object_member(base, "alerts"))] = std::move(alert);
    return out;
}

template <class T> Json number_array(const std::vector<T>& values) {
    Json out = Json::array();
    for (const T v : values)
        out.push_back(static_cast<std::int64_t>(v));
    return out;
}

Json recurrence_rules(const event::Event& e, const std::optional<Json>& base) {
    if (!e.recurrence)
        return nullptr;
    // While the event still has the server's rule, the rule goes back as it came, with whatever
    // of it is not read.
    if (base && base->is_object()) {
        // The whole old array goes back, not just the rule that was compared. A base rule that
        // reads as no recurrence cannot match here, because e.recurrence is set at this point.
        const auto old = base->find("recurrenceRules");
        if (old != base->end() && recurrence_rule_from_json(*base) == e.recurrence)
            return *old;
    }
    const recurrence::RecurrenceRule& rule = *e.recurrence;
    // Indexed by the Weekday value, so the order must follow the enumerators, with Monday at 0. A
    // mismatch would write wrong days without any error.
    static constexpr const char* days[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
    Json out = Json::object();
    out["@type"] = "RecurrenceRule";
    static constexpr const char* frequencies[] = {"daily",  "weekly",   "monthly", "yearly",
                                                  "hourly", "minutely", "secondly"};
    // The table above is indexed the same way and must follow the order of the Frequency
    // enumerators.
    out["frequency"] = frequencies[static_cast<int>(rule.frequency)];
    // An interval of 1 is the format's default and is left out; 2 with a weekly frequency means
    // every second week.
    if (rule.interval > 1)
        out["interval"] = static_cast<std::uint64_t>(rule.interval);
    // The detailed parts win over the weekday mask: once parts is set, rule.weekdays is not looked
    // at, even if by_day is empty.
    if (rule.parts) {
        const recurrence::RuleParts& p = *rule.parts;
        if (p.first_day_of_week != recurrence::Weekday::Monday)
            out["firstDayOfWeek"] = days[static_cast<int>(p.first_day_of_week)];
        if (!p.by_day.empty()) {
            Json by_day = Json::array();
            for (const recurrence::NthWeekday& d : p.by_day) {
                Json day = {{"@type", "NDay"}, {"day", days[static_cast<int>(d.day)]}};
                // Zero means no ordinal. Friday with nth 0 gives just "fr", every Friday, while
                // nth -1 adds nthOfPeriod -1, the last Friday of the period.
                if (d.nth != 0)
                    day["nthOfPeriod"] = d.nth;
                by_day.push_back(std::move(day));
            }
            out["byDay"] = std::move(by_day);
        }
        // Leaves out empty lists, so that a part without values does not appear in the rule at
        // all.
        const auto put = [&out](const char* key, Json list) {
            if (!list.empty())
                out[key] = std::move(list);
        };
        put("byMonthDay", number_array(p.by_month_day));
        // Months are written as strings, unlike the other lists: 3 becomes "3". That is why they
        // do not go through number_array.
        Json months = Json::array();
        for (const std::uint8_t m : p.by_month)
            months.push_back(std::to_string(m));
        put("byMonth", std::move(months));
        put("byYearDay", number_array(p.by_year_day));
        put("byWeekNo", number_array(p.by_week_no));
        put("byHour", number_array(p.by_hour));
        put("byMinute", number_array(p.by_minute));
        put("bySecond", number_array(p.by_second));
        put("bySetPosition", number_array(p.by_set_position));
    } else if (rule.frequency == recurrence::Frequency::Weekly && rule.weekdays != 0) {
        // The simple form of a weekly rule: each day set in the mask becomes one entry without an
        // ordinal. With an empty mask byDay is left out.
        Json by_day = Json::array();
        for (const auto day : recurrence::weekdays_from_mask(rule.weekdays))
            by_day.push_back({{"@type", "NDay"}, {"day", days[static_cast<int>(day)]}});
        out["byDay"] = std::move(by_day);
    }
    // The end has one kind, so at most one of until and count is written. A rule without an end
    // gets neither.
    switch (rule.end.kind) {
    case recurrence::RecurrenceEnd::Kind::Never:
        break;
    case recurrence::RecurrenceEnd::Kind::Until:
        out["until"] = format_local_datetime(rule.end.until);
        break;
    case recurrence::RecurrenceEnd::Kind::Count:
        out["count"] = static_cast<std::uint64_t>(rule.end.count);
        break;
    }
    return Json::array({std::move(out)});
}

Json new_attendee(const event::Participant& p) {
    Json out = Json::object();
    out["@type"] = "Participant";
    out["name"] = p.name.empty() ? p.address : p.name;
    out["calendarAddress"] = "mailto:" + p.address;
    Json roles = Json::object();
    roles["attendee"] = true;
    // The optional role is added beside attendee, not in place of it. The merge below writes the
    // same pair for existing entries.
    if (p.optional)
        roles["optional"] = true;
    out["roles"] = std::move(roles);
    out["participationStatus"] = status_name(p.status);
    out["expectReply"] = true;
    return out;
}

// The user who creates a meeting is both owner and attendee and counts as having accepted. The
// owner role also keeps the matching loop in participants from touching this entry.
Json owner_participant(const event::CalendarUser& user) {
    Json out = Json::object();
    out["@type"] = "Participant";
    out["name"] = user.name.empty() ? user.address : user.name;
    out["calendarAddress"] = "mailto:" + user.address;
    out["roles"] = {{"owner", true}, {"attendee", true}};
    out["participationStatus"] = "accepted";
    return out;
}

// The merged participants and the organizer address.
std::pair<Json, Json> participants(const event::Event& e, const std::optional<Json>& base,
                                   const event::CalendarUser& user) {
    // The merge runs in three steps: keep the base entries that still belong, make sure someone
    // owns the meeting, then update or add one entry per event participant. Entries are edited in
    // place so that fields not read here go back unchanged.
    const Json* old = object_member(base, "participants");
    Json organizer = nullptr;
    if (base) {
        if (const Json* value = member(*base, "organizerCalendarAddress"))
            organizer = *value;
    }
    // Removing the last attendee turns the meeting into a plain event, so the organizer address is
    // cleared along with the people. If the base had no participants object, its organizer value
    // is passed back as it was.
    if (e.participants.empty())
        return {nullptr, old ? Json(nullptr) : organizer};

    const auto is_event_participant = [&e](const std::string& address) {
        return std::any_of(
            e.participants.begin(), e.participants.end(),
            [&](const event::Participant& p) { return event::same_address(p.address, address); });
    };
    Json out = Json::object();
    if (old) {
        for (auto it = old->begin(); it != old->end(); ++it) {
            const auto address = calendar_address(it.value());
            // The organizer stays even without an owner role, so that editing attendees never
            // drops it from the server's object.
            const bool organizer_entry =
                address && e.organizer && event::same_address(e.organizer->address, *address);
            // An entry without a readable address is kept, because nothing can tell whether the
            // event still lists it. Whoever fails all four tests was removed from the event and is
            // dropped by not being copied.
            if (has_owner_role(it.value()) || !address || organizer_entry ||
                is_event_participant(*address))
                out[it.key()] = it.value();
        }
    }
    // The user becomes owner only if the kept entries have no owner and the base names no
    // organizer. Otherwise editing someone else's meeting would make the user its organizer.
    const bool has_owner =
        std::any_of(out.begin(), out.end(), [](const Json& p) { return has_owner_role(p); });
    if (!has_owner && organizer.is_null()) {
        out["owner"] = owner_participant(user);
        organizer = "mailto:" + user.address;
    }
    for (const event::Participant& p : e.participants) {
        Json* found = nullptr;
        for (auto it = out.begin(); it != out.end(); ++it) {
            // Owner entries are passed over, so their roles and status go back as the server sent
            // them.
            if (has_owner_role(it.value()))
                continue;
            const auto address = calendar_address(it.value());
            if (address && event::same_address(*address, p.address)) {
                found = &it.value();
                break;
            }
        }
        if (found) {
            Json& entry = *found;
            const Json* roles = member(entry, "roles");
            // Roles are replaced only when the optional flag really differs. A missing flag counts
            // as not optional, so other roles on an unchanged attendee survive.
            const Json* optional =
                roles && roles->is_object() ? member(*roles, "optional") : nullptr;
            if (optional && optional->is_boolean()) {
                if (optional->get<bool>() != p.optional)
                    entry["roles"] = p.optional ? Json{{"attendee", true}, {"optional", true}}
                                                : Json{{"attendee", true}};
            } else if (p.optional) {
                entry["roles"] = Json{{"attendee", true}, {"optional", true}};
            }
            // Compared as read values, not as text, so a server status this model cannot express
            // is not overwritten unless the answer changed.
            if (status_of(entry) != p.status)
                entry["participationStatus"] = status_name(p.status);
            continue;
        }
        // Starting from the size usually finds a free key at once, and the loop handles gaps. With
        // p2 and p3 left after p1 was removed, n starts at 3, is taken, and the new entry becomes
        // p4.
        std::size_t n = out.size() + 1;
        while (out.contains(fmt::format("p{}", n)))
            ++n;
        out[fmt::format("p{}", n)] = new_attendee(p);
    }
    return {std::move(out), std::move(organizer)};
}

} // namespace

// Properties the event has no value for are mostly written as null instead of being left out, so
// that a value held by the server can be cleared. The base supplies keys and entries to keep, and
// may be absent for a new event.
Json event_to_json(const event::Event& e, const std::optional<Json>& base,
                   const event::CalendarUser& user) {
    Json out = Json::object();
    out["title"] = e.title;
    out["description"] = e.description_html ? *e.description_html : e.description;
    // Picked by the same condition as the text above; the two must change together, or HTML would
    // be labelled as plain text.
    out["descriptionContentType"] = e.description_html ? "text/html" : "text/plain";
    out["start"] = format_local_datetime(e.start);
    // An end before the start would give a negative span, so it is clamped to zero minutes.
    out["duration"] =
        format_duration(std::max<std::int64_t>(0, model::time::minutes_between(e.start, e.end)));
    // Stays empty for an all-day event even if it carries a time zone, which makes timeZone null:
    // the date then holds wherever it is viewed.
    std::optional<std::string_view> zone;
    if (!e.all_day && e.time_zone)
        zone = e.time_zone->database_name();
    out["timeZone"] = zone ? Json(std::string(*zone)) : Json(nullptr);
    out["showWithoutTime"] = e.all_day;
    static constexpr const char* privacy[] = {"public", "private", "secret"};
    out["privacy"] = privacy[static_cast<int>(e.privacy)];
    // One show_as value spreads over two properties. Tentative gives busy and tentative, Free
    // gives free and confirmed, and Away gives busy and confirmed, with the extra property below
    // telling it from plain busy.
    out["freeBusyStatus"] = e.show_as == event::ShowAs::Free ? "free" : "busy";
    out["status"] = e.show_as == event::ShowAs::Tentative ? "tentative" : "confirmed";
    // The null is written only if the base has the key, to clear an earlier away mark. Other
    // events do not mention the property.
    const std::string away_key(SHOW_AS_PROPERTY);
    if (e.show_as == event::ShowAs::Away)
        out[away_key] = "away";
    else if (base && base->is_object() && base->contains(away_key))
        out[away_key] = nullptr;
    if (e.keywords.empty()) {
        out["keywords"] = nullptr;
    } else {
        Json keywords = Json::object();
        for (const std::string& k : e.keywords)
            keywords[k] = true;
        out["keywords"] = std::move(keywords);
    }
    if (e.location.empty()) {
        out["locations"] = nullptr;
    } else {
        Json locations = Json::object();
        locations[first_key_or_one(object_member(base, "locations"))] = location_object(e.location);
        out["locations"] = std::move(locations);
    }
    out["virtualLocations"] = virtual_locations(e, base);
    out["alerts"] = alerts(e, base);
    out["recurrenceRules"] = recurrence_rules(e, base);
    // Both values come from one call because adding an owner entry also sets the organizer
    // address.
    auto [people, organizer] = participants(e, base, user);
    out["participants"] = std::move(people);
    out["organizerCalendarAddress"] = std::move(organizer);
    // An id that does not split leaves calendarIds out, so the write says nothing about the
    // calendar.
    if (const auto split = split_scoped_id(e.calendar_id))
        out["calendarIds"] = Json{{split->second, true}};
    return out;
}

// Reuses the update form without a base and then drops the nulls, since a new object has nothing
// to clear. The type tag and the overrides are added here because event_to_json does not write
// them.
Json create_object(const event::Event& e, const event::CalendarUser& user) {
    const Json written = event_to_json(e, std::nullopt, user);
    Json out = Json::object();
    for (auto it = written.begin(); it != written.end(); ++it)
        if (!it->is_null())
            out[it.key()] = it.value();
    out["@type"] = "Event";
    // Overrides need a rule to apply to, so they are skipped on an event without recurrence. Each
    // is keyed by the local start its occurrence had in the series.
    if (e.recurrence && !e.overrides.empty()) {
        Json overrides = Json::object();
        for (const auto& o : e.overrides)
            overrides[format_local_datetime(o.recurrence_id)] =
                write_recurrence_overrides(e, o, std::nullopt);
        out["recurrenceOverrides"] = std::move(overrides);
    }
    return out;
}

// Null and an empty map both count as no participants, so this also works on the output of
// event_to_json, which writes null there.
bool has_participants(const Json& object) {
    const Json* p = member(object, "participants");
    return p && p->is_object() && !p->empty();
}

} // namespace ostrel_jmap_calendar::mapping
