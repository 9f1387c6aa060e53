#include "ostrel/sources/host/source_open.hpp"

#include <ostrel/sources/host/pumps.hpp>

namespace ostrel::sources::host {

std::function<void(LeftFiles)> after_clear(WindowHandle window, ui_kit::Weak<SourceHost> host,
                                           std::function<void()> reload) {
    return [window = std::move(window), host = std::move(host),
            reload = std::move(reload)](LeftFiles left) {
        push_notice(window, clear_notice(left));
        if (reload)
            reload();
        if (auto h = host.upgrade())
            h->update(
                [&](SourceHost& state, SourceHost::Ctx& ctx) { state.start_load(window, ctx); });
    };
}

} // namespace ostrel::sources::host
