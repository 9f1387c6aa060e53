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
#include <ui_kit/widgets/window.hpp>

namespace ostrel::main {

inline constexpr std::chrono::seconds handoff_max_age{2'592'000};
inline constexpr std::chrono::seconds clipboard_max_age{86'400};

// The compose request a mail link, compose options or a request file make; nothing for any
// other request. Hand-off batches older than 30 days are removed first.
std::optional<ostrel_core::mailto::ComposeRequest>
stage_compose_request(const LaunchRequest& request);

// The instance directory of this start: nothing when `OSTREL_SINGLE_INSTANCE`, trimmed, is "0";
// `OSTREL_UI_STATE` plus ".instance" when that is set; else the per-user default.
std::optional<std::filesystem::path> single_instance_dir();

// What this start hands to a running instance: the compose request, else the message files
// (made absolute against this process's directory), else Idle for a hidden start, else Show.
platform::instance::InstanceCommand
instance_command_for(const LaunchRequest& request,
                     const std::optional<ostrel_core::mailto::ComposeRequest>& compose,
                     std::span<const std::string> args);

// The outcome of the single-instance step for the start-up routine.
struct SingleInstance {
    bool forwarded = false; // the running instance took the command: end this process
    std::optional<platform::instance::InstanceGuard> guard; // held for the whole run
};

SingleInstance single_instance(const LaunchRequest& request,
                               const std::optional<ostrel_core::mailto::ComposeRequest>& compose,
                               std::span<const std::string> args, LaunchSender sender);

// Empties the attachment directory (its clipboard directory with it) and ages out the
// clipboard directory's entries.
void clean_temporary_dirs();

// What the launch handler acts on.
struct LaunchTargets {
    // The main window, opened when there is none yet.
    std::function<ui_kit::widgets::WindowHandle()> main_window;
    // Receives every command other than Show and Idle; the shell fills it.
    std::function<void(const platform::instance::InstanceCommand&)> hook;
};

// Main thread. Idle does nothing; Show brings the main window forward (out of its minimised
// state too); every other command is logged and passed to the hook.
void handle_instance_command(const platform::instance::InstanceCommand& command,
                             LaunchTargets& targets);

} // namespace ostrel::main
