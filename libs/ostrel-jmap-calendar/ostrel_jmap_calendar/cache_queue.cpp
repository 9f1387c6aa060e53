// Local changes of the calendar cache, the queue that carries them to the server, the
// outcomes the sync loop reports, conflicts, and the single-event edits built on them.
#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_calendar_model/validate.hpp"
#include "ostrel_core/text.hpp"
#include "ostrel_jmap_calendar/cache.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace ostrel_jmap_calendar::cache {

namespace event = model::event;
using Kind = CalendarError::Kind;

namespace {

std::unexpected<CalendarError> fail(Kind kind) {
    return std::unexpected(CalendarError::of(kind));
}

} // namespace

// The counter is raised before use, so an operation appended here never carries the default
// sequence 0. Producers call this last, after the cache already shows the change.
void CalendarCache::append(QueuedOperation::Kind kind) {
    queue_.push_back(QueuedOperation{std::move(kind), ++next_sequence_});
    changes_.mark_queue();
}

// One counter serves every account, so local numbers do not restart per account: if the second id
// was made for account `a`, the next one for account `b` ends in `local-3`. Marking the small data
// lets the counter be stored; if it fell back after a restart, a new event could take the id of an
// older one that is still queued or aliased.
std::string CalendarCache::next_local_id(std::string_view account) {
    ++next_local_;
    mark_small();
    return mapping::scoped_id(account, fmt::format("local-{}", next_local_));
}

// The entry's object counts as the server's version only while nothing local lies on top of it. An
// event in conflict, one that has only a local id, or one with an operation already queued gets no
// base. Call it before appending the new operation, which would otherwise be found in the queue
// and suppress its own base.
std::optional<Json> CalendarCache::base_for(const std::string& id, const CachedEvent& entry) const {
    if (conflicts_.contains(id) || id.find("/local-") != std::string::npos)
        return std::nullopt;
    for (const auto& op : queue_)
        if (const std::string* event_id = op.event_id(); event_id && *event_id == id)
            return std::nullopt;
    return entry.object;
}

// Yields `end()` when the operation has left the queue, for instance because the rejection of an
// earlier change removed it. The reporting methods test for that and then do nothing, so a late
// report is harmless.
std::deque<QueuedOperation>::iterator CalendarCache::find_operation(std::uint64_t sequence) {
    return std::find_if(queue_.begin(), queue_.end(),
                        [sequence](const QueuedOperation& op) { return op.sequence == sequence; });
}

// Drops the updates and destroys of one event, and its create as well when `creates_too` is set.
// Operations of other events and of calendars keep their order.
void CalendarCache::remove_event_operations(const std::string& id, bool creates_too) {
    const auto before = queue_.size();
    std::erase_if(queue_, [&](const QueuedOperation& op) {
        // This test has to come first: a calendar operation has no event id, and the comparison
        // below dereferences that pointer.
        if (std::holds_alternative<QueuedOperation::Calendar>(op.kind))
            return false;
        if (!creates_too && std::holds_alternative<QueuedOperation::Create>(op.kind))
            return false;
        return *op.event_id() == id;
    });
    if (queue_.size() != before)
        changes_.mark_queue();
}

// ---- producing operations --------------------------------------------------------------------

std::expected<std::string, CalendarError> CalendarCache::create_event(event::Event e) {
    if (auto valid = model::validate::validate_event(e); !valid)
        return std::unexpected(CalendarError{Kind::InvalidEvent, std::move(valid.error())});
    const auto* calendar = find_calendar(e.calendar_id);
    if (!calendar)
        return fail(Kind::UnknownCalendar);
    if (!calendar->writable)
        return fail(Kind::ReadOnlyCalendar);
    const auto split = mapping::split_scoped_id(e.calendar_id);
    if (!split)
        return fail(Kind::UnknownCalendar);
    const std::string id = next_local_id(split->first);
    e.id = id;
    // A uid supplied by the caller is kept; one that is empty or only blanks is replaced. The
    // event, the object and the queued operation must all carry the same uid.
    if (ostrel_core::text::trim(e.uid).empty())
        e.uid = new_uid();
    Json object = mapping::create_object(e, user_);
    mapping::set_member(object, "uid", e.uid);
    // The object holds ids without the account scope, while the cache keys and `Event::id` are
    // scoped. A calendar `c1` of account `a` therefore appears in `calendarIds` as just `c1`, set
    // to true.
    mapping::set_member(object, "id", mapping::split_scoped_id(id)->second);
    mapping::set_member(object, "calendarIds", Json{{split->second, true}});
    const bool notify = mapping::has_participants(object);
    // Built before `put_event`, because the next line moves both the event and its object away.
    QueuedOperation::Create create{id, split->first, e.uid, object, notify, false};
    put_event(id, CachedEvent{std::move(e), std::move(object)});
    append(std::move(create));
    return id;
}

// The caller hands over the whole edited event, possibly still under a local id that has been
// replaced since. The edit is reduced to a patch against the cached version, so only differences
// are queued; when there are none, the call succeeds and queues nothing.
std::expected<void, CalendarError> CalendarCache::update_event(event::Event e) {
    const std::string id = resolve_id(e.id);
    const auto found = events_.find(id);
    if (found == events_.end())
        return fail(Kind::UnknownEvent);
    const CachedEvent& entry = found->second;
    const auto* old_calendar = find_calendar(entry.event.calendar_id);
    if (!old_calendar)
        return fail(Kind::UnknownCalendar);
    if (!old_calendar->writable)
        return fail(Kind::ReadOnlyCalendar);
    // Another owner's private event is kept without its details: an edit would overwrite what
    // was withheld. The user's own private events are whole and edited like any other.
    if (const auto scope = mapping::scope_of(id);
        entry.event.privacy != event::Privacy::Public && (!scope || !is_personal_account(*scope)))
        return fail(Kind::DetailsWithheld);
    if (auto valid = model::validate::validate_event(e); !valid)
        return std::unexpected(CalendarError{Kind::InvalidEvent, std::move(valid.error())});
    const auto* new_calendar = find_calendar(e.calendar_id);
    if (!new_calendar)
        return fail(Kind::UnknownCalendar);
    if (!new_calendar->writable)
        return fail(Kind::ReadOnlyCalendar);
    // Both calendars may be writable and the move still be refused: the queued update names the
    // event by its id, which is scoped to one account, so an event can change calendars only
    // within that account.
    if (mapping::scope_of(e.calendar_id) != mapping::scope_of(entry.event.calendar_id))
        return fail(Kind::UnknownCalendar);
    e.id = id;
    model::recurrence::carry_overrides(e, entry.event);
    // While the reminder time is unchanged, the cached acknowledgement wins over whatever the
    // caller passed, so editing the title from an older copy does not bring back a dismissed
    // reminder. With a changed time, say from 10 to 30 minutes, the caller's value stands. This
    // must precede the patch, which is computed from `e`.
    const bool same_reminder = e.alert_minutes == entry.event.alert_minutes;
    if (same_reminder)
        e.alert_acknowledged = entry.event.alert_acknowledged;
    const Json patch = mapping::update_patch(entry.event, e, entry.object, user_);
    // A copy, not a reference: `queue_update` replaces the map entry first and stores `previous`
    // as the undo afterwards. Passing the entry itself would record the new version as the one to
    // go back to. The other callers copy for the same reason.
    const CachedEvent previous = entry;
    queue_update(id, previous, patch, std::move(e), true);
    return {};
}

// Applies a patch to the cached object, shows the result and queues the patch with what is needed
// to detect a conflict (`base`) and to take it back (`undo`). A caller that changed the event
// itself passes it in `e`; without it the event is read again from the patched object.
void CalendarCache::queue_update(const std::string& id, const CachedEvent& previous,
                                 const Json& patch, std::optional<event::Event> e, bool notify) {
    if (!patch.is_object() || patch.empty())
        return;
    Json patched = previous.object;
    mapping::apply_patch(patched, patch);
    if (!e) {
        const auto scope = mapping::scope_of(id);
        if (!scope)
            return;
        e = read_event(patched, *scope);
        if (!e)
            return;
    }
    // The caller's wish to notify counts only if there are participants before or after the
    // change. Looking at both versions means that removing the last participant still notifies.
    notify = notify &&
             (mapping::has_participants(patched) || mapping::has_participants(previous.object));
    // Must be asked before the entry is replaced and the operation appended, since both would
    // change the answer.
    auto base = base_for(id, previous);
    put_event(id, CachedEvent{std::move(*e), std::move(patched)});
    append(QueuedOperation::Update{id, patch, std::move(base), previous, notify});
}

std::expected<void, CalendarError> CalendarCache::delete_event(std::string_view raw_id) {
    const std::string id = resolve_id(raw_id);
    const auto found = events_.find(id);
    if (found == events_.end())
        return fail(Kind::UnknownEvent);
    const auto* calendar = find_calendar(found->second.event.calendar_id);
    if (!calendar)
        return fail(Kind::UnknownCalendar);
    if (!calendar->writable)
        return fail(Kind::ReadOnlyCalendar);
    CachedEvent removed = found->second;
    auto base = base_for(id, removed);
    remove_event(id);
    const bool notify = mapping::has_participants(removed.object);
    // An event whose create is still queued is not cancelled out: the destroy waits behind the
    // create under the local id, and `complete_operation` renames it once the server has assigned
    // an id. `removed` serves as the undo that brings the event back if the server refuses.
    append(QueuedOperation::Destroy{id, std::move(base), std::move(removed), notify});
    return {};
}

std::expected<void, CalendarError>
CalendarCache::move_event(std::string_view id, const model::time::CivilDateTime& start) {
    // Within the class `event(id)` calls the query, while `event::Event` still names the namespace
    // alias, because lookup before `::` ignores functions. The query returns a copy, so nothing in
    // the cache changes until `update_event` accepts it.
    auto e = event(id);
    if (!e)
        return fail(Kind::UnknownEvent);
    // The length is kept: an event from 9:00 to 10:30 is 90 minutes long, so moved to 14:00 it
    // ends at 15:30.
    const std::int64_t length = model::time::minutes_between(e->start, e->end);
    e->start = start;
    e->end = model::time::add_minutes(start, length);
    return update_event(std::move(*e));
}

// ---- single-event edits ----------------------------------------------------------------------

std::expected<void, CalendarError>
CalendarCache::update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                                 const model::recurrence::OccurrencePatch& patch) {
    auto series = event(id);
    if (!series)
        return fail(Kind::UnknownEvent);
    if (!series->recurrence)
        return fail(Kind::NotRecurring);
    // Equal start and end are allowed. For an excluded occurrence the times of the patch are
    // ignored, so they are not checked either.
    if (!patch.excluded && patch.end < patch.start)
        return std::unexpected(
            CalendarError{Kind::InvalidEvent, {model::validate::EventProblem::EndBeforeStart}});
    model::recurrence::RecurrenceOverride change;
    change.recurrence_id = occurrence;
    change.excluded = patch.excluded;
    if (patch.excluded) {
        change.start = occurrence;
        change.end = occurrence;
    } else {
        change.title = patch.title;
        change.location = patch.location;
        change.start = patch.start;
        change.end = patch.end;
    }
    series->set_override(occurrence, std::move(change));
    return update_event(std::move(*series));
}

std::expected<void, CalendarError>
CalendarCache::acknowledge_alert(std::string_view raw_id, const model::time::Instant& at) {
    const std::string id = resolve_id(raw_id);
    const auto found = events_.find(id);
    if (found == events_.end())
        return fail(Kind::UnknownEvent);
    const CachedEvent& entry = found->second;
    const auto key = mapping::reminder_alert_key(entry.object);
    if (!key)
        return {};
    // Acknowledgements only move forward: with 10:00 recorded, a call for 9:55 or for 10:00 again
    // succeeds without queueing anything.
    if (entry.event.alert_acknowledged && *entry.event.alert_acknowledged >= at)
        return {};
    const auto scope = mapping::scope_of(id);
    if (!scope || !is_personal_account(*scope)) {
        // Not written into an event of someone else: kept here, so it holds after a restart.
        local_acknowledged_[id] = at;
        found->second.event.alert_acknowledged = at;
        mark_small();
        return {};
    }
    const auto text = mapping::utc_text(at);
    if (!text)
        return {};
    // The patch addresses the single `acknowledged` member of one alert, leaving the rest of the
    // alert alone. It is queued without notification, since dismissing a reminder is no news to
    // the participants.
    Json patch = Json::object();
    patch[fmt::format("alerts/{}/acknowledged", *key)] = *text;
    event::Event changed = entry.event;
    changed.alert_acknowledged = at;
    const CachedEvent previous = entry;
    queue_update(id, previous, patch, std::move(changed), false);
    return {};
}

std::expected<void, CalendarError> CalendarCache::set_calendar_visible(std::string_view calendar_id,
                                                                       bool visible) {
    const auto found = std::find_if(calendars_.begin(), calendars_.end(),
                                    [&](const auto& c) { return c.id == calendar_id; });
    if (found == calendars_.end())
        return fail(Kind::UnknownCalendar);
    if (found->visible == visible)
        return {};
    // The whole calendar is saved before the flag changes, because `reject_operation` restores it
    // from this copy. The flag is then set in both the calendar and its server object, which must
    // agree.
    const model::calendar::Calendar before = *found;
    found->visible = visible;
    set_calendar_object_visible(calendar_id, visible);
    append(
        QueuedOperation::Calendar{std::string(calendar_id), Json{{"isVisible", visible}}, before});
    return {};
}

std::expected<void, CalendarError> CalendarCache::respond_to_invitation(std::string_view raw_id,
                                                                        std::uint8_t status) {
    static constexpr const char* names[] = {"needs-action", "accepted", "tentative", "declined"};
    const std::string id = resolve_id(raw_id);
    const auto found = events_.find(id);
    if (found == events_.end())
        return fail(Kind::UnknownEvent);
    const CachedEvent& entry = found->second;
    const auto key = mapping::participant_key(entry.object, user_.address);
    if (!key)
        return fail(Kind::NotInvited);
    // Guards the index into `names`, which has entries for 0 to 3; status 2, for example, sends
    // `tentative`.
    if (status > 3)
        return fail(Kind::NotInvited);
    // The answer so far comes from the object: the event of a private invitation in another
    // account is kept without its participants.
    const auto scope = mapping::scope_of(id);
    const auto full =
        scope ? mapping::event_from_json(entry.object, *scope, time_zone_) : std::nullopt;
    const auto current = (full ? *full : entry.event).participation_of(user_.address);
    if (current && static_cast<std::uint8_t>(*current) == status)
        return {};
    Json patch = Json::object();
    patch[fmt::format("participants/{}/participationStatus", *key)] = names[status];
    const CachedEvent previous = entry;
    // No event is passed, so `queue_update` reads it back from the patched object. That keeps the
    // privacy rule of the account in force, where handing over `full` would put the participants
    // into the cached event.
    queue_update(id, previous, patch, std::nullopt, true);
    return {};
}

// ---- consuming the queue ---------------------------------------------------------------------

std::optional<QueuedOperation>
CalendarCache::next_operation(const std::set<std::uint64_t>& passed_over) const {
    std::set<std::string> waiting;
    for (const auto& op : queue_) {
        const std::string* id = op.event_id();
        // Operations of an event in conflict stay queued but are held back until
        // `resolve_conflict` decides. They need no entry in `waiting`, as this test catches each
        // of them.
        if (id && conflicts_.contains(*id))
            continue;
        // The prefixes keep an event and a calendar with the same id from blocking each other.
        const std::string target =
            id ? "event " + *id : "calendar " + std::get<QueuedOperation::Calendar>(op.kind).id;
        if (passed_over.contains(op.sequence) || waiting.contains(target)) {
            waiting.insert(target);
            continue;
        }
        return op;
    }
    return std::nullopt;
}

void CalendarCache::complete_operation(std::uint64_t sequence, std::optional<std::string> server_id,
                                       std::optional<Json> server_object) {
    const auto found = find_operation(sequence);
    if (found == queue_.end())
        return;
    // Taken out and erased first, so that the steps below see only the operations still waiting.
    // The iterator is invalid from here on.
    const QueuedOperation op = std::move(*found);
    queue_.erase(found);
    changes_.mark_queue();
    // Stays empty for destroys and calendar changes, so a server object passed with those is
    // ignored.
    std::optional<std::string> event_key;
    if (const auto* create = std::get_if<QueuedOperation::Create>(&op.kind)) {
        event_key = create->local;
        if (server_id) {
            const std::string old_id = create->local;
            const std::string new_id = mapping::scoped_id(create->account, *server_id);
            // The entry is missing when the user deleted the event while its create was still
            // queued. The loop below then still has to rename the waiting destroy, or it would
            // name an id the server does not know.
            if (auto entry = events_.extract(old_id)) {
                mark_event(old_id);
                CachedEvent moved = std::move(entry.mapped());
                mapping::set_member(moved.object, "id", *server_id);
                moved.event.id = new_id;
                put_event(new_id, std::move(moved));
            }
            // Later changes were queued under the local id. Their undo copies are renamed too, so
            // that a rejection puts the event back under its new id and not under the local one.
            for (auto& other : queue_) {
                CachedEvent* undo = nullptr;
                std::string* id = nullptr;
                if (auto* u = std::get_if<QueuedOperation::Update>(&other.kind)) {
                    undo = &u->undo;
                    id = &u->id;
                } else if (auto* d = std::get_if<QueuedOperation::Destroy>(&other.kind)) {
                    undo = &d->undo;
                    id = &d->id;
                }
                if (!id || *id != old_id)
                    continue;
                *id = new_id;
                mapping::set_member(undo->object, "id", *server_id);
                undo->event.id = new_id;
            }
            // Callers may still hold the local id, for example in an open editor; the alias
            // records what replaced it.
            aliases_[old_id] = new_id;
            mark_small();
            event_key = new_id;
        }
    } else if (const auto* update = std::get_if<QueuedOperation::Update>(&op.kind)) {
        event_key = update->id;
    }
    // The server's version after an accepted change becomes the entry, so the next base is the
    // server's and the change is not taken for one made elsewhere.
    if (!server_object || !event_key || !events_.contains(*event_key) ||
        conflicts_.contains(*event_key) || is_in_use(*event_key))
        return;
    const auto scope = mapping::scope_of(*event_key);
    if (!scope)
        return;
    // An object that cannot be read as an event, or that belongs to a different id, leaves the
    // entry as it is.
    if (auto e = read_event(*server_object, *scope); e && e->id == *event_key)
        put_event(*event_key, CachedEvent{std::move(*e), std::move(*server_object)});
}

// Takes a refused change back. Later changes of the same event were made on top of it, so they go
// as well: if a title change is refused while a location change waits, the entry returns to the
// state before both, and neither is sent. A refused create removes the event itself.
void CalendarCache::reject_operation(std::uint64_t sequence) {
    const auto found = find_operation(sequence);
    if (found == queue_.end())
        return;
    const QueuedOperation op = std::move(*found);
    queue_.erase(found);
    changes_.mark_queue();
    if (const auto* u = std::get_if<QueuedOperation::Update>(&op.kind)) {
        put_event(u->id, u->undo);
        remove_event_operations(u->id, false);
    } else if (const auto* d = std::get_if<QueuedOperation::Destroy>(&op.kind)) {
        put_event(d->id, d->undo);
        remove_event_operations(d->id, false);
    } else if (const auto* c = std::get_if<QueuedOperation::Create>(&op.kind)) {
        remove_event(c->local);
        remove_event_operations(c->local, false);
    } else if (const auto* cal = std::get_if<QueuedOperation::Calendar>(&op.kind)) {
        for (auto& calendar : calendars_)
            if (calendar.id == cal->id)
                calendar = cal->before;
        set_calendar_object_visible(cal->id, cal->before.visible);
    }
}

// Only creates carry the flag; for other kinds the report has no effect. The queue is marked just
// on the first change, since repeating it would store nothing new.
void CalendarCache::mark_unsure(std::uint64_t sequence) {
    const auto found = find_operation(sequence);
    if (found == queue_.end())
        return;
    if (auto* create = std::get_if<QueuedOperation::Create>(&found->kind);
        create && !create->unsure) {
        create->unsure = true;
        changes_.mark_queue();
    }
}

// The queue is not marked as changed here because the count is not stored.
std::uint32_t CalendarCache::note_refusal(std::uint64_t sequence) {
    const auto found = find_operation(sequence);
    return found == queue_.end() ? 0 : ++found->refusals;
}

// The operation stays in the queue; the entry in `conflicts_` is what makes `next_operation` hold
// it back. A repeated report for the same event replaces the server version noted before.
void CalendarCache::record_conflict(std::uint64_t sequence, std::optional<Json> server) {
    const auto found = find_operation(sequence);
    if (found == queue_.end())
        return;
    const std::string* id = found->event_id();
    if (!id)
        return;
    conflicts_.insert_or_assign(*id, Conflict{*id, std::move(server)});
    mark_conflicts();
}

void CalendarCache::put_queue_ahead(std::vector<QueuedOperation> earlier) {
    if (earlier.empty())
        return;
    std::set<std::string> later; // events and calendars the queued operations change
    for (const auto& op : queue_)
        later.insert(op.event_id() ? *op.event_id()
                                   : std::get<QueuedOperation::Calendar>(op.kind).id);
    std::set<std::string> changed;
    std::deque<QueuedOperation> merged;
    for (auto& op : earlier) {
        // The earlier operations get higher numbers than the ones already queued although they
        // stand in front of them. Order comes from the position in the queue; a sequence only
        // identifies an operation.
        op.sequence = ++next_sequence_;
        op.refusals = 0;
        if (const auto* u = std::get_if<QueuedOperation::Update>(&op.kind)) {
            changed.insert(u->id);
            const auto entry = events_.find(u->id);
            const auto scope = mapping::scope_of(u->id);
            // The patch goes onto the current entry, looked up anew for each operation, so two
            // earlier updates of one event build on each other. When a queued operation already
            // touches the event, its entry is left alone.
            if (!later.contains(u->id) && entry != events_.end() && scope) {
                Json patched = entry->second.object;
                mapping::apply_patch(patched, u->patch);
                if (auto e = read_event(patched, *scope))
                    put_event(u->id, CachedEvent{std::move(*e), std::move(patched)});
            }
        } else if (const auto* d = std::get_if<QueuedOperation::Destroy>(&op.kind)) {
            changed.insert(d->id);
            remove_event(d->id);
        } else if (const auto* c = std::get_if<QueuedOperation::Calendar>(&op.kind)) {
            const auto visible = c->patch.find("isVisible");
            if (!later.contains(c->id) && visible != c->patch.end() && visible->is_boolean()) {
                for (auto& calendar : calendars_)
                    if (calendar.id == c->id)
                        calendar.visible = visible->get<bool>();
                set_calendar_object_visible(c->id, visible->get<bool>());
            }
        }
        merged.push_back(std::move(op));
    }
    for (auto& op : queue_) {
        // Behind an earlier change of the same event the server's version is no longer the one
        // this change was made on.
        if (auto* u = std::get_if<QueuedOperation::Update>(&op.kind); u && changed.contains(u->id))
            u->base.reset();
        else if (auto* d = std::get_if<QueuedOperation::Destroy>(&op.kind);
                 d && changed.contains(d->id))
            d->base.reset();
        merged.push_back(std::move(op));
    }
    queue_ = std::move(merged);
    changes_.mark_queue();
}

// Keeping the local version of an event that still exists on the server leaves its operations
// queued but without a base, so they no longer refer to the version that led to the conflict.
// Taking the server's version drops the local work. Returns false only when the event has no open
// conflict.
bool CalendarCache::resolve_conflict(std::string_view raw_id, bool keep_mine) {
    const std::string id = resolve_id(raw_id);
    const auto found = conflicts_.find(id);
    if (found == conflicts_.end())
        return false;
    const Conflict conflict = std::move(found->second);
    conflicts_.erase(found);
    mark_conflicts();
    changes_.mark_queue();
    if (keep_mine && conflict.server) {
        for (auto& op : queue_) {
            if (auto* u = std::get_if<QueuedOperation::Update>(&op.kind); u && u->id == id)
                u->base.reset();
            else if (auto* d = std::get_if<QueuedOperation::Destroy>(&op.kind); d && d->id == id)
                d->base.reset();
        }
        return true;
    }
    if (keep_mine) {
        const bool destroy_queued = std::any_of(queue_.begin(), queue_.end(), [&](const auto& op) {
            const auto* d = std::get_if<QueuedOperation::Destroy>(&op.kind);
            return d && d->id == id;
        });
        // The old id is gone on the server, so nothing queued for it can be sent any more. The
        // edits are not lost: the entry already contains them, and the create below carries its
        // whole object.
        remove_event_operations(id, true);
        auto entry = events_.extract(id);
        if (entry)
            mark_event(id);
        // Deleted on both sides, or nothing left to keep: the conflict ends without a new event.
        if (destroy_queued || !entry)
            return true;
        // Deleted elsewhere, kept here: the user's version is created again under a new id.
        const auto scope = mapping::scope_of(id);
        if (!scope)
            return true;
        const std::string account(*scope);
        CachedEvent mine = std::move(entry.mapped());
        const std::string new_id = next_local_id(account);
        mapping::remove_member_keeping_order(mine.object, "id");
        mapping::set_member(mine.object, "id", mapping::split_scoped_id(new_id)->second);
        std::string uid = mapping::str_field(mine.object, "uid");
        if (!mine.object.contains("uid") || !mine.object["uid"].is_string())
            uid = new_uid();
        mine.event.id = new_id;
        const bool notify = mapping::has_participants(mine.object);
        Json object = mine.object;
        put_event(new_id, std::move(mine));
        append(QueuedOperation::Create{new_id, account, uid, std::move(object), notify, true});
        // Requests that still use the deleted event's id are led to its replacement.
        aliases_[id] = new_id;
        mark_small();
        return true;
    }
    // The queued operations and the entry go first, so that no local change is left in the way
    // when the server's version is applied. If the server deleted the event, it simply stays
    // removed.
    remove_event_operations(id, true);
    remove_event(id);
    if (conflict.server) {
        if (const auto scope = mapping::scope_of(id))
            apply_server_objects(*scope, {*conflict.server});
    }
    return true;
}

std::vector<ConflictItem> CalendarCache::conflicts() const {
    std::vector<ConflictItem> out;
    for (const auto& [id, conflict] : conflicts_) {
        // An item counts as deleted when the conflict holds no server version. The local title is
        // preferred; if the event was deleted here or has no title, the server's is used, and it
        // stays empty when neither side has one.
        ConflictItem item{id, {}, !conflict.server};
        if (const auto entry = events_.find(id);
            entry != events_.end() && !entry->second.event.title.empty())
            item.title = entry->second.event.title;
        else if (conflict.server)
            item.title = mapping::str_field(*conflict.server, "title");
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace ostrel_jmap_calendar::cache
