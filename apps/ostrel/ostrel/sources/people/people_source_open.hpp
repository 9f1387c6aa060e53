// Opening the people module's source when the shell is built: the host of the people module
// with the contacts store's load and reset installed, so that it starts connecting at once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <utility>

namespace ostrel::sources::people {

// What the module wiring hands the people source.
struct PeopleSourceInputs {
    // The module's host, kept across sign-ins so its view stays; none: a new one.
    std::optional<ui_kit::Handle<host::SourceHost>> host;
    ui_kit::Weak<link_status::LinkStatus> link;
    // The connect shared by the three module sources.
    host::ConnectFunction connect;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    std::optional<std::filesystem::path> connection_dir;
    host::SignedInAccount account;
    // Names without an order of their own show the family name first.
    bool family_first = false;
    // New channel ends for each attached store: the link feed and the module's events.
    std::function<std::pair<host::EventSink, host::EventSender>()> channels;
    // The module reads its store again through the proxy: after an attach and after a reset.
    std::function<void()> reload;
    // The proxy the module was made over, kept across sources; none: the source's own.
    std::shared_ptr<PeopleProxy> proxy;
};

// What the module wiring keeps of the opened source.
struct OpenedPeopleSource {
    ui_kit::Handle<host::SourceHost> host;
    // Owns the running store; the load and reset only hold it weakly, so the store stops when
    // the wiring lets this go.
    std::shared_ptr<PeopleSource> source;
    std::shared_ptr<PeopleProxy> proxy;
    std::optional<std::filesystem::path> cache_dir;
};

// Main thread. The host is in `Connecting` on return, its first load running. Its reset clears
// the offline storage, shows what it left in `window`'s notifications, lets the module read the
// defaults and loads again.
OpenedPeopleSource open_people_source(PeopleSourceInputs inputs, const host::WindowHandle& window,
                                      ui_kit::App& app);

} // namespace ostrel::sources::people
