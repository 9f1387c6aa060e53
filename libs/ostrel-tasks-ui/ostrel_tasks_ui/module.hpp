#pragma once

// The tasks module's own enumerations and the date context the shell hands it: what the
// sidebar can show, how the open tasks are ordered, and the format settings, working days,
// display zone and first weekday every date text of the module is made with.

#include <array>
#include <cstdint>
#include <ostrel_caldav_tasks/task.hpp>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_tasks_ui::module {

enum class SmartView : std::uint8_t { MyDay, Important, Planned, All, Completed };

// The sidebar's order.
inline constexpr std::array<SmartView, 5> smart_views = {SmartView::MyDay, SmartView::Important,
                                                         SmartView::Planned, SmartView::All,
                                                         SmartView::Completed};

// "my-day", "important", "planned", "all", "completed" (element ids).
std::string_view view_id(SmartView view);
// "tasks-nav-view-my-day" …
std::string_view view_title_key(SmartView view);

namespace nav {
struct View {
    SmartView view = SmartView::MyDay;
    friend bool operator==(const View&, const View&) = default;
};
struct List {
    std::string id; // the list's href
    friend bool operator==(const List&, const List&) = default;
};
} // namespace nav

// The one chosen sidebar entry: a smart view or a task list.
using NavSelection = std::variant<nav::View, nav::List>;

enum class SortOrder : std::uint8_t { Due, Priority, Title, Created };

struct DateContext {
    ostrel_i18n::FormatSettings formats;
    ostrel_caldav_tasks::WorkingDays working_days; // ISO weekdays, 1 Monday … 7 Sunday
    // The task store's zone: reminders, creation and completion are placed in it.
    ostrel_caldav_tasks::TimeZone time_zone = ostrel_caldav_tasks::TimeZone::utc();
    std::uint8_t first_weekday = 1; // 1 Monday … 7 Sunday
    friend bool operator==(const DateContext&, const DateContext&) = default;
};

} // namespace ostrel_tasks_ui::module
