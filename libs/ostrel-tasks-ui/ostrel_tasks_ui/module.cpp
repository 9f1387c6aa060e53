/*
 * Maps each smart view to two fixed strings, its element id and its translation key. Both
 * functions return views of string literals, so the results stay valid for the whole run.
 */
#include "ostrel_tasks_ui/module.hpp"

namespace ostrel_tasks_ui::module {

std::string_view view_id(SmartView view) {
    switch (view) {
    case SmartView::MyDay:
        return "my-day";
    case SmartView::Important:
        return "important";
    case SmartView::Planned:
        return "planned";
    case SmartView::All:
        return "all";
    case SmartView::Completed:
        return "completed";
    }
    // Reached only by a value outside the enumeration, which is then treated as My Day.
    return "my-day";
}

std::string_view view_title_key(SmartView view) {
    switch (view) {
    case SmartView::MyDay:
        return "tasks-nav-view-my-day";
    case SmartView::Important:
        return "tasks-nav-view-important";
    case SmartView::Planned:
        return "tasks-nav-view-planned";
    case SmartView::All:
        return "tasks-nav-view-all";
    case SmartView::Completed:
        return "tasks-nav-view-completed";
    }
    return "tasks-nav-view-my-day";
}

} // namespace ostrel_tasks_ui::module
