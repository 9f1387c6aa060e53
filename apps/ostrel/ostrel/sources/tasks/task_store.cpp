/*
 * Opens the running task store and sees to it that its sync thread is stopped. OpenedTaskStore
 * owns that duty until take() hands it to the caller; assignment and destruction pass a store
 * still held to stop_task_store().
 */
#include "ostrel/sources/tasks/task_store.hpp"

#include "ostrel/sources/local_zone.hpp"

#include <ostrel_caldav_tasks/lib.hpp>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrel::sources::tasks {

namespace store = ostrel_caldav_tasks::store;

OpenedTaskStore::OpenedTaskStore(store::TaskStoreHandle handle) : handle_(std::move(handle)) {}

// The exchange empties the other object. A plain move would leave its optional engaged, and its
// destructor would then try to stop a moved-from handle.
OpenedTaskStore::OpenedTaskStore(OpenedTaskStore&& other) noexcept
    : handle_(std::exchange(other.handle_, std::nullopt)) {}

OpenedTaskStore& OpenedTaskStore::operator=(OpenedTaskStore&& other) noexcept {
    // Without this test, a self-move would stop the very store it has to keep.
    if (this != &other) {
        if (handle_)
            stop_task_store(std::move(*handle_));
        handle_ = std::exchange(other.handle_, std::nullopt);
    }
    return *this;
}

OpenedTaskStore::~OpenedTaskStore() {
    if (handle_)
        stop_task_store(std::move(*handle_));
}

// Requires a held store, so it can be called once at most. The reset keeps the destructor from
// stopping the store just handed out.
store::TaskStoreHandle OpenedTaskStore::take() && {
    store::TaskStoreHandle handle = std::move(*handle_);
    handle_.reset();
    return handle;
}

void stop_task_store(store::TaskStoreHandle handle) {
    // Raised at once, so the sync thread sends nothing more even before the stop below runs.
    (void)handle.shared().set_stop();
    try {
        // The thread gets a copy of the handle, so the one here is still usable if no thread can
        // be started.
        std::thread([handle] {
            (void)ostrel_core::thread_name::ensure_signal_stack();
            handle.shutdown();
        }).detach();
    } catch (const std::system_error&) {
        // No thread was to be had: the stop runs on the calling thread, which waits for it.
        handle.shutdown();
    }
}

std::expected<OpenedTaskStore, host::SourceState>
open_task_store(const TaskOpenerContext& context) {
    auto connection =
        host::find_connection(context.connection_dir, context.account, context.connect);
    if (!connection)
        return std::unexpected(connection.error());
    ostrel_caldav_tasks::lib::TaskSyncSettings settings;
    settings.default_list_name = context.default_list_name;
    if (context.cache_dir)
        settings.cache_path = (*context.cache_dir / kTaskStoreFile).string();
    settings.interval = std::chrono::seconds(30);
    // Due times and reminders are read and written in the zone the page shows them in.
    settings.time_zone = local_zone();
    return OpenedTaskStore(ostrel_caldav_tasks::lib::start_task_sync(
        context.tokens, context.server_base, connection->username, std::move(settings)));
}

} // namespace ostrel::sources::tasks
