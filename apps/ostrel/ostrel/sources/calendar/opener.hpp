// Opening the calendar store for the calendar source, on the load's own thread: find the
// connection, then the cache (restored from "kalender.sqlite" when a cache directory is known),
// the lazy server connection and the sync thread "ostrel-jmap-calendar-sync", which passes every
// 30 seconds or when asked.
#pragma once

#include "ostrel/sources/calendar/cycle.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <string>

namespace ostrel::sources::calendar {

inline constexpr std::string_view kCacheFileName = "kalender.sqlite";
inline constexpr std::chrono::seconds kSyncInterval{30};

struct CalendarConfig {
    std::optional<std::filesystem::path> cache_file; // none: the store stays in memory
    std::chrono::milliseconds interval = kSyncInterval;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    // Where the thread's connects remember the connection; none: nowhere.
    std::optional<std::filesystem::path> connection_dir;
};

struct CalendarOpenerContext {
    std::optional<std::filesystem::path> cache_dir; // none when caching is off
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    // Where "pim-verbindung.json" lives; the same directory the files are discarded from.
    std::optional<std::filesystem::path> connection_dir;
    host::SignedInAccount account;
    host::ConnectFunction connect;
};

// The running store. Dropping the last copy raises the stop flag, wakes the thread and waits
// for it to end; that may take as long as a server call, so it belongs off the main thread.
struct CalendarHandle {
    std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap_calendar::sync::SyncLoop> loop;
};

// Starts the sync thread over `connection`; its first pass connects through a
// `CalendarConnector` at the connection's session URL with the config's transport and tokens. A
// thread that cannot be started ends the process.
CalendarHandle start_calendar_sync(const host::Connection& connection, CalendarConfig config);

// Runs on the load's thread: the running store with "kalender.sqlite" in the cache directory, if
// any, synchronised every 30 s; or the failure kind of the connect, with nothing started.
std::expected<CalendarHandle, host::SourceState>
open_calendar_store(const CalendarOpenerContext& context);

} // namespace ostrel::sources::calendar
