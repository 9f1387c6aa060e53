// What reaches the running program from the desktop rather than from its window: a click on one
// of its notifications, an entry of its tray menu, and the command a later start handed over.
// Each arrives on a thread of its own and crosses to the main thread through one channel.
#pragma once

#include <cstdint>
#include <optional>
#include <ostrel/platform/instance_command.hpp>
#include <string>
#include <variant>

namespace ostrel::platform {

namespace platform_message {
// The notification itself (no action) or one of its buttons was clicked.
struct NotificationAction {
    std::string id;
    std::optional<std::string> action;
    bool operator==(const NotificationAction&) const = default;
};
// 0 open, 1 new email, 2 quit.
struct TrayItem {
    std::uint8_t index = 0;
    bool operator==(const TrayItem&) const = default;
};
struct Command {
    instance::InstanceCommand command;
    bool operator==(const Command&) const = default;
};
} // namespace platform_message

using PlatformMessage = std::variant<platform_message::NotificationAction,
                                     platform_message::TrayItem, platform_message::Command>;

} // namespace ostrel::platform
