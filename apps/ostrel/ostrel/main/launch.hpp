// The start-up steps between the command line and the window: staging a compose request in the
// hand-off directory, the single-instance check that hands this start to a running instance,
// the clean-up of the temporary directories, and the launch handler that carries out on the
// main thread what later starts hand over.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel/main/command_line.hpp>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/instance.hpp>
#include <ostrel_core/mailto.hpp>
#include <span>
#include <string>
#include <vector>

namespace ostrel::main {

inline constexpr std::chrono::seconds handoff_max_age{2'592'000};
inline constexpr std::chrono::seconds clipboard_max_age{86'400};
inline constexpr std::chrono::seconds mapi_read_max_age{86'400};

// The compose request a mail link, compose options or a request file make; nothing for any
// other request. Hand-off batches older than 30 days are removed first.
std::optional<ostrel_core::mailto::ComposeRequest> launch_request(const LaunchRequest& request);

// The instance directory of this start: nothing when `OSTREL_SINGLE_INSTANCE`, trimmed, is "0";
// `OSTREL_UI_STATE` plus ".instance" when that is set; else the per-user default.
std::optional<std::filesystem::path> single_instance_dir();

// What this start hands to a running instance: the compose request, else the message files
// (made absolute against this process's directory), else Idle for a hidden start, else Show.
platform::instance::InstanceCommand
instance_command_for(const LaunchRequest& request,
                     const std::optional<ostrel_core::mailto::ComposeRequest>& compose,
                     std::span<const std::string> args);

// What the running instance starts with: its own request and files, its hold on the instance,
// and the channel that brings it what the desktop and later starts hand over.
struct LaunchState {
    std::vector<std::filesystem::path> files;
    std::optional<platform::instance::InstanceGuard> guard; // held for the whole run
    std::optional<ostrel_core::mailto::ComposeRequest> request;
    std::optional<LaunchReceiver> requests;
    // For the notifier and the tray.
    std::optional<LaunchSender> sender;
    // Only `--minimized` or `--background` was asked for.
    bool start_hidden = false;
};

// The outcome of the single-instance step for the start-up routine.
struct SingleInstance {
    bool forwarded = false; // the running instance took the command: end this process
    LaunchState state;
};

SingleInstance single_instance(const LaunchRequest& request,
                               std::optional<ostrel_core::mailto::ComposeRequest> compose,
                               std::span<const std::string> args);

// Empties the attachment directory (its clipboard directory with it) and ages out the
// clipboard directory's entries. Every error is ignored.
void clean_temp_dirs();

// Whether this process may empty the temporary directories, which every instance of the program
// shares: it is the running instance, or single instance is off. A start that could not tell
// whether another instance runs leaves them to that one. `single_instance` decides; nothing
// does before it.
bool owns_temp_dirs();
void set_owns_temp_dirs(bool owns);

// The start's clean-up: `clean_temp_dirs` when this process owns the temporary directories.
void clean_temp_dirs_at_start();

// The attachment copies handed to other programs and the hand-off copies of `--attach` files,
// removed at sign-out when this process owns the temporary directories.
void drop_handoff_copies();

// After a window closed: when no window is left open (a window only minimised to the background
// still is), the temporary directories are cleaned (when this process owns them) and `quit` runs.
void on_window_closed(const std::function<void()>& quit);

} // namespace ostrel::main
