/*
 * Opens SQLite files whose schema a list of migrations builds, and decides from the kind of
 * failure whether such a file may be replaced. Opening compares the stored schema with one built
 * from the same migrations in a scratch database, then runs the migrations still due. SQLite
 * failures pass through small classifiers that set a damage flag, and that flag decides whether
 * open_or_replace moves the file away and opens again. After opening, SchemaGuard repeats the
 * comparison when SQLite's schema cookie has moved. Results of the scratch build are shared across
 * the process behind a mutex.
 */
#include "ostrel_store/versioned.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <system_error>
#include <tuple>

namespace ostrel_store::versioned {

namespace fs = std::filesystem;

// ---- Error ------------------------------------------------------------------------------------

bool Error::is_damage() const {
    // A file from a newer schema version counts as damage too, so open_or_replace sets it aside
    // instead of failing at each start.
    if (std::holds_alternative<TooNew>(value))
        return true;
    // The flag wins over the code. Without it, the code is classified by a temporary sqlite::Error
    // with an empty message, which keeps that rule in one place.
    if (const auto* s = std::get_if<Sqlite>(&value))
        return s->damage || sqlite::Error{s->code, {}}.is_damage();
    return false;
}

bool Error::is_transient() const {
    if (std::holds_alternative<Io>(value))
        return true;
    if (const auto* s = std::get_if<Sqlite>(&value))
        return !s->damage && sqlite::Error{s->code, {}}.is_transient();
    return false;
}

bool Error::is_refusal() const {
    const auto* s = std::get_if<Sqlite>(&value);
    if (!s || s->damage)
        return false;
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
    const int p = s->code & 0xff;
    return p == SQLITE_TOOBIG || p == SQLITE_CONSTRAINT;
}

std::string Error::message() const {
    // One overload per alternative of the variant: a new error kind without its own overload here
    // fails to compile.
    struct V {
        std::string operator()(const Io& e) const { return e.message; }
        std::string operator()(const Sqlite& e) const { return e.message; }
        std::string operator()(const TooNew& e) const {
            return "schema version " + std::to_string(e.found) + " is newer than the supported " +
                   std::to_string(e.supported);
        }
        std::string operator()(const Closed&) const { return "the file is closed"; }
    };
    return std::visit(V{}, value);
}

std::string to_string(const Error& e) {
    return e.message();
}

Error Error::from(const sqlite::Error& e, bool damage) {
    return Error{Sqlite{e.message, e.code, damage}};
}

Error content_error(const sqlite::Error& e) {
    return Error::from(e, !e.is_transient());
}

Error write_error(const sqlite::Error& e) {
    const int p = e.primary();
    const bool refusal = p == SQLITE_TOOBIG || p == SQLITE_CONSTRAINT;
    // Refusals must keep the flag clear, since is_refusal answers false once it is set, and the
    // writer drops a single entry from its batch only when is_refusal holds.
    return Error::from(e, !refusal && !e.is_transient());
}

Error damage(std::string message) {
    return Error{Error::Sqlite{std::move(message), sqlite::kMismatch, true}};
}

// ---- Setting aside ----------------------------------------------------------------------------

namespace {

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    // Appends to the whole name and leaves the extension in place, so "a.sqlite" becomes
    // "a.sqlite-wal", the name SQLite itself uses.
    std::string s = path.native();
    s += suffix;
    return s;
}

} // namespace

fs::path set_aside_path(const fs::path& path) {
    return with_suffix(path, kSetAsideSuffix);
}

void discard_file(const fs::path& path) {
    std::error_code ec;
    const fs::path aside = set_aside_path(path);
    fs::remove(aside, ec);
    // The error_code overload makes a failed status count as "does not exist" here, so nothing
    // throws and the move is skipped.
    if (fs::exists(fs::status(path, ec))) {
        fs::rename(path, aside, ec);
        // A successful rename clears ec, so this test sees the rename alone and not an earlier
        // failure to remove the old copy.
        if (ec)
            fs::remove(path, ec);
    }
    // These belong to the file just moved. A log left behind would lie beside the new database
    // created under the same path.
    fs::remove(with_suffix(path, "-wal"), ec);
    fs::remove(with_suffix(path, "-shm"), ec);
}

// ---- Schema objects ---------------------------------------------------------------------------

namespace {

using Object = SchemaObject;

Result<std::vector<Object>> objects_of(sqlite::Connection& c) {
    auto st = c.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema");
    if (!st)
        return std::unexpected(content_error(st.error()));
    std::vector<Object> out;
    for (;;) {
        auto row = st->step();
        if (!row)
            return std::unexpected(content_error(row.error()));
        if (!*row)
            break;
        Object o;
        // The three columns must hold text; a failed read of one of them means the schema table
        // itself cannot be relied on, hence damage.
        for (auto [column, field] : {std::pair{0, &o.type}, {1, &o.name}, {2, &o.table}}) {
            auto t = st->column_text(column);
            if (!t)
                return std::unexpected(damage("schema entry without a name"));
            *field = std::move(*t);
        }
        auto sql = st->column_optional_text(3);
        if (!sql)
            return std::unexpected(damage("schema entry whose statement is not text"));
        o.sql = std::move(*sql);
        out.push_back(std::move(o));
    }
    // Rows come back in no promised order, and callers compare whole vectors with ==, so both
    // sides need the same sorting.
    std::sort(out.begin(), out.end());
    return out;
}

Error foreign(std::string_view what) {
    return damage("not a " + std::string(what) +
                  ": its schema holds objects our migrations do not make");
}

// The objects that the first `version` migrations make, read from a scratch database in memory.
// A program's migrations never change while it runs, so each answer is worked out once: every
// open and every schema check asks again.
Result<std::vector<Object>> made_by(std::span<const std::string_view> migrations,
                                    std::size_t version) {
    // Keeps the loops below inside the span when a caller passes a version beyond the list.
    version = std::min(version, migrations.size());
    std::string key;
    for (std::size_t i = 0; i < version; ++i) {
        key += migrations[i];
        // The terminator keeps different splits apart: "ab","c" and "a","bc" would otherwise both
        // give the key "abc".
        key += '\0';
    }
    static std::mutex lock;
    static std::map<std::string, std::vector<Object>, std::less<>> known;
    {
        // Held for the lookup only, not while the scratch database is built. Two threads may
        // therefore build the same answer at once; the later one stores an equal value over the
        // first.
        const std::lock_guard held(lock);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    auto c = sqlite::Connection::open_memory();
    if (!c)
        return std::unexpected(Error::from(c.error()));
    for (std::size_t i = 0; i < version; ++i)
        if (auto r = c->exec(migrations[i]); !r)
            return std::unexpected(Error::from(r.error()));
    auto objects = objects_of(*c);
    if (!objects)
        return objects;
    const std::lock_guard held(lock);
    known.insert_or_assign(std::move(key), *objects);
    return objects;
}

// Fails with damage when the file's schema is not exactly what the first `version` migrations
// make: an object more (a trigger, another program's table), one less, or one of another kind
// (a view or a virtual table in place of a table).
Status check_objects(sqlite::Connection& c, std::span<const std::string_view> migrations,
                     std::size_t version, std::string_view what) {
    // For version 0 this is an empty list, so a brand-new file passes, while a file that has
    // tables but still says version 0 is foreign.
    auto want = made_by(migrations, version);
    if (!want)
        return std::unexpected(want.error());
    auto have = objects_of(c);
    if (!have)
        return std::unexpected(have.error());
    if (*have != *want)
        return std::unexpected(foreign(what));
    return {};
}

} // namespace

// ---- Opening ----------------------------------------------------------------------------------

Result<sqlite::Connection> open_connection(const fs::path& path, const Schema& schema,
                                           const Options& options) {
    // A bare file name has no parent, so there is no directory to create.
    if (path.has_parent_path()) {
        if (auto r = sqlite::create_private_directories(path.parent_path()); !r)
            return std::unexpected(Error{Error::Io{r.error().message()}});
    }
    auto opened = sqlite::Connection::open(path, {.busy_timeout = options.busy_timeout});
    if (!opened)
        return std::unexpected(Error::from(opened.error()));
    sqlite::Connection c = std::move(*opened);

    if (auto r = c.query_text("PRAGMA journal_mode = WAL"); !r)
        return std::unexpected(content_error(r.error()));
    if (auto r = c.exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON;"); !r)
        return std::unexpected(content_error(r.error()));
    auto version = c.query_int64("PRAGMA user_version");
    if (!version)
        return std::unexpected(content_error(version.error()));
    // SQLite stores this as a signed number, so it can be negative. Without the check, -1 would be
    // cast to 4294967295 and reported as a newer version.
    if (*version < 0 || *version > 0xffffffffLL)
        return std::unexpected(damage("user_version out of range"));
    const auto v = static_cast<std::uint32_t>(*version);
    const auto n = static_cast<std::uint32_t>(schema.migrations.size());
    // Must come before check_objects: made_by would cut the version down to the list's length and
    // compare against the wrong schema.
    if (v > n)
        return std::unexpected(Error{Error::TooNew{v, n}});
    // Before any statement of ours touches a table: a trigger or view of the file's own would
    // run inside our migrations and writes.
    if (auto r = check_objects(c, schema.migrations, v, schema.what); !r)
        return std::unexpected(r.error());
    // A file at version 2 with four migrations runs migrations[2] and records 3, then runs
    // migrations[3] and records 4. A file that is up to date skips the loop.
    for (std::uint32_t i = v; i < n; ++i) {
        auto tx = sqlite::Transaction::begin(c);
        if (!tx)
            return std::unexpected(content_error(tx.error()));
        if (auto r = c.exec(schema.migrations[i]); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = c.exec("PRAGMA user_version = " + std::to_string(i + 1)); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = tx->commit(); !r)
            return std::unexpected(content_error(r.error()));
    }
    if (!schema.probe.empty()) {
        auto st = c.prepare(schema.probe);
        if (!st)
            return std::unexpected(content_error(st.error()));
        // A single step is enough, and a probe that finds no row succeeds as well.
        if (auto r = st->step(); !r)
            return std::unexpected(content_error(r.error()));
    }
    return c;
}

Result<sqlite::Connection> open_or_replace(const fs::path& path, const Schema& schema,
                                           const Options& options, bool* set_aside) {
    if (set_aside)
        *set_aside = false;
    auto c = open_connection(path, schema, options);
    if (c || !c.error().is_damage())
        return c;
    discard_file(path);
    if (set_aside)
        *set_aside = true;
    // The second result is returned as it is, so a file that fails again does not start a loop.
    // The flag is already true by then, even if this open fails.
    return open_connection(path, schema, options);
}

// ---- Reading ----------------------------------------------------------------------------------

Result<std::string> read_text(const sqlite::Statement& st, int column) {
    auto t = st.column_text(column);
    if (!t)
        return std::unexpected(content_error(t.error()));
    // SQLite does not validate the encoding of stored text, so a column of the right type can
    // still hold broken bytes.
    if (!ostrel_core::text::is_valid_utf8(*t))
        return std::unexpected(damage("column " + std::to_string(column) + ": invalid UTF-8"));
    return std::move(*t);
}

// ---- SchemaGuard ------------------------------------------------------------------------------

SchemaGuard::SchemaGuard(std::vector<std::string_view> migrations, std::string_view what)
    : migrations_(std::move(migrations)), what_(what) {}

void SchemaGuard::seed(sqlite::Connection& c) {
    // Clearing first means that if either read below fails, the guard holds nothing, and the next
    // check does a full comparison with the schema made from the migrations.
    forget();
    auto cookie = c.query_int64("PRAGMA schema_version");
    auto objects = objects_of(c);
    if (cookie && objects) {
        cookie_ = *cookie;
        objects_ = std::move(*objects);
    }
}

void SchemaGuard::forget() {
    cookie_ = -1;
    objects_.reset();
}

Status SchemaGuard::check(sqlite::Connection& c) {
    auto cookie = c.query_int64("PRAGMA schema_version");
    if (!cookie)
        return std::unexpected(content_error(cookie.error()));
    // SQLite changes this number with each schema change, so an equal value means the schema
    // confirmed earlier still stands.
    if (*cookie == cookie_)
        return {};
    auto want = expected();
    if (!want)
        return std::unexpected(want.error());
    auto have = objects_of(c);
    if (!have)
        return std::unexpected(have.error());
    if (*have != **want)
        return std::unexpected(foreign(what_));
    // Recorded only after a match; a foreign schema is thus reported again on the next call
    // instead of passing as already seen.
    cookie_ = *cookie;
    return {};
}

// Hands out a pointer into objects_, which stays valid until seed or forget clears it. The full
// migration list is used, so the guard expects a file that is completely migrated.
Result<const std::vector<SchemaObject>*> SchemaGuard::expected() {
    if (!objects_) {
        auto want = made_by(migrations_, migrations_.size());
        if (!want)
            return std::unexpected(want.error());
        objects_ = std::move(*want);
    }
    return &*objects_;
}

// Any failure on the way, even a passing one such as a busy file, gives false: the answer is true
// only when the match was actually seen.
bool SchemaGuard::own_table(sqlite::Connection& c, std::string_view name) {
    auto want = expected();
    if (!want)
        return false;
    const auto ours = std::find_if((*want)->begin(), (*want)->end(), [&](const SchemaObject& o) {
        return o.type == "table" && o.name == name;
    });
    if (ours == (*want)->end())
        return false;
    auto st = c.prepare("SELECT type, sql FROM sqlite_schema WHERE name = ?1");
    if (!st || !st->bind_text(1, name))
        return false;
    auto row = st->step();
    if (!row || !*row)
        return false;
    auto type = st->column_text(0);
    auto sql = st->column_optional_text(1);
    // The statement is compared as exact text, so a table with the right name and one added CHECK
    // gives false.
    return type && sql && *type == "table" && *sql == ours->sql;
}

} // namespace ostrel_store::versioned
