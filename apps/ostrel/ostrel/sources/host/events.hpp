// What the calendar, contacts and tasks stores tell the main thread. Each module source has two
// channels, both fed by the store's change listener on the store's own threads:
// - a link feed of one-byte status values for the link status, bounded to 64, whose sender never
//   waits: when the channel is full the value goes into a pending list shared by both halves,
//   where it replaces every pending value of the same key, and the receiver takes the pending
//   list after the queued values;
// - an unbounded event channel of `SourceEvent` values for the module's event pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ui_kit/channel.hpp>
#include <utility>
#include <vector>

namespace ostrel_jmap_calendar::persist {
class CalendarStore;
}
namespace ostrel_jmap_contacts::state {
class Shared;
struct ContactsEvent;
} // namespace ostrel_jmap_contacts::state
namespace ostrel_caldav_tasks::store {
class TaskStoreHandle;
}

namespace ostrel::sources::host {

enum class SourceEvent : std::uint8_t {
    Changed = 0,
    Conflicts = 1,
    WriteFailed = 2,
    WriteConflict = 3, // tasks only: a local change lost against a newer server version
};

// ---- the link feed ----

inline constexpr std::size_t link_feed_capacity = 64;

// Values of one key replace each other in the pending list.
using EventKey = std::uint8_t (*)(std::uint8_t value);
// The key of the module sources: every value shares one, so at most the newest is pending.
inline std::uint8_t one_key(std::uint8_t) {
    return 0;
}

namespace detail {
struct PendingList {
    std::mutex mutex;
    std::vector<std::uint8_t> values;
};
} // namespace detail

// The sending half; copies share the channel. Any thread.
class EventSink {
public:
    EventSink(ui_kit::Sender<std::uint8_t> sender, std::shared_ptr<detail::PendingList> pending,
              EventKey key);

    // Never waits. While values are pending, a new one joins them instead of the channel, so
    // that values never overtake each other. Once the receiving half is gone the value is
    // dropped.
    void send(std::uint8_t value);

private:
    ui_kit::Sender<std::uint8_t> sender_;
    std::shared_ptr<detail::PendingList> pending_;
    EventKey key_;
};

// The receiving half. Main thread.
class EventStream {
public:
    EventStream(ui_kit::Receiver<std::uint8_t> receiver,
                std::shared_ptr<detail::PendingList> pending);
    EventStream(EventStream&&) noexcept = default;
    EventStream& operator=(EventStream&&) noexcept = default;

    // Every sender is gone and nothing is left to take.
    bool is_closed() const;

    // On the main thread, `fn(std::vector<std::uint8_t>&&)` with each batch (queued values, then
    // the pending list) as long as `owner` lives, the Task is kept and this stream lives;
    // `on_closed()` once after the last batch when every sender is gone.
    template <class O, class F, class C>
    ui_kit::Task drain_on(const ui_kit::Handle<O>& owner, F fn, C on_closed) {
        return receiver_.drain_on(
            owner,
            [pending = pending_, fn = std::move(fn)](std::vector<std::uint8_t>&& batch) mutable {
                append_pending(*pending, batch);
                fn(std::move(batch));
            },
            std::move(on_closed));
    }

private:
    static void append_pending(detail::PendingList& pending, std::vector<std::uint8_t>& batch);

    ui_kit::Receiver<std::uint8_t> receiver_;
    std::shared_ptr<detail::PendingList> pending_;
};

// A new link feed with room for `link_feed_capacity` values. Main thread (the channel belongs
// to the current App).
std::pair<EventSink, EventStream> event_channel(EventKey key = one_key);

// ---- the module event channel ----

using EventChannel = ui_kit::Channel<SourceEvent>;
using EventSender = ui_kit::Sender<SourceEvent>;
using EventReceiver = ui_kit::Receiver<SourceEvent>;

// ---- store change listeners ----

// What one change record of a store gives: a status value for the link feed, if any, and the
// event for the module.
struct Translation {
    std::optional<std::uint8_t> link;
    SourceEvent event = SourceEvent::Changed;
    friend bool operator==(const Translation&, const Translation&) = default;
};

// The calendar store's change kind.
Translation translate_calendar_change(std::uint8_t kind);
// The task store's change as (kind, detail): kind 0 data, 2 conflicts, 3 reachability in the
// detail; every other kind a refused write, detail 1 when the task had changed on the server.
Translation translate_task_change(std::uint8_t kind, std::uint8_t detail);
Translation translate_contacts_change(const ostrel_jmap_contacts::state::ContactsEvent& record);

// Hands each translated record on: the status value into the link feed, then the event into
// the event channel without waiting (dropped when the pump is gone).
class ChangeListener {
public:
    ChangeListener(EventSink sink, EventSender events);
    void deliver(const Translation& translation);

private:
    EventSink sink_;
    EventSender events_;
};

// Register a listener in the store's list; it lives, and keeps both channels open, as long as
// the store.
void listen_to_calendar(ostrel_jmap_calendar::persist::CalendarStore& store, EventSink sink,
                        EventSender events);
void listen_to_contacts(ostrel_jmap_contacts::state::Shared& store, EventSink sink,
                        EventSender events);
void listen_to_tasks(const ostrel_caldav_tasks::store::TaskStoreHandle& store, EventSink sink,
                     EventSender events);

} // namespace ostrel::sources::host
