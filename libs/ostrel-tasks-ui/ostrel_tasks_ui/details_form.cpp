/*
 * Creates the editors of the details form, refills them from the store and turns their events into
 * task edits. An event reaches its handler through a weak reference to the module; the commit
 * handlers then compare the editor's value with the stored task and call apply_edit on a
 * difference. sync_details runs the other way, from store to editors, and decides which task the
 * form is bound to. An edit can trigger that refill, so handlers read what they need from the
 * editors before they send it.
 */
#include "ostrel_tasks_ui/details_form.hpp"

#include "ostrel_tasks_ui/commands.hpp"
#include "ostrel_tasks_ui/convert.hpp"
#include "ostrel_tasks_ui/tasks_module.hpp"

#include <array>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <utility>
#include <variant>

namespace ostrel_tasks_ui::details {

namespace {

namespace kit = ui_kit::widgets;
namespace df = scheduler::views::date_field;
namespace tf = scheduler::views::time_field;
namespace edit = commands::edit;
using module::TasksModule;
using Ctx = TasksModule::Ctx;
using ostrel_caldav_tasks::Task;

Input text_input(ui_kit::App& app, std::string_view placeholder_key) {
    kit::TextInputState state;
    state.placeholder = ostrel_i18n::tr(placeholder_key);
    return Input::create_in(app, std::move(state));
}

// Runs `fn(module, ctx)` in an update of the module while it lives.
template <class F> void act(const ui_kit::Weak<TasksModule>& weak, F fn) {
    if (const auto module = weak.upgrade())
        module->update([&](TasksModule& m, Ctx& ctx) { fn(m, ctx); });
}

void set_text(const Input& input, std::string text) {
    // Equal text leaves the entity untouched, so a refill with the same value causes no update.
    if (input.read().text == text)
        return;
    input.update([&](kit::TextInputState& s, auto& ctx) { s.set_text(std::move(text), ctx); });
}

void set_minutes(const convert::TimeFieldHandle& field, int minutes) {
    field.update(
        [&](tf::TimeFieldState& s, tf::TimeFieldState::Ctx& ctx) { s.set_minutes(minutes, ctx); });
}

// The stored task the text editors may change: the form is bound to the selected task and the
// store still has it.
std::optional<Task> editable_target(const TasksModule& m) {
    // Between a selection change and the next sync_details the form still holds the former task's
    // text, and an event in that gap is dropped. Testing form->task first also keeps two empty
    // optionals from counting as a match.
    const DetailsForm* form = m.details_form();
    if (!form || !form->task || m.selected() != form->task)
        return std::nullopt;
    return m.store().task(*form->task);
}

std::optional<Date> civil(const df::OptionalDate& date) {
    if (!date)
        return std::nullopt;
    return convert::from_widget_date(*date);
}

// Compares the date, hour and minute, which is what the two reminder fields can express. Two empty
// reminders are equal; an empty one against a set one is a change.
bool same_reminder(const std::optional<CivilDateTime>& a, const std::optional<CivilDateTime>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->date() == b->date() && a->hour == b->hour && a->minute == b->minute;
}

} // namespace

std::shared_ptr<DetailsForm> DetailsForm::create(ui_kit::App& app, const module::DateContext& dates,
                                                 Date today,
                                                 const ui_kit::Weak<TasksModule>& module) {
    // The initialisers follow the member order of DetailsForm, so a member added there needs its
    // value at the same place here.
    auto form = std::make_shared<DetailsForm>(
        DetailsForm{std::nullopt,
                    0,
                    text_input(app, "tasks-details-title"),
                    text_input(app, "tasks-details-note-add"),
                    text_input(app, "tasks-details-step-add"),
                    text_input(app, "tasks-details-categories-hint"),
                    convert::date_field(app, "tasks-due", today, dates),
                    convert::date_field(app, "tasks-reminder-date", today, dates),
                    convert::time_field(app, "tasks-reminder-time", kDefaultReminderMinutes, dates),
                    {}});
    // The subscribed lambdas copy the weak module and a plain function pointer but not the form.
    // The form holds their subscriptions, so a captured form pointer would keep it alive in a
    // cycle.
    auto on_change = [&](const Input& input, void (*handler)(TasksModule&, Ctx&)) {
        form->subscriptions.push_back(ui_kit::subscribe<kit::TextInputEvent>(
            input, [module, handler](const kit::TextInputEvent& event) {
                if (std::holds_alternative<kit::TextChanged>(event))
                    act(module, handler);
            }));
    };
    on_change(form->title, commit_title);
    on_change(form->note, commit_note);
    on_change(form->categories, commit_categories);
    // The step input acts on Enter, not on each change, because a half-typed step must not become
    // one.
    form->subscriptions.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        form->step, [module](const kit::TextInputEvent& event) {
            if (std::holds_alternative<kit::EnterPressed>(event))
                act(module, add_step);
        }));
    // Both date fields and the time field share commit_dates, which works out for itself what
    // changed.
    for (const auto& field : {form->due, form->reminder_date})
        form->subscriptions.push_back(ui_kit::subscribe<df::DateFieldChanged>(
            field, [module](const df::DateFieldChanged&) { act(module, commit_dates); }));
    form->subscriptions.push_back(ui_kit::subscribe<tf::TimeFieldChanged>(
        form->reminder_time, [module](const tf::TimeFieldChanged&) { act(module, commit_dates); }));
    return form;
}

std::optional<CivilDateTime> DetailsForm::reminder_value() const {
    const auto date = civil(reminder_date.read().date);
    if (!date)
        return std::nullopt;
    // The clamp keeps the hour within 0 … 23 and the minute within 0 … 59: 540 gives 9 and 0, and
    // 1439 gives 23 and 59.
    const int minutes = std::clamp(reminder_time.read().minutes, 0, 1439);
    return CivilDateTime::at(*date, std::uint8_t(minutes / 60), std::uint8_t(minutes % 60));
}

std::vector<std::string> split_categories(std::string_view text) {
    // UTF-8 is self-synchronising, so the separators can be found as byte sequences.
    static constexpr std::array<std::string_view, 7> separators = {
        ",", ";", "\u060C", "\u061B", "\u3001", "\uFF0C", "\uFF1B"};
    std::vector<std::string> out;
    std::size_t start = 0;
    std::size_t i = 0;
    auto take = [&](std::size_t end) {
        const std::string_view piece = ostrel_core::text::trim(text.substr(start, end - start));
        if (!piece.empty())
            out.emplace_back(piece);
    };
    while (i < text.size()) {
        std::size_t length = 0;
        // substr cuts at the end of the text, so a three-byte separator is compared with a shorter
        // piece there and simply does not match.
        for (const std::string_view s : separators)
            if (text.substr(i, s.size()) == s) {
                length = s.size();
                break;
            }
        if (length == 0) {
            ++i;
            continue;
        }
        // For "a, b" the comma at 1 takes "a" and moves start to 2; the closing take then trims "
        // b" to "b".
        take(i);
        i += length;
        start = i;
    }
    // The last piece has no separator behind it. After a trailing separator it is empty and is
    // dropped.
    take(text.size());
    return out;
}

void sync_details(TasksModule& m, Ctx&) {
    DetailsForm* form = m.details_form();
    if (!form)
        return;
    const std::optional<Task> task =
        m.selected() ? m.store().task(*m.selected()) : std::optional<Task>();
    // The editors keep their text when nothing is selected. As the binding is cleared, selecting
    // the same task again counts as a new bind and overwrites them.
    if (!task) {
        form->task.reset();
        return;
    }
    if (form->task != task->href) {
        form->task = task->href;
        ++form->bindings;
        set_text(form->title, task->title);
        set_text(form->note, task->note);
        std::string joined;
        // split_categories reads the joined text back, so the translated separator has to contain
        // one of the characters it cuts at.
        const std::string separator = ostrel_i18n::tr("tasks-list-separator");
        for (const std::string& name : task->categories) {
            if (!joined.empty())
                joined += separator;
            joined += name;
        }
        set_text(form->categories, std::move(joined));
        set_text(form->step, {});
        // This reset happens on a bind and not on later refreshes, so a time set before the
        // reminder has a date survives a refresh of the same task.
        if (!task->reminder)
            set_minutes(form->reminder_time, kDefaultReminderMinutes);
    }
    convert::set_date_field_value(form->due, task->due);
    convert::set_date_field_value(
        form->reminder_date, task->reminder ? std::optional(task->reminder->date()) : std::nullopt);
    if (task->reminder)
        set_minutes(form->reminder_time, task->reminder->hour * 60 + task->reminder->minute);
}

void flush_dates(TasksModule& m, Ctx& ctx) {
    DetailsForm* form = m.details_form();
    if (!form || !form->task)
        return;
    // The fields first turn typed text into values, as commit_dates reads the values. Its
    // comparison with the store means that a date already sent is not sent again.
    form->due.update([](df::DateFieldState& s, auto& c) { s.commit(c); });
    form->reminder_date.update([](df::DateFieldState& s, auto& c) { s.commit(c); });
    form->reminder_time.update([](tf::TimeFieldState& s, auto& c) { s.commit(c); });
    commit_dates(m, ctx);
}

void commit_title(TasksModule& m, Ctx& ctx) {
    const auto task = editable_target(m);
    if (!task)
        return;
    const std::string text = m.details_form()->title.read().text;
    // The comparison ignores outer spaces, so typing a space after "Milk" sends nothing. When the
    // title does differ, it is sent as typed.
    if (ostrel_core::text::trim(text) == task->title)
        return;
    m.apply_edit(task->href, edit::Title{text}, ctx);
}

void commit_note(TasksModule& m, Ctx& ctx) {
    const auto task = editable_target(m);
    if (!task)
        return;
    const std::string text = m.details_form()->note.read().text;
    // Compared exactly, unlike the title: a space or line break at the end of a note is a change.
    if (text == task->note)
        return;
    m.apply_edit(task->href, edit::Note{text}, ctx);
}

void commit_categories(TasksModule& m, Ctx& ctx) {
    const auto task = editable_target(m);
    if (!task)
        return;
    std::vector<std::string> names = split_categories(m.details_form()->categories.read().text);
    // The lists are compared, not the texts. "Work," while the next name is still to come equals
    // the stored "Work" and sends nothing.
    if (names == task->categories)
        return;
    m.apply_edit(task->href, edit::Categories{std::move(names)}, ctx);
}

void add_step(TasksModule& m, Ctx& ctx) {
    DetailsForm* form = m.details_form();
    if (!form)
        return;
    const std::string title(ostrel_core::text::trim(form->step.read().text));
    if (title.empty())
        return;
    // The trimmed title was copied out above, so clearing the input here does not affect the edit.
    set_text(form->step, {});
    if (const auto task = editable_target(m))
        m.apply_edit(task->href, edit::AddStep{title}, ctx);
}

// Works on the bound task without comparing it to the selection, so a date set on a task goes to
// that task while the form is bound to it.
void commit_dates(TasksModule& m, Ctx& ctx) {
    DetailsForm* form = m.details_form();
    if (!form || !form->task)
        return;
    // A copy, because the first edit's refresh can run sync_details, which may clear or replace
    // form->task before the second edit uses the id.
    const std::string id = *form->task;
    const auto task = m.store().task(id);
    if (!task)
        return;
    const std::optional<Date> due = civil(form->due.read().date);
    const std::optional<CivilDateTime> reminder = form->reminder_value();
    // Both differences are settled against the same stored task before either edit is sent.
    const bool due_changed = due != task->due;
    const bool reminder_changed = !same_reminder(reminder, task->reminder);
    if (due_changed)
        m.apply_edit(id, edit::DueDate{due}, ctx);
    // The due edit's refresh refills the fields from the store; the reminder read above is
    // what the user set.
    if (reminder_changed)
        m.apply_edit(id, edit::Reminder{reminder}, ctx);
}

} // namespace ostrel_tasks_ui::details
