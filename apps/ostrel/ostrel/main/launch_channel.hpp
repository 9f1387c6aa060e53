// The channel from other threads to the main thread that carries what later starts hand over.
// Unbounded: a send never waits and fails only when the main thread's end is gone.
#pragma once

#include <ostrel/platform/instance_command.hpp>
#include <ui_kit/channel.hpp>

namespace ostrel::main {

// The instance-command message: one command a later start handed over.
struct LaunchMessage {
    platform::instance::InstanceCommand command;
    bool operator==(const LaunchMessage&) const = default;
};

using LaunchChannel = ui_kit::Channel<LaunchMessage>;
using LaunchSender = ui_kit::Sender<LaunchMessage>;
using LaunchReceiver = ui_kit::Receiver<LaunchMessage>;

} // namespace ostrel::main
