#include "ostrel/sources/tasks/task_source_open.hpp"

#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/host/pumps.hpp>
#include <ostrel/sources/tasks/task_load.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::sources::tasks {

namespace {

std::shared_ptr<host::SourceHost::ResetFunction>
reset_function(std::weak_ptr<TaskSource> source, ui_kit::Weak<link_status::LinkStatus> link,
               std::optional<std::filesystem::path> cache_dir,
               ui_kit::Weak<host::SourceHost> host_entity, std::function<void()> reload) {
    return std::make_shared<host::SourceHost::ResetFunction>(
        [source = std::move(source), link = std::move(link), cache_dir = std::move(cache_dir),
         host_entity = std::move(host_entity),
         reload = std::move(reload)](const host::WindowHandle& window, ui_kit::App&) {
            auto held = source.lock();
            if (!held)
                return;
            reset_task_source(
                *held, link, cache_dir, [window, host_entity, reload](LeftFiles left) {
                    host::push_notice(window, clear_notice(left));
                    if (reload)
                        reload();
                    if (auto h = host_entity.upgrade())
                        h->update([&](host::SourceHost& state, host::SourceHost::Ctx& ctx) {
                            state.start_load(window, ctx);
                        });
                });
        });
}

} // namespace

OpenedTaskSource open_task_source(TaskSourceInputs inputs, const host::WindowHandle& window,
                                  ui_kit::App& app) {
    OpenedTaskSource opened{app.make<host::SourceHost>(), std::make_shared<TaskSource>(), nullptr,
                            ostrel_i18n::tr("shell-tasks-default-list"), main::cache_dir()};
    opened.proxy = opened.source->proxy;

    TaskOpenerContext context;
    context.server_base = std::move(inputs.server_base);
    context.cache_dir = opened.cache_dir;
    context.tokens = std::move(inputs.tokens);
    context.connection_dir = std::move(inputs.connection_dir);
    context.account = std::move(inputs.account);
    context.connect = std::move(inputs.connect);
    context.default_list_name = opened.default_list_name;
    TaskWiring wiring{opened.source, std::move(inputs.channels), inputs.reload};
    auto load = std::make_shared<host::SourceHost::LoadFunction>(
        [context = std::move(context), wiring = std::move(wiring)] {
            return load_task_store(context, wiring);
        });

    auto reset = reset_function(opened.source, std::move(inputs.link), opened.cache_dir,
                                opened.host.downgrade(), std::move(inputs.reload));
    opened.host.update([&](host::SourceHost& state, host::SourceHost::Ctx& ctx) {
        state.install(std::move(load), std::move(reset), window, ctx);
    });
    return opened;
}

} // namespace ostrel::sources::tasks
