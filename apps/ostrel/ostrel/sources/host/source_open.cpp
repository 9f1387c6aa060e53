/*
 * Builds the callback that ends a reset: it reports the files left, lets the module reload and
 * only then starts a load.
 */
#include "ostrel/sources/host/source_open.hpp"

#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::sources::host {

std::function<void(LeftFiles)> after_clear(WindowHandle window, ui_kit::Weak<SourceHost> host,
                                           std::function<void()> reload) {
    return [window = std::move(window), host = std::move(host),
            reload = std::move(reload)](LeftFiles left) {
        (void)window.update(
            [&](ui_kit::widgets::Window& w) { show_clear_notice(w.root().notifications(), left); });
        if (reload)
            reload();
        // The host is held weakly: if it is gone by now, the reload has still run but no load
        // starts.
        if (auto h = host.upgrade())
            h->update(
                [&](SourceHost& state, SourceHost::Ctx& ctx) { state.start_load(window, ctx); });
    };
}

} // namespace ostrel::sources::host
