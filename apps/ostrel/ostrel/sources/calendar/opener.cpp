#include "ostrel/sources/calendar/opener.hpp"

#include <date/tz.h>
#include <exception>
#include <ostrel/main/log.hpp>
#include <ostrel_core/check.hpp>
#include <system_error>
#include <utility>

namespace ostrel::sources::calendar {

namespace persist = ostrel_jmap_calendar::persist;
namespace model = ostrel_calendar_model;

namespace {

model::time::TimeZone local_zone() {
    try {
        if (const auto* zone = date::current_zone())
            if (auto named = model::time::TimeZone::named(zone->name()))
                return *named;
    } catch (const std::exception&) {
        // No zone database entry for the system's zone: the days are counted in UTC.
    }
    return model::time::TimeZone::utc();
}

} // namespace

ConnectFunction session_connect(std::string url,
                                std::shared_ptr<ostrel_jmap::http::Transport> transport,
                                std::shared_ptr<ostrel_jmap::client::TokenSource> tokens) {
    return [url = std::move(url), transport = std::move(transport),
            tokens = std::move(tokens)]() -> api::ApiResult<std::shared_ptr<const Client>> {
        auto client = Client::fetch_session(transport, tokens, url);
        if (!client)
            return std::unexpected(api::ApiError::from_client_error(client.error()));
        return std::make_shared<const Client>(std::move(*client));
    };
}

CalendarHandle start_calendar_sync(const host::Connection& connection, CalendarConfig config) {
    // Not connected yet: the identity and accounts stay empty until the first pass.
    ostrel_jmap_calendar::cache::CalendarCache cache({}, local_zone());
    auto store = std::make_shared<persist::CalendarStore>(std::move(cache));
    store->set_log([](const std::string& line) { main::log(main::LogLevel::Warn, line); });

    auto state = std::make_shared<CalendarSyncState>(
        std::make_shared<const ConnectFunction>(
            session_connect(connection.session_url, config.transport, config.tokens)),
        store);
    ostrel_jmap_calendar::sync::LoopOptions options;
    options.path = std::move(config.cache_file);
    options.start.expected_address = connection.username;
    options.wait = config.interval;
    try {
        auto loop = std::make_shared<ostrel_jmap_calendar::sync::SyncLoop>(
            store, [state](persist::CalendarStore&) { run_calendar_sync(*state); },
            std::move(options));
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
    CalendarConfig config;
    if (context.cache_dir)
        config.cache_file = *context.cache_dir / kCacheFileName;
    config.tokens = context.tokens;
    config.transport = context.transport;
    return start_calendar_sync(*connection, std::move(config));
}

} // namespace ostrel::sources::calendar
