// Opening the calendar store for a known connection: the cache (restored from "kalender.sqlite"
// when a cache directory is known), the lazy server connection and the sync thread
// "ostrel-jmap-calendar-sync", which passes every 30 seconds or when asked.
#pragma once

#include "ostrel/sources/calendar/cycle.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <string>

namespace ostrel::sources::calendar {

inline constexpr std::string_view kCacheFileName = "kalender.sqlite";
inline constexpr std::chrono::seconds kSyncInterval{30};

struct CalendarOpening {
    std::string session_url;
    std::string username;
    std::optional<std::filesystem::path> cache_directory; // none: the store stays in memory
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    std::chrono::milliseconds interval = kSyncInterval;
};

// The running store. Dropping the last copy raises the stop flag, wakes the thread and waits
// for it to end; that may take as long as a server call, so it belongs off the main thread.
struct CalendarHandle {
    std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap_calendar::sync::SyncLoop> loop;
};

// Fetches the session at `url` with `tokens`; a client error becomes the calendar error of its
// kind.
ConnectFunction session_connect(std::string url,
                                std::shared_ptr<ostrel_jmap::http::Transport> transport,
                                std::shared_ptr<ostrel_jmap::client::TokenSource> tokens);

// Starts the sync thread; its first pass connects. A thread that cannot be started ends the
// process.
CalendarHandle open_calendar_store(CalendarOpening opening);

} // namespace ostrel::sources::calendar
