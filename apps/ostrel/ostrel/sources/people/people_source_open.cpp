/*
 * Builds the people source and installs its load and reset in the host. The inputs are split in
 * two: the `ContactsOpenerContext` goes to the load's thread to open the store, the `PeopleWiring`
 * serves the connect step on the main thread.
 */
#include "ostrel/sources/people/people_source_open.hpp"

#include <ostrel/main/mail_start.hpp>
#include <ostrel/sources/host/source_open.hpp>
#include <ostrel/sources/people/people_reset.hpp>

namespace ostrel::sources::people {

OpenedPeopleSource open_people_source(PeopleSourceInputs inputs, const host::WindowHandle& window,
                                      ui_kit::App& app) {
    OpenedPeopleSource opened{inputs.host ? *inputs.host : app.make<host::SourceHost>(),
                              std::make_shared<PeopleSource>(), nullptr, main::cache_dir()};
    // Must come before `opened.proxy` is set, so that the caller and the source share one proxy.
    if (inputs.proxy)
        opened.source->proxy = std::move(inputs.proxy);
    opened.proxy = opened.source->proxy;

    ContactsOpenerContext context;
    context.cache_dir = opened.cache_dir;
    context.tokens = std::move(inputs.tokens);
    context.transport = std::move(inputs.transport);
    context.family_first = inputs.family_first;
    context.connection_dir = std::move(inputs.connection_dir);
    context.account = std::move(inputs.account);
    context.connect = std::move(inputs.connect);
    // `inputs.reload` is copied here because the same function is moved into `install_source`
    // below for the reset.
    PeopleWiring wiring{opened.source, std::move(inputs.channels), inputs.reload};
    auto load = std::make_shared<host::SourceHost::LoadFunction>(
        [context = std::move(context), wiring = std::move(wiring)] {
            // Copies both captures, so the load can be called again, as after a reset, with the
            // same inputs.
            return load_contact_store(context, wiring);
        });

    // The reload after a reset is what empties the people list at once.
    host::install_source<PeopleSource>(opened.host, std::move(load), opened.source,
                                       &reset_people_source, std::move(inputs.link),
                                       opened.cache_dir, std::move(inputs.reload), window);
    return opened;
}

} // namespace ostrel::sources::people
