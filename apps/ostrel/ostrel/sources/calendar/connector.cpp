/*
 * Makes a client in three steps, asking for the access, fetching the session and remembering the
 * connection, and turns a client error from either of the first two into a calendar error.
 */
#include "ostrel/sources/calendar/connector.hpp"

#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/session.hpp>
#include <utility>

namespace ostrel::sources::calendar {

CalendarConnector::CalendarConnector(std::optional<std::filesystem::path> connection_dir,
                                     SessionAccessSource access)
    : connection_dir_(std::move(connection_dir)), access_(std::move(access)) {}

api::ApiResult<std::shared_ptr<const Client>> CalendarConnector::connect() const {
    auto got = access_();
    if (!got)
        return std::unexpected(api::ApiError::from_client_error(got.error()));
    auto fetched = host::connect_session(got->session_url, got->transport, got->tokens);
    if (!fetched)
        return std::unexpected(api::ApiError::from_client_error(fetched.error()));
    // The user comes from the server, so a failed fetch cannot leave a guess behind.
    host::write_connection_file(connection_dir_,
                                host::Connection{got->session_url, fetched->session().username});
    // This comes last because it moves the client out of `fetched`, whose session had to supply
    // the user name for the connection file first.
    return std::make_shared<const Client>(std::move(*fetched));
}

} // namespace ostrel::sources::calendar
