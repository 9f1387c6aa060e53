// What the module sources tell the link status: a source host's state as link events, a
// store's reachability value as one, and the pump that carries a store's link feed to the link
// status in batches.
#pragma once

#include <cstdint>
#include <functional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::link_status {

// The events for a state the source host of `part` has taken: a ready source is online and
// idle, a connecting one syncs, every other state ends the activity and says what is wrong.
std::vector<LinkEvent> source_link_events(ModuleKind part, sources::host::SourceState state);

// The people and tasks stores' value: non-zero is online, zero offline.
LinkEvent reachability_events(ModuleKind part, std::uint8_t reachable);

// Carries one module store's link feed to the link status: each batch of values (those queued,
// then the pending list) is translated in order and applied at one moment with one refresh.
// It ends when the feed closes or the link status is gone; dropping the pump ends it too.
class LinkEventPump {
public:
    // The events of one value of the store.
    using Translate = std::function<std::vector<LinkEvent>(std::uint8_t value)>;

    LinkEventPump(const ui_kit::Handle<LinkStatus>& status, sources::host::EventStream stream,
                  Translate translate);

private:
    sources::host::EventStream stream_;
    ui_kit::Task task_; // after the stream: dropped first
};

LinkEventPump link_event_pump(const ui_kit::Handle<LinkStatus>& status,
                              sources::host::EventStream stream,
                              LinkEventPump::Translate translate);

} // namespace ostrel::link_status
