#pragma once

// The calendar page's side bar "calendar-sidebar": two mini months for navigation, the days
// holding appointments in bold and the visible days shaded, then the user's own calendars and,
// when there are any, the shared ones, each with its colour, a check box that shows or hides it
// and a lock when it is read-only. It keeps no state of its own: every sync rebuilds it from the
// module and the source, fetching the occurrences behind the marks each time.

#include "ostrel_calendar_ui/format.hpp"
#include "ostrel_calendar_ui/module.hpp"

#include <QColor>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <scheduler/mini_month.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace ui_kit::widgets {
class Icon;
}
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_calendar_ui::sidebar {

namespace model = ostrel_calendar_model;
using model::time::Date;
using scheduler::views::mini_month::MiniMonth;

// Every date from each occurrence's start date through its last covered date. With `within`
// (first, end exclusive) only dates of that range are kept, so an occurrence spanning years
// costs no more than the range.
std::set<Date> covered_dates(const std::vector<model::recurrence::Occurrence>& occurrences,
                             const std::optional<std::pair<Date, Date>>& within = std::nullopt);

// [m1 − 7 days, m1 + 70 days): the six-week grids of both mini months. A bound beyond the
// supported years is m1 itself.
std::pair<Date, Date> marks_range(const Date& first_day_of_month);

enum class Section : std::uint8_t { Mine, Shared };

struct CalendarRow {
    std::size_t position = 0; // in the source's list, both sections together
    std::string calendar_id;
    std::string name;
    QColor color;
    bool visible = false;
    bool writable = false;
    Section section = Section::Mine;

    bool operator==(const CalendarRow&) const = default;
};

// The user's own calendars (the identity's address equals the owner's, ASCII case folded), then
// the others, each section in the source's order.
std::vector<CalendarRow> calendar_rows(const std::vector<model::calendar::Calendar>& calendars,
                                       const model::event::CalendarUser& identity);

// "calendar-mini-0" and "calendar-mini-1": the months of `texts::sidebar_months`, shading the
// anchor's month in the month view and the visible days in every other view, `marked` in bold.
std::array<MiniMonth, 2> mini_months(ViewKind view, const Date& anchor, const Date& today,
                                     const WeekConfig& week, std::set<Date> marked,
                                     std::shared_ptr<const MiniMonth::SelectFn> on_select);

// A day clicked in a mini month becomes the anchor; the view stays. A date the calendar cannot
// hold is ignored.
void select_date(module::CalendarModule& module, const scheduler::labels::Date& date,
                 module::CalendarModule::Ctx& ctx);

class SidebarView final : public QWidget {
public:
    explicit SidebarView(const ui_kit::Handle<module::CalendarModule>& module,
                         QWidget* parent = nullptr);
    ~SidebarView() override;

    // Rebuilds from the module's state; the page calls it on every change of the module. Rows
    // are kept while the calendar list keeps its shape, so a click keeps its focus.
    void sync();

    scheduler::views::mini_month::MiniMonthView* mini_month(std::size_t index) const {
        return minis_.at(index);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct RowWidgets {
        QWidget* row = nullptr;
        QWidget* bar = nullptr;
        QCheckBox* check = nullptr;
        ui_kit::widgets::Icon* lock = nullptr;
    };
    // What decides whether the row widgets can be kept.
    struct Shape {
        std::string id;
        Section section = Section::Mine;
        bool writable = false;
        bool operator==(const Shape&) const = default;
    };

    void rebuild_rows(const std::vector<CalendarRow>& rows);
    void update_row(const RowWidgets& widgets, const CalendarRow& row);

    ui_kit::Handle<module::CalendarModule> module_;
    std::shared_ptr<const MiniMonth::SelectFn> on_select_;
    std::array<scheduler::views::mini_month::MiniMonthView*, 2> minis_{};
    ostrel_ui::text_line::TextLine* mine_heading_ = nullptr;
    ostrel_ui::text_line::TextLine* shared_heading_ = nullptr;
    QWidget* mine_rows_ = nullptr;
    QWidget* shared_rows_ = nullptr;
    QWidget* shared_section_ = nullptr;
    std::vector<Shape> shape_;
    std::vector<RowWidgets> rows_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_calendar_ui::sidebar
