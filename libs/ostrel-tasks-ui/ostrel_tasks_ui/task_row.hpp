#pragma once

// The display record of one task row, made once per list refresh so that painting a row reads
// only its record: the title, the short facts under it, the label spoken for assistive
// technology and the flags that choose icons and states. And the heading of the list pane.

#include "ostrel_tasks_ui/list_pane.hpp"
#include "ostrel_tasks_ui/module.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel_tasks_ui::task_row {

using ostrel_caldav_tasks::Date;
using ostrel_caldav_tasks::Task;
using ostrel_caldav_tasks::TaskList;

// How a fact of the meta line is drawn: an overdue date in the theme's danger colour at
// weight 600, everything else in the meta line's own colour and weight.
enum class MetaTone : std::uint8_t { Normal, Danger };

struct MetaItem {
    std::string text;
    bool overdue = false;
    MetaTone tone = MetaTone::Normal;
    std::uint16_t weight = 400;
    friend bool operator==(const MetaItem&, const MetaItem&) = default;
};

struct TaskRowModel {
    std::string id;
    std::string title;
    std::vector<MetaItem> meta;
    std::string spoken;
    bool completed = false;
    bool important = false;
    bool recurring = false;
    bool writable = false;
    std::uint8_t priority = 1; // 0 low, 1 normal, 2 high
    friend bool operator==(const TaskRowModel&, const TaskRowModel&) = default;

    // `list_name` is given only where rows of several lists meet (a smart view or a search).
    static TaskRowModel build(const Task& task, std::optional<std::string_view> list_name,
                              bool list_writable, Date today, const module::DateContext& dates);
};

// Open, with a due date before today.
bool is_overdue(const Task& task, Date today);

// The models of every task of the groups, by task id. A task's list is looked up in `lists`:
// found, the row is as writable as the list and names it outside a single list's view; not
// found, the row is read-only and names no list.
std::unordered_map<std::string, TaskRowModel>
row_models(const std::vector<list_pane::TaskGroup>& groups, const module::NavSelection& nav,
           std::string_view search, const std::vector<TaskList>& lists, Date today,
           const module::DateContext& dates);

// The list pane's heading: the search while the search text trims to something, else the
// smart view's name, else the chosen list's name ("" when the list is gone).
std::string list_title(std::string_view search, const module::NavSelection& nav,
                       const std::vector<TaskList>& lists);

} // namespace ostrel_tasks_ui::task_row
