#pragma once

// The contacts cache "kontakte.sqlite" (a German file name that is part of the stored format):
// the contacts state saved in the document store. The meta row "small" holds the accounts,
// books, card states, aliases, local-id counter, principals and the unanswered and unconfirmed
// marks; the meta row "conflicts" the conflicts; one document of kind "card" per card; one queue
// row per pending operation. Reading is lenient: a member missing or of another type takes its
// default, and an entry or row that cannot be read is left out.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_store/file.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap_contacts::persist {

using state::Json;

// ---- records -------------------------------------------------------------------------------

Json account_to_json(const state::ContactsAccount& account);
std::optional<state::ContactsAccount> account_from_json(const Json& value);
Json book_to_json(const state::AddressBook& book);
std::optional<state::AddressBook> book_from_json(const Json& value);
Json principal_to_json(const state::Principal& principal);
std::optional<state::Principal> principal_from_json(const Json& value);
Json conflict_to_json(const std::string& key, const std::optional<Json>& server);
std::optional<std::pair<std::string, std::optional<Json>>> conflict_from_json(const Json& value);
// Sorted by key; of two entries for one key the later wins.
std::map<std::string, std::optional<Json>> conflicts_from_json(const Json& value);
// Kind "card", the card key, and the card as compact JSON.
ostrel_store::file::WriteBatch::Doc card_document(const state::CardEntry& card);
std::optional<state::CardEntry> card_from_document(std::string_view id, std::string_view text);
std::unordered_map<std::string, std::string> string_map_from_json(const Json& value);
std::unordered_set<std::string> string_set_from_json(const Json& value);

// Queue rows.
Json op_to_json(const state::PendingOp& op);
std::optional<state::PendingOp> op_from_json(const Json& value);
Json queued_card_to_json(const state::CardEntry& card);
std::optional<state::CardEntry> queued_card_from_json(const Json& value);
std::vector<std::string> queue_rows(const std::deque<state::PendingOp>& queue);

// Compact JSON; text that is not UTF-8 is written with replacement characters.
std::string compact(const Json& value);

// ---- documents and batches -----------------------------------------------------------------

Json small_document(const state::ContactsState& state);
std::string conflicts_document(const state::ContactsState& state);

// The whole state, with the full-rewrite flag; drops the pending marks.
ostrel_store::file::WriteBatch full_batch(state::ContactsState& state);

// What the writer thread asks for: the marked changes (`full` false) or everything.
class BatchSource {
public:
    BatchSource(std::weak_ptr<state::Shared> shared, bool full)
        : shared_(std::move(shared)), full_(full) {}
    ostrel_store::file::WriteBatch next_batch() const;

private:
    // Weak: the writer lives inside the shared record and must not keep it alive.
    std::weak_ptr<state::Shared> shared_;
    bool full_;
};

// The ordinary batch of the marked changes, built from a locked state.
ostrel_store::file::WriteBatch changed_batch(state::ContactsState& state);

// ---- start ---------------------------------------------------------------------------------

enum class CacheStart {
    Applied,     // the file's contents are in the state
    NotApplied,  // empty, set aside, or another user's: the first batch rewrites it whole
    Unavailable, // locked or unreadable for a passing reason: nothing written, try again later
    Off,         // not even a new file could be made: the state lives in memory this run
};

// Opens and loads the file into the state, switches change tracking on and starts the writer.
// Only a damaged file is set aside; a file that cannot be read for a passing reason is left as
// it is and never rewritten from an empty state.
CacheStart start(const std::shared_ptr<state::Shared>& shared, const std::filesystem::path& path,
                 ostrel_store::file::StoreOptions options = {});

} // namespace ostrel_jmap_contacts::persist
