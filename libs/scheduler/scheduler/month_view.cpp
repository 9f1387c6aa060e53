/*
 * Lays out a month of items as bars over week rows, paints them, finds what lies under a point and
 * exposes the same elements to accessibility. set_view is the entry: it stores the record, runs
 * lay_out, and derives texts, ids and per-week bar ranges that later calls index in step with the
 * layout. Rectangles come from edges cached by relayout and are mirrored for right to left at the
 * end, so painting, hit testing and accessibility agree on geometry. Callbacks may replace the
 * record, so the function and the item's id are copied before they run.
 */
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <scheduler/accessibility.hpp>
#include <scheduler/month_view.hpp>
#include <scheduler/painting.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unordered_set>

namespace scheduler::views::month_view {

namespace dg = layout::day_grid;
namespace kit = ui_kit::widgets;

MonthView MonthView::create(std::string id, std::int32_t year, std::uint32_t month,
                            DayLabelFn day_label, MoreLabelFn more_label) {
    MonthView v;
    v.id = std::move(id);
    v.year = year;
    v.month = month;
    v.day_label = std::make_shared<const DayLabelFn>(std::move(day_label));
    v.more_label = std::make_shared<const MoreLabelFn>(std::move(more_label));
    return v;
}

MonthView MonthView::with_day_click(DayClickFn fn) && {
    on_day_click = std::make_shared<const DayClickFn>(std::move(fn));
    return std::move(*this);
}

MonthView MonthView::with_day_name(DayNameFn fn) && {
    day_name = std::make_shared<const DayNameFn>(std::move(fn));
    return std::move(*this);
}

MonthView MonthView::with_item_click(ItemClickFn fn) && {
    on_item_click = std::make_shared<const ItemClickFn>(std::move(fn));
    return std::move(*this);
}

MonthView MonthView::with_item_menu(ItemMenuFn fn) && {
    item_menu = std::make_shared<const ItemMenuFn>(std::move(fn));
    return std::move(*this);
}

// Entries follow the weekday numbering of first_weekday: with first_weekday 6, column 0 reads
// entry 6 and column 1 reads entry (1 + 6) % 7 = 0.
const std::string& MonthView::weekday_label(std::size_t column) const {
    return weekday_labels[(column + first_weekday) % 7];
}

std::string MonthView::day_id(Date date) const {
    return fmt::format("{}-day-{}", id, date::format("%F", date));
}

// The week is part of the id because an item crossing a week boundary has one bar in each week,
// and each needs its own id.
std::string MonthView::bar_id(std::uint64_t week, std::string_view item) const {
    return fmt::format("{}-bar-{}-{}", id, week, item);
}

// Day numbers count from the first grid cell, not from the 1st of the month. The spans keep item
// order, so a bar's item field indexes view.items directly. A year and month that give no weeks
// leave the layout empty.
MonthLayout lay_out(const MonthView& view) {
    MonthLayout out;
    out.weeks = month::month_weeks(view.year, view.month, view.first_weekday);
    if (out.weeks.empty())
        return out;
    const std::vector<dg::DaySpan> spans = dg::to_day_spans(view.items, out.weeks[0].days[0]);
    dg::MonthLayout lanes = dg::layout_month(spans, out.weeks.size() * 7, view.max_lanes);
    out.bars = std::move(lanes.bars);
    out.overflow = std::move(lanes.overflow);
    return out;
}

namespace {

QFont sized(QFont font, double pixels, int weight) {
    // Qt rejects pixel sizes of zero or below, so a tiny size is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

int rem_px(double rems) {
    return int(std::lround(kit::Metrics::px(rems)));
}

// Every corner its own radius: bars are rounded only on the ends that really end there.
QPainterPath rounded(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl) {
    // Runs clockwise from the top edge. arcTo angles start at three o'clock and grow
    // counter-clockwise, so each corner sweeps -90: the top right goes from 90 to 0. A zero radius
    // skips its arc and the two lines meet in a sharp corner.
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

constexpr int lock_size = 12;
constexpr int top_line = 24; // the day-number line, and the height of a lane
constexpr int start_border = 4;

// A bar or a day cell; a bar can be opened.
class ElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds only an index: bars come first, then days. With 5 bars, index 4 is the last bar and 5
    // the first day cell. The index has meaning only for the layout it was made under, so set_view
    // discards the elements.
    ElementAccessible(MonthViewWidget* view, int index) : view_(view), index_(index) {}

    int index() const { return index_; }
    // The view pointer clears itself when the widget dies, and a reader may still hold this
    // element then, so queries test it before touching the view.
    bool isValid() const override { return view_ && index_ < view_->accessible_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? view_->accessible_name(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = view_->accessible_rect(index_);
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return isValid() && std::size_t(index_) < view_->layout().bars.size() ? QAccessible::Button
                                                                              : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        s.invisible = isValid() && view_->accessible_rect(index_).isEmpty();
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must go through the action base: with two bases, its address differs from that
        // of the first one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        // A press is offered only for a bar whose click has a listener; doAction checks the same
        // list before it acts.
        if (isValid() && role() == QAccessible::Button && view_->view().on_item_click)
            return {pressAction()};
        return {};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && actionNames().contains(name))
            view_->open_bar(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<MonthViewWidget> view_;
    int index_;
};

// The widget's own accessible node, a pane whose children are the view's numbered bars and days.
// It stores no children itself: the view creates them on request and keeps their registrations.
class ViewAccessible final : public QAccessibleWidget {
public:
    explicit ViewAccessible(MonthViewWidget* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    MonthViewWidget* view() const { return static_cast<MonthViewWidget*>(widget()); }
    int childCount() const override { return view()->accessible_count(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? view()->accessible_child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (auto* element = dynamic_cast<const ElementAccessible*>(child))
            return element->index();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        // Bars have the lower indices, so a bar is found before the day cell beneath it.
        for (int i = 0; i < childCount(); ++i)
            if (view()->accessible_rect(i).contains(local))
                return view()->accessible_child(i);
        return nullptr;
    }
};

// Qt asks installed factories about objects of any class; null passes the object on to the next
// one.
QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<MonthViewWidget*>(object))
        return new ViewAccessible(view);
    return nullptr;
}

} // namespace

MonthViewWidget::MonthViewWidget(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(accessible_factory);
        return true;
    }();
    (void)installed;
    setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

// Registered elements belong to Qt's accessibility cache, not to the widget, so they must be
// deleted by hand.
MonthViewWidget::~MonthViewWidget() {
    forget_accessible();
}

// The order matters: the record is stored first, then laid out, then the parallel lists are built
// from both. After that, indices into the old layout are dropped and the edges recomputed for the
// new week count. Accessibility hears of the change last, when names and rectangles already answer
// for the new record.
void MonthViewWidget::set_view(MonthView view) {
    view_ = std::move(view);
    layout_ = lay_out(view_);
    setObjectName(QString::fromStdString(view_.id));

    // Texts and ids are made once per record, not on every paint.
    const std::unordered_set<std::string_view> privates(view_.private_ids.begin(),
                                                        view_.private_ids.end());
    bar_ids_.clear();
    bar_titles_.clear();
    bar_private_.clear();
    // Becomes a running total, so week w owns the bars from week_bars_[w] up to, but not
    // including, week_bars_[w + 1]. Bar counts 2, 0, 3 are first stored as 0, 2, 0, 3 and summed
    // to 0, 2, 2, 5; the middle week's range is empty. This relies on layout_.bars being ordered
    // by week.
    week_bars_.assign(layout_.weeks.size() + 1, 0);
    for (const dg::PlacedBar& bar : layout_.bars) {
        const MonthItem& item = view_.items[bar.item];
        bar_ids_.push_back(view_.bar_id(bar.week, item.id));
        bar_titles_.push_back(QString::fromStdString(item.title));
        bar_private_.push_back(privates.contains(item.id));
        ++week_bars_[bar.week + 1];
    }
    for (std::size_t w = 0; w < layout_.weeks.size(); ++w)
        week_bars_[w + 1] += week_bars_[w];

    day_texts_.clear();
    day_names_.clear();
    more_texts_.clear();
    for (std::size_t d = 0; d < layout_.weeks.size() * 7; ++d) {
        const Date date = layout_.weeks[d / 7].days[d % 7];
        day_texts_.push_back(view_.day_label ? QString::fromStdString((*view_.day_label)(date))
                                             : QString::number(unsigned(date.day())));
        day_names_.push_back(
            view_.day_name ? QString::fromStdString((*view_.day_name)(date, date == view_.today))
                           : day_texts_.back());
        // The overflow list grows only to the days it needs, so days past its end count as zero.
        const std::uint64_t n = d < layout_.overflow.size() ? layout_.overflow[d] : 0;
        if (n == 0)
            more_texts_.emplace_back();
        else
            more_texts_.push_back(view_.more_label ? QString::fromStdString((*view_.more_label)(n))
                                                   : QStringLiteral("+%1").arg(n));
    }

    // Both hold indices into the old layout; a press begun on the old record can no longer end as
    // a click on the new one.
    hovered_.reset();
    pressed_.reset();
    forget_accessible();
    relayout();
    update();
    if (scheduler::accessibility::active()) {
        // The bars and days are new elements: readers fetch them again.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        scheduler::accessibility::send(event);
        // Focus is announced only when the focused date has changed and keyboard focus is in or
        // directly around the view, so a plain render moves no focus and focus elsewhere is left
        // alone.
        if (view_.focus_date && view_.focus_date != focused_ && focus_is_here()) {
            if (QAccessibleInterface* day = accessible_day(*view_.focus_date)) {
                QAccessibleEvent focus(day, QAccessible::Focus);
                scheduler::accessibility::send(focus);
            }
        }
    }
    focused_ = view_.focus_date;
}

int MonthViewWidget::header_height() const {
    // 0.75 rem text, 0.25 rem padding above and below, and the 1 px lower border.
    return int(std::ceil(QFontMetricsF(sized(font(), kit::Metrics::px(0.75), 400)).height())) +
           2 * rem_px(0.25) + 1;
}

// Const because geometry queries refresh the cached edges on demand; laid_out_ records the size
// they were made for.
void MonthViewWidget::relayout() const {
    laid_out_ = size();
    const int w = width();
    column_x_.resize(8);
    // Each edge is rounded from the full width, not added up, so errors do not pile up and the
    // last edge is exactly the width. At width 100 the edges are 0, 14, 29, 43, 57, 71, 86, 100.
    for (int c = 0; c <= 7; ++c)
        column_x_[std::size_t(c)] = int(std::lround(double(c) * w / 7.0));
    const std::size_t weeks = layout_.weeks.size();
    row_y_.assign(weeks + 1, 0);
    if (weeks == 0)
        return;
    const int top = header_height();
    // Rows share the height below the header but do not shrink under the minimum; in a low widget
    // the last rows then run past the bottom edge, where painting and accessibility clip them.
    const double row = std::max<double>(min_row_height, double(height() - top) / double(weeks));
    for (std::size_t r = 0; r <= weeks; ++r)
        row_y_[r] = top + int(std::lround(double(r) * row));
}

// Reflects within the widget: at width 700, a rectangle at x 0 that is 100 wide moves to x 600.
// Callers work in left to right columns and mirror once, as the last step; a second call would
// undo it.
QRect MonthViewWidget::mirrored(QRect r) const {
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - r.left() - r.width());
    return r;
}

QRect MonthViewWidget::row_rect(std::size_t week) const {
    // The size can change before its resize event arrives, as in a hidden widget, so the cached
    // edges are checked here too.
    if (laid_out_ != size())
        relayout();
    if (week >= layout_.weeks.size())
        return {};
    return QRect(0, row_y_[week], width(), row_y_[week + 1] - row_y_[week]);
}

QRect MonthViewWidget::day_rect(Date date) const {
    if (laid_out_ != size())
        relayout();
    for (std::size_t w = 0; w < layout_.weeks.size(); ++w)
        for (std::size_t c = 0; c < 7; ++c)
            if (layout_.weeks[w].days[c] == date) {
                // The row's top border lies above its cells.
                const int top = row_y_[w] + (w > 0 ? 1 : 0);
                return mirrored(
                    QRect(column_x_[c], top, column_x_[c + 1] - column_x_[c], row_y_[w + 1] - top));
            }
    return {};
}

// Lane 0 starts 24 px below the cell's top, under the day number, and lane 2 at 72. A lane that
// starts at or past the row's bottom gives an empty rectangle, but one that begins inside is
// returned whole; painting and hit testing clip it to the row.
QRect MonthViewWidget::bar_rect(std::size_t index) const {
    if (index >= layout_.bars.size())
        return {};
    if (laid_out_ != size())
        relayout();
    const dg::PlacedBar& bar = layout_.bars[index];
    const std::size_t w = bar.week;
    const int row_top = row_y_[w] + (w > 0 ? 1 : 0);
    const int row_bottom = row_y_[w + 1];
    const std::uint64_t offset = std::uint64_t(top_line) * (bar.lane + 1);
    // The lane bound is tested first and keeps the later cast to int in range: 24 * 2^24 is about
    // 403 million.
    if (bar.lane >= (std::uint64_t{1} << 24) || std::int64_t(offset) >= row_bottom - row_top ||
        row_top >= height())
        return {}; // clipped away by its row
    const std::size_t first = std::size_t(bar.column);
    // Column 5 with span 2 ends at edge 7, the last; a larger span is held there so column_x_ is
    // not read past its end.
    const std::size_t end = std::min<std::size_t>(7, first + std::size_t(bar.span));
    const QRect frame(column_x_[first], row_top + int(offset), column_x_[end] - column_x_[first],
                      top_line);
    // 2 px apart from the neighbouring bars, 1 px from the lanes above and below.
    return mirrored(frame.adjusted(2, 1, -2, -1));
}

QRect MonthViewWidget::more_rect(Date date) const {
    const QRect cell = day_rect(date);
    if (cell.isEmpty())
        return {};
    const auto first = date::sys_days{layout_.weeks[0].days[0]};
    // Grid dates are consecutive, so the distance from the first cell is the index into the day
    // lists. The cell found above shows that the date is in the grid.
    const auto d = std::size_t((date::sys_days{date} - first).count());
    if (more_texts_[d].isEmpty())
        return {};
    // One line below the last lane allowed: with 3 lanes it starts at 24 * 4 = 96. Computed as
    // double so a huge limit cannot wrap, and the height test comes before the cast to int.
    const double offset = double(top_line) * (double(view_.max_lanes) + 1);
    if (offset >= cell.height())
        return {};
    return QRect(cell.left(), cell.top() + int(offset), cell.width(), top_line);
}

// Answers what is topmost at a point, in the reverse of the paint order. The header, the space
// below the last row and the one-pixel border above a later row belong to no target.
std::optional<MonthViewWidget::Target> MonthViewWidget::target_at(QPointF point) const {
    if (laid_out_ != size())
        relayout();
    if (layout_.weeks.empty() || point.y() < header_height() || !rect().contains(point.toPoint()))
        return std::nullopt;
    std::size_t week = layout_.weeks.size();
    for (std::size_t w = 0; w < layout_.weeks.size(); ++w)
        if (point.y() >= row_y_[w] && point.y() < row_y_[w + 1])
            week = w;
    if (week == layout_.weeks.size())
        return std::nullopt;
    // Bars are clipped to this row, as in painting, so the hidden part of the last lane does not
    // catch clicks meant for the next week.
    const QRect row = row_rect(week);
    // Bars lie above the cells; a later bar above an earlier one.
    for (std::size_t b = week_bars_[week + 1]; b-- > week_bars_[week];)
        if (bar_rect(b).intersected(row).contains(point.toPoint()))
            return Target{Target::Kind::Bar, b};
    for (std::size_t c = 0; c < 7; ++c)
        if (day_rect(layout_.weeks[week].days[c]).contains(point.toPoint()))
            return Target{Target::Kind::Day, week * 7 + c};
    return std::nullopt;
}

std::optional<std::string> MonthViewWidget::hit_test(QPointF point) const {
    const std::optional<Target> t = target_at(point);
    if (!t)
        return std::nullopt;
    if (t->kind == Target::Kind::Bar)
        return bar_ids_[t->index];
    return view_.day_id(layout_.weeks[t->index / 7].days[t->index % 7]);
}

QRect MonthViewWidget::element_rect(std::string_view id) const {
    for (std::size_t b = 0; b < bar_ids_.size(); ++b)
        if (bar_ids_[b] == id)
            return bar_rect(b);
    for (const Week& week : layout_.weeks)
        for (const Date& day : week.days)
            if (view_.day_id(day) == id)
                return day_rect(day);
    return {};
}

int MonthViewWidget::accessible_count() const {
    return int(layout_.bars.size() + layout_.weeks.size() * 7);
}

QString MonthViewWidget::accessible_name(int index) const {
    if (index < 0 || index >= accessible_count())
        return {};
    if (std::size_t(index) < bar_titles_.size())
        return bar_titles_[std::size_t(index)];
    return day_names_[std::size_t(index) - bar_titles_.size()];
}

QAccessibleInterface* MonthViewWidget::accessible_day(Date date) {
    for (std::size_t d = 0; d < layout_.weeks.size() * 7; ++d)
        if (layout_.weeks[d / 7].days[d % 7] == date)
            return accessible_child(int(layout_.bars.size() + d));
    return nullptr;
}

void MonthViewWidget::open_bar(int index) {
    if (index < 0 || std::size_t(index) >= layout_.bars.size() || !view_.on_item_click)
        return;
    // Copies, since the callback may hand the widget a new record, which would release the
    // function and the item while they are in use.
    const auto report = view_.on_item_click;
    const std::string id = view_.items[layout_.bars[std::size_t(index)].item].id;
    const QPointF centre = QRectF(bar_rect(std::size_t(index))).center();
    (*report)(id, ClickEvent{1, {}, mapToGlobal(centre), centre, Qt::LeftButton});
}

bool MonthViewWidget::focus_is_here() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && isVisible() &&
           (focus == this || isAncestorOf(focus) || focus == parentWidget());
}

QRect MonthViewWidget::accessible_rect(int index) const {
    if (index < 0 || index >= accessible_count())
        return {};
    // Clipped to the row for bars and to the widget for days, so an element with nothing left to
    // show comes out empty and its state says invisible.
    if (std::size_t(index) < layout_.bars.size())
        return bar_rect(std::size_t(index)).intersected(row_rect(layout_.bars[index].week));
    const std::size_t d = std::size_t(index) - layout_.bars.size();
    return day_rect(layout_.weeks[d / 7].days[d % 7]).intersected(rect());
}

// Elements are made on first request and kept by index, so a reader asking twice gets the same
// one. Registration passes ownership to Qt; the map keeps just the id needed to find or delete it.
QAccessibleInterface* MonthViewWidget::accessible_child(int index) {
    if (auto it = accessible_.find(index); it != accessible_.end())
        return QAccessible::accessibleInterface(it->second);
    auto* element = new ElementAccessible(this, index);
    accessible_.emplace(index, QAccessible::registerAccessibleInterface(element));
    return element;
}

void MonthViewWidget::forget_accessible() {
    for (const auto& [index, id] : accessible_)
        QAccessible::deleteAccessibleInterface(id);
    accessible_.clear();
}

void MonthViewWidget::resizeEvent(QResizeEvent*) {
    relayout();
}

void MonthViewWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

// Paints back to front: background, header, then per week the cells with their day numbers and
// overflow lines, and the week's bars on top. target_at depends on this order.
void MonthViewWidget::paintEvent(QPaintEvent*) {
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    const auto role = [&](const char* name) { return kit::qcolor(theme.color(name)); };
    const QColor border = role("border");
    const QColor muted_text = role("muted.foreground");
    const QColor text = role("foreground");
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring the alignment a second time, since the side is chosen
    // here already.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    if (laid_out_ != size())
        relayout();
    QPainter p(this);
    p.fillRect(rect(), role("background"));
    if (layout_.weeks.empty())
        return;

    const QFont small = sized(font(), kit::Metrics::px(0.75), 400);
    const QFont semibold = sized(small, kit::Metrics::px(0.75), 600);
    const QFont bold = sized(small, kit::Metrics::px(0.75), 700);
    const QFontMetricsF small_metrics(small);
    const QFontMetricsF semibold_metrics(semibold);
    const QFontMetricsF bold_metrics(bold);

    // Header: seven weekday names, a line under them.
    const int header = header_height();
    p.setFont(small);
    p.setPen(muted_text);
    for (std::size_t c = 0; c < 7; ++c) {
        const QRect cell =
            mirrored(QRect(column_x_[c], 0, column_x_[c + 1] - column_x_[c], header - 1));
        if (c > 0)
            p.fillRect(mirrored(QRect(column_x_[c], 0, 1, header - 1)), border);
        const QRect inner = cell.adjusted(rem_px(0.5), rem_px(0.25), -rem_px(0.5), -rem_px(0.25));
        const QString label = QString::fromStdString(view_.weekday_label(c));
        p.drawText(inner, int(start | Qt::AlignVCenter),
                   small_metrics.elidedText(label, Qt::ElideRight, inner.width()));
    }
    p.fillRect(QRect(0, header - 1, width(), 1), border);

    const QRect body(0, header, width(), std::max(0, height() - header));
    const QColor outside = role("muted.background");
    const QColor hover = role("list.hover.background");
    const QColor badge = role("primary.background");
    const QColor badge_text = role("primary.foreground");
    const std::uint32_t shown_month = view_.month;

    for (std::size_t w = 0; w < layout_.weeks.size(); ++w) {
        const QRect row = row_rect(w).intersected(body);
        if (row.isEmpty())
            continue;
        // Each call replaces the previous clip, so a bar in the lowest visible lane cannot paint
        // into the next week, nor a tall row over the header.
        p.setClipRect(row);
        if (w > 0)
            p.fillRect(QRect(0, row_y_[w], width(), 1), border);

        for (std::size_t c = 0; c < 7; ++c) {
            const Date date = layout_.weeks[w].days[c];
            const std::size_t d = w * 7 + c;
            const QRect cell = day_rect(date);
            const bool in_month = date.month() == date::month{shown_month};
            if (!in_month)
                p.fillRect(cell, outside);
            if (view_.on_day_click && hovered_ == Target{Target::Kind::Day, d})
                p.fillRect(cell, hover);
            if (c > 0)
                p.fillRect(mirrored(QRect(column_x_[c], cell.top(), 1, cell.height())), border);

            // The day number's badge, in the top line after 0.25 rem.
            const QRect inner = cell.adjusted(c > 0 && !rtl ? 1 : 0, 0, c > 0 && rtl ? -1 : 0, 0);
            const bool is_today = date == view_.today;
            const QFont& badge_font = is_today ? bold : small;
            const QString& label = day_texts_[d];
            const QFontMetricsF& badge_metrics = is_today ? bold_metrics : small_metrics;
            const double label_width = badge_metrics.horizontalAdvance(label);
            const int badge_height = 20;
            const int room = std::max(0, inner.width() - 2 * rem_px(0.25));
            // At least as wide as high, at most the cell's room: if rem_px(0.375) is 6, a 7 px
            // label gives 19 and is raised to 20, while a 13.2 px label gives 14 + 12 = 26.
            const int badge_width = std::min(
                room, std::max(badge_height, int(std::ceil(label_width)) + 2 * rem_px(0.375)));
            QRect pill(inner.left() + rem_px(0.25), inner.top() + (top_line - badge_height) / 2,
                       badge_width, badge_height);
            if (rtl)
                pill.moveRight(inner.right() - rem_px(0.25));
            if (is_today) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(badge);
                p.drawRoundedRect(QRectF(pill), badge_height / 2.0, badge_height / 2.0);
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            p.setFont(badge_font);
            p.setPen(is_today ? badge_text : (in_month ? text : muted_text));
            // The label is measured already: only a cell too narrow for it shapes it again.
            const int label_room = pill.width() - 2 * rem_px(0.375);
            p.drawText(pill.adjusted(rem_px(0.375), 0, -rem_px(0.375), 0), Qt::AlignCenter,
                       label_width <= label_room
                           ? label
                           : badge_metrics.elidedText(label, Qt::ElideRight, label_room));

            if (const QRect more = more_rect(date); !more.isEmpty()) {
                const QRect line = more.adjusted(rem_px(0.5), 0, -rem_px(0.5), 0);
                p.setFont(semibold);
                p.setPen(muted_text);
                p.drawText(
                    line, int(start | Qt::AlignVCenter),
                    semibold_metrics.elidedText(more_texts_[d], Qt::ElideRight, line.width()));
            }
        }

        // Bars above the cells, later ones above earlier ones.
        p.setFont(small);
        for (std::size_t b = week_bars_[w]; b < week_bars_[w + 1]; ++b) {
            const QRect block = bar_rect(b);
            if (block.isEmpty())
                continue;
            const dg::PlacedBar& bar = layout_.bars[b];
            const MonthItem& item = view_.items[bar.item];
            const QColor& colour = item.color;
            QColor fill = colour;
            // Scales the item's own alpha, and faded wins over emphasized: an opaque colour
            // becomes 0.14, 0.34 or 0.22, a half-transparent plain one 0.11.
            fill.setAlphaF(float(colour.alphaF() * (item.faded        ? 0.14
                                                    : item.emphasized ? 0.34
                                                                      : 0.22)));
            const qreal radius = kit::Metrics::px(0.25);
            const qreal start_radius = bar.starts_here ? radius : 0;
            const qreal end_radius = bar.ends_here ? radius : 0;
            // Corner radii go clockwise from the top left, so right to left moves the start pair
            // to the right side. A bar continued from or into another week stays square on that
            // end.
            const QPainterPath shape =
                rtl ? rounded(QRectF(block), end_radius, start_radius, start_radius, end_radius)
                    : rounded(QRectF(block), start_radius, end_radius, end_radius, start_radius);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(shape, fill);
            int lead = rem_px(0.375);
            if (bar.starts_here) {
                // The border's start corners follow the block's: same edge, same radius.
                QRectF strip(block.left(), block.top(), start_border, block.height());
                if (rtl)
                    strip.moveLeft(block.left() + block.width() - start_border);
                p.fillPath(rtl ? rounded(strip, 0, start_radius, start_radius, 0)
                               : rounded(strip, start_radius, 0, 0, start_radius),
                           colour);
                lead += start_border;
            }
            p.setRenderHint(QPainter::Antialiasing, false);
            const QRect content =
                block.adjusted(rtl ? rem_px(0.375) : lead, 0, rtl ? -lead : -rem_px(0.375), 0);
            QRect title = content;
            // The lock takes the start of the content and the title gives up its 12 px plus the
            // gap, on the side where reading begins.
            if (bar_private_[b]) {
                QRect lock(content.left(), content.top() + (content.height() - lock_size) / 2,
                           lock_size, lock_size);
                if (rtl)
                    lock.moveRight(content.right());
                painting::paint_lock(p, QRectF(lock), text);
                const int used = lock_size + rem_px(0.25);
                title.adjust(rtl ? 0 : used, 0, rtl ? -used : 0, 0);
            }
            p.setPen(text);
            p.drawText(title, int(start | Qt::AlignVCenter),
                       small_metrics.elidedText(bar_titles_[b], Qt::ElideRight,
                                                std::max(0, title.width())));
        }
    }
}

// The cursor is set before the equality test because set_view clears hovered_: a pointer then over
// nothing compares equal, yet the hand left from the old record must still go away.
void MonthViewWidget::set_hovered(std::optional<Target> target) {
    const bool clickable = target && (target->kind == Target::Kind::Bar || view_.on_day_click);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (target == hovered_)
        return;
    // Only day cells change look under the pointer, and only when days can be clicked, so moves
    // between bars cost no repaint.
    const bool repaint = view_.on_day_click && ((hovered_ && hovered_->kind == Target::Kind::Day) ||
                                                (target && target->kind == Target::Kind::Day));
    hovered_ = target;
    if (repaint)
        update();
}

void MonthViewWidget::mouseMoveEvent(QMouseEvent* event) {
    set_hovered(target_at(event->position()));
}

void MonthViewWidget::leaveEvent(QEvent*) {
    set_hovered(std::nullopt);
}

// A left press only remembers its target; the click is reported on release. A right press on a bar
// opens the item's menu at once.
void MonthViewWidget::press(QMouseEvent* event, int count) {
    const std::optional<Target> target = target_at(event->position());
    if (event->button() == Qt::LeftButton) {
        pressed_ = target;
        press_count_ = count;
        return;
    }
    if (event->button() != Qt::RightButton || !target || target->kind != Target::Kind::Bar ||
        !view_.item_menu)
        return;
    // Copied first: the owner's builder may hand the widget a new record.
    const std::string id = view_.items[layout_.bars[target->index].item].id;
    const std::shared_ptr<const MonthView::ItemMenuFn> build = view_.item_menu;
    const std::string name = fmt::format("context-menu-{}", view_.id);
    const QPoint global = event->globalPosition().toPoint();
    // The builder is the owner's code and may destroy this widget, so members are used again only
    // once this pointer is found still set. A menu without entries opens no popup.
    QPointer<MonthViewWidget> alive(this);
    kit::Menu menu = (*build)(id, kit::Menu(window()));
    if (!alive || menu.entries().empty())
        return;
    kit::MenuPopup* popup = kit::popup_menu(menu, global, this);
    popup->setObjectName(QString::fromStdString(name));
}

void MonthViewWidget::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

// Qt sends press, release, double click, release, so a double click is reported first with count 1
// and then with count 2.
void MonthViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, 2);
}

void MonthViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<Target> pressed = std::exchange(pressed_, std::nullopt);
    // A press dragged onto another element clicks nothing.
    if (!pressed || pressed != target_at(event->position()))
        return;
    const ClickEvent click{press_count_, event->modifiers(), event->globalPosition(),
                           event->position(), event->button()};
    if (pressed->kind == Target::Kind::Bar) {
        if (view_.on_item_click) {
            const auto report = view_.on_item_click;
            const std::string id = view_.items[layout_.bars[pressed->index].item].id;
            (*report)(id, click);
        }
        return;
    }
    if (view_.on_day_click) {
        const auto report = view_.on_day_click;
        (*report)(layout_.weeks[pressed->index / 7].days[pressed->index % 7], click);
    }
}

// Accepting keeps the event from the parent, so one right click does not open two menus. Other
// places and keyboard requests are ignored here, and Qt passes them to the parent.
void MonthViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse menu opened at the right press already; only a bar's press does.
    const std::optional<Target> target = target_at(event->pos());
    if (event->reason() == QContextMenuEvent::Mouse && target &&
        target->kind == Target::Kind::Bar && view_.item_menu)
        event->accept();
    else
        event->ignore();
}

} // namespace scheduler::views::month_view
