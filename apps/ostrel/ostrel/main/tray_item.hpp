// The program's tray item while it runs without a window: Open brings the window forward, New
// email goes to the compose hook, Quit ends the program.
#pragma once

#include <cstdint>
#include <functional>

namespace ostrel::main {

struct TrayActions {
    std::function<void()> open;
    std::function<void()> compose;
    std::function<void()> quit;
};

// Registers the item (its texts from the "platform" resource); the actions run on the main
// thread. A desktop without a tray gets a log line and no item.
void start_tray_item(TrayActions actions);

// Badge and title for the unread count, once the item is there.
void set_tray_unread(std::uint64_t count);

// Where New email goes; the shell fills it.
std::function<void()>& compose_hook();

} // namespace ostrel::main
