// The load function of the tasks host and its connect step. The task sync starts its thread
// before the store is handed back, so the thread may already have loaded the cache and told
// nobody; the connect step therefore listens to the store first and reads it afterwards.
#pragma once

#include <functional>
#include <memory>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel/sources/tasks/task_reset.hpp>
#include <ostrel/sources/tasks/task_store.hpp>

namespace ostrel::sources::tasks {

// Main thread. Listens to `store` through the two channels, then attaches it to the proxy
// (stopping a store attached before), then `read` lets the module read what it holds.
void attach_task_store(TaskSource& source, ostrel_caldav_tasks::store::TaskStoreHandle store,
                       host::EventSink sink, host::EventSender events,
                       const std::function<void()>& read);

// What the connect step needs on the main thread each time a load succeeds.
struct TaskWiring {
    std::weak_ptr<TaskSource> source;
    // New channel ends for each store: the link feed and the module's events.
    std::function<std::pair<host::EventSink, host::EventSender>()> channels;
    std::function<void()> read;
};

// Opens the store on the load's thread; a store whose source is gone by the reply is stopped.
host::StoreFuture load_task_store(TaskOpenerContext context, TaskWiring wiring);

} // namespace ostrel::sources::tasks
