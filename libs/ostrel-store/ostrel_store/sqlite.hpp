// A thin RAII layer over SQLite, shared by the document store and the mail cache.
//
// Every fallible call returns its failure as a value (`sqlite::Error`) that carries SQLite's
// extended result code and message, so that callers can tell a damaged file (not a database,
// corrupt) from a passing condition (busy, locked, full, read-only, I/O).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel_store::sqlite {

// Result codes used by this layer for failures that SQLite itself does not report.
inline constexpr int kMismatch = 20; // SQLITE_MISMATCH: a column had another type than asked

struct Error {
    int code = 0; // SQLite's extended result code (the primary code in its low 8 bits)
    std::string message;

    int primary() const { return code & 0xff; }
    // The file is not a database or is corrupt: only such a file may be set aside.
    bool is_damage() const;
    // Busy or locked by another connection.
    bool is_busy() const;
    // A condition that may pass: busy, locked, full, read-only, I/O, out of memory, cannot open,
    // interrupted. Never a reason to discard the file.
    bool is_transient() const;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Creates `dir` and its missing ancestors with mode 0700; existing directories are left as
// they are.
std::expected<void, std::error_code> create_private_directories(const std::filesystem::path& dir);

struct OpenOptions {
    bool create = true; // create the file (mode 0600) when it is missing
    bool read_only = false;
    std::chrono::milliseconds busy_timeout{5000};
};

class Statement;

class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens a plain file-system path (never interpreted as a URI). A file created here gets
    // mode 0600; SQLite's -wal and -shm files take the mode of the database file. Every
    // connection is defensive and trusts no schema: the SQL stored in a file cannot reach past
    // its own tables (no writes to the schema, no functions with side effects in it).
    static Result<Connection> open(const std::filesystem::path& path,
                                   const OpenOptions& options = {});
    // A private database in memory, with the same settings.
    static Result<Connection> open_memory();

    bool is_open() const { return db_ != nullptr; }
    void close();

    // Runs fixed SQL text (one or more statements, no parameters); rows are discarded.
    Status exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);

    // Runs a query returning one row with one integer column (e.g. "PRAGMA user_version").
    Result<std::int64_t> query_int64(std::string_view sql);
    // Runs a query returning one row with one text column (e.g. "PRAGMA journal_mode = WAL").
    Result<std::string> query_text(std::string_view sql);

    // True while a transaction is open on this connection.
    bool in_transaction() const;
    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;
    Status set_busy_timeout(std::chrono::milliseconds timeout);

    // The current error state of the connection as an `Error`.
    Error last_error() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    // Opens `name` as SQLite reads it, with the settings of every connection.
    static Result<Connection> open_name(const std::string& name, int flags);
    // Extended result codes, defensive, no trusted schema.
    Status harden();
    sqlite3* db_ = nullptr;
};

enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQLite. Text and blobs are copied by SQLite.
    Status bind_text(int index, std::string_view value);
    Status bind_blob(int index, std::span<const std::byte> value);
    Status bind_blob(int index, std::string_view bytes);
    Status bind_int64(int index, std::int64_t value);
    Status bind_null(int index);
    Status bind_optional_text(int index, const std::optional<std::string>& value);

    // true: a row is ready; false: the statement has finished.
    Result<bool> step();
    // Steps to the end; rows it yields are skipped.
    Status run();
    // Ready to run again; bindings stay unless cleared.
    Status reset();
    void clear_bindings();

    // Column reads are 0-based. Typed reads fail with code kMismatch when the stored value has
    // another type (no conversion).
    int parameter_count() const;
    int column_count() const;
    ColumnType column_type(int column) const;
    bool column_is_null(int column) const;
    Result<std::string> column_text(int column) const;
    // The same text in SQLite's own buffer, valid until the next step or reset of the statement.
    Result<std::string_view> column_text_view(int column) const;
    Result<std::optional<std::string>> column_optional_text(int column) const;
    Result<std::string> column_blob(int column) const; // blob bytes (also accepts text)
    Result<std::int64_t> column_int64(int column) const;
    Result<std::optional<std::int64_t>> column_optional_int64(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    Status check(int rc) const;
    Error mismatch(int column, std::string_view wanted) const;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

// A deferred transaction ("BEGIN DEFERRED"); rolled back on destruction unless committed.
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    // On failure the transaction is rolled back (when still open) and the error returned.
    Status commit();
    // Errors of the rollback are dropped.
    void rollback();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_ = nullptr;
};

} // namespace ostrel_store::sqlite
