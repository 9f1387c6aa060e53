// Opening the task store for the tasks source: on the load's own thread, find the connection,
// start the CalDAV task sync (which opens "aufgaben.sqlite" and starts "ostrel-tasks-sync") and
// hand the running store back. A store nobody takes over is stopped again, so a load that was
// abandoned before its reply leaves no sync thread behind.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <string>

namespace ostrel::sources::tasks {

inline constexpr std::string_view kTaskStoreFile = "aufgaben.sqlite";

struct TaskOpenerContext {
    std::string server_base; // the CalDAV server
    std::optional<std::filesystem::path> cache_dir;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    // Where "pim-verbindung.json" lives; the same directory the files are discarded from.
    std::optional<std::filesystem::path> connection_dir;
    host::SignedInAccount account;
    host::ConnectFunction connect;
    // The list a first connect creates when the server has none; fixed when the source opens.
    std::string default_list_name;
};

// The running store until someone takes it; dropping it untaken stops the sync thread (off the
// dropping thread, since a running pass may take seconds to end).
class OpenedTaskStore {
public:
    explicit OpenedTaskStore(ostrel_caldav_tasks::store::TaskStoreHandle handle);
    OpenedTaskStore(OpenedTaskStore&& other) noexcept;
    // Stops the store held before.
    OpenedTaskStore& operator=(OpenedTaskStore&& other) noexcept;
    ~OpenedTaskStore();

    // The store, now the caller's to stop.
    ostrel_caldav_tasks::store::TaskStoreHandle take() &&;

private:
    std::optional<ostrel_caldav_tasks::store::TaskStoreHandle> handle_;
};

// Stops the store's sync thread and waits for its cache writer, on a thread of its own.
void stop_task_store(ostrel_caldav_tasks::store::TaskStoreHandle handle);

// Runs on the load's thread: the running store, or the failure kind of the connect.
std::expected<OpenedTaskStore, host::SourceState> open_task_store(const TaskOpenerContext& context);

} // namespace ostrel::sources::tasks
