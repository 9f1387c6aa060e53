/*
 * Carries store changes to the main thread over two routes. Each listen_to function registers a
 * callback that turns the store's own record into a Translation and gives it to a ChangeListener,
 * which feeds the link status and the module's events. EventSink and EventStream are the two ends
 * of the link feed and share a bounded channel and a mutex-guarded overflow list. Once a value is
 * in that list, later ones follow it there until the receiver empties it, which keeps the order.
 */
#include <algorithm>
#include <ostrel/sources/host/events.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <type_traits>
#include <variant>

namespace ostrel::sources::host {

EventSink::EventSink(ui_kit::Sender<std::uint8_t> sender,
                     std::shared_ptr<detail::PendingList> pending, EventKey key)
    : sender_(std::move(sender)), pending_(std::move(pending)), key_(key) {}

void EventSink::send(std::uint8_t value) {
    // The lock covers both the attempt to queue and the append below. If the receiver empties a
    // full channel in between, append_pending waits here and still finds the value. Without that,
    // the value could miss its batch, and later sends would join it in the list without putting
    // anything into the channel.
    const std::lock_guard lock(pending_->mutex);
    if (pending_->values.empty()) {
        // A failed try_send leaves two cases: with the receiver gone the value is dropped here,
        // otherwise it goes on to the pending list.
        if (sender_.try_send(value) || sender_.receiver_gone())
            return;
    }
    const std::uint8_t key = key_(value);
    // The old value is erased and the new one appended, so it takes the newest place. With a key
    // of value / 10, pending 12, 21 and a new 15 become 21, 15.
    std::erase_if(pending_->values, [&](std::uint8_t v) { return key_(v) == key; });
    pending_->values.push_back(value);
}

EventStream::EventStream(ui_kit::Receiver<std::uint8_t> receiver,
                         std::shared_ptr<detail::PendingList> pending)
    : receiver_(std::move(receiver)), pending_(std::move(pending)) {}

bool EventStream::is_closed() const {
    if (!receiver_.is_closed())
        return false;
    // A closed channel is not enough: a value still in the overflow list keeps the stream open
    // until it is taken.
    const std::lock_guard lock(pending_->mutex);
    return pending_->values.empty();
}

void EventStream::append_pending(detail::PendingList& pending, std::vector<std::uint8_t>& batch) {
    const std::lock_guard lock(pending.mutex);
    batch.insert(batch.end(), pending.values.begin(), pending.values.end());
    // Cleared under the same lock as the copy, so no value is lost or delivered twice; the empty
    // list also sends later values back to the channel.
    pending.values.clear();
}

std::pair<EventSink, EventStream> event_channel(EventKey key) {
    auto [sender, receiver] = ui_kit::Channel<std::uint8_t>::bounded(link_feed_capacity);
    auto pending = std::make_shared<detail::PendingList>();
    // Both halves get the same list, which is what lets the receiver find the sender's overflow.
    return {EventSink(std::move(sender), pending, key), EventStream(std::move(receiver), pending)};
}

// ---- translations ----

Translation translate_calendar_change(std::uint8_t kind) {
    namespace k = ostrel_jmap_calendar::persist::kind;
    // 0 to 3 and 9 are the sync's status values.
    if (kind < 4 || kind == 9)
        return {kind, SourceEvent::Changed};
    // From here on no status value is returned, so these kinds leave the link status as it is.
    if (kind == k::Refused)
        return {std::nullopt, SourceEvent::WriteFailed};
    if (kind == k::Conflicts)
        return {std::nullopt, SourceEvent::Conflicts};
    // Any remaining kind, including one unknown here, just refreshes the module.
    return {std::nullopt, SourceEvent::Changed};
}

Translation translate_task_change(std::uint8_t kind, std::uint8_t detail) {
    switch (kind) {
    case 0:
        return {std::nullopt, SourceEvent::Changed};
    case 2:
        return {std::nullopt, SourceEvent::Conflicts};
    case 3:
        return {detail, SourceEvent::Changed};
    default:
        // Builds the event from its number: detail 0 gives 2, WriteFailed, and detail 1 gives 3,
        // WriteConflict. The mask keeps other bits from leaving the enum's values, and the
        // numbering of SourceEvent must stay in step.
        return {std::nullopt, static_cast<SourceEvent>(2 | (detail & 1))};
    }
}

Translation translate_contacts_change(const ostrel_jmap_contacts::state::ContactsEvent& record) {
    using Event = ostrel_jmap_contacts::state::ContactsEvent;
    // The last branch takes every other alternative, so one newly added to the variant compiles
    // without notice and counts as Changed.
    return std::visit(
        [](const auto& value) -> Translation {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Event::Connection>)
                return {std::uint8_t(value.reachable ? 1 : 0), SourceEvent::Changed};
            else if constexpr (std::is_same_v<T, Event::Conflicts>)
                return {std::nullopt, SourceEvent::Conflicts};
            else if constexpr (std::is_same_v<T, Event::Problem>)
                return {std::nullopt, SourceEvent::WriteFailed};
            else
                return {std::nullopt, SourceEvent::Changed};
        },
        record.value);
}

namespace {

// The task store's event as its (kind, detail) bytes.
std::pair<std::uint8_t, std::uint8_t>
task_change_bytes(const ostrel_caldav_tasks::store::TaskStoreEvent& event) {
    namespace s = ostrel_caldav_tasks::store;
    // The kind is the position of the alternative in the variant. Reordering the alternatives
    // changes these numbers, and translate_task_change must then change with them.
    const auto kind = static_cast<std::uint8_t>(event.index());
    if (const auto* rejected = std::get_if<s::WriteRejected>(&event))
        return {kind, rejected->precondition_failed ? 1 : 0};
    if (const auto* online = std::get_if<s::Online>(&event))
        return {kind, online->online ? 1 : 0};
    return {kind, 0};
}

} // namespace

// ---- listeners ----

ChangeListener::ChangeListener(EventSink sink, EventSender events)
    : sink_(std::move(sink)), events_(std::move(events)) {}

void ChangeListener::deliver(const Translation& translation) {
    if (translation.link)
        sink_.send(*translation.link);
    (void)events_.try_send(translation.event);
}

void listen_to_calendar(ostrel_jmap_calendar::persist::CalendarStore& store, EventSink sink,
                        EventSender events) {
    // The lambda is mutable because deliver is not const and works on the captured listener.
    store.listeners().add(
        [listener = ChangeListener(std::move(sink), std::move(events))](std::uint8_t kind) mutable {
            listener.deliver(translate_calendar_change(kind));
        });
}

void listen_to_contacts(ostrel_jmap_contacts::state::Shared& store, EventSink sink,
                        EventSender events) {
    store.listeners.add([listener = ChangeListener(std::move(sink), std::move(events))](
                            const ostrel_jmap_contacts::state::ContactsEvent& record) mutable {
        listener.deliver(translate_contacts_change(record));
    });
}

void listen_to_tasks(const ostrel_caldav_tasks::store::TaskStoreHandle& store, EventSink sink,
                     EventSender events) {
    store.subscribe([listener = ChangeListener(std::move(sink), std::move(events))](
                        const ostrel_caldav_tasks::store::TaskStoreEvent& event) mutable {
        const auto [kind, detail] = task_change_bytes(event);
        listener.deliver(translate_task_change(kind, detail));
    });
}

} // namespace ostrel::sources::host
