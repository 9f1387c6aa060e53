#pragma once

// The calendar's month view: a header with the weekday names, then one row per week of the month
// grid, each row seven day cells with the day number and the appointments as bars laid out in
// lanes, and per day an overflow line ("+2") for what found no lane. The owner fills the record
// on every render; the widget paints it, keeps nothing between records but the pointer's hover,
// and reports clicks, presses and menus through the record's callbacks.
//
// Geometry is in logical pixels, mirrored in right to left: lanes are 24 px, the first lies under
// the day-number line, rows are at least 72 px and share the height left under the header.

#include <QAccessible>
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <scheduler/labels.hpp>
#include <scheduler/lane_layout.hpp>
#include <scheduler/month_grid.hpp>
#include <scheduler/pointer.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <unordered_map>
#include <vector>

namespace scheduler::views::month_view {

using labels::Date;
using month::Week;

// An appointment or occurrence, timed or all-day, from its first to its last day.
struct MonthItem {
    QColor color;
    std::string id; // the owner's key: element ids, `private_ids`
    std::string title;
    Date start;
    Date end;                // inclusive; before `start` it counts as `start`
    bool emphasized = false; // stronger fill; the upper lane among equal bars
    bool faded = false;      // weakest fill

    bool operator==(const MonthItem&) const = default;
};

using scheduler::ClickEvent;

struct MonthView {
    using DayLabelFn = std::function<std::string(Date)>;
    // What assistive technology reads of a day cell: its full date, and whether it is today.
    using DayNameFn = std::function<std::string(Date, bool today)>;
    using MoreLabelFn = std::function<std::string(std::uint64_t count)>;
    using DayClickFn = std::function<void(Date, const ClickEvent&)>;
    using ItemClickFn = std::function<void(std::string_view id, const ClickEvent&)>;
    // Fills the context menu of a bar and hands it back.
    using ItemMenuFn =
        std::function<ui_kit::widgets::Menu(std::string_view id, ui_kit::widgets::Menu)>;

    std::string id; // prefix of the element ids
    std::int32_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t first_weekday = 0; // of the first column, Monday 0 … Sunday 6
    Date today{};
    std::array<std::string, 7> weekday_labels; // Monday first
    std::vector<MonthItem> items;
    std::uint64_t max_lanes = 0;
    std::vector<std::string> private_ids; // shown with a lock icon
    // The owner's current day; when it moves to another day while the view has the focus,
    // assistive technology is told the focus went to its cell.
    std::optional<Date> focus_date;
    // Required; `create` sets them. Without one a cell shows the day of the month and an
    // overflow line "+n".
    std::shared_ptr<const DayLabelFn> day_label;
    std::shared_ptr<const MoreLabelFn> more_label;
    std::shared_ptr<const DayNameFn> day_name;      // none: the day label
    std::shared_ptr<const DayClickFn> on_day_click; // none: cells neither hover nor click
    std::shared_ptr<const ItemClickFn> on_item_click;
    std::shared_ptr<const ItemMenuFn> item_menu;

    static MonthView create(std::string id, std::int32_t year, std::uint32_t month,
                            DayLabelFn day_label, MoreLabelFn more_label);
    MonthView with_day_click(DayClickFn fn) &&;
    MonthView with_item_click(ItemClickFn fn) &&;
    MonthView with_item_menu(ItemMenuFn fn) &&;
    MonthView with_day_name(DayNameFn fn) &&;

    // The text of column `column` (0..6): weekday_labels[(column + first_weekday) mod 7].
    const std::string& weekday_label(std::size_t column) const;
    std::string day_id(Date date) const;                                 // "{id}-day-2024-06-03"
    std::string bar_id(std::uint64_t week, std::string_view item) const; // "{id}-bar-1-{item}"
};

// What one render lays out: the grid's weeks and the bars and overflow counts of its items.
struct MonthLayout {
    std::vector<Week> weeks;                       // empty for a month that is not one
    std::vector<layout::day_grid::PlacedBar> bars; // week by week
    std::vector<std::uint64_t> overflow;           // per grid day
};

MonthLayout lay_out(const MonthView& view);

class MonthViewWidget final : public QWidget {
public:
    static constexpr int lane_height = 24;
    static constexpr int min_row_height = 72;

    explicit MonthViewWidget(QWidget* parent = nullptr);
    ~MonthViewWidget() override;

    void set_view(MonthView view);
    const MonthView& view() const { return view_; }
    const MonthLayout& layout() const { return layout_; }

    int header_height() const;
    // Logical rectangles as painted now (mirrored in right to left); empty when there is none.
    QRect row_rect(std::size_t week) const;
    QRect day_rect(Date date) const;
    // The bar's block: its frame less the gap to the neighbouring bars.
    QRect bar_rect(std::size_t bar) const;
    // The overflow line of a day, when it has one.
    QRect more_rect(Date date) const;
    // The element under a point: a bar's or a day cell's id, topmost first. Overflow lines and
    // what the rows clip away are not hit.
    std::optional<std::string> hit_test(QPointF point) const;
    QRect element_rect(std::string_view id) const;

    // What assistive technology reads: the bars, by title, then the day cells.
    int accessible_count() const;
    QString accessible_name(int index) const;
    QRect accessible_rect(int index) const; // logical, in the view
    QAccessibleInterface* accessible_child(int index);
    QAccessibleInterface* accessible_day(Date date);
    // The open action of a bar's accessible element: a click on it.
    void open_bar(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The element under the pointer: a bar (its index in the layout) or a grid day.
    struct Target {
        enum class Kind : std::uint8_t { Bar, Day } kind = Kind::Day;
        std::size_t index = 0;
        bool operator==(const Target&) const = default;
    };

    // Column and row edges for the current size; a hidden widget is resized without an event.
    void relayout() const;
    QRect mirrored(QRect r) const;
    std::optional<Target> target_at(QPointF point) const;
    void set_hovered(std::optional<Target> target);
    void forget_accessible();
    // Focus is in the view or in the container that takes it for the view.
    bool focus_is_here() const;
    void press(QMouseEvent* event, int count);

    MonthView view_;
    MonthLayout layout_;
    std::vector<std::string> bar_ids_;
    std::vector<QString> bar_titles_;
    std::vector<bool> bar_private_;
    std::vector<std::size_t> week_bars_; // weeks + 1: where each week's bars begin
    std::vector<QString> day_texts_;     // per grid day
    std::vector<QString> day_names_;     // per grid day, for assistive technology
    std::optional<Date> focused_;        // the focus date the last record told
    std::vector<QString> more_texts_;    // per grid day; empty without overflow
    mutable std::vector<int> column_x_;  // 8 edges, left to right before mirroring
    mutable std::vector<int> row_y_;     // weeks + 1 edges
    mutable QSize laid_out_;
    std::optional<Target> hovered_;
    std::optional<Target> pressed_;
    int press_count_ = 1;
    std::unordered_map<int, QAccessible::Id> accessible_;
    ui_kit::Subscription theme_;
};

} // namespace scheduler::views::month_view
