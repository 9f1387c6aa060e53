#pragma once

// The small month calendar: a title, a header with the week column and seven weekday columns,
// then one row per week of the month grid. It marks today, shades a range, shows chosen days in
// bold and reports a clicked day. The owner rebuilds the record on each render and keeps the
// navigation; the widget paints what it is handed.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <scheduler/labels.hpp>
#include <scheduler/month_grid.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <utility>
#include <vector>

namespace scheduler::views::mini_month {

using labels::Date;
using labels::SchedulerLabels;
using month::Week;

struct MiniMonth {
    using SelectFn = std::function<void(Date)>;
    using WeekNumberFn = std::function<std::uint32_t(const Week&)>;
    using MarkedFn = std::function<bool(Date)>;

    SchedulerLabels labels = SchedulerLabels::english();
    std::shared_ptr<const SelectFn> on_select;
    std::shared_ptr<const WeekNumberFn> week_number;
    std::shared_ptr<const MarkedFn> marked; // none: no day is bold
    std::string id;
    std::int32_t year = 1970;
    std::uint32_t month = 1;
    std::optional<Date> today;
    std::optional<std::pair<Date, Date>> highlight; // inclusive; reversed marks nothing
    std::uint8_t first_weekday = 0;                 // Monday 0 … Sunday 6

    static MiniMonth create(std::string id, std::int32_t year, std::uint32_t month);
    MiniMonth with_labels(SchedulerLabels set) &&;
    MiniMonth with_week_number(WeekNumberFn fn) &&;
    MiniMonth with_select(SelectFn fn) &&;

    // "{month name} {year}"; the name is empty outside 1 … 12.
    std::string title() const;
    // The number shown in a week's row: the owner's function when given, else the ISO week.
    std::uint32_t week_label(const Week& week) const;
    bool is_marked(Date date) const { return marked && (*marked)(date); }
    bool in_highlight(Date date) const;
    // The element id of a day cell: "{id}-2026-03-01".
    std::string day_id(Date date) const;
};

// The cell size and the title's height are fixed by the record, so the owner can place the
// widget before it paints.
class MiniMonthView final : public QWidget {
public:
    static constexpr int cell_width = 28;
    static constexpr int cell_height = 24;

    explicit MiniMonthView(QWidget* parent = nullptr);

    void set_month(MiniMonth month);
    const MiniMonth& month() const { return month_; }
    const std::vector<Week>& weeks() const { return weeks_; }

    // Logical rectangle of a day's cell; empty when the date is not in the grid.
    QRect day_rect(Date date) const;
    // The day under a logical point, if any.
    std::optional<Date> day_at(QPoint point) const;
    int title_height() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Column 0 is the week column; it sits at the trailing side in right to left.
    QRect cell_rect(int row, int column) const;

    MiniMonth month_;
    std::vector<Week> weeks_;
    std::optional<Date> hovered_;
    std::optional<Date> pressed_;
    ui_kit::Subscription theme_;
};

} // namespace scheduler::views::mini_month
