/*
 * Wires one calendar source together: it picks the host, settles which proxy the source uses,
 * packs the sign-in inputs into the context the load reads, and installs load and reset on the
 * host. Installing starts the first load, so the proxy, context and wiring must be complete before
 * that call.
 */
#include "ostrel/sources/calendar/calendar_source_open.hpp"

#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/calendar/calendar_reset.hpp>
#include <ostrel/sources/host/source_open.hpp>

namespace ostrel::sources::calendar {

OpenedCalendarSource open_calendar_source(CalendarSourceInputs inputs,
                                          const host::WindowHandle& window, ui_kit::App& app) {
    OpenedCalendarSource opened{inputs.host ? *inputs.host : app.make<host::SourceHost>(), std::make_shared<CalendarSource>(),
                                nullptr, main::cache_dir()};
    // Done before `opened.proxy` is taken and the load is installed, so the caller and the source
    // end up with the same proxy.
    if (inputs.proxy)
        opened.source->proxy = std::move(inputs.proxy);
    opened.proxy = opened.source->proxy;

    CalendarOpenerContext context;
    context.cache_dir = opened.cache_dir;
    context.tokens = std::move(inputs.tokens);
    context.transport = std::move(inputs.transport);
    context.connection_dir = std::move(inputs.connection_dir);
    context.account = std::move(inputs.account);
    context.connect = std::move(inputs.connect);
    // `inputs.reload` is passed without a move because the `install_source` call below needs it
    // too.
    CalendarWiring wiring{opened.source, std::move(inputs.channels), inputs.reload};
    auto load = std::make_shared<host::SourceHost::LoadFunction>(
        [context = std::move(context), wiring = std::move(wiring)] {
            return load_calendar_store(context, wiring);
        });

    host::install_source<CalendarSource>(opened.host, std::move(load), opened.source,
                                         &reset_calendar_source, std::move(inputs.link),
                                         opened.cache_dir, std::move(inputs.reload), window);
    return opened;
}

} // namespace ostrel::sources::calendar
