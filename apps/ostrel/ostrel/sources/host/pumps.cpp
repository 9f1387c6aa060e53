/*
 * Chooses the error text for a refused write and puts notices into a window's notification list.
 */
#include "ostrel/sources/host/pumps.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::sources::host {

namespace kit = ui_kit::widgets;

std::optional<kit::Notification> write_notice(ModuleKind kind, SourceEvent event) {
    if (event == SourceEvent::WriteFailed)
        return kit::Notification::error(ostrel_i18n::tr("shell-source-write-failed"));
    // For other modules this event gets no notice, though apply_source_event still checks their
    // conflicts, as for any event but Changed.
    if (event == SourceEvent::WriteConflict && kind == ModuleKind::Tasks)
        return kit::Notification::error(ostrel_i18n::tr("shell-source-write-conflict"));
    return std::nullopt;
}

void push_notice(const WindowHandle& window, kit::Notification notice) {
    (void)window.update([&](kit::Window& w) { w.root().notifications().push(std::move(notice)); });
}

} // namespace ostrel::sources::host
