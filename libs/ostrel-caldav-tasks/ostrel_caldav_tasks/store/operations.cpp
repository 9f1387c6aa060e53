// The task operations of the tasks module on the cached state. Every check comes before the
// first change, so an operation that fails has changed, marked and requested nothing.
#include "ostrel_caldav_tasks/fold.hpp"
#include "ostrel_caldav_tasks/store.hpp"
#include "ostrel_core/text.hpp"

#include <algorithm>

namespace ostrel_caldav_tasks::store {

namespace {

using Kind = StoreError::Kind;

// Carries the kind alone with no task problems; Invalid errors are built where the problems are at
// hand.
std::unexpected<StoreError> fail(Kind kind) {
    return std::unexpected(StoreError{kind, {}});
}

// The writable list of that href.
StoreResult<ListEntry*> writable_list(StoreState& s, std::string_view href) {
    // The pointer goes into the state's own lists, so it holds only under the caller's lock and
    // until a list is added or erased.
    ListEntry* list = s.find_list(href);
    if (!list)
        return fail(Kind::UnknownList);
    if (!list->writable)
        return fail(Kind::ReadOnlyList);
    return list;
}

// The task of that href and the index of its entry, its list writable.
StoreResult<std::size_t> writable_task(StoreState& s, std::string_view href) {
    const auto index = s.task_index(href);
    if (!index)
        return fail(Kind::UnknownTask);
    // Judged by the list stored with the entry, not by what a caller says. The list's own error is
    // passed on, so a task in a read-only list gives ReadOnlyList, not UnknownTask.
    if (auto list = writable_list(s, s.tasks[*index].list); !list)
        return std::unexpected(list.error());
    // An index into the tasks, good only until an entry before it is removed; callers use it under
    // the same lock.
    return *index;
}

// Every successful write saves the small document and the queue.
void wrote(StoreState& s) {
    s.mark_key("small");
    s.mark_queue();
}

// A null `list` means every list. The tasks are copied out, so they outlive the lock the caller's
// guard holds.
std::vector<Task> read_tasks(const Guard& g, const std::string_view* list) {
    const std::vector<DecodedTask>& decoded = g.decoded().tasks();
    std::vector<Task> out;
    if (!list)
        out.reserve(decoded.size());
    // An entry without a VTODO has a slot but a null task, so the null check must come before the
    // task is read.
    for (const DecodedTask& d : decoded)
        if (d.task && (!list || d.list == *list))
            out.push_back(d.task->task);
    return out;
}

} // namespace

std::vector<TaskList> TaskStoreHandle::lists() const {
    Guard g = shared_->lock();
    const StoreState& s = g.view();
    std::vector<TaskList> out;
    for (std::size_t i = 0; i < s.lists.size(); ++i) {
        const ListEntry& l = s.lists[i];
        // The last value is false for the first list and true for the others: the first is the
        // default list, which delete_list refuses to remove.
        out.push_back({l.href, l.name, s.user, l.writable, i != 0});
    }
    return out;
}

// An unknown list gives an empty result, not an error.
std::vector<Task> TaskStoreHandle::tasks(std::string_view list_href) const {
    Guard g = shared_->lock();
    return read_tasks(g, &list_href);
}

std::vector<Task> TaskStoreHandle::all_tasks() const {
    Guard g = shared_->lock();
    return read_tasks(g, nullptr);
}

// Reads the one entry directly, without the decoded tasks. An unknown href and an entry that gives
// no task both come back as nothing.
std::optional<Task> TaskStoreHandle::task(std::string_view href) const {
    Guard g = shared_->lock();
    const StoreState& s = g.view();
    const TaskEntry* e = s.find_task(href);
    return e ? s.task_of_entry(*e) : std::nullopt;
}

std::vector<Task> TaskStoreHandle::search(std::string_view query) const {
    const std::string_view trimmed = ostrel_core::text::trim(query);
    // A blank query must stop here: DecodedTasks::find takes an empty key as held by every task
    // and would return them all.
    if (trimmed.empty())
        return {};
    // Folded as the tasks module orders titles, so "strasse" finds "Straße".
    const std::string key = fold::title_key(trimmed);
    Guard g = shared_->lock();
    DecodedTasks& decoded = g.decoded();
    // find names each matching task once and in ascending order, so the result follows the
    // entries' order without duplicates even when title and note both match.
    std::vector<Task> out;
    for (const std::size_t s : decoded.find(key))
        out.push_back(decoded.tasks()[s].task->task);
    return out;
}

// Built on the other reads, so each call makes new KeyedTask objects. A query that is not blank
// decides alone: `list` is then ignored.
std::vector<SharedTask> TaskStore::shared_tasks(std::optional<std::string_view> list,
                                                std::string_view query) const {
    std::vector<Task> read;
    if (!ostrel_core::text::trim(query).empty())
        read = search(query);
    else
        read = list ? tasks(*list) : all_tasks();
    std::vector<SharedTask> out;
    out.reserve(read.size());
    for (Task& t : read) {
        // The key is taken before the task is moved; inside the braces below, the title would
        // already have been moved from.
        std::string key = fold::title_key(t.title);
        out.push_back(std::make_shared<const KeyedTask>(KeyedTask{std::move(t), std::move(key)}));
    }
    return out;
}

// Hands out the pointers the decoded tasks already hold, so no task is copied and no title folded
// again. As entries are re-read into new objects, a caller's pointer keeps showing the task as it
// was.
std::vector<SharedTask> TaskStoreHandle::shared_tasks(std::optional<std::string_view> list,
                                                      std::string_view query) const {
    const std::string_view trimmed = ostrel_core::text::trim(query);
    const std::string key = trimmed.empty() ? std::string() : fold::title_key(trimmed);
    Guard g = shared_->lock();
    DecodedTasks& decoded = g.decoded();
    const std::vector<DecodedTask>& all = decoded.tasks();
    std::vector<SharedTask> out;
    if (!trimmed.empty()) {
        // No null check is needed: only a slot with a task has keys, so every hit has one.
        for (const std::size_t s : decoded.find(key))
            out.push_back(all[s].task);
        return out;
    }
    if (!list)
        out.reserve(all.size());
    for (const DecodedTask& d : all)
        if (d.task && (!list || d.list == *list))
            out.push_back(d.task);
    return out;
}

StoreResult<std::string> TaskStoreHandle::create_task(const TaskDraft& draft,
                                                      Instant created) const {
    std::string href;
    {
        Guard g = shared_->lock();
        // The list is checked before the draft, so a bad draft for an unknown list reports
        // UnknownList.
        if (auto list = writable_list(*g, draft.list); !list)
            return std::unexpected(list.error());
        auto built = Task::from_draft(draft, created);
        if (auto* problems = std::get_if<std::vector<TaskProblem>>(&built))
            return std::unexpected(StoreError{Kind::Invalid, std::move(*problems)});
        href = g->insert_task(draft.list, std::get<Task>(built));
        wrote(*g);
    }
    // Asked for only after the block has let go of the lock, as in the other writes here.
    shared_->request_sync();
    return href;
}

StoreResult<void> TaskStoreHandle::update_task(Task task) const {
    // Normalized first, so that validation judges the very form that is stored. Both need no state
    // and run before the lock, so an invalid task is reported even when its href is unknown.
    task.normalize();
    if (auto problems = task.validate(); !problems.empty())
        return std::unexpected(StoreError{Kind::Invalid, std::move(problems)});
    {
        Guard g = shared_->lock();
        const auto index = writable_task(*g, task.href);
        if (!index)
            return std::unexpected(index.error());
        g->replace_task(*index, task);
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

StoreResult<void> TaskStoreHandle::delete_task(std::string_view href) const {
    {
        Guard g = shared_->lock();
        const auto index = writable_task(*g, href);
        if (!index)
            return std::unexpected(index.error());
        g->remove_task(*index);
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

// Both the target list and the task's present list must be writable; the target is checked first.
StoreResult<void> TaskStoreHandle::move_task(std::string_view href, std::string_view target) const {
    {
        Guard g = shared_->lock();
        if (auto list = writable_list(*g, target); !list)
            return std::unexpected(list.error());
        const auto index = writable_task(*g, href);
        if (!index)
            return std::unexpected(index.error());
        // A move to the list the task is already in changes no entry, yet it still saves and asks
        // for a sync.
        if (g->tasks[*index].list != target) {
            // A copy, because the old entry has to stay in place until remove_task takes it out by
            // index.
            TaskEntry moved = g->tasks[*index];
            // Only the last path segment is kept: "/h/work/x.ics" moved to "/h/home/" becomes
            // "/h/home/x.ics". This relies on list hrefs ending in a slash.
            const std::size_t slash = moved.href.rfind('/');
            const std::string name =
                slash == std::string::npos ? moved.href : moved.href.substr(slash + 1);
            moved.href = std::string(target) + name;
            moved.list = std::string(target);
            // The old etag belongs to the resource at the old href and says nothing about the new
            // one.
            moved.etag.reset();
            g->remove_task(*index);
            g->mark_task(moved.href);
            const std::string new_href = moved.href;
            g->tasks.push_back(std::move(moved));
            // No earlier version is given, as nothing stood at the new href; the upload then
            // counts as a new task.
            g->queue_put(new_href, std::nullopt);
        }
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

StoreResult<std::optional<std::string>>
TaskStoreHandle::complete_task(std::string_view href, Instant now, Date today,
                               const WorkingDays& working_days) const {
    std::optional<std::string> next_href;
    {
        Guard g = shared_->lock();
        const auto index = writable_task(*g, href);
        if (!index)
            return std::unexpected(index.error());
        auto task = g->task_of_entry(g->tasks[*index]);
        if (!task)
            return fail(Kind::UnknownTask);
        // Changes `task` itself and may also return a follow-up task, which is inserted below as a
        // task of its own.
        auto next = task->complete(now, today, working_days);
        // Copied out, so that it does not depend on the entry while the tasks are being changed.
        const std::string list = g->tasks[*index].list;
        g->replace_task(*index, *task);
        if (next)
            next_href = g->insert_task(list, *next);
        wrote(*g);
    }
    shared_->request_sync();
    return next_href;
}

StoreResult<void> TaskStoreHandle::reopen_task(std::string_view href) const {
    {
        Guard g = shared_->lock();
        const auto index = writable_task(*g, href);
        if (!index)
            return std::unexpected(index.error());
        auto task = g->task_of_entry(g->tasks[*index]);
        if (!task)
            return fail(Kind::UnknownTask);
        // A task that is not completed keeps its status and progress, but is still written back.
        if (task->is_completed()) {
            task->status = NeedsAction{};
            task->progress = 0;
        }
        g->replace_task(*index, *task);
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

StoreResult<std::string> TaskStoreHandle::create_list(std::string_view name) const {
    const std::string_view trimmed = ostrel_core::text::trim(name);
    if (trimmed.empty())
        return fail(Kind::ListNameMissing);
    std::string href;
    {
        Guard g = shared_->lock();
        // The trailing slash lets task names be appended directly and keeps prefix tests on the
        // href from matching a sibling list.
        href = g->home + new_task_id() + "/";
        g->lists.push_back({href, std::string(trimmed), std::nullopt, true});
        // The operation holds no name; the name is read from the list when it is sent.
        g->queue.push_back(MakeList{href});
        wrote(*g);
    }
    shared_->request_sync();
    return href;
}

StoreResult<void> TaskStoreHandle::rename_list(std::string_view href, std::string_view name) const {
    const std::string_view trimmed = ostrel_core::text::trim(name);
    if (trimmed.empty())
        return fail(Kind::ListNameMissing);
    {
        Guard g = shared_->lock();
        auto list = writable_list(*g, href);
        if (!list)
            return std::unexpected(list.error());
        // The old name is kept so that a refused rename can be undone.
        std::string old = std::exchange((*list)->name, std::string(trimmed));
        // An operation already waiting sends the name current at that time, so a second one is not
        // needed. Renaming A to B and then to C queues one rename that sends C and falls back to
        // A.
        if (old != trimmed && !g->queued(href))
            g->queue.push_back(RenameList{std::string(href), std::move(old)});
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

StoreResult<void> TaskStoreHandle::delete_list(std::string_view href) const {
    {
        Guard g = shared_->lock();
        auto list = writable_list(*g, href);
        if (!list)
            return std::unexpected(list.error());
        // The first list is the default one and must stay.
        if (*list == &g->lists.front())
            return fail(Kind::DefaultListRequired);
        // Moved out before the erase, after which the pointer would no longer mean this list.
        ListEntry removed = std::move(**list);
        g->lists.erase(g->lists.begin() + (*list - g->lists.data()));
        std::vector<TaskEntry> items;
        std::vector<TaskEntry> kept;
        for (TaskEntry& t : g->tasks) {
            if (t.list == href) {
                // Marked before the move, which would leave `t.href` without its value.
                g->mark_task(t.href);
                items.push_back(std::move(t));
            } else {
                kept.push_back(std::move(t));
            }
        }
        g->tasks = std::move(kept);
        // Must be asked before the queue is cleaned, since that also removes the MakeList.
        const bool never_created = std::ranges::any_of(g->queue, [&](const QueuedOp& op) {
            const auto* make = std::get_if<MakeList>(&op);
            return make && make->href == href;
        });
        // Drops the waiting uploads and deletes of the list's tasks and the operations on the list
        // itself; the single DeleteList below stands for them.
        std::erase_if(g->queue, [&](const QueuedOp& op) {
            if (const auto* put = std::get_if<Put>(&op))
                return put->href.starts_with(href);
            if (const auto* del = std::get_if<Delete>(&op))
                return del->removed.list == href;
            return key_of(op) == href;
        });
        const std::size_t conflicts_before = g->conflicts.size();
        std::erase_if(g->conflicts, [&](const auto& c) { return c.first.starts_with(href); });
        if (g->conflicts.size() != conflicts_before)
            g->mark_key("conflicts");
        g->synced.erase(std::string(href));
        // While the MakeList was still waiting, dropping it is enough. Otherwise the list and its
        // tasks travel with the operation, so that a refusal can bring them back.
        if (!never_created)
            g->queue.push_back(DeleteList{std::move(removed), std::move(items)});
        wrote(*g);
    }
    shared_->request_sync();
    return {};
}

} // namespace ostrel_caldav_tasks::store
