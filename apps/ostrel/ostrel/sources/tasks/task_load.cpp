/*
 * Opens the task store on the load's thread and connects it on the main thread, where the proxy
 * and `running` take it over. If the source has gone meanwhile, the opened store is dropped
 * without being attached.
 */
#include "ostrel/sources/tasks/task_load.hpp"

#include <utility>

namespace ostrel::sources::tasks {

namespace store = ostrel_caldav_tasks::store;

void attach_task_store(TaskSource& source, store::TaskStoreHandle handle, host::EventSink sink,
                       host::EventSender events, const std::function<void()>& read) {
    // Listening comes first, so that a change arriving before `read` is not missed.
    host::listen_to_tasks(handle, std::move(sink), std::move(events));
    // The proxy gets a copy of the handle, since the original is moved into `running` further
    // down.
    source.proxy->set_store(std::make_shared<store::TaskStoreHandle>(handle));
    // The previous store is stopped after the proxy has switched, so reads through the proxy no
    // longer reach it.
    if (source.running)
        stop_task_store(std::move(*source.running));
    source.running = std::move(handle);
    if (read)
        read();
}

host::StoreFuture load_task_store(TaskOpenerContext context, TaskWiring wiring) {
    return host::load_store<OpenedTaskStore>(
        [context = std::move(context)] { return open_task_store(context); },
        [wiring = std::move(wiring)](OpenedTaskStore opened, const host::WindowHandle&,
                                     ui_kit::App&) {
            auto source = wiring.source.lock();
            if (!source)
                return; // `opened` stops the store as it goes
            auto [sink, events] = wiring.channels();
            attach_task_store(*source, std::move(opened).take(), std::move(sink), std::move(events),
                              wiring.read);
        });
}

} // namespace ostrel::sources::tasks
