// Small handlers that the shell's notices and bars share. Each holds copies of what it opens,
// so a later change of the source (a newer crash report, a new portal document) does not reach
// a button already shown.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostrel/shell/desktop_open.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>

namespace ostrel::shell {

// The crash notice's action "crash-open-report" (`shell-crash-open`): opens `report` with the
// desktop's default program.
ui_kit::widgets::NotificationButton crash_open_button(std::filesystem::path report,
                                                      std::shared_ptr<DesktopOpener> opener);

// The click of the test-mode bar's "test-mode-sink": opens the sink through
// `open_server_address`, so only an https address reaches the browser.
std::function<void()> open_test_mode_sink(std::shared_ptr<const std::string> sink,
                                          std::shared_ptr<DesktopOpener> opener);

} // namespace ostrel::shell
