#pragma once
// The mail accounts of a session, as the client lists them.
#include "ostrel_jmap/client/session.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

// The session's mail accounts in account-id order, without the organisation's central
// collection.
std::vector<std::pair<std::string, SessionAccount>> filter_mail_accounts(const Session& session);

} // namespace ostrel_jmap::client
