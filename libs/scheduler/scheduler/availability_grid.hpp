#pragma once

// The free and busy times of several people over one day: a column with one row per person and,
// beside it, a horizontally scrolling timeline of 24 hours with hour lines and labels, shading
// outside working hours, each person's busy blocks, the proposed meeting span and clickable
// time slots. The owner fills an `AvailabilityGrid` record on every render; the view paints it
// and keeps nothing of its own but the pointer's hover. The scroll position is the owner's,
// through the record's scroll handle.
//
// Geometry in logical pixels: the timeline is 24 × `hour_width` wide, a 24 px header strip and
// one 32 px band per row high; right to left mirrors it, midnight at the right.
//
// The people column is a Tab stop: Up, Down, Home and End move its cursor row, which assistive
// technology hears as the focused and selected person.

#include <QAccessible>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <scheduler/pointer.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <utility>
#include <vector>

namespace scheduler::views::availability_grid {

using ostrel_core::SharedString;
using scheduler::ClickEvent;

// Any value but Solid and Light draws as Outline.
enum class BlockStyle : std::uint8_t { Solid = 0, Light = 1, Outline = 2 };

struct AvailabilityBlock {
    SharedString label;
    QColor color;
    std::int32_t start = 0; // minutes of the shown day; outside it clipped
    std::int32_t end = 0;   // exclusive
    BlockStyle style = BlockStyle::Solid;
};

struct AvailabilityRow {
    SharedString name;
    SharedString subtitle;
    bool strong_subtitle = false;     // bold instead of muted
    std::optional<SharedString> note; // a dashed strip across the row repeating it
    std::vector<AvailabilityBlock> blocks;
};

// A span of minutes, end exclusive.
using Span = std::pair<std::int32_t, std::int32_t>;

struct AvailabilityGrid {
    using HourLabelFn = std::function<SharedString(int hour)>;
    using SlotClickFn = std::function<void(std::int32_t minute, const ClickEvent&)>;

    static constexpr double header_height = 24;
    static constexpr double row_height = 32;

    std::string id; // prefix of the element ids
    std::vector<AvailabilityRow> rows;
    std::int32_t work_start = 8 * 60;
    std::int32_t work_end = 17 * 60;
    bool day_off = false;                          // the whole day is shaded
    std::shared_ptr<const HourLabelFn> hour_label; // none: the plain decimal hour
    std::optional<ui_kit::widgets::ScrollHandle> scroll_handle;
    std::shared_ptr<const SlotClickFn> on_slot_click; // none: no slots
    std::optional<Span> proposal;
    float hour_width = 72;
    float name_width = 192;
    std::int32_t slot_minutes = 30; // below 1 counts as 1

    static AvailabilityGrid create(std::string id);

    // The timeline's size: 24 × `hour_width` (0 for a width that is no length) by
    // 24 + 32 × rows, both within Qt's widget size limit.
    double timeline_width() const;
    double timeline_height() const;
    // The people column's width, within the same limits.
    double column_width() const;
    // Distance of a minute from the timeline's start edge.
    double x_of(double minute) const;

    QString hour_text(int hour) const;
    // The slots, [k × s, (k + 1) × s) clipped to the day; none without `on_slot_click`.
    std::vector<Span> slot_spans() const;
    std::int32_t slot_length() const;

    std::string scroll_id() const;
    std::string slot_id(std::int32_t start) const;
};

// The part of [start, end) inside the day, or none when nothing is left.
std::optional<Span> clip_to_day(std::int32_t start, std::int32_t end);

// Wraps a callback for a record field: `grid.on_slot_click = share<SlotClickFn>(...)`.
template <class Fn, class F> std::shared_ptr<const Fn> share(F&& f) {
    return std::make_shared<const Fn>(std::forward<F>(f));
}

// The keys of the people column, bound in the key context "AvailabilityGrid".
struct MoveUp {
    static constexpr std::string_view name = "availability_grid::MoveUp";
};
struct MoveDown {
    static constexpr std::string_view name = "availability_grid::MoveDown";
};
struct MoveFirst {
    static constexpr std::string_view name = "availability_grid::MoveFirst";
};
struct MoveLast {
    static constexpr std::string_view name = "availability_grid::MoveLast";
};
inline constexpr std::string_view key_context = "AvailabilityGrid";

// Registers the four actions and their keys, once per application.
void bind_keys(ui_kit::App& app);

class AvailabilityGridView;

// A painted widget whose parts assistive technology reads: one child each, with the part's
// visible text as its name.
class PaintedParts : public QWidget {
public:
    explicit PaintedParts(QAccessible::Role part_role);
    ~PaintedParts() override;

    virtual std::size_t part_count() const = 0;
    virtual QString part_name(std::size_t part) const = 0;
    virtual QString part_description(std::size_t part) const = 0;
    virtual QRectF part_rect(std::size_t part) const = 0;
    // The keyboard's part, read as selected, and as focused while the widget has the focus.
    virtual std::optional<std::size_t> cursor_part() const { return std::nullopt; }
    // Parts that can be the cursor offer assistive technology to make them so.
    virtual bool part_selectable(std::size_t part) const {
        (void)part;
        return false;
    }
    virtual void select_part(std::size_t part) { (void)part; }
    QAccessible::Role part_role() const { return part_role_; }
    QAccessibleInterface* accessible_part(std::size_t part);

protected:
    // The parts are new: interfaces handed out before are dropped and readers told.
    void parts_changed();

private:
    QAccessible::Role part_role_;
    std::vector<QAccessible::Id> accessible_;
};

// The timeline: one painted widget whose hit test names the slots. Its accessible parts are the
// drawn blocks.
class AvailabilityTimeline final : public PaintedParts {
public:
    explicit AvailabilityTimeline(AvailabilityGridView& view);

    std::size_t part_count() const override { return drawn_.size(); }
    QString part_name(std::size_t part) const override;
    QString part_description(std::size_t part) const override;
    QRectF part_rect(std::size_t part) const override;

    // The widget rectangle of a span of minutes drawn over [top, top + height), mirrored in
    // right to left; empty when nothing of it lies in the day.
    QRectF span_rect(std::int32_t start, std::int32_t end, double top, double height) const;
    // Where block `index` of row `row` is drawn; empty when it is not.
    QRectF block_rect(std::size_t row, std::size_t index) const;
    QRectF note_rect(std::size_t row) const;
    // The proposal's span over the full height; empty when none is drawn.
    QRectF proposal_rect() const;
    std::optional<std::string> element_at(QPointF point) const;
    QRectF element_rect(std::string_view id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class AvailabilityGridView;
    std::optional<std::size_t> slot_at(QPointF point) const;
    QRectF slot_rect(std::size_t slot) const;
    void set_hover(std::optional<std::size_t> slot);
    void press(QMouseEvent* event, int click_count);
    void paint_block(QPainter& p, const AvailabilityBlock& block, const QRectF& frame) const;
    void paint_note(QPainter& p, const SharedString& note, const QRectF& strip) const;

    AvailabilityGridView& view_;
    std::vector<Span> slots_;
    std::vector<std::pair<std::size_t, std::size_t>> drawn_; // row, block
    std::optional<std::size_t> hovered_;
    std::optional<std::size_t> pressed_;
    int press_count_ = 1;
};

// The people column: an empty header cell, then a name and a subtitle per row; each row an
// accessible list item named by the person and the subtitle, the row's state. The keys move a
// cursor row, ringed while the keyboard is in use.
class AvailabilityPeople final : public PaintedParts {
public:
    explicit AvailabilityPeople(AvailabilityGridView& view);

    std::size_t part_count() const override;
    QString part_name(std::size_t part) const override;
    QString part_description(std::size_t part) const override;
    QRectF part_rect(std::size_t part) const override { return row_rect(part); }
    std::optional<std::size_t> cursor_part() const override { return cursor_; }
    bool part_selectable(std::size_t part) const override { return part < part_count(); }
    void select_part(std::size_t part) override;

    // A row's cell, its separating line included at the top.
    QRectF row_rect(std::size_t row) const;
    std::optional<std::size_t> cursor() const { return cursor_; }
    // Moves the cursor to `row` (clamped to the rows), telling a listening assistive technology.
    void move_cursor(std::size_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class AvailabilityGridView;
    // The rows are new: the cursor stays on its index while there is such a row, and is told
    // again when what it names is not `before`.
    void rows_changed(const std::optional<QString>& before);
    std::optional<QString> cursor_name() const;
    void tell_focus();
    bool ring_shown();

    AvailabilityGridView& view_;
    std::optional<std::size_t> cursor_;
};

class AvailabilityGridView final : public QWidget {
public:
    explicit AvailabilityGridView(QWidget* parent = nullptr);
    ~AvailabilityGridView() override;

    void set_grid(AvailabilityGrid grid);
    const AvailabilityGrid& grid() const { return grid_; }

    AvailabilityPeople* people() const { return people_; }
    QScrollArea* scroll_area() const { return scroll_; }
    AvailabilityTimeline* timeline() const { return timeline_; }

    // The element under a point of the view, and an element's rectangle in view coordinates
    // (empty when it is not shown).
    std::optional<std::string> element_at(QPointF point) const;
    QRectF element_rect(std::string_view id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Inner;
    class Border;
    void fit_height();
    void scrolled(int value);
    void apply_scroll();

    AvailabilityGrid grid_;
    Inner* inner_;
    Border* border_;
    AvailabilityPeople* people_;
    QScrollArea* scroll_;
    AvailabilityTimeline* timeline_;
    ui_kit::Subscription theme_;
};

} // namespace scheduler::views::availability_grid
