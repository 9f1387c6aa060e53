/*
 * Builds a warning with a button for the report and, when there is an unseen report, queues it for
 * the given window. Without one, nothing is logged or shown.
 */
#include "ostrel/main/crash_notice.hpp"

#include <QMetaObject>
#include <ostrel/diagnostics/crash.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/handlers.hpp>
#include <ostrel_i18n/translator.hpp>
#include <utility>

namespace ostrel::main {

ui_kit::widgets::Notification crash_notification(std::filesystem::path report,
                                                 std::shared_ptr<shell::DesktopOpener> opener) {
    auto notice = ui_kit::widgets::Notification::warning(ostrel_i18n::tr("shell-crash-text"));
    notice.with_title(ostrel_i18n::tr("shell-crash-title"));
    notice.buttons.push_back(shell::crash_open_button(std::move(report), std::move(opener)));
    return notice;
}

std::optional<std::filesystem::path>
announce_last_crash(const ui_kit::widgets::WindowHandle& window,
                    std::shared_ptr<shell::DesktopOpener> opener) {
    auto report = diagnostics::unseen_crash_report();
    if (!report)
        return std::nullopt;
    log(LogLevel::Info, "Absturzbericht vom letzten Lauf: {}", report->string());
    (void)window.update([&](ui_kit::widgets::Window& w) {
        // The window is the context object of the queued call, so Qt drops the call if the window
        // is destroyed first. The notification is built now from a copy of the path, which is
        // still returned below, and is moved into the window when the call runs.
        QMetaObject::invokeMethod(
            &w,
            [window, notice = crash_notification(*report, std::move(opener))]() mutable {
                (void)window.update([&](ui_kit::widgets::Window& shown) {
                    shown.root().notifications().push(std::move(notice));
                });
            },
            Qt::QueuedConnection);
    });
    return report;
}

} // namespace ostrel::main
