/*
 * Keeps keyed settings, JSON documents and an ordered queue in one SQLite file. Changes collects
 * what was altered and hands it over as a Batch; the values travel in a WriteBatch, which can
 * absorb later ones before Store::write puts it into the file in one transaction. Loading reads
 * all three tables into a Snapshot, or passes the documents of one kind to a stream, and it
 * reopens or recreates the file when reading fails. The connection may be absent, and lock_ guards
 * it together with the schema guard.
 */
#include "ostrel_store/file.hpp"

#include "ostrel_core/text.hpp"

#include <array>
#include <cstdio>
#include <sqlite3.h>
#include <system_error>

namespace ostrel_store::file {

namespace fs = std::filesystem;

namespace {

using versioned::content_error;

// The views point into the strings of the given vector, so it must stay alive and unchanged as
// long as they are used.
std::vector<std::string_view> views_of(const std::vector<std::string>& migrations) {
    return {migrations.begin(), migrations.end()};
}

} // namespace

// ---- Snapshot ---------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>&
Snapshot::docs_of_kind(std::string_view kind) const {
    // Gives callers a valid reference for a kind that has no documents. For a known kind the
    // reference points into this snapshot and lives no longer than it.
    static const std::vector<std::pair<std::string, std::string>> none;
    const auto it = docs.find(std::string(kind));
    return it == docs.end() ? none : it->second;
}

// ---- Changes ----------------------------------------------------------------------------------

void Changes::mark_meta(std::string_view key) {
    // Once a full rewrite is pending it covers each key, so single marks are no longer collected.
    if (tracking_ && !full_rewrite_)
        meta_.emplace(key);
}

void Changes::mark_doc(std::string_view kind, std::string_view id) {
    if (tracking_ && !full_rewrite_)
        docs_.emplace(std::string(kind), std::string(id));
}

// The queue has one flag and no marks per entry, because it is written as a whole.
void Changes::mark_queue() {
    if (tracking_)
        queue_changed_ = true;
}

void Changes::mark_full_rewrite() {
    if (!tracking_)
        return;
    // The single marks become pointless, but the queue must be flagged: a full rewrite also
    // deletes its rows, and only a queue in the batch puts them back.
    full_rewrite_ = true;
    docs_.clear();
    meta_.clear();
    queue_changed_ = true;
}

// Switching off also drops what was collected, so old marks do not turn up after switching on
// again.
void Changes::set_tracking(bool on) {
    tracking_ = on;
    if (!on)
        (void)take();
}

// Empties the collection and resets both flags, so a second call without new marks gives an empty
// batch. A caller whose write fails has to keep the batch itself.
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
    // A later full rewrite deletes whatever this batch would have written, so it simply takes its
    // place. In the other direction the flag of this batch stays set and the later entries join
    // it.
    if (later.full_rewrite) {
        *this = std::move(later);
        return;
    }
    // A key stays in its place and takes the later value, so each is written once.
    std::map<std::string, std::size_t, std::less<>> meta_at;
    for (std::size_t i = 0; i < meta.size(); ++i)
        meta_at.emplace(meta[i].first, i);
    for (auto& m : later.meta) {
        // The size before the push is the index a new entry gets. For example, a=1, b=2 merged
        // with b=3, c=4 gives a=1, b=3, c=4. An absent value means deletion and replaces an
        // earlier value in the same way.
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
    // A queue in the batch is the complete queue, so the later one replaces the earlier; without
    // one the earlier stays.
    if (later.queue)
        queue = std::move(later.queue);
}

// ---- Opening ----------------------------------------------------------------------------------

namespace {

// Holds on to the span it is given, which is why the callers keep their views in a local variable
// until the open call has returned.
versioned::Schema schema_of(std::span<const std::string_view> migrations) {
    return {migrations, "document store", "SELECT COUNT(*) FROM meta"};
}

} // namespace

Result<sqlite::Connection> Store::open_connection(const fs::path& path,
                                                  const std::vector<std::string>& migrations,
                                                  const StoreOptions& options) {
    const auto views = views_of(migrations);
    return versioned::open_connection(path, schema_of(views),
                                      {.busy_timeout = options.busy_timeout});
}

Store::Store(fs::path path, std::vector<std::string> migrations, StoreOptions options,
             sqlite::Connection connection)
    : path_(std::move(path)), migrations_(std::move(migrations)), options_(options),
      connection_(std::move(connection)), guard_(views_of(migrations_), "document store") {
    // The guard is seeded for each new connection, here as well as in recreate() and reopen();
    // those two also make it forget the previous one first.
    guard_.seed(*connection_);
}

Result<std::shared_ptr<Store>>
Store::open(const fs::path& path, std::vector<std::string> migrations, StoreOptions options) {
    // The base schema comes first, so the migrations of the caller can build on its tables. Two of
    // them make a list of three, and this whole list is kept for opening the file again.
    std::vector<std::string> all;
    all.reserve(migrations.size() + 1);
    all.emplace_back(BASE_SCHEMA);
    for (auto& m : migrations)
        all.push_back(std::move(m));
    const auto views = views_of(all);
    auto c =
        versioned::open_or_replace(path, schema_of(views), {.busy_timeout = options.busy_timeout});
    if (!c)
        return std::unexpected(c.error());
    return std::make_shared<Store>(path, std::move(all), options, std::move(*c));
}

fs::path Store::set_aside_path() const {
    return versioned::set_aside_path(path_);
}

// The answer holds only for the moment of the call, since another thread may close or open the
// connection once the lock is released.
bool Store::is_open() const {
    std::lock_guard lock(lock_);
    return connection_.has_value();
}

// Drops the content of the store. The connection is closed before its file is discarded, and if
// opening the new one fails it stays absent, so that write() reports Closed until reopen()
// succeeds.
Status Store::recreate() {
    std::lock_guard lock(lock_);
    connection_.reset();
    guard_.forget();
    discard_file(path_);
    auto c = open_connection(path_, migrations_, options_);
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    guard_.seed(*connection_);
    return {};
}

Status Store::reopen() {
    std::lock_guard lock(lock_);
    // Another thread may have opened it in the meantime; that connection is kept. Unlike
    // recreate(), this does not discard the file beforehand.
    if (connection_)
        return {};
    guard_.forget();
    const auto views = views_of(migrations_);
    auto c = versioned::open_or_replace(path_, schema_of(views),
                                        {.busy_timeout = options_.busy_timeout});
    if (!c)
        return std::unexpected(c.error());
    connection_ = std::move(*c);
    guard_.seed(*connection_);
    return {};
}

// ---- Loading ----------------------------------------------------------------------------------

namespace {

using versioned::read_text;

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
        // A fresh array for each row, because the callback moves the strings out of it.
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

// The caller must hold lock_. Streamed documents are handed on while reading, so the stream may
// have received some of them even when this returns an error.
Result<Snapshot> Store::load_locked(const DocStream* stream) {
    if (!connection_)
        return std::unexpected(Error{Error::Closed{}});
    auto& c = *connection_;
    // One read transaction: the schema checked is the schema read.
    auto tx = sqlite::Transaction::begin(c);
    if (!tx)
        return std::unexpected(content_error(tx.error()));
    if (auto g = guard_.check(c); !g)
        return std::unexpected(g.error());
    Snapshot snap;
    Status r = each_text_row<2>(c, "SELECT key, value FROM meta", [&](auto row) {
        snap.meta.insert_or_assign(std::move(row[0]), std::move(row[1]));
    });
    // Each query runs only if the one before succeeded, so the first error is the one returned.
    // The sort leaves the documents of a kind in order of id.
    if (r)
        r = each_text_row<3>(c, "SELECT kind, id, json FROM docs ORDER BY kind, id", [&](auto row) {
            // Documents of the streamed kind do not enter the snapshot, so docs_of_kind() gives an
            // empty list for it.
            if (stream != nullptr && row[0] == stream->kind)
                stream->take(std::move(row[1]), std::move(row[2]));
            else
                snap.docs[std::move(row[0])].emplace_back(std::move(row[1]), std::move(row[2]));
        });
    if (r)
        r = each_text_row<1>(c, "SELECT json FROM queue ORDER BY seq",
                             [&](auto row) { snap.queue.push_back(std::move(row[0])); });
    if (!r)
        return std::unexpected(r.error());
    if (auto done = tx->commit(); !done)
        return std::unexpected(content_error(done.error()));
    return snap;
}

Result<Snapshot> Store::load() {
    return load_each(nullptr);
}

Result<Snapshot> Store::load(const DocStream& stream) {
    return load_each(&stream);
}

Result<Snapshot> Store::load_each(const DocStream* stream) {
    constexpr int kAttempts = 3;
    Result<Snapshot> r = std::unexpected(Error{Error::Closed{}});
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The failed attempt may already have delivered documents; restart tells the receiver to
        // begin anew, as otherwise it would get them twice.
        if (attempt > 0 && stream != nullptr && stream->restart)
            stream->restart();
        {
            // Held for the reading only. reopen() and recreate() take the same lock themselves and
            // must be called after this block.
            std::lock_guard lock(lock_);
            r = load_locked(stream);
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
        // The store is recreated empty, but the error still goes to the caller, who learns that
        // the content is gone. If recreating fails, the next load finds no connection and tries to
        // reopen.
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
        // Waits 100, 200 and then 300 ms without holding the lock, so that others can use the
        // store meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100) * (attempt + 1));
    }
    return r;
}

// ---- Writing ----------------------------------------------------------------------------------

Status Store::write(const WriteBatch& batch, Refusal* refused) {
    // An empty batch succeeds even when the store is closed, and it starts no transaction.
    if (batch.empty())
        return {};
    std::lock_guard lock(lock_);
    if (!connection_)
        return std::unexpected(Error{Error::Closed{}});
    auto& c = *connection_;
    // Anything but a passing condition means the file does not take our schema.
    auto fail = [](const sqlite::Error& e) { return std::unexpected(content_error(e)); };
    // A failure of one entry's statement: a value the file refuses is named, not damage.
    auto fail_entry = [&](const sqlite::Error& e, Refusal::Table table, std::size_t index) {
        // The index counts within the list of that table in the batch, so the caller can find the
        // refused entry. Nothing of the batch is committed then, since commit is reached only
        // after the last statement.
        Error error = versioned::write_error(e);
        if (refused && error.is_refusal())
            *refused = Refusal{table, index};
        return std::unexpected(std::move(error));
    };

    auto tx = sqlite::Transaction::begin(c);
    if (!tx)
        return fail(tx.error());
    // Checked inside the write transaction, so the schema cannot change between the check and the
    // writes.
    if (auto g = guard_.check(c); !g)
        return std::unexpected(g.error());
    // The tables are emptied in the same transaction that fills them, so readers see either the
    // old content or the new.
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
        for (std::size_t i = 0; i < batch.meta.size(); ++i) {
            const auto& [key, value] = batch.meta[i];
            // An entry without a value deletes its row. The statements are reused, and SQLite
            // refuses new bindings on one that has been stepped until it is reset.
            auto& st = value ? *put : *del;
            (void)st.reset();
            sqlite::Status r = st.bind_text(1, key);
            if (r && value)
                r = st.bind_text(2, *value);
            if (r)
                r = st.run();
            if (!r)
                return fail_entry(r.error(), Refusal::Table::Meta, i);
        }
    }
    {
        auto put = c.prepare("INSERT OR REPLACE INTO docs(kind, id, json) VALUES (?1, ?2, ?3)");
        if (!put)
            return fail(put.error());
        auto del = c.prepare("DELETE FROM docs WHERE kind = ?1 AND id = ?2");
        if (!del)
            return fail(del.error());
        for (std::size_t i = 0; i < batch.docs.size(); ++i) {
            const auto& d = batch.docs[i];
            // As for meta: no JSON means deletion, and then only kind and id are bound.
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
                return fail_entry(r.error(), Refusal::Table::Docs, i);
        }
    }
    // The queue is replaced as a whole. Its entries are numbered from 0, so three get 0, 1 and 2,
    // and loading sorts by that number to restore their order.
    if (batch.queue) {
        if (auto r = c.exec("DELETE FROM queue"); !r)
            return fail(r.error());
        auto ins = c.prepare("INSERT INTO queue(seq, json) VALUES (?1, ?2)");
        if (!ins)
            return fail(ins.error());
        for (std::size_t i = 0; i < batch.queue->size(); ++i) {
            (void)ins->reset();
            sqlite::Status r = ins->bind_int64(1, static_cast<std::int64_t>(i));
            if (r)
                r = ins->bind_text(2, (*batch.queue)[i]);
            if (r)
                r = ins->run();
            if (!r)
                return fail_entry(r.error(), Refusal::Table::Queue, i);
        }
    }
    if (auto r = tx->commit(); !r)
        return fail(r.error());
    // Only after the commit is the new content complete and the copy set aside no longer needed.
    // Failures here are ignored because the batch is already stored. The checkpoint moves the
    // write-ahead log into the database file and cuts the log to zero length, which cannot be done
    // inside the transaction.
    if (batch.full_rewrite) {
        std::error_code ec;
        fs::remove(set_aside_path(), ec);
        (void)c.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return {};
}

} // namespace ostrel_store::file
