// The program's QApplication and its setup: PassThrough scale rounding, the kit's style (Fusion
// with the theme's outlines and scroll bars) and a palette from the theme, the application and
// desktop names, Qt's messages routed to the sink, the one key filter, and the UI runtime
// (`ui_kit::App` on Qt's event loop). `run` enters the event loop once and returns the exit status.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>

class QApplication;
class QMessageLogContext;
class QString;

namespace ui_kit::widgets {

using MessageSink = void (*)(QtMsgType, const QMessageLogContext&, const QString&);

struct ApplicationOptions {
    std::string application_name = "velkMail";
    std::string desktop_file_name = "hovrin";
    // Receives every Qt message from the moment the Application is constructed.
    MessageSink message_sink = nullptr;
    // The "system" theme mode follows the desktop portal on the session bus.
    bool follow_desktop_appearance = true;
};

// Why no window can open here, or nothing: neither WAYLAND_DISPLAY nor DISPLAY is set (and
// QT_QPA_PLATFORM names no platform), or the display named does not accept a connection.
// Checked before the QApplication exists, which would otherwise end the process.
std::optional<std::string> display_problem();

class Application {
public:
    Application(int& argc, char** argv, ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ui_kit::App& app() { return *app_; }

    // Runs `launch` once the event loop runs, then the loop until `quit`; the exit status.
    int run(std::function<void()> launch);
    static void quit(int status = 0);

    // Applies the theme of the current mode to Qt's own controls and repaints every window.
    void apply_theme();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<ui_kit::App> app_;
};

} // namespace ui_kit::widgets
