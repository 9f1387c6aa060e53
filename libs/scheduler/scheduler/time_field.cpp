/*
 * Keeps a committed minute of the day apart from what is being typed: input events parse the text
 * into a pending value or an invalid mark, and Enter, loss of focus or a step key commits the
 * pending value. Changes to the state go through the entity's update, and the user's paths emit an
 * event after the state has settled, if the minute differs. The view's sync then brings message,
 * frame and list in line with the state. The list is a separate widget moved into the window's
 * overlay layer, so the field places it by hand, follows its own parents' moves and watches the
 * application's mouse presses while it is shown. Rows picked in the list go back to the same
 * state.
 */
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_core/check.hpp>
#include <scheduler/time_field.hpp>
#include <type_traits>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <variant>

namespace scheduler::views::time_field {

namespace kit = ui_kit::widgets;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The list's box: 1 px border, 0.25 rem padding, corners of 0.375 rem, at least 120 px wide and
// at most 252 px tall; rows with 0.5 rem of horizontal padding and corners of 0.25 rem.
constexpr double min_list_width = 120;
constexpr double max_list_height = 252;
constexpr double border_width = 1;
// The rem-based sizes are functions, so each use asks the metrics anew instead of freezing a value
// at program start.
double list_padding() {
    return kit::Metrics::px(0.25);
}
double row_padding() {
    return kit::Metrics::px(0.5);
}
double corner_radius() {
    return kit::Metrics::px(0.375);
}
double row_radius() {
    return kit::Metrics::px(0.25);
}

// Two black shadows at 10 %: offset (0, 4), blur 6, spread −1 and offset (0, 2), blur 4,
// spread −2, as the date field's popup has them.
struct Shadow {
    double dy, blur, spread;
};
constexpr Shadow popup_shadows[] = {{4, 6, -1}, {2, 4, -2}};
constexpr double shadow_opacity = 0.10;

QFont row_font(const QFont& base, bool bold) {
    QFont f = base;
    // Qt accepts only pixel sizes above zero, hence the floor of 1.
    f.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.875)))));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// The 1 px danger border around input and button of an unreadable entry; painted above them and
// transparent to the pointer.
class InvalidFrame final : public QWidget {
public:
    explicit InvalidFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward, so that the 1 px pen, which is centred on its path, covers whole
        // pixels and stays inside the widget.
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        double radius = std::min(corner_radius(), box.height() / 2);
        p.setPen(QPen(kit::theme_color("danger.background"), border_width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
};

} // namespace

// Limits in 64 bits before narrowing, so a huge value cannot wrap into the day. There is no wrap
// at midnight either: 1440 becomes 1439, and -5 becomes 0.
MinuteOfDay clamp_minutes(std::int64_t minutes) {
    return MinuteOfDay(std::clamp<std::int64_t>(minutes, 0, minutes_per_day - 1));
}

// The lower bound of 1 matters to the callers: time_options and step_by divide by the step, and
// the option loop ends only if it advances. A step of 1440 leaves midnight as the sole grid time.
std::int32_t clamp_step(std::int64_t step) {
    return std::int32_t(std::clamp<std::int64_t>(step, 1, minutes_per_day));
}

std::vector<MinuteOfDay> time_options(std::int32_t step, bool include_current,
                                      MinuteOfDay current) {
    const std::int32_t s = clamp_step(step);
    std::vector<MinuteOfDay> options;
    // The quotient rounds up to the number of grid times, with one more place for the current
    // time. For s = 50 that is 1489 / 50 = 29 times, 0 to 1400, plus 1.
    options.reserve(std::size_t((minutes_per_day + s - 1) / s + 1));
    for (MinuteOfDay m = 0; m < minutes_per_day; m += s)
        options.push_back(m);
    if (include_current && current >= 0 && current < minutes_per_day) {
        // Inserting at the lower bound keeps the order ascending and free of duplicates: with a
        // step of 30, 615 goes between 600 and 630, while 600 is found and not added again.
        // TimeList::accessible_cursor relies on this order for its binary search.
        auto at = std::lower_bound(options.begin(), options.end(), current);
        if (at == options.end() || *at != current)
            options.insert(at, current);
    }
    return options;
}

TimeFieldState::TimeFieldState(std::string id_, MinuteOfDay minutes_, std::int32_t step_,
                               TimeFieldTexts texts_, FormatFn format_, ParseFn parse_,
                               ui_kit::Handle<kit::TextInputState> input_)
    : id(std::move(id_)), texts(std::move(texts_)), input(std::move(input_)),
      format(std::make_shared<const FormatFn>(std::move(format_))),
      parse(std::make_shared<const ParseFn>(std::move(parse_))), minutes(clamp_minutes(minutes_)),
      step(clamp_step(step_)) {
    // Checked before the first format_minutes call just below, which would otherwise call an empty
    // function.
    ostrel_core::check::that(bool(*format) && bool(*parse),
                             "a time field needs a format and a parse function");
    std::string text = format_minutes(minutes);
    // The first text is written straight into the input's state. The field subscribes to the input
    // later, in create, so this does not come back as a typed change.
    input.update([&](kit::TextInputState& s, auto& ctx) {
        s.placeholder = texts.placeholder;
        s.text = std::move(text);
        ctx.notify();
    });
}

ui_kit::Handle<TimeFieldState> TimeFieldState::create(ui_kit::App& app, std::string id,
                                                      std::int64_t minutes, std::int64_t step,
                                                      TimeFieldTexts texts, FormatFn format,
                                                      ParseFn parse) {
    auto state = app.make<TimeFieldState>(std::move(id), clamp_minutes(minutes), clamp_step(step),
                                          std::move(texts), std::move(format), std::move(parse),
                                          app.make<kit::TextInputState>());
    // The subscription is stored in the state it calls, so its callback holds a weak handle; a
    // strong one would let the state keep itself alive. An event that comes after the state is
    // gone is dropped.
    auto weak = state.downgrade();
    state.update([&](TimeFieldState& s, Ctx&) {
        s.input_events_ = ui_kit::subscribe<kit::TextInputEvent>(
            s.input, [weak](const kit::TextInputEvent& event) {
                if (auto field = weak.upgrade())
                    field->update(
                        [&](TimeFieldState& f, Ctx& ctx) { f.on_input_event(event, ctx); });
            });
    });
    return state;
}

std::string TimeFieldState::format_minutes(MinuteOfDay value) const {
    return (*format)(value);
}

// Built from the minute and not the row number, so a time keeps its id when an off-grid time
// enters the list above it: id "start" and 540 give "start-option-540".
std::string TimeFieldState::option_id(MinuteOfDay option) const {
    return fmt::format("{}-option-{}", id, option);
}

void TimeFieldState::put_text() {
    std::string text = format_minutes(minutes);
    input.update([&](kit::TextInputState& s, auto& ctx) { s.set_text(std::move(text), ctx); });
}

// With an equal value and readable text nothing is touched, not even the input's text; commit and
// pick therefore write the text themselves afterwards. With unreadable text an equal value still
// counts as a change: the mark goes and the committed time is written back.
bool TimeFieldState::take(MinuteOfDay value, Ctx& ctx) {
    if (value == minutes && !invalid)
        return false;
    minutes = value;
    pending.reset();
    invalid = false;
    put_text();
    ctx.notify();
    return true;
}

void TimeFieldState::set_minutes(std::int64_t value, Ctx& ctx) {
    take(clamp_minutes(value), ctx);
}

// Without a pending value nothing happens, so an unreadable entry stays in the input with its
// mark, on Enter as on loss of focus.
void TimeFieldState::commit(Ctx& ctx) {
    if (!pending)
        return;
    // The pending value is taken out before anything else runs, so it cannot be committed twice.
    const MinuteOfDay value = clamp_minutes(*std::exchange(pending, std::nullopt));
    const MinuteOfDay previous = minutes;
    take(value, ctx);
    // Needed even when the minute is unchanged: a time typed in another accepted spelling is
    // replaced by the owner's format.
    put_text();
    if (value != previous)
        ctx.emit(TimeFieldChanged{value});
}

// Choosing the row of the committed time closes the list and rewrites the text but emits nothing.
// The old minute is noted before take overwrites it, since the comparison decides on the event.
void TimeFieldState::pick(std::int64_t value, Ctx& ctx) {
    if (open) {
        open = false;
        ctx.notify();
    }
    const MinuteOfDay chosen = clamp_minutes(value);
    const MinuteOfDay previous = minutes;
    take(chosen, ctx);
    put_text();
    if (chosen != previous)
        ctx.emit(TimeFieldChanged{chosen});
    input.read().focus.focus();
}

// Committing first makes a typed time the base of the step. It may emit an event of its own: with
// 600 pending over a committed 540 and a step of 30, Down reports 600 and then 630.
void TimeFieldState::step_by(int direction, Ctx& ctx) {
    commit(ctx);
    if (invalid)
        return;
    // With s = 30 and m = 615, up gives 644 / 30 * 30 - 30 = 600 and down gives (20 + 1) * 30 =
    // 630. On the grid both move a full step: 600 goes to 570 or 630. The integer divisions do the
    // rounding, so their order matters.
    const std::int32_t s = clamp_step(step);
    const MinuteOfDay m = minutes;
    // Off the grid the first step lands on it: the largest multiple below, the smallest above.
    const std::int32_t target = direction < 0 ? (m + s - 1) / s * s - s : (m / s + 1) * s;
    // At the ends of the day the step is dropped, not shortened: from 0 up would be -30, and from
    // 1410 down would be 1440.
    if (target < 0 || target >= minutes_per_day)
        return;
    minutes = target;
    pending.reset();
    invalid = false;
    put_text();
    ctx.notify();
    ctx.emit(TimeFieldChanged{target});
}

void TimeFieldState::open_list(Ctx& ctx) {
    // These are the rows show_list hands to the list, with the committed time among them even off
    // the grid, so the index found here matches the row shown.
    const std::vector<MinuteOfDay> all = options();
    auto at = std::find(all.begin(), all.end(), minutes);
    const std::ptrdiff_t index = at == all.end() ? 0 : at - all.begin();
    // The committed time is the third row when two rows fit above it.
    const double top = double(std::max<std::ptrdiff_t>(index - 2, 0)) * option_height;
    // For 540 on a grid of 30 the index is 18, so the offset is -(16 * 28) = -448 and rows 16 and
    // 17 stand above it. The condition avoids a negative zero for the first three rows.
    list_scroll.set_offset(QPointF(0, top > 0 ? -top : 0.0));
    open = true;
    ctx.notify();
}

void TimeFieldState::close_list(Ctx& ctx) {
    if (!open)
        return;
    open = false;
    ctx.notify();
}

// Typing changes only the pending value and the mark; the committed minute, and with it the
// highlighted row, waits for Enter or loss of focus.
void TimeFieldState::on_input_event(const kit::TextInputEvent& event, Ctx& ctx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, kit::TextChanged>) {
                const std::optional<std::int32_t> read = (*parse)(e.text);
                // The parser may return any number. One outside the day, such as 1440, is treated
                // as unreadable and not clamped, unlike the values given to set_minutes.
                if (read && *read >= 0 && *read < minutes_per_day) {
                    pending = *read;
                    invalid = false;
                } else {
                    pending.reset();
                    invalid = true;
                }
                ctx.notify();
            } else if constexpr (std::is_same_v<E, kit::EnterPressed>) {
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

// The list.

TimeList::TimeList(TimeField& field)
    : QWidget(&field), field_(field), rows_(new kit::VirtualList(*this, {}, this)) {
    setObjectName(qstring(field.entity().read().id + "-list"));
    setFocusPolicy(Qt::NoFocus);
    rows_->setFocusPolicy(Qt::NoFocus);
    // The rows scroll by the state's own handle, which is how the offset set in open_list reaches
    // them.
    rows_->set_scroll_handle(field.entity().read().list_scroll);
    setAccessibleName(qstring(field.entity().read().texts.open_times));
    // Hidden explicitly, since Qt would otherwise show this child together with the field.
    hide();
    // Colours are looked up while painting, so a repaint is all a change of theme needs.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        update();
        rows_->update();
    });
}

// The first shadow reaches -1 + 6 = 5 px and is shifted down by 4, the second reaches 2 px and is
// shifted by 2. The margins are thus 5 left and right, 1 above and 9 below.
QMargins TimeList::shadow_margins() {
    // A blurred edge reaches about one blur radius past the spread shape.
    double side = 0, top = 0, bottom = 0;
    for (const Shadow& s : popup_shadows) {
        double reach = s.spread + s.blur;
        side = std::max(side, reach);
        top = std::max(top, reach - s.dy);
        bottom = std::max(bottom, reach + s.dy);
    }
    return QMargins(int(std::ceil(side)), int(std::ceil(top)), int(std::ceil(side)),
                    int(std::ceil(bottom)));
}

QRect TimeList::box() const {
    return rect().marginsRemoved(shadow_margins());
}

// With 4 px of padding the inset is 10: six rows need 168 + 10 = 178 px and fit, while 48 rows
// need 1354 and are cut to 252, which leaves 242 for the rows and calls for a scroll bar.
QSize TimeList::box_size() const {
    const double inset = 2 * (border_width + list_padding());
    const double content = double(options_.size()) * option_height;
    const double height = std::min(max_list_height, content + inset);
    double widest = 0;
    // Measured in bold, because each row is drawn bold once its time is the committed one; the
    // width then need not change with the selection.
    QFontMetricsF metrics(row_font(font(), true));
    for (MinuteOfDay option : options_)
        widest = std::max(widest, metrics.horizontalAdvance(
                                      qstring(field_.entity().read().format_minutes(option))));
    double width = widest + 2 * row_padding() + inset;
    if (content > height - inset)
        width += rows_->scrollbar()->sizeHint().width();
    return QSize(int(std::ceil(std::max(min_list_width, width))), int(std::lround(height)));
}

void TimeList::set_options(std::vector<MinuteOfDay> options) {
    if (options != options_) {
        options_ = std::move(options);
        // The remembered press is a row number, which may now stand for another time.
        pressed_.reset();
        rows_->set_item_sizes(std::make_shared<const std::vector<kit::ItemSize>>(
            options_.size(), kit::ItemSize{0, float(option_height)}));
        // A time taken in or out of the list moves the later rows: the committed one may sit
        // where another stood, and is told anew.
        rows_->forget_told();
    }
    // Repainted even with equal options: a step along the grid moves the highlight without
    // changing the rows.
    rows_->update();
}

void TimeList::resizeEvent(QResizeEvent*) {
    const double inset = border_width + list_padding();
    // The rows fill their background when painted, so they must stay clear of the border and
    // padding drawn by paintEvent.
    rows_->setGeometry(QRectF(box()).adjusted(inset, inset, -inset, -inset).toAlignedRect());
}

void TimeList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(box());
    const double radius = std::min(corner_radius(), shape.height() / 2);
    // Each blur is a ramp of thin translucent rings from the blur's outer reach inward.
    p.setPen(Qt::NoPen);
    for (const Shadow& s : popup_shadows) {
        // For the first shadow there are 12 layers, growing the box by 4.5 px down to -6.5 px in
        // steps of 1. Each has the opacity 1 - 0.9^(1/12), about 0.0087, so that where all 12
        // overlap they add up to 10 %.
        const int steps = std::max(1, int(std::lround(2 * s.blur)));
        const double alpha = 1 - std::pow(1 - shadow_opacity, 1.0 / steps);
        QColor ink(0, 0, 0);
        ink.setAlphaF(float(alpha));
        p.setBrush(ink);
        for (int i = 0; i < steps; ++i) {
            const double grow = s.spread + s.blur - (i + 0.5) * (2 * s.blur / steps);
            QRectF layer = shape.translated(0, s.dy).adjusted(-grow, -grow, grow, grow);
            // The inner layers shrink below the box and can vanish when it is small.
            if (layer.width() <= 0 || layer.height() <= 0)
                continue;
            const double r = std::max(0.0, radius + grow);
            p.drawRoundedRect(layer, r, r);
        }
    }
    // Drawn after the shadows, so the filled box covers their middle and leaves just the soft
    // edge.
    const QRectF frame = shape.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::theme_color("border"), border_width));
    p.setBrush(kit::theme_color("popover.background"));
    p.drawRoundedRect(frame, radius, radius);
}

void TimeList::paint_item(QPainter& p, const kit::PaintedItem& item) {
    if (item.index >= options_.size())
        return;
    const MinuteOfDay option = options_[item.index];
    // Compared with the committed minute, so a time still being typed moves no highlight.
    const bool selected = option == field_.entity().read().minutes;
    p.setRenderHint(QPainter::Antialiasing);
    // The whole rectangle is filled first, so the popover's colour shows at the rounded corners of
    // the highlight.
    p.fillRect(item.rect, kit::theme_color("popover.background"));
    if (selected || item.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::theme_color(selected ? "list.active.background" : "list.hover.background"));
        p.drawRoundedRect(item.rect, row_radius(), row_radius());
    }
    p.setFont(row_font(font(), selected));
    p.setPen(kit::theme_color("popover.foreground"));
    const QRectF text = item.rect.adjusted(row_padding(), 0, -row_padding(), 0);
    const Qt::Alignment start =
        layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(text, int(start | Qt::AlignVCenter),
               qstring(field_.entity().read().format_minutes(option)));
}

std::optional<ui_kit::ElementId> TimeList::element_at(std::size_t index, QPointF) const {
    if (index >= options_.size())
        return std::nullopt;
    return ui_kit::ElementId(field_.entity().read().option_id(options_[index]));
}

kit::AccessibleItem TimeList::accessible_item(std::size_t index) const {
    kit::AccessibleItem item;
    if (index >= options_.size())
        return item;
    const TimeFieldState& s = field_.entity().read();
    item.name = qstring(s.format_minutes(options_[index]));
    item.selectable = true;
    item.selected = options_[index] == s.minutes;
    // The keyboard focus stays in the input or button; the committed row is told as focused in
    // their place, and only while the list is shown.
    item.focused = item.selected && field_.list_shown() && field_.focus_in_field();
    item.position = int(index) + 1;
    item.set_size = int(options_.size());
    return item;
}

std::optional<std::size_t> TimeList::accessible_cursor() const {
    const MinuteOfDay minutes = field_.entity().read().minutes;
    // The binary search relies on the ascending rows. The state may have moved to an off-grid time
    // before the rows are replaced; then there is no cursor.
    const auto at = std::lower_bound(options_.begin(), options_.end(), minutes);
    if (at == options_.end() || *at != minutes)
        return std::nullopt;
    return std::size_t(at - options_.begin());
}

std::vector<kit::AccessibleAction> TimeList::accessible_actions(std::size_t index) const {
    if (index >= options_.size())
        return {};
    return {kit::AccessibleAction::Press};
}

void TimeList::accessible_action(std::size_t index, kit::AccessibleAction action) {
    if (action == kit::AccessibleAction::Press)
        pick(index);
}

void TimeList::pick(std::size_t index) {
    if (index >= options_.size())
        return;
    const MinuteOfDay option = options_[index];
    field_.entity().update(
        [&](TimeFieldState& s, TimeFieldState::Ctx& ctx) { s.pick(option, ctx); });
}

// The press remembers its row and the release compares: pressed on row 3 and released on row 4
// picks nothing. The memory is cleared by each left release, so an abandoned press cannot pair
// with a later one.
void TimeList::mouse(QMouseEvent& event, std::optional<std::size_t> index) {
    if (event.button() != Qt::LeftButton)
        return;
    if (event.type() == QEvent::MouseButtonPress) {
        pressed_ = index;
        event.accept();
        return;
    }
    if (event.type() != QEvent::MouseButtonRelease)
        return;
    // A click: pressed and released on one row.
    const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
    // The first test is needed since two empty values compare equal: press and release beside the
    // rows would otherwise go on to read an empty index.
    if (!index || pressed != index)
        return;
    pick(*index);
}

bool TimeList::inside_box(QPointF point) const {
    // Left and top plus the size are used because QRect::right() and bottom() lie one pixel short
    // of the true edge. A box from 5 with a width of 120 holds 5.0 up to, but not including,
    // 125.0.
    const QRect b = box();
    return point.x() >= b.left() && point.x() < b.left() + b.width() && point.y() >= b.top() &&
           point.y() < b.top() + b.height();
}

void TimeList::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The border and padding belong to the list.
    if (inside_box(event->position()))
        return;
    // The shadow is no part of the list: the press, and its release, go to what lies under it.
    // The field has closed the list by now.
    hide();
    // The search runs after the list is hidden, or childAt would find the list itself. Over bare
    // window the press goes to the window.
    QWidget* top = window();
    const QPointF global = event->globalPosition();
    QWidget* under = top->childAt(top->mapFromGlobal(global.toPoint()));
    if (!under)
        under = top;
    passed_to_ = under;
    // The filter goes in before the grab. While the grab lasts, the release reaches this widget
    // even if the pointer has left it, and eventFilter then ends the grab.
    under->installEventFilter(this);
    under->grabMouse();
    // A new event, because the positions of the received one are relative to the list.
    QMouseEvent press(event->type(), under->mapFromGlobal(global), top->mapFromGlobal(global),
                      global, event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    QApplication::sendEvent(under, &press);
}

bool TimeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == passed_to_ && event->type() == QEvent::MouseButtonRelease) {
        // The grab has sent the release here; it still reaches the widget.
        passed_to_->removeEventFilter(this);
        passed_to_->releaseMouse();
        passed_to_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

// The field.

TimeField::TimeField(ui_kit::Handle<TimeFieldState> state, QWidget* parent)
    : View(std::move(state), parent), row_(new QWidget(this)),
      input_(new kit::TextInput(entity().read().input, row_)), open_(new kit::Button(row_)),
      frame_(new InvalidFrame(row_)), message_(kit::plain(new QLabel(this))),
      list_(new TimeList(*this)) {
    const TimeFieldState& s = entity().read();
    setObjectName(qstring(s.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(kit::Metrics::px(0.25))));
    column->addWidget(row_);
    column->addWidget(message_);
    // The list opens from its button and closes when the focus leaves the field: a click on the
    // button keeps the focus inside it.
    open_->setFocusPolicy(Qt::StrongFocus);

    auto* line = new QHBoxLayout(row_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(int(std::lround(kit::Metrics::px(0.25))));
    line->addWidget(input_, 1);
    line->addWidget(open_);
    input_->setObjectName(qstring(s.id + "-input"));
    open_->setObjectName(qstring(s.id + "-open"));
    open_->set_icon("icons/chevron-down.svg");
    open_->set_tooltip(s.texts.open_times);
    frame_->hide();
    // The frame is in no layout; eventFilter copies the row's size to it. This filter stays for
    // good, as the row is not among the widgets that watch takes its filter from.
    row_->installEventFilter(this);

    message_->setObjectName(qstring(s.id + "-invalid"));
    message_->setText(qstring(s.texts.invalid_message));
    QFont small = message_->font();
    small.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.75)))));
    message_->setFont(small);
    message_->hide();

    auto handle = entity();
    // The button only opens. A press on it while the list is shown has already closed the list
    // through the application filter, and the click opens it again, scrolled to the committed
    // time.
    connect(open_, &QAbstractButton::clicked, this, [handle] {
        handle.update([](TimeFieldState& f, TimeFieldState::Ctx& ctx) { f.open_list(ctx); });
    });
    // Makes one key handler per direction. Up goes to the earlier time, as the row above does in
    // the list.
    auto step = [handle](int direction) {
        return [handle, direction](const auto&, ui_kit::KeyHandlerContext&) {
            handle.update(
                [&](TimeFieldState& f, TimeFieldState::Ctx& ctx) { f.step_by(direction, ctx); });
        };
    };
    kit::on_action<kit::input::MoveUp>(input_, ui_kit::Phase::Bubble, step(-1));
    kit::on_action<kit::input::MoveDown>(input_, ui_kit::Phase::Bubble, step(+1));
    kit::on_action<kit::input::Escape>(
        input_, ui_kit::Phase::Bubble, [handle](const auto&, ui_kit::KeyHandlerContext& key) {
            // A closed list leaves Escape to the dialog or form around the field.
            if (!handle.read().open) {
                key.propagate();
                return;
            }
            handle.update([](TimeFieldState& f, TimeFieldState::Ctx& ctx) { f.close_list(ctx); });
        });
}

TimeField::~TimeField() {
    // Hiding first takes the filters off and refreshes the overlay while the list still has its
    // place there. If the list has already been destroyed with its parent, the pointer is null,
    // and both this and the delete do nothing.
    hide_list();
    // In the overlay layer the list is no longer our child.
    delete list_.data();
}

bool TimeField::list_shown() const {
    // isHidden tells whether the list itself was hidden; isVisible would also depend on its
    // parents.
    return list_ && !list_->isHidden();
}

void TimeField::sync() {
    const TimeFieldState& s = entity().read();
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color("danger.background"));
    message_->setPalette(palette);
    message_->setVisible(s.invalid);
    frame_->setVisible(s.invalid);
    if (s.invalid)
        frame_->raise();
    // The state may say open while the field is not on screen; the list then stays hidden.
    if (s.open && isVisible())
        show_list();
    else
        hide_list();
    if (list_)
        list_->rows()->announce();
}

void TimeField::show_list() {
    kit::Root* root = kit::Root::of(this);
    if (!root || !list_)
        return;
    // The options come before place_list, which sizes the box from them, and the list is placed
    // before it is shown. Moving it to another parent hides it in Qt, so the parent is compared
    // first and the test for hidden comes after. Filters are installed just on the change from
    // hidden to shown, not on each sync.
    list_->set_options(entity().read().options());
    if (list_->parentWidget() != root->overlay_layer())
        list_->setParent(root->overlay_layer());
    place_list();
    if (list_->isHidden()) {
        list_->show();
        watch(true);
    }
    list_->raise();
    root->refresh_overlay_layer();
}

// A second call finds the list hidden and returns, so the mouse filter, sync, hideEvent and the
// destructor can each call it without knowing of the others.
void TimeField::hide_list() {
    if (!list_shown())
        return;
    list_->hide();
    watch(false);
    if (kit::Root* root = kit::Root::of(list_))
        root->refresh_overlay_layer();
    // The list's row was the focus; with the list gone it is the input or the button again,
    // which Qt does not tell since they never lost it.
    if (QAccessible::isActive() && focus_in_field()) {
        QAccessibleEvent focus(QApplication::focusWidget(), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

bool TimeField::focus_in_field() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == input_ || focus == open_);
}

void TimeField::place_list() {
    kit::Root* root = kit::Root::of(this);
    if (!root || !list_)
        return;
    const QRect field(mapTo(root, QPoint(0, 0)), size());
    const QSize box = list_->box_size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // From right to left the right edges meet: a field from 100 to 300 and a box 120 wide give 299
    // + 1 - 120 = 180.
    int x = rtl ? field.right() + 1 - box.width() : field.left();
    // The box is pushed back into the window only if it fits; a wider one would give std::clamp an
    // upper bound below the lower, which is undefined.
    if (box.width() <= root->width())
        x = std::clamp(x, 0, root->width() - box.width());
    const QRect at(QPoint(x, field.bottom() + 1), box);
    // The widget is larger than the box by the shadow, so the box itself, not the shadow, touches
    // the field's lower edge.
    const QRect target = at.marginsAdded(TimeList::shadow_margins());
    list_->setLayoutDirection(layoutDirection());
    if (list_->geometry() != target)
        list_->setGeometry(target);
    if (list_->isVisible())
        root->refresh_overlay_layer();
}

void TimeField::watch(bool on) {
    // Old filters go first in both cases, so switching on twice leaves one set. The pointers are
    // guarded because a parent may have been destroyed since.
    for (const auto& w : watched_)
        if (w)
            w->removeEventFilter(this);
    watched_.clear();
    if (filtering_app_) {
        qApp->removeEventFilter(this);
        filtering_app_ = false;
    }
    if (!on)
        return;
    kit::Root* root = kit::Root::of(this);
    // The list follows the field when the field or one of its parents moves or resizes.
    for (QWidget* w = this; w; w = w == root ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
    }
    // Presses elsewhere in the application must close the list, and those never pass through the
    // field or its parents.
    qApp->installEventFilter(this);
    filtering_app_ = true;
}

bool TimeField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == row_ && event->type() == QEvent::Resize)
        frame_->setGeometry(row_->rect());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // On its way to a widget: the window has picked the widget under the pointer, the list
        // itself when the press falls on its shadow, which hands it on.
        if (list_shown() && watched->isWidgetType()) {
            // The application filter also sees the press on its way to the native window object;
            // the widget test leaves that one out. Presses inside the box are left to the rows.
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
            if (!list_->inside_box(list_->mapFromGlobal(at))) {
                hide_list();
                entity().update(
                    [](TimeFieldState& f, TimeFieldState::Ctx& ctx) { f.close_list(ctx); });
            }
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        // The application's filter sees every widget's moves; only the field's line counts.
        if (list_shown() && std::find(watched_.begin(), watched_.end(), watched) != watched_.end())
            place_list();
        break;
    default:
        break;
    }
    // The event is not consumed, so the press that closes the list still acts on the widget it was
    // meant for.
    return QWidget::eventFilter(watched, event);
}

void TimeField::hideEvent(QHideEvent* event) {
    // A list left open over a closed dialog would hang over the window's content.
    if (!event->spontaneous() && entity().read().open) {
        hide_list();
        entity().update([](TimeFieldState& f, TimeFieldState::Ctx& ctx) { f.close_list(ctx); });
    }
    View::hideEvent(event);
}

} // namespace scheduler::views::time_field
