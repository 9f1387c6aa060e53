// The load function of the contacts host and its connect step. The contacts sync starts its
// thread before the store is handed back, so the thread may already have loaded the cache and
// told nobody; the connect step therefore listens to the store first and reads it afterwards.
#pragma once

#include <functional>
#include <memory>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel/sources/people/contacts_store.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <utility>

namespace ostrel::sources::people {

// What the people source holds on the main thread: the proxy the module reads through and the
// store behind it while one runs, which goes with the source.
struct PeopleSource {
    PeopleSource() = default;
    PeopleSource(const PeopleSource&) = delete;
    PeopleSource& operator=(const PeopleSource&) = delete;
    ~PeopleSource();

    std::shared_ptr<PeopleProxy> proxy = std::make_shared<PeopleProxy>();
    OpenedContacts running;
};

// Raises the store's stop flag at once; the wait for a send in flight and for the sync thread's
// end happens off the calling thread, since that may take up to a minute.
void stop_contact_store(OpenedContacts store);

// A running store on its way from the load's thread to the connect step. The host drops a step
// it no longer wants on the main thread, where the store's last reference would wait for a send
// in flight and the cache writer; one that is never taken is stopped by `stop_contact_store`.
class PendingContacts {
public:
    explicit PendingContacts(OpenedContacts store) : store_(std::move(store)) {}
    PendingContacts(PendingContacts&&) noexcept = default;
    // Stops the store held before.
    PendingContacts& operator=(PendingContacts&& other) noexcept;
    ~PendingContacts();

    OpenedContacts take() && { return std::exchange(store_, nullptr); }

private:
    OpenedContacts store_;
};

// Main thread. Listens to `store` through the two channels, then attaches it to the proxy
// (stopping a store attached before), then `read` lets the module read what it holds.
void attach_contact_store(PeopleSource& source, OpenedContacts store, host::EventSink sink,
                          host::EventSender events, const std::function<void()>& read);

// What the connect step needs on the main thread each time a load succeeds.
struct PeopleWiring {
    std::weak_ptr<PeopleSource> source;
    // New channel ends for each store: the link feed and the module's events.
    std::function<std::pair<host::EventSink, host::EventSender>()> channels;
    std::function<void()> read;
};

// Opens the store on the load's thread; a store whose source is gone by the reply is stopped.
host::StoreFuture load_contact_store(ContactsOpenerContext context, PeopleWiring wiring);

} // namespace ostrel::sources::people
