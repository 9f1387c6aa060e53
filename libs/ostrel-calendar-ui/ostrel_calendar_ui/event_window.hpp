#pragma once

// The appointment window's state: the editable record of one appointment (`EventForm`), how it
// is made from nothing or from an event, how it follows the field entities the user types into,
// how it becomes a model event, and the four ways the window ends its work (save, delete, an
// invitation answer, close with the question about unsaved changes). Main thread only; the
// calendar source is called synchronously and nothing here holds a lock; only the online
// meeting's requests run in the background (event_meeting.cpp). The window's drawing lives
// elsewhere; this entity only knows the window by its handle, for its dialogs, notifications,
// title and closing.

#include "ostrel_calendar_ui/event_meeting.hpp"
#include "ostrel_calendar_ui/form_problem.hpp"
#include "ostrel_calendar_ui/format.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/source.hpp>
#include <ostrel_calendar_model/validate.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <rich_text/editor.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace ostrel_calendar_ui::event_window {

enum class RepeatEnd : std::uint8_t { Never = 0, Count = 1, Until = 2 };
using ShowAs = model::event::ShowAs;
using Privacy = model::event::Privacy;

// The form's frequency without a recurrence; 0 daily … 3 yearly otherwise.
inline constexpr std::uint8_t no_frequency = 255;

struct EventForm {
    std::string title;
    std::string location;
    std::vector<ostrel_ui::recipient_field::Recipient> required;
    std::vector<ostrel_ui::recipient_field::Recipient> optional;
    std::string description; // paragraphs joined by "\n"
    std::string calendar_id;
    std::vector<std::string> categories;
    std::string repeat_count_text = "10"; // read only when saving
    std::string uid;
    std::optional<std::string> description_html; // none while the plain text is blank
    std::optional<std::string> meeting_link;
    std::optional<std::uint32_t> reminder = 15; // minutes before the start
    model::time::TimeZone zone = model::time::TimeZone::utc();
    model::time::Date start_date;
    std::int32_t start_minute = 0; // 0 … 1439
    model::time::Date end_date;    // the last day for an all-day event
    std::int32_t end_minute = 0;
    std::optional<model::time::Date> until;
    bool all_day = false;
    Privacy privacy = Privacy::Public;
    RepeatEnd repeat_end = RepeatEnd::Never;
    ShowAs show_as = ShowAs::Busy;
    std::uint8_t frequency = no_frequency;

    bool operator==(const EventForm&) const = default;
};

// The window's change check: every field, attendees by name and address with an absent name
// read as an empty one.
bool same_form(const EventForm& a, const EventForm& b);

// A new appointment of half an hour at `minute` (clamped to the day) on `date`; from 23:30 on it
// ends the next day.
EventForm new_draft(std::string calendar_id, const model::time::Date& date, std::int32_t minute,
                    const model::time::TimeZone& zone);

// The form of a stored event; an event without zone (all-day) is entered in `display_zone`, and
// gets 09:00 to 09:30 for the case the user turns all-day off.
EventForm draft_from_event(const model::event::Event& event,
                           const model::time::TimeZone& display_zone);

// Moves the start to `at` (read in `at_zone`) and keeps the duration; an all-day form keeps its
// number of days.
void set_draft_start(EventForm& form, const model::time::CivilDateTime& at,
                     const model::time::TimeZone& at_zone);

// The model's draft of the form, or the form's own problems: addresses in participant order,
// then the recurrence's. `loaded` lends participation answers, the rule's interval and weekdays
// (same frequency only), the exceptions and the organizer.
std::expected<model::event::EventDraft, std::vector<FormProblem>>
form_to_draft(const EventForm& form, const std::optional<model::event::Event>& loaded);

// Start and end in `zone`; the end never before the start. An all-day form spans whole days.
std::pair<model::time::CivilDateTime, model::time::CivilDateTime>
form_span(const EventForm& form, const model::time::TimeZone& zone);

// An attendee field labelled `label` with the list, its chips' texts and, with a source, the
// source's people as suggestions for what is typed.
ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState>
new_recipient_field(std::shared_ptr<CalendarSource> source, std::string label,
                    const std::vector<ostrel_ui::recipient_field::Recipient>& list,
                    ui_kit::App& app);

// The field entities the form follows.
enum class DateSlot : std::uint8_t { Start, End, Until };
enum class TimeSlot : std::uint8_t { Start, End };
enum class SelectSlot : std::uint8_t { Calendar, Frequency, RepeatEnd, Zone };
// What the user may change; in occurrence mode only what the occurrence's patch carries.
enum class FormPart : std::uint8_t {
    Title,
    Location,
    Times,
    Attendees,
    Description,
    Calendar,
    Categories,
    Reminder,
    Privacy,
    ShowAs,
    AllDay,
    Zone,
    Recurrence,
};

// The state the appointment window is opened with.
struct EventWindowSetup {
    EventForm form;
    std::optional<model::event::Event> event; // the series for an occurrence; none when new
    // The occurrence (its recurrence id) when one occurrence is edited, or the first of the
    // part that `following` edits.
    std::optional<model::time::CivilDateTime> occurrence;
    // "This and all following": the series is split at `occurrence` when the changes are saved.
    bool following = false;
    std::shared_ptr<CalendarSource> source;
    WeekConfig settings;
    model::time::CivilDateTime now;
    std::vector<model::calendar::Calendar> calendars; // in select order
    std::vector<model::time::TimeZone> zones;         // in select order
    std::function<void()> on_done;
    bool invitation = false;
    bool read_only = false;
    // The focus starts in the required attendees instead of the title.
    bool meeting_first = false;
    // The module's pane state of the form/availability split: the window starts with its sizes
    // and hands its own changes back.
    std::optional<ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>> panes;
    // The program's meeting service; none when the opener had none.
    std::shared_ptr<MeetingsAdapter> meetings;
};

// The form of the part of a series that "this and all following" edits: the series from the
// occurrence at `recurrence_id` on, or the whole series when that is its first occurrence.
EventForm draft_from_following(const model::event::Event& series,
                               const model::time::CivilDateTime& recurrence_id,
                               const model::time::TimeZone& display_zone);

// The field entities of one window, made from its form.
struct EventWindowFields {
    using Input = ui_kit::Handle<ui_kit::widgets::TextInputState>;
    using Recipients = ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState>;
    using DateField = ui_kit::Handle<scheduler::views::date_field::DateFieldState>;
    using TimeField = ui_kit::Handle<scheduler::views::time_field::TimeFieldState>;
    using Editor = ui_kit::Handle<rich_text::editor::RichTextEditor>;
    using Panes = ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>;

    Panes panes;
    Input title;
    Input location;
    Input repeat_count;
    Recipients required;
    Recipients optional;
    Editor description;
    DateField start_date;
    DateField end_date;
    DateField until;
    TimeField start_time;
    TimeField end_time;

    // The attendee fields suggest the people of `source`, when given.
    static EventWindowFields create(ui_kit::App& app, const EventForm& form,
                                    const model::time::Date& today, const WeekConfig& settings,
                                    std::shared_ptr<CalendarSource> source = nullptr);
};

class EventWindow {
public:
    using Ctx = ui_kit::UpdateContext<EventWindow>;
    using Input = EventWindowFields::Input;
    using Recipients = EventWindowFields::Recipients;
    using DateField = EventWindowFields::DateField;
    using TimeField = EventWindowFields::TimeField;
    using Editor = EventWindowFields::Editor;
    using Panes = EventWindowFields::Panes;

    explicit EventWindow(EventWindowFields fields);

    // Builds the field entities from the form, follows their changes, pulls the fields once and
    // takes the result as the saved copy, so a window just opened is unchanged. Asks for the
    // first focus: the title, or the required attendees for a meeting.
    static ui_kit::Handle<EventWindow> create(ui_kit::App& app, EventWindowSetup setup);

    std::optional<model::event::Event> event;
    EventForm form;
    EventForm saved;
    std::vector<FormProblem> problems;
    bool editing_occurrence = false;
    bool editing_following = false;
    model::time::CivilDateTime occurrence;
    std::shared_ptr<CalendarSource> source;

    Input title_input;
    Input location_input;
    Input repeat_count_input;
    Recipients required_field;
    Recipients optional_field;
    Editor description_editor;
    DateField start_date_field;
    DateField end_date_field;
    DateField until_field;
    TimeField start_time_field;
    TimeField end_time_field;
    // The chosen index of each select; the drawing shows and changes them.
    std::size_t calendar_index = 0;
    std::size_t frequency_index = 0;
    std::size_t repeat_end_index = 0;
    std::size_t zone_index = 0;

    std::vector<model::calendar::Calendar> calendars;
    std::vector<model::time::TimeZone> zones;
    std::function<void()> on_done;
    std::int64_t availability_offset = 0; // days
    WeekConfig settings;
    model::time::CivilDateTime now;
    bool invitation = false;
    bool read_only = false;
    bool show_recurrence = false;
    bool show_zone = false;
    // Opened as a meeting: the first focus goes to the required attendees.
    bool meeting_first = false;
    // The window's own split between form and availability; its changes go to the module's.
    Panes panes;

    // The online meeting. `meeting_busy`: a create or update runs (at most one per window).
    // `meetings_unavailable`: the service refused meetings; the command stays away from then on.
    // `guests_off`: the service has guests without an account switched off for the
    // organisation. `pending_meeting_uid`: a room this window made that no stored version of the
    // event carries yet.
    std::shared_ptr<MeetingsAdapter> meetings;
    bool meeting_busy = false;
    std::optional<std::string> meeting_error;
    bool meetings_unavailable = false;
    bool guests_allowed = true;
    bool guests_off = false;
    std::optional<std::string> pending_meeting_uid;

    // The OS window it lives in; empty until the window is built (and in headless use).
    ui_kit::widgets::WindowHandle window;
    // Set once the window is to close without a further question.
    bool closing = false;
    // The changes the source reported while the window is open; the availability the window
    // shows is asked again after each.
    std::uint64_t source_changes = 0;

    bool editable(FormPart part) const;
    // The title input, or for a meeting the required attendees' input, takes the focus.
    void focus_first() const;

    model::time::Date availability_day() const;

    void push_date_time_fields(const EventForm& values);
    void pull_select_fields(Ctx& ctx);
    void pull_text_fields();
    void pull_attendee_fields();
    void pull_fields();

    void save(Ctx& ctx);
    bool can_close(Ctx& ctx);
    void confirm_delete(Ctx& ctx);
    void delete_event(Ctx& ctx);
    void respond(std::uint8_t status, Ctx& ctx);
    // Closes the window without saving and without the completion callback.
    void discard(Ctx& ctx);
    // The source changed: what the window shows of it is read again at the next draw.
    void on_source_changed(Ctx& ctx);

    // The form's meeting request, with the guests switch as the service may take it.
    std::expected<MeetingRequest, MeetingProblem> meeting_request() const;
    // The ribbon offers the meeting command: a service is there and available, and the window
    // edits neither an invitation nor one occurrence.
    bool meeting_offered() const;
    // The guests switch and its note may show: as offered, and not read-only.
    bool meeting_guests_shown() const;
    // The ribbon's command: adds a room when the form has no meeting link, else removes it.
    void toggle_online_meeting(Ctx& ctx);
    // The guests switch: the room is updated; a refusal puts the switch back.
    void set_meeting_guests(bool allowed, Ctx& ctx);
    // At opening: the guests switch of a stored meeting follows the service's room.
    void fetch_meeting(Ctx& ctx);

    // Field-change handlers.
    void on_date_changed(DateSlot slot, const std::optional<model::time::Date>& date, Ctx& ctx);
    void on_time_changed(TimeSlot slot, std::int32_t minutes, Ctx& ctx);
    void on_text_changed(Ctx& ctx);
    void on_recipients_changed(Ctx& ctx);
    void on_select_changed(SelectSlot slot, std::size_t index, Ctx& ctx);

    // The window's should-close hook: asks `can_close` unless the window is already closing.
    static std::function<bool()> should_close_hook(ui_kit::Weak<EventWindow> window);

    std::vector<ui_kit::Subscription> subscriptions;

private:
    // The model event of the form with its meeting text, or the problems that keep it from
    // being one.
    std::expected<model::event::Event, std::vector<FormProblem>>
    build(const std::optional<model::event::Event>& loaded) const;
    void show_error(const CalendarError& error);
    // The completion callback (when `done`), then the window closes without asking.
    void close_window(bool done, Ctx& ctx);
    bool focus_invalid_field();
};

} // namespace ostrel_calendar_ui::event_window
