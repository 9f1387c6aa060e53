/*
 * Carries a newly opened contacts store from the load's thread to the main thread and stops it
 * wherever it ends up unwanted. `load_contact_store` opens the store inside a `PendingContacts`,
 * and its connect step passes it to `attach_contact_store`, which wires it to the source.
 * Replacing a store, destroying the source and dropping a pending result all end in
 * `stop_contact_store`.
 */
#include "ostrel/sources/people/people_load.hpp"

#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>

namespace ostrel::sources::people {

PeopleSource::~PeopleSource() {
    // The proxy may outlive this source (the people module reads through it): it forgets the
    // store that stops here.
    if (proxy)
        proxy->set_store(nullptr);
    if (running)
        stop_contact_store(std::move(running));
}

void stop_contact_store(OpenedContacts store) {
    if (!store)
        return;
    // Raised at once, so the sync thread sends nothing more even before the wait below runs.
    store->shared()->stop.exchange(true);
    store->shared()->signal.request();
    try {
        // The lambda copies `store` rather than moving it, because the handler below still needs
        // it when no thread can be started; the shutdown then runs on the calling thread.
        std::thread([store] {
            (void)ostrel_core::thread_name::ensure_signal_stack();
            shut_down_contacts(store);
        }).detach();
    } catch (const std::system_error&) {
        store->shutdown();
    }
}

// After `take()` or a move `store_` is null, which `stop_contact_store` ignores, so a store handed
// on is not stopped here.
PendingContacts::~PendingContacts() {
    stop_contact_store(std::move(store_));
}

PendingContacts& PendingContacts::operator=(PendingContacts&& other) noexcept {
    if (this != &other)
        stop_contact_store(std::exchange(store_, std::exchange(other.store_, nullptr)));
    return *this;
}

void attach_contact_store(PeopleSource& source, OpenedContacts store, host::EventSink sink,
                          host::EventSender events, const std::function<void()>& read) {
    host::listen_to_contacts(*store->shared(), std::move(sink), std::move(events));
    source.proxy->set_store(store);
    // `set_store` above received a copy, so `store` can still be moved here; the old store is
    // stopped once neither the proxy nor `running` refers to it.
    if (auto previous = std::exchange(source.running, std::move(store)))
        stop_contact_store(std::move(previous));
    if (read)
        read();
}

host::StoreFuture load_contact_store(ContactsOpenerContext context, PeopleWiring wiring) {
    return host::load_store<PendingContacts>(
        [context = std::move(context)]() -> std::expected<PendingContacts, host::SourceState> {
            auto opened = open_contact_store(context);
            if (!opened)
                return std::unexpected(opened.error());
            return PendingContacts(std::move(*opened));
        },
        [wiring = std::move(wiring)](PendingContacts opened, const host::WindowHandle&,
                                     ui_kit::App&) {
            auto source = wiring.source.lock();
            if (!source)
                return; // `opened` stops the store as it goes
            auto [sink, events] = wiring.channels();
            attach_contact_store(*source, std::move(opened).take(), std::move(sink),
                                 std::move(events), wiring.read);
        });
}

} // namespace ostrel::sources::people
