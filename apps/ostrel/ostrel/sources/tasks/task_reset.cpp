#include "ostrel/sources/tasks/task_reset.hpp"

#include <ostrel/sources/tasks/task_store.hpp>
#include <utility>

namespace ostrel::sources::tasks {

TaskSource::~TaskSource() {
    // The proxy may outlive this source (the tasks module reads through it): it forgets the
    // store that stops here.
    if (proxy)
        proxy->set_store(nullptr);
    if (running)
        stop_task_store(std::move(*running));
}

void reset_task_source(TaskSource& source, const ui_kit::Weak<link_status::LinkStatus>& link,
                       const std::optional<std::filesystem::path>& cache_dir,
                       std::function<void(LeftFiles)> done) {
    if (auto status = link.upgrade())
        status->update([](link_status::LinkStatus& s, link_status::LinkStatus::Context&) {
            s.remove_retry_action(shell::ModuleKind::Tasks);
        });
    source.proxy->set_store(nullptr);
    std::function<void()> stop;
    if (source.running) {
        // Raised here, so the thread sends nothing more while the job below waits for it.
        (void)source.running->shared().set_stop();
        stop = [handle = std::move(*source.running)] { handle.shutdown(); };
        source.running.reset();
    }
    clear_store_files(std::move(stop), cache_dir, std::string(kTaskStoreFile), std::move(done));
}

} // namespace ostrel::sources::tasks
