/*
 * Builds the details pane once and then keeps it in step with the selected task. The constructor
 * creates the widgets on top of the form's entities, so typed text travels through those entities
 * to the form's handlers, while buttons and toggles send their edits to the module directly.
 * sync() takes a fresh snapshot of the selected task, its list and its move targets, and sets
 * texts, visibility and enabled states from it. The dropdown handlers read that same snapshot at
 * click time, so it has to be replaced before the controls are refreshed. With no task to show,
 * the empty state takes the place of the scroll area.
 */
#include "ostrel_tasks_ui/details_pane.hpp"

#include "ostrel_tasks_ui/convert.hpp"
#include "ostrel_tasks_ui/details_form.hpp"
#include "ostrel_tasks_ui/format.hpp"
#include "ostrel_tasks_ui/menus.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ostrel_ui/icon_toggle/icon_toggle.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace ostrel_tasks_ui::details {

namespace {

namespace kit = ui_kit::widgets;
namespace icons = ostrel_ui::icons;
namespace edit = commands::edit;
using icons::AppIcon;
using module::TasksModule;
using ostrel_caldav_tasks::Task;
using ostrel_caldav_tasks::TaskList;
using ostrel_caldav_tasks::TaskPriority;
using ostrel_caldav_tasks::TaskRecurrence;
using ostrel_ui::form_field::FormField;
using ostrel_ui::form_field::FormFieldWidget;
using ostrel_ui::icon_toggle::IconToggle;
using ostrel_ui::icon_toggle::IconToggleWidget;
using ostrel_ui::text_line::TextLine;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string tx(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// Rounded, not cut, to whole pixels for Qt's layouts: a scaled 31.6 becomes 32.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// Looks the colour up in the current theme on each call. The paint handlers call it while
// painting, so they follow a theme change at the next repaint; colours put into a palette wait for
// the next sync().
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Runs the action inside an update of the module. When the module is already gone, the click does
// nothing.
template <class F> void act(const ui_kit::Weak<TasksModule>& weak, F fn) {
    if (const auto module = weak.upgrade())
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { fn(m, ctx); });
}

// The icon comes back without a parent. The layout it is added to gives it one, and Qt then
// deletes it together with that parent.
kit::Icon* icon(AppIcon which, double size, const char* color_name) {
    auto* i = new kit::Icon;
    i->set_path(icons::path(which));
    i->set_icon_size(kit::Metrics::scaled(size));
    i->set_color_name(color_name);
    return i;
}

// Clears the margins, so a caller that wants some sets them after this call, as the notice and the
// step input row do.
QHBoxLayout* row_layout(QWidget* box, int gap) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(gap));
    return row;
}

// The switch has no default label, which lets a compiler warn about an enumerator added later.
// None leaves the switch and ends at the last return, as does a value outside the enumeration.
std::string_view recurrence_key(TaskRecurrence r) {
    switch (r) {
    case TaskRecurrence::Daily:
        return "tasks-details-recurrence-daily";
    case TaskRecurrence::Weekdays:
        return "tasks-details-recurrence-weekdays";
    case TaskRecurrence::Weekly:
        return "tasks-details-recurrence-weekly";
    case TaskRecurrence::Monthly:
        return "tasks-details-recurrence-monthly";
    case TaskRecurrence::None:
        break;
    }
    return "tasks-details-recurrence-none";
}

// Same shape as recurrence_key: Normal leaves the switch and shares the last return.
std::string_view priority_key(TaskPriority p) {
    switch (p) {
    case TaskPriority::Low:
        return "tasks-list-priority-low";
    case TaskPriority::High:
        return "tasks-list-priority-high";
    case TaskPriority::Normal:
        break;
    }
    return "tasks-list-priority-normal";
}

// A rounded box on the muted background: the read-only notice.
class NoticeBox final : public QWidget {
public:
    // paintEvent draws the whole background, so Qt's styled one stays off.
    NoticeBox() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kit::Metrics::scaled(6), kit::Metrics::scaled(6));
        p.fillPath(path, color("muted.background"));
    }
};

// The 1 px rule above the footer.
class Rule final : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    // The temporary painter ends with the statement, so painting is finished before the handler
    // returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color("border")); }
};

// The note: a plain multi-line editor over the form's text entity, five lines high. Typing goes
// into the entity as a change event; text set on the entity shows without one.
class NoteArea final : public QPlainTextEdit {
public:
    explicit NoteArea(Input state) : state_(std::move(state)) {
        setObjectName("tasks-details-note-area");
        // Tab moves on to the next control instead of putting a tab character into the note.
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            std::string typed = toPlainText().toStdString();
            state_.update([&](kit::TextInputState& s, auto& ctx) {
                // The entity gets the text before the event goes out, because commit_note reads
                // the entity and not the event. The copy made here also has to come before the
                // string is moved into the event.
                s.text = typed;
                ctx.emit(kit::TextInputEvent{kit::TextChanged{std::move(typed)}});
                ctx.notify();
            });
        });
        // The callback captures this, so the subscription is kept as a member and goes away with
        // the widget.
        changed_ = ui_kit::observe(state_, [this] { sync(); });
        sync();
        // Frame and document margin count twice, for top and bottom. With a line spacing of 17, a
        // frame of 1 and a margin of 4 the height is 85 + 2 + 8 + 2 = 97.
        const int frame = 2 * frameWidth();
        const int margins = int(2 * document()->documentMargin());
        setFixedHeight(fontMetrics().lineSpacing() * 5 + frame + margins + 2);
    }

private:
    void sync() {
        const kit::TextInputState& s = state_.read();
        const QString text = q(s.text);
        // After a keystroke the entity already equals the editor. Setting the text again would
        // move the cursor to the start and clear the undo history.
        if (toPlainText() != text) {
            // Blocks textChanged, so text that comes from the entity is not sent back to it as if
            // the user had typed it.
            QSignalBlocker block(this);
            setPlainText(text);
        }
        if (placeholderText() != q(s.placeholder))
            setPlaceholderText(q(s.placeholder));
    }

    Input state_;
    ui_kit::Subscription changed_;
};

// The shared look of the recurrence, priority and list buttons. Their labels are left to sync(),
// as they show the task's present values.
kit::Button* dropdown(const char* id) {
    auto* b = new kit::Button;
    b->setObjectName(id);
    b->set_variant(kit::ButtonVariant::Ghost);
    b->set_caret(true);
    b->set_content_start(true);
    b->setMinimumHeight(px(32));
    return b;
}

kit::Button* small_button(const char* id) {
    auto* b = new kit::Button;
    b->setObjectName(id);
    b->set_variant(kit::ButtonVariant::Ghost);
    b->set_size(kit::ButtonSize::Small);
    return b;
}

// What one render shows of the selected task.
struct Shown {
    Task task;
    // Stays false when the task's list is not among the module's lists, so such a task is shown
    // read-only.
    bool writable = false;
    std::string list_name;
    // Filled for a writable task; empty otherwise, which also disables the list button.
    std::vector<commands::MoveTarget> targets;
};

// Collects what a sync needs into one value with its own copy of the task, so the click handlers
// can use it later without going back to the store. Returns none when nothing is selected or the
// store no longer has the selected task.
std::optional<Shown> shown_task(const TasksModule& m) {
    if (!m.selected())
        return std::nullopt;
    auto task = m.store().task(*m.selected());
    if (!task)
        return std::nullopt;
    Shown out{std::move(*task), false, {}, {}};
    const auto& lists = m.lists();
    const auto list = std::ranges::find(lists, out.task.list, &TaskList::href);
    // A task whose list is not found keeps the defaults: not writable, no list name and no
    // targets.
    if (list != lists.end()) {
        out.writable = list->writable;
        out.list_name = list->name;
    }
    if (out.writable)
        out.targets = commands::move_targets(m.store(), out.task);
    return out;
}

} // namespace

// The two date fields hold their own today, given to them at creation, so a new day has to be
// passed on to both. The quick due buttons need no such call, as they ask the module for today
// when clicked.
void set_today(TasksModule& module, ostrel_caldav_tasks::Date today) {
    DetailsForm* form = module.details_form();
    if (!form)
        return;
    const auto day = convert::to_widget_date(today);
    for (const auto& field : {form->due, form->reminder_date})
        field.update([&](scheduler::views::date_field::DateFieldState& s, auto& ctx) {
            s.set_today(day, ctx);
        });
}

// Pointers to the widgets that sync() changes. Qt's parent chain owns the widgets; this struct
// just refers to them and deletes none by its own destruction.
struct DetailsPane::Parts {
    QWidget* empty = nullptr;
    QLabel* empty_text = nullptr;
    QScrollArea* scroll = nullptr;
    IconToggleWidget* done = nullptr;
    kit::TextInput* title = nullptr;
    IconToggleWidget* star = nullptr;
    QWidget* title_error = nullptr;
    TextLine* title_error_text = nullptr;
    QWidget* read_only = nullptr;
    TextLine* read_only_text = nullptr;
    FormFieldWidget* steps = nullptr;
    // Holds nothing but step rows, so rows can be removed and appended without disturbing the
    // input below them.
    QVBoxLayout* step_rows = nullptr;
    std::vector<QWidget*> step_widgets;
    // The steps and writable state the rows were last built from. Empty before the first build,
    // which makes it unequal to any key.
    std::optional<std::pair<std::vector<ostrel_caldav_tasks::TaskStep>, bool>> steps_shown;
    QWidget* add_step = nullptr;
    FormFieldWidget* due = nullptr;
    kit::Button* due_today = nullptr;
    kit::Button* due_tomorrow = nullptr;
    kit::Button* due_next_week = nullptr;
    scheduler::views::date_field::DateField* due_field = nullptr;
    TextLine* due_text = nullptr;
    FormFieldWidget* reminder = nullptr;
    scheduler::views::date_field::DateField* reminder_date = nullptr;
    scheduler::views::time_field::TimeField* reminder_time = nullptr;
    TextLine* reminder_text = nullptr;
    FormFieldWidget* recurrence = nullptr;
    kit::Button* recurrence_button = nullptr;
    FormFieldWidget* priority = nullptr;
    kit::Button* priority_button = nullptr;
    FormFieldWidget* list = nullptr;
    kit::Button* list_button = nullptr;
    FormFieldWidget* categories = nullptr;
    kit::TextInput* categories_input = nullptr;
    FormFieldWidget* note = nullptr;
    NoteArea* note_area = nullptr;
    QWidget* source = nullptr;
    TextLine* source_text = nullptr;
    TextLine* created = nullptr;
    TextLine* completed = nullptr;
    kit::Button* remove = nullptr;
    // The form's bind count this pane last saw; a different count means another task was bound
    // since.
    std::uint64_t bindings = 0;
    // What the controls' clicks act on: the task shown when the pane was last synced.
    std::optional<Shown> shown;
};

// Builds the widget tree and wires the clicks. What depends on the task is left to the sync() at
// the end, so the controls start out with placeholders for state and callbacks.
DetailsPane::DetailsPane(const ui_kit::Handle<TasksModule>& module, QWidget* parent)
    : View(module, parent), parts_(std::make_unique<Parts>()) {
    setObjectName("tasks-details");
    Parts& p = *parts_;
    // The click handlers keep this weak reference, so a handler does not extend the module's life.
    const auto weak = module.downgrade();
    // Used below without a null check, so the module must have its details form before a pane is
    // made.
    DetailsForm* form = module.read().details_form();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The empty state.
    p.empty = new QWidget;
    p.empty->setObjectName("tasks-details-empty-state");
    auto* empty_column = new QVBoxLayout(p.empty);
    empty_column->setContentsMargins(px(24), px(24), px(24), px(24));
    empty_column->setSpacing(px(12));
    empty_column->addStretch(1);
    empty_column->addWidget(icon(AppIcon::Checklist, 40, "muted.foreground"), 0, Qt::AlignHCenter);
    p.empty_text = kit::plain(new QLabel);
    p.empty_text->setObjectName("tasks-details-empty");
    p.empty_text->setAlignment(Qt::AlignCenter);
    p.empty_text->setWordWrap(true);
    empty_column->addWidget(p.empty_text);
    empty_column->addStretch(1);
    outer->addWidget(p.empty, 1);

    p.scroll = new QScrollArea;
    p.scroll->setObjectName("tasks-details-scroll");
    // The content takes the viewport's width. With the horizontal bar off, long texts have to wrap
    // or be elided instead of scrolling sideways.
    p.scroll->setWidgetResizable(true);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the colour painted by the pane
    // itself shows through.
    p.scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName("tasks-details-content");
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(px(16), px(16), px(16), px(16));
    column->setSpacing(px(16));
    // The layout is already installed on the content at this point; Qt needs that order for the
    // scroll area to size and show it. The scroll area also takes ownership of the content.
    p.scroll->setWidget(content);
    outer->addWidget(p.scroll, 1);

    // Header: completion, title, star.
    auto* header = new QWidget;
    auto* header_row = row_layout(header, 4);
    // The label, the callback and the state stay empty here. sync() applies a complete IconToggle
    // with the same id and sizes.
    p.done = IconToggle{{}, {}, ui_kit::ElementId("details-done"), float(px(32)), float(px(20))}
                 .render();
    header_row->addWidget(p.done, 0, Qt::AlignVCenter);
    // This input and the form share one entity. Typing therefore reaches commit_title through the
    // form's subscription, and no signal is connected here.
    p.title = new kit::TextInput(form->title);
    p.title->setObjectName("tasks-details-title");
    p.title->setMinimumHeight(px(32));
    header_row->addWidget(p.title, 1);
    p.star = IconToggle{{}, {}, ui_kit::ElementId("details-star"), float(px(32)), float(px(20))}
                 .render();
    header_row->addWidget(p.star, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Visible while the module reports the title as invalid.
    p.title_error = new QWidget;
    p.title_error->setObjectName("tasks-details-title-error");
    auto* error_row = row_layout(p.title_error, 4);
    error_row->addWidget(icon(AppIcon::CircleAlert, 12, "danger.foreground"));
    p.title_error_text = new TextLine(12, 400, "danger.foreground", TextLine::Mode::Wrap);
    error_row->addWidget(p.title_error_text, 1);
    column->addWidget(p.title_error);

    p.read_only = new NoticeBox;
    p.read_only->setObjectName("tasks-details-read-only");
    auto* notice_row = row_layout(p.read_only, 8);
    notice_row->setContentsMargins(px(8), px(8), px(8), px(8));
    notice_row->addWidget(icon(AppIcon::Lock, 16, "muted.foreground"), 0, Qt::AlignTop);
    p.read_only_text = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Wrap);
    p.read_only_text->setObjectName("tasks-details-read-only-text");
    notice_row->addWidget(p.read_only_text, 1);
    column->addWidget(p.read_only);

    // Steps.
    auto* steps_box = new QWidget;
    auto* steps_column = new QVBoxLayout(steps_box);
    steps_column->setContentsMargins(0, 0, 0, 0);
    steps_column->setSpacing(px(4));
    // The rows get a box of their own, apart from the input row, which stays below them however
    // many steps are added.
    auto* rows_box = new QWidget;
    p.step_rows = new QVBoxLayout(rows_box);
    p.step_rows->setContentsMargins(0, 0, 0, 0);
    p.step_rows->setSpacing(px(2));
    steps_column->addWidget(rows_box);
    p.add_step = new QWidget;
    auto* add_row = row_layout(p.add_step, 8);
    add_row->setContentsMargins(px(4), 0, 0, 0);
    add_row->addWidget(icon(AppIcon::Plus, 16, "muted.foreground"));
    // Enter is handled by the form's subscription on this entity, which calls add_step, so nothing
    // is connected here.
    auto* step_input = new kit::TextInput(form->step);
    step_input->setObjectName("tasks-details-step-input");
    add_row->addWidget(step_input, 1);
    steps_column->addWidget(p.add_step);
    p.steps = FormField(tx("tasks-details-steps"), steps_box).render();
    p.steps->setObjectName("tasks-details-steps");
    column->addWidget(p.steps);

    // Due date.
    auto* due_box = new QWidget;
    auto* due_column = new QVBoxLayout(due_box);
    due_column->setContentsMargins(0, 0, 0, 0);
    due_column->setSpacing(px(4));
    auto* quick = new QWidget;
    auto* quick_row = row_layout(quick, 4);
    p.due_today = small_button("details-due-today");
    p.due_tomorrow = small_button("details-due-tomorrow");
    p.due_next_week = small_button("details-due-next-week");
    const std::pair<kit::Button*, QuickDue> quick_buttons[] = {
        {p.due_today, QuickDue::Today},
        {p.due_tomorrow, QuickDue::Tomorrow},
        {p.due_next_week, QuickDue::NextWeek}};
    for (const auto& [button, which] : quick_buttons) {
        quick_row->addWidget(button);
        // The button is also the connection's context, so the handler ends with it. The
        // init-capture copies the value, as the loop's binding refers to a local array that is
        // gone by the time of a click.
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, which = which] {
            act(weak, [&](TasksModule& m, auto& ctx) {
                // The date is worked out at click time from the module's today, so a pane left
                // open for days still gives the right one. Without a date the click does nothing.
                if (const auto date = quick_due_date(which, m.today(), m.dates()))
                    m.edit_selected(edit::DueDate{*date}, ctx);
            });
        });
    }
    quick_row->addStretch(1);
    due_column->addWidget(quick);
    // The editable field and the plain text below it sit in the same column. sync() shows the
    // field for a writable task and the text for a read-only one; the reminder is built the same
    // way.
    p.due_field = new scheduler::views::date_field::DateField(form->due);
    due_column->addWidget(p.due_field);
    p.due_text = new TextLine(14, 400, "foreground", TextLine::Mode::Elide);
    p.due_text->setObjectName("tasks-details-due-text");
    due_column->addWidget(p.due_text);
    p.due = FormField(tx("tasks-details-due"), due_box).render();
    p.due->setObjectName("tasks-details-due");
    column->addWidget(p.due);

    // Reminder.
    auto* reminder_box = new QWidget;
    auto* reminder_column = new QVBoxLayout(reminder_box);
    reminder_column->setContentsMargins(0, 0, 0, 0);
    reminder_column->setSpacing(0);
    auto* reminder_fields = new QWidget;
    auto* reminder_row = row_layout(reminder_fields, 8);
    p.reminder_date = new scheduler::views::date_field::DateField(form->reminder_date);
    reminder_row->addWidget(p.reminder_date, 1, Qt::AlignTop);
    p.reminder_time = new scheduler::views::time_field::TimeField(form->reminder_time);
    // The time field keeps a fixed width, and the date field, with stretch 1, takes the rest of
    // the row.
    p.reminder_time->setFixedWidth(px(112));
    reminder_row->addWidget(p.reminder_time, 0, Qt::AlignTop);
    reminder_column->addWidget(reminder_fields);
    p.reminder_text = new TextLine(14, 400, "foreground", TextLine::Mode::Elide);
    p.reminder_text->setObjectName("tasks-details-reminder-text");
    reminder_column->addWidget(p.reminder_text);
    p.reminder = FormField(tx("tasks-details-reminder"), reminder_box).render();
    p.reminder->setObjectName("tasks-details-reminder");
    column->addWidget(p.reminder);

    // Recurrence, priority, list.
    p.recurrence_button = dropdown("details-recurrence");
    // Capturing this works because the button lives inside the pane. The current value is read
    // from the snapshot at click time and copied into the menu callback, which then no longer
    // depends on a snapshot that a sync() may replace.
    QObject::connect(
        p.recurrence_button, &QAbstractButton::clicked, p.recurrence_button, [this, weak] {
            const auto current =
                parts_->shown ? parts_->shown->task.recurrence : TaskRecurrence::None;
            kit::open_dropdown(parts_->recurrence_button, [weak, current](kit::Menu& menu) {
                module::recurrence_menu(weak, current, menu);
            });
        });
    p.recurrence = FormField(tx("tasks-details-recurrence"), p.recurrence_button).render();
    p.recurrence->setObjectName("tasks-details-recurrence");
    column->addWidget(p.recurrence);

    p.priority_button = dropdown("details-priority");
    QObject::connect(p.priority_button, &QAbstractButton::clicked, p.priority_button, [this, weak] {
        // Stays empty when no task is shown, whereas the recurrence handler falls back to None.
        std::optional<TaskPriority> current;
        if (parts_->shown)
            current = parts_->shown->task.priority;
        kit::open_dropdown(parts_->priority_button, [weak, current](kit::Menu& menu) {
            task_row::priority_menu({weak, current}, menu);
        });
    });
    p.priority = FormField(tx("tasks-details-priority"), p.priority_button).render();
    p.priority->setObjectName("tasks-details-priority");
    column->addWidget(p.priority);

    p.list_button = dropdown("details-list");
    QObject::connect(p.list_button, &QAbstractButton::clicked, p.list_button, [this, weak] {
        // The targets are copied into the menu callback, so a sync() while the menu is being
        // filled cannot change the list under it.
        std::vector<commands::MoveTarget> targets;
        if (parts_->shown)
            targets = parts_->shown->targets;
        kit::open_dropdown(parts_->list_button, [weak, targets](kit::Menu& menu) {
            task_row::move_menu({weak, targets}, menu);
        });
    });
    p.list = FormField(tx("tasks-details-list"), p.list_button).render();
    p.list->setObjectName("tasks-details-list");
    column->addWidget(p.list);

    p.categories_input = new kit::TextInput(form->categories);
    p.categories_input->setObjectName("tasks-details-categories-input");
    p.categories_input->setMinimumHeight(px(32));
    p.categories = FormField(tx("tasks-details-categories"), p.categories_input).render();
    p.categories->setObjectName("tasks-details-categories");
    column->addWidget(p.categories);

    // Works on the form's note entity, like the text inputs, so typing ends in commit_note.
    p.note_area = new NoteArea(form->note);
    p.note = FormField(tx("tasks-details-note"), p.note_area).render();
    p.note->setObjectName("tasks-details-note");
    column->addWidget(p.note);

    p.source = new QWidget;
    p.source->setObjectName("tasks-details-source");
    auto* source_row = row_layout(p.source, 8);
    source_row->addWidget(icon(AppIcon::Mail, 16, "muted.foreground"));
    p.source_text = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Elide);
    source_row->addWidget(p.source_text, 1);
    column->addWidget(p.source);

    auto* footer = new QWidget;
    footer->setObjectName("tasks-details-footer");
    auto* footer_column = new QVBoxLayout(footer);
    footer_column->setContentsMargins(0, 0, 0, 0);
    footer_column->setSpacing(px(4));
    footer_column->addWidget(new Rule);
    p.created = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide);
    p.created->setObjectName("tasks-details-created");
    footer_column->addWidget(p.created);
    p.completed = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide);
    p.completed->setObjectName("tasks-details-completed");
    footer_column->addWidget(p.completed);
    column->addWidget(footer);

    p.remove = new kit::Button;
    p.remove->setObjectName("details-delete");
    p.remove->set_variant(kit::ButtonVariant::Ghost);
    p.remove->set_icon(icons::path(AppIcon::Trash));
    // No id is passed along: the module itself settles which task is meant when the button is
    // clicked.
    QObject::connect(p.remove, &QAbstractButton::clicked, p.remove, [weak] {
        act(weak, [](TasksModule& m, auto& ctx) { m.confirm_delete_task(ctx); });
    });
    column->addWidget(p.remove, 0, Qt::AlignLeading);
    // Takes up spare height at the end, so the fields stay together at the top of a tall pane.
    column->addStretch(1);

    // Must come last, as sync() uses the widgets created above. It also fills in the labels and
    // states the constructor left open.
    sync();
}

// Defined here because unique_ptr needs the complete Parts type to delete it, and the header does
// not have it.
DetailsPane::~DetailsPane() = default;

// Brings the widgets in line with the module's present state. It can run at any time after
// construction, since it sets every shown value afresh except the step rows, and it does not send
// edits of its own.
void DetailsPane::sync() {
    Parts& p = *parts_;
    const TasksModule& m = entity().read();
    const auto weak = entity().downgrade();
    // Replaced before the widgets are touched, since the references below point into it and the
    // dropdown handlers read it on a click.
    p.shown = shown_task(m);
    setAccessibleName(q(tx("tasks-details-name")));
    // The scroll area is the pane's Tab stop.
    p.scroll->setAccessibleName(accessibleName());
    p.empty_text->setText(q(tx("tasks-details-empty")));
    // The label gets a copy of its palette with the theme's present colour, so a theme change
    // arrives with the next sync().
    QPalette palette = p.empty_text->palette();
    palette.setColor(QPalette::WindowText, color("muted.foreground"));
    p.empty_text->setPalette(palette);
    p.empty->setVisible(!p.shown);
    p.scroll->setVisible(p.shown.has_value());
    // Leaves early as there is no task to read. The hidden controls keep their old content, which
    // the next sync() with a task overwrites.
    if (!p.shown) {
        update();
        return;
    }
    // A reference into the snapshot, valid until the next sync() replaces it. Handlers that run
    // later therefore capture the id copied below and not this reference.
    const Task& task = p.shown->task;
    const bool writable = p.shown->writable;
    const std::string id = task.href;

    // Scrolls to the top once for each new bind. If the form counts 4 and the pane 3, it jumps and
    // stores 4; a later refresh of the same task finds 4 on both sides and leaves the position
    // alone.
    if (const DetailsForm* form = m.details_form(); form && form->bindings != p.bindings) {
        p.bindings = form->bindings;
        p.scroll->verticalScrollBar()->setValue(0);
    }

    const bool completed = task.is_completed();
    p.done->apply(IconToggle{
        [weak, id](bool) {
            // Sends just the id and ignores the toggle's new state, so the module decides which
            // way to switch. The star below sends the wanted state instead.
            act(weak, [&](TasksModule& mod, auto& ctx) { mod.toggle_completed(id, ctx); });
        },
        tx(completed ? "tasks-list-mark-open" : "tasks-list-mark-completed"),
        ui_kit::ElementId("details-done"), float(px(32)), float(px(20)), std::nullopt,
        AppIcon::Circle, AppIcon::CircleCheckFilled, completed, !writable});
    p.title->setEnabled(writable);
    p.title->setAccessibleName(q(tx("tasks-details-title")));
    p.star->apply(
        IconToggle{[weak, id](bool on) {
                       act(weak, [&](TasksModule& mod, auto& ctx) {
                           mod.apply_edit(id, edit::SetImportant{on}, ctx);
                       });
                   },
                   tx(task.important ? "tasks-list-unmark-important" : "tasks-list-mark-important"),
                   ui_kit::ElementId("details-star"), float(px(32)), float(px(20)), std::nullopt,
                   AppIcon::Star, AppIcon::StarFilled, task.important, !writable});

    // The flag belongs to the module, so the message follows the outcome of an edit and not the
    // text in the input.
    p.title_error->setVisible(m.title_invalid());
    p.title_error_text->set_text(q(tx("tasks-details-title-required")));
    p.read_only->setVisible(!writable);
    p.read_only_text->set_text(q(tx("tasks-details-read-only")));

    // Step rows, rebuilt only when the steps or the writable state changed.
    auto steps_key = std::make_pair(task.steps, writable);
    if (p.steps_shown != steps_key) {
        for (QWidget* w : p.step_widgets)
            delete w;
        p.step_widgets.clear();
        for (std::size_t i = 0; i < task.steps.size(); ++i) {
            const auto& step = task.steps[i];
            auto* row = new QWidget;
            auto* line = row_layout(row, 8);
            line->addWidget(IconToggle{
                [weak, id, i](bool) {
                    act(weak, [&](TasksModule& mod, auto& ctx) {
                        mod.apply_edit(id, edit::ToggleStep{i}, ctx);
                    });
                },
                tx(step.done ? "tasks-details-step-done" : "tasks-details-step-open"),
                ui_kit::ElementId("details-step", i), float(px(24)), float(px(16)), std::nullopt,
                AppIcon::Circle, AppIcon::CircleCheckFilled, step.done, !writable}
                                .render());
            auto* title = kit::plain(new QLabel(q(step.title)));
            title->setObjectName(
                QString::fromStdString(ui_kit::ElementId("details-step-title", i).str()));
            title->setWordWrap(true);
            QFont font = title->font();
            font.setStrikeOut(step.done);
            title->setFont(font);
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText,
                             color(step.done ? "muted.foreground" : "foreground"));
            title->setPalette(palette);
            line->addWidget(title, 1);
            // A read-only row has no remove button at all, while its done toggle stays visible.
            if (writable) {
                auto* remove = new kit::Button;
                remove->setObjectName(
                    QString::fromStdString(ui_kit::ElementId("details-step-remove", i).str()));
                remove->set_variant(kit::ButtonVariant::Borderless);
                remove->set_icon(icons::path(AppIcon::Close), kit::Metrics::scaled(16));
                remove->setFixedSize(px(24), px(24));
                const std::string tip =
                    ostrel_i18n::tr_args("tasks-details-step-remove", {{"title", step.title}});
                remove->set_tooltip(tip);
                // The button shows an icon without text, so the tooltip with the step's title also
                // serves as its accessible name.
                remove->setAccessibleName(q(tip));
                QObject::connect(remove, &QAbstractButton::clicked, remove, [weak, id, i] {
                    act(weak, [&](TasksModule& mod, auto& ctx) {
                        mod.apply_edit(id, edit::RemoveStep{i}, ctx);
                    });
                });
                line->addWidget(remove, 0, Qt::AlignVCenter);
            }
            p.step_rows->addWidget(row);
            // A child added to a parent that is already visible does not appear at once by itself.
            row->show();
            p.step_widgets.push_back(row);
        }
        p.steps_shown = std::move(steps_key);
    }
    p.add_step->setVisible(writable);

    // The quick buttons stay in place on a read-only task and are disabled, while the date field
    // gives way to plain text.
    for (kit::Button* b : {p.due_today, p.due_tomorrow, p.due_next_week})
        b->setEnabled(writable);
    p.due_today->set_label(tx("tasks-details-due-today"));
    p.due_tomorrow->set_label(tx("tasks-details-due-tomorrow"));
    p.due_next_week->set_label(tx("tasks-details-due-next-week"));
    p.due_field->setVisible(writable);
    p.due_text->setVisible(!writable);
    // Fetched on each sync, so changed format settings show up at the next one.
    const auto formats = ostrel_i18n::Formats::for_settings(m.dates().formats);
    p.due_text->set_text(q(task.due ? formats->format_date(convert::to_widget_date(*task.due))
                                    : tx("tasks-details-due-none")));

    p.reminder_date->setVisible(writable);
    // A time means nothing without a date, so its field appears once a reminder is stored. Picking
    // a date on a task without one sends that date with the time the hidden field holds, 09:00
    // after a bind, and the next sync shows the field.
    p.reminder_time->setVisible(writable && task.reminder.has_value());
    p.reminder_text->setVisible(!writable);
    std::string reminder_text = tx("tasks-details-reminder-none");
    if (task.reminder) {
        const auto& r = *task.reminder;
        // Local calendar time with no zone attached: the day's midnight plus 14 hours and 30
        // minutes is shown as 14:30.
        const date::local_days day{convert::to_widget_date(r.date())};
        reminder_text = formats->format_date_time(day + std::chrono::hours(r.hour) +
                                                  std::chrono::minutes(r.minute));
    }
    p.reminder_text->set_text(q(reminder_text));

    p.recurrence_button->set_label(tx(recurrence_key(task.recurrence)));
    p.recurrence_button->setEnabled(writable);
    p.priority_button->set_label(tx(priority_key(task.priority)));
    p.priority_button->setEnabled(writable);
    p.list_button->set_label(p.shown->list_name);
    // Depends on the targets and not on writable. They are empty for a read-only task, so that
    // case is covered, and a writable task with nowhere to go is too.
    p.list_button->setEnabled(!p.shown->targets.empty());
    p.categories_input->setEnabled(writable);
    p.note_area->setReadOnly(!writable);
    p.note_area->setEnabled(writable);

    p.source->setVisible(task.source.has_value());
    p.source_text->set_text(q(tx("tasks-details-source-mail")));

    p.created->set_text(q(format::created_on_text(task.created, m.today(), m.dates())));
    // get_if gives null unless the status holds the Completed alternative. An open task then hides
    // the line and leaves its old text unset.
    const auto* done_at = std::get_if<ostrel_caldav_tasks::Completed>(&task.status);
    p.completed->setVisible(done_at != nullptr);
    if (done_at)
        p.completed->set_text(q(format::completed_on_text(done_at->at, m.today(), m.dates())));

    p.remove->set_label(tx("tasks-details-delete"));
    p.remove->set_tooltip(tx("tasks-details-delete-tip"));
    p.remove->setEnabled(writable);
    update();
}

// Paints the whole area, as the scroll area's viewport and content are transparent and rely on
// this background.
void DetailsPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color("background"));
}

} // namespace ostrel_tasks_ui::details
