#pragma once

// Sending at a later instant, as far as the client decides it: the ready-made suggestions
// (tomorrow and next Monday at the start of the working day) and the after-hours proposal of a
// sender account, and the dialog in which the user picks a date and a time of day, checked
// against the server's limits before the session hands the instant on. Dates and times of day
// are those of the display zone. Main thread only, except the pure functions.

#include <QWidget>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_core/worktime.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {
class Dialog;
}
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_mail_ui::send_later {

using list::CivilDate;
using ostrel_core::store::Instant;
using ostrel_core::worktime::WorkTime;
using Clock = std::function<Instant()>;

// Why a chosen instant is refused; the value is the code of the error table.
enum class SendLaterError : std::uint8_t { Unavailable = 0, InPast = 1, TooFar = 2 };

// The Fluent key of an error and its text in the current language.
std::string_view error_key(SendLaterError error);
std::string error_text(SendLaterError error);

// ---- times in the display zone ---------------------------------------------------------------

// The instant of `date` at minutes / 60 hours and minutes % 60 minutes in the display zone;
// none for 24:00 or later, a date that is not a day, or one outside the years −9999 to 9999.
std::optional<Instant> local_instant(CivilDate date, std::int32_t minutes,
                                     const list::DisplaySettings& display);

// Today in the display zone at `now`, and the calendar day after it.
struct OpeningDays {
    CivilDate today{};
    CivilDate tomorrow{};
    bool operator==(const OpeningDays&) const = default;
};
OpeningDays opening_days(const list::DisplaySettings& display, Instant now);

// The display settings' working days (the locale's when they name none) and hours.
WorkTime work_time(const list::DisplaySettings& display);

// Whether `now` falls on a working day within start ≤ minute < end.
bool is_working_time(const WorkTime& work, Instant now, const list::DisplaySettings& display);
// The first working start strictly after `now`, looking at today and the seven days after it.
std::optional<Instant> next_working_start(const WorkTime& work, Instant now,
                                          const list::DisplaySettings& display);
// None within the working time, else the next working start.
std::optional<Instant> after_hours_proposal(const WorkTime& work, Instant now,
                                            const list::DisplaySettings& display);

struct Suggestion {
    enum class Kind : std::uint8_t { Tomorrow = 0, OtherDay = 1 };
    Kind kind = Kind::Tomorrow;
    Instant at;
    bool operator==(const Suggestion&) const = default;
};
// Tomorrow at `minutes`, then, unless tomorrow is a Monday, the Monday 2 to 7 days ahead at
// `minutes`; a day whose instant cannot be formed is left out.
std::vector<Suggestion> send_later_suggestions(Instant now, const list::DisplaySettings& display,
                                               std::int32_t minutes);

// ---- the send-later information of a sender account -----------------------------------------

// The choices the server would accept, labelled in the display zone, and the after-hours
// question with its proposal unless the settings turn that suggestion off; nothing is offered
// when the account has no scheduled sending.
session::SendLaterInfo send_later_info(const ostrel_core::store::MailSource& source,
                                       const list::DisplaySettings& display,
                                       const ostrel_core::store::AccountId& account, Instant now);

// The provider a compose session asks, over the source, a copy of the display settings and the
// clock.
std::shared_ptr<const session::SendLaterProvider>
send_later_provider(std::shared_ptr<const ostrel_core::store::MailSource> source,
                    list::DisplaySettings display, Clock clock);

// ---- the date and time fields of the mail forms ---------------------------------------------

using DateField = ui_kit::Handle<scheduler::views::date_field::DateFieldState>;
using TimeField = ui_kit::Handle<scheduler::views::time_field::TimeFieldState>;

// A date field with the mail texts, the display's first weekday, month and weekday names, and
// dates written and read in the display's format.
DateField date_field(ui_kit::App& app, const char* id, CivilDate today,
                     std::optional<CivilDate> value, const list::DisplaySettings& display);
// A time field on a half-hour grid in the display's clock, with the mail texts.
TimeField time_field(ui_kit::App& app, const char* id, std::int32_t minutes,
                     const list::DisplaySettings& display);

// The field's date as a civil date: none outside the years −9999 to 9999.
std::optional<CivilDate> civil_date(scheduler::views::date_field::Date date);

// ---- the dialog ------------------------------------------------------------------------------

// The check on OK: a missing date or time, or no instant for them, is "in the past"; then the
// instant against now and the server's maximum delay (0: no scheduled sending).
std::expected<Instant, SendLaterError> check_choice(std::optional<CivilDate> date,
                                                    std::optional<std::int32_t> minutes,
                                                    const list::DisplaySettings& display,
                                                    Instant now, std::uint64_t max_send_delay);

// The dialog's state: the two fields and the error of the last refused OK.
class SendTimeForm {
public:
    using Ctx = ui_kit::UpdateContext<SendTimeForm>;

    DateField date; // "send-later-date"
    TimeField time; // "send-later-time"
    std::optional<SendLaterError> error;

    // Opens on tomorrow at `start` (the start of the working day), without an error.
    static ui_kit::Handle<SendTimeForm> create(ui_kit::App& app, const OpeningDays& days,
                                               std::int32_t start,
                                               const list::DisplaySettings& display);

    // What the fields hold: typed text is taken over first; an unreadable or empty field gives
    // none.
    std::optional<CivilDate> chosen_date() const;
    std::optional<std::int32_t> chosen_minutes() const;

    // The OK button, outside any update of the form: the instant when it is accepted; else the
    // error is shown under the form.
    static std::expected<Instant, SendLaterError> confirm(const ui_kit::Handle<SendTimeForm>& form,
                                                          const list::DisplaySettings& display,
                                                          Instant now,
                                                          std::uint64_t max_send_delay);
};

// The form's body: the question, "Date" with the date field, "Time" with the time field and,
// after a refused OK, the error, in one column 12 px apart.
class SendTimeFormView final : public ui_kit::widgets::View<SendTimeForm> {
    Q_OBJECT
public:
    explicit SendTimeFormView(const ui_kit::Handle<SendTimeForm>& form, QWidget* parent = nullptr);

    scheduler::views::date_field::DateField* date_view() const { return date_; }
    scheduler::views::time_field::TimeField* time_view() const { return time_; }
    ostrel_ui::text_line::TextLine* error_line() const { return error_; }

protected:
    void sync() override;

private:
    scheduler::views::date_field::DateField* date_;
    scheduler::views::time_field::TimeField* time_;
    ostrel_ui::text_line::TextLine* error_;
};

// The dialog's width for a rem of 16 px.
inline constexpr double kSendLaterDialogWidth = 420;

// What the opener needs beside the session and the window.
struct DialogInputs {
    OpeningDays days;
    std::int32_t start = list::kDefaultWorkStart; // minutes after midnight
    list::DisplaySettings display;
    std::uint64_t max_send_delay = 0; // the account's limit at opening; 0: none
    Clock clock;                      // read at every OK
};

// Opens "Send later" in the window with Schedule and Cancel; the focus goes to the date field on
// its first frame, once. OK closes it only for an accepted instant, after which the session
// emits `SendAt` with it; Cancel leaves the session alone. Nullptr when the window is gone.
ui_kit::widgets::Dialog* open_send_later_dialog(const ui_kit::Handle<session::ComposeSession>& s,
                                                const ui_kit::widgets::WindowHandle& window,
                                                DialogInputs inputs);

} // namespace ostrel_mail_ui::send_later
