/*
 * Runs one sync pass in two steps, the connect and then the library's pass, and ends early when
 * the connect fails.
 */
#include "ostrel/sources/calendar/cycle.hpp"

#include <ostrel_jmap_calendar/sync.hpp>

namespace ostrel::sources::calendar {

namespace persist = ostrel_jmap_calendar::persist;
using ErrorKind = api::ApiError::Kind;

void run_calendar_sync(CalendarSyncState& state) {
    if (auto connected = state.connection.ensure_connected(); !connected) {
        if (connected.error().kind == ErrorKind::Offline)
            state.shared->set_status(persist::kind::Offline);
        else if (connected.error().kind == ErrorKind::NeedsSignIn)
            state.shared->set_status(persist::kind::NeedsSignIn);
        return;
    }
    // The client is kept from the step above, so `with_client` does not connect again; it holds
    // the connection's mutex for the whole pass.
    state.connection.with_client(
        [&](const Client& client) { ostrel_jmap_calendar::sync::run_pass(*state.shared, client); });
}

} // namespace ostrel::sources::calendar
