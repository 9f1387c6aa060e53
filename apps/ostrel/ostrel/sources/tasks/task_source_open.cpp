/*
 * Builds the task source with its proxy and installs it at a host, so the module has something to
 * read before a store is open. What opening a store needs goes into the context, what attaching it
 * needs into the wiring, and the load function captures both.
 */
#include "ostrel/sources/tasks/task_source_open.hpp"

#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/host/source_open.hpp>
#include <ostrel/sources/tasks/task_load.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::sources::tasks {

OpenedTaskSource open_task_source(TaskSourceInputs inputs, const host::WindowHandle& window,
                                  ui_kit::App& app) {
    OpenedTaskSource opened{inputs.host ? *inputs.host : app.make<host::SourceHost>(),
                            std::make_shared<TaskSource>(), nullptr,
                            ostrel_i18n::tr("shell-tasks-default-list"), main::cache_dir()};
    // Must come before opened.proxy is set below, or the caller would get a proxy that no store is
    // ever attached to.
    if (inputs.proxy)
        opened.source->proxy = std::move(inputs.proxy);
    opened.proxy = opened.source->proxy;

    TaskOpenerContext context;
    context.server_base = std::move(inputs.server_base);
    context.cache_dir = opened.cache_dir;
    context.tokens = std::move(inputs.tokens);
    context.connection_dir = std::move(inputs.connection_dir);
    context.account = std::move(inputs.account);
    context.connect = std::move(inputs.connect);
    context.default_list_name = opened.default_list_name;
    // Holds the source weakly, so the load function does not keep it alive. The reload function is
    // copied here because install_source takes the original below.
    TaskWiring wiring{opened.source, std::move(inputs.channels), inputs.reload};
    // Each call passes copies of the captured values, so the load can be repeated after a reset.
    auto load = std::make_shared<host::SourceHost::LoadFunction>(
        [context = std::move(context), wiring = std::move(wiring)] {
            return load_task_store(context, wiring);
        });

    host::install_source<TaskSource>(opened.host, std::move(load), opened.source,
                                     &reset_task_source, std::move(inputs.link), opened.cache_dir,
                                     std::move(inputs.reload), window);
    return opened;
}

} // namespace ostrel::sources::tasks
