// The mail cache file, which the program names "postfach.sqlite" (a file name that is part of
// the stored format: the next version looks for it there): schema version 4, migrations,
// writes with the body and attachment cache, loading and reset.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostrel_jmap/persist/backend.hpp>
#include <ostrel_store/sqlite.hpp>
#include <ostrel_store/versioned.hpp>
#include <string_view>

namespace ostrel_jmap::persist::sqlite {

using ostrel_store::sqlite::Connection;
using ostrel_store::sqlite::Statement;

inline constexpr std::uint32_t kVersion = 4;
using ostrel_store::versioned::kSetAsideSuffix;
// The SQL condition of the ids that are not composed locally: a composed id holds "/~".
inline constexpr std::string_view kNotDerived = "id NOT LIKE '%/~%'";

inline constexpr std::string_view kMigration1 =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "     CREATE TABLE accounts(position INTEGER PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE folders(position INTEGER PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE sync(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE folder_ids(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE messages(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE outgoing(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE delivery(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE server_ids(id TEXT PRIMARY KEY, json TEXT NOT NULL);\n"
    "     CREATE TABLE outbox(seq INTEGER PRIMARY KEY, json TEXT NOT NULL);";

inline constexpr std::string_view kMigration2 =
    "CREATE TABLE bodies(id TEXT PRIMARY KEY, json TEXT NOT NULL,\n"
    "         size INTEGER NOT NULL, used INTEGER NOT NULL);\n"
    "     CREATE INDEX bodies_used ON bodies(used);\n"
    "     CREATE TABLE attachments(message TEXT NOT NULL, attachment TEXT NOT NULL,\n"
    "         data BLOB NOT NULL, size INTEGER NOT NULL, used INTEGER NOT NULL,\n"
    "         PRIMARY KEY(message, attachment));\n"
    "     CREATE INDEX attachments_used ON attachments(used);";

inline constexpr std::string_view kMigration3 =
    "UPDATE sync SET json = json_set(json, '$.progress', json('[]'));";

inline constexpr std::string_view kMigration4 =
    "CREATE TABLE bodies_v4(id TEXT PRIMARY KEY, size INTEGER NOT NULL,\n"
    "         used INTEGER NOT NULL, received INTEGER NOT NULL DEFAULT 0,\n"
    "         stale INTEGER NOT NULL DEFAULT 0, json TEXT NOT NULL);\n"
    "     INSERT INTO bodies_v4(id, size, used, received, stale, json)\n"
    "         SELECT b.id, b.size, b.used,\n"
    "             COALESCE((SELECT CAST(strftime('%s', json_extract(m.json, '$.date')) AS "
    "INTEGER)\n"
    "                       FROM messages m WHERE m.id = b.id), 0),\n"
    "             CASE WHEN b.id NOT LIKE '%/~%' AND json_type(b.json, '$.signature') IS NULL\n"
    "                  THEN 1 ELSE 0 END,\n"
    "             b.json\n"
    "         FROM bodies b;\n"
    "     DROP TABLE bodies;\n"
    "     ALTER TABLE bodies_v4 RENAME TO bodies;\n"
    "     CREATE INDEX bodies_used ON bodies(used);\n"
    "     CREATE INDEX bodies_stale ON bodies(stale) WHERE stale = 1;";

inline constexpr std::array<std::string_view, 4> kMigrations = {kMigration1, kMigration2,
                                                                kMigration3, kMigration4};

struct Options {
    std::chrono::milliseconds busy_timeout{5000};
    // Threads decoding the message rows of a load; none: `decode_threads()`.
    std::optional<std::size_t> decode_threads{};
};

// Opens, prepares and migrates one connection (directories 0700, file 0600, plain path).
Result<Connection> open_connection(const std::filesystem::path& path, const Options& options = {});
// Removes an older set-aside copy, moves the file to "<path>.verworfen" (a suffix that is part
// of the stored format; deleting the file when the move fails) and removes "-wal" and "-shm".
// Errors are ignored.
using ostrel_store::versioned::discard_file;

// Statements kept prepared on one connection across batches; dropped with the connection.
struct KeptStatements {
    std::optional<Statement> body_store;
    std::optional<Statement> body_delete;
    std::optional<Statement> body_touch;
    std::optional<Statement> body_lookup;
};

// ---- writes (the connection is inside the batch's transaction) ----
// `kept`, when given, holds the body statements between batches of the same connection.
Result<std::vector<Id>> write_snapshot(Connection& c, const WriteBatch& batch,
                                       std::uint64_t body_budget, std::uint64_t attachment_budget,
                                       KeptStatements* kept = nullptr);
Result<std::vector<Id>> write_cache(Connection& c, const WriteBatch& batch,
                                    std::uint64_t body_budget, std::uint64_t attachment_budget,
                                    KeptStatements* kept = nullptr);
// Removes the least recently used rows of `table` matching `condition` until their total size
// is within `budget`; returns the ids of removed bodies (nothing for other tables). `table` and
// `condition` are fixed SQL of this module, never outside text.
Result<std::vector<Id>> evict(Connection& c, std::string_view table, std::string_view condition,
                              std::uint64_t budget);
Result<std::uint64_t> read_meta_number(Connection& c, std::string_view key);
Result<void> write_meta_number(Connection& c, std::string_view key, std::uint64_t value);

// ---- row readers ----
Result<std::vector<Id>> query_ids(Connection& c, std::string_view query);
Result<std::vector<ostrel_core::store::Account>> load_accounts(Connection& c);
Result<std::vector<model::FolderEntry>> load_folders(Connection& c);
// Threads that decode the message rows of a load: the cores this process may use, at most 4.
std::size_t decode_threads();
// With more than one thread the rows are decoded on that many threads beside this one; the
// result is the same. `intake`, if any, is started with `accounts` and `folders` and told of
// every row.
Result<std::vector<ostrel_core::store::Message>>
load_messages(Connection& c, std::size_t threads = 1, RowIntake* intake = nullptr,
              const std::vector<ostrel_core::store::Account>& accounts = {},
              const std::vector<model::FolderEntry>& folders = {});
Result<std::vector<std::pair<Id, sync::SyncProgress>>> load_sync(Connection& c);
Result<std::vector<std::pair<Id, Id>>> load_folder_ids(Connection& c);
Result<std::vector<std::pair<Id, Id>>> load_server_ids(Connection& c);
Result<std::vector<std::pair<Id, ostrel_core::store::Draft>>> load_outgoing(Connection& c);
Result<std::vector<std::pair<Id, ostrel_core::store::SendState>>> load_delivery(Connection& c);
Result<std::vector<std::pair<std::int64_t, sync::OutboxEntry>>> load_outbox(Connection& c);
Result<std::vector<std::pair<Id, ostrel_core::store::MessageBody>>>
load_derived_bodies(Connection& c);
// Every table in one pass, all or nothing.
Result<LoadedCache> load_all(Connection& c, std::size_t threads = 1, RowIntake* intake = nullptr);

class Sqlite final : public Backend {
public:
    // Opens the cache; only a damaged file (StoreError::is_damage) is set aside and replaced,
    // and the unsent mail that still reads in it comes along into the new file (the next load
    // reports the reset and what was dropped).
    static Result<std::shared_ptr<Sqlite>> open(const std::filesystem::path& path,
                                                std::uint64_t body_budget,
                                                std::uint64_t attachment_budget,
                                                Options options = {});
    Sqlite(std::filesystem::path path, std::uint64_t body_budget, std::uint64_t attachment_budget,
           Options options, Connection connection);

    using Backend::load;
    LoadResult load(RowIntake* intake) override;
    Result<std::vector<Id>> write(const WriteBatch& batch) override;
    std::optional<ostrel_core::store::MessageBody> body(std::string_view message) override;
    std::uint64_t size() override;
    std::optional<Bytes> attachment(std::string_view message, std::string_view attachment) override;
    Result<void> reset() override;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path set_aside_path() const;
    bool is_open() const;

private:
    Result<void> reset_locked();
    // True when a damaged file had to be set aside first.
    Result<bool> reopen_locked();
    // Damage when another program changed the schema since the last check (with the lock held
    // and a connection open).
    Result<void> check_schema_locked();
    // Every table, in one read transaction after the schema check.
    Result<LoadedCache> load_checked_locked(RowIntake* intake);

    const std::filesystem::path path_;
    const std::uint64_t body_budget_;
    const std::uint64_t attachment_budget_;
    const Options options_;
    mutable std::mutex lock_;
    std::optional<Connection> connection_;
    KeptStatements kept_;                        // reset whenever the connection goes
    ostrel_store::versioned::SchemaGuard guard_; // of `connection_`
    // Set when opening set a damaged file aside: the rows that did not come along, for the next
    // load to report.
    std::optional<std::vector<DroppedRows>> set_aside_at_open_;
};

} // namespace ostrel_jmap::persist::sqlite
