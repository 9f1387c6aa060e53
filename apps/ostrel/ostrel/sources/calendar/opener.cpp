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

CalendarHandle open_calendar_store(CalendarOpening opening) {
    // Not connected yet: the identity and accounts stay empty until the first pass.
    ostrel_jmap_calendar::cache::CalendarCache cache({}, local_zone());
    cache.set_identity({}, {});
    auto store = std::make_shared<persist::CalendarStore>(std::move(cache));
    store->set_log([](const std::string& line) { main::log(main::LogLevel::Warn, line); });

    auto state = std::make_shared<CalendarSyncState>(
        std::make_shared<const ConnectFunction>(
            session_connect(opening.session_url, opening.transport, opening.tokens)),
        store);
    ostrel_jmap_calendar::sync::LoopOptions options;
    if (opening.cache_directory)
        options.path = *opening.cache_directory / kCacheFileName;
    options.start.expected_address = opening.username;
    options.wait = opening.interval;
    try {
        auto loop = std::make_shared<ostrel_jmap_calendar::sync::SyncLoop>(
            store, [state](persist::CalendarStore&) { run_calendar_sync(*state); },
            std::move(options));
        return {std::move(store), std::move(loop)};
    } catch (const std::system_error&) {
        ostrel_core::check::fail("Thread für den Abgleich");
    }
}

} // namespace ostrel::sources::calendar
