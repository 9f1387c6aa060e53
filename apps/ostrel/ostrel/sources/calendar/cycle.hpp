// One pass of the calendar sync thread: connect when not yet connected, then the calendar
// library's pass (identity, queue with its base checks, calendars and events of every account,
// directory, free/busy requests, link status) with the connected client.
#pragma once

#include "ostrel/sources/calendar/connection.hpp"

#include <memory>
#include <ostrel_jmap_calendar/persist.hpp>
#include <utility>

namespace ostrel::sources::calendar {

// Owned by the sync thread; the store is shared with the calendar source.
struct CalendarSyncState {
    CalendarSyncState(std::shared_ptr<const ConnectFunction> connect,
                      std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> store)
        : connection(std::move(connect)), shared(std::move(store)) {}

    CalendarConnection connection;
    std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> shared;
};

// A failed connect sets the status to offline or sign-in required for those kinds and changes
// nothing for the others; the pass then waits for the next one.
void run_calendar_sync(CalendarSyncState& state);

} // namespace ostrel::sources::calendar
