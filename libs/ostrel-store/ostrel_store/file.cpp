#include "ostrel_store/file.hpp"

#include "ostrel_core/text.hpp"

#include <array>
#include <cstdio>
#include <sqlite3.h>
#include <system_error>

namespace ostrel_store::file {

namespace fs = std::filesystem;

// ---- Error ------------------------------------------------------------------------------------

bool Error::is_damage() const {
    if (std::holds_alternative<TooNew>(value))
        return true;
    if (const auto* s = std::get_if<Sqlite>(&value)) {
        const int p = s->code & 0xff;
        return s->damage || p == SQLITE_NOTADB || p == SQLITE_CORRUPT;
    }
    return false;
}

bool Error::is_transient() const {
    if (std::holds_alternative<Io>(value))
        return true;
    if (const auto* s = std::get_if<Sqlite>(&value)) {
        if (s->damage)
            return false;
        return sqlite::Error{s->code, {}}.is_transient();
    }
    return false;
}

std::string Error::message() const {
    struct V {
        std::string operator()(const Io& e) const { return e.message; }
        std::string operator()(const Sqlite& e) const { return e.message; }
        std::string operator()(const TooNew& e) const {
            return "schema version " + std::to_string(e.found) + " is newer than the supported " +
                   std::to_string(e.supported);
        }
        std::string operator()(const Closed&) const { return "the store is closed"; }
    };
    return std::visit(V{}, value);
}

Error Error::from(const sqlite::Error& e, bool damage) {
    return Error{Sqlite{e.message, e.code, damage}};
}

namespace {

Error sqlite_error(const sqlite::Error& e) {
    return Error::from(e);
}

// A failure after the file was opened that is not transient means its content is unusable.
Error content_error(const sqlite::Error& e) {
    return Error::from(e, !e.is_transient());
}

Error damage(std::string message) {
    return Error{Error::Sqlite{std::move(message), sqlite::kMismatch, true}};
}

std::string with_suffix(const fs::path& path, std::string_view suffix) {
    std::string s = path.native();
    s += suffix;
    return s;
}

} // namespace

// ---- Snapshot ---------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>&
Snapshot::docs_of_kind(std::string_view kind) const {
    static const std::vector<std::pair<std::string, std::string>> none;
    const auto it = docs.find(std::string(kind));
    return it == docs.end() ? none : it->second;
}

// ---- Changes ----------------------------------------------------------------------------------

void Changes::mark_meta(std::string_view key) {
    if (tracking_ && !full_rewrite_)
        meta_.emplace(key);
}

void Changes::mark_doc(std::string_view kind, std::string_view id) {
    if (tracking_ && !full_rewrite_)
        docs_.emplace(std::string(kind), std::string(id));
}

void Changes::mark_queue() {
    if (tracking_)
        queue_changed_ = true;
}

void Changes::mark_full_rewrite() {
    if (!tracking_)
        return;
    full_rewrite_ = true;
    docs_.clear();
    meta_.clear();
    queue_changed_ = true;
}

void Changes::set_tracking(bool on) {
    tracking_ = on;
    if (!on)
        (void)take();
}

Batch Changes::take() {
    Batch b;
    b.docs.assign(std::make_move_iterator(docs_.begin()), std::make_move_iterator(docs_.end()));
    b.meta.assign(std::make_move_iterator(meta_.begin()), std::make_move_iterator(meta_.end()));
    docs_.clear();
    meta_.clear();
    b.full_rewrite = std::exchange(full_rewrite_, false);
    b.queue_changed = std::exchange(queue_changed_, false);
    return b;
}

// ---- WriteBatch -------------------------------------------------------------------------------

void WriteBatch::merge(WriteBatch later) {
    if (later.full_rewrite) {
        *this = std::move(later);
        return;
    }
    // A key stays in its place and takes the later value, so each is written once.
    std::map<std::string, std::size_t, std::less<>> meta_at;
    for (std::size_t i = 0; i < meta.size(); ++i)
        meta_at.emplace(meta[i].first, i);
    for (auto& m : later.meta) {
        const auto [it, added] = meta_at.emplace(m.first, meta.size());
        if (added)
            meta.push_back(std::move(m));
        else
            meta[it->second].second = std::move(m.second);
    }
    std::map<std::pair<std::string, std::string>, std::size_t> doc_at;
    for (std::size_t i = 0; i < docs.size(); ++i)
        doc_at.emplace(std::pair(docs[i].kind, docs[i].id), i);
    for (auto& d : later.docs) {
        const auto [it, added] = doc_at.emplace(std::pair(d.kind, d.id), docs.size());
        if (added)
            docs.push_back(std::move(d));
        else
            docs[it->second].json = std::move(d.json);
    }
    if (later.queue)
        queue = std::move(later.queue);
}

// ---- Setting aside ----------------------------------------------------------------------------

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

// ---- Opening ----------------------------------------------------------------------------------

Result<sqlite::Connection> Store::open_connection(const fs::path& path,
                                                  const std::vector<std::string>& migrations,
                                                  const StoreOptions& options) {
    if (path.has_parent_path()) {
        if (auto r = sqlite::create_private_directories(path.parent_path()); !r)
            return std::unexpected(Error{Error::Io{r.error().message()}});
    }
    auto opened = sqlite::Connection::open(path, {.busy_timeout = options.busy_timeout});
    if (!opened)
        return std::unexpected(sqlite_error(opened.error()));
    sqlite::Connection c = std::move(*opened);

    if (auto r = c.query_text("PRAGMA journal_mode = WAL"); !r)
        return std::unexpected(content_error(r.error()));
    if (auto r = c.exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON;"); !r)
        return std::unexpected(content_error(r.error()));
    auto version = c.query_int64("PRAGMA user_version");
    if (!version)
        return std::unexpected(content_error(version.error()));
    if (*version < 0 || *version > 0xffffffffLL)
        return std::unexpected(damage("user_version out of range"));
    const auto v = static_cast<std::uint32_t>(*version);
    const auto n = static_cast<std::uint32_t>(migrations.size());
    if (v > n)
        return std::unexpected(Error{Error::TooNew{v, n}});
    if (v == 0) {
        // A file of ours without a version holds nothing: our first migration sets the
        // version in the same transaction. Anything else is another program's database.
        auto objects = c.query_int64("SELECT COUNT(*) FROM sqlite_schema");
        if (!objects)
            return std::unexpected(content_error(objects.error()));
        if (*objects != 0)
            return std::unexpected(damage("not a document store (foreign tables, no version)"));
    }
    for (std::uint32_t i = v; i < n; ++i) {
        auto tx = sqlite::Transaction::begin(c);
        if (!tx)
            return std::unexpected(content_error(tx.error()));
        if (auto r = c.exec(migrations[i]); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = c.exec("PRAGMA user_version = " + std::to_string(i + 1)); !r)
            return std::unexpected(content_error(r.error()));
        if (auto r = tx->commit(); !r)
            return std::unexpected(content_error(r.error()));
    }
    if (auto r = c.query_int64("SELECT COUNT(*) FROM meta"); !r)
        return std::unexpected(content_error(r.error()));
    return c;
}

Store::Store(fs::path path, std::vector<std::string> migrations, StoreOptions options,
             sqlite::Connection connection)
    : path_(std::move(path)), migrations_(std::move(migrations)), options_(options),
      connection_(std::move(connection)) {}

Result<std::shared_ptr<Store>>
Store::open(const fs::path& path, std::vector<std::string> migrations, StoreOptions options) {
    std::vector<std::string> all;
    all.reserve(migrations.size() + 1);
    all.emplace_back(BASE_SCHEMA);
    for (auto& m : migrations)
        all.push_back(std::move(m));
    auto c = open_connection(path, all, options);
    if (!c) {
        if (!c.error().is_damage())
            return std::unexpected(c.error());
        discard_file(path);
        c = open_connection(path, all, options);
        if (!c)
            return std::unexpected(c.error());
    }
    return std::make_shared<Store>(path, std::move(all), options, std::move(*c));
}

fs::path Store::set_aside_path() const {
    return with_suffix(path_, kSetAsideSuffix);
}

bool Store::is_open() const {
    std::lock_guard lock(lock_);
    return connection_.has_value();
}

Status Store::recreate() {
    std::lock_guard lock(lock_);
    connection_.reset();
    discard_file(path_);
    auto c = open_connection(path_, migrations_, options_);
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    return {};
}

Status Store::reopen() {
    std::lock_guard lock(lock_);
    if (connection_)
        return {};
    auto c = open_connection(path_, migrations_, options_);
    if (!c && c.error().is_damage()) {
        discard_file(path_);
        c = open_connection(path_, migrations_, options_);
    }
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    return {};
}

// ---- Loading ----------------------------------------------------------------------------------

namespace {

Result<std::string> read_text(const sqlite::Statement& st, int column) {
    auto t = st.column_text(column);
    if (!t)
        return std::unexpected(content_error(t.error()));
    if (!ostrel_core::text::is_valid_utf8(*t))
        return std::unexpected(damage("column " + std::to_string(column) + ": invalid UTF-8"));
    return std::move(*t);
}

// Runs `sql` and hands each row, its first N columns read as text, to `take`; the first
// failure ends the query.
template <std::size_t N, class Take>
Status each_text_row(sqlite::Connection& c, std::string_view sql, Take&& take) {
    auto st = c.prepare(sql);
    if (!st)
        return std::unexpected(content_error(st.error()));
    for (;;) {
        auto more = st->step();
        if (!more)
            return std::unexpected(content_error(more.error()));
        if (!*more)
            return {};
        std::array<std::string, N> row;
        for (std::size_t i = 0; i < N; ++i) {
            auto t = read_text(*st, static_cast<int>(i));
            if (!t)
                return std::unexpected(t.error());
            row[i] = std::move(*t);
        }
        take(std::move(row));
    }
}

} // namespace

Result<Snapshot> Store::load_locked() {
    if (!connection_)
        return std::unexpected(Error{Error::Closed{}});
    auto& c = *connection_;
    Snapshot snap;
    Status r = each_text_row<2>(c, "SELECT key, value FROM meta", [&](auto row) {
        snap.meta.insert_or_assign(std::move(row[0]), std::move(row[1]));
    });
    if (r)
        r = each_text_row<3>(c, "SELECT kind, id, json FROM docs ORDER BY kind, id", [&](auto row) {
            snap.docs[std::move(row[0])].emplace_back(std::move(row[1]), std::move(row[2]));
        });
    if (r)
        r = each_text_row<1>(c, "SELECT json FROM queue ORDER BY seq",
                             [&](auto row) { snap.queue.push_back(std::move(row[0])); });
    if (!r)
        return std::unexpected(r.error());
    return snap;
}

Result<Snapshot> Store::load() {
    constexpr int kAttempts = 3;
    Result<Snapshot> r = std::unexpected(Error{Error::Closed{}});
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        {
            std::lock_guard lock(lock_);
            r = load_locked();
        }
        if (r)
            return r;
        if (std::holds_alternative<Error::Closed>(r.error().value)) {
            // Without a connection there is nothing to read yet: open again (setting the
            // file aside only when it is damaged) and read what it holds.
            if (auto o = reopen(); !o) {
                r = std::unexpected(o.error());
                if (!o.error().is_transient())
                    return r;
            }
            continue;
        }
        if (r.error().is_damage()) {
            (void)recreate();
            return r;
        }
        if (!r.error().is_transient()) {
            // An error that names no damage and does not pass (e.g. a missing table): the
            // content does not fit the schema, so it is treated as damage.
            (void)recreate();
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * (attempt + 1));
    }
    return r;
}

// ---- Writing ----------------------------------------------------------------------------------

Status Store::write(const WriteBatch& batch) {
    if (batch.empty())
        return {};
    std::lock_guard lock(lock_);
    if (!connection_)
        return std::unexpected(Error{Error::Closed{}});
    auto& c = *connection_;
    // Anything but a passing condition means the file does not take our schema.
    auto fail = [](const sqlite::Error& e) { return std::unexpected(content_error(e)); };

    auto tx = sqlite::Transaction::begin(c);
    if (!tx)
        return fail(tx.error());
    if (batch.full_rewrite) {
        for (const char* sql : {"DELETE FROM meta", "DELETE FROM docs", "DELETE FROM queue"})
            if (auto r = c.exec(sql); !r)
                return fail(r.error());
    }
    {
        auto put = c.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
        if (!put)
            return fail(put.error());
        auto del = c.prepare("DELETE FROM meta WHERE key = ?1");
        if (!del)
            return fail(del.error());
        for (const auto& [key, value] : batch.meta) {
            auto& st = value ? *put : *del;
            (void)st.reset();
            sqlite::Status r = st.bind_text(1, key);
            if (r && value)
                r = st.bind_text(2, *value);
            if (r)
                r = st.run();
            if (!r)
                return fail(r.error());
        }
    }
    {
        auto put = c.prepare("INSERT OR REPLACE INTO docs(kind, id, json) VALUES (?1, ?2, ?3)");
        if (!put)
            return fail(put.error());
        auto del = c.prepare("DELETE FROM docs WHERE kind = ?1 AND id = ?2");
        if (!del)
            return fail(del.error());
        for (const auto& d : batch.docs) {
            auto& st = d.json ? *put : *del;
            (void)st.reset();
            sqlite::Status r = st.bind_text(1, d.kind);
            if (r)
                r = st.bind_text(2, d.id);
            if (r && d.json)
                r = st.bind_text(3, *d.json);
            if (r)
                r = st.run();
            if (!r)
                return fail(r.error());
        }
    }
    if (batch.queue) {
        if (auto r = c.exec("DELETE FROM queue"); !r)
            return fail(r.error());
        auto ins = c.prepare("INSERT INTO queue(seq, json) VALUES (?1, ?2)");
        if (!ins)
            return fail(ins.error());
        std::int64_t seq = 0;
        for (const auto& json : *batch.queue) {
            (void)ins->reset();
            sqlite::Status r = ins->bind_int64(1, seq++);
            if (r)
                r = ins->bind_text(2, json);
            if (r)
                r = ins->run();
            if (!r)
                return fail(r.error());
        }
    }
    if (auto r = tx->commit(); !r)
        return fail(r.error());
    if (batch.full_rewrite) {
        std::error_code ec;
        fs::remove(set_aside_path(), ec);
        (void)c.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return {};
}

} // namespace ostrel_store::file
