/*
 * Wires the task sync together and runs its background thread. Starting it builds a remote that
 * connects through a shared HTTP transport, fills the store's configuration and hands both to the
 * store, which launches one detached thread. That thread loads the cache first, then alternates
 * sync passes with waits until the store is stopped, reporting through the store's shared state.
 */
#include "ostrel_caldav_tasks/lib.hpp"

#include "ostrel_core/thread_name.hpp"

#include <system_error>
#include <thread>

namespace ostrel_caldav_tasks::lib {

std::string server_origin(std::string_view url) {
    const std::size_t sep = url.find("://");
    const std::size_t from = sep == std::string_view::npos ? 0 : sep + 3;
    const std::size_t slash = url.find('/', from);
    return std::string(slash == std::string_view::npos ? url : url.substr(0, slash));
}

void run_sync_thread(std::optional<std::string> cache_path, std::chrono::nanoseconds interval,
                     store::TaskStoreHandle handle, std::unique_ptr<remote::CalDavRemote> remote) {
    ostrel_core::thread_name::set("ostrel-tasks-sync");
    store::Shared& shared = handle.shared();
    shared.set_busy(true);
    if (cache_path && !shared.stopped())
        handle.load_cache(*cache_path);
    shared.set_busy(false);
    // Starts as online, so a successful first pass sends no notice while a failed one does; later
    // only changes are reported.
    bool last = true;
    while (!shared.stopped()) {
        shared.set_busy(true);
        const bool online = store::sync_pass(handle, *remote);
        shared.set_busy(false);
        // The store may have been stopped during the pass; leaving here avoids a notice and a wait
        // after that.
        if (shared.stopped())
            break;
        if (online != last) {
            shared.notify(store::Online{online});
            last = online;
        }
        (void)shared.wait_for_request(interval);
    }
}

store::TaskStoreHandle start_task_sync(std::shared_ptr<remote::TokenSource> tokens,
                                       std::string_view server_url, std::string_view user,
                                       TaskSyncSettings settings) {
    std::shared_ptr<remote::HttpTransport> transport =
        remote::AgentTransport::create(std::chrono::seconds(30));
    const std::string origin = server_origin(server_url);
    // The function holds copies of the origin and user, since the views passed in may no longer be
    // valid when it runs.
    auto remote = std::make_unique<remote::HttpRemote>(
        [transport, tokens, origin, user = std::string(user)]() {
            return remote::connect(transport, tokens, origin, user);
        });
    store::StoreConfig config;
    // The user name is encoded for use as one path segment; config.user below keeps it unencoded.
    config.home = "/dav/cal/" + remote::percent_encode(user) + "/";
    config.default_list_name = std::move(settings.default_list_name);
    config.user = std::string(user);
    config.cache_path = std::move(settings.cache_path);
    config.interval = settings.interval;
    config.time_zone = std::move(settings.time_zone);
    return store::TaskStoreHandle::start(std::move(remote), std::move(config));
}

} // namespace ostrel_caldav_tasks::lib

namespace ostrel_caldav_tasks::store {

TaskStoreHandle TaskStoreHandle::start(std::unique_ptr<remote::CalDavRemote> remote,
                                       StoreConfig config) {
    TaskStoreHandle handle = create(std::move(config));
    std::optional<std::string> path;
    std::chrono::nanoseconds interval{};
    {
        // config has been moved from, so the values are read back from the store. The lock is
        // released before the thread starts.
        Guard g = handle.shared().lock();
        path = g->cache_path;
        interval = g->interval;
    }
    try {
        // Not joined: the thread ends by itself once the store is stopped.
        std::thread(lib::run_sync_thread, std::move(path), interval, handle, std::move(remote))
            .detach();
    } catch (const std::system_error&) {
        // Without its thread the store still works, only never loaded, saved or synchronised.
    }
    return handle;
}

} // namespace ostrel_caldav_tasks::store
