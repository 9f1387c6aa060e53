// Decoding the rows of the mail cache: all or nothing per table.
#include "ostrel_jmap/persist/message_row.hpp"
#include "ostrel_jmap/persist/rows.hpp"
#include "ostrel_jmap/persist/sqlite.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <ostrel_core/thread_name.hpp>
#include <sched.h>
#include <system_error>
#include <thread>

namespace ostrel_jmap::persist::sqlite {

using namespace ostrel_core::store;

namespace {

std::unexpected<StoreError> corrupt() {
    return std::unexpected(StoreError{StoreError::Corrupt{}});
}

Result<Statement> prepare_query(Connection& c, std::string_view sql) {
    auto st = c.prepare(sql);
    if (!st)
        return std::unexpected(content_error(st.error()));
    if (st->parameter_count() != 0)
        return std::unexpected(StoreError{
            StoreError::Sqlite{"query has parameters", ostrel_store::sqlite::kMismatch, false}});
    return std::move(*st);
}

// Steps `st`, calling `each` for every row; stops at the first error.
template <class F> Result<void> for_rows(Statement& st, F&& each) {
    for (;;) {
        auto row = st.step();
        if (!row)
            return std::unexpected(content_error(row.error()));
        if (!*row)
            return {};
        if (auto r = each(); !r)
            return r;
    }
}

template <class T> Result<std::vector<T>> load_list(Connection& c, std::string_view sql) {
    auto st = prepare_query(c, sql);
    if (!st)
        return std::unexpected(st.error());
    std::vector<T> out;
    auto r = for_rows(*st, [&]() -> Result<void> {
        auto json = read_text(*st, 0);
        if (!json)
            return std::unexpected(json.error());
        auto record = decode<T>(*json);
        if (!record)
            return corrupt();
        out.push_back(std::move(*record));
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return out;
}

// Rows (id, json) of a statement, the json decoded by `read`.
template <class V, class F>
Result<std::vector<std::pair<Id, V>>> load_pairs(Statement& st, F&& read) {
    std::vector<std::pair<Id, V>> out;
    auto r = for_rows(st, [&]() -> Result<void> {
        auto id = read_text(st, 0);
        if (!id)
            return std::unexpected(id.error());
        auto json = read_text(st, 1);
        if (!json)
            return std::unexpected(json.error());
        std::optional<V> value = read(*json);
        if (!value)
            return corrupt();
        out.emplace_back(Id(std::move(*id)), std::move(*value));
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return out;
}

template <class V>
Result<std::vector<std::pair<Id, V>>> load_map(Connection& c, std::string_view table) {
    auto st = prepare_query(c, "SELECT id, json FROM " + std::string(table));
    if (!st)
        return std::unexpected(st.error());
    return load_pairs<V>(*st, [](std::string_view json) { return decode<V>(json); });
}

Result<std::vector<std::pair<Id, Id>>> load_id_map(Connection& c, std::string_view table) {
    auto st = prepare_query(c, "SELECT id, json FROM " + std::string(table));
    if (!st)
        return std::unexpected(st.error());
    return load_pairs<Id>(*st, [](std::string_view json) { return model::parse_json_text(json); });
}

template <class K, class V> std::map<K, V> to_map(std::vector<std::pair<K, V>>&& pairs) {
    std::map<K, V> m;
    for (auto& [k, v] : pairs)
        m.insert_or_assign(std::move(k), std::move(v));
    return m;
}

} // namespace

Result<std::vector<Id>> query_ids(Connection& c, std::string_view query) {
    auto st = prepare_query(c, query);
    if (!st)
        return std::unexpected(st.error());
    std::vector<Id> out;
    auto r = for_rows(*st, [&]() -> Result<void> {
        auto id = read_text(*st, 0);
        if (!id)
            return std::unexpected(id.error());
        out.emplace_back(std::move(*id));
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return out;
}

Result<std::vector<Account>> load_accounts(Connection& c) {
    return load_list<Account>(c, "SELECT json FROM accounts ORDER BY position");
}

Result<std::vector<model::FolderEntry>> load_folders(Connection& c) {
    return load_list<model::FolderEntry>(c, "SELECT json FROM folders ORDER BY position");
}

namespace {

constexpr std::size_t kMaxDecodeThreads = 4;
// Rows handed to a decode thread at a time, and how many such chunks may wait: enough to keep
// the threads busy, little enough that the texts read ahead stay small.
constexpr std::size_t kChunkRows = 512;
constexpr std::size_t kChunksPerThread = 4;
// Towards the last row the chunks get smaller, down to this, so that the rows read last are
// decoded on every thread at once instead of one chunk's worth on a single thread while this
// one waits.
constexpr std::size_t kLastChunkRows = 16;

// The error of the failing row `at` (0-based, in the order of `sql`) read again on its own.
StoreError row_error(Connection& c, std::string_view sql, std::size_t at) {
    auto st = prepare_query(c, sql);
    if (!st)
        return st.error();
    for (std::size_t i = 0;; ++i) {
        auto row = st->step();
        if (!row)
            return content_error(row.error());
        if (!*row)
            return corrupt().error();
        if (i == at) {
            if (auto text = read_text(*st, 0); !text)
                return text.error();
            return corrupt().error();
        }
    }
}

// The message rows in row order, read on this thread and decoded on `threads` others. Each
// decode thread makes the records of the chunks it takes in that chunk's own list; whichever
// thread finishes the chunk whose turn it is moves its records, and those of the finished
// chunks after it, to the end of the caller's list. The list is thus put together while the
// rows are still being read, not by this thread after the last one.
class ParallelRows {
public:
    // The decode threads append to `out` until `finish`; nothing else may touch it meanwhile.
    // With room for every row reserved, it is never moved while they do.
    // `expected`: the rows to come, by which the last chunks are cut smaller.
    ParallelRows(std::size_t threads, std::vector<Message>& out, std::size_t expected,
                 RowIntake* intake)
        : out_(out), intake_(intake), expected_(expected) {
        // Made here, so that the decode threads need no large block: one would have their
        // allocator first sort out every small block freed since.
        chunk_.ends.reserve(kChunkRows);
        chunk_.records.reserve(kChunkRows);
        decoded_.reserve(2 * kChunksPerThread * threads);
        spare_.reserve(2 * kChunksPerThread * threads);
        // Before the decode threads, which look at it to know who tells the intake.
        if (intake_) {
            try {
                intake_thread_ = std::thread([this] {
                    ostrel_core::thread_name::set("ostrel-msg-take");
                    tell_intake();
                });
            } catch (const std::system_error&) {
                // the thread that places the rows tells the intake itself
            }
        }
        for (std::size_t i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] {
                    ostrel_core::thread_name::set("ostrel-msg-load");
                    work();
                });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~ParallelRows() { join(); }
    ParallelRows(const ParallelRows&) = delete;
    ParallelRows& operator=(const ParallelRows&) = delete;

    bool running() const { return !threads_.empty(); }

    // Row `at` with its text; rows come in order from 0 on.
    void add(std::size_t at, std::string_view json) {
        if (chunk_.ends.empty()) {
            chunk_.first = at;
            const std::size_t left = expected_ > at ? expected_ - at : 0;
            chunk_rows_ = std::clamp(left / (2 * threads_.size()), kLastChunkRows, kChunkRows);
        }
        chunk_.text.append(json);
        chunk_.ends.push_back(chunk_.text.size());
        if (chunk_.ends.size() == chunk_rows_)
            send();
    }

    // Waits for every row sent, their records then at the end of the list in row order; the
    // first row that did not decode, if any (and then the list holds only some of the rows).
    std::optional<std::size_t> finish() {
        if (!chunk_.ends.empty())
            send();
        join();
        return failed_;
    }

private:
    // Rows from `first` on: their texts one after another, where each ends, and once decoded
    // their records. A chunk is used again once its records were moved on: its buffers are
    // made on the reading thread, and the decode threads, which make the records' strings,
    // need to make no large buffer of their own.
    struct Chunk {
        std::size_t first = 0;
        std::string text;
        std::vector<std::size_t> ends;
        std::vector<Message> records;
    };

    void join() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        work_cv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        if (intake_thread_.joinable()) {
            {
                std::lock_guard lock(intake_mutex_);
                placing_done_ = true;
            }
            intake_cv_.notify_one();
            intake_thread_.join();
        }
    }

    // Tells the intake of the rows in `out_` as they come, on one thread: what it builds then
    // stays in one core's cache, instead of passing to whichever decode thread places rows.
    void tell_intake() {
        Message* const rows = out_.data(); // reserved for every row: it does not move
        std::size_t told = 0;
        for (;;) {
            std::unique_lock lock(intake_mutex_);
            intake_cv_.wait(lock, [&] { return placed_ > told || placing_done_; });
            const std::size_t upto = placed_;
            lock.unlock();
            if (upto == told)
                return;
            intake_->placed(std::span<const Message>(rows + told, upto - told), told);
            told = upto;
        }
    }

    void send() {
        std::unique_lock lock(mutex_);
        room_cv_.wait(lock, [&] { return queue_.size() < kChunksPerThread * threads_.size(); });
        const std::size_t used = chunk_.text.size();
        queue_.push_back(std::move(chunk_));
        // A chunk the threads are done with keeps its buffers; a new one starts as large as the
        // last, so that the texts are copied once instead of again each time a buffer grows.
        if (!spare_.empty()) {
            chunk_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            chunk_ = Chunk{};
        }
        lock.unlock();
        work_cv_.notify_one();
        if (chunk_.text.capacity() < used)
            chunk_.text.reserve(used);
        chunk_.ends.reserve(kChunkRows);
        chunk_.records.reserve(kChunkRows);
    }

    void work() {
        MessageRows rows(folders_);
        for (;;) {
            std::unique_lock lock(mutex_);
            work_cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Chunk chunk = std::move(queue_.front());
            queue_.pop_front();
            const bool skip = failed_ && *failed_ < chunk.first;
            lock.unlock();
            room_cv_.notify_one();
            if (!skip && decode(chunk, rows))
                hand_over(std::move(chunk));
        }
    }

    // The records of `chunk`; false when a row does not decode.
    bool decode(Chunk& chunk, MessageRows& rows) {
        chunk.records.reserve(chunk.ends.size());
        std::size_t begin = 0;
        for (std::size_t k = 0; k < chunk.ends.size(); ++k) {
            const std::string_view json(chunk.text.data() + begin, chunk.ends[k] - begin);
            begin = chunk.ends[k];
            if (!rows.read(json, chunk.records.emplace_back())) {
                std::lock_guard lock(mutex_);
                if (!failed_ || chunk.first + k < *failed_)
                    failed_ = chunk.first + k;
                return false;
            }
        }
        return true;
    }

    // Leaves a decoded chunk to be put in order; moves the records of every chunk whose turn
    // has come to the list, unless another thread is doing so.
    void hand_over(Chunk&& chunk) {
        std::unique_lock lock(mutex_);
        decoded_.push_back(std::move(chunk));
        if (appending_)
            return; // that thread takes this chunk too when its turn comes
        appending_ = true;
        for (;;) {
            const auto next = std::ranges::find(decoded_, next_, &Chunk::first);
            if (next == decoded_.end())
                break;
            Chunk taken = std::move(*next);
            *next = std::move(decoded_.back());
            decoded_.pop_back();
            lock.unlock();
            out_.insert(out_.end(), std::make_move_iterator(taken.records.begin()),
                        std::make_move_iterator(taken.records.end()));
            const std::size_t n = taken.records.size();
            if (intake_thread_.joinable()) {
                {
                    std::lock_guard lock_placed(intake_mutex_);
                    placed_ = next_ + n;
                }
                intake_cv_.notify_one();
            } else if (intake_) {
                intake_->placed(std::span(out_).subspan(next_, n), next_);
            }
            taken.text.clear();
            taken.ends.clear();
            taken.records.clear();
            lock.lock();
            next_ += n;
            spare_.push_back(std::move(taken));
        }
        appending_ = false;
    }

    std::vector<Message>& out_; // appended to by one decode thread at a time
    RowIntake* intake_;         // told on `intake_thread_`, else by that thread
    std::thread intake_thread_;
    std::mutex intake_mutex_;
    std::condition_variable intake_cv_;
    std::size_t placed_ = 0; // rows in `out_`, for the intake
    bool placing_done_ = false;
    FolderIds folders_;
    std::size_t expected_;
    Chunk chunk_;                         // filled by the reading thread only
    std::size_t chunk_rows_ = kChunkRows; // where `chunk_` is sent
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::condition_variable room_cv_;
    std::deque<Chunk> queue_;
    std::vector<Chunk> spare_;
    std::vector<Chunk> decoded_; // decoded, waiting for their turn
    std::size_t next_ = 0;       // the first row not yet in `out_`
    bool appending_ = false;     // a decode thread is moving records to `out_`
    bool closed_ = false;
    std::optional<std::size_t> failed_;
};

} // namespace

std::size_t decode_threads() {
    return std::min(ostrel_core::thread_name::usable_cores(), kMaxDecodeThreads);
}

Result<std::vector<Message>> load_messages(Connection& c, std::size_t threads, RowIntake* intake,
                                           const std::vector<Account>& accounts,
                                           const std::vector<model::FolderEntry>& folders) {
    constexpr std::string_view kSql = "SELECT json FROM messages";
    auto st = prepare_query(c, kSql);
    if (!st)
        return std::unexpected(st.error());
    std::vector<Message> out;
    // Counting first costs a walk over the table's pages, far less than growing a large list
    // step by step.
    std::size_t count = 0;
    if (auto n = c.query_int64("SELECT count(*) FROM messages"); n && *n > 0)
        count = static_cast<std::size_t>(*n);
    out.reserve(count);
    if (intake) {
        intake->start(accounts, folders, count);
    }
    // The rows the intake was told of.
    std::size_t told = 0;
    if (threads > 1 && count > kChunkRows) {
        // Rows beyond the count (none within the read transaction) are read below like the
        // others.
        ParallelRows pool(threads, out, count, intake);
        if (pool.running()) {
            std::size_t at = 0;
            std::optional<std::size_t> failed;
            std::optional<StoreError> error;
            while (at < count) {
                auto row = st->step();
                if (!row) {
                    error = content_error(row.error());
                    break;
                }
                if (!*row)
                    break;
                auto json = st->column_text_view(0);
                if (!json) {
                    failed = at;
                    break;
                }
                pool.add(at++, *json);
            }
            // The first row that fails decides, as when the rows are read one after another.
            if (const auto bad = pool.finish(); bad && (!failed || *bad < *failed))
                failed = bad;
            if (failed)
                return std::unexpected(row_error(c, kSql, *failed));
            if (error)
                return std::unexpected(*error);
            told = out.size();
            if (at < count)
                return out;
        }
    }
    MessageRows rows;
    auto r = for_rows(*st, [&]() -> Result<void> {
        // Read in SQLite's buffer: the decoder checks UTF-8 as it parses, so only a row that
        // does not decode is looked at again, for the error a text column gives.
        auto json = st->column_text_view(0);
        if (!json || !rows.read(*json, out.emplace_back())) {
            out.pop_back();
            if (auto text = read_text(*st, 0); !text)
                return std::unexpected(text.error());
            return corrupt();
        }
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    // Here the list no longer grows, so that the rows stay where the intake is told.
    if (intake && told < out.size()) {
        intake->placed(std::span(out).subspan(told), told);
    }
    return out;
}

Result<std::vector<std::pair<Id, sync::SyncProgress>>> load_sync(Connection& c) {
    return load_map<sync::SyncProgress>(c, "sync");
}

Result<std::vector<std::pair<Id, Id>>> load_folder_ids(Connection& c) {
    return load_id_map(c, "folder_ids");
}

Result<std::vector<std::pair<Id, Id>>> load_server_ids(Connection& c) {
    return load_id_map(c, "server_ids");
}

Result<std::vector<std::pair<Id, Draft>>> load_outgoing(Connection& c) {
    return load_map<Draft>(c, "outgoing");
}

Result<std::vector<std::pair<Id, SendState>>> load_delivery(Connection& c) {
    return load_map<SendState>(c, "delivery");
}

Result<std::vector<std::pair<std::int64_t, sync::OutboxEntry>>> load_outbox(Connection& c) {
    auto st = prepare_query(c, "SELECT seq, json FROM outbox ORDER BY seq");
    if (!st)
        return std::unexpected(st.error());
    std::vector<std::pair<std::int64_t, sync::OutboxEntry>> out;
    auto r = for_rows(*st, [&]() -> Result<void> {
        auto seq = st->column_int64(0);
        if (!seq)
            return std::unexpected(content_error(seq.error()));
        if (*seq < 0)
            return corrupt();
        auto json = read_text(*st, 1);
        if (!json)
            return std::unexpected(json.error());
        auto entry = decode<sync::OutboxEntry>(*json);
        if (!entry)
            return corrupt();
        out.emplace_back(*seq, std::move(*entry));
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return out;
}

Result<std::vector<std::pair<Id, MessageBody>>> load_derived_bodies(Connection& c) {
    auto st = prepare_query(c, "SELECT id, json FROM bodies WHERE NOT (" +
                                   std::string(kNotDerived) + ")");
    if (!st)
        return std::unexpected(st.error());
    return load_pairs<MessageBody>(*st,
                                   [](std::string_view json) { return decode<MessageBody>(json); });
}

Result<LoadedCache> load_all(Connection& c, std::size_t threads, RowIntake* intake) {
    LoadedCache out;
    auto outbox = load_outbox(c);
    if (!outbox)
        return std::unexpected(outbox.error());
    out.outbox = std::move(*outbox);
    auto accounts = load_accounts(c);
    if (!accounts)
        return std::unexpected(accounts.error());
    out.accounts = std::move(*accounts);
    auto folders = load_folders(c);
    if (!folders)
        return std::unexpected(folders.error());
    out.folders = std::move(*folders);
    auto sync_states = load_sync(c);
    if (!sync_states)
        return std::unexpected(sync_states.error());
    out.sync = to_map(std::move(*sync_states));
    auto folder_ids = load_folder_ids(c);
    if (!folder_ids)
        return std::unexpected(folder_ids.error());
    out.folder_ids = to_map(std::move(*folder_ids));
    auto next_local = read_meta_number(c, "next_local");
    if (!next_local)
        return std::unexpected(next_local.error());
    out.next_local = *next_local;
    auto messages = load_messages(c, threads, intake, out.accounts, out.folders);
    if (!messages)
        return std::unexpected(messages.error());
    out.messages = std::move(*messages);
    auto servable =
        query_ids(c, "SELECT id FROM bodies WHERE stale = 0 AND " + std::string(kNotDerived));
    if (!servable)
        return std::unexpected(servable.error());
    out.body_ids = std::move(*servable);
    auto stale = query_ids(c, "SELECT id FROM bodies WHERE stale = 1");
    if (!stale)
        return std::unexpected(stale.error());
    out.stale_body_ids = std::move(*stale);
    auto derived = load_derived_bodies(c);
    if (!derived)
        return std::unexpected(derived.error());
    out.derived_bodies = std::move(*derived);
    auto outgoing = load_outgoing(c);
    if (!outgoing)
        return std::unexpected(outgoing.error());
    out.outgoing = std::move(*outgoing);
    auto delivery = load_delivery(c);
    if (!delivery)
        return std::unexpected(delivery.error());
    out.delivery = std::move(*delivery);
    auto server_ids = load_server_ids(c);
    if (!server_ids)
        return std::unexpected(server_ids.error());
    out.server_ids = std::move(*server_ids);
    return out;
}

} // namespace ostrel_jmap::persist::sqlite
