// The calendar sync thread's connect: the session access from its provider, the session fetched
// through the fetch every connect of the program shares (one memory of failures told), and the
// connection remembered in "pim-verbindung.json" so that the next start can skip the connect.
#pragma once

#include "ostrel/sources/calendar/connection.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/engine_start.hpp>

namespace ostrel::sources::calendar {

// Gives the session URL with the transport and tokens, fresh on each call.
using SessionAccessSource =
    std::function<ostrel_jmap::client::ClientResult<ostrel_jmap::client::SessionAccess>()>;

class CalendarConnector {
public:
    // `connection_dir`: where "pim-verbindung.json" lives; none: nothing is remembered.
    CalendarConnector(std::optional<std::filesystem::path> connection_dir,
                      SessionAccessSource access);

    // On the calendar sync thread, which it blocks for the fetch. The session's client, or the
    // calendar error of the access's or the fetch's client error. Only a fetched session is
    // remembered, under the user it names; the file is left alone when it already holds it.
    api::ApiResult<std::shared_ptr<const Client>> connect() const;

private:
    std::optional<std::filesystem::path> connection_dir_;
    SessionAccessSource access_;
};

} // namespace ostrel::sources::calendar
