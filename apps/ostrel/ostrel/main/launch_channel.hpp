// The channel from other threads to the main thread that carries what the desktop hands the
// running program: notification clicks, tray entries and the commands of later starts.
// Unbounded: a send never waits and fails only when the main thread's end is gone.
#pragma once

#include <ostrel/platform/platform_message.hpp>
#include <ui_kit/channel.hpp>

namespace ostrel::main {

using LaunchMessage = platform::PlatformMessage;
using LaunchChannel = ui_kit::Channel<LaunchMessage>;
using LaunchSender = ui_kit::Sender<LaunchMessage>;
using LaunchReceiver = ui_kit::Receiver<LaunchMessage>;

} // namespace ostrel::main
