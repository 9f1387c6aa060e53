/*
 * Draws a day-column time grid and turns mouse, context-menu and screen-reader input on it into
 * callbacks held in a TimeGrid record. A TimeGridView owns the current record and stacks a
 * TimeGridHead (day headings and all-day chips) over a scroll area holding a TimeGridBody (hours,
 * timed blocks, slots and drop zones). set_grid is the entry point: it stores the record, sizes
 * both parts, then has the body rebuild its placed blocks, which index into that record. Painting,
 * hit testing, element lookup and accessibility all read the same rectangle functions, so they
 * agree on geometry. The head takes its column positions from the body.
 */
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <scheduler/accessibility.hpp>
#include <scheduler/painting.hpp>
#include <scheduler/time_grid.hpp>
#include <ui_kit/widgets/window.hpp>

namespace scheduler::views::time_grid {

namespace tg = scheduler::layout::time_grid;

// The chained setters that follow are rvalue-qualified and hand back the moved record, so they are
// called on a temporary or on a record passed through std::move; a named grid is left moved-from
// afterwards.
TimeGrid TimeGrid::create(std::string id) {
    TimeGrid g;
    g.id = std::move(id);
    return g;
}

TimeGrid TimeGrid::selected(std::size_t day, std::int32_t minute) && {
    // Towards minus infinity, so -1 belongs to the slot before midnight; below the smallest
    // multiple of 30 the type holds, that one.
    const std::int64_t m = minute;
    // Integer division in C++ truncates towards zero, so negative minutes are negated and rounded
    // up instead: 45 gives slot 1 (minute 30), -1 gives slot -1 (minute -30), -30 stays at -30 and
    // -31 becomes -60. Working in 64 bits keeps -m from overflowing at the smallest 32-bit value.
    const std::int64_t slot = m >= 0 ? m / 30 : -((-m + 29) / 30);
    const std::int64_t lowest = std::int64_t(std::numeric_limits<std::int32_t>::min()) / 30 * 30;
    // The result is a multiple of 30 but is not limited to one day. Painting checks the range
    // itself and draws no outline for a minute outside 0 to 1439.
    selection = {{day, std::int32_t(std::max(slot * 30, lowest))}};
    return std::move(*this);
}

TimeGrid TimeGrid::track_scroll(ui_kit::widgets::ScrollHandle handle) && {
    scroll_handle = std::move(handle);
    return std::move(*this);
}

TimeGrid TimeGrid::preview(PreviewBlock block) && {
    preview_block = std::move(block);
    return std::move(*this);
}

TimeGrid TimeGrid::hour_label(HourLabelFn fn) && {
    // Held through a shared pointer to const, so copies of the record share one callable instead
    // of copying it.
    hour_label_fn = std::make_shared<const HourLabelFn>(std::move(fn));
    return std::move(*this);
}

// The same text serves the painted gutter and the accessible name of an hour. Without a label
// function the hour is padded to two digits: 9 becomes 09:00.
QString TimeGrid::hour_text(int hour) const {
    if (hour_label_fn)
        return QString::fromUtf8((*hour_label_fn)(hour).view());
    return QString::fromStdString(fmt::format("{:02}:00", hour));
}

bool TimeGrid::is_off_day(std::size_t day) const {
    return std::find(off_days.begin(), off_days.end(), day) != off_days.end();
}

bool TimeGrid::is_private(std::string_view item_id) const {
    return std::any_of(private_ids.begin(), private_ids.end(),
                       [&](const SharedString& s) { return s.view() == item_id; });
}

std::string TimeGrid::head_id(std::size_t day) const {
    return fmt::format("{}-head-{}", id, day);
}
// Items are named by their position within the day, unlike timed blocks, which are named by their
// own id. An all-day element id therefore moves to another item when the list is reordered.
std::string TimeGrid::all_day_id(std::size_t day, std::size_t item) const {
    return fmt::format("{}-allday-{}-{}", id, day, item);
}
// The number is a half hour counted from midnight, so 09:30 on the third day ends in slot-2-19.
// TimeGridBody::element_rect parses this form back; change both together.
std::string TimeGrid::slot_id(std::size_t day, std::size_t slot) const {
    return fmt::format("{}-slot-{}-{}", id, day, slot);
}
std::string TimeGrid::block_id(std::size_t day, std::string_view item_id) const {
    return fmt::format("{}-{}-{}", id, day, item_id);
}
// Counts quarter hours from midnight, so 09:30 is zone 38. The word in the id is "drag", and
// TimeGridBody::element_rect looks for that prefix.
std::string TimeGrid::zone_id(std::size_t day, std::size_t zone) const {
    return fmt::format("{}-drag-{}-{}", id, day, zone);
}
std::string TimeGrid::scroll_id() const {
    return fmt::format("{}-scroll", id);
}

namespace {

// Height in pixels of the band at a block's lower edge that hit() reports as Strip. It exists only
// while on_event_press is set; a press there passes true as that callback's third argument.
constexpr double strip_height = 6;
// Half hours in a day: a slot index times 30 is its starting minute. The grid-line loop in
// paintEvent counts the same 48 on its own.
constexpr int slots_per_day = 48;
// Quarter hours in a day: a zone index times 15 is its starting minute.
constexpr int zones_per_day = 96;

// Looks the colour up in the current theme on every call. Since no colour is kept between paints,
// a theme change needs nothing more than a repaint.
QColor role(const char* name) {
    return ui_kit::widgets::qcolor(ui_kit::App::current().theme().color(name));
}

QColor with_alpha(QColor c, double factor) {
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

// Qt's raster engine hands a blended or clipped fill of 96 rows or more to its thread pool and
// waits for it, which costs more than filling a block; bands below that stay on this thread and
// give the same pixels.
void fill_in_bands(QPainter& p, const QRectF& r, const QColor& color) {
    constexpr double band = 64;
    // A rectangle 150 px high is filled as bands of 64, 64 and 22. The last band is cut to the
    // remaining height, so bands neither overlap, which would show with translucent colours, nor
    // spill past the bottom.
    for (double y = r.top(); y < r.bottom(); y += band)
        p.fillRect(QRectF(r.left(), y, r.width(), std::min(band, r.bottom() - y)), color);
}

QFont sized(QFont font, int pixels, int weight) {
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Half-open containment: neighbouring cells share no point.
bool inside(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Reads two numbers joined by a dash, such as 2-17 into {2, 17}. Signs, blanks, empty halves and a
// second dash all give nullopt, because each half must consist of digits alone. The caller still
// has to check that the numbers lie within the grid.
std::optional<std::pair<std::size_t, std::size_t>> parse_pair(std::string_view rest) {
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    std::size_t a = 0;
    std::size_t b = 0;
    const auto digits = [](std::string_view s, std::size_t& out) {
        // Nine digits reach at most 999999999, which fits even a 32-bit size_t, so the sum below
        // cannot overflow.
        if (s.empty() || s.size() > 9)
            return false;
        out = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + std::size_t(c - '0');
        }
        return true;
    };
    if (!digits(rest.substr(0, dash), a) || !digits(rest.substr(dash + 1), b))
        return std::nullopt;
    return {{a, b}};
}

// A day column, an hour of the gutter or a block of the body; a block can be opened.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index runs through one combined list: the days, then 24 hours, then the blocks. With
    // seven days, 0 to 6 are columns, 7 to 30 hours and 31 the first block.
    PartAccessible(TimeGridBody* body, std::size_t index) : body_(body), index_(index) {}
    std::size_t index() const { return index_; }
    // An assistive client can hold on to a part after the body has gone, hence the QPointer. The
    // other methods test validity before they ask the body anything by index.
    bool isValid() const override { return body_ && index_ < body_->accessible_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return body_ && body_->window() ? body_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return body_ ? QAccessible::queryAccessibleInterface(body_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? body_->accessible_name(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The body works in its own coordinates while QAccessible wants screen coordinates, so the
    // top-left corner is mapped to global and the size kept. A block scrolled out of sight still
    // reports its full rectangle.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRectF r = body_->accessible_rect(index_);
        return QRect(body_->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override {
        return isValid() ? body_->accessible_role(index_) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    // Press is offered for blocks alone, and only while the grid has an on_event_click handler.
    // doAction asks this list again, so a client that kept an older list cannot trigger an action
    // that no longer applies.
    QStringList actionNames() const override {
        if (isValid() && body_->accessible_role(index_) == QAccessible::Button &&
            body_->view_grid().on_event_click)
            return {pressAction()};
        return {};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && actionNames().contains(name))
            body_->open_block(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TimeGridBody> body_;
    std::size_t index_;
};

// The accessible element for the whole body. It replaces Qt's child-widget listing with the parts
// the body paints, which are no widgets, and gets them from the body's accessible_ functions so
// that the body keeps their lifetime in hand.
class BodyAccessible final : public QAccessibleWidget {
public:
    explicit BodyAccessible(TimeGridBody* body) : QAccessibleWidget(body, QAccessible::Pane) {}
    TimeGridBody* body() const { return static_cast<TimeGridBody*>(widget()); }
    int childCount() const override { return int(body()->accessible_count()); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 ? body()->accessible_child(std::size_t(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // A part of another grid would carry a plausible index too, so its parent must be this
        // very interface before the index is believed.
        if (auto* part = dynamic_cast<const PartAccessible*>(child);
            part && part->isValid() && part->parent() == this)
            return int(part->index());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPointF local = body()->mapFromGlobal(QPoint(x, y));
        // Blocks lie over the day columns: topmost first.
        for (std::size_t i = body()->accessible_count(); i-- > 0;)
            if (inside(body()->accessible_rect(i), local))
                return body()->accessible_child(i);
        return nullptr;
    }
};

// Qt asks each installed factory in turn for an interface; returning null for any other object
// leaves it to the remaining ones.
QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
    if (auto* body = dynamic_cast<TimeGridBody*>(object))
        return new BodyAccessible(body);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Body

namespace {
// A drag within this many pixels of the visible top or bottom scrolls by the step each tick.
constexpr double kEdgeMargin = 32;
// Pixels scrolled per tick. At one tick every 40 ms this makes 400 px a second.
constexpr int kEdgeStep = 16;
constexpr int kEdgeTickMs = 40;
} // namespace

TimeGridBody::TimeGridBody(TimeGridView& view) : QWidget(nullptr), view_(view) {
    // Factories are installed for the whole process, so the static initializer does it once,
    // however many bodies are created.
    static const bool installed = [] {
        QAccessible::installFactory(accessible_factory);
        return true;
    }();
    (void)installed;
    // Without tracking, Qt delivers move events only while a button is down, and neither the slot
    // hover nor the block cursors would follow the pointer.
    setMouseTracking(true);
    edge_timer_ = new QTimer(this);
    edge_timer_->setInterval(kEdgeTickMs);
    connect(edge_timer_, &QTimer::timeout, this, [this] { edge_tick(); });
}

// The registered parts belong to Qt's accessibility cache and not to this widget, so they have to
// be removed explicitly.
TimeGridBody::~TimeGridBody() {
    forget_accessible();
}

// Must run whenever the meaning of the part indices changes, which is why place() begins with it:
// an index that named an hour could name a block under a new record. Zero marks a part nobody has
// asked for yet.
void TimeGridBody::forget_accessible() {
    for (QAccessible::Id id : accessible_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    accessible_.clear();
}

const TimeGrid& TimeGridBody::view_grid() const {
    return view_.grid();
}

std::size_t TimeGridBody::accessible_count() const {
    return view_.grid().days.size() + 24 + blocks_.size();
}

// Parts are created on first request and then reused, so a client gets the same interface for the
// same index until place() drops them. Registering hands ownership to Qt; just the id is stored
// here. Returns null for an index past the end.
QAccessibleInterface* TimeGridBody::accessible_child(std::size_t index) {
    if (index >= accessible_count())
        return nullptr;
    if (accessible_.size() < accessible_count())
        accessible_.resize(accessible_count(), 0);
    if (!accessible_[index])
        accessible_[index] =
            QAccessible::registerAccessibleInterface(new PartAccessible(this, index));
    return QAccessible::accessibleInterface(accessible_[index]);
}

QAccessibleInterface* TimeGridBody::accessible_day(std::size_t day) {
    return day < view_.grid().days.size() ? accessible_child(day) : nullptr;
}

QAccessibleInterface* TimeGridBody::accessible_block(std::size_t index) {
    return index < blocks_.size() ? accessible_child(view_.grid().days.size() + 24 + index)
                                  : nullptr;
}

// The spoken form of a day is preferred over its visible label, which may be abbreviated. A block
// reads as its time text followed by its title, or as the title alone when the item has no such
// text. The index is reduced step by step by the days and the 24 hours.
QString TimeGridBody::accessible_name(std::size_t index) const {
    const TimeGrid& g = view_.grid();
    if (index < g.days.size()) {
        const TimeGridDay& day = g.days[index];
        return QString::fromUtf8((day.spoken ? *day.spoken : day.label).view());
    }
    index -= g.days.size();
    if (index < 24)
        return g.hour_text(int(index));
    index -= 24;
    if (index >= blocks_.size())
        return {};
    const PlacedBlock& b = blocks_[index];
    // A block holds positions, not a copy of the item, so blocks_ and the record in the view must
    // belong together. place() restores that after each change of record.
    const TimedItem& item = g.days[b.day].timed[b.item];
    if (!item.when)
        return b.title;
    return QStringLiteral("%1, %2").arg(QString::fromUtf8(item.when->view()), b.title);
}

QAccessible::Role TimeGridBody::accessible_role(std::size_t index) const {
    const std::size_t days = view_.grid().days.size();
    if (index < days)
        return QAccessible::Column;
    if (index < days + 24)
        return QAccessible::RowHeader;
    return index < accessible_count() ? QAccessible::Button : QAccessible::NoRole;
}

QRectF TimeGridBody::accessible_rect(std::size_t index) const {
    const TimeGrid& g = view_.grid();
    if (index < g.days.size())
        return column_rect(index);
    index -= g.days.size();
    if (index < 24) {
        const QRectF gutter = gutter_rect();
        const double h = g.hour_height;
        return {gutter.left(), double(index) * h, gutter.width(), h};
    }
    index -= 24;
    return index < blocks_.size() ? blocks_[index].frame : QRectF();
}

// Takes an index of the combined accessible list, not of blocks_, and ignores days and hours. With
// seven days, index 33 is block 2.
void TimeGridBody::open_block(std::size_t index) {
    const std::size_t first = view_.grid().days.size() + 24;
    if (index < first || index - first >= blocks_.size() || !view_.grid().on_event_click)
        return;
    const PlacedBlock& b = blocks_[index - first];
    // Handler and item id are copied before the call, since the callback may put a new record into
    // the view, which rebuilds blocks_. The click is made up as a single left click in the middle
    // of the block.
    const auto fn = view_.grid().on_event_click;
    const std::string item_id(view_.grid().days[b.day].timed[b.item].id.view());
    const QPointF centre = b.frame.center();
    (*fn)(item_id, ClickEvent{1, {}, mapToGlobal(centre), centre, Qt::LeftButton});
}

// Rebuilds the blocks from the current record and must follow each change of it. Each day is laid
// out on its own; the layout returns spans that name their item by position, which becomes the
// block's link back to the record. The order of blocks_ is also the stacking order: painting goes
// forward, hit tests backward.
void TimeGridBody::place() {
    forget_accessible();
    blocks_.clear();
    const TimeGrid& g = view_.grid();
    std::vector<tg::TimedSpan> spans;
    for (std::size_t d = 0; d < g.days.size(); ++d) {
        const auto& timed = g.days[d].timed;
        spans.clear();
        // The position within the day travels through the layout as the span's index, as the spans
        // need not come back in the order they were given.
        for (std::size_t i = 0; i < timed.size(); ++i)
            spans.push_back({i, timed[i].start, timed[i].end});
        for (const tg::PlacedSpan& s : tg::layout_day(spans, {g.min_duration, true})) {
            const TimedItem& item = timed[s.index];
            blocks_.push_back({d,
                               std::size_t(s.index),
                               s,
                               {},
                               g.block_id(d, item.id.view()),
                               QString::fromUtf8(item.title.view()),
                               g.is_private(item.id.view()),
                               {}});
        }
    }
    // The hovered slot belonged to the old record. It is cleared without a repaint of its own
    // because relayout() updates the whole widget.
    hovered_slot_.reset();
    relayout();
}

// The gutter lies at the start edge: left, or right in a right-to-left layout. Clamping to the
// widget's width keeps a narrow widget from getting a gutter wider than itself.
QRectF TimeGridBody::gutter_rect() const {
    const double g = std::clamp<double>(view_.grid().gutter_width, 0, width());
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - g, 0, g, height())
                                                : QRectF(0, 0, g, height());
}

// Hours 0 and 24 have no label. With 48 px per hour, hour 3 has its line at 144 and its label from
// 137 to 151. Scrolled by 140, the label moves down to start at 140; scrolled by 150, its line has
// gone and the result is empty.
QRectF TimeGridBody::hour_label_rect(int hour) const {
    if (hour < 1 || hour > 23)
        return {};
    const QRectF gutter = gutter_rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double line = hour * double(view_.grid().hour_height);
    // The 8 px are the gap between the label and the day columns, which lie to the right of the
    // gutter or, right to left, to its left.
    QRectF r(gutter.left() + (rtl ? 8 : 0), line - 7, std::max(0.0, gutter.width() - 8), 14);
    // Scrolled under the head, a label centred on its line would be cut in half: one whose
    // line is still in view sits just below the edge instead, one whose line is gone is not
    // drawn.
    const double top = std::max(0, -y());
    if (r.top() < top) {
        if (line < top)
            return {};
        r.moveTop(top);
    }
    return r;
}

// Source of all horizontal positions, for the head as well. At 760 px with a 60 px gutter and
// seven days, each column is 100 px wide; day 2 starts at 260, or at 400 when the layout runs
// right to left and the gutter takes the right edge. A day out of range gives an empty rectangle.
QRectF TimeGridBody::column_rect(std::size_t day) const {
    const TimeGrid& g = view_.grid();
    if (day >= g.days.size())
        return {};
    const double gutter = std::clamp<double>(g.gutter_width, 0, width());
    const double w = std::max(0.0, (width() - gutter) / double(g.days.size()));
    const double x = layoutDirection() == Qt::RightToLeft ? width() - gutter - double(day + 1) * w
                                                          : gutter + double(day) * w;
    return {x, 0, w, double(height())};
}

// Empty unless the grid takes slot clicks, so without that handler there is no slot to hover,
// outline or find by id.
QRectF TimeGridBody::slot_rect(std::size_t day, std::size_t slot) const {
    const QRectF c = column_rect(day);
    if (c.isNull() || slot >= slots_per_day || !view_.grid().on_slot_click)
        return {};
    const double h = view_.grid().hour_height * 0.5;
    return {c.left(), double(slot) * h, c.width(), h};
}

// Quarter-hour drop targets exist only while zones_shown() holds. At 48 px per hour each is 12 px
// high, and zone 38 starts at 456.
QRectF TimeGridBody::zone_rect(std::size_t day, std::size_t zone) const {
    const QRectF c = column_rect(day);
    if (c.isNull() || zone >= zones_per_day || !view_.grid().zones_shown())
        return {};
    const double h = view_.grid().hour_height * 0.25;
    return {c.left(), double(zone) * h, c.width(), h};
}

// Covers the full column, as the preview takes no part in the column layout of the blocks. An end
// before the start gives height zero instead of a negative one.
QRectF TimeGridBody::preview_rect() const {
    const TimeGrid& g = view_.grid();
    if (!g.preview_block)
        return {};
    const QRectF c = column_rect(g.preview_block->day);
    if (c.isNull())
        return {};
    const double top = g.preview_block->start / 60.0 * g.hour_height;
    const double bottom = g.preview_block->end / 60.0 * g.hour_height;
    return {c.left(), top, c.width(), std::max(0.0, bottom - top)};
}

// Turns the spans into pixels and is enough when size or direction changes. It reads only the day
// and the span of a block, not its item: set_grid swaps the record and resizes the body before
// place() runs, so a resize event can arrive here with blocks of the old record. column_rect
// answers a day that no longer exists with an empty rectangle.
void TimeGridBody::relayout() {
    const TimeGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (PlacedBlock& b : blocks_) {
        const QRectF c = column_rect(b.day);
        const double cols = double(std::max<std::uint64_t>(b.span.columns, 1));
        // A block in column 1 of 2, one column wide, in a day 100 px wide gets width 50 and offset
        // 50. The offset is measured from the start edge, so right to left it is taken off the
        // right side. The minimum of one column above prevents a division by zero.
        const double w = c.width() * double(b.span.span) / cols;
        const double offset = c.width() * double(b.span.column) / cols;
        const double left = rtl ? c.right() - offset - w : c.left() + offset;
        // Minutes to pixels: at 48 px per hour, 540 to 630 (09:00 to 10:30) starts at 432 and is
        // 72 high.
        const double top = b.span.start / 60.0 * g.hour_height;
        const double h = (double(b.span.end) - double(b.span.start)) / 60.0 * g.hour_height;
        b.frame = QRectF(left, top, w, h);
        b.shape.clear();
        // Drawn 1 px inside the frame on every side, which leaves a 2 px gap between neighbours.
        // hit() and paint_blocks use the same inset, so the gap does not count as block.
        b.shape.addRoundedRect(b.frame.adjusted(1, 1, -1, -1), 6, 6);
    }
    update();
}

void TimeGridBody::resizeEvent(QResizeEvent*) {
    relayout();
}

void TimeGridBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    QWidget::changeEvent(event);
}

// Half-open on the right, so a point on the border between two columns belongs to just one of
// them. Points in the gutter match no day.
std::optional<std::size_t> TimeGridBody::day_at(double x) const {
    const std::size_t n = view_.grid().days.size();
    for (std::size_t d = 0; d < n; ++d) {
        const QRectF c = column_rect(d);
        if (x >= c.left() && x < c.right())
            return d;
    }
    return std::nullopt;
}

// During a held drag Qt keeps sending events for points outside the widget, and a point inside the
// body can still be scrolled out of sight. Both count as outside here. The point is in body
// coordinates; adding pos() gives viewport coordinates.
bool TimeGridBody::in_view(QPointF point) const {
    if (point.y() < 0 || point.y() >= height())
        return false;
    const QWidget* viewport = parentWidget();
    if (!viewport)
        return rect().contains(point.toPoint());
    return QRectF(viewport->rect()).contains(point + QPointF(pos()));
}

// Clamped to the day, so any y yields a valid zone. At 48 px per hour, y = 100 lies in zone 8,
// which starts at minute 120.
std::size_t TimeGridBody::zone_at(double y) const {
    const double zone = std::floor(y / (view_.grid().hour_height * 0.25));
    return std::size_t(std::clamp(zone, 0.0, double(zones_per_day - 1)));
}

// Decides what lies under a point, in a fixed order: drop zones when shown, then blocks, then
// slots. Zones come first because a drop must be possible where a block already lies. The index
// means a zone, a position in blocks_ or a slot, depending on the kind, so check the kind before
// using it.
TimeGridBody::Hit TimeGridBody::hit(QPointF point) const {
    const TimeGrid& g = view_.grid();
    const std::optional<std::size_t> day = day_at(point.x());
    if (!day || point.y() < 0 || point.y() >= height())
        return {};
    if (g.zones_shown())
        return {Hit::Kind::Zone, *day, zone_at(point.y())};
    // Backwards, so that a block painted later wins where two should overlap.
    for (std::size_t i = blocks_.size(); i-- > 0;) {
        const PlacedBlock& b = blocks_[i];
        const QRectF block = b.frame.adjusted(1, 1, -1, -1);
        if (b.day != *day || !inside(block, point))
            continue;
        // Without a press handler the lower edge is ordinary block, which keeps the cursor from
        // promising a resize nobody handles.
        if (g.on_event_press && point.y() >= block.bottom() - strip_height)
            return {Hit::Kind::Strip, *day, i};
        return {Hit::Kind::Block, *day, i};
    }
    if (g.on_slot_click) {
        // At 48 px per hour, y = 100 falls in slot 4, the half hour from minute 120. The clamp
        // catches rounding at the very bottom, where the widget height is the ceiling of 24 hours.
        const auto k = std::clamp<std::int64_t>(
            std::int64_t(std::floor(point.y() / (g.hour_height * 0.5))), 0, slots_per_day - 1);
        return {Hit::Kind::Slot, *day, std::size_t(k)};
    }
    return {};
}

std::optional<std::string> TimeGridBody::element_at(QPointF point) const {
    const Hit h = hit(point);
    const TimeGrid& g = view_.grid();
    switch (h.kind) {
    case Hit::Kind::Zone:
        return g.zone_id(h.day, h.index);
    case Hit::Kind::Block:
    case Hit::Kind::Strip:
        return blocks_[h.index].id;
    case Hit::Kind::Slot:
        return g.slot_id(h.day, h.index);
    case Hit::Kind::None:
        break;
    }
    return std::nullopt;
}

// The reverse of element_at, in body coordinates. Blocks are compared by their whole id first;
// slots and zones are not stored anywhere, so their numbers are parsed from the id and checked by
// slot_rect and zone_rect, which return empty for anything not currently present.
QRectF TimeGridBody::element_rect(std::string_view id) const {
    const TimeGrid& g = view_.grid();
    for (const PlacedBlock& b : blocks_)
        if (b.id == id)
            return b.frame;
    const std::string prefix = g.id + "-";
    if (!id.starts_with(prefix))
        return {};
    const std::string_view rest = id.substr(prefix.size());
    if (rest.starts_with("slot-"))
        if (auto p = parse_pair(rest.substr(5)))
            return slot_rect(p->first, p->second);
    if (rest.starts_with("drag-"))
        if (auto p = parse_pair(rest.substr(5)))
            return zone_rect(p->first, p->second);
    return {};
}

// Repaints just the slot left and the slot entered. The member is exchanged before the updates,
// and an unchanged slot returns early, so moving within one slot costs no paint.
void TimeGridBody::set_hover(std::optional<std::pair<std::size_t, std::size_t>> slot) {
    if (slot == hovered_slot_)
        return;
    const auto old = std::exchange(hovered_slot_, slot);
    if (old)
        update(slot_rect(old->first, old->second).toAlignedRect());
    if (slot)
        update(slot_rect(slot->first, slot->second).toAlignedRect());
}

void TimeGridBody::update_cursor(const Hit& h) {
    switch (h.kind) {
    case Hit::Kind::Strip:
        setCursor(Qt::SizeVerCursor);
        break;
    case Hit::Kind::Block:
        setCursor(Qt::PointingHandCursor);
        break;
    default:
        unsetCursor();
    }
}

void TimeGridBody::leaveEvent(QEvent*) {
    set_hover(std::nullopt);
}

void TimeGridBody::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

void TimeGridBody::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, 2);
}

// Shared by single and double clicks; the count is kept for the ClickEvent built on release. Press
// state is recorded before the callback runs, because the callback may replace the record and so
// rebuild blocks_.
void TimeGridBody::press(QMouseEvent* event, int click_count) {
    if (event->button() != Qt::LeftButton)
        return;
    const Hit h = hit(event->position());
    pressed_ = h;
    pressed_block_.clear();
    // Remembered by id as well as by position, since a position in blocks_ may name another block
    // by the time the button is released.
    if (h.kind == Hit::Kind::Block || h.kind == Hit::Kind::Strip)
        pressed_block_ = blocks_[h.index].id;
    press_count_ = click_count;
    last_zone_.reset();
    dragging_ = false;
    const auto press_fn = view_.grid().on_event_press;
    if ((h.kind == Hit::Kind::Block || h.kind == Hit::Kind::Strip) && press_fn) {
        // Set before the callback, so that the coming moves and the release already count as a
        // drag, even if the callback has not made the zones visible.
        dragging_ = true;
        set_hover(std::nullopt);
        const PlacedBlock& b = blocks_[h.index];
        // The owner may show a new record from inside the callback: nothing of the old one is
        // read after it.
        const std::size_t day = b.day;
        const std::string item_id(view_.grid().days[b.day].timed[b.item].id.view());
        (*press_fn)(day, item_id, h.kind == Hit::Kind::Strip);
    }
}

// Starts, keeps or stops scrolling according to the pointer's distance from the viewport's edges.
// In a viewport 400 px high, y below 32 scrolls up and y above 368 scrolls down, including
// positions beyond the edge. A running timer is not restarted, since each move would otherwise
// postpone its next tick.
void TimeGridBody::follow_edge(QPointF at) {
    const QWidget* viewport = parentWidget();
    if (!viewport) {
        stop_edge();
        return;
    }
    // Kept in viewport coordinates because the body moves beneath a pointer at rest; edge_tick
    // converts it back with the body's new position.
    edge_pointer_ = at + QPointF(pos());
    const double margin = kEdgeMargin;
    const double y = edge_pointer_.y();
    edge_step_ = y < margin ? -kEdgeStep : y > viewport->height() - margin ? kEdgeStep : 0;
    if (edge_step_ == 0)
        edge_timer_->stop();
    else if (!edge_timer_->isActive())
        edge_timer_->start();
}

void TimeGridBody::stop_edge() {
    edge_step_ = 0;
    edge_timer_->stop();
}

void TimeGridBody::edge_tick() {
    QScrollBar* bar = view_.scroll_area()->verticalScrollBar();
    const int before = bar->value();
    // setValue limits the value to the bar's range, so an unchanged value below means the end is
    // reached and the timer can stop.
    bar->setValue(before + edge_step_);
    if (bar->value() == before) {
        stop_edge();
        return;
    }
    // The pointer stands still over other quarter hours now: the drag follows them.
    const QPointF at = edge_pointer_ - QPointF(pos());
    const TimeGrid& g = view_.grid();
    // Read after the scroll: setValue has already moved the body, so pos() and the hit test
    // describe what now lies under the pointer.
    const Hit h = in_view(at) ? hit(at) : Hit{};
    if (h.kind != Hit::Kind::Zone || !g.on_drag_over)
        return;
    const std::pair<std::size_t, std::size_t> zone{h.day, h.index};
    if (zone == last_zone_)
        return;
    // Stored before the callback and shared with mouseMoveEvent, so a zone reached by scrolling is
    // not reported a second time by the next small mouse move.
    last_zone_ = zone;
    const auto over = g.on_drag_over;
    (*over)(h.day, std::int32_t(h.index) * 15);
}

// Handles three situations: a held drag over zones, which reports each newly entered zone; zones
// shown with no button down, which ends the drag as cancelled; and plain movement, which sets slot
// hover and cursor. A held button without zones changes neither hover nor cursor.
void TimeGridBody::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const Hit h = in_view(at) ? hit(at) : Hit{};
    const bool held = event->buttons() & Qt::LeftButton;
    const TimeGrid& g = view_.grid();
    // dragging_ counts too, since a press on a block can move to the edge before the owner has
    // shown any zones.
    if (held && (dragging_ || g.zones_shown()))
        follow_edge(at);
    else
        stop_edge();
    if (h.kind == Hit::Kind::Zone) {
        // Both handlers are held in local copies, as calling them may lead the owner to replace
        // the record that g refers to.
        const auto over = g.on_drag_over;
        const auto end = g.on_drag_end;
        unsetCursor();
        if (held) {
            const std::pair<std::size_t, std::size_t> zone{h.day, h.index};
            // Comparing with the last zone turns a stream of moves into one call per quarter hour.
            // An empty last_zone_ differs from every zone, so the first one is reported.
            if (zone != last_zone_) {
                last_zone_ = zone;
                (*over)(h.day, std::int32_t(h.index) * 15);
            }
        } else {
            // The button went up where the grid could not see it.
            last_zone_.reset();
            (*end)(false);
        }
        return;
    }
    // While a press is pending the hover stays as it is, so the pressed slot does not lose its
    // highlight on the way to the release.
    if (held || pressed_)
        return;
    set_hover(h.kind == Hit::Kind::Slot ? std::optional(std::pair(h.day, h.index)) : std::nullopt);
    update_cursor(h);
}

// Ends a press in one of three ways: as a drop, as a click on a block or as a click on a slot. The
// press state is taken out and reset first, so that a callback which replaces the record or opens
// another window finds no press left over.
void TimeGridBody::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    stop_edge();
    const std::optional<Hit> pressed = std::exchange(pressed_, std::nullopt);
    const bool dragging = std::exchange(dragging_, false);
    last_zone_.reset();
    const QPointF at = event->position();
    const bool seen = in_view(at);
    const TimeGrid& g = view_.grid();
    const ClickEvent click{press_count_, event->modifiers(), event->globalPosition(),
                           event->position(), event->button()};
    const auto over = g.on_drag_over;
    const auto end = g.on_drag_end;

    // A press on a block ends through the drag path whether or not the owner has shown the drop
    // zones yet; so does any release over shown zones.
    if (g.zones_shown() || (dragging && over && end)) {
        const std::optional<std::size_t> day = seen ? day_at(at.x()) : std::nullopt;
        if (day) {
            (*over)(*day, std::int32_t(zone_at(at.y())) * 15);
            (*end)(true);
        } else {
            (*end)(false);
        }
        return;
    }
    // Nothing pressed here means the press began elsewhere; a release out of view cancels the
    // click.
    if (!pressed || !seen)
        return;
    const Hit h = hit(at);
    const bool on_block = h.kind == Hit::Kind::Block || h.kind == Hit::Kind::Strip;
    // Blocks are matched by element id: the owner may have shown a new record in between.
    if (on_block && blocks_[h.index].id == pressed_block_ && g.on_event_click) {
        const auto fn = g.on_event_click;
        const PlacedBlock& b = blocks_[h.index];
        const std::string item_id(g.days[b.day].timed[b.item].id.view());
        (*fn)(item_id, click);
        return;
    }
    // Press and release must lie in the same half hour; pulling away before letting go cancels the
    // click. Slot 19 is reported as minute 570.
    if (!dragging && h.kind == Hit::Kind::Slot && pressed->kind == Hit::Kind::Slot &&
        pressed->day == h.day && pressed->index == h.index) {
        const auto fn = g.on_slot_click;
        (*fn)(h.day, std::int32_t(h.index) * 30, click);
    }
}

// The owner fills the menu through a callback, and a menu left empty is not shown. The element id
// is stored in owner before the callback runs, since afterwards the record and its blocks may have
// changed; it then names the popup.
void TimeGridBody::contextMenuEvent(QContextMenuEvent* event) {
    const Hit h = hit(event->pos());
    const TimeGrid& g = view_.grid();
    ui_kit::widgets::Menu menu(window());
    std::string owner;
    if ((h.kind == Hit::Kind::Block || h.kind == Hit::Kind::Strip) && g.event_menu) {
        const auto fn = g.event_menu;
        const PlacedBlock& b = blocks_[h.index];
        owner = b.id;
        (*fn)(std::string(g.days[b.day].timed[b.item].id.view()), menu);
    } else if (h.kind == Hit::Kind::Slot && g.slot_menu) {
        const auto fn = g.slot_menu;
        owner = g.slot_id(h.day, h.index);
        (*fn)(h.day, std::int32_t(h.index) * 30, menu);
    } else {
        return;
    }
    if (menu.item_count() == 0)
        return;
    if (QWidget* popup = ui_kit::widgets::popup_menu(menu, event->globalPos(), this))
        popup->setObjectName(QString::fromStdString("context-menu-" + owner));
}

// Works in two passes: the first fills the shapes and computes where each line of text goes, the
// second draws the text. This lets unclipped titles share one font and pen setting, then the
// details another, and limits clipping to the blocks that need it.
void TimeGridBody::paint_blocks(QPainter& p, const QRectF& dirty) const {
    const TimeGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont title_font = sized(font(), 12, 600);
    const QFont detail_font = sized(font(), 12, 400);
    const double line = QFontMetricsF(title_font).height();
    const double detail_height = QFontMetricsF(detail_font).height();
    const QColor foreground = role("foreground");
    const QColor muted = role("muted.foreground");
    // Has to come before the first call of shaped(): it may empty the cache, and the Lines below
    // hold pointers into it until the end of this function.
    keep_shaped();

    // A block's lines, placed while its shape is filled and drawn after all shapes: blocks do
    // not overlap, so the order between them does not show.
    struct Lines {
        QRectF block;
        const QPainterPath* shape = nullptr;
        std::optional<QRectF> lock;
        QPointF title_at;
        const Shaped* title = nullptr;
        QPointF detail_at;
        const Shaped* detail = nullptr;
        // Lines inside the block away from its rounded corners need no clip, those reaching
        // below it only its rectangle; others are clipped to the shape.
        enum class Clip { None, Rect, Shape } clip = Clip::None;
    };
    std::vector<Lines> lines;
    lines.reserve(blocks_.size());
    for (const PlacedBlock& b : blocks_) {
        if (!b.frame.intersects(dirty))
            continue;
        const QRectF block = b.frame.adjusted(1, 1, -1, -1);
        if (block.width() <= 0 || block.height() <= 0)
            continue;
        const TimedItem& item = g.days[b.day].timed[b.item];
        Lines& l = lines.emplace_back();
        l.block = block;
        l.shape = &b.shape;
        p.setClipPath(b.shape);
        fill_in_bands(p, block, with_alpha(item.color, item.faded ? 0.14 : 0.30));
        fill_in_bands(p,
                      rtl ? QRectF(block.right() - 4, block.top(), 4, block.height())
                          : QRectF(block.left(), block.top(), 4, block.height()),
                      item.color);

        // The 10 px at the start are the 4 px colour bar plus 6 px of padding; the end side has
        // the 6 px padding alone. Right to left the two change places.
        const QRectF text = block.adjusted(rtl ? 6 : 10, 2, rtl ? -10 : -6, -2);
        QRectF title_row(text.left(), text.top(), text.width(), line);
        double bottom = title_row.bottom();
        // Where the lines' ink may reach across: from `low` to `high`.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        const auto spans = [&](double from, double to) {
            low = std::min(low, from);
            high = std::max(high, to);
        };
        if (b.locked) {
            // The 12 px lock sits at the start edge, centred in the title row. The title then
            // begins 16 px further in, which leaves a 4 px gap.
            l.lock = QRectF(rtl ? title_row.right() - 12 : title_row.left(),
                            title_row.top() + (line - 12) / 2, 12, 12);
            spans(l.lock->left(), l.lock->right());
            bottom = std::max(bottom, l.lock->bottom());
            title_row.adjust(rtl ? 0 : 16, 0, rtl ? -16 : 0, 0);
        }
        // One line as drawText would place it in its row: vertically centred, at the start edge.
        const auto place = [&](const Shaped& s, const QRectF& row, double height) {
            const double x = rtl ? row.right() - s.advance : row.left();
            if (s.advance > 0)
                spans(x, x + s.advance);
            return QPointF(x, row.top() + (row.height() - height) / 2);
        };
        l.title = &shaped(title_font, false, item.title.view(), std::max(0.0, title_row.width()));
        l.title_at = place(*l.title, title_row, line);
        if (item.detail) {
            const QRectF row(text.left(), text.top() + line, text.width(), detail_height);
            l.detail = &shaped(detail_font, true, item.detail->view(), std::max(0.0, text.width()));
            l.detail_at = place(*l.detail, row, detail_height);
            bottom = std::max(bottom, row.bottom());
        }
        // The rounded corners lie within 6 px of the left and right edges.
        if (low < high && (low < block.left() + 6 || high > block.right() - 6))
            l.clip = Lines::Clip::Shape;
        else if (bottom > block.bottom())
            l.clip = Lines::Clip::Rect;
    }
    // The last block's clip is still set here and would cut off the text of the others.
    p.setClipping(false);

    const auto draw_title = [&](const Lines& l) {
        if (l.lock)
            painting::paint_lock(p, *l.lock, foreground);
        p.drawStaticText(l.title_at, l.title->glyphs);
    };
    // Clipped blocks one by one, then the titles and details of the others in one font each.
    for (const Lines& l : lines) {
        if (l.clip == Lines::Clip::None)
            continue;
        if (l.clip == Lines::Clip::Shape)
            p.setClipPath(*l.shape);
        else
            p.setClipRect(l.block);
        p.setFont(title_font);
        p.setPen(foreground);
        draw_title(l);
        if (l.detail) {
            p.setFont(detail_font);
            p.setPen(muted);
            p.drawStaticText(l.detail_at, l.detail->glyphs);
        }
    }
    p.setClipping(false);
    p.setFont(title_font);
    p.setPen(foreground);
    for (const Lines& l : lines)
        if (l.clip == Lines::Clip::None)
            draw_title(l);
    p.setFont(detail_font);
    p.setPen(muted);
    for (const Lines& l : lines)
        if (l.clip == Lines::Clip::None && l.detail)
            p.drawStaticText(l.detail_at, l.detail->glyphs);
}

// The font is not part of the cache key, so a new widget font has to empty the cache as a whole.
// The size limit grows with the grid: with 10 blocks the cache is emptied once it holds more than
// 104 entries.
void TimeGridBody::keep_shaped() const {
    if (shaped_for_ != font()) {
        shaped_.clear();
        shaped_for_ = font();
    }
    // Lines of weeks no longer shown are let go once they outnumber the shown ones well.
    if (shaped_.size() > 4 * blocks_.size() + 64)
        shaped_.clear();
}

// Returns the elided, laid-out text from the cache, creating it on first use. The flag stands in
// for the font in the key, so the same flag must go with the same font on each call. The reference
// stays usable until keep_shaped() empties the cache. Colour is left to the painter's pen, so a
// theme change does not invalidate entries.
const TimeGridBody::Shaped& TimeGridBody::shaped(const QFont& font, bool detail,
                                                 std::string_view text, double width) const {
    std::string key;
    key.reserve(text.size() + 1 + sizeof(double));
    key.push_back(detail ? 'd' : 't');
    // The width belongs in the key because it decides where the text is elided. Its raw bytes have
    // a fixed length, as has the flag, so the text that follows cannot be mistaken for part of
    // them.
    key.append(reinterpret_cast<const char*>(&width), sizeof width);
    key.append(text);
    auto [it, fresh] = shaped_.try_emplace(std::move(key));
    if (fresh) {
        const QFontMetricsF metrics(font);
        const QString elided = metrics.elidedText(
            QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ElideRight, width);
        it->second.glyphs = QStaticText(elided);
        // QStaticText would otherwise guess the format and could read a title containing tags as
        // rich text.
        it->second.glyphs.setTextFormat(Qt::PlainText);
        it->second.glyphs.prepare(QTransform(), font);
        it->second.advance = metrics.horizontalAdvance(elided);
    }
    return it->second;
}

// Painted after the blocks, so a dragged item shows over what lies at its target. Text is elided
// anew on each paint and bypasses the cache, as the preview is a single block.
void TimeGridBody::paint_preview(QPainter& p) const {
    const TimeGrid& g = view_.grid();
    const QRectF frame = preview_rect();
    if (frame.isNull())
        return;
    const PreviewBlock& pv = *g.preview_block;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF block = frame.adjusted(1, 1, -1, -1);
    if (block.width() <= 0 || block.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel further in, so the 1 px antialiased outline covers whole pixels instead of
    // blurring across two rows, and stays inside the clip.
    shape.addRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setClipRect(block);
    p.fillPath(shape, with_alpha(pv.color, 0.5));
    QPen pen(role("primary.background"), 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF text = block.adjusted(6, 2, -6, -2);
    // AlignAbsolute keeps Qt from mirroring the alignment again in a right-to-left layout; rtl has
    // already chosen the side.
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const QFont title_font = sized(font(), 12, 600);
    const QFontMetricsF tm(title_font);
    p.setFont(title_font);
    p.setPen(role("foreground"));
    p.drawText(QRectF(text.left(), text.top(), text.width(), tm.height()), align | Qt::AlignVCenter,
               tm.elidedText(QString::fromUtf8(pv.title.view()), Qt::ElideRight,
                             std::max(0.0, text.width())));
    if (pv.detail) {
        const QFont detail_font = sized(font(), 12, 400);
        const QFontMetricsF dm(detail_font);
        p.setFont(detail_font);
        p.setPen(role("muted.foreground"));
        p.drawText(QRectF(text.left(), text.top() + tm.height(), text.width(), dm.height()),
                   align | Qt::AlignVCenter,
                   dm.elidedText(QString::fromUtf8(pv.detail->view()), Qt::ElideRight,
                                 std::max(0.0, text.width())));
    }
    p.restore();
}

// The order of the steps is the stacking order: background, hour labels, column shading and lines,
// hover and selection, blocks, preview, and last the line for the current time, which therefore
// crosses blocks too.
void TimeGridBody::paintEvent(QPaintEvent* event) {
    const TimeGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dirty = event->rect();
    QPainter p(this);
    p.fillRect(event->rect(), role("background"));
    const double hh = g.hour_height;
    const QColor border = role("border");
    const QColor half_border = with_alpha(border, 0.45);
    const QColor muted = role("muted.background");

    // Hour labels, a line's height centred on their hour line.
    p.setFont(sized(font(), 12, 400));
    p.setPen(role("muted.foreground"));
    for (int h = 1; h < 24; ++h) {
        const QRectF r = hour_label_rect(h);
        if (!r.isNull() && r.intersects(dirty))
            p.drawText(r,
                       (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute |
                           Qt::AlignVCenter | Qt::TextDontClip,
                       g.hour_text(h));
    }

    for (std::size_t d = 0; d < g.days.size(); ++d) {
        const QRectF c = column_rect(d);
        if (!c.intersects(dirty) && !dirty.contains(c.topLeft()))
            continue;
        // The column's start edge is its border; the rest is its room.
        const QRectF room = rtl ? c.adjusted(0, 0, -1, 0) : c.adjusted(1, 0, 0, 0);
        if (g.is_off_day(d)) {
            p.fillRect(room, muted);
        } else {
            // Minutes outside the working hours are shaded. At 48 px per hour, work from 480 to
            // 1080 leaves 0 to 384 and everything from 864 downwards muted. Clamping keeps both
            // bands within the widget when the record holds times outside the day.
            const double work_top = std::clamp(g.work_start / 60.0 * hh, 0.0, double(height()));
            const double work_bottom = std::clamp(g.work_end / 60.0 * hh, 0.0, double(height()));
            p.fillRect(QRectF(room.left(), 0, room.width(), work_top), muted);
            p.fillRect(QRectF(room.left(), work_bottom, room.width(), height() - work_bottom),
                       muted);
        }
        for (int j = 1; j < 48; ++j)
            p.fillRect(QRectF(room.left(), std::floor(j * hh / 2), room.width(), 1),
                       j % 2 == 0 ? border : half_border);
        p.fillRect(rtl ? QRectF(c.right() - 1, 0, 1, c.height())
                       : QRectF(c.left(), 0, 1, c.height()),
                   border);

        if (g.on_slot_click) {
            if (hovered_slot_ && hovered_slot_->first == d)
                p.fillRect(slot_rect(d, hovered_slot_->second), role("list.hover.background"));
            // selected() rounds to a slot but accepts any minute, so negative ones and those from
            // 1440 on are sorted out here before the conversion to an unsigned slot index.
            if (g.selection && g.selection->first == d && g.selection->second >= 0 &&
                g.selection->second % 30 == 0 && g.selection->second / 30 < slots_per_day) {
                const QRectF s = slot_rect(d, std::size_t(g.selection->second / 30));
                const QColor accent = role("primary.background");
                p.fillRect(s, with_alpha(accent, 0.16));
                p.fillRect(QRectF(s.left(), s.top(), s.width(), 1), accent);
                p.fillRect(QRectF(s.left(), s.bottom() - 1, s.width(), 1), accent);
                p.fillRect(QRectF(s.left(), s.top(), 1, s.height()), accent);
                p.fillRect(QRectF(s.right() - 1, s.top(), 1, s.height()), accent);
            }
        }
    }

    paint_blocks(p, dirty);
    paint_preview(p);

    if (g.now_minute) {
        const QColor now = role("danger.background");
        // Drawn in the columns marked as today, if any. The line is 2 px high and centred on the
        // minute, with a dot of radius 5 at the column's start edge.
        for (std::size_t d = 0; d < g.days.size(); ++d) {
            if (!g.days[d].is_today)
                continue;
            const QRectF c = column_rect(d);
            const double y = *g.now_minute / 60.0 * hh;
            p.fillRect(QRectF(c.left(), y - 1, c.width(), 2), now);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(now);
            p.drawEllipse(QPointF(rtl ? c.right() : c.left(), y), 5, 5);
            p.restore();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Head

TimeGridHead::TimeGridHead(TimeGridView& view) : QWidget(&view), view_(view) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TimeGridHead::header_height() const {
    // 0.875 rem label with 0.5 rem padding above and below, and the 1 px lower border.
    return int(std::ceil(QFontMetricsF(sized(font(), 14, 700)).height())) + 16 + 1;
}

// Room for the fullest day, so all columns share one height. Chips are 24 px high with 2 px
// between them: three need 72 + 4 = 76, and 4 px of padding plus the 1 px border make 81. With no
// chips the row still keeps 24 + 5 = 29.
int TimeGridHead::all_day_height() const {
    std::size_t most = 0;
    for (const TimeGridDay& d : view_.grid().days)
        most = std::max(most, d.all_day.size());
    const int chips = most == 0 ? 0 : int(most) * 24 + int(most - 1) * 2;
    return std::max(24, chips) + 4 + 1;
}

QSize TimeGridHead::sizeHint() const {
    return {200, header_height() + all_day_height()};
}

// Translates the body's column into head coordinates instead of computing it again, so the
// headings stay above their columns when the scroll bar narrows the body. Both positions are taken
// relative to the view.
std::pair<double, double> TimeGridHead::column_span(std::size_t day) const {
    const QRectF c = view_.body()->column_rect(day);
    const double dx = view_.body()->mapTo(&view_, QPoint(0, 0)).x() - pos().x();
    return {c.left() + dx, c.right() + dx};
}

// One pixel less than header_height(), because the last row is the border line below the headings.
QRectF TimeGridHead::head_rect(std::size_t day) const {
    if (day >= view_.grid().days.size())
        return {};
    const auto [l, r] = column_span(day);
    return {l, 0, r - l, double(header_height() - 1)};
}

QRectF TimeGridHead::label_rect(std::size_t day) const {
    const QRectF cell = head_rect(day);
    if (cell.isNull())
        return {};
    // 0.5 rem padding inside the cell, whose start edge is its 1 px border.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The start side gets 9 px, the padding plus the border, and the end side 8. In a very narrow
    // column the width would become negative; it is then set to zero, so the measuring and eliding
    // code below receives a valid width.
    const QRectF r = cell.adjusted(rtl ? 8 : 9, 8, rtl ? -9 : -8, -8);
    return r.width() > 0 ? r : QRectF(r.left(), r.top(), 0, r.height());
}

// Today's heading is bold and so wider than the others. Measuring and painting both take the font
// from here, otherwise a label judged to fit could be cut off.
QFont TimeGridHead::label_font(std::size_t day) const {
    const auto& days = view_.grid().days;
    const bool today = day < days.size() && days[day].is_today;
    return sized(font(), 14, today ? 700 : 400);
}

namespace {

// A day's form at a level: 0 its label, then its shorter forms, the shortest standing in for
// levels beyond them.
const SharedString& form_at(const TimeGridDay& day, std::size_t level) {
    if (level == 0 || day.short_labels.empty())
        return day.label;
    // Level 1 is the first short form. With two short forms, level 5 is reduced to 2 and gives the
    // second one.
    return day.short_labels[std::min(level, day.short_labels.size()) - 1];
}

} // namespace

// Tries the levels from the full label to the shortest form and returns the first at which every
// day fits its own cell. If none does, the last level is returned and label_text_at elides it.
// Each call measures the whole row, so a loop over days should ask once and pass the level on.
std::size_t TimeGridHead::label_level() const {
    const auto& days = view_.grid().days;
    std::size_t levels = 1;
    for (const TimeGridDay& d : days)
        levels = std::max(levels, d.short_labels.size() + 1);
    // One form for the whole row, so that the headings read alike.
    for (std::size_t level = 0; level < levels; ++level) {
        bool fits = true;
        for (std::size_t d = 0; d < days.size() && fits; ++d)
            fits = QFontMetricsF(label_font(d))
                       .horizontalAdvance(QString::fromUtf8(form_at(days[d], level).view())) <=
                   label_rect(d).width();
        if (fits)
            return level;
    }
    return levels - 1;
}

QString TimeGridHead::label_text(std::size_t day) const {
    return label_text_at(day, label_level());
}

QString TimeGridHead::label_text_at(std::size_t day, std::size_t level) const {
    const auto& days = view_.grid().days;
    if (day >= days.size())
        return {};
    const QString text = QString::fromUtf8(form_at(days[day], level).view());
    return QFontMetricsF(label_font(day)).elidedText(text, Qt::ElideRight, label_rect(day).width());
}

QRectF TimeGridHead::chip_rect(std::size_t day, std::size_t item) const {
    const auto& days = view_.grid().days;
    if (day >= days.size() || item >= days[day].all_day.size())
        return {};
    const auto [l, r] = column_span(day);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Leaves 2 px on each side, plus 1 px for the border at the start edge. A column from 50 to
    // 150 gives a chip from 53 to 148.
    const double left = rtl ? l + 2 : l + 1 + 2;
    const double right = rtl ? r - 1 - 2 : r - 2;
    // The step of 26 is the 24 px chip plus the 2 px gap, the same numbers all_day_height()
    // reserves room with; change them together.
    return {left, header_height() + 2.0 + double(item) * 26, std::max(0.0, right - left), 24};
}

// Finds headings and chips whether or not a handler is set; the callers decide what a hit means.
// For a heading the item is set to 0, so that two hits on the same heading compare equal.
std::optional<TimeGridHead::Hit> TimeGridHead::hit(QPointF point) const {
    const std::size_t n = view_.grid().days.size();
    for (std::size_t d = 0; d < n; ++d) {
        if (inside(head_rect(d), point))
            return Hit{false, d, 0};
        for (std::size_t i = 0; i < view_.grid().days[d].all_day.size(); ++i)
            if (inside(chip_rect(d, i), point))
                return Hit{true, d, i};
    }
    return std::nullopt;
}

std::optional<std::string> TimeGridHead::element_at(QPointF point) const {
    const auto h = hit(point);
    if (!h)
        return std::nullopt;
    return h->chip ? view_.grid().all_day_id(h->day, h->item) : view_.grid().head_id(h->day);
}

void TimeGridHead::mouseMoveEvent(QMouseEvent* event) {
    const TimeGrid& g = view_.grid();
    std::optional<Hit> h = hit(event->position());
    // An element without a click handler is treated as not hit, so it gets neither the pointing
    // hand nor a hover background.
    if (h && !(h->chip ? bool(g.on_all_day_click) : bool(g.on_header_click)))
        h.reset();
    if (h)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Only header cells show a hover background.
    const std::optional<Hit> hover = h && !h->chip ? h : std::nullopt;
    if (hover != hovered_) {
        hovered_ = hover;
        update();
    }
}

void TimeGridHead::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

void TimeGridHead::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = hit(event->position());
        press_count_ = 1;
    }
}

// Qt sends this in place of a second press event, so it has to record the pressed element as well,
// or the release that follows would find none.
void TimeGridHead::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = hit(event->position());
        press_count_ = 2;
    }
}

void TimeGridHead::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<Hit> pressed = std::exchange(pressed_, std::nullopt);
    // A click counts only if the release lands on the element that was pressed; sliding to another
    // heading or chip cancels it.
    if (!pressed || pressed != hit(event->position()))
        return;
    const TimeGrid& g = view_.grid();
    const ClickEvent click{press_count_, event->modifiers(), event->globalPosition(),
                           event->position(), event->button()};
    if (pressed->chip && g.on_all_day_click) {
        const auto fn = g.on_all_day_click;
        (*fn)(pressed->day, pressed->item, click);
    } else if (!pressed->chip && g.on_header_click) {
        const auto fn = g.on_header_click;
        (*fn)(pressed->day, click);
    }
}

// Repaints the whole head each time; it is a single row of cells. Column borders stop above the
// bottom line, so that a translucent border colour is not laid on twice there.
void TimeGridHead::paintEvent(QPaintEvent*) {
    const TimeGrid& g = view_.grid();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.fillRect(rect(), role("background"));
    const QColor border = role("border");
    const int hh = header_height();
    const int ah = all_day_height();
    p.fillRect(QRectF(0, hh - 1, width(), 1), border);
    p.fillRect(QRectF(0, hh + ah - 1, width(), 1), border);

    const QFont chip_font = sized(font(), 12, 400);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Measured once for the row, not once per cell.
    const std::size_t level = label_level();
    for (std::size_t d = 0; d < g.days.size(); ++d) {
        const TimeGridDay& day = g.days[d];
        const QRectF cell = head_rect(d);
        const auto [l, r] = column_span(d);
        const double edge = rtl ? r - 1 : l;
        p.fillRect(QRectF(edge, 0, 1, hh + ah - 1), border);
        if (hovered_ && hovered_->day == d && g.on_header_click)
            p.fillRect(rtl ? cell.adjusted(0, 0, -1, 0) : cell.adjusted(1, 0, 0, 0),
                       role("list.hover.background"));
        if (day.is_today)
            p.fillRect(QRectF(cell.left(), 0, cell.width(), 2), role("primary.background"));
        p.setFont(label_font(d));
        p.setPen(day.is_today ? role("primary.background") : role("foreground"));
        p.drawText(label_rect(d), align | Qt::AlignVCenter, label_text_at(d, level));

        const QFontMetricsF cm(chip_font);
        p.setFont(chip_font);
        for (std::size_t i = 0; i < day.all_day.size(); ++i) {
            const AllDayItem& item = day.all_day[i];
            const QRectF chip = chip_rect(d, i);
            if (chip.width() <= 0)
                continue;
            QPainterPath shape;
            shape.addRoundedRect(chip, 4, 4);
            p.save();
            p.setClipPath(shape);
            p.fillRect(chip, with_alpha(item.color, 0.25));
            p.fillRect(rtl ? QRectF(chip.right() - 4, chip.top(), 4, chip.height())
                           : QRectF(chip.left(), chip.top(), 4, chip.height()),
                       item.color);
            const QRectF t = chip.adjusted(rtl ? 6 : 10, 0, rtl ? -10 : -6, 0);
            p.setPen(role("foreground"));
            p.drawText(t, align | Qt::AlignVCenter,
                       cm.elidedText(QString::fromUtf8(item.title.view()), Qt::ElideRight,
                                     std::max(0.0, t.width())));
            p.restore();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// View

TimeGridView::TimeGridView(QWidget* parent) : QWidget(parent) {
    // The order in which the parts are made matters: the body goes to the scroll area, which takes
    // ownership of it and makes the viewport its parent. The body relies on this parent for
    // visibility tests and for scrolling at the edges.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    head_ = new TimeGridHead(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The view around the grid holds the focus; the scroll area is no Tab stop of its own.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body follows the viewport's width, so there is nothing to scroll sideways; its height is
    // fixed by set_grid.
    scroll_->setWidgetResizable(true);
    body_ = new TimeGridBody(*this);
    scroll_->setWidget(body_);
    layout->addWidget(head_);
    layout->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { scrolled(value); });
    // An offset asked for before the body was laid out is applied once it can be reached.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { apply_scroll(); });
    // Below the last hour a tall viewport shows what the view paints: the theme's background.
    scroll_->viewport()->setAutoFillBackground(false);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        update();
        head_->update();
        body_->update();
    });
}

void TimeGridView::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), role("background"));
}

// The handle may outlive the view, and its callback captures this, so the callback has to be taken
// back.
TimeGridView::~TimeGridView() {
    if (grid_.scroll_handle)
        grid_.scroll_handle->on_change({});
}

// Replaces the record and brings everything derived from it up to date. The steps depend on each
// other: heights first, then the layout, then the blocks, which need the final column widths, and
// after that the scroll offset, which needs the new height to be reachable. Accessibility events
// come last, so a reader that asks back at once gets the new elements.
void TimeGridView::set_grid(TimeGrid grid) {
    // The callback is removed from the old handle unless the new record brings an equal one;
    // otherwise a handle no longer in use would go on moving this view.
    if (grid_.scroll_handle && !(grid.scroll_handle && *grid.scroll_handle == *grid_.scroll_handle))
        grid_.scroll_handle->on_change({});
    grid_ = std::move(grid);
    setObjectName(QString::fromStdString(grid_.id));
    scroll_->setObjectName(QString::fromStdString(grid_.scroll_id()));
    // Qt's widget size limit bounds an absurd hour height.
    const double body_height = std::ceil(24.0 * std::max(0.0f, grid_.hour_height));
    body_->setFixedHeight(int(std::min(body_height, double(QWIDGETSIZE_MAX))));
    head_->setFixedHeight(head_->header_height() + head_->all_day_height());
    // Geometry follows the record at once, so hit tests and the next paint agree with it.
    layout()->activate();
    body_->place();
    head_->update();
    if (grid_.scroll_handle) {
        grid_.scroll_handle->on_change([this] { apply_scroll(); });
        apply_scroll();
    }
    if (scheduler::accessibility::active()) {
        // The days, hours and blocks are new elements: readers fetch them again.
        QAccessibleEvent reorder(body_, QAccessible::ObjectReorder);
        scheduler::accessibility::send(reorder);
        const auto day_of = [](const TimeGrid& g) -> std::optional<std::string> {
            if (!g.focus_day || *g.focus_day >= g.days.size())
                return std::nullopt;
            const TimeGridDay& d = g.days[*g.focus_day];
            return std::string((d.spoken ? *d.spoken : d.label).view());
        };
        const std::optional<std::string> focused = day_of(grid_);
        // Focus is announced only when the spoken day has changed and the keyboard focus is in or
        // directly around this view, so replacing the record for other reasons does not make a
        // reader repeat the day. The comparison is by text, not by position: moving on a week
        // keeps the position but names another day.
        if (focused && focused != focused_day_ && focus_is_here()) {
            if (QAccessibleInterface* day = body_->accessible_day(*grid_.focus_day)) {
                QAccessibleEvent focus(day, QAccessible::Focus);
                scheduler::accessibility::send(focus);
            }
        }
        focused_day_ = focused;
    }
}

bool TimeGridView::focus_is_here() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && isVisible() &&
           (focus == this || isAncestorOf(focus) || focus == parentWidget());
}

// The handle stores the offset of the content, which is negative when scrolled down: -120 asks for
// bar value 120. While the range is still empty the bar stays at 0 and sends no signal, so the
// handle keeps its request until rangeChanged calls this again.
void TimeGridView::apply_scroll() {
    if (!grid_.scroll_handle)
        return;
    const int want = int(std::lround(-grid_.scroll_handle->offset().y()));
    if (scroll_->verticalScrollBar()->value() != want)
        scroll_->verticalScrollBar()->setValue(want);
}

void TimeGridView::scrolled(int value) {
    // The scroll area moves the painted pixels along; the label kept below the top edge has to
    // be painted anew where it now belongs, and its old place cleared.
    body_->update(body_->gutter_rect().toAlignedRect().intersected(
        QRect(0, value, body_->width(), scroll_->viewport()->height())));
    if (!grid_.scroll_handle)
        return;
    const QPointF offset(0, -value);
    // Together with the comparison in apply_scroll this ends the exchange between bar and handle:
    // once both hold the same position, neither changes the other. The viewport size is set first,
    // so it is current when the offset changes.
    if (grid_.scroll_handle->offset() != offset) {
        grid_.scroll_handle->set_viewport(QSizeF(scroll_->viewport()->size()));
        grid_.scroll_handle->set_offset(offset);
    }
}

// Takes a point in view coordinates and asks the head first. The visibility test for the body
// matters because its scrolled-out part extends beneath the head and below the view.
std::optional<std::string> TimeGridView::element_at(QPointF point) const {
    const QPointF in_head = point - QPointF(head_->pos());
    if (head_->rect().contains(in_head.toPoint()))
        return head_->element_at(in_head);
    const QPointF in_body = point - QPointF(body_->mapTo(this, QPoint(0, 0)));
    if (!body_->in_view(in_body))
        return std::nullopt;
    return body_->element_at(in_body);
}

// Finds an element by building the ids of the current record and comparing them, so an id from an
// earlier record gives an empty rectangle unless the present one has it too. Results are in view
// coordinates, and a body element scrolled out of sight can lie outside the view. Empty rectangles
// are returned untranslated.
QRectF TimeGridView::element_rect(std::string_view id) const {
    for (std::size_t d = 0; d < grid_.days.size(); ++d) {
        if (grid_.head_id(d) == id)
            return head_->head_rect(d).translated(head_->pos());
        for (std::size_t i = 0; i < grid_.days[d].all_day.size(); ++i)
            if (grid_.all_day_id(d, i) == id)
                return head_->chip_rect(d, i).translated(head_->pos());
    }
    if (grid_.scroll_id() == id)
        return QRectF(scroll_->geometry());
    const QRectF r = body_->element_rect(id);
    return r.isNull() ? r : r.translated(QPointF(body_->mapTo(this, QPoint(0, 0))));
}

} // namespace scheduler::views::time_grid
