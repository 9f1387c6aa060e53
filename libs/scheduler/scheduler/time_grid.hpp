#pragma once

// The day and week grid of the calendar: a header row with the day labels, a row of all-day
// chips, and a scrolling body of 24 hours with an hour gutter, in which each day's timed
// appointments are drawn as blocks placed by the overlap layout. The owner fills a `TimeGrid`
// record on every render and hands it to the view; selection, the drag preview, the current
// time and the scroll position are the owner's and come back through the record. Every user
// action leaves through the record's callbacks as plain values.

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QScrollArea>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <scheduler/overlap_layout.hpp>
#include <scheduler/pointer.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scheduler::views::time_grid {

using ostrel_core::SharedString;

using scheduler::ClickEvent;

// A timed appointment (or occurrence) inside one day, minutes from the start of that day.
struct TimedItem {
    SharedString id; // the owner's key: element ids, lock marks and callbacks name the item by it
    SharedString title;
    std::optional<SharedString> detail; // a second, muted line
    std::optional<SharedString> when;   // its time as assistive technology reads it
    QColor color;
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool faded = false; // drawn with a weaker fill
};

struct AllDayItem {
    SharedString title;
    QColor color;
};

struct TimeGridDay {
    std::vector<TimedItem> timed;
    std::vector<AllDayItem> all_day;
    SharedString label;
    bool is_today = false;
    // Shorter forms of `label`, longest first, for a header row too narrow for the labels.
    std::vector<SharedString> short_labels;
    // What assistive technology reads of the day (its full date); none: `label`.
    std::optional<SharedString> spoken;
};

// A provisional appointment drawn dashed, where the owner's drag record places it. No minimum
// length applies.
struct PreviewBlock {
    SharedString title;
    std::optional<SharedString> detail;
    std::size_t day = 0;
    QColor color;
    std::int32_t start = 0;
    std::int32_t end = 0;
};

struct TimeGrid {
    using HeaderClickFn = std::function<void(std::size_t day, const ClickEvent&)>;
    using AllDayClickFn = std::function<void(std::size_t day, std::size_t item, const ClickEvent&)>;
    using SlotClickFn =
        std::function<void(std::size_t day, std::int32_t minute, const ClickEvent&)>;
    using EventClickFn = std::function<void(std::string_view id, const ClickEvent&)>;
    // The pressed block's column comes along: an appointment crossing midnight has blocks of one
    // id in two columns.
    using EventPressFn = std::function<void(std::size_t day, std::string_view id, bool resize)>;
    using DragOverFn = std::function<void(std::size_t day, std::int32_t minute)>;
    using DragEndFn = std::function<void(bool commit)>;
    using EventMenuFn = std::function<void(std::string_view id, ui_kit::widgets::Menu&)>;
    using SlotMenuFn =
        std::function<void(std::size_t day, std::int32_t minute, ui_kit::widgets::Menu&)>;
    using HourLabelFn = std::function<SharedString(int hour)>;

    std::string id; // prefix of every element id
    std::vector<TimeGridDay> days;
    float hour_height = 48;
    std::int32_t min_duration = 15;
    float gutter_width = 56;
    bool drag_zones = false; // the owner holds a drag record: quarter-hour drop zones are shown
    std::int32_t work_start = 8 * 60;
    std::int32_t work_end = 17 * 60;
    std::vector<std::size_t> off_days;
    std::optional<std::pair<std::size_t, std::int32_t>> selection; // day, slot start minute
    std::optional<std::int32_t> now_minute;
    std::vector<SharedString> private_ids;
    std::optional<PreviewBlock> preview_block;
    std::optional<ui_kit::widgets::ScrollHandle> scroll_handle;
    // The owner's current day; when it moves to another day while the grid has the focus,
    // assistive technology is told the focus went to that day.
    std::optional<std::size_t> focus_day;

    std::shared_ptr<const HeaderClickFn> on_header_click;
    std::shared_ptr<const AllDayClickFn> on_all_day_click;
    std::shared_ptr<const SlotClickFn> on_slot_click;
    std::shared_ptr<const EventClickFn> on_event_click;
    std::shared_ptr<const EventPressFn> on_event_press;
    std::shared_ptr<const DragOverFn> on_drag_over;
    std::shared_ptr<const DragEndFn> on_drag_end;
    std::shared_ptr<const EventMenuFn> event_menu;
    std::shared_ptr<const SlotMenuFn> slot_menu;
    std::shared_ptr<const HourLabelFn> hour_label_fn;

    static TimeGrid create(std::string id);
    // Selects the half-hour slot holding `minute` (rounded down, towards minus infinity).
    TimeGrid selected(std::size_t day, std::int32_t minute) &&;
    TimeGrid track_scroll(ui_kit::widgets::ScrollHandle handle) &&;
    TimeGrid preview(PreviewBlock block) &&;
    TimeGrid hour_label(HourLabelFn fn) &&;

    // The label of hour line 1 … 23: the owner's text, else "07:00".
    QString hour_text(int hour) const;
    bool is_off_day(std::size_t day) const;
    bool is_private(std::string_view item_id) const;
    // Drop zones take the pointer only while the owner asks for them and can hear them.
    bool zones_shown() const { return drag_zones && on_drag_over && on_drag_end; }

    std::string head_id(std::size_t day) const;
    std::string all_day_id(std::size_t day, std::size_t item) const;
    std::string slot_id(std::size_t day, std::size_t slot) const;
    std::string block_id(std::size_t day, std::string_view item_id) const;
    std::string zone_id(std::size_t day, std::size_t zone) const;
    std::string scroll_id() const;
};

// Wraps a callback for a `TimeGrid` field: `grid.on_slot_click = share<SlotClickFn>(...)`.
template <class Fn, class F> std::shared_ptr<const Fn> share(F&& f) {
    return std::make_shared<const Fn>(std::forward<F>(f));
}

// One laid-out block of the body, in body coordinates.
struct PlacedBlock {
    std::size_t day = 0;
    std::size_t item = 0; // position in the day's `timed`
    layout::time_grid::PlacedSpan span;
    QRectF frame;   // the block's cell, 1 px padding included
    std::string id; // element id
    QString title;  // also the block's accessible name
    bool locked = false;
    QPainterPath shape; // the rounded block drawn inside the frame
};

class TimeGridView;

// The scrolling part: gutter, day columns, blocks, preview, now line. One painted widget whose
// hit test names elements.
class TimeGridBody final : public QWidget {
public:
    explicit TimeGridBody(TimeGridView& view);
    ~TimeGridBody() override;

    const std::vector<PlacedBlock>& blocks() const { return blocks_; }
    QRectF column_rect(std::size_t day) const;
    QRectF gutter_rect() const;
    // Where the label of hour line 1 … 23 is painted: centred on its line, but never across the
    // visible top edge; empty when it is not painted there.
    QRectF hour_label_rect(int hour) const;
    QRectF slot_rect(std::size_t day, std::size_t slot) const;
    QRectF zone_rect(std::size_t day, std::size_t zone) const;
    // The preview's cell, empty when none is drawn.
    QRectF preview_rect() const;
    // The element under a body point, topmost first: drop zone, block, slot.
    std::optional<std::string> element_at(QPointF point) const;
    QRectF element_rect(std::string_view id) const;

    // What assistive technology reads: the day columns, the 24 hours of the gutter, then the
    // blocks (time and title, as buttons that open).
    std::size_t accessible_count() const;
    QAccessibleInterface* accessible_child(std::size_t index);
    QAccessibleInterface* accessible_day(std::size_t day);
    QAccessibleInterface* accessible_block(std::size_t index);
    QString accessible_name(std::size_t index) const;
    QAccessible::Role accessible_role(std::size_t index) const;
    QRectF accessible_rect(std::size_t index) const; // in the body
    // The open action of a block's accessible element: a click on it.
    void open_block(std::size_t index);
    const TimeGrid& view_grid() const;

    // Lays out every day's items once; the view calls it for each new record.
    void place();
    // Recomputes the blocks' rectangles for the current size.
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TimeGridView;
    struct Hit {
        enum class Kind { None, Zone, Block, Strip, Slot } kind = Kind::None;
        std::size_t day = 0;
        std::size_t index = 0; // zone, block (into blocks_) or slot
    };
    Hit hit(QPointF point) const;
    // Whether the pointer at a body point is over the visible part of the body.
    bool in_view(QPointF point) const;
    std::optional<std::size_t> day_at(double x) const;
    // The quarter hour under a body height, 0 … 95.
    std::size_t zone_at(double y) const;
    void press(QMouseEvent* event, int click_count);
    // A held drag near the top or bottom of the visible part scrolls the body that way.
    void follow_edge(QPointF at);
    void edge_tick();
    void stop_edge();
    void set_hover(std::optional<std::pair<std::size_t, std::size_t>> slot);
    void update_cursor(const Hit& hit);
    void paint_blocks(QPainter& p, const QRectF& dirty) const;
    // A block line's text elided to `width` in `font` and shaped, kept while the text, the width
    // and the font stay: a new record of the same week repaints without shaping again. What
    // `shaped` gives stays valid until the next `keep_shaped`, which lets go of stale lines.
    struct Shaped {
        QStaticText glyphs;
        double advance = 0;
    };
    const Shaped& shaped(const QFont& font, bool detail, std::string_view text, double width) const;
    void keep_shaped() const;
    void paint_preview(QPainter& p) const;

    void forget_accessible();

    TimeGridView& view_;
    std::vector<PlacedBlock> blocks_;
    std::vector<QAccessible::Id> accessible_;
    std::optional<std::pair<std::size_t, std::size_t>> hovered_slot_;
    // The press being followed: what it landed on and with which count.
    std::optional<Hit> pressed_;
    std::string pressed_block_; // element id of a pressed block
    int press_count_ = 1;
    // A press on a block with `on_event_press` given: its release ends through the drag path.
    bool dragging_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> last_zone_;
    // The scrolling of a drag at the edge: its step per tick, and the pointer in the viewport.
    QTimer* edge_timer_ = nullptr;
    int edge_step_ = 0;
    QPointF edge_pointer_;
    // The shaped block lines, for the body font they were made with; keyed by line kind, width
    // and text.
    mutable QFont shaped_for_;
    mutable std::unordered_map<std::string, Shaped> shaped_;
};

// The header and all-day rows above the body, sharing its day columns.
class TimeGridHead final : public QWidget {
public:
    explicit TimeGridHead(TimeGridView& view);

    int header_height() const;
    int all_day_height() const;
    QRectF head_rect(std::size_t day) const;
    QRectF chip_rect(std::size_t day, std::size_t item) const;
    // The form every header cell shows: the longest at which all of them fit, else the shortest.
    std::size_t label_level() const;
    // A header cell's text: its form at that level, elided only where even that does not fit.
    QString label_text(std::size_t day) const;
    // The room of a header cell's text and the font it is drawn in.
    QRectF label_rect(std::size_t day) const;
    QFont label_font(std::size_t day) const;
    std::optional<std::string> element_at(QPointF point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Hit {
        bool chip = false;
        std::size_t day = 0;
        std::size_t item = 0;
        bool operator==(const Hit&) const = default;
    };
    std::optional<Hit> hit(QPointF point) const;
    // `label_text` at a level already found.
    QString label_text_at(std::size_t day, std::size_t level) const;
    // A body column's horizontal extent in head coordinates.
    std::pair<double, double> column_span(std::size_t day) const;

    TimeGridView& view_;
    std::optional<Hit> hovered_;
    std::optional<Hit> pressed_;
    int press_count_ = 1;
};

class TimeGridView final : public QWidget {
public:
    explicit TimeGridView(QWidget* parent = nullptr);
    ~TimeGridView() override;

    // Shows a new record: lays out every day once and repaints.
    void set_grid(TimeGrid grid);
    const TimeGrid& grid() const { return grid_; }

    TimeGridHead* head() const { return head_; }
    QScrollArea* scroll_area() const { return scroll_; }
    TimeGridBody* body() const { return body_; }

    // The element under a point of the view, and an element's rectangle in view coordinates
    // (empty when it is not shown).
    std::optional<std::string> element_at(QPointF point) const;
    QRectF element_rect(std::string_view id) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scrolled(int value);
    void apply_scroll();
    // Focus is in the grid or in the container that takes it for the grid.
    bool focus_is_here() const;

    TimeGrid grid_;
    // The day the last record put the focus on, by what is read of it.
    std::optional<std::string> focused_day_;
    TimeGridHead* head_;
    QScrollArea* scroll_;
    TimeGridBody* body_;
    ui_kit::Subscription theme_;
};

} // namespace scheduler::views::time_grid
