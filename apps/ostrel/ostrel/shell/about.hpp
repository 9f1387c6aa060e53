// The about dialog: the product and version, version, commit and build date, where the data
// comes from, the places on disk the program uses, and a button that opens the log folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/shell/desktop_open.hpp>
#include <string>
#include <vector>

class QWidget;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel::shell::about {

struct DataRow {
    std::string label;
    std::optional<std::filesystem::path> path; // none: "–"
};

struct AboutInfo {
    std::string version;
    std::string commit;
    std::string built;
    std::string data; // the data source's name
    std::vector<DataRow> rows;
    std::optional<std::filesystem::path> log_dir; // the button's folder
};

// This run's data: the build's version, commit and date, "Postfach auf dem Server", then the
// program, the settings file, the UI-state file, the cache and the log directory.
std::shared_ptr<const AboutInfo> data_rows();

// Opens the dialog in the window of `from`; `running_on` becomes one more line when given.
ui_kit::widgets::Dialog* show_about(QWidget* from, std::shared_ptr<const AboutInfo> info,
                                    std::optional<std::string> running_on,
                                    std::shared_ptr<DesktopOpener> opener);

} // namespace ostrel::shell::about

namespace ostrel::shell {
// Closes the window's open dialog; nothing when none is open.
void close_dialog(QWidget* from);
} // namespace ostrel::shell
