/*
 * Turns a found connection into a running calendar store. `open_calendar_store` finds the
 * connection and fills the config; `start_calendar_sync` builds the store, the connector and the
 * state of the passes, then starts the loop over them. The handle and the state share the store,
 * and the loop's pass function keeps the state.
 */
#include "ostrel/sources/calendar/opener.hpp"

#include "ostrel/sources/calendar/connector.hpp"
#include "ostrel/sources/local_zone.hpp"

#include <ostrel/main/log.hpp>
#include <ostrel_core/check.hpp>
#include <system_error>
#include <utility>

namespace ostrel::sources::calendar {

namespace persist = ostrel_jmap_calendar::persist;

CalendarHandle start_calendar_sync(const host::Connection& connection, CalendarConfig config) {
    // Not connected yet: the identity and accounts stay empty until the first pass.
    ostrel_jmap_calendar::cache::CalendarCache cache({}, local_zone());
    auto store = std::make_shared<persist::CalendarStore>(std::move(cache));
    store->set_log([](const std::string& line) { main::log(main::LogLevel::Warn, line); });

    // Each connect gets a copy of the same URL, transport and tokens, so a retry after a failed
    // connect starts from the same access.
    CalendarConnector connector(
        std::move(config.connection_dir),
        [access = ostrel_jmap::client::SessionAccess{connection.session_url, config.transport,
                                                     config.tokens}] {
            return ostrel_jmap::client::ClientResult<ostrel_jmap::client::SessionAccess>(access);
        });
    // The state contains a mutex and so can be neither copied nor moved; the pass function holds
    // it through a shared pointer instead.
    auto state = std::make_shared<CalendarSyncState>(
        std::make_shared<const ConnectFunction>(
            [connector = std::move(connector)] { return connector.connect(); }),
        store);
    ostrel_jmap_calendar::sync::LoopOptions options;
    options.path = std::move(config.cache_file);
    options.start.expected_address = connection.username;
    options.wait = config.interval;
    try {
        auto loop = std::make_shared<ostrel_jmap_calendar::sync::SyncLoop>(
            store, [state](persist::CalendarStore&) { run_calendar_sync(*state); },
            std::move(options));
        // Members are destroyed in reverse order, so a dropped handle releases the loop before its
        // reference to the store.
        return {std::move(store), std::move(loop)};
    } catch (const std::system_error&) {
        ostrel_core::check::fail("Thread für den Abgleich");
    }
}

std::expected<CalendarHandle, host::SourceState>
open_calendar_store(const CalendarOpenerContext& context) {
    auto connection =
        host::find_connection(context.connection_dir, context.account, context.connect);
    if (!connection)
        return std::unexpected(connection.error());
    // `interval` is not set here, so the default of 30 s applies.
    CalendarConfig config;
    if (context.cache_dir)
        config.cache_file = *context.cache_dir / kCacheFileName;
    config.tokens = context.tokens;
    config.transport = context.transport;
    config.connection_dir = context.connection_dir;
    return start_calendar_sync(*connection, std::move(config));
}

} // namespace ostrel::sources::calendar
