/*
 * Carries one automatic-reply record from the mail source into an editable form and back, and
 * words its state for display. A record is turned into start values in the display zone, those
 * fill a form of entities, and a view mirrors the form in widgets. On OK the pending field texts
 * are committed, the record is rebuilt and checked, and then it is written to the source. A
 * refusal at either step becomes the form's message and keeps the dialog open. The form holds the
 * module weakly, and its clock follows the module's time while the module lives.
 */
#include "ostrel_mail_ui/vacation.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <chrono>
#include <date/tz.h>
#include <exception>
#include <ostrel_core/text.hpp>
#include <ostrel_core/vacation.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/folder_dialogs.hpp>
#include <ostrel_mail_ui/send_later.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::vacation {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
using ostrel_i18n::tr;

namespace {

// The date library accepts years beyond these bounds, so ok() alone would let the year 12000
// through.
constexpr int kMinYear = -9999;
constexpr int kMaxYear = 9999;

// The first account's id and record; none without either.
std::optional<std::pair<cs::AccountId, Vacation>> first_record(const module::MailModule& m) {
    // The null test has to come first: accounts() may give no list at all, and front() needs a
    // list with at least one entry.
    if (!m.accounts() || m.accounts()->empty())
        return std::nullopt;
    const cs::AccountId& account = m.accounts()->front().id;
    std::optional<Vacation> record = m.source()->vacation(account);
    if (!record)
        return std::nullopt;
    // Both parts are the caller's own: the id is copied out of the account list and the record is
    // moved. A caller can therefore change the record, or update the module, without holding a
    // reference into it.
    return std::pair{account, std::move(*record)};
}

// Guards the conversion to a day count in combine_date_time. A date such as 30 February has a
// valid year and month but fails ok(), so it is refused instead of running on into March.
bool representable(list::CivilDate date) {
    const int year = int(date.year());
    return date.ok() && year >= kMinYear && year <= kMaxYear;
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

void name(QWidget* widget, const char* id) {
    widget->setObjectName(q(ui_kit::ElementId(id).str()));
}

using ostrel_ui::text_line::TextLine;

// The reply's text: a plain multi-line editor over a text input entity, six lines high. What the
// user types goes into the entity; Tab leaves it, as in the other fields of a dialog.
class ReplyText final : public QPlainTextEdit {
public:
    explicit ReplyText(ui_kit::Handle<kit::TextInputState> state, QWidget* parent = nullptr)
        : QPlainTextEdit(parent), state_(std::move(state)) {
        // Without this a Tab would be typed into the reply as a character.
        setTabChangesFocus(true);
        // Widget to entity: each edit copies the whole text into the state. The observer set up
        // below then runs sync(), which finds both texts equal and leaves the editor alone, so the
        // two directions don't chase each other.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            std::string typed = toPlainText().toStdString();
            state_.update([&](kit::TextInputState& s, auto& ctx) {
                // The copy must come before the next line, which moves the same string into the
                // event.
                s.text = typed;
                ctx.emit(kit::TextInputEvent{kit::TextChanged{std::move(typed)}});
                ctx.notify();
            });
        });
        changed_ = ui_kit::observe(state_, [this] { sync(); });
        // Fills the editor from the state for the first time. The signal is already connected, but
        // sync() blocks it, so the initial text isn't reported as typing.
        sync();
        const int lines = 6;
        const int frame = 2 * frameWidth();
        const int margins = int(2 * document()->documentMargin());
        // Room for six lines plus the frame and document margin on both sides and 2 px to spare.
        // With a line spacing of 18, a frame of 1 and a margin of 4 that is 108 + 2 + 8 + 2 = 120
        // px.
        setFixedHeight(fontMetrics().lineSpacing() * lines + frame + margins + 2);
    }

private:
    // Entity to widget, run once at construction and then on changes of the state.
    void sync() {
        const kit::TextInputState& s = state_.read();
        const QString text = q(s.text);
        // Setting the text again, even to the same value, would send the cursor to the start and
        // drop the undo history, so it happens only on a real difference.
        if (toPlainText() != text) {
            // Keeps this write from coming back through textChanged as if the user had typed it.
            QSignalBlocker block(this);
            setPlainText(text);
        }
        if (placeholderText() != q(s.placeholder))
            setPlaceholderText(q(s.placeholder));
    }

    ui_kit::Handle<kit::TextInputState> state_;
    ui_kit::Subscription changed_;
};

// `placeholder` is a translation key, looked up once here; `text` is taken as it is.
ui_kit::Handle<kit::TextInputState> input_state(ui_kit::App& app, std::string text,
                                                const char* placeholder) {
    kit::TextInputState state;
    state.text = std::move(text);
    state.placeholder = tr(placeholder);
    return ui_kit::Handle<kit::TextInputState>::create_in(app, std::move(state));
}

namespace df = scheduler::views::date_field;
namespace tf = scheduler::views::time_field;

// A labelled row with a date field and, 8 px after it, a 120 px time field.
QWidget* date_time_row(const std::string& label, QWidget* date, QWidget* time) {
    auto* fields = new QWidget;
    auto* line = new QHBoxLayout(fields);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(kit::Metrics::scaled(8)));
    // The stretch of 1 gives the date field all the width that the fixed time field leaves over.
    line->addWidget(date, 1, Qt::AlignTop);
    time->setFixedWidth(int(kit::Metrics::scaled(120)));
    line->addWidget(time, 0, Qt::AlignTop);
    return conversions::form_row(label, fields);
}

} // namespace

// The order of the tests decides the wording. For a period from 09:00 to 17:00, 08:59 reads as
// scheduled, 09:00 as running until 17:00, and 17:00 itself as over, since the end is exclusive. A
// switched-off record reads as off whatever its period.
std::string vacation_state_text(const Vacation& record, Instant now,
                                const list::DisplaySettings& display) {
    if (!record.enabled)
        return tr("mail-vacation-state-off");
    if (record.until && *record.until <= now)
        return tr("mail-vacation-state-ended");
    if (record.from && now < *record.from) {
        const std::string start = list::format_date_time(display, *record.from);
        if (record.until)
            return texts::vacation_scheduled_text(start,
                                                  list::format_date_time(display, *record.until));
        return texts::vacation_scheduled_text(start, std::nullopt);
    }
    if (record.until)
        return ostrel_i18n::tr_args("mail-vacation-state-until",
                                    {{"end", list::format_date_time(display, *record.until)}});
    return tr("mail-vacation-state-on");
}

LocalMoment local_moment(const list::DisplaySettings& display, Instant instant) {
    const auto [date, time] = list::local_date_time(display, instant);
    // 14:30 becomes 14 * 60 + 30 = 870. Anything below a minute is lost, so a stored moment with
    // seconds comes back from the form on the full minute.
    return {date, std::int32_t(time.hour) * 60 + std::int32_t(time.minute)};
}

std::optional<Instant> combine_date_time(const list::DisplaySettings& display, list::CivilDate date,
                                         std::int32_t minutes) {
    // Valid minutes run from 0 to 1439; 1440 would already be midnight of the next day. The date
    // must be checked before local_days() below turns it into a day count.
    if (!representable(date) || minutes < 0 || minutes >= 24 * 60)
        return std::nullopt;
    const date::local_seconds local = date::local_days(date) + std::chrono::minutes(minutes);
    // One overload for each kind of zone the display settings can hold; std::visit won't compile
    // if a kind is left without one. An unknown zone is treated like UTC, its local time taken
    // over unchanged.
    struct Visitor {
        date::local_seconds local;
        date::sys_seconds operator()(const ostrel_i18n::TimeZone::Utc&) const {
            return date::sys_seconds(local.time_since_epoch());
        }
        date::sys_seconds operator()(const ostrel_i18n::TimeZone::Unknown&) const {
            return date::sys_seconds(local.time_since_epoch());
        }
        // The offset is subtracted because local time runs ahead of UTC when it is positive: 09:00
        // at +2 h is 07:00 UTC.
        date::sys_seconds operator()(const ostrel_i18n::TimeZone::FixedOffset& f) const {
            return date::sys_seconds(local.time_since_epoch() - f.offset);
        }
        date::sys_seconds operator()(const ostrel_i18n::TimeZone::Named& zone) const {
            // Skipped local times resolve to the change, repeated ones to their first pass.
            return date::floor<std::chrono::seconds>(zone->to_sys(local, date::choose::earliest));
        }
    };
    // A failure in the zone calculation ends as no instant, which record_from passes on and
    // form_problem reports as invalid input.
    try {
        const date::sys_seconds at = std::visit(Visitor{local}, display.time_zone.value());
        return Instant{at.time_since_epoch().count(), 0};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FormStart form_start(const Vacation& record, Instant now, const list::DisplaySettings& display) {
    FormStart out;
    out.today = local_moment(display, now).date;
    // Adding the day to the day count, not to the day field, carries over month and year ends: 31
    // January gives 1 February.
    const list::CivilDate tomorrow{date::sys_days(out.today) + date::days(1)};
    // The working hours are taken as minutes after midnight, the unit of LocalMoment, so they need
    // no conversion.
    out.start = record.from ? local_moment(display, *record.from)
                            : LocalMoment{out.today, std::int32_t(display.work_start)};
    out.end = record.until ? local_moment(display, *record.until)
                           : LocalMoment{tomorrow, std::int32_t(display.work_end)};
    out.subject = record.subject;
    out.text = record.text;
    // A blank text stands for a reply not written yet. A switched-off record that has a text stays
    // switched off.
    out.enabled = record.enabled || ostrel_core::text::trim(record.text).empty();
    // One set side is enough to check the box. The other side then shows its default, and saving
    // with the box checked stores both, so a half-open period becomes a closed one.
    out.period = record.from.has_value() || record.until.has_value();
    return out;
}

std::optional<Vacation> record_from(const FormValues& values,
                                    const list::DisplaySettings& display) {
    Vacation record;
    // Without the box the period fields aren't looked at, so an unreadable date in the hidden rows
    // can't block saving.
    if (values.period) {
        const auto join = [&](const FieldMoment& m) -> std::optional<Instant> {
            // An empty date field counts as missing here even if its text isn't marked invalid; an
            // empty side never means an open end.
            if (m.date_invalid || m.time_invalid || !m.date)
                return std::nullopt;
            return combine_date_time(display, *m.date, m.minutes);
        };
        record.from = join(values.start);
        record.until = join(values.end);
        if (!record.from || !record.until)
            return std::nullopt;
    }
    record.enabled = values.enabled;
    record.subject = std::string(ostrel_core::text::trim(values.subject));
    record.text = values.text;
    return record;
}

std::optional<std::string> form_problem(const std::optional<Vacation>& record, Instant now) {
    // Must come before the check below, which dereferences the record. No record means that a date
    // or time of a checked period couldn't be used.
    if (!record)
        return tr("mail-vacation-invalid");
    if (const auto problem = ostrel_core::vacation::check_vacation(*record, now))
        return tr(ostrel_core::vacation::problem_text(*problem).key);
    return std::nullopt;
}

std::optional<std::string> save_vacation(const ModuleHandle& module, const cs::AccountId& account,
                                         const Vacation& record, const WindowHandle& window) {
    // The source is written first. On a refusal the function returns at once, so neither the
    // notice nor the redraw can suggest that something was saved.
    const cs::R<void> done = module.read().source()->set_vacation(account, record);
    if (!done)
        return source::error_text(done.error());
    module.read().push_notice(
        window, kit::Notification::info(
                    tr(record.enabled ? "mail-vacation-saved-on" : "mail-vacation-saved-off")));
    // Changes nothing in the module; the empty update exists to tell its observers to read the
    // record again.
    module.update([](module::MailModule&, module::MailModule::Ctx& ctx) { ctx.notify(); });
    return std::nullopt;
}

void turn_off_vacation(const ModuleHandle& module, const WindowHandle& window) {
    std::optional<std::pair<cs::AccountId, Vacation>> found = first_record(module.read());
    if (!found)
        return;
    // Works on the copy from first_record, so subject, text and period go back to the source as
    // they were read.
    found->second.enabled = false;
    if (std::optional<std::string> error =
            save_vacation(module, found->first, found->second, window))
        module.read().push_notice(window, kit::Notification::error(std::move(*error)));
}

// ---- the form --------------------------------------------------------------------------------

ui_kit::Handle<VacationForm>
VacationForm::create(ui_kit::App& app, const FormStart& start, list::DisplaySettings display,
                     cs::AccountId account, ui_kit::Weak<module::MailModule> module, Clock clock) {
    // The initialisers run in the order written. `display` is moved into the form only after the
    // four date and time fields have used it; moving it earlier would hand them an emptied value.
    return ui_kit::Handle<VacationForm>::create_in(
        app,
        VacationForm{
            .error = std::nullopt,
            .start_date =
                send_later::date_field(app, "vacation-start-date", start.today, start.start.date,
                                       display),
            .start_time =
                send_later::time_field(app, "vacation-start-time", start.start.minutes, display),
            .end_date = send_later::date_field(app, "vacation-end-date", start.today,
                                               start.end.date, display),
            .end_time =
                send_later::time_field(app, "vacation-end-time", start.end.minutes, display),
            .subject = input_state(app, start.subject, "mail-vacation-subject-placeholder"),
            .text = input_state(app, start.text, "mail-vacation-text-placeholder"),
            .enabled = start.enabled,
            .period = start.period,
            .display = std::move(display),
            .account = std::move(account),
            .module = std::move(module),
            .clock = std::move(clock),
        });
}

void VacationForm::set_enabled(bool on, Ctx& ctx) {
    // An unchanged value sends no notification, which spares the view a needless sync().
    if (enabled == on)
        return;
    enabled = on;
    ctx.notify();
}

void VacationForm::set_period(bool on, Ctx& ctx) {
    // As in set_enabled; here the notification also makes the view show or hide the period's rows.
    if (period == on)
        return;
    period = on;
    ctx.notify();
}

std::optional<Vacation> VacationForm::to_record() const {
    // Reads what the fields have committed. Text still being typed isn't included, which is why
    // confirm() commits all four fields before it calls this.
    const auto moment = [](const DateField& date, const TimeField& time) {
        const df::DateFieldState& d = date.read();
        const tf::TimeFieldState& t = time.read();
        return FieldMoment{d.date, d.invalid, t.minutes, t.invalid};
    };
    FormValues values;
    values.enabled = enabled;
    values.period = period;
    values.start = moment(start_date, start_time);
    values.end = moment(end_date, end_time);
    values.subject = subject.read().text;
    values.text = text.read().text;
    return record_from(values, display);
}

bool VacationForm::confirm(const ui_kit::Handle<VacationForm>& form, const WindowHandle& window) {
    const VacationForm& f = form.read();
    // What is typed into the fields counts, committed or not.
    for (const DateField& date : {f.start_date, f.end_date})
        date.update([](df::DateFieldState& d, df::DateFieldState::Ctx& ctx) { d.commit(ctx); });
    for (const TimeField& time : {f.start_time, f.end_time})
        time.update([](tf::TimeFieldState& t, tf::TimeFieldState::Ctx& ctx) { t.commit(ctx); });
    const std::optional<Vacation> record = f.to_record();
    // The time is taken at the press of OK, not when the dialog opened, so an end that passed in
    // the meantime is judged as past. A form without a clock falls back to the module's general
    // one.
    const Instant now = f.clock ? f.clock() : module::now_instant();
    std::optional<std::string> problem = form_problem(record, now);
    // From here on `record` holds a value, because form_problem gives a message for a missing one.
    // The source's own refusal lands in the same variable and is shown in the same place.
    if (!problem) {
        if (const auto handle = f.module.upgrade())
            problem = save_vacation(*handle, f.account, *record, window);
    }
    // Runs on success too, so a message from an earlier attempt is cleared.
    form.update([&](VacationForm& state, Ctx& ctx) {
        state.error = problem;
        ctx.notify();
    });
    return !problem;
}

VacationFormView::VacationFormView(const ui_kit::Handle<VacationForm>& form, QWidget* parent)
    : View(form, parent) {
    name(this, "vacation-form");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kit::Metrics::scaled(12)));

    enabled_ = new QCheckBox(q(ostrel_i18n::tr("mail-vacation-enabled")), this);
    name(enabled_, "vacation-enabled");
    period_ = new QCheckBox(q(ostrel_i18n::tr("mail-vacation-period")), this);
    name(period_, "vacation-period");
    // The handlers hold the form weakly, so the signal connections don't keep it alive; a toggle
    // after it is gone does nothing.
    const ui_kit::Weak<VacationForm> weak = form.downgrade();
    connect(enabled_, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto handle = weak.upgrade())
            handle->update(
                [&](VacationForm& f, VacationForm::Ctx& ctx) { f.set_enabled(on, ctx); });
    });
    connect(period_, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto handle = weak.upgrade())
            handle->update([&](VacationForm& f, VacationForm::Ctx& ctx) { f.set_period(on, ctx); });
    });
    column->addWidget(enabled_);
    column->addWidget(period_);

    // Both rows share one container, so sync() can show or hide the whole period with a single
    // call.
    period_rows_ = new QWidget(this);
    name(period_rows_, "vacation-period-rows");
    auto* rows = new QVBoxLayout(period_rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(kit::Metrics::scaled(12)));
    const VacationForm& f = form.read();
    // The field widgets work directly on the form's entities, so their values need no copying in
    // sync().
    start_date_ = new df::DateField(f.start_date);
    start_time_ = new tf::TimeField(f.start_time);
    end_date_ = new df::DateField(f.end_date);
    end_time_ = new tf::TimeField(f.end_time);
    rows->addWidget(
        date_time_row(ostrel_i18n::tr("mail-vacation-start"), start_date_, start_time_));
    rows->addWidget(date_time_row(ostrel_i18n::tr("mail-vacation-end"), end_date_, end_time_));
    column->addWidget(period_rows_);

    subject_ = new kit::TextInput(form.read().subject);
    name(subject_, "vacation-subject");
    column->addWidget(conversions::form_row(ostrel_i18n::tr("mail-vacation-subject"), subject_));
    auto* text = new ReplyText(form.read().text);
    text_ = text;
    name(text_, "vacation-text");
    column->addWidget(conversions::form_row(ostrel_i18n::tr("mail-vacation-text"), text_));

    auto* note = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Wrap, this);
    name(note, "vacation-note");
    note->set_text(q(ostrel_i18n::tr("mail-vacation-note")));
    column->addWidget(note);
    error_ = new TextLine(14, 400, "danger.background", TextLine::Mode::Wrap, this);
    name(error_, "vacation-error");
    column->addWidget(error_);
    // Comes last because sync() uses the boxes, the rows and the message line, which must all
    // exist by then.
    sync();
}

void VacationFormView::sync() {
    const VacationForm& f = entity().read();
    {
        // setChecked would otherwise emit toggled and call back into the form while its own change
        // is being shown.
        QSignalBlocker block_enabled(enabled_);
        QSignalBlocker block_period(period_);
        enabled_->setChecked(f.enabled);
        period_->setChecked(f.period);
    }
    period_rows_->setVisible(f.period);
    error_->setVisible(f.error.has_value());
    error_->set_text(q(f.error.value_or(std::string())));
    // Setting the width again places the open panel anew, so that it grows and shrinks with the
    // period's rows and the message.
    if (auto* dialog = kit::Dialog::open_in(this); dialog && dialog->isAncestorOf(this))
        dialog->set_width(kVacationDialogWidth);
}

kit::Dialog* open_vacation_form(const ModuleHandle& module, const WindowHandle& window) {
    const module::MailModule& m = module.read();
    const std::optional<std::pair<cs::AccountId, Vacation>> found = first_record(m);
    // Checked before the form is built, so a closed window or a missing record leaves nothing
    // behind.
    if (!found || !window.is_open())
        return nullptr;
    const Instant now = m.now();
    const ui_kit::Weak<module::MailModule> weak = module.downgrade();
    // The form gets the module's clock, so the defaults shown now and the checks on OK use the
    // same time source. The lambda holds the module weakly and uses the general clock once the
    // module is gone.
    auto form =
        VacationForm::create(ui_kit::App::current(), form_start(found->second, now, m.display()),
                             m.display(), found->first, weak, [weak]() -> Instant {
                                 if (const auto handle = weak.upgrade())
                                     return handle->read().now();
                                 return module::now_instant();
                             });
    kit::Dialog* dialog =
        folder_dialogs::make_dialog(window, tr("mail-vacation-title"), tr("mail-vacation-ok"));
    if (!dialog)
        return nullptr;
    dialog->set_width(kVacationDialogWidth);
    auto* view = new VacationFormView(form);
    dialog->set_content(view);
    // The callback owns a handle to the form, so the state is there for as long as the callback
    // is. Its result decides whether the dialog closes: false keeps it open with the message
    // showing.
    dialog->on_ok([form, window] { return VacationForm::confirm(form, window); });
    dialog->open();
    // Once, on the first frame; later frames leave the focus where the user puts it.
    QPointer<QPlainTextEdit> text = view->text_area();
    // Both pointers turn null if their widget is destroyed before the next frame. A dialog that
    // still exists but was closed by then is caught by is_open().
    QPointer<kit::Dialog> guard = dialog;
    (void)window.on_next_frame([text, guard] {
        if (text && guard && guard->is_open())
            text->setFocus(Qt::OtherFocusReason);
    });
    return dialog;
}

std::optional<ostrel_ui::backstage::BackstageSection> backstage_entry(const ModuleHandle& module) {
    const module::MailModule& m = module.read();
    const std::optional<std::pair<cs::AccountId, Vacation>> found = first_record(m);
    if (!found)
        return std::nullopt;
    // The state line is worded once, for the moment of this call; a later change of record or time
    // needs a new section. The click handler reads the record afresh through open_vacation_form,
    // so the dialog doesn't depend on this snapshot.
    ostrel_ui::backstage::BackstageSection section{
        .icon = ostrel_ui::icons::AppIcon::Leave,
        .id = ui_kit::ElementId("bs-vacation"),
        .title = tr("mail-vacation-action"),
        .description = tr("mail-vacation-section"),
        .note = vacation_state_text(found->second, m.now(), m.display()),
        .children = {},
        .on_click =
            [weak = module.downgrade()](const WindowHandle& window, ui_kit::App&) {
                if (const auto handle = weak.upgrade())
                    (void)open_vacation_form(*handle, window);
            },
        .has_menu = false,
    };
    return section;
}

} // namespace ostrel_mail_ui::vacation
