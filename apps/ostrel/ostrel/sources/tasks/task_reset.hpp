// Clearing the tasks module's offline storage: the link status no longer reaches the store, the
// module sees the proxy's defaults, the store is stopped and its files deleted.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/tasks/task_proxy.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::sources::tasks {

// What the task source holds on the main thread: the proxy the module reads through and the
// store behind it while one runs, which goes with the source.
struct TaskSource {
    TaskSource() = default;
    TaskSource(const TaskSource&) = delete;
    TaskSource& operator=(const TaskSource&) = delete;
    ~TaskSource();

    std::shared_ptr<TaskProxy> proxy = std::make_shared<TaskProxy>();
    std::optional<ostrel_caldav_tasks::store::TaskStoreHandle> running;
};

// Main thread. `done` gets the files that could not be deleted once the store has stopped and
// the rest are gone; the caller then refreshes the module and loads again.
void reset_task_source(TaskSource& source, const ui_kit::Weak<link_status::LinkStatus>& link,
                       const std::optional<std::filesystem::path>& cache_dir,
                       std::function<void(LeftFiles)> done);

} // namespace ostrel::sources::tasks
