/*
 * Keeps the calendar module's state, such as view, anchor date, selected slot, drag and due
 * reminders, and turns user actions into source calls, windows and notices. Views read
 * `view_data`, which asks the source again once the cache is dropped or the visible range has
 * moved. Changes to events end in `after_change`, which reports a refusal, drops the cache and
 * recomputes the reminders. For a series a question is emitted with a callback that works once and
 * resumes the action with the chosen scope. A periodic tick moves the current minute and day
 * forward and looks for new reminders.
 */
#include "ostrel_calendar_ui/module.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/context.hpp"
#include "ostrel_calendar_ui/source.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/view_key.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <ostrel_calendar_model/meeting.hpp>
#include <ostrel_calendar_model/recurrence.hpp>
#include <ostrel_core/text.hpp>
#include <utility>

namespace ostrel_calendar_ui::module {

namespace time = model::time;
namespace recurrence = model::recurrence;
namespace sp = ostrel_ui::split_panes;
using model::calendar::Calendar;
using model::event::Event;

namespace {

// Three ticks fall in a minute, so a new minute, a new day or a due reminder shows up about 20
// seconds late at most.
constexpr int kTickMs = 20'000;

// Rounds towards minus infinity where plain division rounds towards zero, which matters for
// instants before the epoch and for months of negative years: -1 by 60 gives -1, and -60 by 60
// stays -1. `b` must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

CivilDateTime civil_now(const Clock& now, const time::TimeZone& zone) {
    const auto instant = now();
    // The count of minutes starts at a default `CivilDateTime`, which therefore has to stand for
    // the Unix epoch. Seconds are dropped, so the result is a whole minute.
    const CivilDateTime utc = time::add_minutes(CivilDateTime{}, floor_div(instant.seconds, 60));
    return time::convert_zone(utc, time::TimeZone::utc(), zone);
}

std::int32_t minute_of(const CivilDateTime& t) {
    return t.hour * 60 + t.minute;
}

CivilDateTime at_minute(const Date& date, std::int32_t minute) {
    // The clamp keeps the result on `date` and the casts below in range: 1440 becomes 23:59 and
    // not midnight of the next day, and a negative minute becomes 00:00.
    minute = std::clamp(minute, 0, 1439);
    return CivilDateTime::at(date, static_cast<std::uint8_t>(minute / 60),
                             static_cast<std::uint8_t>(minute % 60));
}

// The order of the descriptors is the order of the panes: a sidebar with limits on its width, then
// the views, which fill what is left.
std::vector<sp::PaneDescriptor> sidebar_pane_specs() {
    sp::PaneDescriptor sidebar;
    sidebar.spec.default_width = 248;
    sidebar.spec.min = 232;
    sidebar.spec.max = 480;
    sidebar.label = texts::text("calendar-panes-resize-sidebar");
    sp::PaneDescriptor views;
    views.spec.min = 320;
    views.spec.fill = true;
    return {sidebar, views};
}

// The start exists in the zone when its instant reads back as the same wall time.
std::optional<time::Instant> instant_in(const CivilDateTime& t, const time::TimeZone& zone) {
    // A time skipped when clocks go forward fails the round trip: if they jump from 02:00 to
    // 03:00, 02:30 does not exist, and an instant made for it reads back as some other time.
    const auto instant = time::to_timestamp(t, zone);
    if (!instant)
        return std::nullopt;
    const CivilDateTime utc = time::add_minutes(CivilDateTime{}, floor_div(instant->seconds, 60));
    CivilDateTime back = time::convert_zone(utc, time::TimeZone::utc(), zone);
    // The zone conversion above works on whole minutes, so the seconds and nanoseconds are put
    // back before comparing; otherwise a start with seconds would look nonexistent. The floor
    // keeps the remainder from 0 to 59 before the epoch too: -1 gives 59.
    back.second =
        static_cast<std::uint8_t>(instant->seconds - floor_div(instant->seconds, 60) * 60);
    back.nanosecond = instant->nanoseconds;
    if (back != t)
        return std::nullopt;
    return instant;
}

ostrel_i18n::CivilTime clock_time(const CivilDateTime& t) {
    return {t.hour, t.minute};
}

// Both conditions are needed: a public event without a title is an ordinary one and stays
// editable. A withheld event is not editable and opens under a general title.
bool is_withheld(const Event& event) {
    return event.privacy != model::event::Privacy::Public && event.title.empty();
}

} // namespace

model::time::Instant system_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::seconds>(since).count(), 0};
}

// The key joins the event id with the start of the occurrence, so two occurrences of a series have
// different keys. `find_due` matches by rebuilding it, so the format must give the same text for
// the same reminder each time.
std::string reminder_key(const model::reminders::Reminder& reminder) {
    const CivilDateTime& t = reminder.occurrence;
    std::string out = reminder.event_id + "@";
    // The sign is written apart from the digits because a width of four would count it: year -5
    // becomes -0005 here and would otherwise be -005.
    if (t.year < 0)
        out += '-';
    out += fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", std::abs(int{t.year}), t.month, t.day,
                       t.hour, t.minute, t.second);
    // Trailing zeros are cut, so 500000000 nanoseconds end as .5. The loop must stop at a digit
    // other than zero, which the test for a nonzero value guarantees.
    if (t.nanosecond != 0) {
        std::string fraction = fmt::format("{:09}", t.nanosecond);
        while (fraction.back() == '0')
            fraction.pop_back();
        out += '.' + fraction;
    }
    return out;
}

// Prefers the user's own default calendar, then the first of the user's own, then the first of
// anybody's, among writable ones only. For a shared calendar, an own one and an own default, in
// that order, the third is chosen; without the default mark it is the second.
std::optional<Calendar> default_calendar(const std::vector<Calendar>& calendars,
                                         const model::event::CalendarUser& user) {
    const Calendar* own = nullptr;
    const Calendar* first = nullptr;
    for (const auto& calendar : calendars) {
        if (!calendar.writable)
            continue;
        const bool is_own = user.has_address(calendar.owner.address);
        // The default mark counts only on the user's own calendar; on a calendar shared by
        // somebody else it is ignored.
        if (is_own && calendar.is_default)
            return calendar;
        if (is_own && !own)
            own = &calendar;
        if (!first)
            first = &calendar;
    }
    if (own)
        return *own;
    if (first)
        return *first;
    return std::nullopt;
}

bool event_is_editable(const Event& event, const std::vector<Calendar>& calendars) {
    // An event whose calendar is not in the list counts as read-only.
    const auto found = std::find_if(calendars.begin(), calendars.end(),
                                    [&](const Calendar& c) { return c.id == event.calendar_id; });
    return found != calendars.end() && found->writable && !is_withheld(event);
}

std::int32_t default_start_minute(std::int32_t now_minute) {
    // Gives the next half hour strictly after now: 09:05 and 09:00 both lead to 09:30, since 545
    // and 540 are floored to 540 and then raised by 30. The cap at 1380 keeps the start on the
    // same day, so 23:50 gives 1410, which is 23:30, and not midnight.
    const std::int32_t floored = std::clamp(now_minute, 0, 1439) / 30 * 30;
    return std::min(floored, 1380) + 30;
}

ui_kit::Handle<CalendarModule>
CalendarModule::create(ui_kit::App& app, std::shared_ptr<CalendarSource> source, WeekConfig week,
                       Date today, std::shared_ptr<WindowOpener> opener, Clock now) {
    auto sidebar = app.make<sp::SplitPanesState>(sidebar_pane_specs());
    auto availability = app.make<sp::SplitPanesState>(context::availability_panes());
    auto module =
        app.make<CalendarModule>(std::move(source), std::move(week), today, std::move(opener),
                                 std::move(now), std::move(sidebar), std::move(availability));
    // The timers are started here because they need a context, which the constructor does not get.
    module.update([](CalendarModule& m, Ctx& ctx) {
        // The first tick waits for the main loop, so reminders already due at start reach
        // whoever subscribes to the notices right after the module is made.
        m.first_tick_ = ctx.spawn_after(0, [](CalendarModule& state, Ctx& c) { state.tick(c); });
        m.tick_task_ =
            ctx.spawn_every(kTickMs, [](CalendarModule& state, Ctx& c) { state.tick(c); });
    });
    return module;
}

// `now_minute_` is computed from the members `now_` and `week_`, since the parameters have been
// moved from by then; the class must declare those two before it. `today` comes from the caller,
// and the first tick replaces it if the clock in the display zone says otherwise.
CalendarModule::CalendarModule(std::shared_ptr<CalendarSource> source, WeekConfig week, Date today,
                               std::shared_ptr<WindowOpener> opener, Clock now, Panes sidebar,
                               Panes availability)
    : source_(std::move(source)), week_(std::move(week)), opener_(std::move(opener)),
      now_(std::move(now)), sidebar_panes_(std::move(sidebar)),
      availability_panes_(std::move(availability)), anchor_(today), today_(today),
      now_minute_(minute_of(civil_now(now_, week_.display_zone))) {}

void CalendarModule::set_meetings(std::shared_ptr<event_window::MeetingsAdapter> meetings) {
    // Takes effect for windows opened from now on, as the adapter is handed over in each open
    // request.
    meetings_ = std::move(meetings);
}

void CalendarModule::set_source(std::shared_ptr<CalendarSource> source, Ctx& ctx) {
    // The new source has to be in place first, because the follow-up asks `source_` for the note,
    // the occurrences and the reminders.
    source_ = std::move(source);
    on_source_changed(ctx);
}

// ---- data ------------------------------------------------------------------------------------

std::vector<Date> CalendarModule::visible_days() const {
    return texts::visible_dates(view_, anchor_, week_);
}

std::pair<Date, Date> CalendarModule::visible_range() const {
    return texts::visible_range(view_, anchor_, week_);
}

const ViewData& CalendarModule::view_data() const {
    const auto range = visible_range();
    // The cache is keyed by the date range alone, so any other change that affects the data, such
    // as another time zone or source, has to drop it explicitly. The returned reference ends with
    // the next drop or the next read of another range, so it must not be kept across such a step.
    if (!cache_ || cache_->range != range) {
        auto data = std::make_shared<ViewData>();
        data->calendars = source_->calendars();
        data->occurrences = source_->occurrences(range.first, range.second, week_.display_zone);
        cache_ = std::make_unique<Cache>(Cache{range, std::move(data)});
    }
    return *cache_->data;
}

void CalendarModule::drop_cache(Ctx& ctx) {
    // Nothing is fetched here; the next `view_data` does that.
    cache_.reset();
    ctx.notify();
}

void CalendarModule::error(const CalendarError& error, Ctx& ctx) {
    ctx.emit(ErrorNotice{source::error_text(error)});
}

void CalendarModule::error_key(std::string_view key, Ctx& ctx) {
    ctx.emit(ErrorNotice{texts::text(key)});
}

void CalendarModule::after_change(const std::expected<void, CalendarError>& result, Ctx& ctx) {
    // The steps after this run on failure as well: a refusal can mean that the view shows
    // something the source no longer has, so the data is read again either way.
    if (!result)
        error(result.error(), ctx);
    drop_cache(ctx);
    refresh_reminders(ctx);
}

std::optional<recurrence::Occurrence> CalendarModule::find_visible(std::string_view key) const {
    // Looks only at the range now shown, so a key kept from an earlier range may give nothing.
    return views::find_occurrence(view_data().occurrences, key);
}

bool CalendarModule::may_change(const Event& event) const {
    // A writable calendar is not enough: a meeting organized by somebody else can sit in it, and
    // the user may not move it or change its series.
    return event_is_editable(event, view_data().calendars) &&
           !event.organized_by_other(source_->identity().address);
}

void CalendarModule::on_source_changed(Ctx& ctx) {
    if (const auto note = source_->take_dropped_note()) {
        ctx.emit(DroppedWorkNotice{texts::text_with_args(
            "calendar-dropped-work", {{"address", note->previous_address},
                                      {"changes", texts::count_arg(note->operations)},
                                      {"conflicts", texts::count_arg(note->conflicts)}})});
    }
    // The windows are told last, when the module has dropped its old data and has new reminders.
    drop_cache(ctx);
    refresh_reminders(ctx);
    if (opener_)
        opener_->source_changed();
}

void CalendarModule::set_show_reminders(bool show, Ctx& ctx) {
    // Only the flag changes. `refresh_reminders` does not look at it, so due reminders are still
    // tracked and announced while it is off.
    show_reminders_ = show;
    ctx.notify();
}

void CalendarModule::set_week(WeekConfig week, Ctx& ctx) {
    // An equal configuration ends here and spares a new fetch.
    if (week == week_)
        return;
    week_ = std::move(week);
    // Another zone can leave the visible dates as they are, and the range test in `view_data`
    // would then keep occurrences computed for the old zone.
    cache_.reset();
    ctx.notify();
    // Another zone may mean another minute and day, and the reminders are read in it.
    tick(ctx);
}

void CalendarModule::tick(Ctx& ctx) {
    // Minute and day are stored before the reminders are refreshed, because `now_civil` is built
    // from them. Each is announced only when it differs, so a tick within the same minute causes
    // no redraw by itself.
    const CivilDateTime now = civil_now(now_, week_.display_zone);
    if (const std::int32_t minute = minute_of(now); minute != now_minute_) {
        now_minute_ = minute;
        ctx.notify();
    }
    if (now.date() != today_) {
        today_ = now.date();
        ctx.notify();
    }
    refresh_reminders(ctx);
}

// ---- reminders -------------------------------------------------------------------------------

CivilDateTime CalendarModule::now_civil() const {
    // This is the time of the last tick and not of the clock, so it may lag a little, but it
    // agrees with the minute and day that the views show.
    return at_minute(today_, now_minute_);
}

void CalendarModule::refresh_reminders(Ctx& ctx) {
    const CivilDateTime now = now_civil();
    // The window starts yesterday so that an occurrence still running since then counts.
    const Date first = time::add_days(today_, -1).value_or(today_);
    // At the ends of the supported years `add_days` has no result, and the window then shrinks to
    // today on that side.
    const Date end = time::add_days(today_, 2).value_or(today_);
    // Read from the source and not from `view_data`, whose range follows the user's navigation and
    // may lie far from today.
    const auto occurrences = source_->occurrences(first, end, week_.display_zone);
    auto due = reminders_.visible(
        model::reminders::due_reminders(occurrences, now, week_.display_zone), now);
    // With the same list as before there is nothing to redraw or announce, which is the usual case
    // for a tick.
    if (due == due_)
        return;
    // Must come before `due` is moved away. A reminder already announced stays in `due_` without
    // being announced again.
    const auto fresh = reminders_.take_unannounced(due);
    due_ = std::move(due);
    ctx.notify();
    if (fresh.empty())
        return;
    const auto calendars = source_->calendars();
    ReminderNotices out;
    out.notices.reserve(fresh.size());
    for (const auto& reminder : fresh) {
        ReminderNotice notice;
        notice.key = reminder_key(reminder);
        notice.title = reminder.title;
        notice.location = reminder.location;
        notice.start = reminder.start;
        notice.instant = instant_in(reminder.start, week_.display_zone);
        // The end falls back to the start if no occurrence matches the reminder, so the notice
        // still has a valid time range.
        CivilDateTime end_at = reminder.start;
        const auto occurrence =
            std::find_if(occurrences.begin(), occurrences.end(), [&](const auto& o) {
                // The id alone would match the first occurrence of a series; the recurrence id
                // picks the one the reminder belongs to.
                return o.event().id == reminder.event_id && o.recurrence_id == reminder.occurrence;
            });
        if (occurrence != occurrences.end()) {
            end_at = occurrence->end;
            const auto calendar =
                std::find_if(calendars.begin(), calendars.end(), [&](const Calendar& c) {
                    return c.id == occurrence->event().calendar_id;
                });
            if (calendar != calendars.end())
                notice.calendar = texts::calendar_name(*calendar);
        }
        // Only the date of the start is passed on; an end on a later day adds just its time of
        // day.
        notice.when = texts::day_and_time_range(reminder.start.date(), clock_time(reminder.start),
                                                clock_time(end_at), week_);
        out.notices.push_back(std::move(notice));
    }
    // Reminders that become due together travel in one notice.
    ctx.emit(std::move(out));
}

// The pointer leads into `due_` and ends when `refresh_reminders` replaces that list, so callers
// use it before refreshing. It is null for a key that is no longer due.
const model::reminders::Reminder* CalendarModule::find_due(std::string_view key) const {
    const auto found = std::find_if(due_.begin(), due_.end(),
                                    [&](const auto& r) { return reminder_key(r) == key; });
    return found == due_.end() ? nullptr : &*found;
}

void CalendarModule::dismiss_due(const model::reminders::Reminder& reminder) {
    // `due_` itself is not touched, so the caller has to refresh for the reminder to disappear.
    reminders_.dismiss(reminder);
    // A failed acknowledgement leaves the dismissal in place.
    (void)source_->acknowledge_alert(reminder.event_id, now_());
}

void CalendarModule::snooze_reminder(std::string_view key, std::int64_t minutes, Ctx& ctx) {
    // The snooze counts from the time of the last tick. A key that is no longer due changes
    // nothing, but the refresh still brings the list up to date.
    if (const auto* reminder = find_due(key))
        reminders_.snooze(*reminder, now_civil(), minutes);
    refresh_reminders(ctx);
}

void CalendarModule::dismiss_reminder(std::string_view key, Ctx& ctx) {
    if (const auto* reminder = find_due(key))
        dismiss_due(*reminder);
    refresh_reminders(ctx);
}

void CalendarModule::open_reminder(std::string_view key, Ctx& ctx) {
    const std::string event_id(key.substr(0, key.find('@')));
    // If the reminder is no longer due, only the dismissal is skipped and the opening below still
    // follows.
    if (const auto* reminder = find_due(key)) {
        dismiss_due(*reminder);
        refresh_reminders(ctx);
    }
    open_event(event_id, ctx);
}

// ---- navigation ------------------------------------------------------------------------------

void CalendarModule::set_view(ViewKind view, Ctx& ctx) {
    // The cache can stay: the new view gives its own range, and `view_data` fetches again if that
    // differs.
    view_ = view;
    ctx.notify();
}

void CalendarModule::show_next_seven_days(Ctx& ctx) {
    // Unlike `set_view` this also moves the anchor, as the seven days are to start from today
    // wherever the user had navigated.
    anchor_ = today_;
    view_ = ViewKind::NextSevenDays;
    ctx.notify();
}

void CalendarModule::go_to_today(Ctx& ctx) {
    anchor_ = today_;
    ctx.notify();
}

void CalendarModule::shift_days(std::int64_t days, Ctx& ctx) {
    // A shift past the supported years leaves the anchor where it is.
    if (const auto shifted = time::add_days(anchor_, days))
        anchor_ = *shifted;
    ctx.notify();
}

std::optional<Date> add_months(const Date& date, std::int64_t months) {
    // Counts months from year 0 so that year changes need no special case. For 31 January 2024
    // plus one month the index is 24289, which gives year 2024, month 2, and the day is cut to 29.
    // The floor keeps the month from 1 to 12 for negative years as well: index -1 is December of
    // year -1.
    const std::int64_t index = std::int64_t{date.year} * 12 + (date.month - 1) + months;
    const std::int64_t year = floor_div(index, 12);
    const int month = static_cast<int>(index - year * 12) + 1;
    // Tested on the wide type, before the cast to 16 bits could wrap the year.
    if (year < time::min_year || year > time::max_year)
        return std::nullopt;
    const auto y = static_cast<std::int16_t>(year);
    const std::uint8_t day = std::min(date.day, time::days_in_month(y, month));
    return Date{y, static_cast<std::uint8_t>(month), day};
}

void CalendarModule::shift_months(std::int32_t months, Ctx& ctx) {
    // A day cut to a shorter month is not restored later: from 31 January 2024, two steps of one
    // month lead to 29 February and then 29 March.
    if (const auto moved = add_months(anchor_, months))
        anchor_ = *moved;
    ctx.notify();
}

void CalendarModule::show_day(Date date, Ctx& ctx) {
    anchor_ = date;
    view_ = ViewKind::Day;
    ctx.notify();
}

void CalendarModule::set_anchor(Date date, Ctx& ctx) {
    anchor_ = date;
    ctx.notify();
}

// ---- opening ---------------------------------------------------------------------------------

std::function<void()> CalendarModule::done_callback(Ctx& ctx) {
    // The window may outlive the module, so the callback holds it weakly. Clearing the slot lets
    // the next new appointment start from the default time and not from the slot just used.
    return [weak = ctx.weak()] {
        if (const auto module = weak.upgrade())
            module->update([](CalendarModule& m, Ctx& c) {
                m.selected_slot_.reset();
                m.drop_cache(c);
                m.refresh_reminders(c);
            });
    };
}

std::function<void(SeriesScope)>
CalendarModule::answer(Ctx& ctx, std::function<void(CalendarModule&, Ctx&, SeriesScope)> fn) {
    // The flag is shared because a `std::function` can be copied, and the copies must count as one
    // question. It is set before `fn` runs, so a second answer, even one given during the first,
    // does nothing and cannot delete or move twice.
    auto used = std::make_shared<bool>(false);
    return [weak = ctx.weak(), used, fn = std::move(fn)](SeriesScope scope) {
        if (*used)
            return;
        *used = true;
        if (const auto module = weak.upgrade())
            module->update([&](CalendarModule& m, Ctx& c) { fn(m, c, scope); });
    };
}

void CalendarModule::click_slot(Date date, std::int32_t minute, std::uint32_t click_count,
                                Ctx& ctx) {
    const Slot slot{date, minute};
    // Compared before the selection is overwritten, or every click would look like a repeat. One
    // click on a new slot selects it, another on the same slot opens an appointment, and a click
    // count of 2 opens one at once.
    const bool again = selected_slot_ == slot;
    selected_slot_ = slot;
    ctx.notify();
    if (click_count >= 2 || again)
        new_event(false, ctx);
}

void CalendarModule::open_new(const Calendar& calendar, const Slot& slot, bool meeting,
                              std::string title, std::vector<model::event::CalendarUser> attendees,
                              Ctx& ctx) {
    OpenRequest request(availability_panes_);
    request.calendar_id = calendar.id;
    request.start = at_minute(slot.date, slot.minute);
    // The end may fall on the next day: a start at 23:45 ends at 00:15.
    request.end = time::add_minutes(request.start, 30);
    request.title = std::move(title);
    request.attendees = std::move(attendees);
    request.meeting = meeting;
    request.today = today_;
    request.now_minute = now_minute_;
    request.source = source_;
    request.week = week_;
    request.on_done = done_callback(ctx);
    request.meetings = meetings_;
    (void)opener_->open(std::move(request));
}

// Gives nothing after having emitted the reason, so callers simply return.
std::optional<Calendar> CalendarModule::calendar_for_new(Ctx& ctx) {
    const auto calendars = source_->calendars();
    auto calendar = default_calendar(calendars, source_->identity());
    // A server without calendars is no read-only calendar: the user is told which it is.
    if (!calendar)
        error_key(calendars.empty() ? "calendar-error-no-calendar"
                                    : "calendar-error-read-only-calendar",
                  ctx);
    return calendar;
}

void CalendarModule::new_event(bool meeting, Ctx& ctx) {
    const auto calendar = calendar_for_new(ctx);
    if (!calendar)
        return;
    Slot slot;
    if (selected_slot_) {
        slot = *selected_slot_;
    } else {
        const auto days = visible_days();
        // Today is used if it is on screen; otherwise the anchor, so that the appointment lands in
        // the period the user is looking at. The time of day follows the current minute in both
        // cases.
        slot.date = std::find(days.begin(), days.end(), today_) != days.end() ? today_ : anchor_;
        slot.minute = default_start_minute(now_minute_);
    }
    open_new(*calendar, slot, meeting, {}, {}, ctx);
}

void CalendarModule::new_meeting_from_message(
    std::string_view title, const std::vector<std::pair<std::string, std::string>>& people,
    Ctx& ctx) {
    const auto user = source_->identity();
    std::vector<model::event::CalendarUser> attendees;
    for (const auto& [name, address] : people) {
        // Blank addresses and the user's own are skipped, and of several entries with the same
        // address the first one stays, with its name.
        const std::string_view trimmed = ostrel_core::text::trim(address);
        if (trimmed.empty() || user.has_address(trimmed))
            continue;
        const bool taken = std::any_of(attendees.begin(), attendees.end(), [&](const auto& a) {
            return model::event::same_address(a.address, trimmed);
        });
        if (!taken)
            attendees.push_back({std::string(ostrel_core::text::trim(name)), std::string(trimmed)});
    }
    // The message decides here, not an earlier click in the grid: the meeting starts today at the
    // next half hour.
    selected_slot_.reset();
    ctx.notify();
    const auto calendar = calendar_for_new(ctx);
    if (!calendar)
        return;
    open_new(*calendar, {today_, default_start_minute(now_minute_)}, true,
             std::string(ostrel_core::text::trim(title)), std::move(attendees), ctx);
}

void CalendarModule::open_prepared(Event event, std::optional<CivilDateTime> occurrence,
                                   bool list_window, Ctx& ctx, bool following) {
    // Copied because `event` is moved into the request below and the id is still needed for the
    // list of open windows. The other fields are likewise read before that move.
    const std::string id = event.id;
    OpenRequest request(availability_panes_);
    request.meeting = !event.participants.empty();
    request.title = is_withheld(event) ? texts::text("calendar-private-appointment") : event.title;
    request.calendar_id = event.calendar_id;
    request.start = event.start;
    request.end = event.end;
    request.event = model::meeting::strip_meeting_text(std::move(event),
                                                       texts::text("calendar-meeting-prefix"));
    request.occurrence = occurrence;
    // Following makes sense only from a given occurrence, so without one the flag is dropped.
    request.following = following && occurrence.has_value();
    request.today = today_;
    request.now_minute = now_minute_;
    request.source = source_;
    request.week = week_;
    request.on_done = done_callback(ctx);
    request.meetings = meetings_;
    const auto window = opener_->open(std::move(request));
    // Only windows of a whole event are listed. A window for one occurrence or the following ones
    // stays out, so that `open_event` does not bring it forward in place of the whole event.
    if (window && list_window)
        open_windows_.emplace_back(id, *window);
}

void CalendarModule::open_event(std::string_view event_id, Ctx& ctx) {
    // Closed windows are removed first; a stale entry would otherwise be activated and keep the
    // event from opening again.
    std::erase_if(open_windows_, [&](const auto& entry) { return !opener_->exists(entry.second); });
    for (const auto& [id, window] : open_windows_) {
        if (id == event_id) {
            opener_->activate(window);
            return;
        }
    }
    auto event = source_->event(event_id);
    if (!event) {
        error_key("calendar-error-unknown-event", ctx);
        return;
    }
    open_prepared(std::move(*event), std::nullopt, true, ctx);
}

void CalendarModule::open_occurrence(const recurrence::Occurrence& occurrence, SeriesScope scope,
                                     Ctx& ctx) {
    const std::string id = occurrence.event().id;
    // Each scope reads the event from the source again, because the answer can come long after the
    // question and the event may have changed or vanished by then.
    switch (scope) {
    case SeriesScope::Whole:
        open_event(id, ctx);
        return;
    case SeriesScope::OnlyThis: {
        const auto event = source_->event(id);
        if (!event) {
            error_key("calendar-error-unknown-event", ctx);
            return;
        }
        // The window gets an event made for this occurrence alone, along with the recurrence id
        // that tells which one it is.
        open_prepared(recurrence::occurrence_event(*event, occurrence.recurrence_id),
                      occurrence.recurrence_id, false, ctx);
        return;
    }
    case SeriesScope::Following: {
        // The series is split by the window's save; a window closed unchanged leaves it whole.
        auto event = source_->event(id);
        if (!event) {
            error_key("calendar-error-unknown-event", ctx);
            return;
        }
        open_prepared(std::move(*event), occurrence.recurrence_id, false, ctx, true);
        return;
    }
    }
}

void CalendarModule::ask_series_scope(std::string_view key, Ctx& ctx) {
    const auto occurrence = find_visible(key);
    if (!occurrence)
        return;
    const Event& event = occurrence->event();
    // Without a series there is nothing to ask, and for an event the user may not change the scope
    // makes no difference, so both open as a whole.
    if (!event.recurrence || !may_change(event)) {
        open_event(event.id, ctx);
        return;
    }
    // The callback keeps its own copy of the occurrence, since the cached data it came from may be
    // replaced before the user answers.
    ctx.emit(SeriesQuestion{
        texts::text("calendar-series-question-text"), event.participants.empty(),
        answer(ctx, [occurrence = *occurrence](CalendarModule& m, Ctx& c, SeriesScope scope) {
            m.open_occurrence(occurrence, scope, c);
        })});
}

// ---- changes ---------------------------------------------------------------------------------

// The reminders follow with the source's change notice.
void CalendarModule::set_calendar_visible(std::string_view calendar_id, bool visible, Ctx& ctx) {
    if (const auto result = source_->set_calendar_visible(calendar_id, visible); !result)
        error(result.error(), ctx);
    drop_cache(ctx);
}

void CalendarModule::delete_event(std::string_view event_id, Ctx& ctx) {
    // Deletes at once, without asking; the confirmation is emitted by `delete_from_view`.
    after_change(source_->delete_event(event_id), ctx);
}

void CalendarModule::delete_from_view(std::string_view key, Ctx& ctx) {
    const auto occurrence = find_visible(key);
    // An occurrence no longer in view still leads to a confirmation, with the event id taken from
    // the key.
    if (!occurrence || !occurrence->event().recurrence) {
        ctx.emit(ConfirmDelete{occurrence ? occurrence->event().id
                                          : std::string(views::event_id_of_key(key))});
        return;
    }
    ctx.emit(SeriesQuestion{
        texts::text("calendar-series-delete-text"), true,
        answer(ctx, [occurrence = *occurrence](CalendarModule& m, Ctx& c, SeriesScope scope) {
            const std::string& id = occurrence.event().id;
            switch (scope) {
            case SeriesScope::Whole:
                m.after_change(m.source_->delete_event(id), c);
                return;
            case SeriesScope::OnlyThis: {
                // The series itself stays; the patch only marks this one occurrence as excluded.
                recurrence::OccurrencePatch patch;
                patch.excluded = true;
                m.after_change(m.source_->update_occurrence(id, occurrence.recurrence_id, patch),
                               c);
                return;
            }
            case SeriesScope::Following:
                m.after_change(delete_following(*m.source_, id, occurrence.recurrence_id), c);
                return;
            }
        })});
}

// ---- dragging --------------------------------------------------------------------------------

void CalendarModule::press_block(std::string_view key, bool resize, std::int64_t day, Ctx& ctx) {
    // A press whose release never came (the grid was rebuilt, a popup took the pointer) ends
    // here: the release of this press must not act on the earlier one.
    fixed_press_.reset();
    if (drag_) {
        drag_.reset();
        ctx.notify();
    }
    const auto days = visible_days();
    // `day` is an index into the visible days, not a date, and the cast is sound only after the
    // test for a negative value.
    if (day < 0 || static_cast<std::size_t>(day) >= days.size())
        return;
    const auto& data = view_data();
    // The pressed column is laid out again to get the block's start and end as minutes of that
    // day. Only timed blocks are searched, so pressing an all-day event starts no drag.
    const auto columns = event_view::day_columns({days[static_cast<std::size_t>(day)]},
                                                 data.occurrences, data.calendars, week_, today_);
    const auto& timed = columns.front().timed;
    const auto item = std::find_if(timed.begin(), timed.end(),
                                   [&](const auto& candidate) { return candidate.id == key; });
    if (item == timed.end())
        return;
    const auto event = source_->event(views::event_id_of_key(key));
    if (!event)
        return;
    if (!may_change(*event)) {
        // Nothing to drag, but the release still opens it, as a click on it in the month does.
        fixed_press_ = std::string(key);
        return;
    }
    // Key and title are copied, as the view data may be replaced while the pointer is still down.
    // The end is held at or after the start, so a drag never begins with a negative length.
    drag_ = DragState{std::string(key), std::string(item->title.view()), item->color,
                      scheduler::drag_model::TimeGridDrag::pressed(
                          day, item->start, std::max(item->end, item->start), resize)};
    ctx.notify();
}

void CalendarModule::drag_to(std::int64_t day, std::int32_t minute, Ctx& ctx) {
    // Moves that the drag model does not report as a change cause no redraw.
    if (drag_ && drag_->drag.drag_to(day, minute))
        ctx.notify();
}

void CalendarModule::move_dropped(const recurrence::Occurrence& occurrence, SeriesScope scope,
                                  std::int64_t start_shift, std::int64_t end_shift, Ctx& ctx) {
    after_change(
        move_occurrence(*source_, occurrence, scope, start_shift, end_shift, week_.display_zone),
        ctx);
}

void CalendarModule::release(bool commit, Ctx& ctx) {
    // The press is taken out before anything else happens, so the next release cannot act on it
    // again. A cancelled release only clears it.
    if (auto fixed = std::exchange(fixed_press_, std::nullopt)) {
        if (commit)
            ask_series_scope(*fixed, ctx);
        return;
    }
    if (!drag_)
        return;
    // The drag is cleared before the drop is handled, so the moving block is gone whichever way
    // this ends, and `pressed` keeps what the steps below need.
    const DragState pressed = std::move(*drag_);
    drag_.reset();
    ctx.notify();
    if (!commit)
        return;
    const auto& drag = pressed.drag;
    // A pointer that never moved, or came back to where it started, counts as a click and opens
    // the event.
    if (!drag.current || drag.current == drag.origin) {
        ask_series_scope(pressed.key, ctx);
        return;
    }
    const auto result = drag.drop_result();
    if (!result)
        return;
    // Both shifts are in minutes with the days folded in. Moving 09:00 to 10:00 onto 09:30 of the
    // next day gives 1440 + 30 = 1470 for both; pulling only the end down by half an hour gives 0
    // and 30.
    const std::int64_t start_shift = result->day_delta * 1440 + (result->start - drag.start);
    const std::int64_t end_shift = result->day_delta * 1440 + (result->end - drag.end);
    // Looked up only now, because the data may have changed during the drag; if the occurrence is
    // gone, the drop has no effect.
    const auto occurrence = find_visible(pressed.key);
    if (!occurrence)
        return;
    if (!occurrence->event().recurrence) {
        move_dropped(*occurrence, SeriesScope::Whole, start_shift, end_shift, ctx);
        return;
    }
    // Nothing is stored until the answer arrives, so the block shows at its old place meanwhile
    // and stays there if no answer comes.
    ctx.emit(SeriesQuestion{texts::text("calendar-series-move-text"), true,
                            answer(ctx, [occurrence = *occurrence, start_shift,
                                         end_shift](CalendarModule& m, Ctx& c, SeriesScope scope) {
                                m.move_dropped(occurrence, scope, start_shift, end_shift, c);
                            })});
}

} // namespace ostrel_calendar_ui::module
