#pragma once

// The one entry point of the task sync: builds the CalDAV remote and the task store, starts the
// sync thread "ostrel-tasks-sync" and hands back the store's handle at once, without a request.

#include "ostrel_caldav_tasks/remote.hpp"
#include "ostrel_caldav_tasks/store.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_caldav_tasks::lib {

struct TaskSyncSettings {
    std::string default_list_name;         // "Aufgaben" or "Tasks"
    std::optional<std::string> cache_path; // of "aufgaben.sqlite"; none: memory only
    std::chrono::nanoseconds interval{std::chrono::seconds(30)};
    TimeZone time_zone = TimeZone::utc();
};

store::TaskStoreHandle start_task_sync(std::shared_ptr<remote::TokenSource> tokens,
                                       std::string_view server_url, std::string_view user,
                                       TaskSyncSettings settings);

// Scheme and authority of a URL: the text before the first "/" after "://".
std::string server_origin(std::string_view url);

// The body of the sync thread: loads the cache, then runs a pass, waits for a request or the
// interval, and again, until the store is stopped.
void run_sync_thread(std::optional<std::string> cache_path, std::chrono::nanoseconds interval,
                     store::TaskStoreHandle handle, std::unique_ptr<remote::CalDavRemote> remote);

} // namespace ostrel_caldav_tasks::lib
