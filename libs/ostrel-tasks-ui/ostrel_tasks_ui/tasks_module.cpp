#include "ostrel_tasks_ui/tasks_module.hpp"

#include "ostrel_tasks_ui/details_form.hpp"
#include "ostrel_tasks_ui/details_pane.hpp"
#include "ostrel_tasks_ui/format.hpp"
#include "ostrel_tasks_ui/task_fields.hpp"
#include "ostrel_tasks_ui/task_row.hpp"
#include "ostrel_tasks_ui/texts.hpp"

#include <algorithm>
#include <chrono>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel_tasks_ui::module {

namespace {

using ostrel_caldav_tasks::TaskProblem;
using Kind = StoreError::Kind;
namespace sp = ostrel_ui::split_panes;

std::vector<sp::PaneDescriptor> main_panes() {
    using sp::PaneSpec;
    return {
        {PaneSpec{std::nullopt, 248, 160, false}, ostrel_i18n::tr("tasks-panes-resize-nav")},
        {PaneSpec{std::nullopt, 0, 300, true}, {}},
        {PaneSpec{std::nullopt, 360, 280, false}, ostrel_i18n::tr("tasks-panes-resize-details")}};
}

bool only_title_missing(const StoreError& e) {
    return e.kind == Kind::Invalid && e.problems == std::vector{TaskProblem::TitleMissing};
}

} // namespace

std::string error_text(const StoreError& error) {
    std::string out;
    for (const std::string_view key : ostrel_caldav_tasks::store::message_keys(error)) {
        if (!out.empty())
            out += ' ';
        out += ostrel_i18n::tr(key);
    }
    return out;
}

std::string delete_task_text(std::string_view title) {
    return ostrel_i18n::tr_args("tasks-details-delete-text", {{"title", std::string(title)}});
}

std::string delete_list_text(std::string_view name) {
    return ostrel_i18n::tr_args("tasks-list-delete-text", {{"name", std::string(name)}});
}

Instant system_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {seconds.count(),
            static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

ui_kit::Handle<TasksModule> TasksModule::create(ui_kit::App& app, StorePtr store, DateContext dates,
                                                Date today, Clock now) {
    texts::register_resources();
    auto panes = app.make<sp::SplitPanesState>(main_panes());
    auto handle = app.make<TasksModule>(std::move(store), std::move(dates), today, std::move(now),
                                        std::move(panes));
    handle.update([&](TasksModule& m, Ctx& ctx) {
        m.form_ = details::DetailsForm::create(app, m.dates_, today, handle.downgrade());
        m.refresh(selection::Clear{}, ctx);
    });
    return handle;
}

TasksModule::TasksModule(StorePtr store, DateContext dates, Date today, Clock now, Panes panes)
    : store_(std::move(store)), dates_(std::move(dates)), today_(today),
      now_(now ? std::move(now) : Clock(system_now)), panes_(std::move(panes)) {}

bool TasksModule::searching() const {
    return !ostrel_core::text::trim(search_).empty();
}

const TaskList* TasksModule::chosen_list() const {
    const auto* list = std::get_if<nav::List>(&nav_);
    if (!list)
        return nullptr;
    const auto it = std::ranges::find(lists_, list->id, &TaskList::href);
    return it == lists_.end() ? nullptr : &*it;
}

std::string_view TasksModule::empty_text_key() const {
    return searching() ? "tasks-list-no-match" : "tasks-list-empty";
}

void TasksModule::keep_held(list_pane::GroupKind kind, RowPosition at) {
    const auto href = [](const Task& t) -> const std::string& { return t.href; };
    for (const auto& group : groups_)
        if (std::ranges::find(group.tasks, *held_, href) != group.tasks.end())
            return;
    auto task = store_->task(*held_);
    if (!task || (task->is_completed() && !show_completed_))
        return;
    auto group = std::ranges::find(groups_, kind, &list_pane::TaskGroup::kind);
    if (group == groups_.end())
        group = groups_.insert(groups_.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(at.group, groups_.size())),
                               list_pane::TaskGroup{kind, {}});
    const std::size_t index = std::min(at.index, group->tasks.size());
    group->tasks.insert(group->tasks.begin() + static_cast<std::ptrdiff_t>(index),
                        std::move(*task));
}

std::vector<std::string> TasksModule::visible_ids() const {
    std::vector<std::string> ids;
    for (const auto& group : groups_)
        for (const Task& t : group.tasks)
            ids.push_back(t.href);
    return ids;
}

std::optional<RowPosition> TasksModule::position_of(std::string_view id) const {
    const auto it = row_index_.find(std::string(id));
    if (it == row_index_.end())
        return std::nullopt;
    return it->second;
}

void TasksModule::refresh(const SelectionRequest& request, Ctx& ctx) {
    lists_ = store_->lists();
    nav_model_ = list_pane::nav_model(*store_, today_);
    if (std::holds_alternative<nav::List>(nav_) && !chosen_list())
        nav_ = nav::View{SmartView::MyDay};
    // Where the held task was shown, before the groups are made anew.
    std::optional<std::pair<list_pane::GroupKind, RowPosition>> held_at;
    if (held_ && held_ == selected_)
        if (const auto at = position_of(*held_))
            held_at = std::pair{groups_[at->group].kind, *at};
    groups_ = list_pane::visible_groups(*store_, nav_, search_, group_flat_, show_completed_, sort_,
                                        today_, dates_.first_weekday);
    if (held_at)
        keep_held(held_at->first, held_at->second);

    row_index_.clear();
    for (std::size_t g = 0; g < groups_.size(); ++g)
        for (std::size_t i = 0; i < groups_[g].tasks.size(); ++i)
            row_index_.emplace(groups_[g].tasks[i]->href, RowPosition{g, i});

    std::optional<std::string> wanted;
    if (std::holds_alternative<selection::Keep>(request))
        wanted = selected_;
    else if (const auto* select = std::get_if<selection::Select>(&request))
        wanted = select->id;
    if (wanted && !row_index_.contains(*wanted))
        wanted.reset();
    if (wanted != selected_)
        title_invalid_ = false;
    selected_ = std::move(wanted);

    // A quick add from a smart view goes to the default list, so any writable list will do.
    bool writable = false;
    if (std::holds_alternative<nav::List>(nav_)) {
        const TaskList* list = chosen_list();
        writable = list && list->writable;
    } else {
        writable = std::ranges::any_of(lists_, &TaskList::writable);
    }
    quick_add_enabled_ = writable && !searching();
    quick_add_placeholder_ =
        writable || searching() ? "tasks-list-quick-add" : "tasks-list-quick-add-read-only";
    if (form_)
        details::sync_details(*this, ctx);
    ctx.notify();
}

void TasksModule::reload_list(Ctx& ctx) {
    refresh(selection::Keep{}, ctx);
}

void TasksModule::set_today(Date today, Ctx& ctx) {
    if (today == today_)
        return;
    today_ = today;
    details::set_today(*this, today);
    refresh(selection::Keep{}, ctx);
}

std::optional<ostrel_caldav_tasks::CivilDateTime> TasksModule::wall_time(Instant at) const {
    return ostrel_caldav_tasks::mapping::local_time(at, dates_.time_zone);
}

void TasksModule::tick(Instant now, Ctx& ctx) {
    const auto wall = wall_time(now);
    if (!wall)
        return;
    // The one place the new day comes in; the details pane's date fields follow `today`.
    set_today(wall->date(), ctx);
    const auto due = reminders::collect_due_reminders(fired_reminders_, postponed_reminders_,
                                                      store_->all_tasks(), *wall);
    for (const reminders::DueReminder& r : due) {
        std::string due_text;
        if (r.task.due)
            due_text =
                format::due_text(*r.task.due, today_, task_row::is_overdue(r.task, today_), dates_);
        ctx.emit(ReminderDue{r.task.href, r.task.title, std::move(due_text), r.reminder});
    }
}

void TasksModule::snooze_reminder(std::string_view id, std::uint32_t minutes, Ctx&) {
    const auto wall = wall_time(now_());
    if (!wall)
        return;
    postponed_reminders_.insert_or_assign(std::string(id),
                                          reminders::postponed_until(*wall, minutes));
}

void TasksModule::dismiss_reminder(std::string_view id, Ctx& ctx) {
    auto task = store_->task(id);
    if (!task)
        return;
    postponed_reminders_.erase(task->href);
    if (!task->reminder)
        return;
    fired_reminders_.insert_or_assign(task->href, *task->reminder);
    if (task->is_completed())
        return;
    task->reminder.reset();
    // A refused save leaves the reminder on the task; it is recorded as announced all the same.
    (void)store_->update_task(std::move(*task));
    refresh(selection::Keep{}, ctx);
}

void TasksModule::set_dates(DateContext dates, Ctx& ctx) {
    if (dates == dates_)
        return;
    dates_ = std::move(dates);
    // The details' date fields open their calendars on the new week start.
    if (form_)
        for (const auto* field : {&form_->due, &form_->reminder_date})
            convert::follow_week(*field, dates_);
    refresh(selection::Keep{}, ctx);
}

void TasksModule::select_nav(NavSelection nav, Ctx& ctx) {
    held_.reset();
    nav_ = std::move(nav);
    renaming_list_ = false;
    search_.clear();
    ctx.emit(ExpandGroups{});
    refresh(selection::Clear{}, ctx);
}

void TasksModule::set_search(std::string text, Ctx& ctx) {
    held_.reset();
    search_ = std::move(text);
    refresh(selection::Keep{}, ctx);
}

void TasksModule::select_task(std::optional<std::string> id, Ctx& ctx) {
    if (id && !row_index_.contains(*id))
        id.reset();
    if (id == selected_)
        return;
    // A date typed but not confirmed belongs to the task it was typed for.
    if (form_) {
        details::flush_dates(*this, ctx);
        if (id && !row_index_.contains(*id))
            id.reset();
    }
    selected_ = std::move(id);
    title_invalid_ = false;
    // Left: a held task takes its own place in the view again.
    if (held_ && held_ != selected_) {
        held_.reset();
        refresh(selection::Keep{}, ctx);
        return;
    }
    if (form_)
        details::sync_details(*this, ctx);
    ctx.notify();
}

void TasksModule::focus_list(Ctx& ctx) {
    ctx.emit(FocusRequest{FocusTarget::List});
}

void TasksModule::open_selected(Ctx& ctx) {
    if (!selected_ || !form_)
        return;
    // The details follow the selection at once, so they show this task before the focus moves.
    if (form_->task != selected_)
        details::sync_details(*this, ctx);
    form_->title.read().focus.focus();
}

void TasksModule::focus_quick_add(Ctx& ctx) {
    ctx.emit(FocusRequest{FocusTarget::QuickAdd});
}

void TasksModule::show_task(std::string_view id, Ctx& ctx) {
    const auto task = store_->task(id);
    if (!task)
        return;
    select_nav(nav::View{task->is_completed() ? SmartView::Completed : SmartView::All}, ctx);
    refresh(selection::Select{std::string(id)}, ctx);
    focus_list(ctx);
}

std::optional<std::string> TasksModule::candidate(std::string_view id) const {
    const std::vector<std::string> ids = visible_ids();
    const auto it = std::ranges::find(ids, id);
    if (it == ids.end() || ids.size() == 1)
        return std::nullopt;
    return std::next(it) != ids.end() ? *std::next(it) : *std::prev(it);
}

void TasksModule::notice(const StoreError& error, Ctx& ctx) {
    ctx.emit(ErrorNotice{error_text(error)});
}

void TasksModule::toggle_completed(std::string_view id, Ctx& ctx) {
    const bool was_selected = selected_ == id;
    if (held_ == id)
        held_.reset();
    const auto next = candidate(id);
    const auto done = commands::toggle_completed(*store_, id, now_(), today_, dates_.working_days);
    if (!done) {
        notice(done.error(), ctx);
        return;
    }
    refresh(selection::Keep{}, ctx);
    if (was_selected && !selected_ && next)
        refresh(selection::Select{*next}, ctx);
    ctx.emit(RevealSelected{});
}

void TasksModule::apply_edit(std::string_view id, const TaskEdit& edit, Ctx& ctx) {
    const bool title = std::holds_alternative<commands::edit::Title>(edit);
    // The task being edited stays in view until the user leaves it, even when the change takes
    // it out of this view.
    if (selected_ == id)
        held_ = std::string(id);
    const auto done = commands::edit_task(*store_, id, edit);
    if (!done) {
        if (title && only_title_missing(done.error())) {
            refresh(selection::Keep{}, ctx);
            title_invalid_ = true;
        } else {
            notice(done.error(), ctx);
            refresh(selection::Keep{}, ctx);
        }
        return;
    }
    refresh(selection::Keep{}, ctx);
    if (title)
        title_invalid_ = false;
    if (std::holds_alternative<commands::edit::DueDate>(edit) ||
        std::holds_alternative<commands::edit::SetPriority>(edit))
        ctx.emit(RevealSelected{});
}

void TasksModule::edit_selected(const TaskEdit& edit, Ctx& ctx) {
    if (selected_)
        apply_edit(std::string(*selected_), edit, ctx);
}

void TasksModule::toggle_important(Ctx& ctx) {
    if (!selected_)
        return;
    if (const auto task = store_->task(*selected_))
        apply_edit(task->href, commands::edit::SetImportant{!task->important}, ctx);
}

void TasksModule::confirm_delete_task(Ctx& ctx) {
    if (!selected_)
        return;
    const auto task = store_->task(*selected_);
    if (!task)
        return;
    const auto list = std::ranges::find(lists_, task->list, &TaskList::href);
    if (list == lists_.end() || !list->writable) {
        notice(StoreError{Kind::ReadOnlyList, {}}, ctx);
        return;
    }
    ctx.emit(ConfirmDeleteTask{task->href, delete_task_text(task->title)});
}

void TasksModule::delete_task(std::string_view id, Ctx& ctx) {
    const auto next = candidate(id);
    if (const auto done = store_->delete_task(id); !done) {
        notice(done.error(), ctx);
        return;
    }
    if (next)
        refresh(selection::Select{*next}, ctx);
    else
        refresh(selection::Clear{}, ctx);
    focus_list(ctx);
}

void TasksModule::move_selected(std::string_view target_list, Ctx& ctx) {
    if (!selected_)
        return;
    const std::string id = *selected_;
    const auto next = candidate(id);
    if (const auto done = store_->move_task(id, target_list); !done) {
        notice(done.error(), ctx);
        return;
    }
    refresh(selection::Keep{}, ctx);
    if (!selected_ && next)
        refresh(selection::Select{*next}, ctx);
}

bool TasksModule::add_task(std::string_view title, Ctx& ctx) {
    const auto made = commands::add_task(*store_, nav_, title, now_(), today_);
    if (!made) {
        notice(made.error(), ctx);
        return false;
    }
    refresh(selection::Select{*made}, ctx);
    return true;
}

void TasksModule::set_quick_add_text(std::string text, Ctx& ctx) {
    if (text == quick_add_text_)
        return;
    quick_add_text_ = std::move(text);
    ctx.notify();
}

void TasksModule::submit_quick_add(Ctx& ctx) {
    if (!quick_add_enabled_)
        return;
    const std::string title = quick_add_text_;
    if (add_task(title, ctx))
        quick_add_text_.clear();
}

void TasksModule::toggle_show_completed(Ctx& ctx) {
    show_completed_ = !show_completed_;
    refresh(selection::Keep{}, ctx);
}

void TasksModule::set_sort(SortOrder order, Ctx& ctx) {
    sort_ = order;
    refresh(selection::Keep{}, ctx);
}

void TasksModule::toggle_group_by_due(Ctx& ctx) {
    group_flat_ = !group_flat_;
    refresh(selection::Keep{}, ctx);
}

void TasksModule::start_adding_list(Ctx& ctx) {
    adding_list_ = true;
    ctx.notify();
}

void TasksModule::cancel_adding_list(Ctx& ctx) {
    adding_list_ = false;
    ctx.notify();
}

void TasksModule::create_list(std::string_view name, Ctx& ctx) {
    const auto made = store_->create_list(name);
    if (!made) {
        notice(made.error(), ctx);
        return;
    }
    adding_list_ = false;
    select_nav(nav::List{*made}, ctx);
    ctx.emit(FocusRequest{FocusTarget::QuickAdd});
}

bool TasksModule::list_editable() const {
    return !searching() && chosen_list() != nullptr;
}

void TasksModule::start_rename_list(Ctx& ctx) {
    if (!list_editable())
        return;
    renaming_list_ = true;
    rename_text_ = chosen_list()->name;
    ctx.notify();
    ctx.emit(FocusRequest{FocusTarget::RenameInput});
}

void TasksModule::cancel_rename_list(Ctx& ctx) {
    if (!renaming_list_)
        return;
    renaming_list_ = false;
    ctx.notify();
}

void TasksModule::rename_list(std::string_view name, Ctx& ctx) {
    if (!list_editable())
        return;
    if (const auto done = store_->rename_list(chosen_list()->href, name); !done) {
        notice(done.error(), ctx);
        return;
    }
    renaming_list_ = false;
    refresh(selection::Keep{}, ctx);
    focus_list(ctx);
}

void TasksModule::confirm_delete_list(Ctx& ctx) {
    if (!list_editable())
        return;
    const TaskList& list = *chosen_list();
    ctx.emit(ConfirmDeleteList{list, delete_list_text(list.name)});
}

void TasksModule::delete_list(std::string_view list_id, Ctx& ctx) {
    if (const auto done = store_->delete_list(list_id); !done) {
        notice(done.error(), ctx);
        return;
    }
    refresh(selection::Clear{}, ctx);
}

} // namespace ostrel_tasks_ui::module
