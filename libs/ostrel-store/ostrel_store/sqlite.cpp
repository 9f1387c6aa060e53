/*
 * Opens SQLite databases, runs statements on them and turns each SQLite failure into an Error
 * value. A Connection is opened, hardened and then asked to prepare Statements, which are bound,
 * stepped and read column by column. Each Statement also keeps the raw database handle, because
 * SQLite's message text for a failed bind or step lives there. A Transaction wraps BEGIN and
 * COMMIT around such work and relies on the connection's autocommit state to know whether anything
 * is left to roll back. Handles have one owner: a move empties the source, and a null handle marks
 * a closed or moved-from object.
 */
#include "ostrel_store/sqlite.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ostrel_store::sqlite {

// Compares the primary code, so extended variants count too: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff gives 11, which is SQLITE_CORRUPT.
bool Error::is_damage() const {
    const int p = primary();
    return p == SQLITE_NOTADB || p == SQLITE_CORRUPT;
}

bool Error::is_busy() const {
    const int p = primary();
    return p == SQLITE_BUSY || p == SQLITE_LOCKED;
}

// Includes the two codes of is_busy and none of is_damage. Codes that blame the statement or the
// value, such as a constraint, a too big value or kMismatch, fall to the default, since trying
// again would not help.
bool Error::is_transient() const {
    switch (primary()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

namespace {

// Copies the message into the Error, so the result stays valid after the handle is closed or used
// again. `db` may be null, which happens when sqlite3_open_v2 could not even allocate a handle.
Error error_of(sqlite3* db, int rc) {
    // With extended result codes on, `rc` is already the extended code. The connection's message
    // belongs to this failure only when its code agrees.
    Error e;
    e.code = rc;
    const char* msg = nullptr;
    // Only the low 8 bits are compared, so the test also works before harden() has switched
    // extended codes on. Without it, the text of an unrelated earlier call could be attached to
    // this code.
    if (db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff))
        msg = sqlite3_errmsg(db);
    if (!msg)
        msg = sqlite3_errstr(rc);
    e.message = msg ? msg : "unknown SQLite error";
    return e;
}

// SQLite of Debian is built with SQLITE_USE_URI: a relative name starting with "file:" would be
// read as a URI. Such a name is made explicitly relative so that it stays a plain path.
std::string plain_path(const std::filesystem::path& path) {
    // "file:a.db" becomes "./file:a.db", which names the same file. An absolute path starts with a
    // slash and is never changed.
    std::string s = path.string();
    if (s.rfind("file:", 0) == 0)
        s = "./" + s;
    return s;
}

} // namespace

// Works from the top down by recursion: for "a/b" with neither present, the call for "a" runs
// first, then "a/b" is made. An empty path means the current directory and succeeds, which is also
// what ends the climb of a relative path.
std::expected<void, std::error_code> create_private_directories(const std::filesystem::path& dir) {
    if (dir.empty())
        return {};
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return {};
    const auto parent = dir.parent_path();
    // The parent of the root is the root itself, so the comparison keeps the recursion from
    // running forever.
    if (!parent.empty() && parent != dir) {
        if (auto r = create_private_directories(parent); !r)
            return r;
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // Saved at once, because the is_directory check below makes system calls that may
        // overwrite errno.
        const int err = errno;
        // The directory can appear between the first check and mkdir, made by another process, or
        // by the recursion when the path ends in a slash. Both count as success, while a regular
        // file of that name stays an error.
        if (err == EEXIST && std::filesystem::is_directory(dir, ec))
            return {};
        return std::unexpected(std::error_code(err, std::generic_category()));
    }
    return {};
}

// ---- Connection ------------------------------------------------------------------------------

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this check a self-move would close the connection and leave the object empty.
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    if (db_) {
        // sqlite3_close_v2 defers the close until every statement is finalized.
        sqlite3_close_v2(db_);
        // Makes a second close do nothing, and lets exec and prepare answer with SQLITE_MISUSE
        // instead of using a dead handle.
        db_ = nullptr;
    }
}

Result<Connection> Connection::open(const std::filesystem::path& path, const OpenOptions& options) {
    const std::string name = plain_path(path);
    // There is neither O_EXCL nor O_TRUNC, so an existing file keeps its content and its mode.
    // With `read_only` set, `create` is ignored, although it is true by default.
    if (options.create && !options.read_only) {
        // Create the file ourselves so that it is private from the start (SQLite would use 0644).
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The descriptor served only to create the file. A path that is a directory is passed on,
        // so that SQLite reports the failure itself.
        if (fd >= 0) {
            ::close(fd);
        } else if (errno != EISDIR) {
            Error e{SQLITE_CANTOPEN,
                    std::string("cannot create ") + name + ": " + std::strerror(errno)};
            return std::unexpected(std::move(e));
        }
    }
    int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.read_only)
        flags |= SQLITE_OPEN_CREATE;
    auto c = open_name(name, flags);
    if (!c)
        return c;
    if (auto r = c->set_busy_timeout(options.busy_timeout); !r)
        return std::unexpected(r.error());
    return c;
}

Result<Connection> Connection::open_memory() {
    return open_name(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
}

Result<Connection> Connection::open_name(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message is read from it
        // first, then it is closed, or it would leak.
        Error e = error_of(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(e));
    }
    // From here on the handle has an owner, so a failure of harden() closes it on return.
    Connection c(db);
    if (auto r = c.harden(); !r)
        return std::unexpected(r.error());
    return c;
}

Status Connection::harden() {
    sqlite3_extended_result_codes(db_, 1);
    // Both variables start at the opposite of the wanted value. A call that returns SQLITE_OK
    // without reporting the new setting therefore still fails the check.
    int defensive = 0;
    int trusted = 1;
    if (sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK ||
        defensive != 1 || trusted != 0)
        return std::unexpected(Error{SQLITE_MISUSE, "cannot make the connection defensive"});
    return {};
}

Status Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    if (!db_)
        return std::unexpected(Error{SQLITE_MISUSE, "connection is closed"});
    // SQLite takes the time as an int of milliseconds; zero or a negative value switches waiting
    // off, so a locked database is reported as busy at once.
    const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
    if (rc != SQLITE_OK)
        return std::unexpected(error_of(db_, rc));
    return {};
}

// Stops at the first statement that fails. Earlier statements of the same text stay in effect
// unless the caller has a transaction around them and rolls it back.
Status Connection::exec(std::string_view sql) {
    if (!db_)
        return std::unexpected(Error{SQLITE_MISUSE, "connection is closed"});
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        Error e;
        // Prefers the connection's extended code, but falls back to `rc` when the two disagree in
        // the primary code and so describe different failures.
        e.code = sqlite3_extended_errcode(db_);
        if ((e.code & 0xff) != (rc & 0xff))
            e.code = rc;
        e.message = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return std::unexpected(std::move(e));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    if (!db_)
        return std::unexpected(Error{SQLITE_MISUSE, "connection is closed"});
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so `sql` needs no terminating zero. The null last argument drops the
    // tail: only the first statement of the text is compiled, and the rest is ignored without an
    // error.
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        Error e = error_of(db_, rc);
        sqlite3_finalize(stmt);
        return std::unexpected(std::move(e));
    }
    // Text holding only blanks or comments compiles with SQLITE_OK but yields no statement.
    if (!stmt)
        return std::unexpected(Error{SQLITE_MISUSE, "empty SQL statement"});
    return Statement(stmt, db_);
}

namespace {

// Runs a query and reads its first row with `read`.
template <class Read> auto first_row(Connection& c, std::string_view sql, Read read) {
    using R = decltype(read(std::declval<Statement&>()));
    // The statement is finalized when this function returns, so `read` must return an owned value
    // and not a view into SQLite's buffer. Rows after the first are not looked at.
    auto st = c.prepare(sql);
    if (!st)
        return R(std::unexpect, st.error());
    auto row = st->step();
    if (!row)
        return R(std::unexpect, row.error());
    if (!*row)
        return R(std::unexpect, Error{kMismatch, "query returned no row"});
    return read(*st);
}

} // namespace

Result<std::int64_t> Connection::query_int64(std::string_view sql) {
    return first_row(*this, sql, [](Statement& st) { return st.column_int64(0); });
}

Result<std::string> Connection::query_text(std::string_view sql) {
    return first_row(*this, sql, [](Statement& st) { return st.column_text(0); });
}

// Autocommit is off between BEGIN and the end of the transaction. It comes back on when SQLite
// rolls back by itself after an error, which Transaction::rollback depends on.
bool Connection::in_transaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Connection::last_insert_rowid() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::int64_t Connection::changes() const {
    return db_ ? sqlite3_changes64(db_) : 0;
}

Error Connection::last_error() const {
    if (!db_)
        return Error{SQLITE_MISUSE, "connection is closed"};
    return Error{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

// ---- Statement -------------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(std::exchange(other.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this check a self-move would keep the pointer just finalized, and the destructor
    // would finalize it a second time. Finalizing null is harmless, so an empty target needs no
    // test.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Status Statement::check(int rc) const {
    if (rc == SQLITE_OK)
        return {};
    return std::unexpected(error_of(db_, rc));
}

namespace {
// SQLite binds NULL for a null pointer, also for a value of length zero.
const char kEmpty = 0;
} // namespace

Status Statement::bind_text(int index, std::string_view value) {
    // An empty value is thus stored as '' and not as NULL, which a NOT NULL column would refuse.
    const char* data = value.empty() ? &kEmpty : value.data();
    return check(
        sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_blob(int index, std::span<const std::byte> value) {
    const void* data = value.empty() ? static_cast<const void*>(&kEmpty) : value.data();
    return check(sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT));
}

Status Statement::bind_blob(int index, std::string_view bytes) {
    return bind_blob(index, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Status Statement::bind_int64(int index, std::int64_t value) {
    return check(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind_null(int index) {
    return check(sqlite3_bind_null(stmt_, index));
}

Status Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Error e = error_of(db_, rc);
    return std::unexpected(std::move(e));
}

// Leaves the statement finished but not reset: call reset() before binding new values for another
// run, or SQLite rejects the bind with SQLITE_MISUSE.
Status Statement::run() {
    for (;;) {
        auto r = step();
        if (!r)
            return std::unexpected(r.error());
        if (!*r)
            return {};
    }
}

Status Statement::reset() {
    // sqlite3_reset repeats the error of the last step; that error was already reported.
    sqlite3_reset(stmt_);
    return {};
}

void Statement::clear_bindings() {
    sqlite3_clear_bindings(stmt_);
}

int Statement::parameter_count() const {
    return sqlite3_bind_parameter_count(stmt_);
}

int Statement::column_count() const {
    return sqlite3_column_count(stmt_);
}

ColumnType Statement::column_type(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Float;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

bool Statement::column_is_null(int column) const {
    return column_type(column) == ColumnType::Null;
}

Error Statement::mismatch(int column, std::string_view wanted) const {
    // Indexed by the value of ColumnType, so the order must match that enum. A NULL in column
    // `json` read as text gives "column json: expected text, found null".
    static constexpr const char* names[] = {"integer", "real", "text", "blob", "null"};
    const char* name = sqlite3_column_name(stmt_, column);
    std::string msg = "column ";
    msg += name ? name : std::to_string(column);
    msg += ": expected ";
    msg += wanted;
    msg += ", found ";
    msg += names[static_cast<int>(column_type(column))];
    return Error{kMismatch, std::move(msg)};
}

Result<std::string> Statement::column_text(int column) const {
    auto text = column_text_view(column);
    if (!text)
        return std::unexpected(std::move(text.error()));
    return std::string(*text);
}

Result<std::string_view> Statement::column_text_view(int column) const {
    // Checked before the value is fetched, because sqlite3_column_text would silently convert a
    // number to text.
    if (column_type(column) != ColumnType::Text)
        return std::unexpected(mismatch(column, "text"));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text, since fetching may convert the value to UTF-8 and the length must be
    // that of the result. Using the length also keeps zero bytes inside the text.
    const int n = sqlite3_column_bytes(stmt_, column);
    // A null pointer for a text value is either a failed allocation or nothing to show; the
    // connection's error code tells them apart, so that lost data is not passed off as an empty
    // string.
    if (!p) {
        if (sqlite3_errcode(db_) == SQLITE_NOMEM)
            return std::unexpected(Error{SQLITE_NOMEM, "out of memory"});
        return std::string_view();
    }
    return std::string_view(p, static_cast<std::size_t>(n));
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const {
    if (column_is_null(column))
        return std::optional<std::string>();
    auto t = column_text(column);
    if (!t)
        return std::unexpected(t.error());
    return std::optional<std::string>(std::move(*t));
}

Result<std::string> Statement::column_blob(int column) const {
    const auto type = column_type(column);
    if (type != ColumnType::Blob && type != ColumnType::Text)
        return std::unexpected(mismatch(column, "blob"));
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    // SQLite returns a null pointer for a blob of length zero, which is a valid empty value here.
    if (!p)
        return std::string();
    return std::string(p, static_cast<std::size_t>(n));
}

Result<std::int64_t> Statement::column_int64(int column) const {
    // A text '5' is refused rather than read as 5, and NULL is refused rather than read as 0.
    if (column_type(column) != ColumnType::Integer)
        return std::unexpected(mismatch(column, "integer"));
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
    if (column_is_null(column))
        return std::optional<std::int64_t>();
    auto v = column_int64(column);
    if (!v)
        return std::unexpected(v.error());
    return std::optional<std::int64_t>(*v);
}

// ---- Transaction -----------------------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection) {
    // Deferred means that no lock is taken yet, so a busy database shows up at a later statement
    // or at the commit. SQLite refuses a BEGIN inside an open transaction, so these do not nest.
    if (auto r = connection.exec("BEGIN DEFERRED"); !r)
        return std::unexpected(r.error());
    // Keeps the address of `connection`, which must outlive the transaction and not be moved
    // meanwhile; a moved-from connection reports no transaction, and the rollback would be
    // skipped.
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    rollback();
}

Status Transaction::commit() {
    if (!connection_)
        return std::unexpected(Error{SQLITE_MISUSE, "transaction already ended"});
    auto r = connection_->exec("COMMIT");
    if (!r) {
        // A COMMIT that fails as busy leaves the transaction open, so it is ended here; a retry
        // must begin again and repeat the writes. `r` already holds its own copy of the error,
        // which the rollback cannot overwrite.
        rollback();
        return r;
    }
    connection_ = nullptr;
    return {};
}

void Transaction::rollback() {
    if (!connection_)
        return;
    // After some errors, such as a full disk, SQLite may have rolled back already, and a further
    // ROLLBACK would only fail.
    if (connection_->in_transaction())
        (void)connection_->exec("ROLLBACK");
    // Cleared even if ROLLBACK failed, so the destructor does not try again and a later commit()
    // reports SQLITE_MISUSE.
    connection_ = nullptr;
}

} // namespace ostrel_store::sqlite
