/*
 * Wires the engine to the link status in two steps: the initializer of reports_ opens a channel
 * and gives the engine an observer that holds the sender, then the constructor body starts the
 * task that drains the receiver. Within a batch all link events are applied before the tap sees
 * the first report.
 */
#include <ostrel/link_status/engine_follow.hpp>
#include <ostrel/link_status/link_codes.hpp>

namespace ostrel::link_status {

EngineFollower::EngineFollower(const ui_kit::Handle<LinkStatus>& status,
                               ostrel_jmap::client::Handle& engine, Tap tap)
    : reports_([&] {
          // Unbounded: the engine's threads never wait, and no report is lost while the main
          // thread is busy.
          auto [sender, receiver] = ui_kit::Channel<ostrel_jmap::sync::Status>::unbounded();
          engine.add_status_observer(
              [sender = std::move(sender)](const ostrel_jmap::sync::Status& report) mutable {
                  (void)sender.try_send(report);
              });
          // A structured binding is not moved implicitly on return, so the receiver needs the
          // explicit move.
          return std::move(receiver);
      }()) {
    task_ = reports_.drain_on(
        status, [weak = status.downgrade(),
                 tap = std::move(tap)](std::vector<ostrel_jmap::sync::Status>&& reports) {
            std::vector<LinkEvent> events;
            for (const auto& report : reports) {
                const std::vector<LinkEvent> more = engine_link_codes(report);
                events.insert(events.end(), more.begin(), more.end());
            }
            // Called even when no report yielded an event; a living status then still recomputes
            // its view at the current moment.
            apply_link_events(weak, events);
            if (tap) {
                for (const auto& report : reports)
                    tap(report);
            }
        });
}

EngineFollower follow_engine(const ui_kit::Handle<LinkStatus>& status,
                             ostrel_jmap::client::Handle& engine, EngineFollower::Tap tap) {
    return EngineFollower(status, engine, std::move(tap));
}

} // namespace ostrel::link_status
