/*
 * Builds the ribbon's command groups afresh from the module's state on each call. One read of the
 * module and one `selected_task` result settle the labels, icons and disabled states, while the
 * handlers hold a weak reference and act later, inside an update of the module. The drop-downs are
 * filled by the shared menu builders, and their ticks come from snapshots taken here, so they show
 * the state at the time of this call until the groups are built again.
 */
#include "ostrel_tasks_ui/ribbon.hpp"

#include "ostrel_tasks_ui/menus.hpp"

#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_tasks_ui::ribbon {
namespace {

using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::ClickHandler;
using ostrel_ui::ribbon::MenuBuilder;
using ostrel_ui::ribbon::RibbonCommand;

std::string tr(std::string_view key) {
    return ostrel_i18n::tr(key);
}

RibbonCommand command(const char* id, AppIcon icon, std::string_view label,
                      std::string_view tip = {}) {
    RibbonCommand c(ui_kit::ElementId(id), icon, tr(label));
    // Without a tip no tooltip is set and no empty key is looked up; the due, priority and move
    // drop-downs rely on this.
    if (!tip.empty())
        c.with_tooltip(tr(tip));
    return c;
}

template <class F> ClickHandler on_module(module::ModuleRef ref, F fn) {
    // The widget argument is there because ClickHandler's signature has it; the action needs only
    // the module.
    return [ref = std::move(ref), fn = std::move(fn)](QWidget*) {
        if (const auto h = ref.upgrade())
            h->update([&](module::TasksModule& m, module::TasksModule::Ctx& ctx) { fn(m, ctx); });
    };
}

// A disabled command gets no handler at all. `c` is changed in place and returned by reference, so
// callers pass a named command, which is then copied into its group.
RibbonCommand& acting(RibbonCommand& c, ClickHandler handler, bool disabled) {
    if (disabled)
        return c.with_disabled();
    return c.with_on_click(std::move(handler));
}

// A drop-down: its menu while enabled, else a bare caret.
RibbonCommand& menu_or_caret(RibbonCommand& c, MenuBuilder menu, bool disabled) {
    if (disabled)
        return c.with_dropdown().with_disabled();
    return c.with_menu(std::move(menu));
}

} // namespace

std::vector<RibbonGroup> ribbon_groups(const ui_kit::Handle<module::TasksModule>& handle) {
    const module::TasksModule& m = handle.read();
    const module::ModuleRef ref = handle.downgrade();
    const module::SelectedTask sel = module::selected_task(m);
    // `editable` is false without a selected task, so `locked` covers the empty selection too.
    const bool locked = !sel.editable;
    const bool completed = sel.task && sel.task->is_completed();
    const bool important = sel.task && sel.task->important;
    std::vector<RibbonGroup> groups;

    {
        RibbonCommand c = command("tasks-new", AppIcon::Plus, "tasks-ribbon-new-task",
                                  "tasks-ribbon-new-task-tip");
        // Adding a task needs no selection, so this command is never disabled.
        groups.push_back({acting(
            c, on_module(ref, [](auto& mod, auto& ctx) { mod.focus_quick_add(ctx); }), false)});
    }

    {
        RibbonGroup g;
        RibbonCommand complete =
            completed ? command("tasks-complete", AppIcon::CircleCheckFilled, "tasks-ribbon-reopen",
                                "tasks-ribbon-reopen-tip")
                      : command("tasks-complete", AppIcon::CircleCheck, "tasks-ribbon-complete",
                                "tasks-ribbon-complete-tip");
        // Stays empty without a task, as there is no href to capture. That is harmless, because
        // `locked` is then true and `acting` drops the handler. With a task, the command acts on
        // the one its label was chosen for, even if the selection changes before the click.
        ClickHandler toggle;
        if (sel.task) {
            toggle = on_module(ref, [id = sel.task->href](auto& mod, auto& ctx) {
                mod.toggle_completed(id, ctx);
            });
        }
        g.push_back(acting(complete, std::move(toggle), locked));

        RibbonCommand del = command("tasks-delete", AppIcon::Trash, "tasks-details-delete",
                                    "tasks-details-delete-tip");
        g.push_back(
            acting(del, on_module(ref, [](auto& mod, auto& ctx) { mod.confirm_delete_task(ctx); }),
                   locked));

        RibbonCommand star =
            command("tasks-important", important ? AppIcon::StarFilled : AppIcon::Star,
                    "tasks-ribbon-important", "tasks-ribbon-important-tip");
        star.with_selected(important);
        g.push_back(acting(
            star, on_module(ref, [](auto& mod, auto& ctx) { mod.toggle_important(ctx); }), locked));
        groups.push_back(std::move(g));
    }

    {
        RibbonGroup g;
        RibbonCommand due = command("tasks-due", AppIcon::CalendarDue, "tasks-ribbon-due");
        g.push_back(menu_or_caret(
            due, [ref](ui_kit::widgets::Menu& menu) { task_row::due_menu(ref, menu); }, locked));

        RibbonCommand priority = command("tasks-priority", AppIcon::Flag, "tasks-ribbon-priority");
        // The priority starts out empty, meaning that nothing is ticked, and is filled in only
        // when there is a task to read it from.
        task_row::PrioritySnapshot prio{ref, {}};
        if (sel.task)
            prio.priority = sel.task->priority;
        g.push_back(menu_or_caret(
            priority, [prio](ui_kit::widgets::Menu& menu) { task_row::priority_menu(prio, menu); },
            locked));

        RibbonCommand move = command("tasks-move", AppIcon::FolderMove, "tasks-ribbon-move");
        // The test is on the targets instead of `locked`: they are empty for a locked task, and
        // also when an editable task has nowhere to go, where the menu would open without entries.
        g.push_back(menu_or_caret(
            move,
            [snapshot = task_row::MoveSnapshot{ref, sel.targets}](ui_kit::widgets::Menu& menu) {
                task_row::move_menu(snapshot, menu);
            },
            sel.targets.empty()));
        groups.push_back(std::move(g));
    }

    {
        RibbonGroup g;
        RibbonCommand sort = command("tasks-sort", AppIcon::ArrowsSort, "tasks-ribbon-sort",
                                     "tasks-sort-button-tip");
        // Sorting and the completed switch concern the whole list, so both stay enabled whatever
        // is selected.
        g.push_back(menu_or_caret(
            sort,
            [snapshot = task_row::sort_snapshot(ref, m)](ui_kit::widgets::Menu& menu) {
                task_row::sort_menu(snapshot, menu);
            },
            false));

        RibbonCommand shown =
            command("tasks-show-completed", m.show_completed() ? AppIcon::Eye : AppIcon::EyeOff,
                    "tasks-ribbon-show-completed", "tasks-ribbon-show-completed-tip");
        // Icon and selected state are read from the same flag and must change together.
        shown.with_selected(m.show_completed());
        g.push_back(acting(
            shown, on_module(ref, [](auto& mod, auto& ctx) { mod.toggle_show_completed(ctx); }),
            false));
        groups.push_back(std::move(g));
    }
    return groups;
}

} // namespace ostrel_tasks_ui::ribbon
