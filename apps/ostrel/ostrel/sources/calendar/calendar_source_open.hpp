// Opening the calendar module's source when the shell is built: the host of the calendar module
// with the calendar store's load and reset installed, so that it starts connecting at once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <utility>

namespace ostrel::sources::calendar {

// What the module wiring hands the calendar source.
struct CalendarSourceInputs {
    // The module's host, kept across sign-ins so its view stays; none: a new one.
    std::optional<ui_kit::Handle<host::SourceHost>> host;
    ui_kit::Weak<link_status::LinkStatus> link;
    // The connect shared by the three module sources.
    host::ConnectFunction connect;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    std::optional<std::filesystem::path> connection_dir;
    host::SignedInAccount account;
    // New channel ends for each attached store: the link feed and the module's events.
    std::function<std::pair<host::EventSink, host::EventSender>()> channels;
    // The module reads its store again through the proxy: after an attach and after a reset.
    std::function<void()> reload;
    // The proxy the module was made over, kept across sources; none: the source's own.
    std::shared_ptr<CalendarProxy> proxy;
};

// What the module wiring keeps of the opened source.
struct OpenedCalendarSource {
    ui_kit::Handle<host::SourceHost> host;
    // Owns the running store; the load and reset only hold it weakly, so the store stops when
    // the wiring lets this go.
    std::shared_ptr<CalendarSource> source;
    std::shared_ptr<CalendarProxy> proxy;
    std::optional<std::filesystem::path> cache_dir;
};

// Main thread. The host is in `Connecting` on return, its first load running. Its reset clears
// the offline storage, shows what it left in `window`'s notifications, lets the module read the
// defaults and loads again.
OpenedCalendarSource open_calendar_source(CalendarSourceInputs inputs,
                                          const host::WindowHandle& window, ui_kit::App& app);

} // namespace ostrel::sources::calendar
