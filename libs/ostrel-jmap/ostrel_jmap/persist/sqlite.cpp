// Opening, setting aside, reading and resetting the mail cache.
#include "ostrel_jmap/persist/sqlite.hpp"

#include "ostrel_jmap/persist/rows.hpp"
#include "ostrel_jmap/persist/salvage.hpp"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace ostrel_jmap::persist {

namespace fs = std::filesystem;

namespace {

using Shared = ostrel_store::versioned::Error;

// `own(corrupt)` for the cache's own kind; for a shared kind, `shared(error)` with the error of
// the shared layer, which classifies it.
template <class Own, class OfShared> auto classify(const StoreError& e, Own own, OfShared shared) {
    // std::visit needs the same return type from every alternative, so `own` and `shared` must
    // return one type: bool in the two predicates below, std::string in message().
    return std::visit(
        [&](const auto& k) {
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, StoreError::Corrupt>)
                return own(k);
            else
                return shared(Shared{k});
        },
        e.value);
}

} // namespace

// Each kind of the shared error is also an alternative of StoreError's value, so it is rewrapped
// unchanged; classify() goes the other way with Shared{k}.
StoreError StoreError::from(const Shared& e) {
    return std::visit([](const auto& k) { return StoreError{k}; }, e.value);
}

StoreError StoreError::from_sqlite(const ostrel_store::sqlite::Error& e, bool damage) {
    return from(Shared::from(e, damage));
}

// Only the text of the error code is kept; its number and category cannot be recovered from the
// result.
StoreError StoreError::from_io(const std::error_code& e) {
    return StoreError{Io{e.message()}};
}

// An unreadable stored value counts as damage and never as transient, so load() does not retry it
// but goes on to salvage and a new file.
bool StoreError::is_damage() const {
    return classify(
        *this, [](const Corrupt&) { return true; }, [](const Shared& s) { return s.is_damage(); });
}

bool StoreError::is_transient() const {
    return classify(
        *this, [](const Corrupt&) { return false; },
        [](const Shared& s) { return s.is_transient(); });
}

std::string StoreError::message() const {
    // The std::string is spelled out because a bare literal would give this lambda another return
    // type than the shared one, and the visit would not compile.
    return classify(
        *this, [](const Corrupt&) { return std::string("a stored value cannot be read"); },
        [](const Shared& s) { return s.message(); });
}

} // namespace ostrel_jmap::persist

namespace ostrel_jmap::persist::sqlite {

namespace fs = std::filesystem;
using ostrel_core::store::MessageBody;

namespace {

ostrel_store::versioned::Schema schema() {
    return {kMigrations, "mail cache"};
}

// decode_threads is left out: it matters only when load_checked_locked() reads the rows, not when
// a file is opened.
ostrel_store::versioned::Options options_of(const Options& options) {
    return {.busy_timeout = options.busy_timeout};
}

// Appends to the file name itself, where operator/ would start a new path component:
// "postfach.sqlite" and "-wal" give "postfach.sqlite-wal".
std::string with_suffix(const fs::path& path, std::string_view suffix) {
    std::string s = path.native();
    s += suffix;
    return s;
}

} // namespace

// Reports damage as a plain error and leaves the file where it is; setting aside and carrying mail
// over belong to open_carrying().
Result<Connection> open_connection(const fs::path& path, const Options& options) {
    auto c = ostrel_store::versioned::open_connection(path, schema(), options_of(options));
    if (!c)
        return std::unexpected(StoreError::from(c.error()));
    return std::move(*c);
}

Sqlite::Sqlite(fs::path path, std::uint64_t body_budget, std::uint64_t attachment_budget,
               Options options, Connection connection)
    : path_(std::move(path)), body_budget_(body_budget), attachment_budget_(attachment_budget),
      options_(options), connection_(std::move(connection)),
      guard_({kMigrations.begin(), kMigrations.end()}, "mail cache") {
    // The guard has to be seeded for each connection it watches, so reset_locked() and
    // reopen_locked() repeat this after they replace the connection.
    guard_.seed(*connection_);
}

namespace {

// Opens the cache. A damaged file is set aside and a new one opened, and the unsent mail that
// still reads in the damaged file is carried into the new one, as a load does with a file it
// finds damaged; `carried` then holds what came along and what did not. A file of a newer
// version is not read: its rows may mean something else.
Result<Connection> open_carrying(const fs::path& path, const Options& options,
                                 std::optional<Salvage>& carried) {
    auto c = ostrel_store::versioned::open_connection(path, schema(), options_of(options));
    if (c)
        return std::move(*c);
    // Any error that is not damage, such as a busy file, ends here with the file untouched.
    if (!c.error().is_damage())
        return std::unexpected(StoreError::from(c.error()));
    // Set before anything is read: an engaged `carried` tells the caller that a file was replaced,
    // even when it is too new or cannot be opened and nothing comes along.
    carried.emplace();
    if (!std::holds_alternative<StoreError::TooNew>(c.error().value)) {
        // Opened without the schema and migrations, since the versioned open has just failed on
        // this file. `create = false` keeps a missing file from being made here. `old` ends with
        // this block, so its connection is gone before discard_file() moves the file.
        auto old = Connection::open(path, {.create = false, .busy_timeout = options.busy_timeout});
        if (old) {
            ostrel_store::versioned::SchemaGuard ours({kMigrations.begin(), kMigrations.end()},
                                                      "mail cache");
            *carried = salvage(*old, [&](std::string_view t) { return ours.own_table(*old, t); });
        }
    }
    discard_file(path);
    auto fresh = ostrel_store::versioned::open_connection(path, schema(), options_of(options));
    if (!fresh)
        return std::unexpected(StoreError::from(fresh.error()));
    // With no unsent mail found, the new file is left as the migrations made it.
    if (carried->any)
        store_salvage(*fresh, carried->cache);
    return std::move(*fresh);
}

} // namespace

Result<std::shared_ptr<Sqlite>> Sqlite::open(const fs::path& path, std::uint64_t body_budget,
                                             std::uint64_t attachment_budget, Options options) {
    std::optional<Salvage> carried;
    auto c = open_carrying(path, options, carried);
    if (!c)
        return std::unexpected(c.error());
    auto backend =
        std::make_shared<Sqlite>(path, body_budget, attachment_budget, options, std::move(*c));
    // The rows that were lost wait here until the first load() reports them. An empty list still
    // counts: it makes that load report a reset with nothing dropped.
    if (carried)
        backend->set_aside_at_open_ = std::move(carried->dropped);
    return backend;
}

fs::path Sqlite::set_aside_path() const {
    return ostrel_store::versioned::set_aside_path(path_);
}

// False after a reset that could not open its new file; the next load() tries to open it again.
bool Sqlite::is_open() const {
    std::lock_guard l(lock_);
    return connection_.has_value();
}

// Takes no lock, as it reads only the constant path_. The write-ahead log is counted because
// committed pages can stay there until a checkpoint. A file that cannot be measured adds nothing:
// 4096 bytes of database without a log give 4096.
std::uint64_t Sqlite::size() {
    std::uint64_t total = 0;
    for (const fs::path& p : {path_, fs::path(with_suffix(path_, "-wal"))}) {
        std::error_code ec;
        const auto n = fs::file_size(p, ec);
        if (!ec)
            total += n;
    }
    return total;
}

Result<void> Sqlite::reset_locked() {
    // The kept statements were prepared on this connection, so they are dropped before it.
    kept_ = {};
    connection_.reset();
    guard_.forget();
    discard_file(path_);
    auto c = open_connection(path_, options_);
    // On failure connection_ stays empty: body() and attachment() then find nothing, and load()
    // goes through reopen_locked().
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    guard_.seed(*connection_);
    return {};
}

Result<bool> Sqlite::reopen_locked() {
    if (connection_)
        return false;
    // Unlike reset_locked(), this path goes through open_carrying(), so unsent mail in a damaged
    // file is not left behind.
    guard_.forget();
    std::optional<Salvage> carried;
    auto c = open_carrying(path_, options_, carried);
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    guard_.seed(*connection_);
    if (carried)
        set_aside_at_open_ = std::move(carried->dropped);
    return carried.has_value();
}

Result<void> Sqlite::check_schema_locked() {
    if (auto r = guard_.check(*connection_); !r)
        return std::unexpected(StoreError::from(r.error()));
    return {};
}

Result<void> Sqlite::reset() {
    std::lock_guard l(lock_);
    return reset_locked();
}

std::optional<MessageBody> Sqlite::body(std::string_view message) {
    std::lock_guard l(lock_);
    // The connection is tested first because check_schema_locked() dereferences it. A changed
    // schema looks to the caller like a body that is not cached.
    if (!connection_ || !check_schema_locked())
        return std::nullopt;
    // Prepared on first use and kept for later lookups on the same connection. Stale rows are
    // filtered out, so they count as not cached.
    if (!kept_.body_lookup) {
        auto st = connection_->prepare("SELECT json FROM bodies WHERE id = ?1 AND stale = 0");
        if (!st)
            return std::nullopt;
        kept_.body_lookup = std::move(*st);
    }
    // SQLite refuses to bind to a statement that was stepped and not reset, so it is reset before
    // binding as well as after reading.
    Statement& st = *kept_.body_lookup;
    (void)st.reset();
    std::optional<MessageBody> found;
    if (st.bind_text(1, message)) {
        auto row = st.step();
        if (row && *row) {
            if (auto json = read_text(st, 0))
                found = decode<MessageBody>(*json);
        }
    }
    // A statement left on a row would keep a read transaction open.
    (void)st.reset();
    return found;
}

// Reading also marks the attachment as the most recently used, which is the order evict() goes by.
// Lookup, new tick and mark share one transaction, and the bytes are returned only if all of it
// commits.
std::optional<Bytes> Sqlite::attachment(std::string_view message, std::string_view attachment) {
    std::lock_guard l(lock_);
    if (!connection_)
        return std::nullopt;
    auto& c = *connection_;
    auto tx = ostrel_store::sqlite::Transaction::begin(c);
    if (!tx || !check_schema_locked())
        return std::nullopt;
    Bytes bytes;
    {
        auto st = c.prepare("SELECT data FROM attachments WHERE message = ?1 AND attachment = ?2");
        if (!st || !st->bind_text(1, message) || !st->bind_text(2, attachment))
            return std::nullopt;
        auto row = st->step();
        if (!row)
            return std::nullopt;
        if (!*row) {
            (void)tx->commit();
            return std::nullopt;
        }
        auto data = st->column_blob(0);
        if (!data)
            return std::nullopt;
        // SQLite's blob pointer is valid only while the statement stays on this row, so the bytes
        // are copied before the block ends it.
        const auto* p = reinterpret_cast<const std::byte*>(data->data());
        bytes.assign(p, p + data->size());
    }
    auto tick = read_meta_number(c, "tick");
    // `used` is a signed 64-bit column, so the tick must still fit after adding one. A tick of 41
    // becomes 42, stored both in meta and in the row; at INT64_MAX the read gives nothing.
    if (!tick || *tick >= static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const std::uint64_t next = *tick + 1;
    if (!write_meta_number(c, "tick", next))
        return std::nullopt;
    {
        auto st =
            c.prepare("UPDATE attachments SET used = ?3 WHERE message = ?1 AND attachment = ?2");
        if (!st || !st->bind_text(1, message) || !st->bind_text(2, attachment) ||
            !st->bind_int64(3, static_cast<std::int64_t>(next)) || !st->run())
            return std::nullopt;
    }
    if (!tx->commit())
        return std::nullopt;
    return bytes;
}

// ---- load ---------------------------------------------------------------------------------

Result<LoadedCache> Sqlite::load_checked_locked(RowIntake* intake) {
    // Needs the lock and an open connection; load() sees to both.
    auto& c = *connection_;
    // One read transaction: the schema checked is the schema read.
    auto tx = ostrel_store::sqlite::Transaction::begin(c);
    if (!tx)
        return std::unexpected(content_error(tx.error()));
    if (auto r = check_schema_locked(); !r)
        return std::unexpected(r.error());
    auto loaded = load_all(c, options_.decode_threads.value_or(decode_threads()), intake);
    if (!loaded)
        return loaded;
    // Rows count as loaded only when the transaction ends cleanly; a failed commit discards them
    // and is handled by load() like a failed read.
    if (auto r = tx->commit(); !r)
        return std::unexpected(content_error(r.error()));
    return loaded;
}

LoadResult Sqlite::load(RowIntake* intake) {
    constexpr int kAttempts = 3;
    LoadResult result;
    // A unique_lock, because the wait between attempts has to release it.
    std::unique_lock l(lock_);
    // A file set aside when it was opened: what of it did not come along.
    const auto take_set_aside = [&] {
        if (set_aside_at_open_) {
            result.reset = true;
            result.dropped = std::move(*set_aside_at_open_);
            // Moving the list out leaves the optional engaged, so it is cleared by hand; otherwise
            // every later load would report the same reset again.
            set_aside_at_open_.reset();
        }
    };
    take_set_aside();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Checked on each attempt, since another thread may have called reset() while the lock was
        // released for the wait.
        if (!connection_) {
            auto r = reopen_locked();
            if (!r) {
                result.error = r.error();
                if (r.error().is_transient())
                    continue;
                return result;
            }
            take_set_aside();
        }
        auto loaded = load_checked_locked(intake);
        if (loaded) {
            result.cache = std::move(*loaded);
            result.error.reset();
            return result;
        }
        result.error = loaded.error();
        if (!loaded.error().is_transient())
            break;
        // A busy or failing disk is no damage: wait and read again, the file stays.
        l.unlock();
        // The wait grows with each attempt: 100 ms after the first failure, 200 ms after the
        // second.
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * (attempt + 1));
        l.lock();
    }
    // Still busy or failing after the last attempt: the error goes to the caller and the file is
    // kept.
    if (!result.error || result.error->is_transient())
        return result;

    // Damaged: carry the unsent mail that still decodes into a new file.
    Salvage saved = salvage(*connection_, [this](std::string_view table) {
        // The loop was left with the lock held and the damaged file's connection open, so both the
        // guard and the salvage can still use it.
        return guard_.own_table(*connection_, table);
    });
    result.dropped = std::move(saved.dropped);
    result.reset = true;
    // Only possible after the salvage, as reset_locked() closes the old connection and sets its
    // file aside.
    if (reset_locked() && saved.any)
        store_salvage(*connection_, saved.cache);
    // Does not depend on the reset: the caller gets the salvaged mail even when no new file could
    // be opened. result.error still holds the damage that led here.
    if (saved.any)
        result.cache = std::move(saved.cache);
    return result;
}

} // namespace ostrel_jmap::persist::sqlite
