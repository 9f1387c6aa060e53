// The notice of a crash in the previous run: once per report, in the main window, with a button
// that opens the report.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/shell/desktop_open.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::main {

// The notice for `report`: its title and text, and "crash-open-report".
ui_kit::widgets::Notification crash_notification(std::filesystem::path report,
                                                 std::shared_ptr<shell::DesktopOpener> opener);

// When the log folder holds a report not announced before, logs "Absturzbericht vom letzten
// Lauf: {}" and shows its notice in `window` on the next turn of the event loop; the report is
// then recorded as announced. Returns the report announced.
std::optional<std::filesystem::path>
announce_last_crash(const ui_kit::widgets::WindowHandle& window,
                    std::shared_ptr<shell::DesktopOpener> opener);

} // namespace ostrel::main
