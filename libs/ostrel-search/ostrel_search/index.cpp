/*
 * Keeps an on-disk Xapian index in step with a message source and answers searches on it. Changes
 * arrive as jobs in a queue; one worker thread takes them, updates the database and commits in
 * groups, by count or by time. That thread alone uses the writable database and the table of known
 * messages, while the queue is shared under a mutex and the counters are atomics. Searches open
 * the directory themselves and so see the last commit. open() has to come first, and releasing the
 * last worker handle stops the thread.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_search/index.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <xapian.h>

namespace ostrel_search {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel_core::store::Message;
using ostrel_core::store::MessageId;

namespace {

constexpr std::string_view schema_file = "ostrel-schema.json";
constexpr std::string_view schema_text = R"({"version":1})";
constexpr std::string_view layout_key = "ostrel-layout";
// A commit is due after this many changes, or `commit_delay` after the first uncommitted one. A
// sync checks this after each batch, so four batches of 250 changed messages reach the count if
// the delay has not passed before.
constexpr std::size_t commit_every = 1000;
constexpr std::size_t sync_batch = 250;
constexpr auto commit_delay = std::chrono::milliseconds(500);

// What the worker remembers of an indexed message, so that it can judge a change without reading
// the document: the record_hash it was indexed with and whether a body went in.
struct Known {
    std::uint64_t hash = 0;
    bool has_body = false;
};
using Table = std::unordered_map<std::string, Known>;

OpenError io_error(std::string message) {
    return {OpenError::Kind::Io, std::move(message)};
}

// Parsing with exceptions off returns a discarded value for broken JSON, so bad text gives false
// instead of a throw. {"version":1} passes, while a version of "1", 1.0 or 2 makes open() rebuild
// the index.
bool schema_file_good(const fs::path& dir) {
    std::ifstream in(dir / schema_file, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("version")) {
        return false;
    }
    const auto& version = json["version"];
    return version.is_number_unsigned() && version.get<std::uint64_t>() == 1;
}

// The rebuild deletes recursively: only a real directory named "*.suche" is ever removed.
std::expected<void, OpenError> remove_index_dir(const fs::path& dir) {
    std::error_code ec;
    // symlink_status looks at the name itself, so a link to a directory is refused below instead
    // of followed. A missing directory counts as success.
    const auto st = fs::symlink_status(dir, ec);
    if (ec || st.type() == fs::file_type::not_found) {
        return {};
    }
    if (st.type() != fs::file_type::directory || !dir.filename().string().ends_with(".suche")) {
        return std::unexpected(
            io_error(fmt::format("{}: not an index directory, left as it is", dir.string())));
    }
    fs::remove_all(dir, ec);
    if (ec) {
        return std::unexpected(io_error(fmt::format("{}: {}", dir.string(), ec.message())));
    }
    return {};
}

std::expected<void, OpenError> create_index_dir(const fs::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        fs::create_directories(dir.parent_path(), ec);
    }
    // The mode is given at creation, so the directory is at no moment open to other users. EEXIST
    // is let through, and the check below decides whether what is there is a directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(io_error(fmt::format("{}: {}", dir.string(), std::strerror(errno))));
    }
    const auto st = fs::symlink_status(dir, ec);
    if (ec || st.type() != fs::file_type::directory) {
        return std::unexpected(
            io_error(fmt::format("{}: not an index directory, left as it is", dir.string())));
    }
    ::chmod(dir.c_str(), 0700);
    return {};
}

// Xapian creates its files under the umask; the index holds mail text, so they become 0600.
void make_files_private(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file(ec)) {
            ::chmod(entry.path().c_str(), 0600);
        }
    }
}

std::expected<void, OpenError> write_schema_file(const fs::path& dir) {
    // The text goes to a temporary file that takes the target's name by rename, so a reader finds
    // either the old file or the whole new one.
    const fs::path target = dir / schema_file;
    const fs::path tmp = target.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(io_error(fmt::format("{}: {}", tmp.string(), std::strerror(errno))));
    }
    const bool written = ::write(fd, schema_text.data(), schema_text.size()) ==
                         static_cast<ssize_t>(schema_text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), target.c_str()) != 0) {
        const std::string error = std::strerror(errno);
        ::unlink(tmp.c_str());
        return std::unexpected(io_error(fmt::format("{}: {}", target.string(), error)));
    }
    return {};
}

Table read_table(const Xapian::Database& db, const schema::Fields& f) {
    const auto slot = [](schema::FieldHandle h) {
        return static_cast<Xapian::valueno>(schema::field_def(h).slot);
    };
    // Each slot is a stream of its own, so hash and body flag are first joined by docid and then
    // filed under the message id.
    std::unordered_map<Xapian::docid, Known> by_doc;
    for (auto it = db.valuestream_begin(slot(f.hash)); it != db.valuestream_end(slot(f.hash));
         ++it) {
        // A value of the wrong length becomes 0, which will normally differ from the fresh record
        // hash, so the next sync indexes that message again.
        by_doc[it.get_docid()].hash = document::decode_u64(*it).value_or(0);
    }
    for (auto it = db.valuestream_begin(slot(f.has_body));
         it != db.valuestream_end(slot(f.has_body)); ++it) {
        by_doc[it.get_docid()].has_body = *it == "1";
    }
    Table table;
    for (auto it = db.valuestream_begin(slot(f.id)); it != db.valuestream_end(slot(f.id)); ++it) {
        if (!(*it).empty()) {
            table[*it] = by_doc[it.get_docid()];
        }
    }
    return table;
}

} // namespace

// State shared by the index handle and the worker thread. `cancel` is kept apart from `stop` so
// that long loops can poll it without taking the mutex.
struct SearchIndex::Shared {
    fs::path dir;
    schema::Fields fields;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<IndexJob> queue; // under mutex
    bool stop = false;           // under mutex
    std::atomic<bool> cancel{false};
    // Set in open() and after a successful commit, so pending changes are not counted in it.
    std::atomic<std::uint64_t> documents{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> commits{0};
};

namespace {

// table_ follows the documents in db_, uncommitted ones included. pending_ counts the changes
// since the last commit, and timer_ starts with the first of them, or anew after a failed commit.
class Worker {
public:
    Worker(std::shared_ptr<SearchIndex::Shared> shared, Xapian::WritableDatabase db, Table table)
        : s_(std::move(shared)), db_(std::move(db)), table_(std::move(table)) {}

    void run() {
        ostrel_core::thread_name::set("ostrel-search-index");
        std::unique_lock lock(s_->mutex);
        while (!s_->stop) {
            // The conditions are tested again after each wake-up, since it may be spurious or
            // announce a job that must still wait for a source.
            while (!s_->stop && !job_ready() && !timer_due()) {
                if (timer_) {
                    s_->wake.wait_until(lock, *timer_ + commit_delay);
                } else {
                    s_->wake.wait(lock);
                }
            }
            if (s_->stop) {
                break;
            }
            std::vector<IndexJob> taken;
            if (job_ready()) {
                // Taking the whole queue at once lets the lock go, so callers can enqueue while
                // the jobs run.
                taken.swap(s_->queue);
            }
            lock.unlock();
            for (IndexJob& job : taken) {
                // Once the index is being released, jobs not yet begun are dropped.
                if (s_->cancel) {
                    break;
                }
                process(job);
                commit_rule();
            }
            if (pending_ >= commit_every) {
                // After jobs, a timer that is not yet due is left running, so that more changes
                // can join the same commit. If no job was taken, the timer was what ended the
                // wait.
                commit();
            } else if (!(timer_ && !timer_due() && !taken.empty())) {
                commit_or_stop_timer();
            }
            lock.lock();
        }
        lock.unlock();
        // Without this, changes made less than the delay before closing would be lost.
        if (pending_ > 0) {
            commit();
        }
    }

private:
    // Until a source is attached, jobs stay in the queue. The arrival of an AttachSource job
    // releases them all, and those ahead of it run first, still without a source.
    bool job_ready() const {
        if (s_->queue.empty()) {
            return false;
        }
        if (source_) {
            return true;
        }
        return std::any_of(s_->queue.begin(), s_->queue.end(), [](const IndexJob& j) {
            return std::holds_alternative<IndexJob::AttachSource>(j.job);
        });
    }
    bool timer_due() const { return timer_ && Clock::now() - *timer_ >= commit_delay; }

    void commit_rule() {
        if (pending_ >= commit_every) {
            commit();
        } else if (timer_due()) {
            commit_or_stop_timer();
        }
    }
    void commit_or_stop_timer() {
        if (pending_ > 0) {
            commit();
        } else {
            // A timer left running with nothing pending would stay due and keep run() from
            // waiting.
            timer_.reset();
        }
    }

    // A failed commit is not counted: pending and the timer stay (the timer starts over, so a
    // failing disk is tried once per delay, not in a busy loop) and `documents` keeps its last
    // committed value. Xapian drops the uncommitted changes with a failed commit and may close
    // the database, so the next commit point opens it again at its last commit and takes what
    // was lost from the source once more.
    void commit() {
        if (broken_) {
            recover();
            return;
        }
        try {
            db_.commit();
        } catch (const Xapian::Error&) {
            broken_ = true;
            timer_ = Clock::now();
            return;
        }
        // A commit can create files, so the permissions are set after each one.
        make_files_private(s_->dir);
        ++s_->commits;
        pending_ = 0;
        timer_.reset();
        s_->documents = table_.size();
    }

    // Opens the database again at its last commit and synchronises with the source, which
    // indexes every change the failed commit lost; on failure the next commit point tries again.
    void recover() {
        try {
            // The old handle holds the write lock, so it must be closed before the directory can
            // be opened for writing again.
            db_.close();
            db_ = Xapian::WritableDatabase(s_->dir.string(), Xapian::DB_OPEN);
            // The table has to go back to the committed state too: with the newer hashes, the lost
            // changes would look already indexed and full_sync would skip them.
            table_ = read_table(db_, s_->fields);
        } catch (const Xapian::Error&) {
            timer_ = Clock::now();
            return;
        }
        // Cleared before full_sync, whose own commits would otherwise lead straight back into
        // recover().
        broken_ = false;
        pending_ = 0;
        timer_.reset();
        if (source_) {
            full_sync();
        }
    }

    // Later changes do not move the timer, so a steady flow of them cannot put the commit off.
    void changed() {
        ++pending_;
        if (!timer_) {
            timer_ = Clock::now();
        }
    }

    // Replaces the whole document that carries this id term, or adds one. On an error the table
    // keeps its old entry, so a changed record still differs from it at the next sync.
    void index(const Message& m, const std::optional<document::BodyText>& body) {
        try {
            db_.replace_document(schema::id_term(m.id.view()),
                                 document::build_document(s_->fields, m, body));
        } catch (const Xapian::Error&) {
            return;
        }
        table_[std::string(m.id.view())] = Known{document::record_hash(m), body.has_value()};
        changed();
    }

    // `id` is used again after the erase, so it must not refer to the key inside the table; the
    // callers pass copies.
    void remove(const std::string& id) {
        table_.erase(id);
        try {
            db_.delete_document(schema::id_term(id));
        } catch (const Xapian::Error&) {
        }
        changed();
    }

    // body_of and record_of use source_ without a check, so the paths that lead to them test it
    // first.
    std::optional<document::BodyText> body_of(const MessageId& id) {
        if (auto body = source_->body(id)) {
            return document::body_text(*body);
        }
        return std::nullopt;
    }

    std::optional<Message> record_of(const MessageId& id) {
        auto found = source_->messages({id});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    }

    void process(IndexJob& job) {
        std::visit([this](auto& j) { apply(j); }, job.job);
    }

    void apply(IndexJob::Upsert& j) {
        for (const Message& m : j.messages) {
            const auto known = table_.find(std::string(m.id.view()));
            // An equal hash means no indexed part of the record changed, so nothing is written and
            // no commit becomes due.
            if (known != table_.end() && known->second.hash == document::record_hash(m)) {
                continue;
            }
            std::optional<document::BodyText> body;
            // index() replaces the document whole, so a mere change of the unread flag would drop
            // the body's words unless the body is fetched again. A message not yet in the table is
            // indexed without its body, which a Body job or a sync adds.
            if (known != table_.end() && known->second.has_body && source_) {
                body = body_of(m.id);
            }
            index(m, body);
        }
    }
    void apply(IndexJob::Remove& j) {
        for (const MessageId& id : j.ids) {
            if (table_.contains(std::string(id.view()))) {
                remove(std::string(id.view()));
            }
        }
    }
    void apply(IndexJob::Body& j) {
        // The job brings the body but not the record, and a document needs both, so a source is
        // required. The hash is not compared here because it does not cover the body.
        if (!source_) {
            return;
        }
        if (auto m = record_of(j.id)) {
            index(*m, j.body);
        }
    }
    void apply(IndexJob::BodyRemoved& j) {
        const auto known = table_.find(std::string(j.id.view()));
        if (known == table_.end() || !known->second.has_body || !source_) {
            return;
        }
        if (auto m = record_of(j.id)) {
            index(*m, std::nullopt);
        }
    }
    void apply(IndexJob::Reset&) {
        try {
            // The empty term lists every document. The ids are copied first so that deleting does
            // not disturb the list being read.
            std::vector<Xapian::docid> all(db_.postlist_begin(""), db_.postlist_end(""));
            for (const Xapian::docid id : all) {
                db_.delete_document(id);
            }
        } catch (const Xapian::Error&) {
        }
        // With an empty table, the sync below takes every message for a new one and indexes it
        // again, with its body if it has one.
        table_.clear();
        changed();
        // Committed before the sync begins, so that searches stop finding the old documents
        // without waiting for the new ones.
        commit();
        if (source_) {
            full_sync();
        }
    }
    void apply(IndexJob::AttachSource& j) {
        source_ = std::move(j.source);
        if (source_) {
            full_sync();
        }
    }

    // Makes the index match the source: first drops the ids the source lacks, then goes through
    // its messages in batches and writes those whose record changed or whose body came or went.
    // Needs source_ to be set.
    void full_sync() {
        const std::vector<MessageId> ids = source_->message_ids();
        // The keys are views into `ids`, so that list must stay unchanged while `present` is in
        // use.
        std::unordered_map<std::string_view, bool> present;
        for (const MessageId& id : ids) {
            present.emplace(id.view(), true);
        }
        // Collected first, because remove() erases from table_ and would invalidate the iteration
        // over it.
        std::vector<std::string> gone;
        for (const auto& [id, known] : table_) {
            if (!present.contains(id)) {
                gone.push_back(id);
            }
        }
        for (const std::string& id : gone) {
            remove(id);
        }
        // status() reports progress while `total` is not zero, so a sync of an empty source shows
        // none.
        s_->total = ids.size();
        s_->done = 0;
        for (std::size_t first = 0; first < ids.size(); first += sync_batch) {
            if (s_->cancel) {
                break;
            }
            const auto started = Clock::now();
            // With 600 messages the batches end at 250, 500 and 600.
            const std::size_t end = std::min(ids.size(), first + sync_batch);
            const std::vector<MessageId> batch(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                               ids.begin() + static_cast<std::ptrdiff_t>(end));
            bool indexed = false;
            for (const Message& m : source_->messages(batch)) {
                const auto known = table_.find(std::string(m.id.view()));
                const std::uint64_t hash = document::record_hash(m);
                const bool same = known != table_.end() && known->second.hash == hash;
                if (same && known->second.has_body) {
                    // A body removed while no source was attached (or the index was closed)
                    // left its words behind: only the removal job would have taken them out.
                    if (!source_->body(m.id)) {
                        index(m, std::nullopt);
                        indexed = true;
                    }
                    continue;
                }
                // Reached for a new or changed record, and for an unchanged one that was indexed
                // without a body. The latter is written again only if the source has a body for it
                // by now.
                std::optional<document::BodyText> body = body_of(m.id);
                if (!same || body) {
                    index(m, body);
                    indexed = true;
                }
            }
            s_->done = std::min<std::uint64_t>(end, ids.size());
            commit_rule();
            if (indexed) {
                // Indexing takes at most about half the time; releasing the index ends the pause.
                std::unique_lock lock(s_->mutex);
                // A batch that took 80 ms is followed by a wait of up to 80 ms. New jobs wake this
                // thread as well, but the predicate sends it back to sleep unless `cancel` is set.
                s_->wake.wait_for(lock, Clock::now() - started,
                                  [this] { return s_->cancel.load(); });
            }
        }
        // The rest of a sync is committed at once instead of waiting for the delay.
        if (pending_ > 0) {
            commit();
        } else {
            timer_.reset();
        }
        s_->total = 0;
        s_->done = 0;
    }

    std::shared_ptr<SearchIndex::Shared> s_;
    Xapian::WritableDatabase db_;
    Table table_;
    std::shared_ptr<MessageSource> source_;
    std::size_t pending_ = 0;
    std::optional<Clock::time_point> timer_;
    bool broken_ = false; // the last commit failed: `db_` holds none of the pending changes
};

} // namespace

// Owns the thread: the destructor tells the worker to end and waits until it has. The Worker holds
// Shared and not this handle, so the running thread cannot keep the handle alive.
struct SearchIndex::WorkerHandle {
    std::shared_ptr<Shared> shared;
    std::mutex mutex;
    std::thread thread; // under mutex

    ~WorkerHandle() {
        // Set before the mutex is taken: a worker that found it false while holding the mutex is
        // already waiting when notify_all comes, so it cannot miss the signal.
        shared->cancel = true;
        {
            std::lock_guard lock(shared->mutex);
            shared->stop = true;
        }
        shared->wake.notify_all();
        std::thread t;
        {
            std::lock_guard lock(mutex);
            t = std::move(thread);
        }
        if (t.joinable()) {
            t.join();
        }
    }
};

// Places the index beside the store file: mail/inbox.db gives mail/inbox.suche. The ending
// matters, because remove_index_dir refuses a directory with another one.
fs::path mailbox_dir_name(const fs::path& store_file) {
    const std::string stem = ostrel_core::text::encode_utf8(
        ostrel_core::text::decode_utf8_lossy(store_file.filename().stem().string()));
    return store_file.parent_path() / ((stem.empty() ? std::string("postfach") : stem) + ".suche");
}

// Opens the index in `dir`, or creates an empty one there, and starts the worker. A bad schema
// file, a missing or unreadable database and a different layout all lead to a rebuild; the content
// comes back with the sync that attach_source() starts.
std::expected<SearchIndex, OpenError> SearchIndex::open(const fs::path& dir) {
    const bool good_schema = schema_file_good(dir);
    const schema::BuiltSchema built = schema::build_schema();
    const std::string layout = built.schema.layout();
    std::error_code ec;
    if (const auto st = fs::symlink_status(dir, ec);
        !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::directory) {
        return std::unexpected(
            io_error(fmt::format("{}: not an index directory, left as it is", dir.string())));
    }
    if (!good_schema) {
        if (auto removed = remove_index_dir(dir); !removed) {
            return std::unexpected(removed.error());
        }
    }
    if (auto created = create_index_dir(dir); !created) {
        return std::unexpected(created.error());
    }

    std::optional<Xapian::WritableDatabase> db;
    // Xapian's glass backend marks its database directory with this file; without it there is
    // nothing to open.
    if (fs::exists(dir / "iamglass", ec)) {
        try {
            Xapian::WritableDatabase existing(dir.string(), Xapian::DB_OPEN);
            // If the layout differs, `existing` is closed at the end of this block, which frees
            // the write lock before the directory is removed below.
            if (existing.get_metadata(std::string(layout_key)) == layout) {
                db = std::move(existing);
            }
        } catch (const Xapian::DatabaseLockError& e) {
            // Another handle holds the index: that is a failure, not a reason to rebuild.
            return std::unexpected(OpenError{OpenError::Kind::Engine, e.get_description()});
        } catch (const Xapian::Error&) {
        }
    }
    if (!db) {
        if (auto removed = remove_index_dir(dir); !removed) {
            return std::unexpected(removed.error());
        }
        if (auto created = create_index_dir(dir); !created) {
            return std::unexpected(created.error());
        }
        try {
            db.emplace(dir.string(), Xapian::DB_CREATE);
            db->set_metadata(std::string(layout_key), layout);
            db->commit();
        } catch (const Xapian::Error& e) {
            return std::unexpected(OpenError{OpenError::Kind::Engine, e.get_description()});
        }
    }
    // Written once the database is usable. A rebuild has removed the old file with the directory,
    // so if it stops halfway, the next open() finds no schema file and starts afresh.
    if (auto written = write_schema_file(dir); !written) {
        return std::unexpected(written.error());
    }
    make_files_private(dir);

    Table table;
    // If reading fails, the table stays empty and a sync indexes the messages again; replacing by
    // id term keeps that from creating duplicates.
    try {
        table = read_table(*db, built.fields);
    } catch (const Xapian::Error&) {
    }

    SearchIndex index;
    index.shared_ = std::make_shared<Shared>();
    index.shared_->dir = dir;
    index.shared_->fields = built.fields;
    index.shared_->documents = table.size();
    index.worker_ = std::make_shared<WorkerHandle>();
    index.worker_->shared = index.shared_;
    auto worker = std::make_shared<Worker>(index.shared_, std::move(*db), std::move(table));
    std::lock_guard lock(index.worker_->mutex);
    index.worker_->thread = std::thread([worker] { worker->run(); });
    return index;
}

IndexStatus SearchIndex::status() const {
    IndexStatus status{shared_->documents.load(), std::nullopt};
    // Loaded once, so that the test and the reported pair use the same total.
    const std::uint64_t total = shared_->total.load();
    if (total != 0) {
        status.progress = std::pair{shared_->done.load(), total};
    }
    return status;
}

std::expected<query::SearchResults, std::string>
SearchIndex::search(const query::SearchRequest& request) const {
    try {
        std::vector<Xapian::Database> dbs;
        dbs.emplace_back(shared_->dir.string());
        const std::size_t parts = query::match_parts(dbs.front().get_lastdocid(),
                                                     ostrel_core::thread_name::usable_cores());
        while (dbs.size() < parts) {
            Xapian::Database more(shared_->dir.string());
            // If four handles are wanted and the third opens at a newer revision, the search runs
            // with the first two.
            if (more.get_revision() != dbs.front().get_revision()) {
                break; // a commit came between: the stretches must see the same documents
            }
            dbs.push_back(std::move(more));
        }
        return query::search(dbs, shared_->fields, request);
    } catch (const Xapian::Error& e) {
        return std::unexpected(e.get_description());
    }
}

// Returns without waiting for the work; searches see the change once the worker has committed it.
void SearchIndex::enqueue(IndexJob job) const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
    }
    shared_->wake.notify_all();
}

// The text is extracted on the calling thread, so converting HTML does not hold up the worker, and
// a queued job carries at most max_body_bytes of text.
void SearchIndex::body_stored(const MessageId& id,
                              const ostrel_core::store::MessageBody& body) const {
    enqueue({IndexJob::Body{id, document::body_text(body)}});
}
void SearchIndex::body_removed(const MessageId& id) const {
    enqueue({IndexJob::BodyRemoved{id}});
}
void SearchIndex::reset() const {
    enqueue({IndexJob::Reset{}});
}
void SearchIndex::messages_stored(const std::vector<Message>& messages) const {
    // An empty list would wake the worker for nothing.
    if (!messages.empty()) {
        enqueue({IndexJob::Upsert{messages}});
    }
}
void SearchIndex::messages_removed(const std::vector<MessageId>& ids) const {
    if (!ids.empty()) {
        enqueue({IndexJob::Remove{ids}});
    }
}
void SearchIndex::attach_source(std::shared_ptr<MessageSource> source) const {
    enqueue({IndexJob::AttachSource{std::move(source)}});
}

// Counts the worker's successful commits; the one open() makes when it creates the database is not
// included.
std::uint64_t SearchIndex::commits() const {
    return shared_->commits.load();
}

} // namespace ostrel_search
