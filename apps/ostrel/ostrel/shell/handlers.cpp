/*
 * Builds two click handlers that own what they open, so they outlive the caller's arguments;
 * without an opener a click does nothing.
 */
#include "ostrel/shell/handlers.hpp"

#include <ostrel_i18n/translator.hpp>
#include <utility>

namespace ostrel::shell {

ui_kit::widgets::NotificationButton crash_open_button(std::filesystem::path report,
                                                      std::shared_ptr<DesktopOpener> opener) {
    return {ui_kit::ElementId("crash-open-report"), ostrel_i18n::tr("shell-crash-open"),
            [report = std::move(report), opener = std::move(opener)] {
                if (opener)
                    opener->open_path(report);
            }};
}

std::function<void()> open_test_mode_sink(std::shared_ptr<const std::string> sink,
                                          std::shared_ptr<DesktopOpener> opener) {
    return [sink = std::move(sink), opener = std::move(opener)] {
        // Both pointers are dereferenced below, so a missing one ends the click here, before
        // open_server_address could log a refusal.
        if (sink && opener)
            open_server_address(*opener, *sink);
    };
}

} // namespace ostrel::shell
