#include "ostrel/sources/calendar/calendar_load.hpp"

#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>

namespace ostrel::sources::calendar {

CalendarSource::~CalendarSource() {
    // The proxy may outlive this source (the calendar module reads through it): it forgets the
    // store that stops here.
    if (proxy)
        proxy->set_store(nullptr);
    if (running)
        stop_calendar_store(std::move(*running));
}

void stop_calendar_store(CalendarHandle handle) {
    if (!handle.loop && !handle.store)
        return;
    auto box = std::make_shared<CalendarHandle>(std::move(handle));
    try {
        std::thread([box] {
            (void)ostrel_core::thread_name::ensure_signal_stack();
            *box = {};
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait on: the wait happens here rather than leaving the thread running.
        *box = {};
    }
}

PendingCalendar::~PendingCalendar() {
    stop_calendar_store(std::move(handle_));
}

PendingCalendar& PendingCalendar::operator=(PendingCalendar&& other) noexcept {
    if (this != &other)
        stop_calendar_store(std::exchange(handle_, std::exchange(other.handle_, {})));
    return *this;
}

void attach_calendar_store(CalendarSource& source, CalendarHandle handle, host::EventSink sink,
                           host::EventSender events, const std::function<void()>& read) {
    // The present status first, so that the link status has one before the first pass ends.
    sink.send(handle.store->status());
    host::listen_to_calendar(*handle.store, std::move(sink), std::move(events));
    source.proxy->set_store(handle.store);
    if (auto previous = std::exchange(source.running, std::move(handle)))
        stop_calendar_store(std::move(*previous));
    if (read)
        read();
}

host::StoreFuture load_calendar_store(CalendarOpenerContext context, CalendarWiring wiring) {
    return host::load_store<PendingCalendar>(
        [context = std::move(context)]() -> std::expected<PendingCalendar, host::SourceState> {
            auto opened = open_calendar_store(context);
            if (!opened)
                return std::unexpected(opened.error());
            return PendingCalendar(std::move(*opened));
        },
        [wiring = std::move(wiring)](PendingCalendar opened, const host::WindowHandle&,
                                     ui_kit::App&) {
            auto source = wiring.source.lock();
            if (!source)
                return; // `opened` stops the store as it goes
            auto [sink, events] = wiring.channels();
            attach_calendar_store(*source, std::move(opened).take(), std::move(sink),
                                  std::move(events), wiring.read);
        });
}

} // namespace ostrel::sources::calendar
