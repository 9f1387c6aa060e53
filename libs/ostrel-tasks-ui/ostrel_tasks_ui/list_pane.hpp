#pragma once

// What the task list shows: the tasks a smart view, a list or a search selects, the open ones
// ordered and grouped by due date, the completed ones after them, the counts of the sidebar
// and the status line. Pure functions over the task store's records; dates are civil dates in
// the display zone, and `today` is always the module's.

#include "ostrel_tasks_ui/module.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostrel_caldav_tasks/fold.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_tasks_ui::list_pane {

using module::NavSelection;
using module::SmartView;
using module::SortOrder;
using ostrel_caldav_tasks::Date;
using ostrel_caldav_tasks::Task;
using ostrel_caldav_tasks::TaskList;
using ostrel_caldav_tasks::store::TaskStore;

// The store's search folds with the same key, so a title found is a title ordered alike.
using ostrel_caldav_tasks::fold::folded_contains;
using ostrel_caldav_tasks::fold::title_key;

enum class GroupKind : std::uint8_t {
    Overdue,
    Today,
    Tomorrow,
    ThisWeek,
    NextWeek,
    Later,
    NoDate,
    All,
    Completed
};

// "overdue", "today", "tomorrow", "this-week", "next-week", "later", "no-date", "all",
// "completed".
std::string_view group_id(GroupKind kind);
// "tasks-list-bucket-overdue" … "tasks-list-group-all", "tasks-list-group-completed".
std::string_view group_title_key(GroupKind kind);

// A shown task: the store's own, shared instead of copied, so that a keystroke copies no task.
// It reads as the task it holds; two are equal when their tasks are.
class ShownTask {
public:
    ShownTask(ostrel_caldav_tasks::store::SharedTask task) : task_(std::move(task)) {}
    // A task of one's own, as when a task is kept in its row.
    ShownTask(Task task);

    const Task& operator*() const { return task_->task; }
    const Task* operator->() const { return &task_->task; }
    operator const Task&() const { return task_->task; }

    friend bool operator==(const ShownTask& a, const ShownTask& b) {
        return a.task_ == b.task_ || a.task_->task == b.task_->task;
    }

private:
    ostrel_caldav_tasks::store::SharedTask task_;
};

struct TaskGroup {
    GroupKind kind = GroupKind::All;
    std::vector<ShownTask> tasks; // in display order
    friend bool operator==(const TaskGroup&, const TaskGroup&) = default;
};

// A list's place in the sidebar. The store has no roles: its first list is the default list,
// a list the user cannot write to is shared with them, every other is their own.
enum class ListRole : std::uint8_t { Default, Own, Shared };
ListRole role_of(const TaskList& list);

struct ViewCount {
    SmartView view = SmartView::MyDay;
    std::size_t count = 0;
    friend bool operator==(const ViewCount&, const ViewCount&) = default;
};

struct ListCount {
    TaskList list;
    ListRole role = ListRole::Own;
    std::size_t count = 0; // open tasks
    friend bool operator==(const ListCount&, const ListCount&) = default;
};

struct NavModel {
    std::array<ViewCount, 5> views; // in the order of module::smart_views
    std::vector<ListCount> own;     // the default list and the own lists, in the store's order
    std::vector<ListCount> shared;
    friend bool operator==(const NavModel&, const NavModel&) = default;
};

// The non-empty groups in their kinds' order. A search that trims to something selects from
// every list; otherwise the smart view or the list does. The completed group comes when
// `show_completed` is set, or always in the Completed view outside a search.
std::vector<TaskGroup> visible_groups(const TaskStore& store, const NavSelection& nav,
                                      std::string_view search, bool group_flat, bool show_completed,
                                      SortOrder order, Date today, std::uint8_t first_weekday);

// My Day: due today or earlier while open, due exactly today once completed.
bool matches_view(SmartView view, const Task& task, Date today);

// Overdue … NoDate by the due date against today and the week that holds today, the days it
// compares with worked out once for a whole list.
class DueBuckets {
public:
    DueBuckets(Date today, std::uint8_t first_weekday);
    GroupKind of(std::optional<Date> due) const;

private:
    Date today_;
    std::optional<Date> tomorrow_; // none on the last date
    Date next_week_;
    Date after_;
};

// The first day of the week (first weekday 1 Monday … 7 Sunday) that holds `date`; `date`
// itself when that day lies before the first representable date.
Date week_start(Date date, std::uint8_t first_weekday);

NavModel nav_model(const TaskStore& store, Date today);

// "… open · … completed" under the list.
std::string status_text(std::size_t open, std::size_t completed);
// The same for the visible groups: the completed group counts as completed, the rest as open.
std::string status_text(const std::vector<TaskGroup>& groups);

} // namespace ostrel_tasks_ui::list_pane
