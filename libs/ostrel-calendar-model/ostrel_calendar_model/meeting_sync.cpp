/*
 * Wraps a calendar source and, after a successful create, update, move or delete, brings the
 * meetings service in line with the event. Changes and deletions read the old event before
 * forwarding the call, because it tells whether there was a meeting and what it looked like. The
 * resulting action goes to a shared state that runs one job per event id and queues the rest. When
 * a job completes, the state may store a new link in the inner source, notifies, and starts the
 * next job. That state has no lock, so it relies on completions arriving on the thread that makes
 * the calls. The remaining calls pass straight through.
 */
#include "ostrel_calendar_model/meeting_sync.hpp"

#include "ostrel_calendar_model/meeting.hpp"
#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_core/text.hpp"
#include "ostrel_core/time.hpp"

#include <algorithm>
#include <chrono>

namespace ostrel_calendar_model::meeting_sync {

namespace {

std::string trimmed(std::string_view text) {
    return std::string(ostrel_core::text::trim(text));
}

bool blank(std::string_view text) {
    return ostrel_core::text::trim(text).empty();
}

time::Instant system_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Rounding down keeps the nanoseconds from going negative even before 1970: -0.25 seconds
    // becomes -1 second and 750000000 nanoseconds.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    return {seconds.count(),
            static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count())};
}

// Nanoseconds below one full second fit a signed 32-bit value, so the cast loses nothing for a
// normalised instant.
ostrel_core::store::Instant core_instant(const time::Instant& i) {
    return {i.seconds, static_cast<std::int32_t>(i.nanoseconds)};
}

time::Instant model_instant(const ostrel_core::store::Instant& i) {
    return {i.seconds, static_cast<std::uint32_t>(i.nanoseconds)};
}

} // namespace

std::optional<std::string_view> SyncOutcome::notice_key() const {
    // The cancelling flag is set by the delete branch of run_action alone; failures to look up,
    // update or create share the other key.
    if (const auto* failed = std::get_if<Failed>(&value))
        return failed->cancelling ? "calendar-meeting-sync-cancel-failed"
                                  : "calendar-meeting-sync-update-failed";
    return std::nullopt;
}

// Values are brought into one form here because action_for_change compares two of these results:
// an edit that only adds blanks around the title gives equal details and starts no job.
std::optional<MeetingDetails> meeting_details(const event::Event& e, const time::Instant& now) {
    if (e.all_day || !e.time_zone)
        return std::nullopt;
    const auto zone = e.time_zone->database_name();
    if (!zone)
        return std::nullopt;
    MeetingDetails details;
    details.uid = trimmed(e.uid);
    // Counted in characters, not bytes: 255 pass, 256 do not.
    if (details.uid.empty() || ostrel_core::text::char_count(details.uid) >= 256)
        return std::nullopt;
    // Trimmed again after the cut, since the 200th character may be a blank.
    details.title = trimmed(ostrel_core::text::truncate_chars(trimmed(e.title), 200));
    if (details.title.empty())
        return std::nullopt;
    if (meeting::meeting_time_problem(false, e.start, e.end, e.time_zone) != meeting::no_problem)
        return std::nullopt;
    for (const auto& p : e.participants) {
        std::string address = trimmed(p.address);
        if (address.empty() || address.find('@') == std::string::npos)
            continue;
        // Of addresses that compare as the same, the first spelling is kept.
        if (std::any_of(
                details.attendees.begin(), details.attendees.end(),
                [&](const std::string& kept) { return event::same_address(kept, address); }))
            continue;
        details.attendees.push_back(std::move(address));
    }
    // Counted after duplicates and unusable addresses are gone. A list of 251 gives no details at
    // all rather than a shortened list.
    if (details.attendees.size() > 250)
        return std::nullopt;
    details.zone = std::string(*zone);
    details.start = e.start;
    details.end = e.end;
    if (e.recurrence) {
        // A start that cannot be converted leaves the series end unset, but the details are still
        // returned. A missing last end is passed on as none, leaving earliest_end to work from the
        // start and now.
        if (const auto start = time::to_timestamp(e.start, *e.time_zone)) {
            std::optional<ostrel_core::store::Instant> last;
            if (const auto end = recurrence::series_end(e))
                if (const auto at = time::to_timestamp(*end, *e.time_zone))
                    last = core_instant(*at);
            details.series_end = model_instant(
                ostrel_core::time::earliest_end(core_instant(*start), last, core_instant(now)));
        }
    }
    return details;
}

MeetingAction action_for_new(const event::Event& e, const time::Instant& now) {
    if (!e.meeting_link || e.cancelled || blank(e.uid))
        return {MeetingAction::None{}};
    auto details = meeting_details(e, now);
    if (!details)
        return {MeetingAction::None{}};
    // The link travels with the job so that its completion can tell whether the event still
    // carries the same one.
    return {MeetingAction::Sync{std::move(*details), e.meeting_link}};
}

MeetingAction action_for_change(const event::Event& old_event,
                                const std::optional<event::Event>& new_event,
                                const time::Instant& now) {
    if (!old_event.meeting_link || blank(old_event.uid))
        return {MeetingAction::None{}};
    // Decided before the details are built, so a cancelled event, or one that lost its link, ends
    // its meeting even if it is now all-day and would yield no details.
    if (!new_event || !new_event->meeting_link || new_event->cancelled)
        return {MeetingAction::Delete{old_event.uid}};
    auto after = meeting_details(*new_event, now);
    if (!after)
        return {MeetingAction::None{}};
    // Both sides use the same now, so the clock alone cannot make an unchanged series look
    // different. An old event without details counts as changed: an all-day event given proper
    // times is synced.
    const auto before = meeting_details(old_event, now);
    if (before && *before == *after)
        return {MeetingAction::None{}};
    return {MeetingAction::Sync{std::move(*after), new_event->meeting_link}};
}

SyncOutcome run_action(const MeetingAction& action, MeetingsAdapter& adapter) {
    if (const auto* del = std::get_if<MeetingAction::Delete>(&action.value)) {
        const auto done = adapter.remove(del->uid);
        // Kinds 0 and 3 count as done, so neither raises a notice for a cancellation. Kind 0 ends
        // the job quietly after each of the other service calls as well.
        if (done || done.error().kind == 0 || done.error().kind == 3)
            return {SyncOutcome::Nothing{}};
        return {SyncOutcome::Failed{done.error(), true}};
    }
    const auto* sync = std::get_if<MeetingAction::Sync>(&action.value);
    if (!sync)
        return {SyncOutcome::Nothing{}};
    // Looking the meeting up first lets a job for a known UID update it instead of creating a
    // second one.
    const auto found = adapter.get(sync->details.uid);
    if (!found) {
        if (found.error().kind == 0)
            return {SyncOutcome::Nothing{}};
        return {SyncOutcome::Failed{found.error(), false}};
    }
    if (*found) {
        const auto updated = adapter.update(**found, sync->details);
        if (updated || updated.error().kind == 0 || updated.error().kind == 4)
            return {SyncOutcome::Nothing{}};
        // Kind 3 is the one error that goes on to create the meeting afresh; the others left at
        // this point are failures.
        if (updated.error().kind != 3)
            return {SyncOutcome::Failed{updated.error(), false}};
    }
    const auto created = adapter.create(sync->details);
    if (!created) {
        if (created.error().kind == 0 || created.error().kind == 3)
            return {SyncOutcome::Nothing{}};
        return {SyncOutcome::Failed{created.error(), false}};
    }
    // A link is reported only if it differs from the event's and the adapter recognises it as its
    // own. An event without a link compares as empty text.
    if (created->join_link != sync->link.value_or("") && adapter.is_own_link(created->join_link))
        return {SyncOutcome::NewLink{sync->link, created->join_link}};
    return {SyncOutcome::Nothing{}};
}

// ---- the wrapper -----------------------------------------------------------------------------

struct MeetingSyncSource::State : std::enable_shared_from_this<State> {
    std::shared_ptr<ostrel_calendar_ui::CalendarSource> inner;
    std::shared_ptr<MeetingsAdapter> adapter;
    std::shared_ptr<Executor> executor;
    std::shared_ptr<Notifier> notifier;
    std::function<time::Instant()> now;
    // An entry exists exactly while a job of that event id is under way, and its queue holds the
    // jobs to follow. An empty queue therefore still means busy; a missing entry means idle.
    std::map<std::string, std::deque<MeetingAction>> waiting;

    void spawn(const std::string& id, MeetingAction action) {
        if (std::holds_alternative<MeetingAction::None>(action.value))
            return;
        // A job of the same event is running: this one follows it, so the service never ends
        // with the older of two changes.
        if (const auto running = waiting.find(id); running != waiting.end()) {
            running->second.push_back(std::move(action));
            return;
        }
        // The entry has to be there before the job starts. An executor that completes at once
        // would otherwise find nothing to erase, and an entry added afterwards would hold back all
        // later jobs of the event.
        waiting.emplace(id, std::deque<MeetingAction>{});
        start(id, std::move(action));
    }

    void start(const std::string& id, MeetingAction action) {
        // The completion shares ownership of the state, so a job may outlast the source that
        // started it. This needs the state to be held by a shared pointer, as the constructor
        // arranges.
        auto self = shared_from_this();
        executor->spawn([adapter = adapter,
                         action = std::move(action)] { return run_action(action, *adapter); },
                        [self, id](SyncOutcome outcome) { self->finish(id, std::move(outcome)); });
    }

    void finish(const std::string& id, SyncOutcome outcome) {
        if (const auto* link = std::get_if<SyncOutcome::NewLink>(&outcome.value)) {
            // The event is read again because it may have changed while the job ran; if its link
            // is no longer the one the job began with, the new link is not stored. Writing to the
            // inner source rather than the wrapper keeps this update from starting another sync.
            auto current = inner->event(id);
            if (current && current->meeting_link == link->old_link)
                (void)inner->update_event(
                    meeting::attach_meeting(std::move(*current), link->join_link));
        }
        // A new link is passed to the notifier too, although only a failure has a notice key.
        if (!std::holds_alternative<SyncOutcome::Nothing>(outcome.value) && notifier)
            notifier->notify(outcome);
        const auto entry = waiting.find(id);
        if (entry == waiting.end())
            return;
        // With B and C queued behind A, the end of A starts B, the end of B starts C, and the end
        // of C removes the entry.
        if (entry->second.empty()) {
            waiting.erase(entry);
            return;
        }
        // Taken off the queue before it starts, because a job that completes at once comes back
        // into this method and may erase the entry.
        MeetingAction next = std::move(entry->second.front());
        entry->second.pop_front();
        start(id, std::move(next));
    }
};

MeetingSyncSource::MeetingSyncSource(std::shared_ptr<ostrel_calendar_ui::CalendarSource> inner,
                                     std::shared_ptr<MeetingsAdapter> adapter,
                                     std::shared_ptr<Executor> executor,
                                     std::shared_ptr<Notifier> notifier,
                                     std::function<time::Instant()> now)
    : state_(std::make_shared<State>()) {
    // The notifier may be null and is tested before use. The source, adapter and executor are used
    // without a test, so they must not be null.
    state_->inner = std::move(inner);
    state_->adapter = std::move(adapter);
    state_->executor = std::move(executor);
    state_->notifier = std::move(notifier);
    state_->now = now ? std::move(now) : system_now;
}

std::optional<event::Event> MeetingSyncSource::fetch_if_ours(std::string_view id) {
    const auto user = state_->inner->identity();
    auto e = state_->inner->event(id);
    if (!e || !e->meeting_link || !state_->adapter->is_own_link(*e->meeting_link))
        return std::nullopt;
    // An event without an organizer counts as the user's own; one organized by somebody else is
    // left alone, even with a link of this service.
    if (e->organizer && !event::same_address(e->organizer->address, user.address))
        return std::nullopt;
    return e;
}

void MeetingSyncSource::sync_new(const std::string& id) {
    if (auto e = fetch_if_ours(id))
        state_->spawn(id, action_for_new(*e, state_->now()));
}

void MeetingSyncSource::sync_after_change(const std::string& id,
                                          const std::optional<event::Event>& old_event) {
    // No old event here means there was no meeting of the user's before, so an update that adds a
    // link is handled like a new event.
    if (!old_event) {
        sync_new(id);
        return;
    }
    // The event is read back from the inner source, so the sync follows what was stored, not what
    // was asked for. If it cannot be found any more, its meeting is deleted.
    state_->spawn(id, action_for_change(*old_event, state_->inner->event(id), state_->now()));
}

event::CalendarUser MeetingSyncSource::identity() {
    return state_->inner->identity();
}

std::vector<calendar::Calendar> MeetingSyncSource::calendars() {
    return state_->inner->calendars();
}

std::vector<recurrence::Occurrence> MeetingSyncSource::occurrences(const time::Date& first,
                                                                   const time::Date& last,
                                                                   const time::TimeZone& zone) {
    return state_->inner->occurrences(first, last, zone);
}

std::optional<event::Event> MeetingSyncSource::event(std::string_view id) {
    return state_->inner->event(id);
}

std::expected<std::string, source::CalendarError> MeetingSyncSource::create_event(event::Event e) {
    auto result = state_->inner->create_event(std::move(e));
    // The id is known only once the inner source has accepted the event, and a refused event
    // starts no job.
    if (result)
        sync_new(*result);
    return result;
}

std::expected<void, source::CalendarError> MeetingSyncSource::update_event(event::Event e) {
    // Copied out first, because the event is moved away two lines below.
    const std::string id = e.id;
    // Must come before the update: afterwards the inner source would return the new event, and the
    // comparison would find no change.
    const auto old_event = fetch_if_ours(id);
    auto result = state_->inner->update_event(std::move(e));
    if (result)
        sync_after_change(id, old_event);
    return result;
}

std::expected<void, source::CalendarError>
MeetingSyncSource::delete_event(std::string_view raw_id) {
    // An owned copy, so the id stays usable after the deletion even if the caller's view pointed
    // into the event.
    const std::string id(raw_id);
    const auto old_event = fetch_if_ours(id);
    auto result = state_->inner->delete_event(id);
    // The action is built directly from the saved event, as the UID can no longer be read from the
    // source.
    if (result && old_event && old_event->meeting_link && !blank(old_event->uid))
        state_->spawn(id, {MeetingAction::Delete{old_event->uid}});
    return result;
}

std::expected<void, source::CalendarError>
MeetingSyncSource::move_event(std::string_view raw_id, const time::CivilDateTime& start) {
    const std::string id(raw_id);
    const auto old_event = fetch_if_ours(id);
    auto result = state_->inner->move_event(id, start);
    // A move from 10:00 to 11:00 changes the start in the details, which is enough to make the
    // comparison choose a sync.
    if (result)
        sync_after_change(id, old_event);
    return result;
}

std::expected<void, source::CalendarError>
MeetingSyncSource::update_occurrence(std::string_view id, const time::CivilDateTime& occurrence,
                                     const recurrence::OccurrencePatch& patch) {
    return state_->inner->update_occurrence(id, occurrence, patch);
}

std::expected<void, source::CalendarError>
MeetingSyncSource::respond_to_invitation(std::string_view id, std::uint8_t status) {
    return state_->inner->respond_to_invitation(id, status);
}

std::expected<void, source::CalendarError>
MeetingSyncSource::set_calendar_visible(std::string_view id, bool visible) {
    return state_->inner->set_calendar_visible(id, visible);
}

ostrel_calendar_ui::Availability
MeetingSyncSource::availability(const std::vector<std::string>& addresses, const time::Date& start,
                                const time::Date& end, const time::TimeZone& zone,
                                const std::optional<std::string>& exclude) {
    return state_->inner->availability(addresses, start, end, zone, exclude);
}

std::vector<event::CalendarUser> MeetingSyncSource::search_people(std::string_view query) {
    return state_->inner->search_people(query);
}

std::optional<std::string> MeetingSyncSource::event_id_for_uid(std::string_view uid) {
    return state_->inner->event_id_for_uid(uid);
}

std::expected<void, source::CalendarError>
MeetingSyncSource::acknowledge_alert(std::string_view id, const time::Instant& at) {
    return state_->inner->acknowledge_alert(id, at);
}

std::optional<source::DroppedWork> MeetingSyncSource::take_dropped_note() {
    return state_->inner->take_dropped_note();
}

} // namespace ostrel_calendar_model::meeting_sync
