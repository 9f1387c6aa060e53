/*
 * Forwards each task store call to the store attached at that moment and answers by itself while
 * there is none. Every forwarding method takes its own strong reference from borrow() and drops it
 * on return, so the store can change between two calls without the module getting a new object.
 * Reads fall back to empty values, writes to an error. set_store() and borrow() share one flag,
 * which turns a use of the proxy in the middle of a replacement into a failed check.
 */
#include "ostrel/sources/tasks/task_proxy.hpp"

#include <ostrel_core/check.hpp>
#include <utility>

namespace ostrel::sources::tasks {

namespace {

using ostrel_caldav_tasks::store::StoreError;

// Answer of the calls that name an existing task: without a store, no href can match one.
std::unexpected<StoreError> unknown_task() {
    return std::unexpected(StoreError{StoreError::Kind::UnknownTask, {}});
}

// Answer of the list calls, and of create_task too, since there is no list a new task could go
// into.
std::unexpected<StoreError> unknown_list() {
    return std::unexpected(StoreError{StoreError::Kind::UnknownList, {}});
}

} // namespace

void TaskProxy::set_store(std::shared_ptr<const TaskStore> store) {
    // Releasing the old store can run its destructor, and code reached from there might come back
    // here; the check catches such a nested replacement.
    ostrel_core::check::that(!replacing_, "the task store is replaced twice at once");
    replacing_ = true;
    std::shared_ptr<const TaskStore> previous = std::exchange(store_, std::move(store));
    // Released here and not at the end of the scope, so that a destructor run by it still finds
    // the flag set. If a call has borrowed the old store, it lives on until that call returns.
    previous.reset();
    replacing_ = false;
}

std::shared_ptr<const TaskProxy::TaskStore> TaskProxy::borrow() const {
    ostrel_core::check::that(!replacing_, "the task store is used while it is replaced");
    return store_;
}

std::vector<TaskProxy::TaskList> TaskProxy::lists() const {
    if (auto store = borrow())
        return store->lists();
    return {};
}

std::vector<TaskProxy::Task> TaskProxy::tasks(std::string_view list_href) const {
    if (auto store = borrow())
        return store->tasks(list_href);
    return {};
}

std::vector<TaskProxy::Task> TaskProxy::all_tasks() const {
    if (auto store = borrow())
        return store->all_tasks();
    return {};
}

std::optional<TaskProxy::Task> TaskProxy::task(std::string_view href) const {
    if (auto store = borrow())
        return store->task(href);
    return std::nullopt;
}

std::vector<TaskProxy::Task> TaskProxy::search(std::string_view query) const {
    if (auto store = borrow())
        return store->search(query);
    return {};
}

std::vector<ostrel_caldav_tasks::store::SharedTask>
TaskProxy::shared_tasks(std::optional<std::string_view> list, std::string_view query) const {
    if (auto store = borrow())
        return store->shared_tasks(list, query);
    return {};
}

TaskProxy::StoreResult<std::string>
TaskProxy::create_task(const ostrel_caldav_tasks::TaskDraft& draft,
                       ostrel_caldav_tasks::Instant created) const {
    if (auto store = borrow())
        return store->create_task(draft, created);
    return unknown_list();
}

// The task is moved on to the store; with no store it is dropped and nothing is kept for a later
// one.
TaskProxy::StoreResult<void> TaskProxy::update_task(Task task) const {
    if (auto store = borrow())
        return store->update_task(std::move(task));
    return unknown_task();
}

TaskProxy::StoreResult<void> TaskProxy::delete_task(std::string_view href) const {
    if (auto store = borrow())
        return store->delete_task(href);
    return unknown_task();
}

TaskProxy::StoreResult<void> TaskProxy::move_task(std::string_view href,
                                                  std::string_view target) const {
    if (auto store = borrow())
        return store->move_task(href, target);
    return unknown_task();
}

// The result has two layers: an error, or success with a string that may be absent. With no store
// it must be the error, because an absent string would read as a completed task.
TaskProxy::StoreResult<std::optional<std::string>>
TaskProxy::complete_task(std::string_view href, ostrel_caldav_tasks::Instant now,
                         ostrel_caldav_tasks::Date today,
                         const ostrel_caldav_tasks::WorkingDays& working_days) const {
    if (auto store = borrow())
        return store->complete_task(href, now, today, working_days);
    return unknown_task();
}

TaskProxy::StoreResult<void> TaskProxy::reopen_task(std::string_view href) const {
    if (auto store = borrow())
        return store->reopen_task(href);
    return unknown_task();
}

TaskProxy::StoreResult<std::string> TaskProxy::create_list(std::string_view name) const {
    if (auto store = borrow())
        return store->create_list(name);
    return unknown_list();
}

TaskProxy::StoreResult<void> TaskProxy::rename_list(std::string_view href,
                                                    std::string_view name) const {
    if (auto store = borrow())
        return store->rename_list(href, name);
    return unknown_list();
}

TaskProxy::StoreResult<void> TaskProxy::delete_list(std::string_view href) const {
    if (auto store = borrow())
        return store->delete_list(href);
    return unknown_list();
}

} // namespace ostrel::sources::tasks
