/*
 * Turns tasks into display records and works out the list pane's heading. row_models walks the
 * groups, resolves the list of a task and calls TaskRowModel::build, which derives the visible
 * facts and the spoken label from the same values so that the two agree. Nothing here keeps state:
 * today's date, the lists and the date settings are passed in, and the records hold their own
 * copies of the texts.
 */
#include "ostrel_tasks_ui/task_row.hpp"

#include "ostrel_tasks_ui/format.hpp"
#include "ostrel_tasks_ui/texts.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <variant>

namespace ostrel_tasks_ui::task_row {

namespace {

using ostrel_caldav_tasks::TaskPriority;
using ostrel_caldav_tasks::TaskRecurrence;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;

// Compares the list's href. The pointer leads into `lists` and holds only as long as that vector
// is unchanged; null means no such list.
const TaskList* find_list(const std::vector<TaskList>& lists, std::string_view id) {
    const auto it = std::ranges::find(lists, id, &TaskList::href);
    return it == lists.end() ? nullptr : &*it;
}

std::string joined(const std::vector<std::string>& parts) {
    const std::string separator = tr("tasks-list-separator");
    std::string out;
    for (const std::string& part : parts) {
        // Tests the text so far, not the position: an empty first part brings no separator, but an
        // empty part in the middle leaves two in a row.
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

} // namespace

// A task due today is not overdue yet, and one without a due date or already completed never is.
bool is_overdue(const Task& task, Date today) {
    return !task.is_completed() && task.due && *task.due < today;
}

TaskRowModel TaskRowModel::build(const Task& task, std::optional<std::string_view> list_name,
                                 bool list_writable, Date today, const module::DateContext& dates) {
    TaskRowModel row;
    row.id = task.href;
    row.title = task.title;
    row.completed = task.is_completed();
    row.important = task.important;
    row.recurring = task.recurrence != TaskRecurrence::None;
    row.writable = list_writable;
    // Carries the enumerator's number over. The row view takes 1 as normal and anything above as
    // high, so the enumerators have to keep those values.
    row.priority = static_cast<std::uint8_t>(task.priority);

    // Decided once, since the wording of the date, its tone and the spoken form must all agree.
    const bool overdue = is_overdue(task, today);
    std::optional<std::string> due;
    if (task.due)
        due = format::due_text(*task.due, today, overdue, dates);
    const std::size_t done = static_cast<std::size_t>(
        std::ranges::count_if(task.steps, [](const auto& s) { return s.done; }));
    const ostrel_i18n::Args step_args = {{"done", texts::count_arg(done)},
                                         {"total", texts::count_arg(task.steps.size())}};

    // The meta line's order is list, due date, steps; facts that do not apply are left out and
    // leave no gap.
    if (list_name)
        row.meta.push_back({std::string(*list_name)});
    if (due) {
        // Copies the text because the spoken label below needs it again.
        MetaItem item{*due};
        if (overdue) {
            item.overdue = true;
            item.tone = MetaTone::Danger;
            item.weight = 600;
        }
        row.meta.push_back(std::move(item));
    }
    if (!task.steps.empty())
        row.meta.push_back({tr_args("tasks-list-steps", step_args)});

    // The states come before the title and the details after it, so a listener hears first whether
    // the task is completed or important.
    std::vector<std::string> spoken;
    if (row.completed)
        spoken.push_back(tr("tasks-list-completed"));
    if (row.important)
        spoken.push_back(tr("tasks-list-important"));
    spoken.push_back(task.title);
    if (list_name)
        spoken.emplace_back(*list_name);
    // The overdue text is spoken as it stands; any other date is put into a "due on" phrase.
    if (due)
        spoken.push_back(overdue ? *due : tr_args("tasks-list-due-on", {{"date", *due}}));
    if (!task.steps.empty())
        spoken.push_back(tr_args("tasks-list-steps-spoken", step_args));
    if (row.recurring)
        spoken.push_back(tr("tasks-list-recurring"));
    if (task.priority != TaskPriority::Normal)
        spoken.push_back(tr_args(
            "tasks-list-priority-hint",
            {{"priority", tr(task.priority == TaskPriority::Low ? "tasks-list-priority-low"
                                                                : "tasks-list-priority-high")}}));
    row.spoken = joined(spoken);
    return row;
}

std::unordered_map<std::string, TaskRowModel>
row_models(const std::vector<list_pane::TaskGroup>& groups, const module::NavSelection& nav,
           std::string_view search, const std::vector<TaskList>& lists, Date today,
           const module::DateContext& dates) {
    // Rows name their list only where several lists can meet. A search of blanks alone does not
    // count, so in a single list's view it leaves the names out.
    const bool several_lists =
        !ostrel_core::text::trim(search).empty() || std::holds_alternative<module::nav::View>(nav);
    std::unordered_map<std::string, TaskRowModel> rows;
    for (const list_pane::TaskGroup& group : groups) {
        for (const Task& task : group.tasks) {
            const TaskList* list = find_list(lists, task.list);
            std::optional<std::string_view> name;
            if (list && several_lists)
                name = list->name;
            // The list is null-checked before its flag is read. Should a task id turn up twice,
            // the later one replaces the earlier.
            rows.insert_or_assign(
                task.href, TaskRowModel::build(task, name, list && list->writable, today, dates));
        }
    }
    return rows;
}

std::string list_title(std::string_view search, const module::NavSelection& nav,
                       const std::vector<TaskList>& lists) {
    if (const std::string_view text = ostrel_core::text::trim(search); !text.empty())
        return tr_args("tasks-list-search-title", {{"text", std::string(text)}});
    if (const auto* view = std::get_if<module::nav::View>(&nav))
        return tr(module::view_title_key(view->view));
    // The view case has returned above, so the selection holds a list here; std::get would throw
    // otherwise.
    const TaskList* list = find_list(lists, std::get<module::nav::List>(nav).id);
    return list ? list->name : std::string();
}

} // namespace ostrel_tasks_ui::task_row
