// The one way to the mail cache file: the backend interface, its write batch, the loaded cache
// and the cache's error. Nothing outside this folder runs SQL on the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/model/operations.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <ostrel_jmap/sync/records.hpp>
#include <ostrel_store/sqlite.hpp>
#include <ostrel_store/versioned.hpp>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap::persist {

using Id = ostrel_core::SharedString;
using Bytes = std::vector<std::byte>;

// The cache's error: the failure kinds of every versioned file, and `Corrupt`, its own.
struct StoreError {
    using Io = ostrel_store::versioned::Error::Io;
    using Sqlite = ostrel_store::versioned::Error::Sqlite;
    using TooNew = ostrel_store::versioned::Error::TooNew;
    using Closed = ostrel_store::versioned::Error::Closed;
    // A stored value cannot be read (a row that does not decode into its record, a negative
    // outbox seq, a meta number that is not unsigned decimal text) or a value cannot be stored.
    struct Corrupt {
        friend bool operator==(const Corrupt&, const Corrupt&) = default;
    };
    std::variant<Io, Sqlite, TooNew, Corrupt, Closed> value;

    static StoreError from(const ostrel_store::versioned::Error& e);
    static StoreError from_sqlite(const ostrel_store::sqlite::Error& e, bool damage = false);
    static StoreError from_io(const std::error_code& e);

    // Not a database, corrupt, too new, foreign, undecodable content, failed migration: only
    // such a file may be set aside.
    bool is_damage() const;
    // Busy, locked, full, read-only, I/O: may pass; retried, never a reason to set aside.
    bool is_transient() const;
    std::string message() const;
    friend bool operator==(const StoreError&, const StoreError&) = default;
};

// The error in words (its message).
inline std::string to_string(const StoreError& e) {
    return e.message();
}

template <class T> using Result = std::expected<T, StoreError>;

// The lists rewritten whole when present.
struct Structure {
    std::vector<ostrel_core::store::Account> accounts;
    std::vector<model::FolderEntry> folders;
    std::map<Id, sync::SyncProgress> sync;
    std::map<Id, Id> folder_ids;
    std::uint64_t next_local = 0;
    bool operator==(const Structure&) const = default;
};

struct AttachmentWrite {
    std::string attachment; // attachment id
    Id message;
    Bytes bytes;
    std::uint64_t size = 0; // byte count
};

// One write of changes to the cache. "No record" in an entry deletes the row.
struct WriteBatch {
    bool wipe = false;  // empty every table first (full rewrite, also the sign-out wipe)
    bool clear = false; // drop every cached body except derived ones, and every attachment
    std::optional<Structure> structure;
    std::vector<std::pair<Id, std::optional<ostrel_core::store::Message>>> message_changes;
    std::vector<std::pair<Id, std::optional<ostrel_core::store::Draft>>> outgoing_changes;
    std::vector<std::pair<Id, std::optional<ostrel_core::store::SendState>>> delivery_changes;
    std::vector<std::pair<Id, std::optional<Id>>> server_id_changes;
    std::vector<std::int64_t> outbox_removed;
    std::vector<std::pair<std::int64_t, sync::OutboxEntry>> outbox_added;
    std::vector<std::pair<Id, std::optional<ostrel_core::store::MessageBody>>> body_writes;
    std::vector<Id> touched;
    std::vector<AttachmentWrite> attachment_writes;
    std::map<Id, std::int64_t> received; // message id -> seconds since 1970
    std::optional<std::int64_t> cutoff;  // start of the offline window
};

struct LoadedCache {
    std::vector<ostrel_core::store::Account> accounts;
    std::vector<model::FolderEntry> folders;
    std::map<Id, sync::SyncProgress> sync;
    std::map<Id, Id> folder_ids;
    std::uint64_t next_local = 0;
    std::vector<ostrel_core::store::Message> messages;
    std::vector<Id> body_ids;
    std::vector<Id> stale_body_ids;
    std::vector<std::pair<Id, ostrel_core::store::MessageBody>> derived_bodies;
    std::vector<std::pair<Id, ostrel_core::store::Draft>> outgoing;
    std::vector<std::pair<Id, ostrel_core::store::SendState>> delivery;
    std::vector<std::pair<Id, Id>> server_ids;
    std::vector<std::pair<std::int64_t, sync::OutboxEntry>> outbox;

    bool empty() const { return accounts.empty() && messages.empty() && outbox.empty(); }
};

// Rows of the old file that did not come along when it was set aside.
struct DroppedRows {
    std::string table;
    std::uint64_t rows = 0;
    // Part of the table could not be read at all (a damaged page, not a plain table): it held
    // rows that `rows` does not count.
    bool unreadable = false;
    friend bool operator==(const DroppedRows&, const DroppedRows&) = default;
};

struct LoadResult {
    // The cache; nothing when it could not be read. After a reset it holds only the unsent
    // mail carried over (outbox, outgoing, delivery, next_local), or nothing when there was
    // none.
    std::optional<LoadedCache> cache;
    bool reset = false;               // the file was set aside and a new one started
    std::optional<StoreError> error;  // what made the load fail
    std::vector<DroppedRows> dropped; // per table, rows not carried into the new file
};

// What starting the persistence made of the cache file.
struct LoadSummary {
    bool taken = false;    // the engine took the cached state
    bool had_data = false; // it held accounts, messages or queued operations
    bool operator==(const LoadSummary&) const = default;
};

// Told of the message rows while a load reads them, so that the rows shown first can be taken
// in before the last row is read. Its calls come one after another, from one of the load's
// threads at a time; a load that fails or starts over leaves what it was told to be dropped.
class RowIntake {
public:
    virtual ~RowIntake() = default;
    // Before the message rows, with the accounts and folders read and the rows to come.
    virtual void start(const std::vector<ostrel_core::store::Account>& accounts,
                       const std::vector<model::FolderEntry>& folders, std::size_t rows) = 0;
    // The rows from `first` on, in row order, where the list of the load's result holds them.
    virtual void placed(std::span<const ostrel_core::store::Message> rows, std::size_t first) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    LoadResult load() { return load(nullptr); }
    // `intake`, if any, hears of the message rows as they are read.
    virtual LoadResult load(RowIntake* intake) = 0;
    // The ids of the bodies evicted by this write.
    virtual Result<std::vector<Id>> write(const WriteBatch& batch) = 0;
    virtual std::optional<ostrel_core::store::MessageBody> body(std::string_view message) = 0;
    // Bytes of the file and its "-wal" file.
    virtual std::uint64_t size() = 0;
    virtual std::optional<Bytes> attachment(std::string_view message,
                                            std::string_view attachment) = 0;
    virtual Result<void> reset() = 0;
};

} // namespace ostrel_jmap::persist
