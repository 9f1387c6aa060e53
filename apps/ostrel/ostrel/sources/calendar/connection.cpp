/*
 * Keeps one connected client behind a mutex: the public calls take the lock, and the reads answer
 * from the kept client or with empty values.
 */
#include "ostrel/sources/calendar/connection.hpp"

namespace ostrel::sources::calendar {

// The caller must hold `mutex_`; locking it here again would deadlock, as a `std::mutex` is not
// recursive.
api::ApiResult<void> CalendarConnection::connect_locked() {
    if (client_)
        return {};
    auto connected = (*connect_)();
    if (!connected)
        return std::unexpected(connected.error());
    client_ = std::move(*connected);
    return {};
}

api::ApiResult<void> CalendarConnection::ensure_connected() {
    std::lock_guard lock(mutex_);
    return connect_locked();
}

ostrel_calendar_model::event::CalendarUser CalendarConnection::identity() {
    std::lock_guard lock(mutex_);
    if (!client_)
        return {};
    return api::identity(*client_);
}

std::vector<ostrel_jmap_calendar::mapping::CalendarAccount>
CalendarConnection::calendar_accounts() {
    std::lock_guard lock(mutex_);
    if (!client_)
        return {};
    return api::calendar_accounts(*client_);
}

} // namespace ostrel::sources::calendar
