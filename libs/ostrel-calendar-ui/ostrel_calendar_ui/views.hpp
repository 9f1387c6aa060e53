#pragma once

// The calendar page drawn from the module: the root "calendar-module" (key context
// "OstrelCalendar", the module's thirteen actions handled there) over the split "calendar-panes"
// of the side bar and the main area. The main area holds the header (the visible days' label,
// "calendar-header-today", "calendar-header-back", "calendar-header-forward"), the reminders
// panel and one view: the time grid "calendar-grid" for the day, work-week, week and
// next-seven-days views, or the month view "calendar-month". Both views are made once and kept,
// so the grid's scroll position and the focus survive every sync; the grid's scroll and the
// measured height of the view area belong to the page. Every click, press, drag and menu of
// the views goes to an operation of the module; the module's questions and notices show in
// the page's window.

#include "ostrel_calendar_ui/format.hpp"
#include "ostrel_calendar_ui/module.hpp"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <scheduler/month_view.hpp>
#include <scheduler/time_grid.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QStackedWidget;

namespace ui_kit::widgets {
class Button;
}
namespace ostrel_ui::split_panes {
class SplitPanes;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace ostrel_calendar_ui::sidebar {
class SidebarView;
}
namespace ostrel_calendar_ui::reminder_popup {
class RemindersPanel;
}

namespace ostrel_calendar_ui::views {

// Hours of the time grid for a measured view height: eleven hours fit, a multiple of 4 px, at
// least 36; 48 before anything was measured.
float hour_height(std::optional<std::int32_t> measured);
// Bar lanes per month row: six rows of 600 px hold one lane, of 1000 px four; one at least, and
// one when fewer than seven days are shown. Before a measurement the area counts as 572 px high.
std::uint64_t month_lanes(std::optional<std::int32_t> measured, std::size_t visible_days);

class CalendarView final : public ui_kit::widgets::View<module::CalendarModule> {
public:
    explicit CalendarView(const ui_kit::Handle<module::CalendarModule>& module,
                          QWidget* parent = nullptr);
    ~CalendarView() override;

    // Moves the keyboard focus into the shown view.
    void focus_list();

    ostrel_ui::split_panes::SplitPanes* panes() const { return panes_; }
    scheduler::views::time_grid::TimeGridView* grid() const { return grid_; }
    scheduler::views::month_view::MonthViewWidget* month() const { return month_; }
    // The area below the header whose height the views are measured by.
    QWidget* view_area() const;
    const ui_kit::widgets::ScrollHandle& scroll() const { return scroll_; }

protected:
    void sync() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* build_main();
    void bind_actions();
    void sync_header(const module::CalendarModule& m);
    void sync_grid(const module::CalendarModule& m);
    void sync_month(const module::CalendarModule& m);

    ostrel_ui::split_panes::SplitPanes* panes_ = nullptr;
    sidebar::SidebarView* sidebar_ = nullptr;
    reminder_popup::RemindersPanel* reminders_ = nullptr;
    ostrel_ui::text_line::TextLine* title_ = nullptr;
    ui_kit::widgets::Button* today_ = nullptr;
    ui_kit::widgets::Button* back_ = nullptr;
    ui_kit::widgets::Button* forward_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    scheduler::views::time_grid::TimeGridView* grid_ = nullptr;
    scheduler::views::month_view::MonthViewWidget* month_ = nullptr;
    ui_kit::widgets::ScrollHandle scroll_;
    std::optional<std::int32_t> measured_;
    // The first scroll to an hour before the working day happens once.
    bool scrolled_ = false;
    std::vector<ui_kit::Subscription> subscriptions_;
};

} // namespace ostrel_calendar_ui::views
