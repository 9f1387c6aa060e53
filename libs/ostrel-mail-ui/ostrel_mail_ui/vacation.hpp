#pragma once

// The automatic reply (out of office) of the module's first account: its section in the
// backstage with a one-line state, the dialog that edits it (switched on, an optional period,
// subject and text), the checks before it is saved, the saving through the mail source, and the
// quick switch-off of the module's notice. The record is read and written only through the
// source; only the first account's record is ever handled. Main thread only.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_ui/backstage/backstage.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
class Dialog;
}
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_mail_ui::vacation {

using ostrel_core::store::Instant;
using ostrel_core::store::Vacation;
using ui_kit::widgets::WindowHandle;
using ModuleHandle = ui_kit::Handle<module::MailModule>;

// The dialog's width for a rem of 16 px.
inline constexpr double kVacationDialogWidth = 560;

// "Off", "On", "On until …", "Scheduled from … (to …)" or "Off: the time range is over", for
// the record at `now`, dates in the display zone.
std::string vacation_state_text(const Vacation& record, Instant now,
                                const list::DisplaySettings& display);

// A civil date and a time of day (minutes after midnight) in the display zone.
struct LocalMoment {
    list::CivilDate date{};
    std::int32_t minutes = 0;
    bool operator==(const LocalMoment&) const = default;
};

// The moment `instant` in the display zone, to the minute.
LocalMoment local_moment(const list::DisplaySettings& display, Instant instant);

// The instant of a local date and time in the display zone; none for a date that is not a real
// day or lies outside the years -9999 to 9999. A time that the zone skips (the hour lost to
// daylight saving) counts from the change.
std::optional<Instant> combine_date_time(const list::DisplaySettings& display, list::CivilDate date,
                                         std::int32_t minutes);

// What the dialog opens with: the record's values, the period's fields at its start and end, or
// for an open side today at the start of the working day and tomorrow at its end.
struct FormStart {
    list::CivilDate today{};
    LocalMoment start;
    LocalMoment end;
    std::string subject;
    std::string text;
    bool enabled = false; // also for a reply never written, so that it opens switched on
    bool period = false;
    bool operator==(const FormStart&) const = default;
};
FormStart form_start(const Vacation& record, Instant now, const list::DisplaySettings& display);

// One end of the period as its two fields hold it.
struct FieldMoment {
    std::optional<list::CivilDate> date; // none: the date field is empty
    bool date_invalid = false;           // its text does not read as a date
    std::int32_t minutes = 0;
    bool time_invalid = false;
};

// The fields of the form, read.
struct FormValues {
    bool enabled = false;
    bool period = false;
    FieldMoment start;
    FieldMoment end;
    std::string subject;
    std::string text;
};

// The record the fields make: no period without the period box; the subject trimmed, the text
// as typed. None when, with the period box checked, a date or time is not valid.
std::optional<Vacation> record_from(const FormValues& values, const list::DisplaySettings& display);

// The message under the form for what the fields make at `now`: invalid fields, an end not
// after the start, an end in the past, a blank text; none when it may be saved. A switched-off
// reply is never refused.
std::optional<std::string> form_problem(const std::optional<Vacation>& record, Instant now);

// Stores the record for the account: "Automatic replies are turned on/off." as an information
// notice in the window and the module drawn again; none. A refusal of the source gives its
// text and no notice. Outside any update of the module.
std::optional<std::string> save_vacation(const ModuleHandle& module,
                                         const ostrel_core::store::AccountId& account,
                                         const Vacation& record, const WindowHandle& window);

// The notice's "Turn off": the first account's record switched off, all else kept; a refusal is
// an error notice. Nothing without an account or a record. Outside any update of the module.
void turn_off_vacation(const ModuleHandle& module, const WindowHandle& window);

// The dialog's state: the two boxes, the period's four fields, subject and text, and the message
// under the form. It keeps the module weakly, the account whose record it was opened with, the
// display settings of that moment and the clock its checks read.
class VacationForm {
public:
    using Ctx = ui_kit::UpdateContext<VacationForm>;
    using Clock = std::function<Instant()>;
    using DateField = ui_kit::Handle<scheduler::views::date_field::DateFieldState>;
    using TimeField = ui_kit::Handle<scheduler::views::time_field::TimeFieldState>;

    std::optional<std::string> error;
    DateField start_date; // "vacation-start-date"
    TimeField start_time; // "vacation-start-time"
    DateField end_date;   // "vacation-end-date"
    TimeField end_time;   // "vacation-end-time"
    ui_kit::Handle<ui_kit::widgets::TextInputState> subject;
    ui_kit::Handle<ui_kit::widgets::TextInputState> text; // the reply, six rows
    bool enabled = false;
    bool period = false;

    list::DisplaySettings display;
    ostrel_core::store::AccountId account;
    ui_kit::Weak<module::MailModule> module;
    Clock clock;

    // The form filled from `start`, without a message.
    static ui_kit::Handle<VacationForm> create(ui_kit::App& app, const FormStart& start,
                                               list::DisplaySettings display,
                                               ostrel_core::store::AccountId account,
                                               ui_kit::Weak<module::MailModule> module,
                                               Clock clock);

    void set_enabled(bool on, Ctx& ctx);
    void set_period(bool on, Ctx& ctx);

    // What the fields make; none for an invalid date or time while the period box is checked.
    std::optional<Vacation> to_record() const;

    // The OK button: the typed texts of the fields taken over, the record built and checked,
    // then saved for the account through the module; the message (or none) shown under the
    // form. True when the dialog may close. Outside any update of the form and the module.
    static bool confirm(const ui_kit::Handle<VacationForm>& form, const WindowHandle& window);
};

// The form's body: the two boxes ("vacation-enabled", "vacation-period"), while the period box
// is checked the start and end rows, subject, text, the note and, while there is one, the
// message, in one column 12 px apart.
class VacationFormView final : public ui_kit::widgets::View<VacationForm> {
    Q_OBJECT
public:
    explicit VacationFormView(const ui_kit::Handle<VacationForm>& form, QWidget* parent = nullptr);

    QCheckBox* enabled_box() const { return enabled_; }
    QCheckBox* period_box() const { return period_; }
    ui_kit::widgets::TextInput* subject_input() const { return subject_; }
    QPlainTextEdit* text_area() const { return text_; }
    QWidget* period_rows() const { return period_rows_; }
    scheduler::views::date_field::DateField* start_date() const { return start_date_; }
    scheduler::views::time_field::TimeField* start_time() const { return start_time_; }
    scheduler::views::date_field::DateField* end_date() const { return end_date_; }
    scheduler::views::time_field::TimeField* end_time() const { return end_time_; }
    ostrel_ui::text_line::TextLine* error_line() const { return error_; }

protected:
    void sync() override;

private:
    QCheckBox* enabled_;
    QCheckBox* period_;
    QWidget* period_rows_;
    scheduler::views::date_field::DateField* start_date_;
    scheduler::views::time_field::TimeField* start_time_;
    scheduler::views::date_field::DateField* end_date_;
    scheduler::views::time_field::TimeField* end_time_;
    ui_kit::widgets::TextInput* subject_;
    QPlainTextEdit* text_;
    ostrel_ui::text_line::TextLine* error_;
};

// Opens the dialog for the first account's record in the window: 560 px wide, "Automatic
// Replies", Save and Cancel, the focus in the reply text once on its first frame; Save closes it
// only when the form is accepted. Nullptr, with nothing opened, without an account, a record or
// the window.
ui_kit::widgets::Dialog* open_vacation_form(const ModuleHandle& module, const WindowHandle& window);

// The backstage section "bs-vacation" for the first account's record, with its state line at
// the module's time; its tile opens the dialog while the module lives. None without an account
// or a record.
std::optional<ostrel_ui::backstage::BackstageSection> backstage_entry(const ModuleHandle& module);

} // namespace ostrel_mail_ui::vacation
