#pragma once

// The date entry field: a one-line input where a date is typed, and a calendar button that opens
// a popup with the small month, month navigation, a today button and, for optional dates, a
// button that clears the date. The owner keeps the state entity, supplies the format and parse
// functions and the texts, and hears about the user's changes through `DateFieldChanged`;
// programmatic changes (`set_date`) never emit.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <scheduler/labels.hpp>
#include <scheduler/mini_month.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>

class QLabel;

namespace ui_kit::widgets {
class Button;
class Overlay;
} // namespace ui_kit::widgets

namespace scheduler::views::date_field {

using labels::Date;
using labels::OptionalDate;
using labels::SchedulerLabels;
using labels::shift_month;
using month::Week;

struct DateFieldTexts {
    std::string placeholder;     // shown by the empty input
    std::string open_calendar;   // tooltip of the calendar button
    std::string previous_month;  // tooltip
    std::string next_month;      // tooltip
    std::string today_label;     // label of the today button
    std::string no_date;         // label of the button that clears the date
    std::string invalid_message; // under the field while the typed text cannot be read

    bool operator==(const DateFieldTexts&) const = default;
};

// What the owner hands in: the label set for the popup's month, then the field's texts.
struct DateFieldSetup {
    SchedulerLabels labels = SchedulerLabels::english();
    DateFieldTexts texts;

    bool operator==(const DateFieldSetup&) const = default;
};

// The user changed the committed date; none when they cleared it.
struct DateFieldChanged {
    OptionalDate date;
    bool operator==(const DateFieldChanged&) const = default;
};

using FormatFn = std::function<std::string(Date)>;
// (typed text, reference date) → the date it names, if any.
using ParseFn = std::function<OptionalDate(std::string_view, Date)>;
using WeekNumberFn = mini_month::MiniMonth::WeekNumberFn;

class DateFieldState {
public:
    using Ctx = ui_kit::UpdateContext<DateFieldState>;
    using InputHandle = ui_kit::Handle<ui_kit::widgets::TextInputState>;

    std::string id; // prefix of every element id of the field
    SchedulerLabels labels;
    DateFieldTexts texts;
    InputHandle input;
    std::shared_ptr<const FormatFn> format;
    std::shared_ptr<const ParseFn> parse;
    std::shared_ptr<const WeekNumberFn> week_number; // none: ISO weeks
    Date today;
    OptionalDate date; // the committed value
    Date displayed_month;
    // The value read from the typed text and not yet committed; a pending none asks to clear.
    std::optional<OptionalDate> pending;
    bool invalid = false;
    bool open = false;
    bool optional = false;
    std::uint8_t first_weekday = 0; // Monday 0 … Sunday 6

    DateFieldState(std::string id, OptionalDate date, Date today, DateFieldSetup setup,
                   FormatFn format, ParseFn parse, InputHandle input);

    // A field with its own input showing format(date), following the input's events.
    static ui_kit::Handle<DateFieldState> create(ui_kit::App& app, std::string id,
                                                 OptionalDate date, Date today,
                                                 DateFieldSetup setup, FormatFn format,
                                                 ParseFn parse);

    // Replaces the ISO week numbers of the popup's month.
    void with_week_number(WeekNumberFn fn, Ctx& ctx);
    void set_optional(bool value, Ctx& ctx);
    void set_first_weekday(std::uint8_t weekday, Ctx& ctx);

    // Programmatic change; never emits. Also restores the text when it was invalid.
    void set_date(OptionalDate value, Ctx& ctx);
    // The day moved on (midnight): the popup marks it, the today button picks it and typed
    // dates are read against it while no date is set. Never emits.
    void set_today(Date value, Ctx& ctx);
    // Takes the pending typed value, if any; emits when the committed date changed.
    void commit(Ctx& ctx);
    void on_input_event(const ui_kit::widgets::TextInputEvent& event, Ctx& ctx);
    // A choice in the popup (a day, today, none): closes it, commits the choice and focuses the
    // input.
    void pick(OptionalDate value, Ctx& ctx);
    // Up (−1) and Down (+1): commits, then moves a set, valid date by whole days.
    void step_days(int days, Ctx& ctx);
    // Escape: closes an open popup; false while it is closed, the key then being someone else's.
    bool escape(Ctx& ctx);

    // The calendar button: opens the popup on the month of the date, or of today.
    void open_calendar(Ctx& ctx);
    void close_calendar(Ctx& ctx);
    void show_month(int months, Ctx& ctx);

    // The element id "{id}-{suffix}".
    std::string element_id(std::string_view suffix) const;
    // The popup's month as the small month draws it.
    mini_month::MiniMonth popup_month() const;

private:
    void put_text();

    ui_kit::Subscription input_events_;
};

// The field's widget: the input row, the message while the text is invalid, and the popup in
// the window's overlay layer, above the content and above open dialogs.
class DateField final : public ui_kit::widgets::View<DateFieldState> {
    Q_OBJECT
public:
    explicit DateField(ui_kit::Handle<DateFieldState> state, QWidget* parent = nullptr);
    ~DateField() override;

    ui_kit::widgets::TextInput* input() const { return input_; }
    ui_kit::widgets::Button* open_button() const { return open_; }
    ui_kit::widgets::Overlay* popup() const { return popup_; }
    mini_month::MiniMonthView* month_view() const { return month_; }

protected:
    void sync() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Row;
    class Panel;

    void watch_presses(bool on);

    Row* row_;
    ui_kit::widgets::TextInput* input_;
    ui_kit::widgets::Button* open_;
    QLabel* message_;
    ui_kit::widgets::Overlay* popup_;
    Panel* panel_;
    ui_kit::widgets::Button* previous_;
    ui_kit::widgets::Button* today_;
    ui_kit::widgets::Button* clear_;
    ui_kit::widgets::Button* next_;
    mini_month::MiniMonthView* month_;
    bool watching_ = false;
};

} // namespace scheduler::views::date_field
