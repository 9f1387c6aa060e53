#include "ostrel/sources/people/contacts_store.hpp"

#include <condition_variable>
#include <mutex>
#include <ostrel/main/log.hpp>
#include <ostrel/sources/host/session.hpp>
#include <ostrel/sources/people/contacts_remote.hpp>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::sources::people {

namespace state = ostrel_jmap_contacts::state;
namespace client = ostrel_jmap::client;

namespace {

// The end of a sync thread. The library's own spawn leaves nothing to wait for, and a stopped
// thread still saves what its last round changed.
struct SyncEnd {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;

    void finish() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return ended; });
    }
};

// Carries the thread's end with the handle, where `shut_down_contacts` finds it.
struct HandleDeleter {
    std::shared_ptr<SyncEnd> end;
    void operator()(state::ContactsHandle* handle) const { delete handle; }
};

} // namespace

OpenedContacts start_contacts_sync(const host::Connection& connection, ContactsConfig config) {
    auto connect = std::make_shared<const ConnectContacts>(
        [url = connection.session_url, transport = config.transport,
         tokens = config.tokens]() -> remote::RemoteResult<client::Client> {
            // Through the sources' one memory of failed fetches, so a failure is logged once.
            auto connected = host::connect_session(url, transport, tokens);
            if (!connected)
                return std::unexpected(remote::RemoteError::from_client(connected.error()));
            return std::move(*connected);
        });
    auto end = std::make_shared<SyncEnd>();
    OpenedContacts handle(new state::ContactsHandle({}, config.family_first), HandleDeleter{end});
    // The state's lines (a contact set aside after its refusals, say) go to the program's log.
    handle->shared()->set_log(
        [](const std::string& line) { main::log(main::LogLevel::Warn, line); });
    state::SyncSetup setup{std::move(config.cache_file),
                           config.interval,
                           handle->shared(),
                           std::make_unique<ContactsRemoteClient>(std::move(connect)),
                           {}};
    try {
        std::thread([setup = std::move(setup), end]() mutable {
            ostrel_core::thread_name::set("ostrel-contacts-sync");
            state::run_sync(std::move(setup));
            end->finish();
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the handle stays usable, nothing is synchronised or saved in this run.
        end->finish();
    }
    return handle;
}

void shut_down_contacts(const OpenedContacts& store) {
    store->shutdown();
    if (const auto* deleter = std::get_deleter<HandleDeleter>(store))
        deleter->end->wait();
}

std::expected<OpenedContacts, host::SourceState>
open_contact_store(const ContactsOpenerContext& context) {
    auto connection =
        host::find_connection(context.connection_dir, context.account, context.connect);
    if (!connection)
        return std::unexpected(connection.error());
    ContactsConfig config;
    if (context.cache_dir)
        config.cache_file = *context.cache_dir / kContactStoreFile;
    config.tokens = context.tokens;
    config.transport = context.transport;
    config.family_first = context.family_first;
    return start_contacts_sync(*connection, std::move(config));
}

} // namespace ostrel::sources::people
