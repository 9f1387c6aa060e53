#pragma once
// The client's event source: the push connection over the client's own transport and token
// source, for the session it was created with.
#include "ostrel_jmap/client/client.hpp"
#include "ostrel_jmap/push.hpp"

#include <expected>

namespace ostrel_jmap::client {

std::expected<push::EventSourceConnection, push::EventSourceError>
open_event_source(const Client& client, const push::PushParams& params);

} // namespace ostrel_jmap::client
