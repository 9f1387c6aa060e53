/*
 * Applies local task edits to the cached entries and turns them into queued server operations,
 * then coordinates the threads that save and upload them. The StoreState primitives edit `tasks`,
 * record what the cache file must rewrite and leave at most one Put per href in `queue`. They run
 * under a Guard, whose release drops stale decoded tasks and wakes the writer. Shared holds
 * separate small locks for listeners, the writer slot, the wake flag and the busy flag. The
 * handle's methods finish their work on the state first and send events or request a sync only
 * after the Guard is gone.
 */
#include "ostrel_caldav_tasks/store.hpp"

#include "ostrel_caldav_tasks/mapping.hpp"
#include "ostrel_caldav_tasks/persist.hpp"
#include "ostrel_core/uuid.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace ostrel_caldav_tasks::store {

// The reference points into `op`, so it lasts only as long as that queue element stays in place.
// The lambda spells out its reference return type because a deduced one would return a copy and
// leave the caller with a dangling reference.
const std::string& key_of(const QueuedOp& op) {
    return std::visit(
        [](const auto& o) -> const std::string& {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Delete>)
                return o.removed.href;
            else if constexpr (std::is_same_v<T, DeleteList>)
                return o.list.href;
            else
                return o.href;
        },
        op);
}

std::string new_task_id() {
    // Each half is padded to 16 digits, so a small value such as 1 becomes 0000000000000001 and
    // the id keeps its fixed length.
    return fmt::format("{:016x}{:016x}", ostrel_core::random_u64(), ostrel_core::random_u64());
}

// For example "/dav/cal/u/work/ab.ics" gives "/dav/cal/u/work/". An href that already ends in "/"
// comes back unchanged.
std::string list_href_of(std::string_view task_href) {
    const std::size_t slash = task_href.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(task_href);
    return std::string(task_href.substr(0, slash + 1));
}

// The entry takes its href and entity tag from the server copy, so later changes to it are based
// on that version.
std::optional<TaskEntry> entry_from_resource(const RemoteTask& remote, std::string_view list_href) {
    auto calendar = ical::parse(remote.ical);
    if (!calendar || !calendar->first_child("VTODO"))
        return std::nullopt;
    return TaskEntry{remote.href, std::string(list_href), std::move(*calendar), remote.etag};
}

std::vector<std::string_view> message_keys(const StoreError& error) {
    switch (error.kind) {
    case StoreError::Kind::UnknownTask:
        return {"tasks-error-unknown-task"};
    case StoreError::Kind::UnknownList:
        return {"tasks-error-unknown-list"};
    case StoreError::Kind::ReadOnlyList:
        return {"tasks-error-read-only-list"};
    case StoreError::Kind::DefaultListRequired:
        return {"tasks-error-default-list-required"};
    case StoreError::Kind::ListNameMissing:
        return {"tasks-error-list-name-missing"};
    case StoreError::Kind::UnreadableOnServer:
        return {"tasks-error-unreadable-on-server"};
    // Invalid alone leaves the switch. Its keys come from `problems` in the order validation
    // listed them, and an empty list gives no key at all.
    case StoreError::Kind::Invalid:
        break;
    }
    std::vector<std::string_view> keys;
    for (const TaskProblem p : error.problems) {
        switch (p) {
        case TaskProblem::TitleMissing:
            keys.push_back("tasks-details-title-required");
            break;
        case TaskProblem::StartAfterDue:
            keys.push_back("tasks-error-start-after-due");
            break;
        case TaskProblem::ProgressOutOfRange:
            keys.push_back("tasks-error-progress-range");
            break;
        case TaskProblem::StepTitleMissing:
            keys.push_back("tasks-error-step-title-missing");
            break;
        }
    }
    return keys;
}

// ---- State ------------------------------------------------------------------------------------

StoreState::StoreState(StoreConfig config)
    : home(std::move(config.home)), default_list_name(std::move(config.default_list_name)),
      user(std::move(config.user)), cache_path(std::move(config.cache_path)),
      interval(config.interval), time_zone(std::move(config.time_zone)) {}

bool StoreState::queued(std::string_view href) const {
    return std::ranges::any_of(queue, [&](const QueuedOp& op) { return key_of(op) == href; });
}

// The pointer goes straight into the vector, so adding or erasing a task can invalidate it. Use it
// before any such change and under the same Guard.
TaskEntry* StoreState::find_task(std::string_view href) {
    auto it = std::ranges::find(tasks, href, &TaskEntry::href);
    return it == tasks.end() ? nullptr : &*it;
}

const TaskEntry* StoreState::find_task(std::string_view href) const {
    auto it = std::ranges::find(tasks, href, &TaskEntry::href);
    return it == tasks.end() ? nullptr : &*it;
}

ListEntry* StoreState::find_list(std::string_view href) {
    auto it = std::ranges::find(lists, href, &ListEntry::href);
    return it == lists.end() ? nullptr : &*it;
}

// Unlike a pointer from find_task, the index survives an append, but erasing an earlier task
// shifts it.
std::optional<std::size_t> StoreState::task_index(std::string_view href) const {
    auto it = std::ranges::find(tasks, href, &TaskEntry::href);
    if (it == tasks.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - tasks.begin());
}

void StoreState::replace_task(std::size_t index, const Task& task) {
    TaskEntry& entry = tasks[index];
    // A full copy taken before the edit in place. It serves both to detect whether anything
    // changed and as the Put's `before`.
    TaskEntry before = entry;
    ical::Component* vtodo = entry.calendar.first_child("VTODO");
    if (!vtodo)
        return;
    mapping::apply_task(*vtodo, task, time_zone);
    // Saving a task without a real change stops here, so it neither rewrites the cache nor causes
    // an upload.
    if (entry == before)
        return;
    mark_task(entry.href);
    queue_put(entry.href, std::move(before));
}

// The id is joined directly to `list_href`, which therefore has to end in "/": "/dav/cal/u/work/"
// becomes "/dav/cal/u/work/<id>.ics". The append may move the other entries in memory.
std::string StoreState::insert_task(std::string_view list_href, const Task& task) {
    const std::string id = new_task_id();
    std::string href = std::string(list_href) + id + ".ics";
    tasks.push_back(
        {href, std::string(list_href), mapping::new_calendar(task, id, time_zone), std::nullopt});
    mark_task(href);
    // The empty `before` marks the resource as new, which remove_task later reads as never
    // uploaded.
    queue_put(href, std::nullopt);
    return href;
}

void StoreState::remove_task(std::size_t index) {
    TaskEntry entry = std::move(tasks[index]);
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index));
    mark_task(entry.href);
    mark_queue();
    // This has to be worked out before the erase below, which removes the very Put that tells a
    // new task from an edited one.
    const bool never_uploaded = std::ranges::any_of(queue, [&](const QueuedOp& op) {
        const auto* put = std::get_if<Put>(&op);
        return put && put->href == entry.href && !put->before;
    });
    std::erase_if(queue, [&](const QueuedOp& op) {
        const auto* put = std::get_if<Put>(&op);
        return put && put->href == entry.href;
    });
    // The server knows nothing of this task, so creating and then deleting it offline cancels out.
    // A conflict still open for it has lost its subject and goes too.
    if (never_uploaded) {
        if (conflicts.erase(entry.href) > 0)
            mark_key("conflicts");
        return;
    }
    // The whole entry moves into the Delete, entity tag included, since `tasks` no longer holds
    // it.
    queue.push_back(Delete{std::move(entry)});
}

// A Put names the href and the old entry but not the new content, so further edits need no new
// operation. Renaming a task from A to B and then to C leaves one Put whose `before` still says A.
// Only Puts are looked at; a queued Delete for the same href does not stop a new one.
void StoreState::queue_put(std::string_view href, std::optional<TaskEntry> before) {
    const bool has_put = std::ranges::any_of(queue, [&](const QueuedOp& op) {
        const auto* put = std::get_if<Put>(&op);
        return put && put->href == href;
    });
    if (has_put)
        return;
    queue.push_back(Put{std::string(href), std::move(before)});
    mark_queue();
}

std::optional<Task> StoreState::task_of_entry(const TaskEntry& entry) const {
    const ical::Component* vtodo = entry.calendar.first_child("VTODO");
    if (!vtodo)
        return std::nullopt;
    return mapping::task_from_vtodo(*vtodo, entry.href, entry.list, time_zone);
}

// ---- Lock and shared object -------------------------------------------------------------------

Guard::Guard(Shared& shared) : shared_(shared), lock_(shared.state_lock_), state_(&shared.state_) {}

// The body runs before the members are destroyed, so `lock_` is still held while the decoded tasks
// are invalidated and the writer is told.
Guard::~Guard() {
    if (touched_)
        shared_.decoded_.invalidate();
    if (state_->changes.pending()) {
        // The writer's own lock comes after the store lock; it builds its batch outside it.
        if (auto writer = shared_.writer())
            writer->notify();
    }
}

DecodedTasks& Guard::decoded() const {
    // `touched_` stays set, because a reference obtained earlier through `*` or `->` can still be
    // written through. After such an access, every call here checks the entries again. The
    // returned object is guarded by the store lock and must not be used after this Guard ends.
    if (touched_)
        shared_.decoded_.invalidate();
    shared_.decoded_.refresh(state_->tasks, state_->time_zone);
    return shared_.decoded_;
}

Shared::~Shared() {
    // The writer's batch sources hold only a weak reference to this object, so a writer left
    // running would write empty batches; stop it here when nobody did.
    std::shared_ptr<ostrel_store::file::Writer> writer;
    {
        std::lock_guard l(writer_lock_);
        // The writer is taken out under the slot's lock and stopped after it, as shutdown waits
        // for the last write. The handle's shutdown leaves the writer in the slot, so this may be
        // the second shutdown call it gets.
        writer.swap(writer_);
    }
    if (writer)
        writer->shutdown();
}

// Listeners run with the listener lock held, and that mutex is not recursive: a listener that
// calls notify or subscribe on this object would deadlock.
void Shared::notify(const TaskStoreEvent& event) {
    std::lock_guard l(listeners_lock_);
    if (const auto* online = std::get_if<Online>(&event))
        last_online_ = *online;
    for (const Listener& listener : listeners_)
        listener(event);
}

void Shared::subscribe(Listener listener) {
    // Replaying the last report and registering happen under one lock, so no Online event can fall
    // between them and be missed or delivered twice.
    std::lock_guard l(listeners_lock_);
    if (last_online_)
        listener(*last_online_);
    listeners_.push_back(std::move(listener));
}

void Shared::request_sync() {
    {
        std::lock_guard l(wake_lock_);
        // Setting the flag under the wake lock keeps a request from slipping in between the
        // waiter's check and its sleep. Several requests before the next wait merge into one.
        sync_requested_ = true;
    }
    wake_cv_.notify_all();
}

void Shared::set_writer(std::shared_ptr<ostrel_store::file::Writer> writer) {
    {
        std::lock_guard l(writer_lock_);
        // An empty slot takes the writer and returns, so past this block `writer` has not been
        // moved from and is the surplus one to stop.
        if (!writer_) {
            writer_ = std::move(writer);
            return;
        }
    }
    if (writer)
        writer->shutdown();
}

// The caller gets its own shared pointer, which keeps the writer alive after the slot's lock is
// released.
std::shared_ptr<ostrel_store::file::Writer> Shared::writer() const {
    std::lock_guard l(writer_lock_);
    return writer_;
}

bool Shared::wait_for_request(std::chrono::nanoseconds interval) {
    std::unique_lock l(wake_lock_);
    const auto deadline = std::chrono::steady_clock::now() + interval;
    // Counted under the lock: whoever sees the count and then asks for a sync or a stop wakes
    // this very wait.
    ++waits_begun_;
    // The predicate ignores spurious wake-ups and returns at once for a request made before the
    // wait began. On a timeout the flag is still false, and so is the result.
    wake_cv_.wait_until(l, deadline, [&] { return sync_requested_; });
    return std::exchange(sync_requested_, false);
}

void Shared::set_busy(bool busy) {
    {
        std::lock_guard l(busy_lock_);
        busy_ = busy;
    }
    busy_cv_.notify_all();
}

bool Shared::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock l(busy_lock_);
    // When the limit runs out, the result is the condition's value at that moment, so false means
    // the thread is still busy.
    return busy_cv_.wait_for(l, limit, [&] { return !busy_; });
}

bool Shared::set_stop() {
    // Stop is set before the wake-up, so a thread woken by it already sees stopped() as true. Its
    // wait reports an ordinary request, so it has to check the stop flag itself.
    const bool was = stop_.exchange(true);
    request_sync();
    return was;
}

// ---- Handle -----------------------------------------------------------------------------------

TaskStoreHandle TaskStoreHandle::create(StoreConfig config) {
    return TaskStoreHandle(std::make_shared<Shared>(std::move(config)));
}

void TaskStoreHandle::subscribe(Shared::Listener listener) const {
    shared_->subscribe(std::move(listener));
}

void TaskStoreHandle::request_sync() const {
    shared_->request_sync();
}

// The order matters: stop first so no new pass is wanted, then wait for the running one, then stop
// the writer. The wait's result is dropped, so after the limit the writer is stopped even if the
// pass is still running.
void TaskStoreHandle::shutdown() const {
    (void)shared_->set_stop();
    // An upload the server accepted in the running pass is recorded before the writer stops;
    // else it would be replayed after a restart and meet its own entity tag as a conflict.
    (void)shared_->wait_idle(std::chrono::seconds(5));
    // Called without the store lock: the writer's last cycle takes it to build its batch.
    if (auto writer = shared_->writer())
        writer->shutdown();
}

void TaskStoreHandle::load_cache(const std::filesystem::path& path) const {
    if (!persist::load(*this, path))
        return;
    shared_->notify(Changed{});
    bool any = false;
    {
        // The Guard ends with this block because a listener may call conflicts(), which takes the
        // store lock again.
        Guard g = shared_->lock();
        any = !g.view().conflicts.empty();
    }
    if (any)
        shared_->notify(ConflictsChanged{});
}

// ---- Conflicts --------------------------------------------------------------------------------

std::vector<ConflictInfo> TaskStoreHandle::conflicts() const {
    std::vector<ConflictInfo> out;
    Guard g = shared_->lock();
    const StoreState& s = g.view();
    for (const auto& [href, server] : s.conflicts) {
        // Declared outside the `if` so that `entry` can still point at it when the title is read.
        std::optional<TaskEntry> made;
        const TaskEntry* entry = s.find_task(href);
        // A task deleted locally has no entry left, so its title comes from the server's copy. If
        // neither can be read, the title stays empty.
        if (!entry && server) {
            made = entry_from_resource(*server, list_href_of(href));
            entry = made ? &*made : nullptr;
        }
        std::string title;
        if (entry)
            if (auto task = s.task_of_entry(*entry))
                title = std::move(task->title);
        out.push_back({href, std::move(title), !server.has_value()});
    }
    return out;
}

StoreResult<void> TaskStoreHandle::resolve_conflict(std::string_view href, bool keep_mine) const {
    {
        Guard g = shared_->lock();
        const auto it = g->conflicts.find(std::string(href));
        // A conflict that is already gone counts as resolved: success, with no event and no sync.
        if (it == g->conflicts.end())
            return {};
        // Taking a copy that reads as no task would leave the user with nothing of it.
        if (!keep_mine && it->second && !entry_from_resource(*it->second, list_href_of(href)))
            return std::unexpected(StoreError{StoreError::Kind::UnreadableOnServer, {}});
        // Moved out before the erase, which destroys the map's value.
        const Conflict server = std::move(it->second);
        g->conflicts.erase(it);
        g->mark_key("conflicts");
        g->mark_queue();
        g->mark_task(href);
        const std::string list = list_href_of(href);
        std::optional<TaskEntry> server_entry;
        if (server) {
            auto calendar = ical::parse(server->ical);
            // An unreadable copy still becomes an entry with an empty calendar, because a Put with
            // no `before` would count as a new resource and the server's entity tag would be lost.
            server_entry =
                TaskEntry{std::string(href), list,
                          calendar ? std::move(*calendar) : ical::Component{"VCALENDAR", {}, {}},
                          server->etag};
        }
        if (keep_mine) {
            // If the server deleted the task as well, a queued Delete has nothing left to remove.
            std::erase_if(g->queue, [&](const QueuedOp& op) {
                const auto* del = std::get_if<Delete>(&op);
                return del && del->removed.href == href && !server;
            });
            // With no server copy the erase above has left no Delete for this href, so
            // `server->etag` is read only when a copy exists. A Put then gets an empty `before`
            // and is treated as a new resource.
            for (QueuedOp& op : g->queue) {
                if (auto* del = std::get_if<Delete>(&op); del && del->removed.href == href)
                    del->removed.etag = server->etag;
                else if (auto* put = std::get_if<Put>(&op); put && put->href == href)
                    put->before = server_entry;
            }
        } else {
            // Only task operations are dropped; a list operation stays even if its key were the
            // same.
            std::erase_if(g->queue, [&](const QueuedOp& op) {
                return (std::holds_alternative<Put>(op) || std::holds_alternative<Delete>(op)) &&
                       key_of(op) == href;
            });
            // The local version goes in either case. If the server deleted the task, nothing
            // replaces it; otherwise the server's copy is appended, which moves the task to the
            // end of the order.
            std::erase_if(g->tasks, [&](const TaskEntry& t) { return t.href == href; });
            if (server)
                if (auto entry = entry_from_resource(*server, list))
                    g->tasks.push_back(std::move(*entry));
        }
    }
    // The Guard's block has closed, so listeners can read the store. The sync request then gets
    // the adjusted queue replayed without waiting for the interval.
    shared_->notify(Changed{});
    shared_->request_sync();
    return {};
}

} // namespace ostrel_caldav_tasks::store
