// The calendar sync thread's way to the server: the function that signs the client in and
// fetches the session, and the client it gave. Connecting waits for the first call that needs
// the server; the client is then kept for the life of the thread (token refresh is the
// client's own business). A failed connect keeps nothing, so the next call tries again.
//
// Every call runs under the connection's mutex, so that connecting and the call that needed
// it are one step. Only the sync thread uses it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap_calendar/api.hpp>
#include <ostrel_jmap_calendar/mapping.hpp>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel::sources::calendar {

namespace api = ostrel_jmap_calendar::api;
using ostrel_jmap::client::Client;

using ConnectFunction = std::function<api::ApiResult<std::shared_ptr<const Client>>()>;

class CalendarConnection {
public:
    explicit CalendarConnection(std::shared_ptr<const ConnectFunction> connect)
        : connect_(std::move(connect)) {}

    api::ApiResult<void> ensure_connected();

    // The signed-in user (no display name, the client's user name); empty before a connect.
    // Never connects.
    ostrel_calendar_model::event::CalendarUser identity();
    // The session's accounts with calendars, sorted; empty before a connect. Never connects.
    std::vector<ostrel_jmap_calendar::mapping::CalendarAccount> calendar_accounts();

    // `call(client)` with the connected client, connecting first; the connect error otherwise.
    template <class F>
    auto with_client(F&& call) -> api::ApiResult<std::invoke_result_t<F, const Client&>> {
        std::lock_guard lock(mutex_);
        if (auto connected = connect_locked(); !connected)
            return std::unexpected(connected.error());
        if constexpr (std::is_void_v<std::invoke_result_t<F, const Client&>>) {
            std::forward<F>(call)(*client_);
            return {};
        } else {
            return std::forward<F>(call)(*client_);
        }
    }

private:
    api::ApiResult<void> connect_locked();

    std::shared_ptr<const ConnectFunction> connect_;
    std::mutex mutex_;
    std::shared_ptr<const Client> client_;
};

} // namespace ostrel::sources::calendar
