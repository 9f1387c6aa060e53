/*
 * Turns what the module sources report into link events and carries them to the link status. The
 * free functions each map one state or byte; the pump runs its translator on every byte of a
 * batch, gathers the results in arrival order and applies them together through a weak handle.
 */
#include <ostrel/link_status/feed.hpp>

namespace ostrel::link_status {

using sources::host::SourceState;

std::vector<LinkEvent> source_link_events(ModuleKind part, SourceState state) {
    switch (state) {
    case SourceState::Ready:
        // Going online does not end activity in the tracker, so without the second event a
        // finished connect would go on reading as syncing.
        return {link_event::online(part), link_event::activity_ended(part)};
    // No state event goes with the activity: a source that was offline keeps its disconnected
    // state while it connects.
    case SourceState::Connecting:
        return {link_event::activity(part, Phase::Connecting, 0)};
    case SourceState::SignIn:
        return {link_event::activity_ended(part), link_event::needs_sign_in(part)};
    case SourceState::NotConfigured:
        return {link_event::activity_ended(part), link_event::problem(part, true)};
    case SourceState::Unreachable:
        return {link_event::activity_ended(part), link_event::offline(part)};
    case SourceState::Failed:
        return {link_event::activity_ended(part), link_event::problem(part, false)};
    }
    // A state that matches no case yields no events.
    return {};
}

LinkEvent reachability_events(ModuleKind part, std::uint8_t reachable) {
    return reachable != 0 ? link_event::online(part) : link_event::offline(part);
}

LinkEventPump::LinkEventPump(const ui_kit::Handle<LinkStatus>& status,
                             sources::host::EventStream stream, Translate translate)
    : stream_(std::move(stream)) {
    task_ = stream_.drain_on(
        status,
        [weak = status.downgrade(),
         translate = std::move(translate)](std::vector<std::uint8_t>&& values) {
            std::vector<LinkEvent> events;
            for (std::uint8_t value : values) {
                const std::vector<LinkEvent> more = translate(value);
                events.insert(events.end(), more.begin(), more.end());
            }
            apply_link_events(weak, events);
        },
        [] {});
}

LinkEventPump link_event_pump(const ui_kit::Handle<LinkStatus>& status,
                              sources::host::EventStream stream,
                              LinkEventPump::Translate translate) {
    return LinkEventPump(status, std::move(stream), std::move(translate));
}

} // namespace ostrel::link_status
