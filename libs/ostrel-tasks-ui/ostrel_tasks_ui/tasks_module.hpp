#pragma once

// The tasks module's entity: which smart view or list the sidebar shows, the search, the order
// and grouping options, the visible groups with their selection and the sidebar counts, the
// quick-add line, the list-name editing, and the handle of the task store. Every operation calls
// the store, reports a failure as an error notice and otherwise ends in one refresh of what is
// visible. Main thread only; the task source calls `reload_list` after each change the store
// reports, and the clock's tick moves `today` on with `set_today` and announces due reminders.
//
// What only the views can do (show a notice, open a confirmation dialog, move focus, bring the
// selected row into view, open every group) goes out as an event.

#include "ostrel_tasks_ui/commands.hpp"
#include "ostrel_tasks_ui/list_pane.hpp"
#include "ostrel_tasks_ui/module.hpp"
#include "ostrel_tasks_ui/reminders.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ostrel_tasks_ui::details {
struct DetailsForm;
}

namespace ostrel_tasks_ui::module {

using commands::TaskEdit;
using ostrel_caldav_tasks::Date;
using ostrel_caldav_tasks::Instant;
using ostrel_caldav_tasks::Task;
using ostrel_caldav_tasks::TaskList;
using ostrel_caldav_tasks::store::StoreError;
using ostrel_caldav_tasks::store::TaskStore;

// What a refresh does with the selection.
namespace selection {
struct Keep { // the selected task, if it is still visible
    friend bool operator==(const Keep&, const Keep&) = default;
};
struct Clear {
    friend bool operator==(const Clear&, const Clear&) = default;
};
struct Select { // that task, if it is visible
    std::string id;
    friend bool operator==(const Select&, const Select&) = default;
};
} // namespace selection
using SelectionRequest = std::variant<selection::Keep, selection::Clear, selection::Select>;

// Events for the views.
struct ErrorNotice {
    std::string text;
    friend bool operator==(const ErrorNotice&, const ErrorNotice&) = default;
};
struct ConfirmDeleteTask {
    std::string task_id;
    std::string text;
    friend bool operator==(const ConfirmDeleteTask&, const ConfirmDeleteTask&) = default;
};
struct ConfirmDeleteList {
    TaskList list;
    std::string text;
    friend bool operator==(const ConfirmDeleteList&, const ConfirmDeleteList&) = default;
};
enum class FocusTarget { List, QuickAdd, RenameInput };
struct FocusRequest {
    FocusTarget target = FocusTarget::List;
    friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
};
// Bring the selected row into view.
struct RevealSelected {
    friend bool operator==(const RevealSelected&, const RevealSelected&) = default;
};
// Expand every collapsed group.
struct ExpandGroups {
    friend bool operator==(const ExpandGroups&, const ExpandGroups&) = default;
};

// A task's reminder fell due: the desktop hub shows it as a notification.
struct ReminderDue {
    std::string task_id;
    std::string title;
    std::string due_text; // "" without a due date
    ostrel_caldav_tasks::CivilDateTime reminder;
    friend bool operator==(const ReminderDue&, const ReminderDue&) = default;
};

// Where a task stands in the visible groups.
struct RowPosition {
    std::size_t group = 0;
    std::size_t index = 0;
    friend bool operator==(const RowPosition&, const RowPosition&) = default;
};

// The localized text of a store error; the texts of an Invalid's problems joined by one space.
std::string error_text(const StoreError& error);
// The confirmation texts of the two delete dialogs.
std::string delete_task_text(std::string_view title);
std::string delete_list_text(std::string_view name);

// The current instant, from the system clock.
Instant system_now();

class TasksModule {
public:
    using Ctx = ui_kit::UpdateContext<TasksModule>;
    using Clock = std::function<Instant()>;
    using StorePtr = std::shared_ptr<const TaskStore>;
    using Panes = ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>;

    // Built with its initial options (My Day, grouped by due date, completed shown, by due
    // date) and refreshed with nothing selected.
    static ui_kit::Handle<TasksModule> create(ui_kit::App& app, StorePtr store, DateContext dates,
                                              Date today, Clock now = system_now);

    TasksModule(StorePtr store, DateContext dates, Date today, Clock now, Panes panes);

    // Refresh: lists, sidebar counts, a list gone falls back to My Day, the visible groups, the
    // selection as asked when the task is visible, the quick-add line; then notifies.
    void refresh(const SelectionRequest& request, Ctx& ctx);
    // A refresh keeping the selection: the task source's entry point.
    void reload_list(Ctx& ctx);
    // The clock's new day.
    void set_today(Date today, Ctx& ctx);
    // The clock's tick: a new day moves `today`, then every due reminder goes out as one
    // ReminderDue, in store order.
    void tick(Instant now, Ctx& ctx);
    // From a reminder notification: announce it again `minutes` after now (the task is left
    // as it is), or drop it, which removes an open task's reminder from the task.
    void snooze_reminder(std::string_view id, std::uint32_t minutes, Ctx& ctx);
    void dismiss_reminder(std::string_view id, Ctx& ctx);
    // Changed week or format settings; equal ones change nothing.
    void set_dates(DateContext dates, Ctx& ctx);

    // Navigation.
    void select_nav(NavSelection nav, Ctx& ctx);
    void set_search(std::string text, Ctx& ctx);
    // The grouped list's selection; a task that is not visible selects nothing.
    void select_task(std::optional<std::string> id, Ctx& ctx);
    void focus_list(Ctx& ctx);
    // A row activated in the list (Enter): the selected task's title in the details takes the
    // keyboard; nothing without a selected task.
    void open_selected(Ctx& ctx);
    // The ribbon's new-task command: the quick-add line takes the focus.
    void focus_quick_add(Ctx& ctx);
    // From a reminder: the task in All (Completed when it is completed), selected.
    void show_task(std::string_view id, Ctx& ctx);

    // Task operations.
    void toggle_completed(std::string_view id, Ctx& ctx);
    void apply_edit(std::string_view id, const TaskEdit& edit, Ctx& ctx);
    void edit_selected(const TaskEdit& edit, Ctx& ctx);
    void toggle_important(Ctx& ctx);
    void confirm_delete_task(Ctx& ctx);
    void delete_task(std::string_view id, Ctx& ctx);
    void move_selected(std::string_view target_list, Ctx& ctx);
    // The new task selected; false (and a notice) when the store refused it.
    bool add_task(std::string_view title, Ctx& ctx);
    // The quick-add line: its text, and its submission, which empties it after a created task
    // and keeps a refused one's text. Nothing happens while the line is disabled.
    void set_quick_add_text(std::string text, Ctx& ctx);
    void submit_quick_add(Ctx& ctx);
    void toggle_show_completed(Ctx& ctx);
    void set_sort(SortOrder order, Ctx& ctx);
    void toggle_group_by_due(Ctx& ctx);

    // List operations. Renaming and deleting need a chosen list outside a search.
    void start_adding_list(Ctx& ctx);
    void cancel_adding_list(Ctx& ctx);
    void create_list(std::string_view name, Ctx& ctx);
    void start_rename_list(Ctx& ctx);
    void cancel_rename_list(Ctx& ctx);
    void rename_list(std::string_view name, Ctx& ctx);
    void confirm_delete_list(Ctx& ctx);
    void delete_list(std::string_view list_id, Ctx& ctx);

    // State for the views.
    const NavSelection& nav() const { return nav_; }
    const std::string& search() const { return search_; }
    bool searching() const;
    bool group_flat() const { return group_flat_; }
    bool show_completed() const { return show_completed_; }
    SortOrder sort() const { return sort_; }
    const list_pane::NavModel& nav_model() const { return nav_model_; }
    const std::vector<TaskList>& lists() const { return lists_; }
    const std::vector<list_pane::TaskGroup>& groups() const { return groups_; }
    const std::optional<std::string>& selected() const { return selected_; }
    std::optional<RowPosition> position_of(std::string_view id) const;
    // The visible task ids in display order.
    std::vector<std::string> visible_ids() const;
    // The list of `nav`, when it is a list the store has.
    const TaskList* chosen_list() const;
    // "tasks-list-no-match" while a search runs, else "tasks-list-empty".
    std::string_view empty_text_key() const;
    bool quick_add_enabled() const { return quick_add_enabled_; }
    // "tasks-list-quick-add" or "tasks-list-quick-add-read-only".
    std::string_view quick_add_placeholder_key() const { return quick_add_placeholder_; }
    const std::string& quick_add_text() const { return quick_add_text_; }
    bool adding_list() const { return adding_list_; }
    bool renaming_list() const { return renaming_list_; }
    // The list name the rename input starts with.
    const std::string& rename_text() const { return rename_text_; }
    bool title_invalid() const { return title_invalid_; }
    Date today() const { return today_; }
    // The module clock's instant.
    Instant now() const { return now_(); }
    const DateContext& dates() const { return dates_; }
    const TaskStore& store() const { return *store_; }
    // The sidebar, the task list and the details; the shell keeps the widths under
    // "main.tasks".
    const Panes& main_split() const { return panes_; }
    // The details pane's editors; none only for a module not made by `create`.
    details::DetailsForm* details_form() const { return form_.get(); }

private:
    // The next visible task after `id`, the one before when it is the last; none when it is
    // the only one or not visible.
    std::optional<std::string> candidate(std::string_view id) const;
    void notice(const StoreError& error, Ctx& ctx);
    // Puts the held task back where it was shown (`kind`'s group, row `at`) when the groups
    // just made leave it out.
    void keep_held(list_pane::GroupKind kind, RowPosition at);
    // `at` on the wall clock of the store's zone; none for an instant it cannot place.
    std::optional<ostrel_caldav_tasks::CivilDateTime> wall_time(Instant at) const;
    // A list is chosen, no search runs and the store has the list.
    bool list_editable() const;

    StorePtr store_;
    DateContext dates_;
    Date today_;
    Clock now_;
    Panes panes_;
    std::shared_ptr<details::DetailsForm> form_;
    NavSelection nav_ = nav::View{SmartView::MyDay};
    std::string search_;
    bool group_flat_ = false;
    bool show_completed_ = true;
    SortOrder sort_ = SortOrder::Due;
    list_pane::NavModel nav_model_;
    std::vector<TaskList> lists_;
    std::vector<list_pane::TaskGroup> groups_;
    std::optional<std::string> selected_;
    std::unordered_map<std::string, RowPosition> row_index_;
    // The selected task an edit may have taken out of the view; it keeps its row until the
    // selection, the view or the search changes.
    std::optional<std::string> held_;
    bool quick_add_enabled_ = false;
    std::string_view quick_add_placeholder_ = "tasks-list-quick-add";
    std::string quick_add_text_;
    bool adding_list_ = false;
    bool renaming_list_ = false;
    std::string rename_text_;
    bool title_invalid_ = false;
    reminders::FiredReminders fired_reminders_;
    reminders::PostponedReminders postponed_reminders_;
};

} // namespace ostrel_tasks_ui::module
