#pragma once

// Keeps the online meeting of an event in step with the event: a calendar source that wraps
// another and, after a change of an event with a meeting of the user succeeded, updates,
// creates or cancels the meeting in the background. A failed meeting job never undoes the
// calendar change; it reaches the notifier. Jobs of one event run one after the other.

#include "ostrel_calendar_model/source.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_calendar_model::meeting_sync {

struct MeetingDetails {
    std::optional<time::Instant> series_end;
    std::string uid;
    std::string title;
    std::string zone;
    std::vector<std::string> attendees;
    time::CivilDateTime start;
    time::CivilDateTime end;
    bool flag = true;

    bool operator==(const MeetingDetails&) const = default;
};

struct Meeting {
    std::string uid;
    std::string join_link;

    bool operator==(const Meeting&) const = default;
};

// An error of the meetings service with its numeric kind.
struct MeetingError {
    std::uint32_t kind = 0;

    bool operator==(const MeetingError&) const = default;
};

// The meetings service; used from the background jobs, so it must be thread-safe.
class MeetingsAdapter {
public:
    virtual ~MeetingsAdapter() = default;
    virtual bool is_own_link(std::string_view link) const = 0;
    virtual std::expected<std::optional<Meeting>, MeetingError> get(std::string_view uid) = 0;
    virtual std::expected<Meeting, MeetingError> create(const MeetingDetails& details) = 0;
    virtual std::expected<Meeting, MeetingError> update(const Meeting& found,
                                                        const MeetingDetails& details) = 0;
    virtual std::expected<void, MeetingError> remove(std::string_view uid) = 0;
};

struct SyncOutcome {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct NewLink {
        std::optional<std::string> old_link;
        std::string join_link;
        bool operator==(const NewLink&) const = default;
    };
    struct Failed {
        MeetingError error;
        bool cancelling = false;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Nothing, NewLink, Failed> value;

    bool operator==(const SyncOutcome&) const = default;
    // The text key of the notice, for a failure only.
    std::optional<std::string_view> notice_key() const;
};

// Runs a job off the user-interface thread, then its completion with the result on it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void spawn(std::function<SyncOutcome()> job,
                       std::function<void(SyncOutcome)> completion) = 0;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const SyncOutcome& outcome) = 0;
};

struct MeetingAction {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Sync {
        MeetingDetails details;
        std::optional<std::string> link;
        bool operator==(const Sync&) const = default;
    };
    struct Delete {
        std::string uid;
        bool operator==(const Delete&) const = default;
    };
    std::variant<None, Sync, Delete> value;

    bool operator==(const MeetingAction&) const = default;
};

// What the meetings service must reflect of the event; none when no meeting can follow it.
std::optional<MeetingDetails> meeting_details(const event::Event& event, const time::Instant& now);
MeetingAction action_for_new(const event::Event& event, const time::Instant& now);
MeetingAction action_for_change(const event::Event& old_event,
                                const std::optional<event::Event>& new_event,
                                const time::Instant& now);
// The job of an action against the service.
SyncOutcome run_action(const MeetingAction& action, MeetingsAdapter& adapter);

class MeetingSyncSource final : public ostrel_calendar_ui::CalendarSource {
public:
    MeetingSyncSource(std::shared_ptr<ostrel_calendar_ui::CalendarSource> inner,
                      std::shared_ptr<MeetingsAdapter> adapter, std::shared_ptr<Executor> executor,
                      std::shared_ptr<Notifier> notifier = nullptr,
                      std::function<time::Instant()> now = nullptr);

    event::CalendarUser identity() override;
    std::vector<calendar::Calendar> calendars() override;
    std::vector<recurrence::Occurrence> occurrences(const time::Date& first, const time::Date& last,
                                                    const time::TimeZone& zone) override;
    std::optional<event::Event> event(std::string_view id) override;
    std::expected<std::string, source::CalendarError> create_event(event::Event event) override;
    std::expected<void, source::CalendarError> update_event(event::Event event) override;
    std::expected<void, source::CalendarError> delete_event(std::string_view id) override;
    std::expected<void, source::CalendarError>
    move_event(std::string_view id, const time::CivilDateTime& start) override;
    std::expected<void, source::CalendarError>
    update_occurrence(std::string_view id, const time::CivilDateTime& occurrence,
                      const recurrence::OccurrencePatch& patch) override;
    std::expected<void, source::CalendarError> respond_to_invitation(std::string_view id,
                                                                     std::uint8_t status) override;
    std::expected<void, source::CalendarError> set_calendar_visible(std::string_view id,
                                                                    bool visible) override;
    ostrel_calendar_ui::Availability
    availability(const std::vector<std::string>& addresses, const time::Date& start,
                 const time::Date& end, const time::TimeZone& zone,
                 const std::optional<std::string>& exclude) override;
    std::vector<event::CalendarUser> search_people(std::string_view query) override;
    std::optional<std::string> event_id_for_uid(std::string_view uid) override;
    std::expected<void, source::CalendarError> acknowledge_alert(std::string_view id,
                                                                 const time::Instant& at) override;
    std::optional<source::DroppedWork> take_dropped_note() override;

    struct State;

private:
    std::optional<event::Event> fetch_if_ours(std::string_view id);
    void sync_new(const std::string& id);
    void sync_after_change(const std::string& id, const std::optional<event::Event>& old_event);

    // Shared with the completions of running jobs.
    std::shared_ptr<State> state_;
};

} // namespace ostrel_calendar_model::meeting_sync
