// The task store the tasks module is given from the start. The real store can only be opened
// after sign-in and connect, off the main thread; until it is attached, and again after a
// reset, the proxy answers with empty lists, none, or an error naming the missing task or list.
#pragma once

#include <memory>
#include <ostrel_caldav_tasks/store.hpp>

namespace ostrel::sources::tasks {

class TaskProxy final : public ostrel_caldav_tasks::store::TaskStore {
public:
    using TaskStore = ostrel_caldav_tasks::store::TaskStore;
    template <class T> using StoreResult = ostrel_caldav_tasks::store::StoreResult<T>;
    using Task = ostrel_caldav_tasks::Task;
    using TaskList = ostrel_caldav_tasks::TaskList;

    // Main thread only. Releases the previous store; none shows the defaults again.
    void set_store(std::shared_ptr<const TaskStore> store);
    bool attached() const { return store_ != nullptr; }

    std::vector<TaskList> lists() const override;
    std::vector<Task> tasks(std::string_view list_href) const override;
    std::vector<Task> all_tasks() const override;
    std::optional<Task> task(std::string_view href) const override;
    std::vector<Task> search(std::string_view query) const override;
    std::vector<ostrel_caldav_tasks::store::SharedTask>
    shared_tasks(std::optional<std::string_view> list, std::string_view query) const override;
    StoreResult<std::string> create_task(const ostrel_caldav_tasks::TaskDraft& draft,
                                         ostrel_caldav_tasks::Instant created) const override;
    StoreResult<void> update_task(Task task) const override;
    StoreResult<void> delete_task(std::string_view href) const override;
    StoreResult<void> move_task(std::string_view href, std::string_view target) const override;
    StoreResult<std::optional<std::string>>
    complete_task(std::string_view href, ostrel_caldav_tasks::Instant now,
                  ostrel_caldav_tasks::Date today,
                  const ostrel_caldav_tasks::WorkingDays& working_days) const override;
    StoreResult<void> reopen_task(std::string_view href) const override;
    StoreResult<std::string> create_list(std::string_view name) const override;
    StoreResult<void> rename_list(std::string_view href, std::string_view name) const override;
    StoreResult<void> delete_list(std::string_view href) const override;

private:
    // A strong reference for one call, so that a reset during the call cannot free the store.
    std::shared_ptr<const TaskStore> borrow() const;

    std::shared_ptr<const TaskStore> store_;
    // Set while the slot is replaced; a call then is a broken invariant.
    bool replacing_ = false;
};

} // namespace ostrel::sources::tasks
