#pragma once

// The details form: the seven editors of the details pane (title, note, step input, categories,
// due date, reminder date and time), made once with the module and bound to one task at a time.
// A refill shows the selected task without sending anything; what the user types, picks or
// enters goes to the module as a task edit, and only when it differs from the stored value.
// Text editors keep what is typed while the same task stays selected; the date fields always
// show the stored dates.

#include "ostrel_tasks_ui/module.hpp"
#include "ostrel_tasks_ui/task_fields.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel_caldav_tasks/task.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <vector>

namespace ostrel_tasks_ui::module {
class TasksModule;
}

namespace ostrel_tasks_ui::details {

using ostrel_caldav_tasks::CivilDateTime;
using ostrel_caldav_tasks::Date;
using Input = ui_kit::Handle<ui_kit::widgets::TextInputState>;

// The minutes a reminder time starts with on a task without a reminder: 09:00.
inline constexpr int kDefaultReminderMinutes = 540;

struct DetailsForm {
    std::optional<std::string> task; // the bound task's id
    std::uint64_t bindings = 0;      // counts the binds of another task: the pane scrolls up
    Input title;
    Input note;
    Input step;
    Input categories;
    convert::DateFieldHandle due;
    convert::DateFieldHandle reminder_date;
    convert::TimeFieldHandle reminder_time;
    std::vector<ui_kit::Subscription> subscriptions;

    // The editors, each an entity of its own, their events going to `module`.
    static std::shared_ptr<DetailsForm> create(ui_kit::App& app, const module::DateContext& dates,
                                               Date today,
                                               const ui_kit::Weak<module::TasksModule>& module);

    // None while the reminder date field is empty, else its date at the time field's time.
    std::optional<CivilDateTime> reminder_value() const;
};

// Cut at , ; ، ؛ 、 ， ；, each piece trimmed, empty pieces dropped; order and repeats kept.
std::vector<std::string> split_categories(std::string_view text);

// The refill after every refresh and selection change: a task newly bound overwrites the text
// editors and scrolls the pane to the top; the date fields always take the stored dates.
void sync_details(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);
// Commits typed, unconfirmed dates and times to the bound task; before the selection moves.
void flush_dates(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);

// The editors' handlers.
void commit_title(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);
void commit_note(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);
void commit_categories(module::TasksModule& module,
                       ui_kit::UpdateContext<module::TasksModule>& ctx);
void add_step(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);
void commit_dates(module::TasksModule& module, ui_kit::UpdateContext<module::TasksModule>& ctx);

} // namespace ostrel_tasks_ui::details
