// Writing one batch of changes, the body and attachment cache and its budgets.
#include "ostrel_jmap/persist/rows.hpp"
#include "ostrel_jmap/persist/sqlite.hpp"

#include <cstdint>
#include <limits>

namespace ostrel_jmap::persist::sqlite {

namespace fs = std::filesystem;
using ostrel_store::sqlite::Transaction;

namespace {

// The largest value an SQLite integer column can hold, kept unsigned so that budgets, sizes and
// ticks can be compared with it before they are cast to int64.
constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(INT64_MAX);

// The returned std::unexpected converts to a Result of whichever type the caller returns, so the
// same helper serves functions that yield numbers, statements or id lists.
std::unexpected<StoreError> fail(const ostrel_store::sqlite::Error& e) {
    return std::unexpected(content_error(e));
}

std::unexpected<StoreError> corrupt() {
    return std::unexpected(StoreError{StoreError::Corrupt{}});
}

Result<void> exec(Connection& c, const std::string& sql) {
    if (auto r = c.exec(sql); !r)
        return fail(r.error());
    return {};
}

Result<Statement> prepare(Connection& c, std::string_view sql) {
    auto st = c.prepare(sql);
    if (!st)
        return fail(st.error());
    return std::move(*st);
}

// Binds the values in order (1-based) and runs the statement to its end.
struct Value {
    // Tells run() which bind call to use. Text and Blob both read `text`, Int reads `number`. The
    // struct holds only a view, so the bytes behind it must stay alive until run() returns; a
    // temporary string built inside the call's argument list does, as it lives to the end of the
    // full expression.
    enum { Text, Blob, Int } kind;
    std::string_view text;
    std::int64_t number = 0;
};
Value text(std::string_view t) {
    return {Value::Text, t, 0};
}
Value blob(std::string_view b) {
    return {Value::Blob, b, 0};
}
Value integer(std::int64_t n) {
    return {Value::Int, {}, n};
}

// The reset comes first so that one prepared statement can be run again for each row of a batch.
// Its result is ignored because SQLite's reset repeats the error of the previous run, which says
// nothing about this one. Bindings survive a reset in SQLite, so pass a value for each placeholder
// or an old one is reused.
Result<void> run(Statement& st, std::initializer_list<Value> values) {
    (void)st.reset();
    int i = 1;
    for (const Value& v : values) {
        ostrel_store::sqlite::Status r;
        switch (v.kind) {
        case Value::Text:
            r = st.bind_text(i, v.text);
            break;
        case Value::Blob:
            r = st.bind_blob(i, v.text);
            break;
        case Value::Int:
            r = st.bind_int64(i, v.number);
            break;
        }
        if (!r)
            return fail(r.error());
        ++i;
    }
    if (auto r = st.run(); !r)
        return fail(r.error());
    return {};
}

template <class T> std::string json_of(const T& record) {
    return encode(record);
}
// Chosen over the template for Id values, so the generic code below can store maps and changes
// whose value is a plain id rather than a record with its own encode().
std::string json_of(const Id& id) {
    return model::shared_string_to_json_text(id);
}

// Stores or deletes the rows of one change list.
template <class T>
Result<void> apply_changes(Connection& c, std::string_view table,
                           const std::vector<std::pair<Id, std::optional<T>>>& changes) {
    // An empty list returns before the two statements are prepared, so a batch that touches few
    // tables pays nothing for the others.
    if (changes.empty())
        return {};
    // A table name cannot be a bound parameter in SQL, so it is joined into the statement text.
    // Pass only fixed names from the code here; ids and JSON go through bindings.
    const std::string t(table);
    auto put = prepare(c, "INSERT OR REPLACE INTO " + t + "(id, json) VALUES (?1, ?2)");
    if (!put)
        return std::unexpected(put.error());
    auto del = prepare(c, "DELETE FROM " + t + " WHERE id = ?1");
    if (!del)
        return std::unexpected(del.error());
    for (const auto& [id, record] : changes) {
        // A present record is inserted or replaces the row with that id; an empty optional means
        // delete. Deleting an id that has no row is not an error. Changes run in list order, so if
        // an id occurs twice the later entry decides.
        Result<void> r = record ? run(*put, {text(id.view()), text(json_of(*record))})
                                : run(*del, {text(id.view())});
        if (!r)
            return r;
    }
    return {};
}

// Replaces the whole table with `items`, numbering rows from 0 so that the order of the list is
// stored in `position`. An empty list leaves an empty table. The delete comes first, so the caller
// needs an open transaction: otherwise a failed insert would leave only part of the list.
template <class T>
Result<void> rewrite_list(Connection& c, std::string_view table, const std::vector<T>& items) {
    const std::string t(table);
    if (auto r = exec(c, "DELETE FROM " + t); !r)
        return r;
    auto ins = prepare(c, "INSERT INTO " + t + "(position, json) VALUES (?1, ?2)");
    if (!ins)
        return std::unexpected(ins.error());
    std::int64_t position = 0;
    for (const T& item : items) {
        if (auto r = run(*ins, {integer(position++), text(encode(item))}); !r)
            return r;
    }
    return {};
}

// The keyed counterpart of rewrite_list: ids missing from `items` vanish because the table is
// emptied first. The same need for a transaction applies.
template <class V>
Result<void> rewrite_map(Connection& c, std::string_view table, const std::map<Id, V>& items) {
    const std::string t(table);
    if (auto r = exec(c, "DELETE FROM " + t); !r)
        return r;
    auto ins = prepare(c, "INSERT INTO " + t + "(id, json) VALUES (?1, ?2)");
    if (!ins)
        return std::unexpected(ins.error());
    for (const auto& [key, value] : items) {
        if (auto r = run(*ins, {text(key.view()), text(json_of(value))}); !r)
            return r;
    }
    return {};
}

} // namespace

// Reads a decimal number stored as text. A missing row and a NULL value both give 0, so callers
// cannot tell "never written" from zero. Text that is not a plain unsigned number gives Corrupt
// instead of a guess.
Result<std::uint64_t> read_meta_number(Connection& c, std::string_view key) {
    auto st = prepare(c, "SELECT value FROM meta WHERE key = ?1");
    if (!st)
        return std::unexpected(st.error());
    if (auto r = st->bind_text(1, key); !r)
        return fail(r.error());
    auto row = st->step();
    if (!row)
        return fail(row.error());
    if (!*row || st->column_is_null(0))
        return 0;
    auto value = st->column_text(0);
    if (!value)
        return corrupt();
    std::string_view s = *value;
    // One leading plus is accepted: "+7" reads as 7, while "+", "" and "-7" are all Corrupt.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return corrupt();
    std::uint64_t n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9')
            return corrupt();
        const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
        // Checks before multiplying, since unsigned overflow would wrap silently. For the maximum
        // 18446744073709551615, n is 1844674407370955161 when the last digit 5 arrives and the
        // limit is the same number, so it passes. A last digit of 6 lowers the limit by one and
        // the value is rejected.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return corrupt();
        n = n * 10 + digit;
    }
    return n;
}

// The value is bound as decimal text, the form read_meta_number parses, so numbers above INT64_MAX
// need no cast to a signed integer.
Result<void> write_meta_number(Connection& c, std::string_view key, std::uint64_t value) {
    auto st = prepare(c, "INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
    if (!st)
        return std::unexpected(st.error());
    return run(*st, {text(key), text(std::to_string(value))});
}

// Deletes the least recently used rows matching `condition` until the sizes of the matching rows
// sum to at most `budget`. Rows outside the condition are neither counted nor deleted. Returns the
// ids of removed bodies, oldest use first; for other tables the list is always empty.
Result<std::vector<Id>> evict(Connection& c, std::string_view table, std::string_view condition,
                              std::uint64_t budget) {
    // Clamping first keeps a huge budget from turning negative in the cast, which would evict
    // everything.
    const std::int64_t cap = static_cast<std::int64_t>(std::min(budget, kMaxSigned));
    const std::string t(table), cond(condition);
    auto sum = c.query_int64("SELECT COALESCE(SUM(size), 0) FROM " + t + " WHERE " + cond);
    if (!sum)
        return fail(sum.error());
    std::int64_t total = *sum;
    if (total <= cap)
        return std::vector<Id>{};
    const bool bodies = table == "bodies";
    // Victims are collected first and deleted after the SELECT has gone out of scope, because
    // SQLite does not define what a running query sees when its own table is changed under it.
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> victims;
    {
        // Rows written or touched in one batch share the same `used`, so rowid breaks the tie and
        // keeps the order fixed. Tables without an id column select NULL in its place.
        auto st = prepare(c, "SELECT rowid, size, " + std::string(bodies ? "id" : "NULL") +
                                 " FROM " + t + " WHERE " + cond + " ORDER BY used, rowid");
        if (!st)
            return std::unexpected(st.error());
        // Stops as soon as the rest fits. With a cap of 100 and sizes 15, 10 and 95 in order of
        // use, the total goes from 120 to 105 to 95, so two rows are removed and the third is
        // never read.
        while (total > cap) {
            auto row = st->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            auto rowid = st->column_int64(0);
            auto size = st->column_int64(1);
            if (!rowid || !size)
                return corrupt();
            std::optional<std::string> key;
            if (bodies) {
                auto id = read_text(*st, 2);
                if (!id)
                    return std::unexpected(id.error());
                key = std::move(*id);
            }
            victims.emplace_back(*rowid, std::move(key));
            total -= *size;
        }
    }
    auto del = prepare(c, "DELETE FROM " + t + " WHERE rowid = ?1");
    if (!del)
        return std::unexpected(del.error());
    std::vector<Id> removed;
    for (auto& [rowid, key] : victims) {
        if (auto r = run(*del, {integer(rowid)}); !r)
            return std::unexpected(r.error());
        if (key)
            removed.emplace_back(std::move(*key));
    }
    return removed;
}

namespace {

// The kept statement in `slot`, prepared on first use; without `kept`, a fresh one in `local`.
Result<Statement*> statement(Connection& c, std::optional<Statement>* slot,
                             std::optional<Statement>& local, std::string_view sql) {
    // The caller owns `local` and must keep it alive while it uses the returned pointer. A
    // statement in a kept slot outlives the call and belongs to the connection that prepared it,
    // so the slots must not be shared between connections.
    std::optional<Statement>& target = slot ? *slot : local;
    if (!target) {
        auto st = prepare(c, sql);
        if (!st)
            return std::unexpected(st.error());
        target = std::move(*st);
    }
    return &*target;
}

} // namespace

// Applies the cache part of a batch in a fixed order: clear, writes, touches, then eviction, so
// new rows count towards the budgets. It opens no transaction of its own. The result names only
// bodies evicted for space, not those removed by a clear or by the batch itself.
Result<std::vector<Id>> write_cache(Connection& c, const WriteBatch& batch,
                                    std::uint64_t body_budget, std::uint64_t attachment_budget,
                                    KeptStatements* kept) {
    // Bodies outside the kNotDerived condition survive a clear; attachments are all dropped. This
    // runs before the writes so that bodies in the same batch are kept.
    if (batch.clear) {
        if (auto r = exec(c, "DELETE FROM bodies WHERE " + std::string(kNotDerived)); !r)
            return std::unexpected(r.error());
        if (auto r = exec(c, "DELETE FROM attachments"); !r)
            return std::unexpected(r.error());
    }
    // Nothing to store or touch, so the tick stays as it is and no eviction runs.
    if (batch.body_writes.empty() && batch.touched.empty() && batch.attachment_writes.empty())
        return std::vector<Id>{};

    // The tick is a logical clock for the `used` columns: it rises by one per batch that stores or
    // touches something, and a missing row makes the first tick 1. Being a counter, it does not
    // depend on the system time.
    auto last = read_meta_number(c, "tick");
    if (!last)
        return std::unexpected(last.error());
    // Leaves room for the increment: the highest accepted value is INT64_MAX - 1, which gives a
    // tick of INT64_MAX, still valid in a signed column.
    if (*last >= kMaxSigned)
        return corrupt();
    const std::int64_t tick = static_cast<std::int64_t>(*last + 1);
    if (auto r = write_meta_number(c, "tick", static_cast<std::uint64_t>(tick)); !r)
        return std::unexpected(r.error());

    if (!batch.body_writes.empty()) {
        std::optional<Statement> local_put, local_del;
        auto put = statement(c, kept ? &kept->body_store : nullptr, local_put,
                             "INSERT OR REPLACE INTO bodies(id, size, used, received, stale, json) "
                             "VALUES (?1, ?2, ?3, ?4, 0, ?5)");
        if (!put)
            return std::unexpected(put.error());
        auto del = statement(c, kept ? &kept->body_delete : nullptr, local_del,
                             "DELETE FROM bodies WHERE id = ?1");
        if (!del)
            return std::unexpected(del.error());
        for (const auto& [id, body] : batch.body_writes) {
            Result<void> r;
            if (body) {
                const std::string json = encode(*body);
                const auto it = batch.received.find(id);
                // A body with no known receive time is stored as 0, so under a positive cutoff it
                // counts as old and may be evicted.
                const std::int64_t received = it == batch.received.end() ? 0 : it->second;
                r = run(**put, {text(id.view()), integer(static_cast<std::int64_t>(json.size())),
                                integer(tick), integer(received), text(json)});
            } else {
                r = run(**del, {text(id.view())});
            }
            if (!r)
                return std::unexpected(r.error());
        }
    }
    // Marks bodies as used now, which moves them to the end of the eviction order. An id without a
    // stored body updates no row and is not an error.
    if (!batch.touched.empty()) {
        std::optional<Statement> local_touch;
        auto touch = statement(c, kept ? &kept->body_touch : nullptr, local_touch,
                               "UPDATE bodies SET used = ?2 WHERE id = ?1");
        if (!touch)
            return std::unexpected(touch.error());
        for (const Id& id : batch.touched)
            if (auto r = run(**touch, {text(id.view()), integer(tick)}); !r)
                return std::unexpected(r.error());
    }
    if (!batch.attachment_writes.empty()) {
        auto put = prepare(c, "INSERT OR REPLACE INTO attachments(message, attachment, data, "
                              "size, used) VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!put)
            return std::unexpected(put.error());
        for (const AttachmentWrite& a : batch.attachment_writes) {
            // An attachment bigger than the whole budget is skipped. With a budget of 100 and a
            // size of 150, eviction would first remove the older rows and then this one too,
            // emptying the cache for nothing.
            if (a.size > attachment_budget || a.size > kMaxSigned)
                continue;
            const std::string_view bytes(reinterpret_cast<const char*>(a.bytes.data()),
                                         a.bytes.size());
            if (auto r = run(*put, {text(a.message.view()), text(a.attachment), blob(bytes),
                                    integer(static_cast<std::int64_t>(a.size)), integer(tick)});
                !r)
                return std::unexpected(r.error());
        }
    }
    std::vector<Id> evicted;
    // The body budget covers only bodies older than the cutoff that meet kNotDerived. A body
    // received exactly at the cutoff or later is neither counted nor evicted, so the table as a
    // whole may exceed the budget. Without a cutoff, or without body writes, no bodies are
    // evicted.
    if (!batch.body_writes.empty() && batch.cutoff) {
        const std::string condition =
            std::string(kNotDerived) + " AND received < " + std::to_string(*batch.cutoff);
        auto r = evict(c, "bodies", condition, body_budget);
        if (!r)
            return r;
        evicted = std::move(*r);
    }
    if (!batch.attachment_writes.empty()) {
        // The returned list is dropped because evict collects keys only for bodies.
        if (auto r = evict(c, "attachments", "1", attachment_budget); !r)
            return r;
    }
    return evicted;
}

// Writes a whole batch step by step and stops at the first error with the earlier steps already
// applied, so the caller must hold a transaction and roll it back on failure.
Result<std::vector<Id>> write_snapshot(Connection& c, const WriteBatch& batch,
                                       std::uint64_t body_budget, std::uint64_t attachment_budget,
                                       KeptStatements* kept) {
    using namespace ostrel_core::store;
    // Must come first: the rest of the batch then fills empty tables. It also empties meta, so the
    // tick starts again from 1, which is consistent because the cached rows carrying old ticks are
    // gone as well.
    if (batch.wipe) {
        for (const char* t :
             {"meta", "accounts", "folders", "sync", "folder_ids", "messages", "outgoing",
              "delivery", "server_ids", "outbox", "bodies", "attachments"})
            if (auto r = exec(c, std::string("DELETE FROM ") + t); !r)
                return std::unexpected(r.error());
    }
    // Without a structure these tables and next_local are left untouched; with one, they are
    // replaced in full rather than merged.
    if (batch.structure) {
        const Structure& s = *batch.structure;
        if (auto r = rewrite_list(c, "accounts", s.accounts); !r)
            return std::unexpected(r.error());
        if (auto r = rewrite_list(c, "folders", s.folders); !r)
            return std::unexpected(r.error());
        if (auto r = rewrite_map(c, "sync", s.sync); !r)
            return std::unexpected(r.error());
        if (auto r = rewrite_map(c, "folder_ids", s.folder_ids); !r)
            return std::unexpected(r.error());
        if (auto r = write_meta_number(c, "next_local", s.next_local); !r)
            return std::unexpected(r.error());
    }
    if (auto r = apply_changes(c, "messages", batch.message_changes); !r)
        return std::unexpected(r.error());
    if (auto r = apply_changes(c, "outgoing", batch.outgoing_changes); !r)
        return std::unexpected(r.error());
    if (auto r = apply_changes(c, "delivery", batch.delivery_changes); !r)
        return std::unexpected(r.error());
    if (auto r = apply_changes(c, "server_ids", batch.server_id_changes); !r)
        return std::unexpected(r.error());
    {
        std::optional<Statement> del_attachments;
        // Attachments of deleted messages go with them. The statement is prepared at the first
        // deletion, so batches without any skip it. Bodies are not handled here; their deletions
        // arrive through body_writes.
        for (const auto& [id, message] : batch.message_changes) {
            if (message)
                continue;
            if (!del_attachments) {
                auto st = prepare(c, "DELETE FROM attachments WHERE message = ?1");
                if (!st)
                    return std::unexpected(st.error());
                del_attachments = std::move(*st);
            }
            if (auto r = run(*del_attachments, {text(id.view())}); !r)
                return std::unexpected(r.error());
        }
    }
    // Removals run before additions, so a seq that is in both lists ends up stored with its new
    // entry.
    if (!batch.outbox_removed.empty()) {
        auto del = prepare(c, "DELETE FROM outbox WHERE seq = ?1");
        if (!del)
            return std::unexpected(del.error());
        for (std::int64_t seq : batch.outbox_removed) {
            // Sequence numbers are never negative here; one that is stops the batch with Corrupt,
            // and the caller's rollback undoes the steps before it.
            if (seq < 0)
                return corrupt();
            if (auto r = run(*del, {integer(seq)}); !r)
                return std::unexpected(r.error());
        }
    }
    if (!batch.outbox_added.empty()) {
        auto put = prepare(c, "INSERT OR REPLACE INTO outbox(seq, json) VALUES (?1, ?2)");
        if (!put)
            return std::unexpected(put.error());
        for (const auto& [seq, entry] : batch.outbox_added) {
            if (seq < 0)
                return corrupt();
            if (auto r = run(*put, {integer(seq), text(encode(entry))}); !r)
                return std::unexpected(r.error());
        }
    }
    // Runs last so that a wipe or the attachment deletions above cannot remove cache rows this
    // batch has just stored.
    return write_cache(c, batch, body_budget, attachment_budget, kept);
}

// Holds the lock for the whole write, including the compaction, so the connection and the kept
// statements are used by one writer at a time. The evicted ids reach the caller only after a
// successful commit.
Result<std::vector<Id>> Sqlite::write(const WriteBatch& batch) {
    std::lock_guard l(lock_);
    if (!connection_)
        return std::unexpected(StoreError{StoreError::Closed{}});
    auto& c = *connection_;
    Result<std::vector<Id>> evicted;
    {
        auto tx = Transaction::begin(c);
        if (!tx)
            return fail(tx.error());
        // Checked inside the transaction, so the check and the writes that rely on it see the same
        // state of the database.
        if (auto r = check_schema_locked(); !r)
            return std::unexpected(r.error());
        evicted = write_snapshot(c, batch, body_budget_, attachment_budget_, &kept_);
        if (!evicted)
            return evicted; // the transaction rolls back
        if (auto r = tx->commit(); !r)
            return fail(r.error());
    }
    // Done after the transaction's block has closed, because SQLite refuses VACUUM inside a
    // transaction. The first checkpoint moves the log into the main file; VACUUM writes the
    // rebuilt file through the log again, so a second one is needed to shrink it.
    if (batch.wipe || batch.clear) {
        // Compact the file; failures leave the write done.
        if (batch.wipe) {
            std::error_code ec;
            // The error code overload does not throw, so a file that is missing or cannot be
            // removed does not turn a committed write into a failure.
            fs::remove(set_aside_path(), ec);
        }
        (void)c.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
        (void)c.exec("VACUUM");
        (void)c.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return evicted;
}

} // namespace ostrel_jmap::persist::sqlite
