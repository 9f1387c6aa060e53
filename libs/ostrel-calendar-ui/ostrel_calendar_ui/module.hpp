#pragma once

// The calendar module's entity: which view around which date, the selected slot, the pressed
// block of a drag, the calendars and occurrences of the visible range, and the appointment
// windows it opened, and the due reminders with what was snoozed, dismissed and announced of
// them. It reads and changes calendar data only through the calendar source and
// follows nothing itself: the application calls `on_source_changed` when the source reports
// changed data. The data of the visible range is fetched when it is first asked for after the
// range changed or the cache was dropped, so several drops before a render fetch once.
//
// What only a window can do (ask a question, show an error) goes out as an event; the
// appointment windows are opened through the opener the module holds. Main thread only.

#include "ostrel_calendar_ui/day_columns.hpp"
#include "ostrel_calendar_ui/event_meeting.hpp"
#include "ostrel_calendar_ui/format.hpp"
#include "ostrel_calendar_ui/series.hpp"

#include <QColor>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/reminders.hpp>
#include <ostrel_calendar_model/source.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <scheduler/drag_model.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <utility>
#include <vector>

namespace ostrel_calendar_ui::module {

namespace model = ostrel_calendar_model;
using model::time::CivilDateTime;
using model::time::Date;
using Panes = ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>;

// The current instant; the minute tick and the construction read it.
using Clock = std::function<model::time::Instant()>;
model::time::Instant system_now();

struct Slot {
    Date date;
    std::int32_t minute = 0;

    bool operator==(const Slot&) const = default;
};

// One event block pressed in the time grid.
struct DragState {
    std::string key; // the occurrence's view key
    std::string title;
    QColor color;
    scheduler::drag_model::TimeGridDrag drag;
};

// What an appointment window is opened with. A new appointment names its calendar and times; an
// existing one carries the event as prepared for the window, and one occurrence of a series
// also its recurrence id.
struct OpenRequest {
    explicit OpenRequest(Panes panes) : availability_panes(std::move(panes)) {}

    std::optional<model::event::Event> event;
    std::optional<CivilDateTime> occurrence;
    // "This and all following": `event` is the series, split at `occurrence` when saved.
    bool following = false;
    std::string calendar_id;
    CivilDateTime start; // of a new appointment, in the display zone
    CivilDateTime end;
    std::string title; // the form's title: a new meeting's, or the private appointment text
    std::vector<model::event::CalendarUser> attendees; // required attendees of a new meeting
    bool meeting = false;
    Date today;
    std::int32_t now_minute = 0;
    std::shared_ptr<CalendarSource> source;
    WeekConfig week;
    Panes availability_panes;
    // Run by the window after a successful save, delete or answer, just before it closes.
    std::function<void()> on_done;
    // The program's meeting service, shared by every window; none without one.
    std::shared_ptr<event_window::MeetingsAdapter> meetings;
};

// Opens appointment windows and tells whether one it opened is still there.
class WindowOpener {
public:
    using WindowId = std::uint64_t;
    virtual ~WindowOpener() = default;
    // None when the window could not be opened.
    virtual std::optional<WindowId> open(OpenRequest request) = 0;
    // False when the window is gone.
    virtual bool exists(WindowId window) = 0;
    // Brings the window to the front and focuses it.
    virtual void activate(WindowId window) = 0;
    // The source reported a change: the open windows read what they show from it again.
    virtual void source_changed() {}
};

// Events for the window the module is shown in.
struct ErrorNotice {
    std::string text;
    bool operator==(const ErrorNotice&) const = default;
};
// Another user's unsent changes were set aside.
struct DroppedWorkNotice {
    std::string text;
    bool operator==(const DroppedWorkNotice&) const = default;
};
// The series question; `answer` runs at most once, with the chosen scope.
struct SeriesQuestion {
    std::string text;
    bool offer_following = true;
    std::function<void(SeriesScope)> answer;
};
// The delete confirmation of an event that is not a series.
struct ConfirmDelete {
    std::string event_id;
    bool operator==(const ConfirmDelete&) const = default;
};

// A reminder that became due, for the desktop notification.
struct ReminderNotice {
    std::string key;
    std::string title;
    std::string when; // the occurrence's day and time range
    std::string location;
    std::string calendar; // empty when the calendar is not known
    CivilDateTime start;  // in the display zone
    // None when the start falls into a gap of the display zone.
    std::optional<model::time::Instant> instant;

    bool operator==(const ReminderNotice&) const = default;
};
// The reminders a recomputation found due for the first time (or again after a snooze).
struct ReminderNotices {
    std::vector<ReminderNotice> notices;
    bool operator==(const ReminderNotices&) const = default;
};

// The event id, "@" and the occurrence's recurrence id as an ISO local date-time with seconds.
std::string reminder_key(const model::reminders::Reminder& reminder);

// What the visible range shows, fetched together.
struct ViewData {
    std::vector<model::calendar::Calendar> calendars;
    std::vector<model::recurrence::Occurrence> occurrences;
};

// Among the writable calendars in their order: the user's own default calendar, else the user's
// own, else the first writable; none without a writable calendar.
std::optional<model::calendar::Calendar>
default_calendar(const std::vector<model::calendar::Calendar>& calendars,
                 const model::event::CalendarUser& user);

// The event's calendar is listed and writable, and a private or secret event shows its title.
bool event_is_editable(const model::event::Event& event,
                       const std::vector<model::calendar::Calendar>& calendars);

// `months` months on, the day kept within the month's length; none outside the calendar's years.
std::optional<Date> add_months(const Date& date, std::int64_t months);

// The next half hour after `now_minute`, never after 23:30.
std::int32_t default_start_minute(std::int32_t now_minute);

class CalendarModule {
public:
    using Ctx = ui_kit::UpdateContext<CalendarModule>;

    // On today in week view, with the minute tick running for as long as the entity lives.
    static ui_kit::Handle<CalendarModule>
    create(ui_kit::App& app, std::shared_ptr<CalendarSource> source, WeekConfig week, Date today,
           std::shared_ptr<WindowOpener> opener, Clock now = system_now);

    CalendarModule(std::shared_ptr<CalendarSource> source, WeekConfig week, Date today,
                   std::shared_ptr<WindowOpener> opener, Clock now, Panes sidebar,
                   Panes availability);

    // The source reported changed data.
    void on_source_changed(Ctx& ctx);
    // The meeting service the windows opened from now on get; an earlier one is let go.
    void set_meetings(std::shared_ptr<event_window::MeetingsAdapter> meetings);
    // Puts `source` in place of the one the module was made with (a wrapper around it, say);
    // what was read from the old one is read again.
    void set_source(std::shared_ptr<CalendarSource> source, Ctx& ctx);
    const std::shared_ptr<event_window::MeetingsAdapter>& meetings() const { return meetings_; }
    void set_show_reminders(bool show, Ctx& ctx);
    // Changed week settings (work days, working time, week numbers, zone): the views and the due
    // reminders follow; the same settings change nothing.
    void set_week(WeekConfig week, Ctx& ctx);
    // The minute tick's work: the current minute and today in the display zone, then the due
    // reminders.
    void tick(Ctx& ctx);

    // Recomputes the due reminders of yesterday to tomorrow at the current minute and announces
    // the ones not announced before.
    void refresh_reminders(Ctx& ctx);
    // Answers for a due reminder by its key; a key that is not due is ignored, except that
    // opening still opens the event.
    void snooze_reminder(std::string_view key, std::int64_t minutes, Ctx& ctx);
    void dismiss_reminder(std::string_view key, Ctx& ctx);
    void open_reminder(std::string_view key, Ctx& ctx);
    const std::vector<model::reminders::Reminder>& due() const { return due_; }

    // Navigation; a date the calendar cannot hold leaves the anchor where it is.
    void set_view(ViewKind view, Ctx& ctx);
    void show_next_seven_days(Ctx& ctx);
    void go_to_today(Ctx& ctx);
    void shift_days(std::int64_t days, Ctx& ctx);
    void shift_months(std::int32_t months, Ctx& ctx);
    // A day heading or a month cell: that day alone.
    void show_day(Date date, Ctx& ctx);
    // A day of the side bar's mini months.
    void set_anchor(Date date, Ctx& ctx);

    // A slot of the time grid: it becomes the selected one; a double click, or a click on the
    // slot already selected, also starts a new appointment there.
    void click_slot(Date date, std::int32_t minute, std::uint32_t click_count, Ctx& ctx);
    void new_event(bool meeting, Ctx& ctx);
    void new_meeting_from_message(std::string_view title,
                                  const std::vector<std::pair<std::string, std::string>>& people,
                                  Ctx& ctx);
    void open_event(std::string_view event_id, Ctx& ctx);
    // An item of a view by its view key: a series the user may change asks first.
    void ask_series_scope(std::string_view key, Ctx& ctx);
    void set_calendar_visible(std::string_view calendar_id, bool visible, Ctx& ctx);
    // The context menu's delete: a series asks, any other event is confirmed first.
    void delete_from_view(std::string_view key, Ctx& ctx);
    // The delete confirmation's answer.
    void delete_event(std::string_view event_id, Ctx& ctx);

    // A drag in the time grid: the press on a block at its day position, each pointer position,
    // and the release (committed or not).
    void press_block(std::string_view key, bool resize, std::int64_t day, Ctx& ctx);
    void drag_to(std::int64_t day, std::int32_t minute, Ctx& ctx);
    void release(bool commit, Ctx& ctx);

    // The calendars and occurrences of the visible range, fetched when the cache holds another
    // range or none.
    const ViewData& view_data() const;
    std::vector<Date> visible_days() const;
    std::pair<Date, Date> visible_range() const;

    ViewKind view() const { return view_; }
    Date anchor() const { return anchor_; }
    Date today() const { return today_; }
    std::int32_t now_minute() const { return now_minute_; }
    const std::optional<Slot>& selected_slot() const { return selected_slot_; }
    const std::optional<DragState>& drag() const { return drag_; }
    bool show_reminders() const { return show_reminders_; }
    bool has_view_cache() const { return cache_ != nullptr; }
    const WeekConfig& week() const { return week_; }
    CalendarSource& source() const { return *source_; }
    Panes sidebar_panes() const { return sidebar_panes_; }
    Panes availability_panes() const { return availability_panes_; }
    // The windows opened for existing events, by event id.
    const std::vector<std::pair<std::string, WindowOpener::WindowId>>& open_windows() const {
        return open_windows_;
    }

    // The error notification of a refused change, or of a text key.
    void error(const CalendarError& error, Ctx& ctx);
    void error_key(std::string_view key, Ctx& ctx);
    // After a change through the source: its error shown, the cache dropped, the due reminders
    // recomputed.
    void after_change(const std::expected<void, CalendarError>& result, Ctx& ctx);

private:
    struct Cache {
        std::pair<Date, Date> range;
        std::shared_ptr<const ViewData> data;
    };

    void drop_cache(Ctx& ctx);
    CivilDateTime now_civil() const;
    const model::reminders::Reminder* find_due(std::string_view key) const;
    void dismiss_due(const model::reminders::Reminder& reminder);
    std::optional<model::recurrence::Occurrence> find_visible(std::string_view key) const;
    // The user's address, the editability and organizer rules behind drags and the question.
    bool may_change(const model::event::Event& event) const;
    // `following`: the series from `occurrence` on is edited and split only when saved.
    void open_prepared(model::event::Event event, std::optional<CivilDateTime> occurrence,
                       bool list_window, Ctx& ctx, bool following = false);
    void open_occurrence(const model::recurrence::Occurrence& occurrence, SeriesScope scope,
                         Ctx& ctx);
    // The calendar a new appointment goes to; none, told to the user, when there is none.
    std::optional<model::calendar::Calendar> calendar_for_new(Ctx& ctx);
    void open_new(const model::calendar::Calendar& calendar, const Slot& slot, bool meeting,
                  std::string title, std::vector<model::event::CalendarUser> attendees, Ctx& ctx);
    void move_dropped(const model::recurrence::Occurrence& occurrence, SeriesScope scope,
                      std::int64_t start_shift, std::int64_t end_shift, Ctx& ctx);
    std::function<void()> done_callback(Ctx& ctx);
    std::function<void(SeriesScope)>
    answer(Ctx& ctx, std::function<void(CalendarModule&, Ctx&, SeriesScope)>);

    std::shared_ptr<CalendarSource> source_;
    WeekConfig week_;
    std::shared_ptr<WindowOpener> opener_;
    std::shared_ptr<event_window::MeetingsAdapter> meetings_;
    Clock now_;
    Panes sidebar_panes_;
    Panes availability_panes_;
    ViewKind view_ = ViewKind::Week;
    Date anchor_;
    Date today_;
    std::int32_t now_minute_ = 0;
    std::optional<Slot> selected_slot_;
    std::optional<DragState> drag_;
    // A press on an appointment the user may not move: its release opens it.
    std::optional<std::string> fixed_press_;
    // Filled on first read after a drop or a change of range.
    mutable std::unique_ptr<Cache> cache_;
    std::vector<std::pair<std::string, WindowOpener::WindowId>> open_windows_;
    bool show_reminders_ = true;
    std::vector<model::reminders::Reminder> due_;
    model::reminders::ReminderState reminders_;
    ui_kit::Task first_tick_;
    ui_kit::Task tick_task_;
};

} // namespace ostrel_calendar_ui::module
