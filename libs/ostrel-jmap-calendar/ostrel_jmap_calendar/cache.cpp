// The calendar cache: identity, server data, queries, availability and its lifecycle. Local
// changes and the queue are in cache_queue.cpp.
#include "ostrel_jmap_calendar/cache.hpp"

#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_core/text.hpp"
#include "ostrel_core/uuid.hpp"
#include "ostrel_jmap/client/json_equal.hpp"

#include <algorithm>

namespace ostrel_jmap_calendar::persist {

const std::string* QueuedOperation::event_id() const {
    if (const auto* c = std::get_if<Create>(&kind))
        return &c->local;
    if (const auto* u = std::get_if<Update>(&kind))
        return &u->id;
    if (const auto* d = std::get_if<Destroy>(&kind))
        return &d->id;
    return nullptr;
}

} // namespace ostrel_jmap_calendar::persist

namespace ostrel_jmap_calendar::cache {

using ostrel_jmap::client::json_equal::equal;
namespace event = model::event;

std::size_t AvailabilityKeyHash::operator()(const AvailabilityKey& key) const {
    const std::hash<std::string> h;
    std::size_t seed = h(key.account);
    for (const std::string* part : {&key.principal, &key.start, &key.end})
        seed ^= h(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::string new_uid() {
    return ostrel_core::new_uuid();
}

CalendarCache::CalendarCache(event::CalendarUser user, model::time::TimeZone time_zone)
    : user_(std::move(user)), time_zone_(std::move(time_zone)) {}

bool CalendarCache::is_personal_account(std::string_view account) const {
    return std::any_of(accounts_.begin(), accounts_.end(),
                       [&](const CalendarAccount& a) { return a.personal && a.id == account; });
}

std::optional<event::Event> CalendarCache::read_event(const Json& object,
                                                      std::string_view account) const {
    auto e = mapping::event_from_json(object, account, time_zone_);
    if (!e)
        return std::nullopt;
    // Other people's private events are shown only as busy time, whichever way they are read.
    auto shown = e->for_viewer(is_personal_account(account));
    if (const auto kept = local_acknowledged_.find(shown.id); kept != local_acknowledged_.end())
        if (!shown.alert_acknowledged || *shown.alert_acknowledged < kept->second)
            shown.alert_acknowledged = kept->second;
    return shown;
}

void CalendarCache::set_identity(event::CalendarUser user, std::vector<CalendarAccount> accounts) {
    if (user == user_ && accounts == accounts_)
        return;
    user_ = std::move(user);
    accounts_ = std::move(accounts);
    mark_small();
}

bool CalendarCache::is_in_use(std::string_view id) const {
    if (conflicts_.contains(std::string(id)))
        return true;
    return std::any_of(queue_.begin(), queue_.end(), [id](const QueuedOperation& op) {
        const std::string* event_id = op.event_id();
        return event_id && *event_id == id;
    });
}

void CalendarCache::set_calendar_object_visible(std::string_view calendar_id, bool visible) {
    const auto split = mapping::split_scoped_id(calendar_id);
    if (!split)
        return;
    const auto list = calendar_objects_.find(split->first);
    if (list == calendar_objects_.end())
        return;
    for (Json& object : list->second) {
        if (mapping::str_field(object, "id") == split->second && object.contains("id") &&
            object["id"].is_string()) {
            mapping::set_member(object, "isVisible", visible);
            mark_small();
            return;
        }
    }
}

void CalendarCache::set_state(std::string_view account, std::optional<std::string> state) {
    const std::string key(account);
    const auto found = states_.find(key);
    if (!state) {
        if (found != states_.end()) {
            states_.erase(found);
            mark_small();
        }
        return;
    }
    if (found != states_.end() && found->second == *state)
        return;
    states_[key] = std::move(*state);
    mark_small();
}

void CalendarCache::put_event(const std::string& key, CachedEvent entry) {
    events_.insert_or_assign(key, std::move(entry));
    mark_event(key);
}

void CalendarCache::remove_event(const std::string& key) {
    if (events_.erase(key) > 0)
        mark_event(key);
}

// ---- server data -----------------------------------------------------------------------------

void CalendarCache::apply_server_objects(std::string_view account,
                                         const std::vector<Json>& objects) {
    for (const Json& object : objects) {
        if (!object.is_object())
            continue;
        const auto id = object.find("id");
        const bool has_id = id != object.end() && id->is_string();
        const std::string key =
            has_id ? mapping::scoped_id(account, id->get_ref<const std::string&>()) : std::string();
        if (has_id) {
            if (const auto conflict = conflicts_.find(key); conflict != conflicts_.end()) {
                conflict->second.server = object;
                mark_conflicts();
                continue;
            }
        }
        const auto type = object.find("@type");
        if (type != object.end() && type->is_string() &&
            !ostrel_core::text::ascii_iequals(type->get_ref<const std::string&>(), "event")) {
            const auto calendars = object.find("calendarIds");
            if (!has_id || calendars == object.end() || !calendars->is_object() ||
                calendars->empty())
                continue;
            nonevents_[key] = mapping::scoped_id(account, calendars->begin().key());
            changes_.mark_doc("nonevent", key);
            continue;
        }
        auto e = read_event(object, account);
        if (!e)
            continue;
        const std::string event_key = e->id;
        put_event(event_key, CachedEvent{std::move(*e), object});
    }
}

bool CalendarCache::apply_event_changes(std::string_view account, const std::vector<Json>& changed,
                                        const std::vector<std::string>& destroyed) {
    bool any = !changed.empty();
    for (const std::string& id : destroyed) {
        const std::string key = mapping::scoped_id(account, id);
        if (const auto conflict = conflicts_.find(key); conflict != conflicts_.end()) {
            conflict->second.server.reset();
            mark_conflicts();
            continue;
        }
        if (events_.erase(key) > 0) {
            mark_event(key);
            any = true;
        }
        if (nonevents_.erase(key) > 0) {
            changes_.mark_doc("nonevent", key);
            any = true;
        }
    }
    apply_server_objects(account, changed);
    return any;
}

void CalendarCache::replace_account_events(std::string_view account,
                                           const std::vector<Json>& objects) {
    // The user's versions of events with a queued change or a conflict stay.
    for (const std::string& key : mapping::keys_in_scope(events_, account)) {
        if (is_in_use(key))
            continue;
        events_.erase(key);
        mark_event(key);
    }
    for (const std::string& key : mapping::keys_in_scope(nonevents_, account)) {
        nonevents_.erase(key);
        changes_.mark_doc("nonevent", key);
    }
    std::set<std::string> fetched;
    for (const std::string& key : mapping::scoped_ids_of_objects(account, objects))
        fetched.insert(key);
    for (auto& [key, conflict] : conflicts_) {
        if (mapping::scope_of(key) != account || fetched.contains(key) || !conflict.server)
            continue;
        conflict.server.reset();
        mark_conflicts();
    }
    apply_server_objects(account, objects);
}

bool CalendarCache::apply_calendars(std::string_view account, const std::vector<Json>& objects) {
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [&](const CalendarAccount& a) { return a.id == account; });
    if (found == accounts_.end())
        return false;
    const std::size_t position = static_cast<std::size_t>(found - accounts_.begin());
    const std::string key(account);
    const auto stored = calendar_objects_.find(key);
    const bool same_objects = stored != calendar_objects_.end() &&
                              stored->second.size() == objects.size() &&
                              std::equal(objects.begin(), objects.end(), stored->second.begin(),
                                         [](const Json& a, const Json& b) { return equal(a, b); });
    if (!same_objects) {
        calendar_objects_[key] = objects;
        mark_small();
    }
    std::vector<Json> ordered = objects;
    mapping::sort_calendar_objects(ordered);
    auto records =
        mapping::calendars_from_json(ordered, account, found->owner, position, found->personal);
    mapping::remove_scoped_ids(default_calendars_, account);
    mapping::push_default_calendar_ids(default_calendars_, objects, account);
    if (mapping::calendars_in_scope(calendars_, account) == records)
        return false;
    mapping::remove_scoped_calendars(calendars_, account);
    calendars_.insert(calendars_.end(), std::make_move_iterator(records.begin()),
                      std::make_move_iterator(records.end()));
    const auto rank = [this](const model::calendar::Calendar& c) {
        const auto scope = mapping::scope_of(c.id);
        for (std::size_t i = 0; i < accounts_.size(); ++i)
            if (scope && accounts_[i].id == *scope)
                return i;
        return accounts_.size();
    };
    std::stable_sort(calendars_.begin(), calendars_.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return true;
}

bool CalendarCache::set_directory(const std::vector<Json>& principals) {
    auto entries = mapping::directory_from_principals(principals);
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.address < b.address; });
    if (entries == directory_)
        return false;
    directory_ = std::move(entries);
    mark_small();
    return true;
}

// ---- queries ---------------------------------------------------------------------------------

const model::calendar::Calendar* CalendarCache::find_calendar(std::string_view id) const {
    for (const auto& c : calendars_)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::vector<model::calendar::Calendar> CalendarCache::visible_calendar_list() const {
    std::set<std::string_view> with_nonevents;
    for (const auto& [key, calendar] : nonevents_)
        with_nonevents.insert(calendar);
    std::set<std::string_view> with_events;
    for (const auto& [key, entry] : events_)
        with_events.insert(entry.event.calendar_id);
    std::vector<model::calendar::Calendar> out;
    for (const auto& c : calendars_) {
        if (std::find(hidden_calendars_.begin(), hidden_calendars_.end(), c.id) !=
            hidden_calendars_.end())
            continue;
        const bool is_default = std::find(default_calendars_.begin(), default_calendars_.end(),
                                          c.id) != default_calendars_.end();
        if (is_default || !with_nonevents.contains(c.id) || with_events.contains(c.id))
            out.push_back(c);
    }
    return out;
}

std::vector<model::recurrence::Occurrence>
CalendarCache::occurrences(const model::time::Date& first, const model::time::Date& last,
                           const model::time::TimeZone& zone) const {
    std::vector<model::recurrence::Occurrence> out;
    for (const auto& [key, entry] : events_) {
        const auto* calendar = find_calendar(entry.event.calendar_id);
        if (!calendar || !calendar->visible)
            continue;
        auto expanded = model::recurrence::expand(entry.event, first, last, zone);
        out.insert(out.end(), std::make_move_iterator(expanded.begin()),
                   std::make_move_iterator(expanded.end()));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
        return a.event().id < b.event().id;
    });
    return out;
}

std::optional<std::string> CalendarCache::event_id_for_uid(std::string_view uid) const {
    std::optional<std::string> other;
    for (const auto& [key, entry] : events_) {
        const auto found = entry.object.find("uid");
        if (found == entry.object.end() || !found->is_string() ||
            found->get_ref<const std::string&>() != uid)
            continue;
        const auto scope = mapping::scope_of(key);
        if (scope && is_personal_account(*scope))
            return key;
        if (!other)
            other = key;
    }
    return other;
}

std::vector<Person> CalendarCache::search_people(std::string_view query) const {
    const std::string q = ostrel_core::text::to_lower(ostrel_core::text::trim(query));
    std::vector<Person> out;
    if (q.empty())
        return out;
    const auto consider = [&](const std::string& name, const std::string& address) {
        if (ostrel_core::text::to_lower(name).find(q) == std::string::npos &&
            ostrel_core::text::to_lower(address).find(q) == std::string::npos)
            return;
        if (event::same_address(address, user_.address))
            return;
        if (std::any_of(out.begin(), out.end(),
                        [&](const Person& p) { return event::same_address(p.address, address); }))
            return;
        out.push_back({name, address});
    };
    for (const auto& a : accounts_)
        consider(a.owner.name, a.owner.address);
    for (const auto& d : directory_)
        consider(d.name, d.address);
    for (const auto& [key, entry] : events_) {
        for (const auto& p : entry.event.participants)
            consider(p.name, p.address);
        if (entry.event.organizer)
            consider(entry.event.organizer->name, entry.event.organizer->address);
    }
    return out;
}

std::optional<event::Event> CalendarCache::event(std::string_view id) const {
    const auto found = events_.find(resolve_id(id));
    if (found == events_.end())
        return std::nullopt;
    return found->second.event;
}

std::string CalendarCache::resolve_id(std::string_view id) const {
    const auto found = aliases_.find(std::string(id));
    return found == aliases_.end() ? std::string(id) : found->second;
}

// ---- availability ----------------------------------------------------------------------------

std::vector<model::availability::BusyPeriod>
CalendarCache::own_busy_periods(const model::time::Date& first, const model::time::Date& last,
                                const model::time::TimeZone& zone,
                                const std::optional<std::string>& exclude) const {
    std::vector<const event::Event*> events;
    events.reserve(events_.size());
    for (const auto& [key, entry] : events_)
        events.push_back(&entry.event);
    return mapping::own_busy_periods(events, accounts_, user_.address, first, last, zone, exclude);
}

AvailabilityAnswer CalendarCache::availability(const std::vector<std::string>& addresses,
                                               const model::time::Date& start,
                                               const model::time::Date& end,
                                               const model::time::TimeZone& zone,
                                               const std::optional<std::string>& exclude) {
    AvailabilityAnswer out;
    const std::optional<std::string> resolved =
        exclude ? std::optional(resolve_id(*exclude)) : std::nullopt;
    const auto personal = std::find_if(accounts_.begin(), accounts_.end(),
                                       [](const CalendarAccount& a) { return a.personal; });
    const auto start_text = mapping::day_start_utc_text(start, zone);
    const auto end_text = mapping::day_start_utc_text(end, zone);
    for (const std::string& address : addresses) {
        if (event::same_address(address, user_.address)) {
            auto periods = own_busy_periods(start, end, zone, resolved);
            mapping::sort_busy_periods(periods);
            out.emplace_back(address, std::move(periods));
            continue;
        }
        out.emplace_back(address, std::nullopt);
        if (personal == accounts_.end())
            continue;
        std::optional<std::string> principal;
        bool account_owner = false;
        for (const auto& a : accounts_) {
            if (event::same_address(a.owner.address, address)) {
                account_owner = true;
                if (a.principal && !principal)
                    principal = a.principal;
            }
        }
        if (!principal) {
            for (const auto& d : directory_) {
                if (event::same_address(d.address, address)) {
                    principal = d.principal;
                    break;
                }
            }
        }
        if (!principal || !start_text || !end_text)
            continue;
        AvailabilityKey key{personal->id, *principal, *start_text, *end_text};
        if (std::find(availability_requests_.begin(), availability_requests_.end(), key) ==
            availability_requests_.end())
            availability_requests_.push_back(key);
        const auto answer = availability_.find(key);
        if (answer == availability_.end() || !answer->second)
            continue;
        if (answer->second->empty() && !account_owner)
            continue;
        out.back().second = mapping::busy_periods_from_json(*answer->second, zone);
    }
    return out;
}

bool CalendarCache::store_availability(const AvailabilityKey& key,
                                       std::optional<std::vector<Json>> answer) {
    const auto found = availability_.find(key);
    if (found != availability_.end()) {
        const auto& old = found->second;
        const bool same = (!old && !answer) ||
                          (old && answer && old->size() == answer->size() &&
                           std::equal(old->begin(), old->end(), answer->begin(),
                                      [](const Json& a, const Json& b) { return equal(a, b); }));
        if (same)
            return false;
    }
    availability_.insert_or_assign(key, std::move(answer));
    return true;
}

bool CalendarCache::has_unanswered_requests() const {
    return std::any_of(availability_requests_.begin(), availability_requests_.end(),
                       [this](const AvailabilityKey& key) { return !availability_.contains(key); });
}

std::vector<AvailabilityKey> CalendarCache::take_availability_requests() {
    return std::exchange(availability_requests_, {});
}

// ---- lifecycle -------------------------------------------------------------------------------

DroppedWork CalendarCache::reset_for_user(event::CalendarUser user,
                                          std::vector<CalendarAccount> accounts) {
    DroppedWork dropped{user_.address, queue_.size(), conflicts_.size()};
    const bool tracking = changes_.tracking();
    CalendarCache fresh(std::move(user), time_zone_);
    fresh.accounts_ = std::move(accounts);
    fresh.hidden_calendars_ = std::move(hidden_calendars_);
    // Sequence numbers keep growing, so a report for an operation of the old content finds none.
    fresh.next_sequence_ = next_sequence_;
    *this = std::move(fresh);
    changes_.set_tracking(tracking);
    changes_.mark_full_rewrite();
    return dropped;
}

void CalendarCache::install_loaded(LoadedContent content) {
    if (accounts_.empty()) {
        user_ = std::move(content.user);
        accounts_ = std::move(content.accounts);
    }
    for (const auto& [account, objects] : content.calendar_objects)
        apply_calendars(account, objects);
    states_ = std::move(content.states);
    next_local_ = std::max(next_local_, content.next_local);
    aliases_ = std::move(content.aliases);
    directory_ = std::move(content.directory);
    nonevents_ = std::move(content.nonevents);
    local_acknowledged_ = std::move(content.acknowledged);
    for (const auto& [account, object] : content.events)
        apply_server_objects(account, {object});
    conflicts_ = std::move(content.conflicts);
    (void)changes_.take();
}

void CalendarCache::install_queue(std::vector<QueuedOperation> operations) {
    queue_.clear();
    for (auto& op : operations) {
        op.sequence = ++next_sequence_;
        queue_.push_back(std::move(op));
    }
}

} // namespace ostrel_jmap_calendar::cache
