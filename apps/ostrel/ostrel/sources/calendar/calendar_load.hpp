// The load function of the calendar host and its connect step. The calendar sync starts its
// thread before the store is handed back, so the thread may already have loaded the cache and
// told nobody; the connect step therefore listens to the store first and reads it afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostrel/sources/calendar/opener.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <utility>

namespace ostrel::sources::calendar {

// What the calendar source holds on the main thread: the proxy the module reads through and the
// store behind it while one runs, which goes with the source.
struct CalendarSource {
    CalendarSource() = default;
    CalendarSource(const CalendarSource&) = delete;
    CalendarSource& operator=(const CalendarSource&) = delete;
    ~CalendarSource();

    std::shared_ptr<CalendarProxy> proxy = std::make_shared<CalendarProxy>();
    std::optional<CalendarHandle> running;
};

// Drops `handle` on a thread of its own: its last copy waits for the sync thread, which may be
// in the middle of a server call.
void stop_calendar_store(CalendarHandle handle);

// A running store on its way from the load's thread to the connect step. The host drops a step
// it no longer wants on the main thread, so one that is never taken is stopped by
// `stop_calendar_store` where it is dropped.
class PendingCalendar {
public:
    explicit PendingCalendar(CalendarHandle handle) : handle_(std::move(handle)) {}
    PendingCalendar(PendingCalendar&&) noexcept = default;
    // Stops the store held before.
    PendingCalendar& operator=(PendingCalendar&& other) noexcept;
    ~PendingCalendar();

    CalendarHandle take() && { return std::exchange(handle_, {}); }

private:
    CalendarHandle handle_;
};

// Main thread. Puts the store's present status into the link feed, listens to `handle`'s store
// through the two channels, then attaches it to the proxy (stopping a store attached before),
// then `read` lets the module read what it holds.
void attach_calendar_store(CalendarSource& source, CalendarHandle handle, host::EventSink sink,
                           host::EventSender events, const std::function<void()>& read);

// What the connect step needs on the main thread each time a load succeeds.
struct CalendarWiring {
    std::weak_ptr<CalendarSource> source;
    // New channel ends for each store: the link feed and the module's events.
    std::function<std::pair<host::EventSink, host::EventSender>()> channels;
    std::function<void()> read;
};

// Opens the store on the load's thread; a store whose source is gone by the reply is stopped.
host::StoreFuture load_calendar_store(CalendarOpenerContext context, CalendarWiring wiring);

} // namespace ostrel::sources::calendar
