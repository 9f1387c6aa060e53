// The link status follows the mail engine: an observer on the engine hands each status report
// to the main thread without waiting, and every batch of reports is translated in arrival order
// and applied to the link status with one refresh.
#pragma once

#include <functional>

#include <ostrel/link_status/link_status.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::link_status {

// Ends when the link status is gone or the follower is dropped; the engine's observer then
// drops its reports.
class EngineFollower {
public:
    // Also hands each report to `tap` on the main thread after the link status has it (the mail
    // host follows the engine's state this way); `tap` may be empty.
    using Tap = std::function<void(const ostrel_jmap::sync::Status&)>;

    EngineFollower(const ui_kit::Handle<LinkStatus>& status, ostrel_jmap::client::Handle& engine,
                   Tap tap = {});

private:
    ui_kit::Receiver<ostrel_jmap::sync::Status> reports_;
    ui_kit::Task task_; // after the receiver: dropped first
};

EngineFollower follow_engine(const ui_kit::Handle<LinkStatus>& status,
                             ostrel_jmap::client::Handle& engine, EngineFollower::Tap tap = {});

} // namespace ostrel::link_status
