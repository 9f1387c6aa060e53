#pragma once

// The offline calendar in memory: the user, the calendar accounts, the calendars with their
// server objects, every event with the object it came from, the states, the directory, the
// availability answers, the queue of local changes and the open conflicts. No thread, network
// or file: the calendar store calls every operation under its one lock, and the cache marks
// what it changes for the store's writer.

#include "ostrel_calendar_model/calendar.hpp"
#include "ostrel_calendar_model/event.hpp"
#include "ostrel_calendar_model/source.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"
#include "ostrel_store/file.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap_calendar::cache {

using mapping::Json;
namespace model = ostrel_calendar_model;
using CalendarError = model::source::CalendarError;
using mapping::CalendarAccount;
using mapping::DirectoryEntry;

// An event and the JSCalendar object it was read from or last written to; the two describe
// the same version of the event.
struct CachedEvent {
    model::event::Event event;
    Json object;

    bool operator==(const CachedEvent&) const = default;
};

// The server's current version of an event in conflict; none: deleted on the server.
struct Conflict {
    std::string id;
    std::optional<Json> server;

    bool operator==(const Conflict&) const = default;
};

struct ConflictItem {
    std::string id;
    std::string title;
    bool deleted = false;

    bool operator==(const ConflictItem&) const = default;
};

struct AvailabilityKey {
    std::string account;
    std::string principal;
    std::string start; // UTC texts of the range
    std::string end;

    bool operator==(const AvailabilityKey&) const = default;
};

struct AvailabilityKeyHash {
    std::size_t operator()(const AvailabilityKey& key) const;
};

// A person offered as attendee: name and address.
using Person = model::event::CalendarUser;

} // namespace ostrel_jmap_calendar::cache

namespace ostrel_jmap_calendar::persist {

// One local change waiting for the server, oldest first in the cache's queue.
struct QueuedOperation {
    struct Create {
        std::string local;   // scoped local id
        std::string account; // the scope of `local`
        std::string uid;
        cache::Json object;
        bool notify = false;
        bool unsure = false; // sent at least once without a definite answer
        bool operator==(const Create&) const = default;
    };
    struct Update {
        std::string id;
        cache::Json patch;
        std::optional<cache::Json> base; // the server's version when the change was queued
        cache::CachedEvent undo;
        bool notify = false;
        bool operator==(const Update&) const = default;
    };
    struct Destroy {
        std::string id;
        std::optional<cache::Json> base;
        cache::CachedEvent undo;
        bool notify = false;
        bool operator==(const Destroy&) const = default;
    };
    struct Calendar {
        std::string id;
        cache::Json patch;
        ostrel_calendar_model::calendar::Calendar before;
        bool operator==(const Calendar&) const = default;
    };
    using Kind = std::variant<Create, Update, Destroy, Calendar>;

    Kind kind;
    // Names the operation in the outcome reports of this run; not stored.
    std::uint64_t sequence = 0;
    // Passes whose otherwise answering server refused it in a way a retry meets again; passes
    // that could not reach it or were refused whole do not count. Not stored.
    std::uint32_t refusals = 0;

    bool operator==(const QueuedOperation&) const = default;

    // The event id of a Create (its local id), an Update or a Destroy; none for a Calendar one.
    const std::string* event_id() const;
};

} // namespace ostrel_jmap_calendar::persist

namespace ostrel_jmap_calendar::cache {

using persist::QueuedOperation;

// What a reset for another user dropped.
using DroppedWork = model::source::DroppedWork;

// The stored content that `install_loaded` puts into the cache.
struct LoadedContent {
    model::event::CalendarUser user;
    std::vector<CalendarAccount> accounts;
    std::map<std::string, std::vector<Json>> calendar_objects;
    std::map<std::string, std::string> states;
    std::uint64_t next_local = 0;
    std::unordered_map<std::string, std::string> aliases;
    std::vector<DirectoryEntry> directory;
    std::map<std::string, std::string> nonevents;
    std::vector<std::pair<std::string, Json>> events; // (account, object), in stored order
    std::map<std::string, Conflict> conflicts;
    // Reminders acknowledged here of events the user may not write the acknowledgement into.
    std::map<std::string, model::time::Instant> acknowledged;
};

// The lookups of one availability query: one per address, none = nothing known.
using AvailabilityAnswer = std::vector<
    std::pair<std::string, std::optional<std::vector<model::availability::BusyPeriod>>>>;

// A version-4 UUID text for a new event.
std::string new_uid();

class CalendarCache {
public:
    CalendarCache(model::event::CalendarUser user, model::time::TimeZone time_zone);

    // ---- identity and small operations ----
    void set_identity(model::event::CalendarUser user, std::vector<CalendarAccount> accounts);
    bool is_in_use(std::string_view id) const;
    void set_calendar_object_visible(std::string_view calendar_id, bool visible);
    void set_state(std::string_view account, std::optional<std::string> state);

    // ---- server data ----
    void apply_server_objects(std::string_view account, const std::vector<Json>& objects);
    bool apply_event_changes(std::string_view account, const std::vector<Json>& changed,
                             const std::vector<std::string>& destroyed);
    void replace_account_events(std::string_view account, const std::vector<Json>& objects);
    bool apply_calendars(std::string_view account, const std::vector<Json>& objects);
    bool set_directory(const std::vector<Json>& principals);

    // ---- queries ----
    model::event::CalendarUser identity() const { return user_; }
    std::vector<model::calendar::Calendar> visible_calendar_list() const;
    std::vector<model::recurrence::Occurrence> occurrences(const model::time::Date& first,
                                                           const model::time::Date& last,
                                                           const model::time::TimeZone& zone) const;
    std::optional<std::string> event_id_for_uid(std::string_view uid) const;
    std::vector<Person> search_people(std::string_view query) const;
    std::optional<model::event::Event> event(std::string_view id) const;

    // ---- local changes ----
    std::expected<std::string, CalendarError> create_event(model::event::Event event);
    std::expected<void, CalendarError> update_event(model::event::Event event);
    std::expected<void, CalendarError> delete_event(std::string_view id);
    std::expected<void, CalendarError> move_event(std::string_view id,
                                                  const model::time::CivilDateTime& start);
    void queue_update(const std::string& id, const CachedEvent& previous, const Json& patch,
                      std::optional<model::event::Event> event, bool notify);
    std::string resolve_id(std::string_view id) const;
    std::expected<void, CalendarError>
    update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch);
    std::expected<void, CalendarError> acknowledge_alert(std::string_view id,
                                                         const model::time::Instant& at);
    std::expected<void, CalendarError> set_calendar_visible(std::string_view calendar_id,
                                                            bool visible);
    std::expected<void, CalendarError> respond_to_invitation(std::string_view id,
                                                             std::uint8_t status);

    // ---- the queue as the sync loop consumes it ----
    // Each report acts on the operation `sequence` names; when it is gone nothing changes.
    // `passed_over`: operations this pass leaves queued; later changes of the same event or
    // calendar wait behind them.
    std::optional<QueuedOperation>
    next_operation(const std::set<std::uint64_t>& passed_over = {}) const;
    // `server_object`: the server's version after the change, which becomes the entry when no
    // later operation of the event is queued.
    void complete_operation(std::uint64_t sequence, std::optional<std::string> server_id,
                            std::optional<Json> server_object = std::nullopt);
    void reject_operation(std::uint64_t sequence);
    void mark_unsure(std::uint64_t sequence);
    // Counts one more refusal and returns the count; 0 when the operation is gone.
    std::uint32_t note_refusal(std::uint64_t sequence);
    void record_conflict(std::uint64_t sequence, std::optional<Json> server);
    bool resolve_conflict(std::string_view id, bool keep_mine);
    std::vector<ConflictItem> conflicts() const;

    // ---- availability ----
    AvailabilityAnswer availability(const std::vector<std::string>& addresses,
                                    const model::time::Date& start, const model::time::Date& end,
                                    const model::time::TimeZone& zone,
                                    const std::optional<std::string>& exclude);
    bool store_availability(const AvailabilityKey& key, std::optional<std::vector<Json>> answer);
    // True when some pending request has no stored answer yet.
    bool has_unanswered_requests() const;
    std::vector<AvailabilityKey> take_availability_requests();
    std::vector<model::availability::BusyPeriod>
    own_busy_periods(const model::time::Date& first, const model::time::Date& last,
                     const model::time::TimeZone& zone,
                     const std::optional<std::string>& exclude) const;

    // ---- lifecycle ----
    DroppedWork reset_for_user(model::event::CalendarUser user,
                               std::vector<CalendarAccount> accounts);
    void install_loaded(LoadedContent content);
    std::vector<CalendarAccount> accounts() const { return accounts_; }

    // ---- read access for the store file and the sync loop ----
    const std::vector<CalendarAccount>& account_list() const { return accounts_; }
    const std::vector<model::calendar::Calendar>& calendars() const { return calendars_; }
    const std::map<std::string, std::vector<Json>>& calendar_objects() const {
        return calendar_objects_;
    }
    std::vector<std::string>& hidden_calendars() { return hidden_calendars_; }
    const std::map<std::string, CachedEvent>& events() const { return events_; }
    const std::map<std::string, std::string>& nonevents() const { return nonevents_; }
    const std::map<std::string, std::string>& states() const { return states_; }
    const std::map<std::string, Conflict>& conflict_map() const { return conflicts_; }
    const std::map<std::string, model::time::Instant>& local_acknowledged() const {
        return local_acknowledged_;
    }
    const std::deque<QueuedOperation>& queue() const { return queue_; }
    std::uint64_t next_local() const { return next_local_; }
    const std::unordered_map<std::string, std::string>& aliases() const { return aliases_; }
    const std::vector<DirectoryEntry>& directory() const { return directory_; }
    const model::time::TimeZone& time_zone() const { return time_zone_; }
    ostrel_store::file::Changes& changes() { return changes_; }
    // Replaces the queue by stored operations (the loader's step), numbering them anew.
    void install_queue(std::vector<QueuedOperation> operations);
    // Puts operations made before the queued ones (a file opened late) ahead of them and shows
    // their changes where no queued operation already changes the same event.
    void put_queue_ahead(std::vector<QueuedOperation> earlier);
    // The event read from a server object under the privacy rule of its account.
    std::optional<model::event::Event> read_event(const Json& object,
                                                  std::string_view account) const;
    bool is_personal_account(std::string_view account) const;

private:
    void put_event(const std::string& key, CachedEvent entry);
    void remove_event(const std::string& key);
    void mark_event(std::string_view key) { changes_.mark_doc("event", key); }
    void mark_small() { changes_.mark_meta("small"); }
    void mark_conflicts() { changes_.mark_meta("conflicts"); }
    void append(QueuedOperation::Kind kind);
    std::optional<Json> base_for(const std::string& id, const CachedEvent& entry) const;
    const model::calendar::Calendar* find_calendar(std::string_view id) const;
    std::deque<QueuedOperation>::iterator find_operation(std::uint64_t sequence);
    void remove_event_operations(const std::string& id, bool creates_too);
    std::string next_local_id(std::string_view account);

    model::event::CalendarUser user_;
    std::vector<CalendarAccount> accounts_;
    std::vector<model::calendar::Calendar> calendars_;
    std::map<std::string, std::vector<Json>> calendar_objects_;
    std::vector<std::string> default_calendars_;
    std::vector<std::string> hidden_calendars_;
    std::map<std::string, CachedEvent> events_;
    std::map<std::string, std::string> nonevents_;
    std::map<std::string, std::string> states_;
    std::map<std::string, Conflict> conflicts_;
    // Acknowledged reminders of events outside the personal account, which are not written to
    // the server; every reading of such an event takes its acknowledgement from here.
    std::map<std::string, model::time::Instant> local_acknowledged_;
    std::deque<QueuedOperation> queue_;
    std::uint64_t next_local_ = 0;
    std::uint64_t next_sequence_ = 0;
    std::unordered_map<std::string, std::string> aliases_;
    std::vector<DirectoryEntry> directory_;
    std::vector<AvailabilityKey> availability_requests_;
    std::unordered_map<AvailabilityKey, std::optional<std::vector<Json>>, AvailabilityKeyHash>
        availability_;
    model::time::TimeZone time_zone_;
    ostrel_store::file::Changes changes_;
};

} // namespace ostrel_jmap_calendar::cache
