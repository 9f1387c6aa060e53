// Opening, setting aside, reading and resetting the mail cache.
#include "ostrel_jmap/persist/sqlite.hpp"

#include "ostrel_jmap/persist/rows.hpp"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace ostrel_jmap::persist {

namespace fs = std::filesystem;

StoreError StoreError::from_sqlite(const ostrel_store::sqlite::Error& e, bool damage) {
    return StoreError{Sqlite{e.message, e.code, damage}};
}

StoreError StoreError::from_io(const std::error_code& e) {
    return StoreError{Io{e.message()}};
}

bool StoreError::is_damage() const {
    if (std::holds_alternative<TooNew>(value) || std::holds_alternative<Corrupt>(value))
        return true;
    if (const auto* s = std::get_if<Sqlite>(&value)) {
        const int p = s->code & 0xff;
        return s->damage || p == SQLITE_NOTADB || p == SQLITE_CORRUPT;
    }
    return false;
}

bool StoreError::is_transient() const {
    if (std::holds_alternative<Io>(value))
        return true;
    if (const auto* s = std::get_if<Sqlite>(&value))
        return !s->damage && ostrel_store::sqlite::Error{s->code, {}}.is_transient();
    return false;
}

std::string StoreError::message() const {
    struct V {
        std::string operator()(const Io& e) const { return e.message; }
        std::string operator()(const Sqlite& e) const { return e.message; }
        std::string operator()(const TooNew& e) const {
            return "schema version " + std::to_string(e.found) + " is newer than " +
                   std::to_string(e.supported);
        }
        std::string operator()(const Corrupt&) const { return "a stored value cannot be read"; }
        std::string operator()(const Closed&) const { return "the cache is closed"; }
    };
    return std::visit(V{}, value);
}

} // namespace ostrel_jmap::persist

namespace ostrel_jmap::persist::sqlite {

namespace fs = std::filesystem;
using ostrel_core::store::MessageBody;

namespace {

std::string with_suffix(const fs::path& path, std::string_view suffix) {
    std::string s = path.native();
    s += suffix;
    return s;
}

} // namespace

void discard_file(const fs::path& path) {
    std::error_code ec;
    const fs::path aside = with_suffix(path, kSetAsideSuffix);
    fs::remove(aside, ec);
    if (fs::exists(fs::status(path, ec))) {
        fs::rename(path, aside, ec);
        if (ec)
            fs::remove(path, ec);
    }
    fs::remove(with_suffix(path, "-wal"), ec);
    fs::remove(with_suffix(path, "-shm"), ec);
}

Result<Connection> open_connection(const fs::path& path, const Options& options) {
    if (path.has_parent_path()) {
        if (auto r = ostrel_store::sqlite::create_private_directories(path.parent_path()); !r)
            return std::unexpected(StoreError::from_io(r.error()));
    }
    auto opened = Connection::open(path, {.busy_timeout = options.busy_timeout});
    if (!opened)
        return std::unexpected(StoreError::from_sqlite(opened.error()));
    Connection c = std::move(*opened);
    if (auto r = c.query_text("PRAGMA journal_mode = WAL"); !r)
        return std::unexpected(content_error(r.error()));
    if (auto r = c.exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON;"); !r)
        return std::unexpected(content_error(r.error()));
    auto version = c.query_int64("PRAGMA user_version");
    if (!version)
        return std::unexpected(content_error(version.error()));
    if (*version < 0 || *version > 0xffffffffLL)
        return std::unexpected(StoreError{StoreError::Corrupt{}});
    const auto v = static_cast<std::uint32_t>(*version);
    if (v > kVersion)
        return std::unexpected(StoreError{StoreError::TooNew{v, kVersion}});
    if (v == 0) {
        // Our first migration sets the version in its own transaction, so a version-0 file with
        // tables belongs to another program.
        auto objects = c.query_int64("SELECT COUNT(*) FROM sqlite_schema");
        if (!objects)
            return std::unexpected(content_error(objects.error()));
        if (*objects != 0)
            return std::unexpected(
                StoreError{StoreError::Sqlite{"not a mail cache (foreign tables, no version)",
                                              ostrel_store::sqlite::kMismatch, true}});
    }
    for (std::uint32_t n = v + 1; n <= kVersion; ++n) {
        auto tx = ostrel_store::sqlite::Transaction::begin(c);
        if (!tx)
            return std::unexpected(content_error(tx.error()));
        if (auto r = c.exec(kMigrations[n - 1]); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = c.exec("PRAGMA user_version = " + std::to_string(n)); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = tx->commit(); !r)
            return std::unexpected(content_error(r.error()));
    }
    return c;
}

Sqlite::Sqlite(fs::path path, std::uint64_t body_budget, std::uint64_t attachment_budget,
               Options options, Connection connection)
    : path_(std::move(path)), body_budget_(body_budget), attachment_budget_(attachment_budget),
      options_(options), connection_(std::move(connection)) {}

Result<std::shared_ptr<Sqlite>> Sqlite::open(const fs::path& path, std::uint64_t body_budget,
                                             std::uint64_t attachment_budget, Options options) {
    auto c = open_connection(path, options);
    if (!c) {
        if (!c.error().is_damage())
            return std::unexpected(c.error());
        discard_file(path);
        c = open_connection(path, options);
        if (!c)
            return std::unexpected(c.error());
    }
    return std::make_shared<Sqlite>(path, body_budget, attachment_budget, options, std::move(*c));
}

fs::path Sqlite::set_aside_path() const {
    return with_suffix(path_, kSetAsideSuffix);
}

bool Sqlite::is_open() const {
    std::lock_guard l(lock_);
    return connection_.has_value();
}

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
    kept_ = {};
    connection_.reset();
    discard_file(path_);
    auto c = open_connection(path_, options_);
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    return {};
}

Result<bool> Sqlite::reopen_locked() {
    if (connection_)
        return false;
    auto c = open_connection(path_, options_);
    const bool set_aside = !c && c.error().is_damage();
    if (set_aside) {
        discard_file(path_);
        c = open_connection(path_, options_);
    }
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    return set_aside;
}

Result<void> Sqlite::reset() {
    std::lock_guard l(lock_);
    return reset_locked();
}

std::optional<MessageBody> Sqlite::body(std::string_view message) {
    std::lock_guard l(lock_);
    if (!connection_)
        return std::nullopt;
    if (!kept_.body_lookup) {
        auto st = connection_->prepare("SELECT json FROM bodies WHERE id = ?1 AND stale = 0");
        if (!st)
            return std::nullopt;
        kept_.body_lookup = std::move(*st);
    }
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

std::optional<Bytes> Sqlite::attachment(std::string_view message, std::string_view attachment) {
    std::lock_guard l(lock_);
    if (!connection_)
        return std::nullopt;
    auto& c = *connection_;
    auto tx = ostrel_store::sqlite::Transaction::begin(c);
    if (!tx)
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
        const auto* p = reinterpret_cast<const std::byte*>(data->data());
        bytes.assign(p, p + data->size());
    }
    auto tick = read_meta_number(c, "tick");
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

namespace {

// What survives of a damaged cache: the unsent mail that still decodes, row by row.
struct Salvage {
    LoadedCache cache;
    bool any = false;
    std::vector<DroppedRows> dropped;
};

template <class T, class Row>
void salvage_rows(Connection& c, std::string_view sql, std::vector<Row>& out, Row (*make)(Id, T),
                  std::uint64_t& bad) {
    auto st = c.prepare(sql);
    if (!st)
        return;
    for (;;) {
        auto row = st->step();
        if (!row || !*row)
            return;
        auto id = read_text(*st, 0);
        auto json = read_text(*st, 1);
        std::optional<T> value;
        if (id && json)
            value = decode<T>(*json);
        if (value)
            out.push_back(make(Id(std::move(*id)), std::move(*value)));
        else
            ++bad;
    }
}

// The counter of a local id ("<base>/~<n>" or "<base>/~o<n>"), 0 for any other id.
std::uint64_t local_counter(std::string_view id) {
    const auto at = id.rfind("/~");
    if (at == std::string_view::npos)
        return 0;
    std::string_view digits = id.substr(at + 2);
    if (!digits.empty() && digits.front() == 'o')
        digits.remove_prefix(1);
    std::uint64_t n = 0;
    for (char ch : digits) {
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (ch < '0' || ch > '9' || n > (UINT64_MAX - digit) / 10)
            return 0;
        n = n * 10 + digit;
    }
    return n;
}

// The highest local id counter among the carried rows, so that new local ids cannot take the
// id of a carried draft even when the stored counter is unreadable.
std::uint64_t highest_local_counter(const LoadedCache& carried) {
    std::uint64_t high = 0;
    auto see = [&high](std::string_view id) { high = std::max(high, local_counter(id)); };
    for (const auto& [id, draft] : carried.outgoing) {
        see(id.view());
        if (draft.draft)
            see(draft.draft->view());
    }
    for (const auto& [id, state] : carried.delivery)
        see(id.view());
    for (const auto& [seq, entry] : carried.outbox) {
        std::visit(
            [&see](const auto& op) {
                if constexpr (requires { op.message; })
                    see(op.message.view());
                else if (const auto* create = std::get_if<model::folder_op::Create>(&op.write))
                    see(create->folder.view());
            },
            entry.write);
    }
    return high;
}

std::uint64_t count_rows(Connection& c, std::string_view table) {
    auto n = c.query_int64("SELECT COUNT(*) FROM " + std::string(table));
    return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

Salvage salvage(Connection& c) {
    using namespace ostrel_core::store;
    Salvage s;
    std::uint64_t bad_outbox = 0, bad_outgoing = 0, bad_delivery = 0;
    {
        auto st = c.prepare("SELECT seq, json FROM outbox ORDER BY seq");
        while (st) {
            auto row = st->step();
            if (!row || !*row)
                break;
            auto seq = st->column_int64(0);
            auto json = read_text(*st, 1);
            std::optional<sync::OutboxEntry> entry;
            if (seq && *seq >= 0 && json)
                entry = decode<sync::OutboxEntry>(*json);
            if (entry)
                s.cache.outbox.emplace_back(*seq, std::move(*entry));
            else
                ++bad_outbox;
        }
    }
    salvage_rows<Draft>(
        c, "SELECT id, json FROM outgoing", s.cache.outgoing,
        +[](Id id, Draft d) { return std::pair(std::move(id), std::move(d)); }, bad_outgoing);
    salvage_rows<SendState>(
        c, "SELECT id, json FROM delivery", s.cache.delivery,
        +[](Id id, SendState d) { return std::pair(std::move(id), std::move(d)); }, bad_delivery);
    if (auto n = read_meta_number(c, "next_local"))
        s.cache.next_local = *n;
    s.cache.next_local = std::max(s.cache.next_local, highest_local_counter(s.cache));
    s.any = !s.cache.outbox.empty() || !s.cache.outgoing.empty() || !s.cache.delivery.empty();

    auto note = [&](std::string_view table, std::uint64_t rows) {
        if (rows)
            s.dropped.push_back({std::string(table), rows});
    };
    for (std::string_view t : {"accounts", "folders", "sync", "folder_ids", "messages",
                               "server_ids", "bodies", "attachments"})
        note(t, count_rows(c, t));
    note("outgoing", bad_outgoing);
    note("delivery", bad_delivery);
    note("outbox", bad_outbox);
    return s;
}

// Puts the carried rows into the new file, in one transaction.
void store_salvage(Connection& c, const LoadedCache& carried) {
    WriteBatch batch;
    for (const auto& [id, draft] : carried.outgoing)
        batch.outgoing_changes.emplace_back(id, draft);
    for (const auto& [id, state] : carried.delivery)
        batch.delivery_changes.emplace_back(id, state);
    for (const auto& [seq, entry] : carried.outbox)
        batch.outbox_added.emplace_back(seq, entry);
    auto tx = ostrel_store::sqlite::Transaction::begin(c);
    if (!tx)
        return;
    if (!write_snapshot(c, batch, UINT64_MAX, UINT64_MAX))
        return;
    if (carried.next_local && !write_meta_number(c, "next_local", carried.next_local))
        return;
    (void)tx->commit();
}

} // namespace

LoadResult Sqlite::load() {
    constexpr int kAttempts = 3;
    LoadResult result;
    std::unique_lock l(lock_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!connection_) {
            auto r = reopen_locked();
            if (!r) {
                result.error = r.error();
                if (r.error().is_transient())
                    continue;
                return result;
            }
            result.reset = result.reset || *r;
        }
        auto loaded = load_all(*connection_);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * (attempt + 1));
        l.lock();
    }
    if (!result.error || result.error->is_transient())
        return result;

    // Damaged: carry the unsent mail that still decodes into a new file.
    Salvage saved = salvage(*connection_);
    result.dropped = std::move(saved.dropped);
    result.reset = true;
    if (reset_locked() && saved.any)
        store_salvage(*connection_, saved.cache);
    if (saved.any)
        result.cache = std::move(saved.cache);
    return result;
}

} // namespace ostrel_jmap::persist::sqlite
