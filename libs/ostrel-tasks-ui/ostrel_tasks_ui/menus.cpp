/*
 * Fills menus from the module's state and turns each choice into a call on the module.
 * `selected_task` gathers the selected task, whether it may be edited and where it may move; the
 * context menu here and the ribbon both build on it. What ticks and labels need is read before or
 * while a menu is built, in several cases through a snapshot struct, whereas `on_module` wraps
 * each action so that it runs later, inside an update of the module. The context menu reuses the
 * due and move builders as its submenus.
 */
#include "ostrel_tasks_ui/menus.hpp"

#include "ostrel_tasks_ui/list_pane.hpp"

#include <algorithm>
#include <array>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_tasks_ui {
namespace {

using ostrel_caldav_tasks::TaskList;
using ostrel_caldav_tasks::TaskPriority;
using ostrel_caldav_tasks::TaskRecurrence;
using ui_kit::widgets::Menu;
using ui_kit::widgets::MenuItem;
namespace time = ostrel_calendar_model::time;

std::string tr(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// A handler that runs `fn` in an update of the module, if it still exists.
template <class F> std::function<void()> on_module(module::ModuleRef ref, F fn) {
    // The closure owns both the weak reference and `fn`, because it runs after this call has
    // returned. Its call operator is const, so `fn` must be callable as const: a lambda marked
    // mutable would not compile here.
    return [ref = std::move(ref), fn = std::move(fn)] {
        if (const auto h = ref.upgrade())
            h->update([&](module::TasksModule& m, module::TasksModule::Ctx& ctx) { fn(m, ctx); });
    };
}

// The edit is fixed when the menu is built, the task is not: no id is handed over, so the module
// settles which task is meant when the entry is chosen.
std::function<void()> edit_selected(module::ModuleRef ref, commands::TaskEdit edit) {
    return on_module(std::move(ref),
                     [edit = std::move(edit)](auto& m, auto& ctx) { m.edit_selected(edit, ctx); });
}

} // namespace

namespace module {

SelectedTask selected_task(const TasksModule& module) {
    SelectedTask out;
    if (!module.selected())
        return out;
    // The selection can name a task the store no longer has; `out` then goes back without a task
    // and not editable, just as with no selection.
    out.task = module.store().task(*module.selected());
    if (!out.task)
        return out;
    const auto& lists = module.lists();
    const auto list = std::find_if(lists.begin(), lists.end(),
                                   [&](const TaskList& l) { return l.href == out.task->list; });
    // The test against end() has to come first: a task whose list is not among the module's lists
    // leaves nothing to dereference, and it counts as not editable.
    out.editable = list != lists.end() && list->writable;
    // Targets are worked out for an editable task alone, so a caller may test `targets.empty()`
    // without looking at `editable` as well.
    if (out.editable)
        out.targets = commands::move_targets(module.store(), *out.task);
    return out;
}

void recurrence_menu(const ModuleRef& module, TaskRecurrence current, Menu& menu) {
    static constexpr std::array<std::pair<TaskRecurrence, std::string_view>, 5> choices = {{
        {TaskRecurrence::None, "tasks-details-recurrence-none"},
        {TaskRecurrence::Daily, "tasks-details-recurrence-daily"},
        {TaskRecurrence::Weekdays, "tasks-details-recurrence-weekdays"},
        {TaskRecurrence::Weekly, "tasks-details-recurrence-weekly"},
        {TaskRecurrence::Monthly, "tasks-details-recurrence-monthly"},
    }};
    for (const auto& [recurrence, key] : choices) {
        menu.item(
            MenuItem(tr(key), edit_selected(module, commands::edit::SetRecurrence{recurrence}))
                .with_checked(recurrence == current));
    }
}

} // namespace module

namespace details {

std::optional<Date> quick_due_date(QuickDue which, Date today, const module::DateContext& dates) {
    switch (which) {
    case QuickDue::Today:
        return today;
    case QuickDue::Tomorrow:
        return time::add_days(today, 1);
    case QuickDue::NextWeek: {
        // Next week is the next calendar week, not seven days from today. With weeks starting on
        // Monday, a Wednesday goes back to its Monday and then seven days on to the following
        // Monday; for a Sunday the result is the very next day.
        const auto start = time::add_days(list_pane::week_start(today, dates.first_weekday), 7);
        if (!start)
            return std::nullopt;
        for (int i = 0; i < 7; ++i) {
            const auto day = time::add_days(*start, i);
            const auto monday_based = day ? time::weekday(*day) : std::nullopt;
            // The weekday counts from 0 for Monday but the working days from 1, hence the + 1.
            // With Tuesday to Friday worked and `start` a Monday, i = 0 looks up 1 and fails, i =
            // 1 looks up 2 and returns the Tuesday. A day past the last date has no weekday and is
            // passed over.
            if (monday_based && dates.working_days.contains(*monday_based + 1))
                return day;
        }
        // Reached when none of the seven days is both representable and a working day, for
        // instance with an empty set of working days.
        return start;
    }
    case QuickDue::None:
        return std::nullopt;
    }
    // Only a value outside the enumeration gets here, as each case above returns.
    return std::nullopt;
}

} // namespace details

namespace task_row {

SortSnapshot sort_snapshot(const ModuleRef& ref, const module::TasksModule& module) {
    // The values follow the field order of SortSnapshot. The last two are both bool, so swapping
    // them would still compile and exchange the two ticks.
    return {ref, module.sort(), module.group_flat(), module.show_completed()};
}

void priority_menu(const PrioritySnapshot& snapshot, Menu& menu) {
    static constexpr std::array<std::pair<TaskPriority, std::string_view>, 3> choices = {{
        {TaskPriority::High, "tasks-list-priority-high"},
        {TaskPriority::Normal, "tasks-list-priority-normal"},
        {TaskPriority::Low, "tasks-list-priority-low"},
    }};
    for (const auto& [priority, key] : choices) {
        // An empty `priority` compares unequal to each choice, which leaves all three unticked.
        menu.item(
            MenuItem(tr(key), edit_selected(snapshot.module, commands::edit::SetPriority{priority}))
                .with_checked(snapshot.priority == priority));
    }
}

void due_menu(const ModuleRef& module, Menu& menu) {
    using details::QuickDue;
    static constexpr std::array<std::pair<QuickDue, std::string_view>, 4> choices = {{
        {QuickDue::Today, "tasks-details-due-today"},
        {QuickDue::Tomorrow, "tasks-details-due-tomorrow"},
        {QuickDue::NextWeek, "tasks-details-due-next-week"},
        {QuickDue::None, "tasks-details-due-none"},
    }};
    for (const auto& [which, key] : choices) {
        if (which == QuickDue::None)
            menu.separator();
        // The date is taken when chosen, so a menu left open over midnight still means today.
        menu.item(MenuItem(tr(key), on_module(module, [which](auto& m, auto& ctx) {
                               m.edit_selected(commands::edit::DueDate{details::quick_due_date(
                                                   which, m.today(), m.dates())},
                                               ctx);
                           })));
    }
}

void move_menu(const MoveSnapshot& snapshot, Menu& menu) {
    for (const commands::MoveTarget& target : snapshot.targets) {
        // The name is shown as it stands, not looked up as a translation key. The id is copied
        // into the handler, which therefore needs neither the snapshot nor its targets later on.
        menu.item(
            MenuItem(target.name, on_module(snapshot.module, [id = target.id](auto& m, auto& ctx) {
                         m.move_selected(id, ctx);
                     })));
    }
}

void sort_menu(const SortSnapshot& snapshot, Menu& menu) {
    using module::SortOrder;
    static constexpr std::array<std::pair<SortOrder, std::string_view>, 4> orders = {{
        {SortOrder::Due, "tasks-sort-by-due"},
        {SortOrder::Priority, "tasks-sort-by-priority"},
        {SortOrder::Title, "tasks-sort-by-title"},
        {SortOrder::Created, "tasks-sort-by-created"},
    }};
    for (const auto& [order, key] : orders) {
        menu.item(
            MenuItem(tr(key), on_module(snapshot.module,
                                        [order](auto& m, auto& ctx) { m.set_sort(order, ctx); }))
                .with_checked(snapshot.sort == order));
    }
    menu.separator();
    // The entry is worded the other way round from the flag behind it: `group_flat` false means
    // grouped, so the tick is the negation. The handler asks the module to toggle and passes on
    // nothing from the snapshot.
    menu.item(
        MenuItem(tr("tasks-sort-group-by-due"),
                 on_module(snapshot.module, [](auto& m, auto& ctx) { m.toggle_group_by_due(ctx); }))
            .with_checked(!snapshot.group_flat));
    menu.item(MenuItem(tr("tasks-sort-show-completed"),
                       on_module(snapshot.module,
                                 [](auto& m, auto& ctx) { m.toggle_show_completed(ctx); }))
                  .with_checked(snapshot.show_completed));
}

} // namespace task_row

namespace sidebar {

void list_menu(const ui_kit::Handle<module::TasksModule>& handle, Menu& menu) {
    const module::TasksModule& m = handle.read();
    // A search counts as having no chosen list, which leaves the menu empty. The pointer serves
    // only while the entries are built; no handler captures it.
    const TaskList* list = m.searching() ? nullptr : m.chosen_list();
    if (!list)
        return;
    const module::ModuleRef ref = handle.downgrade();
    menu.item(MenuItem(tr("tasks-list-rename"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.start_rename_list(ctx); }))
                  .with_disabled(!list->writable));
    // Deleting asks for more than renaming: a writable default list can be renamed, but its role
    // is not Own, so its delete entry is disabled.
    menu.item(MenuItem(tr("tasks-list-delete"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.confirm_delete_list(ctx); }))
                  .with_disabled(!list->writable ||
                                 list_pane::role_of(*list) != list_pane::ListRole::Own));
}

} // namespace sidebar

namespace list_pane {

void list_context_menu(const ui_kit::Handle<module::TasksModule>& handle, Menu& menu) {
    const module::SelectedTask sel = module::selected_task(handle.read());
    if (!sel.task) {
        menu.item(MenuItem(tr("tasks-list-menu-nothing-selected")).with_disabled());
        return;
    }
    const module::ModuleRef ref = handle.downgrade();
    const bool locked = !sel.editable;
    // This handler carries the id of the task the label was chosen for, so it acts on that task
    // even if the selection moves while the menu is open. The important and delete entries below
    // pass no id and leave the task to the module.
    menu.item(
        MenuItem(tr(sel.task->is_completed() ? "tasks-ribbon-reopen" : "tasks-ribbon-complete"),
                 on_module(ref, [id = sel.task->href](auto& m,
                                                      auto& ctx) { m.toggle_completed(id, ctx); }))
            .with_disabled(locked));
    menu.item(MenuItem(tr("tasks-ribbon-important"),
                       on_module(ref, [](auto& m, auto& ctx) { m.toggle_important(ctx); }))
                  .with_checked(sel.task->important)
                  .with_disabled(locked));
    // The submenu is left out for a locked task, while the plain commands stay visible but
    // disabled.
    if (sel.editable)
        menu.submenu(tr("tasks-ribbon-due"), [ref](Menu& sub) { task_row::due_menu(ref, sub); });
    // No test of `editable` is needed, since a locked task has no targets. The targets are copied
    // into the builder so that it does not depend on the local `sel`.
    if (!sel.targets.empty()) {
        menu.submenu(tr("tasks-ribbon-move"),
                     [snapshot = task_row::MoveSnapshot{ref, sel.targets}](Menu& sub) {
                         task_row::move_menu(snapshot, sub);
                     });
    }
    menu.separator();
    menu.item(MenuItem(tr("tasks-details-delete"),
                       on_module(ref, [](auto& m, auto& ctx) { m.confirm_delete_task(ctx); }))
                  .with_disabled(locked));
}

} // namespace list_pane

} // namespace ostrel_tasks_ui
