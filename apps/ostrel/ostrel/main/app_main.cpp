#include "ostrel/main/app_main.hpp"

#include <cstdlib>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/qt_messages.hpp>
#include <ostrel/main/tray_item.hpp>
#include <ostrel_platform/handoff.hpp>
#include <string_view>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::main {
namespace {

// "light" and "dark" fix the mode; anything else follows the desktop.
ui_kit::ThemeMode::Choice theme_choice() {
    const char* value = std::getenv("OSTREL_THEME");
    std::string_view v = value ? value : "";
    if (v == "light")
        return ui_kit::ThemeMode::Choice::Light;
    if (v == "dark")
        return ui_kit::ThemeMode::Choice::Dark;
    return ui_kit::ThemeMode::Choice::System;
}

ui_kit::widgets::WindowHandle& main_window() {
    static ui_kit::widgets::WindowHandle handle;
    return handle;
}

void open_main_window() {
    if (main_window().activate())
        return;
    log(LogLevel::Info, "Fenster wird geöffnet ({} ms)", millis_since_start());
    auto window = ui_kit::widgets::open_window({"velkMail", 1200, 800});
    main_window() = window;
    log(LogLevel::Info, "Fenster offen ({} ms)", millis_since_start());
    (void)window.on_next_frame(
        [] { log(LogLevel::Info, "Erstes Bild nach {} ms", millis_since_start()); });
    (void)window.on_closed([] { ui_kit::widgets::Application::quit(0); });
}

} // namespace

int app_main(int argc, char** argv) {
    init_logging();
    log_start_line();
    if (auto problem = ui_kit::widgets::display_problem()) {
        log(LogLevel::Error, "Fenster konnte nicht geöffnet werden: {}", *problem);
        return 2;
    }
    ui_kit::widgets::ApplicationOptions options;
    options.message_sink = &route_qt_message;
    ui_kit::widgets::Application application(argc, argv, options);
    application.app().theme_mode().update([](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = theme_choice();
        ctx.notify();
    });
    return application.run([] {
        // A hidden start shows only the tray item; its Open brings the window.
        if (!ostrel_platform::handoff::is_background_start())
            return open_main_window();
        start_tray_item({&open_main_window,
                         [] {
                             if (compose_hook())
                                 compose_hook()();
                         },
                         [] { ui_kit::widgets::Application::quit(0); }});
    });
}

} // namespace ostrel::main
