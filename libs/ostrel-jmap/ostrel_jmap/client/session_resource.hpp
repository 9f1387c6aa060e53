#pragma once
// The session resource (fetched by Client::fetch_session), the lookups on it, and the keys of
// the upload cache. Uploads, downloads and the mail-account list are members of Client.
#include "ostrel_jmap/client/client.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_jmap::client {

// The URL fetched for a configured session URL: trimmed; a bare origin (with or without one
// "/") gets "/.well-known/jmap"; anything else as it is.
std::string session_url(std::string_view configured);

// Decodes and checks a session answer body: NotSignedIn without a user or accounts,
// Malformed("apiUrl fehlt") without an API URL.
ClientResult<Session> read_session(std::string_view body);

// True when the server and the account both have the capability.
bool account_has_capability(const Session& session, std::string_view account_id,
                            std::string_view capability);

struct QuotaUsage {
    std::uint64_t used = 0;
    std::uint64_t hard_limit = 0;
    friend bool operator==(const QuotaUsage&, const QuotaUsage&) = default;
};

// The quota to show among the storage quotas: the account's mail quota, else any mail quota,
// else the first; none without a storage quota.
std::optional<QuotaUsage> pick_mail_quota(const std::vector<Quota>& quotas);

// Identifies an upload in the callers' cache of blob ids.
struct UploadKey {
    std::string account_id;
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::optional<std::chrono::system_clock::time_point> modified;

    friend bool operator==(const UploadKey&, const UploadKey&) = default;
};

} // namespace ostrel_jmap::client
