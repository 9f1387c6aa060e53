/*
 * Puts the meeting service between the calendar module and its source, and carries the service's
 * results back to the window. follow_meetings wraps the proxy in a MeetingSyncSource, which
 * reaches the shared adapter through SyncMeetings and reports into the sink of a status channel.
 * The channel's other end goes to follow_meeting_status, whose drain hands each outcome to
 * on_calendar_report inside an update of the module. sync_request and sync_error translate what
 * passes between the service and the client.
 */
#include "ostrel/sources/meetings/meeting_follower.hpp"

#include <date/date.h>
#include <ostrel/main/closures.hpp>
#include <ostrel/sources/host/pumps.hpp>
#include <ostrel/sources/meetings/calendar_meetings.hpp>
#include <ostrel_calendar_ui/composed.hpp>
#include <utility>
#include <vector>

namespace ostrel::sources::meetings {

namespace kit = ui_kit::widgets;
using ostrel_calendar_ui::module::CalendarModule;

namespace {

// Adds the time of day to a local day, with no zone applied: 14:05:00 becomes that day's midnight
// plus 50,700 seconds. The zone travels beside it, in the request's time_zone.
ostrel_core::meeting::CivilDateTime wall(const ostrel_calendar_model::time::CivilDateTime& t) {
    const date::local_days day{date::year(t.year) / date::month(t.month) / date::day(t.day)};
    return day + std::chrono::hours(t.hour) + std::chrono::minutes(t.minute) +
           std::chrono::seconds(t.second);
}

class SyncMeetings final : public meeting_sync::MeetingsAdapter {
public:
    explicit SyncMeetings(std::shared_ptr<meetings::MeetingsAdapter> adapter)
        : adapter_(std::move(adapter)) {}

    bool is_own_link(std::string_view link) const override {
        return adapter_->is_meeting_link(link);
    }

    // There are three results: an error, an empty optional and a meeting. No room for the uid is a
    // success, so the service can tell it from a lookup that failed.
    std::expected<std::optional<meeting_sync::Meeting>, meeting_sync::MeetingError>
    get(std::string_view uid) override {
        auto found = adapter_->get_meeting(uid);
        if (!found)
            return std::unexpected(sync_error(found.error()));
        if (!*found)
            return std::optional<meeting_sync::Meeting>();
        return std::optional(meeting_sync::Meeting{(*found)->uid, (*found)->join_url});
    }

    std::expected<meeting_sync::Meeting, meeting_sync::MeetingError>
    create(const meeting_sync::MeetingDetails& details) override {
        // A new room has no earlier setting to keep, so its guest access comes straight from the
        // details.
        return made(adapter_->create_meeting(sync_request(details, details.flag)));
    }

    std::expected<meeting_sync::Meeting, meeting_sync::MeetingError>
    update(const meeting_sync::Meeting& found,
           const meeting_sync::MeetingDetails& details) override {
        // The guests switch is the user's choice in the appointment window: an update keeps it.
        bool guests = details.flag;
        // The room's own uid wins; the appointment's is used only when the room came without one.
        const std::string& uid = found.uid.empty() ? details.uid : found.uid;
        // A lookup that fails or finds no room does not stop the update: the flag from the details
        // then stands. When a room is found, each access value other than Off counts as guests
        // allowed.
        if (auto room = adapter_->get_meeting(uid); room && *room)
            guests = (*room)->guests != jm::GuestAccess::Off;
        auto request = sync_request(details, guests);
        // Must follow sync_request, which has filled in the appointment's uid; the request has to
        // name the same room that was looked up above.
        request.uid = uid;
        return made(adapter_->update_meeting(request));
    }

    std::expected<void, meeting_sync::MeetingError> remove(std::string_view uid) override {
        if (auto done = adapter_->delete_meeting(uid); !done)
            return std::unexpected(sync_error(done.error()));
        return {};
    }

private:
    // Takes the result by value so that both strings can be moved out of it. Only the uid and the
    // link go on to the service.
    static std::expected<meeting_sync::Meeting, meeting_sync::MeetingError>
    made(jm::MeetingResult<jm::Meeting> result) {
        if (!result)
            return std::unexpected(sync_error(result.error()));
        return meeting_sync::Meeting{std::move(result->uid), std::move(result->join_url)};
    }

    const std::shared_ptr<meetings::MeetingsAdapter> adapter_;
};

// The status reader's own entity: it owns the receiver, and its drain owns the entity until the
// reader ends.
struct StatusFeed {
    explicit StatusFeed(ui_kit::Receiver<meeting_sync::SyncOutcome> r) : receiver(std::move(r)) {}
    ui_kit::Receiver<meeting_sync::SyncOutcome> receiver;
    // Declared after the receiver, so it is destroyed before the receiver it reads from.
    ui_kit::Task drain;
};

} // namespace

// The number is the position of the held alternative, so the order of the alternatives in the
// client's error is part of the contract: one inserted in the middle would shift every kind after
// it. Data inside the alternative, such as a reason, is not passed on.
meeting_sync::MeetingError sync_error(const jm::MeetingError& error) {
    return {static_cast<std::uint32_t>(error.value.index())};
}

jm::MeetingRequest sync_request(const meeting_sync::MeetingDetails& details, bool guests) {
    jm::MeetingRequest out;
    out.uid = details.uid;
    out.title = details.title;
    out.start = wall(details.start);
    out.end = wall(details.end);
    out.time_zone = details.zone;
    out.attendees = details.attendees;
    out.guests = guests;
    // Unlike start and end, the end of a series is an instant, given in seconds and nanoseconds.
    // Without one, recurrence_until keeps its default.
    if (details.series_end)
        out.recurrence_until = ostrel_jmap::client::Instant{
            details.series_end->seconds,
            static_cast<std::int32_t>(details.series_end->nanoseconds)};
    return out;
}

std::shared_ptr<meeting_sync::MeetingsAdapter>
sync_meetings(std::shared_ptr<MeetingsAdapter> adapter) {
    return std::make_shared<SyncMeetings>(std::move(adapter));
}

void on_calendar_report(const meeting_sync::SyncOutcome& outcome, CalendarModule& module,
                        CalendarModule::Ctx& ctx, const kit::WindowHandle& window) {
    if (auto text = ostrel_calendar_ui::texts::meeting_sync_warning(outcome))
        host::push_notice(window, kit::Notification::warning(std::move(*text)));
    // Runs with or without a warning, since a follow-up that succeeded may also have changed what
    // the source holds.
    module.on_source_changed(ctx);
}

void follow_meeting_status(ui_kit::Receiver<meeting_sync::SyncOutcome> status,
                           ui_kit::Weak<CalendarModule> module, kit::WindowHandle window) {
    auto feed = ui_kit::App::current().make<StatusFeed>(std::move(status));
    // The feed is held strongly and the module weakly: the callback keeps its own reader alive,
    // but must not keep the calendar alive.
    auto on_batch = [feed, module = std::move(module),
                     window = std::move(window)](std::vector<meeting_sync::SyncOutcome>&& batch) {
        // Checked once per batch, so a closed window or a vanished module is noticed when the next
        // batch arrives; that batch is dropped unread.
        const auto m = module.upgrade();
        if (!m || !window.is_open()) {
            // Drops the drain, and with it the last hold on the receiver.
            feed.update([](StatusFeed& f, auto&) { f.drain.cancel(); });
            return;
        }
        // One update covers the whole batch, and its outcomes are reported in the order they came.
        m->update([&](CalendarModule& state, CalendarModule::Ctx& ctx) {
            for (const auto& outcome : batch)
                on_calendar_report(outcome, state, ctx, window);
        });
    };
    feed.update(
        [&](StatusFeed& f, auto&) { f.drain = f.receiver.drain_on(feed, std::move(on_batch)); });
}

void follow_meetings(const ui_kit::Handle<CalendarModule>& calendar,
                     std::shared_ptr<calendar::CalendarProxy> proxy,
                     std::shared_ptr<MeetingsAdapter> adapter, const kit::WindowHandle& window) {
    auto status = main::meeting_status_channel();
    std::shared_ptr<ostrel_calendar_ui::CalendarSource> source = std::move(proxy);
    // With no proxy there is nothing to wrap: the module's source is left as it was, and the
    // windows still get the adapter below.
    if (source)
        source = std::make_shared<meeting_sync::MeetingSyncSource>(
            std::move(source), sync_meetings(adapter),
            main::background_runner(ui_kit::App::current().shared_executor()), status.sink);
    // The adapter was copied for the meeting service above and is moved only here, at its last
    // use; moving it earlier would leave one side with a null pointer.
    calendar.update([&](CalendarModule& m, auto& ctx) {
        m.set_meetings(calendar_meetings(std::move(adapter)));
        if (source)
            m.set_source(std::move(source), ctx);
    });
    follow_meeting_status(std::move(status.receiver), calendar.downgrade(), window);
}

} // namespace ostrel::sources::meetings
