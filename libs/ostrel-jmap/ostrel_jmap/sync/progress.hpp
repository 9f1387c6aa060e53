#pragma once

// The sync progress record of one account, stored in the cache table
// `sync` under the account id.
//
//   SyncProgress   {"folders": text|null, "messages": text|null,
//                   "progress": [[folder id, FetchProgress], …]}
//   FetchProgress  {"fetched": unsigned integer, "done": bool}

#include <cstdint>
#include <map>
#include <optional>
#include <ostrel_jmap/model/json.hpp>
#include <string>

namespace ostrel_jmap::sync {

using ostrel_core::store::FolderId;

// How far the listing of one folder has got.
struct FetchProgress {
    std::uint64_t fetched = 0; // message list entries fetched so far
    bool done = false;         // the folder's listing is complete
    bool operator==(const FetchProgress&) const = default;
};

struct SyncProgress {
    std::optional<std::string> folders;  // the server's Mailbox state; none before the first load
    std::optional<std::string> messages; // the server's Email state; none before the first listing
    std::map<FolderId, FetchProgress> progress;
    bool operator==(const SyncProgress&) const = default;
};

// Reads the "progress" array into `progress` (entries are inserted; a folder named twice keeps
// the later element). False at the first element that is not [folder id string, {"fetched":
// non-negative integer, "done": bool|null|missing}]; `progress` is then partly filled.
bool read_fetch_progress(const model::Json& array, std::map<FolderId, FetchProgress>& progress);

} // namespace ostrel_jmap::sync

namespace ostrel_jmap::model {

template <> Json to_json_map<sync::FetchProgress>(const sync::FetchProgress& v);
template <> std::optional<sync::FetchProgress> from_json_map<sync::FetchProgress>(const Json& v);
template <> Json to_json_map<sync::SyncProgress>(const sync::SyncProgress& v);
template <> std::optional<sync::SyncProgress> from_json_map<sync::SyncProgress>(const Json& v);

} // namespace ostrel_jmap::model
