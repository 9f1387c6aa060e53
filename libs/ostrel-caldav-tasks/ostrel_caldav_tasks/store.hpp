#pragma once

// The task store: the in-memory copy of the user's task lists and tasks, shared by the
// user-interface thread (the task operations and the conflict choices) and the task sync
// thread (loading the cache, the sync pass). Every local change is applied at once, queued as
// a server operation with the entry it replaces, and marked for the cache writer.
//
// Locks, in this order only: the store lock (around the state) may take the writer slot's lock
// and the cache writer's own lock inside its release; the wake lock and the listener lock are
// never taken while the store lock is held (events go out after the release).

#include "ostrel_caldav_tasks/ical.hpp"
#include "ostrel_caldav_tasks/store/decoded.hpp"
#include "ostrel_caldav_tasks/task.hpp"
#include "ostrel_store/file.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_caldav_tasks::remote {
class CalDavRemote;
}

namespace ostrel_caldav_tasks::store {

// One task list (a calendar collection).
struct ListEntry {
    std::string href; // normally ends in "/"
    std::string name;
    std::optional<std::string> ctag; // the collection tag last reported by the server
    bool writable = true;
    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// One cached task: its whole parsed VCALENDAR and the entity tag of the server copy it is
// based on (none while it was never uploaded).
struct TaskEntry {
    std::string href;
    std::string list;
    ical::Component calendar;
    std::optional<std::string> etag;
    friend bool operator==(const TaskEntry&, const TaskEntry&) = default;
};

// One task resource as the server holds it; also the server's version in a conflict.
struct RemoteTask {
    std::string href;
    std::optional<std::string> etag;
    std::string ical; // unparsed
    friend bool operator==(const RemoteTask&, const RemoteTask&) = default;
};

// The server's copy of a task whose upload or deletion failed its precondition; none when the
// server deleted the task.
using Conflict = std::optional<RemoteTask>;

// Pending server operations; the key of each is the href it concerns.
struct Put {
    std::string href;
    std::optional<TaskEntry> before; // as before the first local change; none: a new resource
    friend bool operator==(const Put&, const Put&) = default;
};
struct Delete {
    TaskEntry removed;
    friend bool operator==(const Delete&, const Delete&) = default;
};
struct MakeList {
    std::string href;
    friend bool operator==(const MakeList&, const MakeList&) = default;
};
struct RenameList {
    std::string href;
    std::string before; // the name before the first rename
    friend bool operator==(const RenameList&, const RenameList&) = default;
};
struct DeleteList {
    ListEntry list;
    std::vector<TaskEntry> items;
    friend bool operator==(const DeleteList&, const DeleteList&) = default;
};
using QueuedOp = std::variant<Put, Delete, MakeList, RenameList, DeleteList>;

const std::string& key_of(const QueuedOp& op);

// What observers are told. The task operations send none of them.
struct Changed {
    friend bool operator==(const Changed&, const Changed&) = default;
};
struct WriteRejected {
    bool precondition_failed = false;
    friend bool operator==(const WriteRejected&, const WriteRejected&) = default;
};
struct ConflictsChanged {
    friend bool operator==(const ConflictsChanged&, const ConflictsChanged&) = default;
};
struct Online {
    bool online = false;
    friend bool operator==(const Online&, const Online&) = default;
};
using TaskStoreEvent = std::variant<Changed, WriteRejected, ConflictsChanged, Online>;

struct StoreConfig {
    std::string home; // where new lists are made: "/dav/cal/" + encoded user + "/"
    std::string default_list_name;
    std::string user; // the login user, saved as the cache's owner
    std::optional<std::string> cache_path;
    std::chrono::nanoseconds interval{std::chrono::seconds(30)};
    TimeZone time_zone = TimeZone::utc();
};

struct StoreState {
    std::string home;
    std::string default_list_name;
    std::string user;
    std::optional<std::string> cache_path;
    std::chrono::nanoseconds interval{};
    TimeZone time_zone = TimeZone::utc();

    std::vector<ListEntry> lists; // the first is the default list
    std::vector<TaskEntry> tasks; // all lists, insertion order
    std::deque<QueuedOp> queue;
    ostrel_store::file::Changes changes;
    std::map<std::string, Conflict> conflicts; // by task href
    std::map<std::string, std::string> synced; // list href -> ctag of its last complete pull

    explicit StoreState(StoreConfig config);

    // Marking for the cache writer (each only while tracking is on).
    void mark_task(std::string_view href) { changes.mark_doc("task", href); }
    void mark_key(std::string_view key) { changes.mark_meta(key); }
    void mark_queue() { changes.mark_queue(); }

    // Whether some queued operation's key is `href`.
    bool queued(std::string_view href) const;
    // The first task or list with that href, or none.
    TaskEntry* find_task(std::string_view href);
    const TaskEntry* find_task(std::string_view href) const;
    ListEntry* find_list(std::string_view href);
    std::optional<std::size_t> task_index(std::string_view href) const;

    // Primitive changes, called under the store lock.
    // Writes `task` onto the entry's VTODO; queues a Put when that changed the entry.
    void replace_task(std::size_t index, const Task& task);
    // Appends a new task to the list; returns its href.
    std::string insert_task(std::string_view list_href, const Task& task);
    // Takes the task out; a task never uploaded leaves nothing queued, any other a Delete.
    void remove_task(std::size_t index);
    // Queues a Put unless one for the href is queued already (the first before stays).
    void queue_put(std::string_view href, std::optional<TaskEntry> before);
    std::optional<Task> task_of_entry(const TaskEntry& entry) const;
};

// 32 lower-case hexadecimal digits from the thread's random source.
std::string new_task_id();

// The href up to and including its last "/"; the whole href when it holds none.
std::string list_href_of(std::string_view task_href);

// The entry of a server resource that parses and holds a VTODO; none otherwise.
std::optional<TaskEntry> entry_from_resource(const RemoteTask& remote, std::string_view list_href);

struct StoreError {
    enum class Kind {
        UnknownTask,
        UnknownList,
        ReadOnlyList,
        DefaultListRequired,
        ListNameMissing,
        Invalid,            // `problems` says what validation found
        UnreadableOnServer, // the server's copy of a task cannot be read as a task
    };
    Kind kind = Kind::UnknownTask;
    std::vector<TaskProblem> problems;
    friend bool operator==(const StoreError&, const StoreError&) = default;
};

// The message keys the tasks module shows for an error (one per problem for Invalid).
std::vector<std::string_view> message_keys(const StoreError& error);

template <class T> using StoreResult = std::expected<T, StoreError>;

// A task as the store keeps it, with its title key; shared, never changed.
using SharedTask = std::shared_ptr<const KeyedTask>;

// The operations the tasks module calls. Reads change nothing; every successful write changes
// the cache at once, queues its server operation, marks the cache and requests a sync.
class TaskStore {
public:
    virtual ~TaskStore() = default;
    virtual std::vector<TaskList> lists() const = 0;
    virtual std::vector<Task> tasks(std::string_view list_href) const = 0;
    virtual std::vector<Task> all_tasks() const = 0;
    virtual std::optional<Task> task(std::string_view href) const = 0;
    // The tasks whose title, note, a step title or a category holds the query, both sides
    // folded with fold::title_key; none for a query of white space.
    virtual std::vector<Task> search(std::string_view query) const = 0;
    // What `search` gives for a query that trims to something, else what `tasks` gives for
    // `list` (none: what `all_tasks` gives), shared instead of copied and with their title
    // keys: the task list reads it per keystroke.
    virtual std::vector<SharedTask> shared_tasks(std::optional<std::string_view> list,
                                                 std::string_view query) const;
    // Errors: UnknownList, ReadOnlyList, Invalid.
    virtual StoreResult<std::string> create_task(const TaskDraft& draft, Instant created) const = 0;
    // Errors: Invalid, UnknownTask, UnknownList, ReadOnlyList.
    virtual StoreResult<void> update_task(Task task) const = 0;
    // Errors: UnknownTask, UnknownList, ReadOnlyList.
    virtual StoreResult<void> delete_task(std::string_view href) const = 0;
    // Errors: UnknownList, ReadOnlyList (target first), UnknownTask.
    virtual StoreResult<void> move_task(std::string_view href, std::string_view target) const = 0;
    // The href of the next occurrence it created, if any. Errors: UnknownTask, UnknownList,
    // ReadOnlyList.
    virtual StoreResult<std::optional<std::string>>
    complete_task(std::string_view href, Instant now, Date today,
                  const WorkingDays& working_days) const = 0;
    virtual StoreResult<void> reopen_task(std::string_view href) const = 0;
    // Errors: ListNameMissing.
    virtual StoreResult<std::string> create_list(std::string_view name) const = 0;
    // Errors: ListNameMissing, UnknownList, ReadOnlyList.
    virtual StoreResult<void> rename_list(std::string_view href, std::string_view name) const = 0;
    // Errors: UnknownList, ReadOnlyList, DefaultListRequired.
    virtual StoreResult<void> delete_list(std::string_view href) const = 0;
};

struct ConflictInfo {
    std::string href;
    std::string title;
    bool deleted = false; // the server deleted the task
    friend bool operator==(const ConflictInfo&, const ConflictInfo&) = default;
};

class Shared;

// The store lock: releasing it tells the cache writer about pending changes before anyone else
// can take the lock.
class Guard {
public:
    explicit Guard(Shared& shared);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Access that may change the state: the decoded tasks are checked against the entries
    // again after it.
    StoreState& operator*() const {
        touched_ = true;
        return *state_;
    }
    StoreState* operator->() const {
        touched_ = true;
        return state_;
    }
    // Access for reading only.
    const StoreState& view() const { return *state_; }
    // The tasks of the entries in their order, read again only where an entry changed.
    DecodedTasks& decoded() const;

private:
    Shared& shared_;
    std::unique_lock<std::mutex> lock_;
    StoreState* state_;
    mutable bool touched_ = false;
};

// The object every handle shares; one per signed-in account.
class Shared {
public:
    using Listener = std::function<void(const TaskStoreEvent&)>;

    explicit Shared(StoreConfig config) : state_(std::move(config)) {}
    ~Shared();

    Guard lock() { return Guard(*this); }
    // Calls every listener in registration order on this thread; never under the store lock.
    void notify(const TaskStoreEvent& event);
    // A listener that comes after the thread reported its reachability is told the last report
    // at once: the thread starts before anyone can listen and tells a change only once.
    void subscribe(Listener listener);
    void request_sync();
    // Sets the writer once; a second writer is shut down and dropped.
    void set_writer(std::shared_ptr<ostrel_store::file::Writer> writer);
    std::shared_ptr<ostrel_store::file::Writer> writer() const;

    // The sync thread's wait: until a sync is requested or `interval` has passed; clears the
    // request and says whether there was one.
    bool wait_for_request(std::chrono::nanoseconds interval);
    // How many waits the sync thread has begun; one more than the passes behind it means it is
    // idle in its wait, which the thread's tests need to know without sleeping.
    std::size_t waits_begun() const { return waits_begun_.load(); }
    bool stopped() const { return stop_.load(); }
    // Sets stop and wakes the sync thread; returns whether it was set before.
    bool set_stop();
    // The sync thread marks the time it loads the cache or runs a pass, so that a shutdown can
    // wait for an accepted upload to be recorded before the writer stops.
    void set_busy(bool busy);
    // Waits until the sync thread is not busy, at most `limit`; whether it is idle.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    friend class Guard;
    mutable std::mutex listeners_lock_;
    std::vector<Listener> listeners_;
    std::optional<Online> last_online_;
    mutable std::mutex writer_lock_;
    std::shared_ptr<ostrel_store::file::Writer> writer_;
    std::mutex state_lock_;
    StoreState state_;
    DecodedTasks decoded_; // under the state lock
    std::mutex wake_lock_;
    bool sync_requested_ = false;
    std::condition_variable wake_cv_;
    std::atomic<std::size_t> waits_begun_{0};
    std::atomic<bool> stop_{false};
    std::mutex busy_lock_;
    std::condition_variable busy_cv_;
    bool busy_ = false;
};

class TaskStoreHandle;

// One run of the sync: replays the queue, lists the task lists and pulls what changed. False
// when the server could not be reached (or the store is stopping).
bool sync_pass(const TaskStoreHandle& handle, remote::CalDavRemote& remote);

// A shared handle to the store; copies share it. Its const operations are callable through a
// shared reference from any thread.
class TaskStoreHandle final : public TaskStore {
public:
    // A store in its initial state, without a sync thread.
    static TaskStoreHandle create(StoreConfig config);
    // A new store and its sync thread "ostrel-tasks-sync", which owns the remote; the thread
    // loads the cache and runs the passes. Sends no request itself.
    static TaskStoreHandle start(std::unique_ptr<remote::CalDavRemote> remote, StoreConfig config);

    void subscribe(Shared::Listener listener) const;
    void request_sync() const;
    // Stops the sync thread: it sends no further request, and a pass that is running is given
    // up to five seconds to record what the server accepted; then the cache writer is stopped
    // (waiting for its last write).
    void shutdown() const;
    // Takes over the home the remote discovered once it connected.
    void update_home(remote::CalDavRemote& remote) const;

    // Reads the cache file into the state (on the sync thread before its first pass) and sends
    // Changed, then ConflictsChanged when conflicts were loaded.
    void load_cache(const std::filesystem::path& path) const;

    // The open conflicts in ascending order of the href.
    std::vector<ConflictInfo> conflicts() const;
    // Ends the conflict of `href`: keep the local version (the queued operations are based on
    // the server's copy) or take the server's. A server copy that holds no readable task cannot
    // be taken: the conflict and the local task stay, with the error UnreadableOnServer.
    StoreResult<void> resolve_conflict(std::string_view href, bool keep_mine) const;

    std::vector<TaskList> lists() const override;
    std::vector<Task> tasks(std::string_view list_href) const override;
    std::vector<Task> all_tasks() const override;
    std::optional<Task> task(std::string_view href) const override;
    std::vector<Task> search(std::string_view query) const override;
    std::vector<SharedTask> shared_tasks(std::optional<std::string_view> list,
                                         std::string_view query) const override;
    StoreResult<std::string> create_task(const TaskDraft& draft, Instant created) const override;
    StoreResult<void> update_task(Task task) const override;
    StoreResult<void> delete_task(std::string_view href) const override;
    StoreResult<void> move_task(std::string_view href, std::string_view target) const override;
    StoreResult<std::optional<std::string>>
    complete_task(std::string_view href, Instant now, Date today,
                  const WorkingDays& working_days) const override;
    StoreResult<void> reopen_task(std::string_view href) const override;
    StoreResult<std::string> create_list(std::string_view name) const override;
    StoreResult<void> rename_list(std::string_view href, std::string_view name) const override;
    StoreResult<void> delete_list(std::string_view href) const override;

    Shared& shared() const { return *shared_; }
    const std::shared_ptr<Shared>& shared_ptr() const { return shared_; }

private:
    explicit TaskStoreHandle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

} // namespace ostrel_caldav_tasks::store
