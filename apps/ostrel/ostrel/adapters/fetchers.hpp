// What the program hands the mail module and the launcher to read the portal's services: the
// category list, the app list and the attachment policy, each a function object without
// arguments that makes one authorised call under the account's API base. The policy keeps the
// last answer in "anhang-richtlinie.json" and falls back to it when the portal gives none.
//
// The fetchers block on the network: call them off the main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/services.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::adapters {

namespace services = ostrel_jmap::services;

// The API base of the signed-in account's portal; none when it has none.
using ApiBase = std::function<std::optional<std::string>()>;
// The transport and the token source of the signed-in account.
using AccountClient = std::function<
    std::expected<ostrel_jmap::sign_in::AccountConnection, ostrel_jmap::client::AuthError>()>;

using CategoriesFetcher =
    std::function<services::ServiceResult<std::vector<services::PortalCategory>>()>;
using AppsFetcher = std::function<services::ServiceResult<std::vector<services::PortalApp>>()>;
using PolicyFetcher = std::function<services::ServiceResult<services::PortalAttachmentPolicy>()>;

inline constexpr std::string_view kPolicyCacheFile = "anhang-richtlinie.json";

// The policy cache in the cache directory; none when caching is off.
std::optional<std::filesystem::path> attachment_policy_path();

// The signed-in account's API base (its endpoints, resolved afresh) and its client; in the
// development data mode the API base is `OSTREL_API` alone, when it is an "https://" URL
// (`main::api_base_override`).
ApiBase api_base_of(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in, bool development);
AccountClient account_client(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in);

// Without an API base: an empty list and no request.
CategoriesFetcher categories_fetcher(ApiBase api_base, AccountClient client);

// Without an API base: Unavailable without a status.
AppsFetcher portal_apps_fetcher(ApiBase api_base, AccountClient client);

// A policy the portal sends is written to `cache` (0600, through a temporary file; a failed
// write is ignored). Without an API base, a client or a policy in the answer, the cached policy
// stands in; without that too, the answer's error (Unavailable without a status when no call
// was made).
PolicyFetcher attachment_policy_fetcher(ApiBase api_base, AccountClient client,
                                        std::optional<std::filesystem::path> cache);

// The fetcher as the policy load takes it: a policy; no document when the portal has none (it
// answers "not found" and nothing is cached); else the fetcher's error.
std::function<services::ServiceResult<std::optional<services::PortalAttachmentPolicy>>()>
policy_fetch(PolicyFetcher fetcher);

} // namespace ostrel::adapters
