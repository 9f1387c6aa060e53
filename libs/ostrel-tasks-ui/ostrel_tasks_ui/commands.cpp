/*
 * Turns what the user does to tasks into calls on the task store, with at most one write for each
 * command. An edit is a read, a change in memory and a save: edit_task() fetches the task, apply()
 * changes the copy without touching the store, and the whole record goes back. add_task() fills a
 * draft from the selected list or view and relies on default_target() when a view names no list.
 */
#include "ostrel_tasks_ui/commands.hpp"

#include "ostrel_tasks_ui/list_pane.hpp"

#include <algorithm>

namespace ostrel_tasks_ui::commands {

namespace {

using Kind = StoreError::Kind;

// Merges the lambdas' call operators into one overload set for std::visit. An edit type added to
// the variant without a lambda here fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };

std::unexpected<StoreError> fail(Kind kind) {
    return std::unexpected(StoreError{kind, {}});
}

// Multiplies before it divides, as 1 / 3 would be 0 in integers: one of three steps done gives 100
// / 3 = 33. The result is at most 100 and fits the 8 bits.
void recount_progress(Task& task) {
    if (task.is_completed())
        return;
    const auto done = std::ranges::count_if(task.steps, [](const auto& s) { return s.done; });
    task.progress =
        task.steps.empty()
            ? 0
            : static_cast<std::uint8_t>(static_cast<std::size_t>(done) * 100 / task.steps.size());
}

} // namespace

Task apply(Task task, const TaskEdit& edit) {
    std::visit(Overloaded{
                   [&](const edit::Title& e) { task.title = e.text; },
                   [&](const edit::Note& e) { task.note = e.text; },
                   [&](const edit::DueDate& e) {
                       // With a start on the 12th, a due date on the 10th pulls the start back to
                       // the 10th; a start on the 8th stays.
                       task.due = e.date;
                       if (e.date && task.start && *task.start > *e.date)
                           task.start = e.date;
                   },
                   [&](const edit::Reminder& e) { task.reminder = e.at; },
                   [&](const edit::SetPriority& e) { task.priority = e.priority; },
                   [&](const edit::SetImportant& e) { task.important = e.important; },
                   [&](const edit::SetRecurrence& e) { task.recurrence = e.recurrence; },
                   [&](const edit::Categories& e) { task.categories = e.names; },
                   [&](const edit::AddStep& e) {
                       // A new step is open, so progress can fall: one of one done is 100, and one
                       // of two is 50.
                       task.steps.push_back({e.title, false});
                       recount_progress(task);
                   },
                   [&](const edit::ToggleStep& e) {
                       // Leaves just this lambda; apply() still returns the task as it was.
                       if (e.index >= task.steps.size())
                           return;
                       task.steps[e.index].done = !task.steps[e.index].done;
                       recount_progress(task);
                   },
                   [&](const edit::RemoveStep& e) {
                       if (e.index >= task.steps.size())
                           return;
                       // Removing an open step can raise progress, from 50 to 100 with one of two
                       // done; removing the last step gives 0.
                       task.steps.erase(task.steps.begin() + static_cast<std::ptrdiff_t>(e.index));
                       recount_progress(task);
                   },
               },
               edit);
    return task;
}

StoreResult<void> edit_task(const TaskStore& store, std::string_view task_id,
                            const TaskEdit& edit) {
    auto task = store.task(task_id);
    if (!task)
        return fail(Kind::UnknownTask);
    return store.update_task(apply(std::move(*task), edit));
}

// The stored state decides the direction, not the caller. Success has two forms: an empty
// optional, or the href of the next occurrence.
StoreResult<std::optional<std::string>> toggle_completed(const TaskStore& store,
                                                         std::string_view task_id, Instant now,
                                                         Date today,
                                                         const WorkingDays& working_days) {
    const auto task = store.task(task_id);
    if (!task)
        return fail(Kind::UnknownTask);
    if (task->is_completed()) {
        if (auto reopened = store.reopen_task(task_id); !reopened)
            return std::unexpected(reopened.error());
        return std::optional<std::string>{};
    }
    return store.complete_task(task_id, now, today, working_days);
}

// Two passes, so that a writable default wins wherever it stands in the order. With a read-only
// default followed by two writable lists, the first of those two is taken.
std::optional<std::string> default_target(const std::vector<TaskList>& lists) {
    for (const TaskList& l : lists)
        if (list_pane::role_of(l) == list_pane::ListRole::Default && l.writable)
            return l.href;
    for (const TaskList& l : lists)
        if (l.writable)
            return l.href;
    return std::nullopt;
}

StoreResult<std::string> add_task(const TaskStore& store, const module::NavSelection& nav,
                                  std::string_view title, Instant now, Date today) {
    ostrel_caldav_tasks::TaskDraft draft;
    draft.title = std::string(title);
    if (const auto* list = std::get_if<module::nav::List>(&nav)) {
        // Whether the chosen list is writable is not checked here; create_task() gives the answer.
        draft.list = list->id;
    } else {
        auto target = default_target(store.lists());
        if (!target)
            return fail(Kind::ReadOnlyList);
        draft.list = std::move(*target);
        // std::get throws if the selection is neither a list nor a view, so a new kind of
        // selection needs a branch of its own.
        switch (std::get<module::nav::View>(nav).view) {
        case module::SmartView::MyDay:
        case module::SmartView::Planned:
            draft.due = today;
            break;
        case module::SmartView::Important:
            draft.important = true;
            break;
        case module::SmartView::All:
        case module::SmartView::Completed:
            break;
        }
    }
    return store.create_task(draft, now);
}

std::vector<MoveTarget> move_targets(const TaskStore& store, const Task& task) {
    // Kept in a local because `own` is an iterator into it.
    const std::vector<TaskList> lists = store.lists();
    const auto own = std::ranges::find(lists, task.list, &TaskList::href);
    // A move takes the task out of its own list, so a read-only source offers no targets, even if
    // other lists are writable.
    if (own == lists.end() || !own->writable)
        return {};
    std::vector<MoveTarget> out;
    for (const TaskList& l : lists)
        if (l.writable && l.href != task.list)
            out.push_back({l.href, l.name});
    return out;
}

} // namespace ostrel_tasks_ui::commands
