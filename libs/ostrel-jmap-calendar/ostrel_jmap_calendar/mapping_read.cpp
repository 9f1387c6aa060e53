// Reading a JSCalendar object into an event, leniently: four members make an object an event,
// every other member falls back to a default.
#include "ostrel_core/text.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace ostrel_jmap_calendar::mapping {

namespace event = model::event;
namespace recurrence = model::recurrence;
namespace time = model::time;

namespace {

// Null stands for a missing member and for a value that is no object. A member that is present
// with a JSON null still gives a pointer, which `override_from_json` relies on for "locations".
// The pointer refers into the object and must not outlive it.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only the JSON boolean counts; 1 or "true" does not.
bool is_true(const Json* value) {
    return value && value->is_boolean() && value->get<bool>();
}

bool role(const Json& participant, std::string_view name) {
    const Json* roles = member(participant, "roles");
    return roles && roles->is_object() && is_true(member(*roles, name));
}

std::string without_mailto(std::string text) {
    if (text.starts_with("mailto:") || text.starts_with("MAILTO:"))
        text.erase(0, 7);
    return text;
}

// A JSON integer that is not negative; floats and negative numbers are not.
std::optional<std::uint64_t> unsigned_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    // Parsed non-negative numbers may be stored as unsigned, while values built in code can be
    // signed, so both forms are accepted.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

// A missing, unreadable or negative duration becomes 0, so an event never ends before it starts.
std::int64_t duration_or_zero(const Json& object) {
    const Json* value = member(object, "duration");
    if (!value || !value->is_string())
        return 0;
    return std::max<std::int64_t>(0,
                                  parse_duration(value->get_ref<const std::string&>()).value_or(0));
}

// Whole days from `start` (at midnight), or `start` itself outside the supported range.
time::CivilDateTime add_days_or_same(const time::CivilDateTime& start, std::int64_t days) {
    const auto date = time::add_days(start.date(), days);
    if (!date)
        return start;
    return time::CivilDateTime::at(*date);
}

// Splits the participants into the organizer and the invited people. The organizer is whoever has
// the role "owner" or whose address matches the one named by the object itself.
void read_participants(const Json& object, event::Event& e) {
    std::optional<std::string> candidate;
    // "organizerCalendarAddress" goes before "replyTo"."imip", which is looked at only when the
    // first is missing or not a string.
    if (const Json* organizer = member(object, "organizerCalendarAddress");
        organizer && organizer->is_string()) {
        candidate = organizer->get<std::string>();
    } else if (const Json* reply = member(object, "replyTo"); reply && reply->is_object()) {
        if (const Json* imip = member(*reply, "imip"); imip && imip->is_string())
            candidate = imip->get<std::string>();
    }
    if (candidate)
        candidate = without_mailto(std::move(*candidate));

    // Without a participants object nothing is stored, not even the organizer address found above.
    const Json* people = member(object, "participants");
    if (!people || !people->is_object())
        return;
    bool found_organizer = false;
    for (auto it = people->begin(); it != people->end(); ++it) {
        const Json& p = it.value();
        const auto address = calendar_address(p);
        if (!address)
            continue;
        std::string name;
        if (const Json* n = member(p, "name"); n && n->is_string())
            name = n->get<std::string>();
        // A name that merely repeats the address carries no information and is left empty.
        if (ostrel_core::text::ascii_iequals(name, *address))
            name.clear();
        // The organizer is not added to the participants, even when the entry also has the role
        // "attendee". If several entries qualify, the last one stays.
        if (role(p, "owner") || (candidate && event::same_address(*candidate, *address))) {
            e.organizer = event::CalendarUser{std::move(name), *address};
            found_organizer = true;
            continue;
        }
        // Entries with neither role, for example one that is only "informational", are dropped.
        if (!role(p, "attendee") && !role(p, "optional"))
            continue;
        event::Participant participant;
        participant.name = std::move(name);
        participant.address = *address;
        participant.optional = role(p, "optional");
        // Any other status, such as "needs-action", leaves the model's default in place.
        const std::string status = str_field(p, "participationStatus");
        if (status == "accepted")
            participant.status = event::ParticipationStatus::Accepted;
        else if (status == "tentative")
            participant.status = event::ParticipationStatus::Tentative;
        else if (status == "declined")
            participant.status = event::ParticipationStatus::Declined;
        e.participants.push_back(std::move(participant));
    }
    // The organizer need not be among the participants; then only the address is known.
    if (!found_organizer && candidate)
        e.organizer = event::CalendarUser{"", *candidate};
    // Sorting by address makes the list independent of the order of the participant keys.
    std::stable_sort(e.participants.begin(), e.participants.end(),
                     [](const event::Participant& a, const event::Participant& b) {
                         return a.address < b.address;
                     });
}

} // namespace

// Looks at the first entry of "locations" only, then at the first of "virtualLocations", where the
// link goes before the name. A first location without a name does not lead to the second one but
// to the virtual locations. The result is empty when nothing fits.
std::string location_text(const Json& object) {
    if (const Json* locations = member(object, "locations");
        locations && locations->is_object() && !locations->empty()) {
        const Json* name = member(locations->begin().value(), "name");
        if (name && name->is_string() && !name->get_ref<const std::string&>().empty())
            return name->get<std::string>();
    }
    if (const Json* virtuals = member(object, "virtualLocations");
        virtuals && virtuals->is_object() && !virtuals->empty()) {
        const Json& first = virtuals->begin().value();
        if (const Json* uri = member(first, "uri");
            uri && uri->is_string() && !uri->get_ref<const std::string&>().empty())
            return uri->get<std::string>();
        if (const Json* name = member(first, "name"); name && name->is_string())
            return name->get<std::string>();
    }
    return {};
}

namespace {

// The member of "alerts" that counts as the reminder, with its offset in minutes (0 or less).
std::optional<std::pair<std::string, std::int64_t>> reminder_alert(const Json& object) {
    const Json* alerts = member(object, "alerts");
    if (!alerts || !alerts->is_object())
        return std::nullopt;
    // The first usable alert wins. Alerts relative to the end, alerts without an offset, such as
    // those at a fixed time, and alerts after the start are passed over. "-PT15M" gives -15, and
    // an offset of 0 is accepted.
    for (auto it = alerts->begin(); it != alerts->end(); ++it) {
        const Json* trigger = member(it.value(), "trigger");
        if (!trigger || !trigger->is_object())
            continue;
        if (const Json* relative = member(*trigger, "relativeTo");
            relative && relative->is_string() && relative->get_ref<const std::string&>() == "end")
            continue;
        const Json* offset = member(*trigger, "offset");
        if (!offset || !offset->is_string())
            continue;
        const auto minutes = parse_duration(offset->get_ref<const std::string&>());
        if (!minutes || *minutes > 0)
            continue;
        return std::pair{it.key(), *minutes};
    }
    return std::nullopt;
}

} // namespace

// Uses the same choice as `reminder_from_json`, so the key belongs to the very alert the user sees
// as the reminder.
std::optional<std::string> reminder_alert_key(const Json& object) {
    if (auto alert = reminder_alert(object))
        return std::move(alert->first);
    return std::nullopt;
}

std::optional<Reminder> reminder_from_json(const Json& object) {
    const auto alert = reminder_alert(object);
    if (!alert)
        return std::nullopt;
    Reminder reminder;
    // The offset is 0 or negative, so -15 turns into 15 minutes before the start. Values too large
    // for the field are capped rather than wrapped.
    const std::int64_t minutes = -alert->second;
    reminder.minutes = minutes > std::numeric_limits<std::uint32_t>::max()
                           ? std::numeric_limits<std::uint32_t>::max()
                           : static_cast<std::uint32_t>(minutes);
    // The key was just taken from this object, so the lookup cannot miss.
    const Json& entry = (*member(object, "alerts"))[alert->first];
    if (const Json* ack = member(entry, "acknowledged"); ack && ack->is_string())
        reminder.acknowledged = parse_rfc3339(ack->get_ref<const std::string&>());
    return reminder;
}

namespace {

// The position is cast to `Weekday` in `weekday_named`, so the order has to match that
// enumeration.
constexpr std::string_view day_names[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};

std::optional<recurrence::Weekday> weekday_named(const std::string& name) {
    for (int i = 0; i < 7; ++i)
        if (name == day_names[i])
            return static_cast<recurrence::Weekday>(i);
    return std::nullopt;
}

// Reads whole numbers only. The upper limit keeps large unsigned values from turning negative in
// the conversion; callers apply their own, narrower ranges.
std::optional<std::int64_t> integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > 1'000'000)
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// The cast does not check the value, so callers must pass only numbers that fit `T`.
template <class T> void add_unique(std::vector<T>& list, std::int64_t value) {
    const T v = static_cast<T>(value);
    if (std::find(list.begin(), list.end(), v) == list.end())
        list.push_back(v);
}

// The integers of a list member within [low, high] (0 only when allowed), each once; other
// entries are skipped.
template <class T>
std::vector<T> number_list(const Json& rule, std::string_view key, std::int64_t low,
                           std::int64_t high, bool zero) {
    // A missing member and one that is no list both give an empty result, which means no
    // restriction.
    std::vector<T> out;
    const Json* list = member(rule, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list)
        if (const auto n = integer(entry); n && *n >= low && *n <= high && (zero || *n != 0))
            add_unique(out, *n);
    return out;
}

} // namespace

// Only the first rule of the list is read. An unknown frequency gives no rule at all, and
// `event_from_json` then treats the event as a single one and does not read its overrides.
std::optional<recurrence::RecurrenceRule> recurrence_rule_from_json(const Json& object) {
    const Json* rules = member(object, "recurrenceRules");
    if (!rules || !rules->is_array() || rules->empty())
        return std::nullopt;
    const Json& rule = (*rules)[0];
    const std::string frequency = str_field(rule, "frequency");
    static constexpr std::string_view frequencies[] = {"daily",  "weekly",   "monthly", "yearly",
                                                       "hourly", "minutely", "secondly"};
    const auto found = std::find(std::begin(frequencies), std::end(frequencies), frequency);
    if (found == std::end(frequencies))
        return std::nullopt;
    recurrence::RecurrenceRule out;
    // The position in the table becomes the enumeration value, so the order of the names must stay
    // that of `Frequency`.
    out.frequency = static_cast<recurrence::Frequency>(found - std::begin(frequencies));

    recurrence::RuleParts parts;
    if (const Json* by_day = member(rule, "byDay"); by_day && by_day->is_array()) {
        for (const Json& entry : *by_day) {
            const auto day = weekday_named(str_field(entry, "day"));
            if (!day)
                continue;
            // 0 stands for every such weekday in the period, and 2 or -1 for the second or the
            // last one.
            recurrence::NthWeekday nth{*day, 0};
            if (const Json* n = member(entry, "nthOfPeriod")) {
                const auto value = integer(*n);
                // An entry with an unusable position is dropped whole. Keeping it with 0 would
                // widen "the second Tuesday" to every Tuesday.
                if (!value || *value == 0 || *value < -53 || *value > 53)
                    continue;
                nth.nth = static_cast<std::int16_t>(*value);
            }
            if (std::find(parts.by_day.begin(), parts.by_day.end(), nth) == parts.by_day.end())
                parts.by_day.push_back(nth);
        }
    }
    // The limits given to `number_list` here and below also ensure that each value fits the
    // element type. Negative numbers count from the end of the period, and 0 is valid only for
    // hours, minutes and seconds.
    parts.by_month_day = number_list<std::int8_t>(rule, "byMonthDay", -31, 31, false);
    if (const Json* by_month = member(rule, "byMonth"); by_month && by_month->is_array()) {
        for (const Json& entry : *by_month) {
            // Leap months ("5L") exist only in other calendar scales.
            if (!entry.is_string())
                continue;
            // Months are strings in JSCalendar and are compared exactly, so "5" is taken while
            // "05" and "5L" are not.
            for (int month = 1; month <= 12; ++month)
                if (entry.get_ref<const std::string&>() == std::to_string(month))
                    add_unique(parts.by_month, month);
        }
    }
    parts.by_year_day = number_list<std::int16_t>(rule, "byYearDay", -366, 366, false);
    parts.by_week_no = number_list<std::int8_t>(rule, "byWeekNo", -53, 53, false);
    parts.by_hour = number_list<std::uint8_t>(rule, "byHour", 0, 23, true);
    parts.by_minute = number_list<std::uint8_t>(rule, "byMinute", 0, 59, true);
    parts.by_second = number_list<std::uint8_t>(rule, "bySecond", 0, 60, true);
    parts.by_set_position = number_list<std::int16_t>(rule, "bySetPosition", -366, 366, false);
    if (const auto first = weekday_named(str_field(rule, "firstDayOfWeek")))
        parts.first_day_of_week = *first;

    // The model holds a weekly rule on plain weekdays; anything more is kept whole.
    const bool plain_days = std::all_of(parts.by_day.begin(), parts.by_day.end(),
                                        [](const recurrence::NthWeekday& d) { return d.nth == 0; });
    // Comparing with a copy that has nothing but the weekdays shows whether any other part was
    // set, without naming each of them.
    recurrence::RuleParts days_only;
    days_only.by_day = parts.by_day;
    if (out.frequency == recurrence::Frequency::Weekly && plain_days && parts == days_only) {
        // Each weekday is one bit, with Monday as bit 0: Monday and Wednesday give 1 + 4 = 5.
        // Without "byDay" the mask gets no bits here.
        for (const recurrence::NthWeekday& d : parts.by_day)
            out.weekdays |= static_cast<std::uint8_t>(1u << static_cast<int>(d.day));
    } else if (parts != recurrence::RuleParts{}) {
        out.parts = std::move(parts);
    }

    // A count goes before "until". A count beyond 32 bits is capped, and an unreadable "until"
    // leaves the end at its default.
    if (const auto count = unsigned_member(rule, "count")) {
        out.end = recurrence::RecurrenceEnd::after(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(*count, std::numeric_limits<std::uint32_t>::max())));
    } else if (const Json* until = member(rule, "until"); until && until->is_string()) {
        if (const auto t = parse_local_datetime(until->get_ref<const std::string&>()))
            out.end = recurrence::RecurrenceEnd::until_time(*t);
    }
    // An interval of 0 would never advance, so it is read as 1, and values above 10000 are cut to
    // that.
    if (const auto interval = unsigned_member(rule, "interval"))
        out.interval = *interval == 0
                           ? 1
                           : static_cast<std::uint32_t>(std::min<std::uint64_t>(*interval, 10000));
    return out;
}

std::optional<recurrence::RecurrenceOverride>
override_from_json(std::string_view key, const Json& value, std::int64_t series_minutes) {
    // The key is the occurrence's original start, which identifies it even after it was moved. A
    // key that is no date-time gives no override.
    const auto recurrence_id = parse_local_datetime(key);
    if (!recurrence_id)
        return std::nullopt;
    recurrence::RecurrenceOverride out;
    out.recurrence_id = *recurrence_id;
    // An excluded occurrence has no times of its own. Both are set to its id so that the fields
    // hold a defined value, and other members are ignored.
    if (is_true(member(value, "excluded"))) {
        out.excluded = true;
        out.start = *recurrence_id;
        out.end = *recurrence_id;
        return out;
    }
    // A patch that changes nothing we read is kept all the same: where no rule gives its id it is
    // an added occurrence, often written as an empty patch.
    out.start = *recurrence_id;
    if (const Json* start = member(value, "start"); start && start->is_string()) {
        if (const auto t = parse_local_datetime(start->get_ref<const std::string&>())) {
            out.start = *t;
        }
    }
    // An occurrence without a readable duration has the length of the series: with the key at
    // 09:00, a start of 11:00 and a series of 60 minutes, it ends at 12:00. A negative duration
    // counts as 0.
    std::int64_t minutes = series_minutes;
    if (const Json* duration = member(value, "duration"); duration && duration->is_string()) {
        if (const auto d = parse_duration(duration->get_ref<const std::string&>())) {
            minutes = *d;
        }
    }
    out.end = time::add_minutes(out.start, std::max<std::int64_t>(0, minutes));
    if (const Json* title = member(value, "title"); title && title->is_string()) {
        out.title = title->get<std::string>();
    }
    // Presence matters here, not the content: a null or empty "locations" gives an empty text,
    // meaning the occurrence has no location. Without the member `out.location` stays unset and
    // the series' location applies.
    if (const Json* locations = member(value, "locations")) {
        out.location = location_text(Json{{"locations", *locations}});
    } else if (value.is_object()) {
        // An override is a patch, so the name may also come as a path such as "locations/1/name".
        // The first such path decides, even if its value is no string.
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& k = it.key();
            if (k.size() > 9 && k.starts_with("locations/") && k.ends_with("/name")) {
                if (it->is_string())
                    out.location = it->get<std::string>();
                break;
            }
        }
    }
    return out;
}

std::vector<recurrence::RecurrenceOverride> overrides_from_json(const Json& object,
                                                                std::int64_t series_minutes) {
    std::vector<recurrence::RecurrenceOverride> out;
    const Json* overrides = member(object, "recurrenceOverrides");
    if (!overrides || !overrides->is_object())
        return out;
    for (auto it = overrides->begin(); it != overrides->end(); ++it)
        if (auto o = override_from_json(it.key(), it.value(), series_minutes))
            out.push_back(std::move(*o));
    // The order of the keys in the object is not relied upon; the list is sorted by original
    // start.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.recurrence_id < b.recurrence_id;
    });
    return out;
}

// An object counts as an event only with a string id, at least one calendar set to true and a
// readable start. All of this is checked before anything is built, and whatever fails later takes
// a default instead of losing the event.
std::optional<event::Event> event_from_json(const Json& object, std::string_view account,
                                            const time::TimeZone& default_zone) {
    if (!object.is_object())
        return std::nullopt;
    // A missing "@type" is accepted; only a different type rejects the object.
    if (const Json* type = member(object, "@type");
        type && type->is_string() &&
        !ostrel_core::text::ascii_iequals(type->get_ref<const std::string&>(), "Event"))
        return std::nullopt;
    const Json* id = member(object, "id");
    if (!id || !id->is_string())
        return std::nullopt;
    const Json* calendar_ids = member(object, "calendarIds");
    if (!calendar_ids || !calendar_ids->is_object())
        return std::nullopt;
    const auto calendars = true_keys(*calendar_ids);
    if (calendars.empty())
        return std::nullopt;
    const Json* start_text = member(object, "start");
    if (!start_text || !start_text->is_string())
        return std::nullopt;
    const auto start = parse_local_datetime(start_text->get_ref<const std::string&>());
    if (!start)
        return std::nullopt;

    event::Event e;
    e.id = scoped_id(account, id->get_ref<const std::string&>());
    // The event belongs to one calendar in the model, so the first one set to true is taken.
    e.calendar_id = scoped_id(account, calendars.front());
    const std::int64_t duration = duration_or_zero(object);
    e.all_day = is_true(member(object, "showWithoutTime"));
    if (e.all_day) {
        // An all-day event starts at midnight whatever time was sent, and gets no time zone from
        // the object.
        e.start = time::CivilDateTime::at(start->date());
        // Rounds up to whole days of 1440 minutes, with one day at least: 0 gives 1, 1440 gives 1
        // and 1500 gives 2.
        const std::int64_t days =
            std::max<std::int64_t>(1, duration / 1440 + (duration % 1440 != 0));
        e.end = add_days_or_same(e.start, days);
    } else {
        e.start = *start;
        // The default zone is set first and stays when the object names none or one that
        // `TimeZone::named` does not know.
        e.time_zone = default_zone;
        if (const Json* zone = member(object, "timeZone"); zone && zone->is_string())
            if (auto named = time::TimeZone::named(zone->get_ref<const std::string&>()))
                e.time_zone = std::move(*named);
        e.end = time::add_minutes(e.start, duration);
    }
    const std::string free_busy = str_field(object, "freeBusyStatus");
    const std::string status = str_field(object, "status");
    // The order decides when several apply: free goes before tentative, and tentative before the
    // program's own mark for away. Anything else blocks the time as busy.
    if (free_busy == "free")
        e.show_as = event::ShowAs::Free;
    else if (status == "tentative")
        e.show_as = event::ShowAs::Tentative;
    else if (str_field(object, SHOW_AS_PROPERTY) == "away")
        e.show_as = event::ShowAs::Away;
    else
        e.show_as = event::ShowAs::Busy;
    e.cancelled = status == "cancelled";
    const std::string privacy = str_field(object, "privacy");
    e.privacy = privacy == "private"  ? event::Privacy::Private
                : privacy == "secret" ? event::Privacy::Secret
                                      : event::Privacy::Public;
    e.title = str_field(object, "title");
    e.uid = str_field(object, "uid");
    std::string description = str_field(object, "description");
    // Only the beginning is compared, so a type with parameters such as "text/html; charset=utf-8"
    // counts too. The markup is kept next to the plain text made from it.
    if (const Json* type = member(object, "descriptionContentType");
        type && type->is_string() && type->get_ref<const std::string&>().size() >= 9 &&
        type->get_ref<const std::string&>().starts_with("text/html")) {
        e.description = html_to_text(description);
        e.description_html = std::move(description);
    } else {
        e.description = std::move(description);
    }
    e.location = location_text(object);
    if (const Json* keywords = member(object, "keywords"))
        e.keywords = true_keys(*keywords);
    read_participants(object, e);
    e.recurrence = recurrence_rule_from_json(object);
    // Needs the start and end set above, because their distance is the length of occurrences that
    // name none. Overrides of an event without a rule are not read.
    if (e.recurrence)
        e.overrides = overrides_from_json(object, time::minutes_between(e.start, e.end));
    if (const auto reminder = reminder_from_json(object)) {
        e.alert_minutes = reminder->minutes;
        e.alert_acknowledged = reminder->acknowledged;
    }
    e.meeting_link = meeting_link_from_json(object);
    return e;
}

} // namespace ostrel_jmap_calendar::mapping
