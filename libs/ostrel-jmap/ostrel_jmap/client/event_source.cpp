// The client's event source.
#include "ostrel_jmap/client/event_source.hpp"

namespace ostrel_jmap::client {

std::expected<push::EventSourceConnection, push::EventSourceError>
open_event_source(const Client& client, const push::PushParams& params) {
    return push::event_source_url(client.session(), client.transport(), client.token_source(),
                                  params);
}

} // namespace ostrel_jmap::client
