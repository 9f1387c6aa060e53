/*
 * Keeps a date and the text typed for it in step, and shows both as an input with a calendar
 * popup. Typing leaves only a pending value; Enter, loss of focus or a day step commits it, while
 * a choice in the popup discards it. Those paths emit `DateFieldChanged` when the date really
 * changes, whereas `set_date` called from outside only notifies. The widget half holds no date of
 * its own: clicks and keys update the state through weak handles, and `sync` carries the state
 * back into the widgets.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>
#include <scheduler/date_field.hpp>
#include <type_traits>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <variant>

namespace scheduler::views::date_field {

namespace kit = ui_kit::widgets;

// The month is worked out from the parameters, not from the members, so it does not depend on the
// order in which the members are initialised. Without a date the popup starts at the month of
// `today_`.
DateFieldState::DateFieldState(std::string id_, OptionalDate date_, Date today_,
                               DateFieldSetup setup, FormatFn format_, ParseFn parse_,
                               InputHandle input_)
    : id(std::move(id_)), labels(std::move(setup.labels)), texts(std::move(setup.texts)),
      input(std::move(input_)), format(std::make_shared<const FormatFn>(std::move(format_))),
      parse(std::make_shared<const ParseFn>(std::move(parse_))), today(today_), date(date_),
      displayed_month(labels::first_of_month(date_.value_or(today_))) {}

ui_kit::Handle<DateFieldState> DateFieldState::create(ui_kit::App& app, std::string id,
                                                      OptionalDate date, Date today,
                                                      DateFieldSetup setup, FormatFn format,
                                                      ParseFn parse) {
    // The input is filled first because it needs `setup` and `format`, which are moved into the
    // state further down.
    auto input = app.make<kit::TextInputState>();
    input.update([&](kit::TextInputState& s, auto& ctx) {
        s.placeholder = setup.texts.placeholder;
        s.set_text(date ? format(*date) : std::string(), ctx);
        ctx.notify();
    });
    auto state = app.make<DateFieldState>(std::move(id), date, today, std::move(setup),
                                          std::move(format), std::move(parse), input);
    // The state owns this subscription, so a strong handle in its callback would keep the state
    // alive for ever. Subscribing after the first `set_text` also means the initial text cannot
    // arrive as if it had been typed.
    auto weak = state.downgrade();
    state.update([&](DateFieldState& s, Ctx&) {
        s.input_events_ = ui_kit::subscribe<kit::TextInputEvent>(
            s.input, [weak](const kit::TextInputEvent& event) {
                if (auto field = weak.upgrade())
                    field->update(
                        [&](DateFieldState& f, Ctx& ctx) { f.on_input_event(event, ctx); });
            });
    });
    return state;
}

// Unlike the setters below, this one notifies on every call, with no test for an unchanged value.
void DateFieldState::with_week_number(WeekNumberFn fn, Ctx& ctx) {
    week_number = std::make_shared<const WeekNumberFn>(std::move(fn));
    ctx.notify();
}

// Decides whether an emptied input means "no date" or invalid text, and whether the popup offers
// its clear button. The present date is left as it is.
void DateFieldState::set_optional(bool value, Ctx& ctx) {
    if (optional == value)
        return;
    optional = value;
    ctx.notify();
}

void DateFieldState::set_first_weekday(std::uint8_t weekday, Ctx& ctx) {
    // Wrapped before the comparison, so 9 is stored as 2, and setting 9 again changes nothing.
    weekday %= 7;
    if (first_weekday == weekday)
        return;
    first_weekday = weekday;
    ctx.notify();
}

// Writes the committed date, never the pending one, so whatever was typed and not committed is
// replaced. No date gives an empty input.
void DateFieldState::put_text() {
    std::string text = date ? (*format)(*date) : std::string();
    // Replaced only when it differs, so the caret and the selection survive.
    if (input.read().text == text)
        return;
    input.update([&](kit::TextInputState& s, auto& ctx) { s.set_text(std::move(text), ctx); });
}

// Emits no `DateFieldChanged`; `commit`, `pick` and `step_days` do that themselves after comparing
// dates. While the text is invalid even an unchanged value goes through, because the text and the
// flag must still be reset.
void DateFieldState::set_date(OptionalDate value, Ctx& ctx) {
    if (date) {
        if (!value) {
            // Clearing leaves `displayed_month` alone, so an open popup stays on the month it
            // shows.
            date.reset();
            pending.reset();
            invalid = false;
            put_text();
            ctx.notify();
            return;
        }
        // This early return leaves pending input and the text untouched, which is why `commit` and
        // `pick` call `put_text` again afterwards.
        if (*value == *date && !invalid)
            return;
    } else if (!value && !invalid) {
        return;
    }
    date = value;
    pending.reset();
    invalid = false;
    if (value)
        displayed_month = labels::first_of_month(*value);
    put_text();
    ctx.notify();
}

void DateFieldState::set_today(Date value, Ctx& ctx) {
    if (today == value)
        return;
    today = value;
    ctx.notify();
}

// Applies what typing left behind. `pending` has two levels: an empty outer value means there is
// nothing to commit, as after invalid text, while an engaged outer value holding no date means
// "clear the date".
void DateFieldState::commit(Ctx& ctx) {
    // Enter and a later loss of focus both end here. Emptying `pending` as it is read keeps one
    // typed value from being applied twice.
    const std::optional<OptionalDate> taken = std::exchange(pending, std::nullopt);
    if (!taken)
        return;
    if (!*taken && date) {
        date.reset();
        invalid = false;
        put_text();
        ctx.notify();
        ctx.emit(DateFieldChanged{std::nullopt});
        return;
    }
    const OptionalDate previous = date;
    set_date(*taken, ctx);
    // Needed when the typed date equals the present one: `set_date` returns early then, and the
    // text would stay as typed instead of taking the form `format` gives it.
    put_text();
    if (*taken != previous)
        ctx.emit(DateFieldChanged{*taken});
}

void DateFieldState::on_input_event(const kit::TextInputEvent& event, Ctx& ctx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, kit::TextChanged>) {
                // The text is judged at each change, but `date` stays as it was until a commit.
                // With 4 May set and text that parses as 6 May, `pending` is 6 May and `date` is
                // still 4 May.
                const std::string text = input.read().text;
                if (!ostrel_core::text::trim(text).empty()) {
                    // The parser also gets a reference day, the present date or else today, beside
                    // the text.
                    if (OptionalDate parsed = (*parse)(text, date.value_or(today))) {
                        pending = parsed;
                        invalid = false;
                        // An open popup follows the typing.
                        displayed_month = labels::first_of_month(*parsed);
                    } else {
                        pending.reset();
                        invalid = true;
                    }
                } else if (optional) {
                    // An engaged `pending` that holds no date, so that `commit` clears the date. A
                    // plain reset would mean "nothing typed".
                    pending = OptionalDate{};
                    invalid = false;
                } else {
                    // Dropping the earlier `pending` matters: otherwise Enter would commit the
                    // last text that parsed, not what the input now shows.
                    pending.reset();
                    invalid = true;
                }
                ctx.notify();
            } else if constexpr (std::is_same_v<E, kit::EnterPressed>) {
                // With invalid text nothing is pending, so Enter closes the popup while the date,
                // the text and the error stay.
                commit(ctx);
                open = false;
                ctx.notify();
            } else if constexpr (std::is_same_v<E, kit::FocusLost>) {
                commit(ctx);
                ctx.notify();
            }
        },
        event);
}

// Serves the day cells, the today button and the clear button, the last with no value.
void DateFieldState::pick(OptionalDate value, Ctx& ctx) {
    open = false;
    // The choice wins over text typed before it.
    pending.reset();
    if (date && !value) {
        date.reset();
        invalid = false;
        put_text();
        ctx.emit(DateFieldChanged{std::nullopt});
    } else {
        const OptionalDate previous = date;
        set_date(value, ctx);
        // With 5 March set and 7 March typed, clicking 5 March makes `set_date` return early; this
        // line puts the text back to 5 March. No event follows, as the date did not change.
        put_text();
        if (value != previous)
            ctx.emit(DateFieldChanged{value});
    }
    ctx.notify();
    // The popup may have been opened from the calendar button by keyboard, so the focus is put
    // back in the input explicitly.
    input.read().focus.focus();
}

void DateFieldState::step_days(int days, Ctx& ctx) {
    // Typed text counts before the step. With 4 May set and 10 May typed, a step of +1 first
    // commits 10 May and then moves to 11 May, emitting one event for each.
    commit(ctx);
    // Invalid text blocks the step, since `set_date` would overwrite it and clear the error.
    // Without a date there is nothing to step from.
    if (!date || invalid)
        return;
    const Date next = labels::add_days(*date, days);
    if (next == *date)
        return;
    set_date(next, ctx);
    ctx.emit(DateFieldChanged{next});
}

// Returns whether it closed the popup, which tells the key handler whether Escape has been used
// up.
bool DateFieldState::escape(Ctx& ctx) {
    if (!open)
        return false;
    open = false;
    ctx.notify();
    return true;
}

void DateFieldState::open_calendar(Ctx& ctx) {
    // Starts from the committed date, not from pending text, and forgets any month paged to
    // earlier.
    displayed_month = labels::first_of_month(date.value_or(today));
    open = true;
    ctx.notify();
}

void DateFieldState::close_calendar(Ctx& ctx) {
    if (!open)
        return;
    open = false;
    ctx.notify();
}

// Pages the popup only; the date and the text do not change.
void DateFieldState::show_month(int months, Ctx& ctx) {
    displayed_month = shift_month(displayed_month, months);
    ctx.notify();
}

// An id of "due" and the suffix "month" give "due-month". Widget object names are built the same
// way.
std::string DateFieldState::element_id(std::string_view suffix) const {
    return fmt::format("{}-{}", id, suffix);
}

mini_month::MiniMonth DateFieldState::popup_month() const {
    mini_month::MiniMonth m =
        mini_month::MiniMonth::create(element_id("month"), int(displayed_month.year()),
                                      unsigned(displayed_month.month()))
            .with_labels(labels);
    m.week_number = week_number;
    m.today = today;
    // The highlight is a range, so a single day is its own first and last. It marks the committed
    // date, not a pending one.
    if (date)
        m.highlight = {{*date, *date}};
    m.first_weekday = first_weekday;
    return m;
}

namespace {

QString qstring(std::string_view text) {
    // The length is passed because a `string_view` need not end in a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

double corner_radius() {
    return kit::Metrics::px(0.375);
}

// The records differ in what the small month shows; its day handler is the field's own.
bool same_month(const mini_month::MiniMonth& a, const mini_month::MiniMonth& b) {
    // A new handler alone must not count as a difference, or `sync` would replace the month on
    // every run.
    return a.id == b.id && a.year == b.year && a.month == b.month && a.today == b.today &&
           a.highlight == b.highlight && a.first_weekday == b.first_weekday &&
           a.labels == b.labels && a.week_number == b.week_number;
}

kit::Button* popup_button(QWidget* parent) {
    auto* button = new kit::Button(parent);
    // Clicks in the popup leave the focus, and the typed text, in the input.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The input and the calendar button; a danger-coloured frame while the text is invalid.
class DateField::Row final : public QWidget {
public:
    using QWidget::QWidget;

    void set_invalid(bool invalid) {
        if (invalid_ == invalid)
            return;
        invalid_ = invalid;
        update();
    }
    bool invalid() const { return invalid_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!invalid_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = corner_radius();
        p.setPen(QPen(kit::theme_color("danger.background"), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the line inside
        // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to
        // 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    bool invalid_ = false;
};

// The popup's box, drawn over the overlay's own with the field's smaller corners.
class DateField::Panel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = corner_radius();
        p.setPen(QPen(kit::theme_color("border"), 1));
        p.setBrush(kit::theme_color("popover.background"));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

DateField::DateField(ui_kit::Handle<DateFieldState> state, QWidget* parent)
    : View(std::move(state), parent) {
    const DateFieldState& s = entity().read();
    const auto weak = entity().downgrade();
    // Wraps a state update as a click handler. It holds a weak handle, so a connection neither
    // keeps the state alive nor acts once the state is gone.
    auto act = [weak](auto fn) {
        return [weak, fn] {
            if (auto field = weak.upgrade())
                field->update(fn);
        };
    };
    setObjectName(qstring(s.id));

    // Each widget gets a parent as it is made, so Qt deletes them with the field and the raw
    // pointers need no cleanup.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(kit::Metrics::px(0.25))));

    row_ = new Row(this);
    row_->setObjectName(qstring(s.element_id("row")));
    auto* row = new QHBoxLayout(row_);
    // Room for the invalid frame, kept always so the row does not move when it shows.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    input_ = new kit::TextInput(s.input, row_);
    input_->setObjectName(qstring(s.element_id("input")));
    open_ = new kit::Button(row_);
    open_->setObjectName(qstring(s.element_id("open")));
    open_->set_icon("icons/calendar.svg");
    // Reached with Tab; a click leaves the focus in the input.
    open_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(input_, 1);
    row->addWidget(open_);
    column->addWidget(row_);

    message_ = kit::plain(new QLabel(this));
    message_->setObjectName(qstring(s.element_id("invalid")));
    QFont small = message_->font();
    small.setPixelSize(int(std::lround(kit::Metrics::px(0.75))));
    message_->setFont(small);
    message_->hide();
    column->addWidget(message_);

    popup_ = new kit::Overlay(this);
    popup_->setObjectName(qstring(s.element_id("calendar")));
    panel_ = new Panel(popup_);
    popup_->column()->addWidget(panel_);
    auto* inner = new QVBoxLayout(panel_);
    const int pad = int(std::lround(kit::Metrics::px(0.5)));
    const int gap = int(std::lround(kit::Metrics::px(0.25)));
    inner->setContentsMargins(pad, pad, pad, pad);
    inner->setSpacing(gap);
    // The panel's minimum size follows its layout, so it cannot be squeezed below what the buttons
    // and the month need.
    inner->setSizeConstraint(QLayout::SetMinimumSize);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(gap);
    previous_ = popup_button(panel_);
    previous_->setObjectName(qstring(s.element_id("previous")));
    today_ = popup_button(panel_);
    today_->setObjectName(qstring(s.element_id("today")));
    clear_ = popup_button(panel_);
    clear_->setObjectName(qstring(s.element_id("clear")));
    next_ = popup_button(panel_);
    next_->setObjectName(qstring(s.element_id("next")));
    for (kit::Button* b : {previous_, today_, clear_, next_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    inner->addLayout(buttons);
    month_ = new mini_month::MiniMonthView(panel_);
    inner->addWidget(month_);

    connect(open_, &QAbstractButton::clicked, this,
            act([](DateFieldState& f, DateFieldState::Ctx& ctx) { f.open_calendar(ctx); }));
    connect(previous_, &QAbstractButton::clicked, this,
            act([](DateFieldState& f, DateFieldState::Ctx& ctx) { f.show_month(-1, ctx); }));
    connect(next_, &QAbstractButton::clicked, this,
            act([](DateFieldState& f, DateFieldState::Ctx& ctx) { f.show_month(+1, ctx); }));
    connect(today_, &QAbstractButton::clicked, this,
            act([](DateFieldState& f, DateFieldState::Ctx& ctx) { f.pick(f.today, ctx); }));
    connect(clear_, &QAbstractButton::clicked, this,
            act([](DateFieldState& f, DateFieldState::Ctx& ctx) { f.pick(std::nullopt, ctx); }));

    auto step = [weak](int days) {
        return [weak, days](const auto&, ui_kit::KeyHandlerContext&) {
            if (auto field = weak.upgrade())
                field->update([&](DateFieldState& f, auto& ctx) { f.step_days(days, ctx); });
        };
    };
    // Up goes to the day before and Down to the day after, whether or not the popup is open.
    kit::on_action<kit::input::MoveUp>(input_, ui_kit::Phase::Bubble, step(-1));
    kit::on_action<kit::input::MoveDown>(input_, ui_kit::Phase::Bubble, step(+1));
    kit::on_action<kit::input::Escape>(
        input_, ui_kit::Phase::Bubble, [weak](const auto&, ui_kit::KeyHandlerContext& key) {
            auto field = weak.upgrade();
            const bool closed =
                field && field->update([](DateFieldState& f, auto& ctx) { return f.escape(ctx); });
            // A closed popup leaves escape to the dialog or view around the field.
            if (!closed)
                key.propagate();
        });
}

DateField::~DateField() {
    // The filter sits on the application and reads `popup_`, so it is removed while the field's
    // children still exist.
    watch_presses(false);
}

void DateField::watch_presses(bool on) {
    // `sync` calls this on every run; the flag keeps installing and removing in pairs.
    if (watching_ == on)
        return;
    watching_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees presses for the whole application, and one press can pass through several
    // times, for the window and then for widgets. `close_calendar` does nothing once the state is
    // closed, so repeats are harmless.
    if (event->type() == QEvent::MouseButtonPress && popup_->is_open()) {
        const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
        const QPointF origin = popup_->mapToGlobal(QPointF(0, 0));
        // The start and top edges belong to the panel, the end and bottom edges do not.
        const bool inside = at.x() >= origin.x() && at.y() >= origin.y() &&
                            at.x() < origin.x() + popup_->width() &&
                            at.y() < origin.y() + popup_->height();
        if (!inside)
            entity().update([](DateFieldState& f, auto& ctx) { f.close_calendar(ctx); });
    }
    // Never consumed: the press still reaches what lies under the pointer.
    return QWidget::eventFilter(watched, event);
}

void DateField::hideEvent(QHideEvent* event) {
    // The overlay closes with its anchor; the state says so too, so it does not reopen unasked.
    if (entity().read().open)
        entity().update([](DateFieldState& f, auto& ctx) { f.close_calendar(ctx); });
    View::hideEvent(event);
}

void DateField::sync() {
    const DateFieldState& s = entity().read();
    const auto weak = entity().downgrade();

    open_->set_tooltip(s.texts.open_calendar);
    row_->set_invalid(s.invalid);
    if (s.invalid) {
        // The colour is looked up at each sync while the text is invalid, not once in the
        // constructor.
        QPalette palette = message_->palette();
        palette.setColor(QPalette::WindowText, kit::theme_color("danger.background"));
        message_->setPalette(palette);
        const QString message = qstring(s.texts.invalid_message);
        if (message_->text() != message)
            message_->setText(message);
    }
    message_->setVisible(s.invalid);

    // A closed popup keeps its old labels and month; they are brought up to date below before it
    // opens again. The application-wide filter is dropped as well, so it runs only while the popup
    // is open.
    if (!s.open) {
        popup_->close();
        watch_presses(false);
        return;
    }
    // Chevrons point the way the months go, which right to left is mirrored.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    previous_->set_icon(rtl ? "icons/chevron-right.svg" : "icons/chevron-left.svg");
    previous_->set_tooltip(s.texts.previous_month);
    next_->set_icon(rtl ? "icons/chevron-left.svg" : "icons/chevron-right.svg");
    next_->set_tooltip(s.texts.next_month);
    today_->set_label(s.texts.today_label);
    clear_->set_label(s.texts.no_date);
    clear_->setVisible(s.optional);

    mini_month::MiniMonth month = s.popup_month();
    // The month view gets a new record only when something visible differs. Keeping the old
    // handler is fine, as it captures nothing but the weak handle.
    if (!same_month(month, month_->month())) {
        month_->set_month(std::move(month).with_select([weak](Date day) {
            if (auto field = weak.upgrade())
                field->update([&](DateFieldState& f, auto& ctx) { f.pick(day, ctx); });
        }));
    }
    // Opened last, when its labels and month are already those of the current state.
    popup_->open();
    watch_presses(true);
}

} // namespace scheduler::views::date_field
