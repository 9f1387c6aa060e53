// The document store: one SQLite file with the tables `meta`, `docs` and `queue`, loaded once
// into a snapshot and from then on written in batches by one writer thread.
#pragma once

#include "ostrel_store/sqlite.hpp"
#include "ostrel_store/versioned.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_store::file {

// Migration 1. The text is kept byte for byte in the file's copy of the schema.
inline constexpr std::string_view BASE_SCHEMA =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "     CREATE TABLE docs(kind TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,\n"
    "         PRIMARY KEY(kind, id));\n"
    "     CREATE TABLE queue(seq INTEGER PRIMARY KEY, json TEXT NOT NULL);";

using versioned::kSetAsideSuffix;

// The store's error: the failure kinds of every versioned file (Io, Sqlite, TooNew, Closed).
using Error = versioned::Error;
template <class T> using Result = versioned::Result<T>;
using Status = versioned::Status;

struct Snapshot {
    std::vector<std::string> queue;
    std::map<std::string, std::string> meta;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> docs;

    const std::vector<std::pair<std::string, std::string>>&
    docs_of_kind(std::string_view kind) const;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Keys changed since the last write; lives inside the caller's state, under the caller's lock.
struct Batch {
    std::vector<std::pair<std::string, std::string>> docs;
    std::vector<std::string> meta;
    bool full_rewrite = false;
    bool queue_changed = false;
    friend bool operator==(const Batch&, const Batch&) = default;
};

class Changes {
public:
    void mark_meta(std::string_view key);
    void mark_doc(std::string_view kind, std::string_view id);
    void mark_queue();
    void mark_full_rewrite();
    void set_tracking(bool on);
    Batch take();

    bool tracking() const { return tracking_; }
    // Something is marked: a document, a meta key, the queue or a full rewrite.
    bool pending() const {
        return full_rewrite_ || queue_changed_ || !docs_.empty() || !meta_.empty();
    }
    bool full_rewrite() const { return full_rewrite_; }
    bool queue_changed() const { return queue_changed_; }
    friend bool operator==(const Changes&, const Changes&) = default;

private:
    std::set<std::pair<std::string, std::string>, std::less<>> docs_;
    std::set<std::string, std::less<>> meta_;
    bool tracking_ = false;
    bool full_rewrite_ = false;
    bool queue_changed_ = false;
};

struct WriteBatch {
    std::vector<std::pair<std::string, std::optional<std::string>>> meta;
    struct Doc {
        std::string kind;
        std::string id;
        std::optional<std::string> json;
        friend bool operator==(const Doc&, const Doc&) = default;
    };
    std::vector<Doc> docs;
    std::optional<std::vector<std::string>> queue;
    bool full_rewrite = false;

    bool empty() const { return !full_rewrite && meta.empty() && docs.empty() && !queue; }
    // `later` applied after this batch, as one batch with the same result.
    void merge(WriteBatch later);
};

// The rows of one kind of document, handed over while the file is read instead of kept in the
// snapshot, so that the caller can work on the first ones while the rest is still read.
struct DocStream {
    std::string kind;
    // The next row of `kind`, in id order; called on the loading thread.
    std::function<void(std::string id, std::string json)> take;
    // Called before the read starts again after a failure: what was taken is to be dropped. After
    // a failed load, what was taken is not the file's either.
    std::function<void()> restart;
};

struct StoreOptions {
    std::chrono::milliseconds busy_timeout{5000};
};

// Sets a store file aside: removes an older set-aside copy, moves the file to
// "<path>.verworfen" (a suffix that is part of the stored format; deleting the file when the
// move fails) and removes "-wal" and "-shm".
using versioned::discard_file;

// The entry of a batch that the file refused (`Error::is_refusal`: too big, a constraint). The
// file is sound, and the rest of the batch can be written without that entry.
struct Refusal {
    enum class Table { Meta, Docs, Queue };
    Table table = Table::Docs;
    std::size_t index = 0; // in the batch's list of that table (`meta`, `docs`, `queue`)
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

class Store {
public:
    // Opens the store. Only a damaged file (see Error::is_damage) is set aside and replaced by
    // a new one; a transient failure is returned and leaves the file alone.
    static Result<std::shared_ptr<Store>> open(const std::filesystem::path& path,
                                               std::vector<std::string> migrations = {},
                                               StoreOptions options = {});
    // Opens and prepares one connection; `migrations` starts with BASE_SCHEMA.
    static Result<sqlite::Connection> open_connection(const std::filesystem::path& path,
                                                      const std::vector<std::string>& migrations,
                                                      const StoreOptions& options = {});

    Store(std::filesystem::path path, std::vector<std::string> migrations, StoreOptions options,
          sqlite::Connection connection);

    // Reads the whole file. A damaged file is set aside and replaced by an empty one (the
    // error is still returned, the caller starts empty). A transient failure is retried a few
    // times and then returned with the file untouched: the caller must not rewrite the file
    // from an empty state then.
    Result<Snapshot> load();
    // The same, with the rows of `stream.kind` handed to the stream and left out of the snapshot.
    Result<Snapshot> load(const DocStream& stream);
    // Closes the connection, sets the file aside and opens a new one.
    Status recreate();
    // Opens the connection again when there is none, without setting a sound file aside.
    Status reopen();
    // Writes the batch in one transaction; any failure rolls all of it back. When one entry's
    // value was refused, `refused` (when given) names it.
    Status write(const WriteBatch& batch, Refusal* refused = nullptr);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path set_aside_path() const;
    bool is_open() const;

private:
    Result<Snapshot> load_locked(const DocStream* stream);
    Result<Snapshot> load_each(const DocStream* stream);

    const std::filesystem::path path_;
    const std::vector<std::string> migrations_;
    const StoreOptions options_;
    mutable std::mutex lock_;
    std::optional<sqlite::Connection> connection_;
    versioned::SchemaGuard guard_; // of `connection_`
};

// A change the file refused because of its value (too big, a constraint). The rest of its batch
// was written without it; the owner still holds it in memory.
struct RefusedChange {
    Refusal::Table table = Refusal::Table::Docs;
    std::string kind; // of a document
    std::string key;  // the meta key or the document id; for the queue, the entry's position
    Error error;
    friend bool operator==(const RefusedChange&, const RefusedChange&) = default;
};

// What the writer tells its owner about its writes.
struct WriterStatus {
    enum class State {
        Ok,      // the last write succeeded (or nothing was written yet)
        Failing, // the last write failed; it is retried after a pause
        Ended,   // the thread has ended
    };
    State state = State::Ok;
    std::optional<Error> last_error; // of the last failed write or recovery
    std::uint64_t consecutive_failures = 0;
    std::uint64_t set_asides = 0; // how often the file was set aside and recreated
    bool unsaved = false;         // changes are held that are not in the file
    // Changes held only in memory because the file refused them; one goes when a later write
    // of its key (or, for the queue, of the whole queue) succeeds.
    std::vector<RefusedChange> refused;
    friend bool operator==(const WriterStatus&, const WriterStatus&) = default;
};

struct WriterOptions {
    // Called on the writer thread, without any lock of the writer held, whenever the status
    // changes (a failure, a recovery, a refused change, the end).
    std::function<void(const WriterStatus&)> on_status = nullptr;
    std::chrono::milliseconds gather{20};
    std::chrono::milliseconds retry_first{250};
    std::chrono::milliseconds retry_max{30000};
    // Attempts of the last cycle after shutdown was asked, before giving up.
    int final_attempts = 2;
};

class Writer {
public:
    using BatchFn = std::function<WriteBatch()>;

    // Starts the thread "ostrel-store-writer". If it cannot be started the writer exists
    // without a thread (its status says Ended).
    static std::shared_ptr<Writer> spawn(std::shared_ptr<Store> store, BatchFn incremental,
                                         BatchFn full, WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void notify();
    // Writes what is pending and ends the thread; returns after its last cycle. That cycle calls
    // the callables, so the caller must not hold a lock they take (also when dropping the writer).
    void shutdown();
    WriterStatus status() const;

    struct State;

private:
    explicit Writer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
    std::mutex thread_lock_;
    std::optional<std::thread> thread_;
};

} // namespace ostrel_store::file
