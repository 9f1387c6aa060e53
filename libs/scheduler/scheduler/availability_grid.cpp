/*
 * Paints an availability day: a column of people beside a horizontally scrolling timeline, both
 * read from the one record that the view owns. A new record enters through set_grid, which derives
 * the clickable slots and the list of drawn blocks, discards the old accessible children, then
 * sizes both widgets. Cursor, hover, pressed slot and drawn blocks are indices into that record,
 * so they are rebuilt, cleared or checked whenever it is replaced. Clicks travel from slot_at to
 * the record's callback, keys from the bound actions to the column's cursor. The scroll bar and
 * the optional scroll handle update each other, and comparing before setting ends the exchange.
 */
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <scheduler/accessibility.hpp>
#include <scheduler/availability_grid.hpp>
#include <ui_kit/keys.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/window.hpp>

namespace scheduler::views::availability_grid {

namespace {

// Minutes count from midnight. 1440 can end a span but not start one, because clip_to_day leaves
// nothing of a span that begins there.
constexpr std::int32_t day_minutes = 1440;
// Outer radius of the frame. Border draws its line half a pixel in with 5.5 and Inner masks one
// pixel in with 5, so the curves run parallel.
constexpr double corner = 6;

// Looked up in the current theme at each call and not kept, so a theme change needs no more than a
// repaint.
QColor role(const char* name) {
    return ui_kit::widgets::qcolor(ui_kit::App::current().theme().color(name));
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.5 ends at 0.25.
QColor with_alpha(QColor c, double factor) {
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

// Works on a copy of the widget's font, so the family stays and only size and weight differ. The
// size is in pixels because the rows have fixed pixel heights.
QFont sized(QFont font, int pixels, int weight) {
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A length the record gives, as Qt can hold it: not a number and below zero are 0.
double widget_length(double length) {
    // Written as a negation because a comparison with NaN is false, which sends NaN down this path
    // too.
    if (!(length > 0))
        return 0;
    // Qt limits widget sizes to this value, and infinity is brought down to it as well.
    return std::min(length, double(QWIDGETSIZE_MAX));
}

// Both the timeline and the people column place their rows with this function, which keeps a
// person level with their blocks.
double row_top(std::size_t row) {
    return AvailabilityGrid::header_height + AvailabilityGrid::row_height * double(row);
}

// The rows a vertical extent touches, as [first, last).
std::pair<std::size_t, std::size_t> rows_in(double top, double bottom, std::size_t count) {
    // Maps a y to a row number. A y inside the header gives a negative quotient and clamps to row
    // 0, so a caller that needs an exact hit must still test the row's rectangle, as
    // mousePressEvent does.
    const auto at = [&](double y) {
        const double r =
            std::floor((y - AvailabilityGrid::header_height) / AvailabilityGrid::row_height);
        // Clamped while still a double: converting a negative or oversized double to size_t is
        // undefined.
        return std::size_t(std::clamp(r, 0.0, double(count)));
    };
    // The row under the bottom edge belongs to the range, hence the + 1. With 3 rows, a top and
    // bottom below the last one give {3, 3}, an empty range.
    return {at(top), std::min(count, at(bottom) + 1)};
}

std::optional<std::int32_t> parse_minute(std::string_view s) {
    // Nine digits are at most 999999999, which fits in 32 bits, so the loop below cannot overflow.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    std::int32_t out = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        out = out * 10 + (c - '0');
    }
    return out;
}

// Stands for one painted row or block, which has no widget of its own. It keeps only the widget
// and an index and asks the widget for everything at the time of the call. The QPointer turns null
// when the widget is destroyed, so an interface that a client still holds answers as invalid.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(PaintedParts* widget, std::size_t index) : widget_(widget), index_(index) {}

    std::size_t index() const { return index_; }
    // Also false once the record has fewer parts than this index. The text, rectangle and state go
    // through this check first, because the widgets' part functions index their lists unchecked.
    bool isValid() const override { return widget_ && index_ < widget_->part_count(); }
    // Nothing derived from QObject stands behind a part; accessible_part registers the interface
    // by id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ && widget_->window() ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return widget_->part_name(index_);
        if (t == QAccessible::Description)
            return widget_->part_description(index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        // Rounded outwards, so the screen rectangle covers the fractional edges of the painted
        // part.
        const QRect local = widget_->part_rect(index_).toAlignedRect();
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return widget_ ? widget_->part_role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        if (s.invalid)
            return s;
        // Compares an optional with an index: without a cursor this is false for each part. A
        // cursor row stays selected while the widget lacks the focus, whereas focused needs both.
        const bool cursor = widget_->cursor_part() == index_;
        s.selectable = widget_->part_selectable(index_);
        s.focusable = s.selectable;
        s.selected = cursor;
        s.focused = cursor && widget_->hasFocus();
        return s;
    }
    // The action interface is this same object seen through its second base, so the cast must go
    // through that type for the pointer to be right.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        if (isValid() && widget_->part_selectable(index_))
            return {setFocusAction()};
        return {};
    }
    void doAction(const QString& name) override {
        // Asks actionNames again, so a part that has gone or cannot be selected ignores the
        // request.
        if (name == setFocusAction() && actionNames().contains(name))
            widget_->select_part(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PaintedParts> widget_;
    std::size_t index_;
};

// The accessible object of a whole painted widget. QAccessibleWidget would look for child widgets,
// of which there are none, so the child functions are answered from the painted parts.
class PartsAccessible final : public QAccessibleWidget {
public:
    PartsAccessible(PaintedParts* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}
    // The cast holds because the constructor accepts nothing but a PaintedParts.
    PaintedParts* parts() const { return static_cast<PaintedParts*>(widget()); }
    int childCount() const override { return int(parts()->part_count()); }
    // A negative index is turned away before the cast would make it huge; one past the end gets
    // null from accessible_part.
    QAccessibleInterface* child(int index) const override {
        return index >= 0 ? parts()->accessible_part(std::size_t(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (auto* part = dynamic_cast<const PartAccessible*>(child))
            return int(part->index());
        return -1;
    }
    // Takes screen coordinates. Where blocks overlap, the first in the record's order is reported,
    // although a later one is painted above it.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPointF local = parts()->mapFromGlobal(QPoint(x, y));
        for (std::size_t i = 0; i < parts()->part_count(); ++i)
            if (parts()->part_rect(i).contains(local))
                return parts()->accessible_part(i);
        return nullptr;
    }
    // The widget holds the real keyboard focus; the cursor part is reported in its place, so that
    // a client follows the row and not the whole column.
    QAccessibleInterface* focusChild() const override {
        const std::optional<std::size_t> cursor = parts()->cursor_part();
        if (parts()->hasFocus() && cursor)
            return parts()->accessible_part(*cursor);
        return QAccessibleWidget::focusChild();
    }
};

// Qt offers objects of other classes here too. Null leaves those to the remaining factories and to
// Qt's own.
QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
    if (auto* people = dynamic_cast<AvailabilityPeople*>(object))
        return new PartsAccessible(people, QAccessible::List);
    if (auto* timeline = dynamic_cast<AvailabilityTimeline*>(object))
        return new PartsAccessible(timeline, QAccessible::Pane);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys

void bind_keys(ui_kit::App& app) {
    // The registered actions mark the application as done.
    if (app.actions().contains(MoveUp::name))
        return;
    // MoveUp is the mark tested above. The constructor of each people column calls this function,
    // and without the mark the keys would be bound again for each one.
    app.actions().add<MoveUp>();
    app.actions().add<MoveDown>();
    app.actions().add<MoveFirst>();
    app.actions().add<MoveLast>();
    // The bindings apply in this context, which AvailabilityPeople sets on itself.
    const std::string context(key_context);
    const auto bind = [&](const char* keys, std::string_view action) {
        return ui_kit::KeyBinding{keys, context, std::string(action)};
    };
    app.keymap().bind({
        bind("up", MoveUp::name),
        bind("down", MoveDown::name),
        bind("home", MoveFirst::name),
        bind("end", MoveLast::name),
    });
}

// ---------------------------------------------------------------------------------------------
// Accessible parts

PaintedParts::PaintedParts(QAccessible::Role part_role) : QWidget(nullptr), part_role_(part_role) {
    // A static local is initialised once, so the factory is installed with the first widget and
    // not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(accessible_factory);
        return true;
    }();
    (void)installed;
}

// The interfaces are registered with Qt by id and would outlive the widget otherwise. An id of 0
// is a part that was not asked for.
PaintedParts::~PaintedParts() {
    for (QAccessible::Id id : accessible_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
}

// Makes the interface of a part on the first request and hands out the same one until
// parts_changed. The list is indexed by part and grows as needed: asking for part 4 first makes it
// five long, with 0 in the four places before it.
QAccessibleInterface* PaintedParts::accessible_part(std::size_t part) {
    if (part >= part_count())
        return nullptr;
    if (accessible_.size() <= part)
        accessible_.resize(part + 1, 0);
    if (!accessible_[part])
        accessible_[part] =
            QAccessible::registerAccessibleInterface(new PartAccessible(this, part));
    return QAccessible::accessibleInterface(accessible_[part]);
}

// An index may mean another person or block in a new record, so the old interfaces are dropped
// instead of reused. Call it after the record and the lists derived from it are in place: the
// event can make a client ask for the new parts at once.
void PaintedParts::parts_changed() {
    for (QAccessible::Id id : accessible_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    // Cleared before the event goes out, because a client that answers it may fill the list again
    // through accessible_part.
    accessible_.clear();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

// ---------------------------------------------------------------------------------------------
// Record

AvailabilityGrid AvailabilityGrid::create(std::string id) {
    AvailabilityGrid g;
    g.id = std::move(id);
    return g;
}

// A zero, negative or NaN hour_width gives 0, which slot_at has to check before it divides.
double AvailabilityGrid::timeline_width() const {
    return widget_length(24.0 * double(hour_width));
}

// Without rows the header alone remains.
double AvailabilityGrid::timeline_height() const {
    return widget_length(header_height + row_height * double(rows.size()));
}

double AvailabilityGrid::column_width() const {
    return widget_length(double(name_width));
}

// Divides the capped width, so the whole day still fits when 24 hours would exceed Qt's limit.
// With an hour_width of 40 the day is 960 px wide and minute 90 lies at 60. Positions run from
// left to right; callers mirror them for right-to-left layouts.
double AvailabilityGrid::x_of(double minute) const {
    return minute / day_minutes * timeline_width();
}

QString AvailabilityGrid::hour_text(int hour) const {
    if (hour_label)
        return QString::fromUtf8((*hour_label)(hour).view());
    return QString::number(hour);
}

// At least 1: slot_spans steps by this value and would not end with 0, and slot_at divides by it.
std::int32_t AvailabilityGrid::slot_length() const {
    return std::max<std::int32_t>(slot_minutes, 1);
}

// Without a click callback there are no slots, and with them go hover, clicks and slot ids. The
// last slot is cut at midnight: a length of 50 gives 29 slots, the last from 1400 to 1440.
std::vector<Span> AvailabilityGrid::slot_spans() const {
    std::vector<Span> out;
    if (!on_slot_click)
        return out;
    const std::int64_t s = slot_length();
    for (std::int64_t start = 0; start < day_minutes; start += s)
        out.emplace_back(std::int32_t(start),
                         std::int32_t(std::min<std::int64_t>(start + s, day_minutes)));
    return out;
}

std::string AvailabilityGrid::scroll_id() const {
    return fmt::format("{}-scroll", id);
}

// Built from the start minute, not the slot's index, so that element_rect can parse it back: grid
// "a" and minute 60 give "a-time-60".
std::string AvailabilityGrid::slot_id(std::int32_t start) const {
    return fmt::format("{}-time-{}", id, start);
}

// Keeps the part of a span that lies within the day: -30 to 45 becomes 0 to 45. Spans that are
// empty, reversed or wholly outside give nothing; 1500 to 1600 becomes 1500 to 1440 and fails the
// test.
std::optional<Span> clip_to_day(std::int32_t start, std::int32_t end) {
    const std::int32_t a = std::max<std::int32_t>(start, 0);
    const std::int32_t b = std::min<std::int32_t>(end, day_minutes);
    if (a >= b)
        return std::nullopt;
    return Span{a, b};
}

// ---------------------------------------------------------------------------------------------
// Timeline

AvailabilityTimeline::AvailabilityTimeline(AvailabilityGridView& view)
    : PaintedParts(QAccessible::StaticText), view_(view) {
    // Without tracking Qt sends moves only while a button is held, and those are the ones
    // mouseMoveEvent ignores.
    setMouseTracking(true);
}

// Turns minutes into a rectangle for blocks, slots, the proposal and the shaded hours alike. A
// span with nothing inside the day gives a null rectangle, which callers test for or paint without
// effect.
QRectF AvailabilityTimeline::span_rect(std::int32_t start, std::int32_t end, double top,
                                       double height) const {
    const std::optional<Span> clipped = clip_to_day(start, end);
    if (!clipped)
        return {};
    const AvailabilityGrid& g = view_.grid();
    const double x0 = g.x_of(clipped->first);
    const double x1 = g.x_of(clipped->second);
    // Mirrored by the far end: in a 960 px day, minutes 60 to 120 span 40 to 80, so the left edge
    // becomes 960 - 80 = 880.
    const double left = layoutDirection() == Qt::RightToLeft ? g.timeline_width() - x1 : x0;
    return {left, top, x1 - x0, height};
}

// Indices past the record give a null rectangle. The offset and height match note_rect, so notes
// and blocks share one strip of the row.
QRectF AvailabilityTimeline::block_rect(std::size_t row, std::size_t index) const {
    const auto& rows = view_.grid().rows;
    if (row >= rows.size() || index >= rows[row].blocks.size())
        return {};
    const AvailabilityBlock& b = rows[row].blocks[index];
    return span_rect(b.start, b.end, row_top(row) + 4, 24);
}

// A part number counts the entries of drawn_, each a row and a block index, and so skips blocks
// outside the day. The number is not checked here; callers compare it with part_count first.
QString AvailabilityTimeline::part_name(std::size_t part) const {
    const auto [row, index] = drawn_[part];
    return QString::fromUtf8(view_.grid().rows[row].blocks[index].label.view());
}

// Whose time the block is.
QString AvailabilityTimeline::part_description(std::size_t part) const {
    return QString::fromUtf8(view_.grid().rows[drawn_[part].first].name.view());
}

QRectF AvailabilityTimeline::part_rect(std::size_t part) const {
    return block_rect(drawn_[part].first, drawn_[part].second);
}

QRectF AvailabilityTimeline::note_rect(std::size_t row) const {
    const auto& rows = view_.grid().rows;
    if (row >= rows.size() || !rows[row].note)
        return {};
    return {0, row_top(row) + 4, view_.grid().timeline_width(), 24};
}

// Spans the full height, header included. It is null without a proposal, and also when the
// proposal lies outside the day.
QRectF AvailabilityTimeline::proposal_rect() const {
    const AvailabilityGrid& g = view_.grid();
    if (!g.proposal)
        return {};
    return span_rect(g.proposal->first, g.proposal->second, 0, g.timeline_height());
}

QRectF AvailabilityTimeline::slot_rect(std::size_t slot) const {
    if (slot >= slots_.size())
        return {};
    return span_rect(slots_[slot].first, slots_[slot].second, 0, view_.grid().timeline_height());
}

// The inverse of slot_rect: finds the slot under a point, or nothing outside the day or without
// slots. It must agree with the painted edges, since hover, clicks and element ids depend on it.
std::optional<std::size_t> AvailabilityTimeline::slot_at(QPointF point) const {
    const AvailabilityGrid& g = view_.grid();
    const double w = g.timeline_width();
    if (slots_.empty() || w <= 0 || point.y() < 0 || point.y() >= g.timeline_height())
        return std::nullopt;
    // Undoes the mirroring once, so the steps below can work from left to right in both
    // directions.
    const double x = layoutDirection() == Qt::RightToLeft ? w - point.x() : point.x();
    // The widget's width is rounded up to whole pixels and may exceed the day by a fraction, which
    // belongs to no slot.
    if (x < 0 || x >= w)
        return std::nullopt;
    // In a 960 px day with 30-minute slots, x = 410 is minute 615; 615 / 30 is 20.5, so slot 20,
    // which starts at minute 600.
    const double minute = x / w * day_minutes;
    auto k = std::size_t(
        std::clamp(std::floor(minute / g.slot_length()), 0.0, double(slots_.size() - 1)));
    // The boundaries are where the slots are drawn, whatever the division rounded to.
    if (k + 1 < slots_.size() && x >= g.x_of(slots_[k + 1].first))
        ++k;
    else if (k > 0 && x < g.x_of(slots_[k].first))
        --k;
    return k;
}

std::optional<std::string> AvailabilityTimeline::element_at(QPointF point) const {
    if (const auto k = slot_at(point))
        return view_.grid().slot_id(slots_[*k].first);
    return std::nullopt;
}

// The inverse of element_at. A minute at which no slot starts, such as 45 with 30-minute slots,
// gives a null rectangle just like an id of another form.
QRectF AvailabilityTimeline::element_rect(std::string_view id) const {
    const std::string prefix = view_.grid().id + "-time-";
    if (!id.starts_with(prefix))
        return {};
    const std::optional<std::int32_t> minute = parse_minute(id.substr(prefix.size()));
    if (!minute)
        return {};
    for (std::size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].first == *minute)
            return slot_rect(k);
    return {};
}

// Repaints just the slot left and the slot entered. The early return matters because this runs on
// each mouse move.
void AvailabilityTimeline::set_hover(std::optional<std::size_t> slot) {
    if (slot == hovered_)
        return;
    const auto old = std::exchange(hovered_, slot);
    if (old)
        update(slot_rect(*old).toAlignedRect());
    if (slot)
        update(slot_rect(*slot).toAlignedRect());
}

void AvailabilityTimeline::leaveEvent(QEvent*) {
    set_hover(std::nullopt);
}

void AvailabilityTimeline::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the hover stays where it was.
    if (event->buttons() != Qt::NoButton)
        return;
    // Over the part scrolled out of sight nothing is hovered.
    const QPointF at = event->position();
    const QWidget* viewport = parentWidget();
    // The parent is the scroll area's viewport, and pos() is negative once scrolled: at an offset
    // of 200, x = 150 in the timeline is -50 in the viewport and so out of sight.
    const bool seen = !viewport || QRectF(viewport->rect()).contains(at + QPointF(pos()));
    set_hover(seen ? slot_at(at) : std::nullopt);
}

void AvailabilityTimeline::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent. Without this
// the second release would find no pressed slot and report no click.
void AvailabilityTimeline::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, 2);
}

void AvailabilityTimeline::press(QMouseEvent* event, int click_count) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press outside the slots stores nothing, which makes the matching release do nothing.
    pressed_ = slot_at(event->position());
    press_count_ = click_count;
}

void AvailabilityTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Taken and cleared before the checks below can return, so an abandoned press cannot pair with
    // a later release.
    const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
    const QPointF at = event->position();
    const QWidget* viewport = parentWidget();
    if (viewport && !QRectF(viewport->rect()).contains(at + QPointF(pos())))
        return;
    const std::optional<std::size_t> here = slot_at(at);
    // Taken by value: the callback may lead to set_grid, which replaces the record this field
    // belongs to.
    const auto fn = view_.grid().on_slot_click;
    // A click counts when press and release hit the same slot; dragging to another one cancels it.
    if (!pressed || here != pressed || !fn)
        return;
    // The owner may show a new record from inside the callback: nothing of this one is read
    // after it.
    const std::int32_t start = slots_[*here].first;
    (*fn)(start, ClickEvent{press_count_, event->modifiers(), event->globalPosition(), at,
                            event->button()});
}

void AvailabilityTimeline::paint_block(QPainter& p, const AvailabilityBlock& block,
                                       const QRectF& frame) const {
    double fill = 0;
    bool dashed = true;
    // Solid gets a 0.45 fill and an unbroken line, Light a 0.14 fill and dashes. Other values,
    // even ones the enum does not name, take the default: a dashed outline without fill.
    switch (std::uint8_t(block.style)) {
    case std::uint8_t(BlockStyle::Solid):
        fill = 0.45;
        dashed = false;
        break;
    case std::uint8_t(BlockStyle::Light):
        fill = 0.14;
        break;
    default:
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Narrower than its two border lines, a block is only its colour.
    if (frame.width() < 2) {
        p.fillRect(frame, block.color);
        p.restore();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    if (fill > 0)
        p.fillPath(shape, with_alpha(block.color, fill));
    p.setPen(QPen(block.color, 1, dashed ? Qt::DashLine : Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel, with the radius reduced to match, so that the 1 px line falls on
    // whole pixels and stays inside the frame.
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);

    // Leaves 4 px at each side, so a block of 8 px or less shows no label.
    const QRectF text = frame.adjusted(4, 0, -4, 0);
    if (text.width() > 0 && !block.label.empty()) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QFont font12 = sized(font(), 12, 400);
        const QFontMetricsF fm(font12);
        // The ellipsis itself can be wider than a very narrow block; the clip keeps it inside.
        p.setClipRect(text);
        p.setFont(font12);
        p.setPen(role("foreground"));
        p.drawText(
            text, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
            fm.elidedText(QString::fromUtf8(block.label.view()), Qt::ElideRight, text.width()));
    }
    p.restore();
}

// Draws the note six times along the strip, one copy for every four hours, so a copy is near
// wherever the timeline is scrolled.
void AvailabilityTimeline::paint_note(QPainter& p, const SharedString& note,
                                      const QRectF& strip) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(role("border"), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(strip.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setRenderHint(QPainter::Antialiasing, false);

    const QRectF inner = strip.adjusted(8, 1, -8, -1);
    if (inner.width() > 0) {
        const QFont font12 = sized(font(), 12, 400);
        const QFontMetricsF fm(font12);
        const QString text = QString::fromUtf8(note.view());
        const double cell = strip.width() / 6;
        p.setClipRect(inner);
        p.setFont(font12);
        p.setPen(role("muted.foreground"));
        for (int c = 0; c < 6; ++c) {
            // Copies after the first start 8 px into their cell, which separates them from the
            // text before: in a 960 px strip the cells are 160 px and these copies have 152.
            const double pad = c == 0 ? 0 : 8;
            const double offset = c * cell + pad;
            const double w = std::max(0.0, cell - pad);
            const QRectF r =
                rtl ? QRectF(inner.right() - offset - w, inner.top(), w, inner.height())
                    : QRectF(inner.left() + offset, inner.top(), w, inner.height());
            // Skips copies that fall wholly outside the clipped area.
            if (r.left() >= inner.right() || r.right() <= inner.left())
                continue;
            p.drawText(
                r, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                fm.elidedText(text, Qt::ElideRight, w));
        }
    }
    p.restore();
}

// Paints from back to front: background, shaded hours, hour lines and labels, rows, then proposal
// and hover as translucent layers above the blocks. Changing the order changes what covers what.
void AvailabilityTimeline::paintEvent(QPaintEvent* event) {
    const AvailabilityGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dirty = event->rect();
    const double w = g.timeline_width();
    const double h = g.timeline_height();
    const double body = h - AvailabilityGrid::header_height;
    QPainter p(this);
    p.fillRect(dirty, role("background"));
    const QColor border = role("border");

    const QColor muted = role("muted.background");
    if (g.day_off) {
        p.fillRect(span_rect(0, day_minutes, AvailabilityGrid::header_height, body), muted);
    } else {
        // Shades the time before and after work. A work_start of 0 or a work_end of 1440 gives a
        // null rectangle, and nothing is filled on that side.
        p.fillRect(span_rect(0, g.work_start, AvailabilityGrid::header_height, body), muted);
        p.fillRect(span_rect(g.work_end, day_minutes, AvailabilityGrid::header_height, body),
                   muted);
    }

    const QFont label_font = sized(font(), 12, 400);
    p.setFont(label_font);
    p.setPen(role("muted.foreground"));
    const double hour = g.x_of(60);
    const double label_width = std::max(0.0, hour - 4);
    for (int hr = 0; hr < 24; ++hr) {
        const double x = g.x_of(60.0 * hr);
        // The extra - 1 keeps the line inside when mirrored: hour 0 takes the last pixel column, w
        // - 1 to w.
        p.fillRect(rtl ? QRectF(w - x - 1, 0, 1, h) : QRectF(x, 0, 1, h), border);
        const QRectF label = rtl ? QRectF(w - x - 4 - label_width, 0, label_width, 24)
                                 : QRectF(x + 4, 0, label_width, 24);
        if (label.intersects(dirty))
            p.drawText(label,
                       (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                           Qt::AlignVCenter | Qt::TextDontClip,
                       g.hour_text(hr));
    }

    // Limits the work to rows the exposed area touches; blocks are tested one by one within them.
    const auto [first, last] = rows_in(dirty.top(), dirty.bottom(), g.rows.size());
    for (std::size_t i = first; i < last; ++i) {
        const AvailabilityRow& row = g.rows[i];
        p.fillRect(QRectF(0, row_top(i), w, 1), border);
        if (row.note)
            paint_note(p, *row.note, note_rect(i));
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            const QRectF frame = block_rect(i, b);
            if (!frame.isNull() && frame.intersects(dirty))
                paint_block(p, row.blocks[b], frame);
        }
    }

    const QRectF proposal = proposal_rect();
    if (!proposal.isNull()) {
        const QColor accent = role("primary.background");
        p.fillRect(proposal, with_alpha(accent, 0.16));
        // A proposal narrower than 2 px gets thinner edges, so they do not reach past it.
        const double edge = std::min(2.0, proposal.width());
        p.fillRect(QRectF(proposal.left(), 0, edge, h), accent);
        p.fillRect(QRectF(proposal.right() - edge, 0, edge, h), accent);
    }

    if (hovered_)
        p.fillRect(slot_rect(*hovered_), with_alpha(role("list.hover.background"), 0.5));
}

// ---------------------------------------------------------------------------------------------
// People column

AvailabilityPeople::AvailabilityPeople(AvailabilityGridView& view)
    : PaintedParts(QAccessible::ListItem), view_(view) {
    bind_keys(ui_kit::App::current());
    // The key bindings apply within this context; together with the focus policy below it lets the
    // column take keys after a click or Tab.
    ui_kit::widgets::set_key_context(this, key_context);
    setFocusPolicy(Qt::StrongFocus);
    using ui_kit::KeyHandlerContext;
    using ui_kit::Phase;
    // Only the sign of the argument counts. Without a cursor either direction starts at the first
    // row.
    const auto step = [this](int by) {
        const std::size_t n = part_count();
        if (n == 0)
            return;
        if (!cursor_) {
            move_cursor(0);
            return;
        }
        // The test for 0 is needed because the index is unsigned and 0 - 1 would wrap to a huge
        // row. Past the other end move_cursor clamps.
        if (by < 0)
            move_cursor(*cursor_ == 0 ? 0 : *cursor_ - 1);
        else
            move_cursor(*cursor_ + 1);
    };
    ui_kit::widgets::on_action<MoveUp>(this, Phase::Bubble,
                                       [step](const MoveUp&, KeyHandlerContext&) { step(-1); });
    ui_kit::widgets::on_action<MoveDown>(this, Phase::Bubble,
                                         [step](const MoveDown&, KeyHandlerContext&) { step(1); });
    ui_kit::widgets::on_action<MoveFirst>(
        this, Phase::Bubble, [this](const MoveFirst&, KeyHandlerContext&) { move_cursor(0); });
    ui_kit::widgets::on_action<MoveLast>(this, Phase::Bubble,
                                         [this](const MoveLast&, KeyHandlerContext&) {
                                             if (part_count() > 0)
                                                 move_cursor(part_count() - 1);
                                         });
}

std::size_t AvailabilityPeople::part_count() const {
    return view_.grid().rows.size();
}

// The person and what the row says of them, as the two lines show it.
QString AvailabilityPeople::part_name(std::size_t part) const {
    const AvailabilityRow& row = view_.grid().rows[part];
    const QString name = QString::fromUtf8(row.name.view());
    if (row.subtitle.empty())
        return name;
    // The two-argument form of arg replaces both places in one pass, so a "%2" inside a name is
    // left as text.
    return QStringLiteral("%1, %2").arg(name, QString::fromUtf8(row.subtitle.view()));
}

// The note the row's timeline repeats, if any.
QString AvailabilityPeople::part_description(std::size_t part) const {
    const AvailabilityRow& row = view_.grid().rows[part];
    return row.note ? QString::fromUtf8(row.note->view()) : QString();
}

// The cursor moves before the focus does: focusInEvent picks row 0 if it finds no cursor.
void AvailabilityPeople::select_part(std::size_t part) {
    move_cursor(part);
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
}

// Moves the cursor for keys, pointer and accessible actions alike. The row is clamped to the last
// one, and a move to the current row neither repaints nor sends events.
void AvailabilityPeople::move_cursor(std::size_t row) {
    const std::size_t n = part_count();
    if (n == 0)
        return;
    row = std::min(row, n - 1);
    const std::optional<std::size_t> old = std::exchange(cursor_, row);
    if (old == cursor_)
        return;
    if (old)
        update(row_rect(*old).toAlignedRect());
    update(row_rect(row).toAlignedRect());
    if (!scheduler::accessibility::active())
        return;
    // The flags say which states changed, not their new values. A listener reads those from the
    // part, which compares itself with cursor_, so cursor_ has to be set before the events go out.
    QAccessible::State changed;
    changed.selected = true;
    // An old row past the end has no accessible part left to report on.
    if (old && *old < n) {
        QAccessibleStateChangeEvent was(this, changed);
        was.setChild(int(*old));
        scheduler::accessibility::send(was);
    }
    QAccessibleStateChangeEvent now(this, changed);
    now.setChild(int(row));
    scheduler::accessibility::send(now);
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(int(row));
    scheduler::accessibility::send(selection);
    if (hasFocus())
        tell_focus();
}

// Checks everything again, because focusInEvent queues this call and the rows, cursor or focus may
// have changed before it runs.
void AvailabilityPeople::tell_focus() {
    if (!cursor_ || *cursor_ >= part_count() || !hasFocus() || !scheduler::accessibility::active())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(int(*cursor_));
    scheduler::accessibility::send(focus);
}

// Taken by set_grid before the record is replaced and compared afterwards in rows_changed.
std::optional<QString> AvailabilityPeople::cursor_name() const {
    if (!cursor_ || *cursor_ >= part_count())
        return std::nullopt;
    return part_name(*cursor_);
}

void AvailabilityPeople::rows_changed(const std::optional<QString>& before) {
    // The cursor keeps its row number and does not follow a person. From row 4 of five it moves to
    // row 2 when three rows remain, and to none when the list is empty.
    if (cursor_ && *cursor_ >= part_count())
        cursor_ = part_count() == 0 ? std::nullopt : std::optional<std::size_t>(part_count() - 1);
    // The owner draws a new record for every change: only another person or state under the
    // cursor is news.
    if (cursor_name() != before)
        tell_focus();
}

// The queued call has the column as its context, so Qt discards it if the column is destroyed
// first.
void AvailabilityPeople::focusInEvent(QFocusEvent* event) {
    PaintedParts::focusInEvent(event);
    if (!cursor_ && part_count() > 0)
        cursor_ = 0;
    if (cursor_)
        update(row_rect(*cursor_).toAlignedRect());
    // Qt tells of the column itself once this returns; the row is the focus after that.
    QMetaObject::invokeMethod(
        this, [this] { tell_focus(); }, Qt::QueuedConnection);
}

// Repaints to remove the ring; the cursor itself stays for when the focus returns.
void AvailabilityPeople::focusOutEvent(QFocusEvent* event) {
    PaintedParts::focusOutEvent(event);
    if (cursor_)
        update(row_rect(*cursor_).toAlignedRect());
}

void AvailabilityPeople::mousePressEvent(QMouseEvent* event) {
    PaintedParts::mousePressEvent(event);
    // The ring goes with the pointer; the row pressed becomes the cursor.
    update();
    // Passing one y as both top and bottom yields a single row. A press in the header also yields
    // row 0, which the rectangle test then rejects.
    const auto [row, last] = rows_in(event->position().y(), event->position().y(), part_count());
    if (row < last && row_rect(row).contains(event->position()))
        move_cursor(row);
}

// The ring needs both the focus and a keyboard as the last input. Without a root widget to ask, it
// is not shown.
bool AvailabilityPeople::ring_shown() {
    if (!hasFocus())
        return false;
    const ui_kit::widgets::Root* root = ui_kit::widgets::Root::of(this);
    return root && root->last_input_keyboard();
}

QRectF AvailabilityPeople::row_rect(std::size_t row) const {
    if (row >= view_.grid().rows.size())
        return {};
    // One pixel is left for the line towards the timeline: at the right normally, at the left in
    // right-to-left layouts.
    const double w = std::max(0.0, double(width()) - 1);
    const double left = layoutDirection() == Qt::RightToLeft ? 1 : 0;
    return {left, row_top(row), w, AvailabilityGrid::row_height};
}

void AvailabilityPeople::paintEvent(QPaintEvent* event) {
    const AvailabilityGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dirty = event->rect();
    QPainter p(this);
    p.fillRect(dirty, role("background"));
    const QColor border = role("border");
    // The line between the column and the timeline.
    p.fillRect(rtl ? QRectF(0, 0, 1, height()) : QRectF(width() - 1, 0, 1, height()), border);

    const QFont name_font = sized(font(), 13, 400);
    const QFont subtitle_font = sized(font(), 12, 400);
    const QFont strong_font = sized(font(), 12, 700);
    const Qt::Alignment align =
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    const auto [first, last] = rows_in(dirty.top(), dirty.bottom(), g.rows.size());
    for (std::size_t i = first; i < last; ++i) {
        const AvailabilityRow& row = g.rows[i];
        const QRectF cell = row_rect(i);
        p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 1), border);
        // Both lines centred in the cell under its line, 0.5 rem from its sides; the 32 px row
        // leaves them less than 0.5 rem above and below.
        const QRectF text = cell.adjusted(8, 1, -8, 0);
        if (text.width() <= 0)
            continue;
        const QFont& sub_font = row.strong_subtitle ? strong_font : subtitle_font;
        const QFontMetricsF nm(name_font);
        const QFontMetricsF sm(sub_font);
        const bool has_subtitle = !row.subtitle.empty();
        const double total = nm.height() + (has_subtitle ? sm.height() : 0);
        // Centres one or two lines as a block. In a 31 px area, lines of 15 and 14 px start 1 px
        // down; taller lines start above the area and are cut by the clip.
        const double top = text.top() + (text.height() - total) / 2;
        p.save();
        p.setClipRect(text);
        p.setFont(name_font);
        p.setPen(role("foreground"));
        p.drawText(QRectF(text.left(), top, text.width(), nm.height()), align,
                   nm.elidedText(QString::fromUtf8(row.name.view()), Qt::ElideRight, text.width()));
        if (has_subtitle) {
            p.setFont(sub_font);
            p.setPen(row.strong_subtitle ? role("foreground") : role("muted.foreground"));
            p.drawText(QRectF(text.left(), top + nm.height(), text.width(), sm.height()), align,
                       sm.elidedText(QString::fromUtf8(row.subtitle.view()), Qt::ElideRight,
                                     text.width()));
        }
        p.restore();
    }
    // Painted after the rows, so that no neighbouring row covers the ring.
    if (cursor_ && *cursor_ < g.rows.size() && ring_shown()) {
        constexpr double ring = 2;
        p.setPen(QPen(role("ring"), ring));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, hence the inset of 1; the top moves one more pixel
        // to clear the row's own line.
        p.drawRect(row_rect(*cursor_).adjusted(ring / 2, 1 + ring / 2, -ring / 2, -ring / 2));
    }
}

// ---------------------------------------------------------------------------------------------
// View

// Holds the column and the timeline inside the frame; its mask keeps their fills within the
// rounded corners.
class AvailabilityGridView::Inner final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), role("background"));
    }
    // A mask does not follow the widget's size by itself, so it is built anew at each resize.
    void resizeEvent(QResizeEvent*) override {
        const double radius = corner - 1;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// The frame, drawn above the content so that the corners stay round.
class AvailabilityGridView::Border final : public QWidget {
public:
    explicit Border(QWidget* parent) : QWidget(parent) {
        // This widget lies above all the others and would otherwise take their clicks, moves and
        // wheel events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // In a very small frame the radius is limited to half the shorter side.
        const double radius = std::min(corner - 0.5, std::min(box.width(), box.height()) / 2);
        p.setPen(QPen(role("border"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
};

// The column and the timeline are created without a parent; the layout and the scroll area adopt
// them, and so delete them with the view. Border is created after Inner and raised, because it has
// to lie on top.
AvailabilityGridView::AvailabilityGridView(QWidget* parent) : QWidget(parent) {
    inner_ = new Inner(this);
    auto* layout = new QHBoxLayout(inner_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    people_ = new AvailabilityPeople(*this);
    scroll_ = new QScrollArea(inner_);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not needed, since fit_height makes the view tall enough for all rows.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The timeline keeps the size set_grid gives it instead of being stretched to the viewport.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    timeline_ = new AvailabilityTimeline(*this);
    scroll_->setWidget(timeline_);
    layout->addWidget(people_);
    layout->addWidget(scroll_, 1);
    border_ = new Border(this);
    border_->raise();
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { scrolled(value); });
    // An offset asked for before the timeline was laid out is applied once it can be reached.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { apply_scroll(); });
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        inner_->update();
        people_->update();
        timeline_->update();
        border_->update();
    });
    fit_height();
}

// The callback installed by set_grid captures this view, so it is removed before the view goes.
AvailabilityGridView::~AvailabilityGridView() {
    if (grid_.scroll_handle)
        grid_.scroll_handle->on_change({});
}

// Replaces the record and everything derived from it. The order matters: the cursor's name is read
// from the old record, the lists are rebuilt before accessibility hears of new parts, and the
// sizes are settled before the scroll offset is applied.
void AvailabilityGridView::set_grid(AvailabilityGrid grid) {
    const std::optional<QString> cursor_was = people_->cursor_name();
    // Detaches from the old handle unless the new record brings the same one, whose callback is
    // set again below.
    if (grid_.scroll_handle && !(grid.scroll_handle && *grid.scroll_handle == *grid_.scroll_handle))
        grid_.scroll_handle->on_change({});
    grid_ = std::move(grid);
    setObjectName(QString::fromStdString(grid_.id));
    scroll_->setObjectName(QString::fromStdString(grid_.scroll_id()));
    timeline_->slots_ = grid_.slot_spans();
    // Lists the blocks with some time inside the day, row by row; the position in this list is the
    // block's part number.
    timeline_->drawn_.clear();
    for (std::size_t r = 0; r < grid_.rows.size(); ++r)
        for (std::size_t b = 0; b < grid_.rows[r].blocks.size(); ++b)
            if (clip_to_day(grid_.rows[r].blocks[b].start, grid_.rows[r].blocks[b].end))
                timeline_->drawn_.emplace_back(r, b);
    timeline_->parts_changed();
    people_->parts_changed();
    people_->rows_changed(cursor_was);
    // The index belonged to the old slots. No area is marked here because the whole timeline is
    // repainted below.
    timeline_->hovered_.reset();
    // A press survives a new record as long as its slot index still exists, so a redraw between
    // press and release does not lose the click.
    if (timeline_->pressed_ && *timeline_->pressed_ >= timeline_->slots_.size())
        timeline_->pressed_.reset();
    timeline_->setFixedSize(int(std::ceil(grid_.timeline_width())),
                            int(std::ceil(grid_.timeline_height())));
    people_->setFixedWidth(int(std::ceil(grid_.column_width())));
    fit_height();
    // Runs the layout now instead of at the next event, so the scroll range is up to date when the
    // offset is applied.
    inner_->layout()->activate();
    people_->update();
    timeline_->update();
    if (grid_.scroll_handle) {
        grid_.scroll_handle->on_change([this] { apply_scroll(); });
        apply_scroll();
    }
}

// Fixes the height to the rows, the 2 px of border and, if the timeline is wider than its room,
// the scroll bar. With a view of 800 and a column of 160 the room is 638, so a 960 px timeline
// adds the bar.
void AvailabilityGridView::fit_height() {
    const int content = int(std::ceil(grid_.timeline_height()));
    const int room = width() - 2 - people_->width();
    const int bar =
        timeline_->width() > room ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    const int h = int(std::min<std::int64_t>(std::int64_t(content) + bar + 2, QWIDGETSIZE_MAX));
    // Setting the height can resize the view, and resizeEvent calls this function again; the
    // comparison ends that loop.
    if (height() != h || minimumHeight() != h || maximumHeight() != h)
        setFixedHeight(h);
}

void AvailabilityGridView::resizeEvent(QResizeEvent*) {
    // One pixel in on each side, which leaves the outermost pixels to the border.
    inner_->setGeometry(rect().adjusted(1, 1, -1, -1));
    border_->setGeometry(rect());
    fit_height();
}

// Carries the handle's offset to the scroll bar. Offsets are negative as content moves left: -200
// means a bar value of 200.
void AvailabilityGridView::apply_scroll() {
    if (!grid_.scroll_handle)
        return;
    const int want = int(std::lround(-grid_.scroll_handle->offset().x()));
    if (scroll_->horizontalScrollBar()->value() != want)
        scroll_->horizontalScrollBar()->setValue(want);
}

// The way back, from the bar to the handle. If set_offset calls on_change, apply_scroll finds the
// bar already at that value and stops.
void AvailabilityGridView::scrolled(int value) {
    if (!grid_.scroll_handle)
        return;
    const QPointF offset(-value, 0);
    if (grid_.scroll_handle->offset() != offset) {
        // Stored before the offset, so that whoever reacts to the offset finds the current size.
        grid_.scroll_handle->set_viewport(QSizeF(scroll_->viewport()->size()));
        grid_.scroll_handle->set_offset(offset);
    }
}

std::optional<std::string> AvailabilityGridView::element_at(QPointF point) const {
    const QPointF in_viewport = point - QPointF(scroll_->viewport()->mapTo(this, QPoint(0, 0)));
    // The timeline reaches beyond the viewport, so a point over the people column could otherwise
    // hit a slot scrolled out of sight.
    if (!QRectF(scroll_->viewport()->rect()).contains(in_viewport))
        return std::nullopt;
    return timeline_->element_at(point - QPointF(timeline_->mapTo(this, QPoint(0, 0))));
}

// Gives view coordinates. Unlike element_at it does not look at the viewport, so a slot scrolled
// out of sight still has a rectangle, possibly outside the view.
QRectF AvailabilityGridView::element_rect(std::string_view id) const {
    if (grid_.scroll_id() == id)
        return QRectF(QRect(scroll_->mapTo(this, QPoint(0, 0)), scroll_->size()));
    const QRectF r = timeline_->element_rect(id);
    return r.isNull() ? r : r.translated(QPointF(timeline_->mapTo(this, QPoint(0, 0))));
}

} // namespace scheduler::views::availability_grid
