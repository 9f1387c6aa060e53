#include "ostrel_jmap/client/small_readers.hpp"

#include <ostrel_core/collections.hpp>
#include <string_view>

namespace ostrel_jmap::client {

namespace {
constexpr std::string_view mail_capability = "urn:ietf:params:jmap:mail";
}

std::vector<std::pair<std::string, SessionAccount>> filter_mail_accounts(const Session& session) {
    const auto primary = session.primary_accounts.find(std::string(mail_capability));
    std::vector<std::pair<std::string, SessionAccount>> kept;
    for (const auto& [id, account] : session.accounts) {
        if (!account.account_capabilities.contains(std::string(mail_capability)))
            continue;
        const bool own = (primary != session.primary_accounts.end() && primary->second == id) ||
                         account.is_personal;
        if (ostrel_core::collections::is_central_collection(own, account.name))
            continue;
        kept.emplace_back(id, account);
    }
    return kept;
}

} // namespace ostrel_jmap::client
