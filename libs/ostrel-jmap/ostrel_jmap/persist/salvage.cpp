// Reading what survives of a damaged mail cache.
#include "ostrel_jmap/persist/salvage.hpp"

#include "ostrel_jmap/persist/rows.hpp"
#include "ostrel_jmap/persist/sqlite.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ostrel_jmap::persist::sqlite {

namespace {

constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();

// What reading one table gave.
struct Tally {
    std::uint64_t carried = 0;   // rows that decoded
    std::uint64_t undecoded = 0; // rows that were read but do not decode
    bool skipped = false;        // some rows or pages could not be read at all
};

// Reads the rows of `table` in rowid order and hands each to `take` (its columns after the
// rowid), which says whether it decoded. A row or page that SQLite cannot read ends a pass; the
// next pass starts at the first rowid after it from which rows read again, found by seeking
// ever further ahead and then back by halves. Each pass moves past at least one rowid, and a
// seek costs the depth of the table, so a damaged table costs a few dozen seeks per damaged
// place.
template <class Take>
Tally read_past_damage(Connection& c, std::string_view table, std::string_view columns,
                       Take&& take) {
    Tally t;
    auto st = c.prepare("SELECT rowid, " + std::string(columns) + " FROM " + std::string(table) +
                        " WHERE rowid >= ?1 ORDER BY rowid");
    if (!st) {
        t.skipped = true;
        return t;
    }
    // True when reading from `from` on does not fail at its first row.
    auto readable_from = [&](std::int64_t from) {
        (void)st->reset();
        return st->bind_int64(1, from) && st->step().has_value();
    };
    std::int64_t from = kFirst;
    for (;;) {
        (void)st->reset();
        if (!st->bind_int64(1, from)) {
            t.skipped = true;
            return t;
        }
        bool failed = false;
        for (;;) {
            auto row = st->step();
            if (!row) {
                failed = true;
                break;
            }
            if (!*row)
                break;
            const std::int64_t rowid = st->column_int64(0).value_or(kLast);
            if (take(*st))
                ++t.carried;
            else
                ++t.undecoded;
            if (rowid == kLast)
                return t;
            from = rowid + 1;
        }
        if (!failed)
            return t;
        t.skipped = true;
        // Rows from `from` on fail. Find the least start after it from which they read.
        std::int64_t bad = from;
        std::int64_t good = 0;
        bool found = false;
        for (std::int64_t step = 1;;) {
            const std::int64_t at = step > kLast - bad ? kLast : bad + step;
            if (readable_from(at)) {
                good = at;
                found = true;
                break;
            }
            if (at == kLast)
                break;
            bad = at;
            step = step > kLast / 2 ? kLast : step * 2;
        }
        if (!found)
            return t;
        while (good - bad > 1) {
            const std::int64_t mid = bad + (good - bad) / 2;
            (readable_from(mid) ? good : bad) = mid;
        }
        from = good;
    }
}

// The rows of `table` as its primary-key index counts them, without reading the table itself;
// nothing when the index cannot be read.
std::optional<std::uint64_t> count_by_index(Connection& c, std::string_view table) {
    const std::string t(table);
    auto n =
        c.query_int64("SELECT COUNT(id) FROM " + t + " INDEXED BY sqlite_autoindex_" + t + "_1");
    if (!n || *n < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*n);
}

template <class T, class Row>
Tally salvage_rows(Connection& c, std::string_view table, std::vector<Row>& out) {
    return read_past_damage(c, table, "id, json", [&](const Statement& st) {
        auto id = read_text(st, 1);
        auto json = read_text(st, 2);
        std::optional<T> value;
        if (id && json)
            value = decode<T>(*json);
        if (!value)
            return false;
        out.emplace_back(Id(std::move(*id)), std::move(*value));
        return true;
    });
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

} // namespace

Salvage salvage(Connection& c, const std::function<bool(std::string_view)>& own_table) {
    using namespace ostrel_core::store;
    Salvage s;
    auto note = [&](std::string_view table, std::uint64_t rows, bool unreadable) {
        if (rows || unreadable)
            s.dropped.push_back({std::string(table), rows, unreadable});
    };
    // A table that is not exactly ours (a view, a virtual table, a column of the file's own
    // making) is not read at all.
    const auto& plain = own_table;

    Tally outbox{.skipped = true};
    if (plain("outbox"))
        outbox = read_past_damage(c, "outbox", "json", [&](const Statement& st) {
            auto seq = st.column_int64(0);
            auto json = read_text(st, 1);
            std::optional<sync::OutboxEntry> entry;
            if (seq && *seq >= 0 && json)
                entry = decode<sync::OutboxEntry>(*json);
            if (!entry)
                return false;
            s.cache.outbox.emplace_back(*seq, std::move(*entry));
            return true;
        });
    Tally outgoing{.skipped = true};
    if (plain("outgoing"))
        outgoing = salvage_rows<Draft>(c, "outgoing", s.cache.outgoing);
    Tally delivery{.skipped = true};
    if (plain("delivery"))
        delivery = salvage_rows<SendState>(c, "delivery", s.cache.delivery);
    if (plain("meta"))
        if (auto n = read_meta_number(c, "next_local"))
            s.cache.next_local = *n;
    s.cache.next_local = std::max(s.cache.next_local, highest_local_counter(s.cache));
    s.any = !s.cache.outbox.empty() || !s.cache.outgoing.empty() || !s.cache.delivery.empty();

    for (std::string_view t : {"accounts", "folders", "sync", "folder_ids", "messages",
                               "server_ids", "bodies", "attachments"}) {
        std::optional<std::int64_t> n;
        if (plain(t))
            if (auto count = c.query_int64("SELECT COUNT(*) FROM " + std::string(t)))
                n = *count;
        note(t, n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0, !n);
    }
    // Where the table's index still counts its rows, the count is exact: every row it lists
    // that was not carried.
    auto note_keyed = [&](std::string_view table, const Tally& tally) {
        const auto listed = tally.skipped && plain(table) ? count_by_index(c, table) : std::nullopt;
        if (listed && *listed >= tally.carried + tally.undecoded)
            note(table, *listed - tally.carried, false);
        else
            note(table, tally.undecoded, tally.skipped);
    };
    note_keyed("outgoing", outgoing);
    note_keyed("delivery", delivery);
    note("outbox", outbox.undecoded, outbox.skipped);
    return s;
}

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

} // namespace ostrel_jmap::persist::sqlite
