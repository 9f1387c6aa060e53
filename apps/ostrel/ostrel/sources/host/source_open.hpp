// What opening the calendar, people and tasks sources has in common: the host gets the module's
// load and a reset that clears the module's offline storage through the module's own clearing,
// shows what that left, lets the module read the proxy's defaults and loads again.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <utility>

namespace ostrel::sources::host {

// A module's clearing: `done` gets the files left once the store has stopped and the rest are
// gone.
template <class Source>
using ClearSource = void (*)(Source&, const ui_kit::Weak<link_status::LinkStatus>&,
                             const std::optional<std::filesystem::path>&,
                             std::function<void(LeftFiles)>);

// The end of every reset: the notice in `window`, `reload` (when set), then a new load of `host`.
std::function<void(LeftFiles)> after_clear(WindowHandle window, ui_kit::Weak<SourceHost> host,
                                           std::function<void()> reload);

// Main thread. Installs `load` and the reset built from `clear` on `host`, which starts a load
// at once. The reset does nothing once `source` is gone.
template <class Source>
void install_source(const ui_kit::Handle<SourceHost>& host,
                    std::shared_ptr<SourceHost::LoadFunction> load, std::weak_ptr<Source> source,
                    ClearSource<Source> clear, ui_kit::Weak<link_status::LinkStatus> link,
                    std::optional<std::filesystem::path> cache_dir, std::function<void()> reload,
                    const WindowHandle& window) {
    auto reset = std::make_shared<SourceHost::ResetFunction>(
        [source = std::move(source), clear, link = std::move(link),
         cache_dir = std::move(cache_dir), host_entity = host.downgrade(),
         reload = std::move(reload)](const WindowHandle& at, ui_kit::App&) {
            auto held = source.lock();
            if (!held)
                return;
            clear(*held, link, cache_dir, after_clear(at, host_entity, reload));
        });
    host.update([&](SourceHost& state, SourceHost::Ctx& ctx) {
        state.install(std::move(load), std::move(reset), window, ctx);
    });
}

} // namespace ostrel::sources::host
