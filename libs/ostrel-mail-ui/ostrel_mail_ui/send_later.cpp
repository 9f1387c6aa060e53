/*
 * Works out when a message can be sent later and lets the user pick the time. send_later_info()
 * turns the account's delay limit, the working hours and the clock into ready choices and an
 * after-hours proposal. For a free choice, open_send_later_dialog() shows a SendTimeForm; OK
 * commits both fields, check_choice() validates them, and the accepted instant is emitted to the
 * compose session after the dialog has closed. Days and minutes are read in the display zone
 * throughout, and offered and typed times go through the same core check.
 */
#include "ostrel_mail_ui/send_later.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel_core/dates.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/folder_dialogs.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/vacation.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <utility>

namespace ostrel_mail_ui::send_later {

namespace {

namespace cs = ostrel_core::store;
namespace df = scheduler::views::date_field;
namespace tf = scheduler::views::time_field;
namespace kit = ui_kit::widgets;
using ostrel_i18n::tr;
using ostrel_ui::text_line::TextLine;

// Years accepted by representable(). The callbacks of the date field test against them before they
// hand a date to the list formatting and parsing functions.
constexpr int kMinYear = -9999;
constexpr int kMaxYear = 9999;
constexpr std::uint8_t kMonday = 1;

// ok() also rejects days that do not exist, such as 30 February.
bool representable(CivilDate date) {
    const int year = int(date.year());
    return date.ok() && year >= kMinYear && year <= kMaxYear;
}

// Counts on the day line, so months and years carry over: 31 January plus 1 is 1 February. The
// date must be a valid one.
CivilDate plus_days(CivilDate date, int days) {
    return CivilDate{date::sys_days(date) + date::days(days)};
}

// An account without known limits counts as 0, which send_later_info() treats as no delayed
// sending.
std::uint64_t max_delay(const cs::MailSource& source, const cs::AccountId& account) {
    const std::optional<cs::AccountLimits> limits = source.limits(account);
    return limits ? limits->max_send_delay : 0;
}

// The same check that check_choice() makes, so a choice is not offered if it would be refused at
// that same moment.
bool accepted(Instant at, Instant now, std::uint64_t max_send_delay) {
    return cs::check_send_time(at, now, max_send_delay) == cs::SendTimeVerdict::Ok;
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

void name(QWidget* widget, const char* id) {
    widget->setObjectName(q(ui_kit::ElementId(id).str()));
}

} // namespace

std::string_view error_key(SendLaterError error) {
    switch (error) {
    case SendLaterError::Unavailable:
        return "mail-compose-send-later-unavailable";
    case SendLaterError::InPast:
        return "mail-send-later-in-past";
    // Leaves the switch for the return at the end, so each path returns a key and the switch needs
    // no default.
    case SendLaterError::TooFar:
        break;
    }
    return "mail-send-later-too-far";
}

std::string error_text(SendLaterError error) {
    return tr(error_key(error));
}

// ---- times in the display zone ---------------------------------------------------------------

std::optional<Instant> local_instant(CivilDate date, std::int32_t minutes,
                                     const list::DisplaySettings& display) {
    return vacation::combine_date_time(display, date, minutes);
}

// The day is that of the display zone: at 23:30 UTC in a zone two hours ahead, today is already
// the next calendar day.
OpeningDays opening_days(const list::DisplaySettings& display, Instant now) {
    const CivilDate today = list::local_date_time(display, now).first;
    return {today, plus_days(today, 1)};
}

WorkTime work_time(const list::DisplaySettings& display) {
    WorkTime work;
    // With no days set, those of the format settings apply. The start and end have no such
    // fallback.
    work.days = display.work_days.empty() ? display.format_settings().work_days : display.work_days;
    work.start = display.work_start;
    work.end = display.work_end;
    return work;
}

// Looks at the weekday and the minute of the day in the display zone; seconds are ignored.
bool is_working_time(const WorkTime& work, Instant now, const list::DisplaySettings& display) {
    const auto [day, time] = list::local_date_time(display, now);
    const std::uint8_t weekday = ostrel_core::dates::weekday_number(day);
    if (std::find(work.days.begin(), work.days.end(), weekday) == work.days.end())
        return false;
    const int minutes = int(time.hour) * 60 + int(time.minute);
    // The start belongs to the working time, the end does not: with 480 to 1020, 16:59 (1019) is
    // inside and 17:00 (1020) is outside. A range that ends at or before its start contains no
    // time.
    return work.start <= minutes && minutes < work.end;
}

std::optional<Instant> next_working_start(const WorkTime& work, Instant now,
                                          const list::DisplaySettings& display) {
    const CivilDate today = list::local_date_time(display, now).first;
    // Eight days, so that today's weekday comes up twice. If Monday is the sole working day and it
    // is Monday after the start, n = 0 lies in the past and n = 7 finds next Monday.
    for (int n = 0; n <= 7; ++n) {
        const CivilDate day = plus_days(today, n);
        const std::uint8_t weekday = ostrel_core::dates::weekday_number(day);
        if (std::find(work.days.begin(), work.days.end(), weekday) == work.days.end())
            continue;
        const std::optional<Instant> start = local_instant(day, work.start, display);
        // Skips a start that has passed or is exactly now, and a day on which the local time gives
        // no instant; the search then goes on with the next working day. Before the start on a
        // working day, the result is today.
        if (start && *start > now)
            return start;
    }
    return std::nullopt;
}

// No value either while it is working time or when no start is found, for example with an empty
// list of working days.
std::optional<Instant> after_hours_proposal(const WorkTime& work, Instant now,
                                            const list::DisplaySettings& display) {
    if (is_working_time(work, now, display))
        return std::nullopt;
    return next_working_start(work, now, display);
}

// Offers tomorrow and the next Monday at the given minute of the day. On a Wednesday that is
// Thursday and the Monday five days ahead; on a Sunday the two coincide and one entry is left. The
// limits of the account are not looked at here.
std::vector<Suggestion> send_later_suggestions(Instant now, const list::DisplaySettings& display,
                                               std::int32_t minutes) {
    std::vector<Suggestion> out;
    const OpeningDays days = opening_days(display, now);
    if (const auto at = local_instant(days.tomorrow, minutes, display))
        out.push_back({Suggestion::Kind::Tomorrow, *at});
    if (ostrel_core::dates::weekday_number(days.tomorrow) == kMonday)
        return out;
    // Starts at 2 because tomorrow is dealt with above. On a Monday the match is n = 7, a week
    // ahead, not today.
    for (int n = 2; n <= 7; ++n) {
        const CivilDate day = plus_days(days.today, n);
        if (ostrel_core::dates::weekday_number(day) != kMonday)
            continue;
        if (const auto at = local_instant(day, minutes, display))
            out.push_back({Suggestion::Kind::OtherDay, *at});
        // Stops at the first Monday even if its time gave no instant.
        break;
    }
    return out;
}

// ---- the send-later information --------------------------------------------------------------

session::SendLaterInfo send_later_info(const cs::MailSource& source,
                                       const list::DisplaySettings& display,
                                       const cs::AccountId& account, Instant now) {
    session::SendLaterInfo info;
    const std::uint64_t delay = max_delay(source, account);
    // Returned before `available` is set or any choice is added.
    if (delay == 0)
        return info;
    // Labels count days from today in the display zone, not from the system clock.
    const CivilDate today = opening_days(display, now).today;
    // Suggestions the core would refuse are dropped, such as a Monday that lies beyond the
    // account's longest delay.
    for (const Suggestion& s : send_later_suggestions(now, display, display.work_start))
        if (accepted(s.at, now, delay))
            info.choices.push_back(
                {texts::send_later_at_text(list::format_relative_date_time(display, today, s.at)),
                 s.at});
    // Needs the user's setting, a moment outside the working hours and a time the account accepts.
    if (const auto proposal = display.suggest_send_later
                                  ? after_hours_proposal(work_time(display), now, display)
                                  : std::nullopt;
        proposal && accepted(*proposal, now, delay)) {
        // The text and the instant are set together, so that the wording describes the time that
        // would be used.
        info.after_hours_text =
            texts::after_hours_text(list::format_relative_date_time(display, today, *proposal));
        info.proposed = *proposal;
    }
    // Depends on the account's limit, not on the choices: it is also set when none of them was
    // accepted, as the user may still enter a time.
    info.available = true;
    return info;
}

std::shared_ptr<const session::SendLaterProvider>
send_later_provider(std::shared_ptr<const cs::MailSource> source, list::DisplaySettings display,
                    Clock clock) {
    // The closure owns its source, settings and clock, so it can outlive the caller. The settings
    // stay as they were when the provider was made, while the time is read on each call. No source
    // gives no information at all, unlike an account without delayed sending, which gets an
    // information record.
    return std::make_shared<const session::SendLaterProvider>(
        [source = std::move(source), display = std::move(display), clock = std::move(clock)](
            const cs::AccountId& account) -> std::optional<session::SendLaterInfo> {
            if (!source)
                return std::nullopt;
            return send_later_info(*source, display, account,
                                   clock ? clock() : module::now_instant());
        });
}

// ---- the fields ------------------------------------------------------------------------------

std::optional<CivilDate> civil_date(df::Date date) {
    // Drops a date that the formatting callbacks would show as empty.
    if (!representable(date))
        return std::nullopt;
    return date;
}

DateField date_field(ui_kit::App& app, const char* id, CivilDate today,
                     std::optional<CivilDate> value, const list::DisplaySettings& display) {
    // The names are collected in number order, January first and Monday first, because the labels
    // are built from their position.
    std::vector<std::string> months, weekdays;
    for (int m = 1; m <= 12; ++m)
        months.push_back(list::month_name(display, std::int8_t(m)));
    for (int d = 1; d <= 7; ++d)
        weekdays.push_back(list::weekday_short(display, std::uint8_t(d)));
    df::DateFieldSetup setup;
    // If the texts do not make valid labels, the setup keeps its default ones.
    if (auto labels =
            scheduler::labels::SchedulerLabels::from_texts(months, weekdays, tr("mail-date-week")))
        setup.labels = std::move(*labels);
    // Assigned by position, so the order has to match the members of the texts type.
    setup.texts = {tr("mail-date-placeholder"),    tr("mail-date-open"),
                   tr("mail-date-previous-month"), tr("mail-date-next-month"),
                   tr("mail-date-today"),          tr("mail-date-clear"),
                   tr("mail-date-invalid")};
    // The callbacks here copy `display`, since the field can call them after the caller's settings
    // are gone.
    df::FormatFn format = [display](df::Date day) -> std::string {
        return representable(day) ? list::format_date(display, day) : std::string();
    };
    df::ParseFn parse = [display](std::string_view text, df::Date reference) -> df::OptionalDate {
        // An unusable reference date makes the text unreadable rather than reaching the parser.
        if (!representable(reference))
            return std::nullopt;
        return list::parse_date(display, text, reference);
    };
    auto field = df::DateFieldState::create(app, id, value, today, std::move(setup),
                                            std::move(format), std::move(parse));
    // The settings count weekdays from 1, the field from 0: 1 becomes 0 and 7 becomes 6. A value
    // outside 1 to 7 falls back to 0, Monday.
    const std::uint8_t first = display.first_weekday >= 1 && display.first_weekday <= 7
                                   ? std::uint8_t(display.first_weekday - 1)
                                   : std::uint8_t(0);
    field.update([&](df::DateFieldState& f, df::DateFieldState::Ctx& ctx) {
        f.set_first_weekday(first, ctx);
        f.with_week_number(
            [display](const df::Week& week) -> std::uint32_t {
                // Judged by the first day of the week; a week that begins outside the supported
                // years gets the number 0.
                return representable(week.days[0]) ? list::week_number(display, week.days[0]) : 0;
            },
            ctx);
    });
    return field;
}

TimeField time_field(ui_kit::App& app, const char* id, std::int32_t minutes,
                     const list::DisplaySettings& display) {
    tf::TimeFieldTexts texts{tr("mail-time-placeholder"), tr("mail-time-open"),
                             tr("mail-time-invalid")};
    tf::FormatFn format = [display](tf::MinuteOfDay m) { return list::format_minutes(display, m); };
    tf::ParseFn parse = [display](std::string_view text) -> std::optional<std::int32_t> {
        const std::optional<list::CivilTime> time = list::parse_time(display, text);
        if (!time)
            return std::nullopt;
        // The field works in minutes since midnight: 13:45 becomes 825.
        return std::int32_t(time->hour) * 60 + std::int32_t(time->minute);
    };
    return tf::TimeFieldState::create(app, id, minutes, 30, std::move(texts), std::move(format),
                                      std::move(parse));
}

// ---- the form --------------------------------------------------------------------------------

std::expected<Instant, SendLaterError> check_choice(std::optional<CivilDate> date,
                                                    std::optional<std::int32_t> minutes,
                                                    const list::DisplaySettings& display,
                                                    Instant now, std::uint64_t max_send_delay) {
    // An empty or unreadable field is reported with the same error as a time in the past.
    if (!date || !minutes)
        return std::unexpected(SendLaterError::InPast);
    // A date and time that give no instant in the display zone are reported in that way too.
    const std::optional<Instant> at = local_instant(*date, *minutes, display);
    if (!at)
        return std::unexpected(SendLaterError::InPast);
    // Checked against the caller's `now`, so the answer holds for that moment and not for when the
    // form was opened.
    switch (cs::check_send_time(*at, now, max_send_delay)) {
    case cs::SendTimeVerdict::Ok:
        return *at;
    case cs::SendTimeVerdict::Unavailable:
        return std::unexpected(SendLaterError::Unavailable);
    case cs::SendTimeVerdict::InPast:
        return std::unexpected(SendLaterError::InPast);
    case cs::SendTimeVerdict::TooFar:
        break;
    }
    return std::unexpected(SendLaterError::TooFar);
}

ui_kit::Handle<SendTimeForm> SendTimeForm::create(ui_kit::App& app, const OpeningDays& days,
                                                  std::int32_t start,
                                                  const list::DisplaySettings& display) {
    // The date field starts on tomorrow, with today passed separately as its current day. No error
    // is set, so the form opens without an error line.
    return ui_kit::Handle<SendTimeForm>::create_in(
        app, SendTimeForm{
                 .date = date_field(app, "send-later-date", days.today, days.tomorrow, display),
                 .time = time_field(app, "send-later-time", start, display),
                 .error = std::nullopt,
             });
}

std::optional<CivilDate> SendTimeForm::chosen_date() const {
    const df::DateFieldState& d = date.read();
    // Text that does not read as a date counts as no date, not as the last one committed.
    if (d.invalid || !d.date)
        return std::nullopt;
    return civil_date(*d.date);
}

std::optional<std::int32_t> SendTimeForm::chosen_minutes() const {
    const tf::TimeFieldState& t = time.read();
    // As with the date, unreadable text counts as no time, even if `minutes` still holds an
    // earlier value.
    if (t.invalid)
        return std::nullopt;
    return t.minutes;
}

std::expected<Instant, SendLaterError>
SendTimeForm::confirm(const ui_kit::Handle<SendTimeForm>& form,
                      const list::DisplaySettings& display, Instant now,
                      std::uint64_t max_send_delay) {
    const SendTimeForm& f = form.read();
    // Both fields are committed before they are read. Otherwise text that was typed but not yet
    // taken over would be ignored and the previous value checked.
    f.date.update([](df::DateFieldState& d, df::DateFieldState::Ctx& ctx) { d.commit(ctx); });
    f.time.update([](tf::TimeFieldState& t, tf::TimeFieldState::Ctx& ctx) { t.commit(ctx); });
    std::expected<Instant, SendLaterError> checked =
        check_choice(f.chosen_date(), f.chosen_minutes(), display, now, max_send_delay);
    // A failure is stored in the form and announced, so that the view can show it. Success leaves
    // the form as it is, since the caller then closes the dialog.
    if (!checked)
        form.update([&](SendTimeForm& state, Ctx& ctx) {
            state.error = checked.error();
            ctx.notify();
        });
    return checked;
}

// Builds the column of question, date row, time row and error line. The widgets work on the field
// states held by the form, which is why confirm() can read the input without going through the
// view.
SendTimeFormView::SendTimeFormView(const ui_kit::Handle<SendTimeForm>& form, QWidget* parent)
    : View(form, parent) {
    name(this, "send-later-form");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kit::Metrics::scaled(12)));

    auto* question = new TextLine(16, 400, "popover.foreground", TextLine::Mode::Wrap, this);
    name(question, "send-later-text");
    question->set_text(q(ostrel_i18n::tr("mail-send-later-text")));
    column->addWidget(question);

    date_ = new df::DateField(form.read().date);
    time_ = new tf::TimeField(form.read().time);
    column->addWidget(conversions::form_row(ostrel_i18n::tr("mail-send-later-date"), date_,
                                            "send-later-date-row"));
    column->addWidget(conversions::form_row(ostrel_i18n::tr("mail-send-later-time"), time_,
                                            "send-later-time-row"));

    error_ = new TextLine(14, 400, "danger.background", TextLine::Mode::Wrap, this);
    name(error_, "send-later-error");
    column->addWidget(error_);
    // Brings the error line in step with the form at once; it stays hidden while there is no
    // error.
    sync();
}

// Runs from the constructor too, when the view is not in a dialog yet. The ancestor test covers
// that case and keeps another open dialog in the same window from being resized.
void SendTimeFormView::sync() {
    const SendTimeForm& f = entity().read();
    error_->setVisible(f.error.has_value());
    error_->set_text(f.error ? q(error_text(*f.error)) : QString());
    // Placed anew, so that the panel grows with the error line.
    if (auto* dialog = kit::Dialog::open_in(this); dialog && dialog->isAncestorOf(this))
        dialog->set_width(kSendLaterDialogWidth);
}

// Returns null if the window has closed or no dialog could be made. The session is held weakly, so
// an open dialog does not keep it alive.
kit::Dialog* open_send_later_dialog(const ui_kit::Handle<session::ComposeSession>& s,
                                    const kit::WindowHandle& window, DialogInputs inputs) {
    if (!window.is_open())
        return nullptr;
    // Has to come before `inputs` is moved into the shared copy below, as it reads the days, the
    // start and the settings from it.
    auto form =
        SendTimeForm::create(ui_kit::App::current(), inputs.days, inputs.start, inputs.display);
    kit::Dialog* dialog =
        folder_dialogs::make_dialog(window, tr("mail-send-later-title"), tr("mail-send-later-ok"));
    if (!dialog)
        return nullptr;
    dialog->set_width(kSendLaterDialogWidth);
    auto* view = new SendTimeFormView(form);
    dialog->set_content(view);
    // Carries the result from the OK handler to the closing callback. It stays empty if the dialog
    // is cancelled, and then nothing is emitted.
    auto chosen = std::make_shared<std::optional<Instant>>();
    auto shared = std::make_shared<const DialogInputs>(std::move(inputs));
    dialog->on_ok([form, shared, chosen] {
        // Read when OK is pressed, not when the dialog opens, so a time that has passed in the
        // meantime is refused.
        const Instant now = shared->clock ? shared->clock() : module::now_instant();
        const auto checked =
            SendTimeForm::confirm(form, shared->display, now, shared->max_send_delay);
        // confirm() has already put the error into the form; `chosen` stays empty and the user can
        // correct the input.
        if (!checked)
            return false;
        *chosen = *checked;
        return true;
    });
    // Emitted once the dialog has closed, so that a question the send asks opens above nothing.
    dialog->open([session = s.downgrade(), chosen] {
        // The session may have ended while the dialog was open; the choice is then dropped.
        const auto handle = session.upgrade();
        if (!handle || !*chosen)
            return;
        handle->update([&](session::ComposeSession&, session::ComposeSession::Ctx& ctx) {
            ctx.emit(session::ComposeEvent{session::event::SendAt{**chosen}});
        });
    });
    // Once, on the first frame; later frames leave the focus where the user puts it.
    QPointer<QWidget> input = view->date_view()->input();
    // Guarded pointers, because the dialog and its input may be deleted before the next frame;
    // they then read as null.
    QPointer<kit::Dialog> guard = dialog;
    (void)window.on_next_frame([input, guard] {
        if (input && guard && guard->is_open())
            input->setFocus(Qt::OtherFocusReason);
    });
    return dialog;
}

} // namespace ostrel_mail_ui::send_later
