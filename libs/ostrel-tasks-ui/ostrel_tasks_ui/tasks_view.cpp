/*
 * Builds the widget tree of the tasks view and keeps it in step with the module entity. Control
 * runs in a circle: key actions and widget events call the module through `act`, the module
 * changes its state, and `sync` copies that state into the header, the input states and the
 * grouped list. Text and selection are compared before they are written back, which keeps the
 * circle from feeding itself. What state alone can't express, such as focus, dialogs and
 * scrolling, arrives as module events handled in `subscribe_module`. Those handlers sync first
 * where the effect depends on state the widgets may not show yet.
 */
#include "ostrel_tasks_ui/tasks_view.hpp"

#include "ostrel_tasks_ui/details_pane.hpp"
#include "ostrel_tasks_ui/dialogs.hpp"
#include "ostrel_tasks_ui/list_pane.hpp"
#include "ostrel_tasks_ui/menus.hpp"
#include "ostrel_tasks_ui/sidebar.hpp"
#include "ostrel_tasks_ui/task_row.hpp"
#include "ostrel_tasks_ui/task_row_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/quick_add/quick_add.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unordered_map>
#include <utility>

namespace ostrel_tasks_ui::module {

namespace {

namespace kit = ui_kit::widgets;
namespace gl = ostrel_ui::grouped_list;
namespace qa = ostrel_ui::quick_add;
namespace icons = ostrel_ui::icons;
using ostrel_ui::text_line::TextLine;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string tx(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// Rounds the scaled size to the whole pixels Qt's layouts take; halves go away from zero, so a
// scaled 12.5 becomes 13.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// Asks the current theme at each call, so nothing here holds on to a color of an earlier theme.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// The box starts without a parent and takes over `child` through its layout; whoever adds the box
// to a layout of their own then owns both.
QWidget* holder(const char* id, QWidget* child) {
    auto* box = new QWidget;
    box->setObjectName(id);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// Runs `fn(module, ctx)` in an update of the module while it lives.
template <class F> void act(const ui_kit::Weak<TasksModule>& weak, F fn) {
    // With the module gone this does nothing, so callbacks can hold a weak handle. Several callers
    // pass lambdas that capture locals and event data by reference, so `fn` has to run before this
    // returns and must not be stored.
    if (const auto module = weak.upgrade())
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { fn(m, ctx); });
}

template <class A, class F> void on_key(QWidget* root, F fn) {
    kit::on_action<A>(root, ui_kit::Phase::Bubble,
                      [fn = std::move(fn)](const A&, ui_kit::KeyHandlerContext&) { fn(); });
}

// The values go in by position: name, empty text, expand, collapse. Only the empty text varies,
// but the set is built whole.
gl::GroupedListTexts list_texts(std::string_view empty_key) {
    return {tx("tasks-list-name"), tx(empty_key), tx("tasks-list-group-expand"),
            tx("tasks-list-group-collapse")};
}

} // namespace

// Registers the four actions, then binds keys to them by name. It only sets up the app's tables;
// what an action does is attached for each view in the `TasksView` constructor.
void bind_keys(ui_kit::App& app) {
    using namespace actions;
    app.actions().add<NewTask>();
    app.actions().add<ToggleCompleted>();
    app.actions().add<FocusSearch>();
    app.actions().add<DeleteTask>();
    const std::string tasks(kKeyContext);
    const std::string list(kListKeyContext);
    // Space and delete are bound in the list's context only. In the wider tasks context they would
    // compete with typing in the search, quick-add and rename inputs, where a space could complete
    // the selected task.
    app.keymap().bind({
        {"ctrl-n", tasks, std::string(NewTask::name)},
        {"ctrl-d", tasks, std::string(ToggleCompleted::name)},
        {"space", list, std::string(ToggleCompleted::name)},
        {"ctrl-e", tasks, std::string(FocusSearch::name)},
        {"ctrl-f", tasks, std::string(FocusSearch::name)},
        {"delete", list, std::string(DeleteTask::name)},
    });
}

// The states behind the child widgets. They are kept apart from the widgets so that `sync` can
// write to them and `subscribe_children` can listen to them.
struct TasksView::Parts {
    ui_kit::Handle<kit::TextInputState> search;
    ui_kit::Handle<kit::TextInputState> rename;
    ui_kit::Handle<kit::TextInputState> quick_input;
    ui_kit::Handle<qa::QuickAddState> quick;
    ui_kit::Handle<gl::GroupedListState> list;
    // Whether the last sync showed the rename input; `sync_header` compares with it to notice the
    // start of a rename.
    bool renaming = false;
};

// The order of steps matters: the build functions hand `parts_` to the widgets, so it is filled
// first; the subscriptions use those widgets and states; and the closing `sync` writes into all of
// them.
TasksView::TasksView(const ui_kit::Handle<TasksModule>& module, QWidget* parent)
    : View(module, parent) {
    setObjectName("tasks-module");
    kit::set_key_context(this, kKeyContext);
    ui_kit::App& app = ui_kit::App::current();
    const TasksModule& m = module.read();

    // Made ahead of the rest because the same handle goes in twice: into `Parts`, for its text and
    // events, and into the quick-add state, which shows it.
    auto quick_input = app.make<kit::TextInputState>();
    parts_ = std::make_unique<Parts>(Parts{
        app.make<kit::TextInputState>(), app.make<kit::TextInputState>(), quick_input,
        app.make<qa::QuickAddState>(qa::QuickAddState{quick_input, icons::AppIcon::Plus, false}),
        app.make<gl::GroupedListState>(
            gl::GroupedListState().with_texts(list_texts(m.empty_text_key())))});
    parts_->list.update([](gl::GroupedListState& s, auto&) { s.item_height = 56; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Braces evaluate left to right, so the panes are built in the order they are shown.
    panes_ = new ostrel_ui::split_panes::SplitPanes(
        m.main_split(), {build_sidebar(), build_list_pane(), build_details()});
    panes_->setObjectName("tasks-panes");
    layout->addWidget(panes_, 1);

    const auto weak = module.downgrade();
    on_key<actions::NewTask>(
        this, [weak] { act(weak, [](TasksModule& mod, auto& ctx) { mod.focus_quick_add(ctx); }); });
    on_key<actions::ToggleCompleted>(this, [weak] {
        act(weak, [](TasksModule& mod, auto& ctx) {
            // The id is copied because `toggle_completed` takes a view and ends in a refresh that
            // may change the selection; a view into the selected id could then dangle.
            if (mod.selected())
                mod.toggle_completed(std::string(*mod.selected()), ctx);
        });
    });
    on_key<actions::FocusSearch>(this, [this] { search_->setFocus(Qt::ShortcutFocusReason); });
    // Only asks: the module answers with `ConfirmDeleteTask`, and the handler in
    // `subscribe_module` opens the dialog.
    on_key<actions::DeleteTask>(this, [weak] {
        act(weak, [](TasksModule& mod, auto& ctx) { mod.confirm_delete_task(ctx); });
    });

    subscribe_children();
    subscribe_module();
    sync();
}

// Defined here because destroying the owned `Parts` needs its complete type, which only this file
// has.
TasksView::~TasksView() = default;

const ui_kit::Handle<gl::GroupedListState>& TasksView::list_state() const {
    return parts_->list;
}

QWidget* TasksView::build_sidebar() {
    sidebar_ = sidebar::render_sidebar(entity());
    return sidebar_;
}

// Stacks header, toolbar, quick-add line, list and status. Only the list has a stretch factor, so
// it takes the spare height. Texts that depend on the module stay unset here and come with the
// constructor's `sync`.
QWidget* TasksView::build_list_pane() {
    auto* pane = new QWidget;
    pane->setObjectName("tasks-list-pane");
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(px(16), px(12), px(16), px(8));
    column->setSpacing(px(8));
    const auto weak = entity().downgrade();

    // As high as the commands button, so the list below stays put when the button comes and goes.
    auto* header_box = new QWidget;
    header_box->setObjectName("tasks-list-header");
    header_box->setFixedHeight(px(32));
    auto* header = new QHBoxLayout(header_box);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(px(8));
    title_ = new TextLine(20, 600, "foreground", TextLine::Mode::Elide);
    title_->setObjectName("tasks-list-title");
    header->addWidget(title_, 1);
    // Shares the row with the title at the same stretch. A hidden widget takes no room in a Qt
    // layout, so showing one and hiding the other swaps them in place.
    rename_ = new kit::TextInput(parts_->rename);
    rename_->setObjectName("tasks-list-rename");
    rename_->setAccessibleName(q(tx("tasks-list-rename")));
    rename_->hide();
    header->addWidget(rename_, 1);
    commands_ = new kit::Button;
    commands_->setObjectName("tasks-list-commands");
    commands_->set_variant(kit::ButtonVariant::Ghost);
    commands_->set_icon(icons::path(icons::AppIcon::Ellipsis), kit::Metrics::scaled(18));
    commands_->setFixedSize(px(32), px(32));
    QObject::connect(commands_, &QAbstractButton::clicked, commands_, [this, weak] {
        kit::open_dropdown(commands_, [weak](kit::Menu& menu) {
            if (const auto module = weak.upgrade())
                sidebar::list_menu(*module, menu);
        });
    });
    header->addWidget(commands_, 0, Qt::AlignVCenter);
    column->addWidget(header_box);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(px(8));
    search_ = new kit::TextInput(parts_->search);
    search_->setObjectName("tasks-search");
    search_->set_icon(icons::path(icons::AppIcon::Search));
    search_->setMinimumHeight(px(32));
    toolbar->addWidget(search_, 1);
    sort_ = new kit::Button;
    sort_->setObjectName("tasks-sort-menu");
    sort_->set_variant(kit::ButtonVariant::Ghost);
    sort_->set_icon(icons::path(icons::AppIcon::ArrowsSort));
    sort_->setFixedHeight(px(32));
    // The options are read at each click, so the menu matches the module's state at that moment
    // and not the state when the button was made.
    QObject::connect(sort_, &QAbstractButton::clicked, sort_, [this, weak] {
        kit::open_dropdown(sort_, [weak](kit::Menu& menu) {
            if (const auto module = weak.upgrade())
                task_row::sort_menu(task_row::sort_snapshot(weak, module->read()), menu);
        });
    });
    toolbar->addWidget(sort_);
    column->addLayout(toolbar);

    quick_add_ = qa::QuickAdd{parts_->quick}.render();
    quick_add_->setObjectName("tasks-quick-add");
    column->addWidget(quick_add_);

    list_ = new gl::GroupedList(parts_->list);
    task_row::attach_task_rows(*list_, weak);
    // The row index goes unused: the menu is built from the module alone.
    list_->on_secondary_press([this, weak](std::size_t, QPointF global) {
        const auto module = weak.upgrade();
        if (!module)
            return;
        kit::Menu menu(window());
        list_pane::list_context_menu(*module, menu);
        kit::popup_menu(menu, global.toPoint(), window());
    });
    QWidget* list_box = holder("tasks-list", list_);
    // The context sits on the box around the list and not on the whole pane, which leaves the
    // inputs above outside the space and delete bindings.
    kit::set_key_context(list_box, kListKeyContext);
    column->addWidget(list_box, 1);

    status_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide);
    status_->setObjectName("tasks-status");
    column->addWidget(status_);
    return pane;
}

QWidget* TasksView::build_details() {
    return new details::DetailsPane(entity());
}

// Carries user input from the child states to the module. The module is held weakly, so these
// subscriptions don't keep it alive.
void TasksView::subscribe_children() {
    const auto weak = entity().downgrade();
    subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        parts_->search, [weak](const kit::TextInputEvent& event) {
            const auto* changed = std::get_if<kit::TextChanged>(&event);
            if (!changed)
                return;
            act(weak, [&](TasksModule& m, auto& ctx) {
                // Stops an echo. When the module's search goes from "milk" to "", `sync_header`
                // writes "" into the input; a change event for that carries the text the module
                // already has, and no second search is started.
                if (changed->text != m.search())
                    m.set_search(changed->text, ctx);
            });
        }));
    subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        parts_->quick_input, [weak](const kit::TextInputEvent& event) {
            if (const auto* changed = std::get_if<kit::TextChanged>(&event)) {
                act(weak,
                    [&](TasksModule& m, auto& ctx) { m.set_quick_add_text(changed->text, ctx); });
            } else if (std::holds_alternative<kit::EnterPressed>(event)) {
                // Submits the text that earlier `TextChanged` events stored in the module, so the
                // input itself isn't read here.
                act(weak, [](TasksModule& m, auto& ctx) { m.submit_quick_add(ctx); });
            }
        }));
    // Unlike the other two inputs, text typed here stays in the input until Enter; the module
    // learns only the final name or the cancellation.
    subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        parts_->rename, [weak, rename = parts_->rename](const kit::TextInputEvent& event) {
            if (std::holds_alternative<kit::EnterPressed>(event)) {
                const std::string text = rename.read().text;
                act(weak, [&](TasksModule& m, auto& ctx) { m.rename_list(text, ctx); });
            } else if (const auto* lost = std::get_if<kit::FocusLost>(&event);
                       lost && lost->window_still_active) {
                // Cancels only when the focus moved elsewhere in a window that is still active.
                // Switching to another window leaves the rename open with its typed text.
                act(weak, [](TasksModule& m, auto& ctx) { m.cancel_rename_list(ctx); });
            }
        }));
    kit::on_action<kit::input::Escape>(
        rename_, ui_kit::Phase::Bubble, [weak](const auto&, ui_kit::KeyHandlerContext&) {
            act(weak, [](TasksModule& m, auto& ctx) { m.cancel_rename_list(ctx); });
        });
    subscriptions_.push_back(ui_kit::subscribe<gl::GroupedListEvent>(
        parts_->list, [weak, list = parts_->list](const gl::GroupedListEvent& event) {
            if (std::holds_alternative<gl::GroupedListEvent::Open>(event.value)) {
                act(weak, [](TasksModule& m, auto& ctx) { m.open_selected(ctx); });
                return;
            }
            // Any event other than Open is taken as a possible selection change. The id comes from
            // the list state, copied out of it; no selection gives an empty id, which clears the
            // module's selection too.
            std::optional<std::string> id;
            if (const auto selected = list.read().selected_id())
                id = std::string(selected->view());
            act(weak, [&](TasksModule& m, auto& ctx) { m.select_task(id, ctx); });
        }));
}

// These handlers capture `this` because they act on widgets; the subscriptions are held by the
// view itself.
void TasksView::subscribe_module() {
    const auto weak = entity().downgrade();
    subscriptions_.push_back(
        ui_kit::subscribe<ErrorNotice>(entity(), [this](const ErrorNotice& notice) {
            // A view outside any `Root` has nowhere to show the notice, and it is dropped.
            if (kit::Root* root = kit::Root::of(this))
                root->notifications().push(kit::Notification::error(notice.text));
        }));
    subscriptions_.push_back(ui_kit::subscribe<ConfirmDeleteTask>(
        entity(), [this, weak](const ConfirmDeleteTask& event) {
            delete_task_dialog(this, weak, event.task_id, event.text);
        }));
    subscriptions_.push_back(ui_kit::subscribe<ConfirmDeleteList>(
        entity(), [this, weak](const ConfirmDeleteList& event) {
            delete_list_dialog(this, weak, event.list.href, event.text);
        }));
    subscriptions_.push_back(
        ui_kit::subscribe<FocusRequest>(entity(), [this](const FocusRequest& request) {
            switch (request.target) {
            case FocusTarget::List:
                focus_list();
                break;
            case FocusTarget::QuickAdd:
                // Updates the line before focusing it, since it may still be marked read-only from
                // the previous state.
                sync();
                quick_add_->input()->setFocus(Qt::OtherFocusReason);
                break;
            case FocusTarget::RenameInput:
                // The input shows only from this sync on.
                sync();
                rename_->setFocus(Qt::OtherFocusReason);
                // With the old name selected, typing replaces it at once.
                rename_->selectAll();
                break;
            }
        }));
    subscriptions_.push_back(ui_kit::subscribe<RevealSelected>(entity(), [this](const auto&) {
        // The list scrolls to its own selection, so it needs the module's latest groups and
        // selected id first; a task just added would otherwise have no row to scroll to.
        sync_list(entity().read());
        parts_->list.update([](gl::GroupedListState& s, auto& ctx) { s.scroll_to_selected(ctx); });
    }));
    subscriptions_.push_back(ui_kit::subscribe<ExpandGroups>(entity(), [this](const auto&) {
        parts_->list.update([](gl::GroupedListState& s, auto& ctx) { s.expand_all(ctx); });
    }));
}

// Syncs first so that keyboard movement starts from the module's current selection and rows.
void TasksView::focus_list() {
    sync_list(entity().read());
    list_->setFocus(Qt::OtherFocusReason);
}

// Can run at any time and repeatedly, as the focus handlers do. The final `update` requests a
// repaint of the background.
void TasksView::sync() {
    const TasksModule& m = entity().read();
    sync_header(m);
    sync_list(m);
    update();
}

void TasksView::sync_header(const TasksModule& m) {
    title_->set_text(q(task_row::list_title(m.search(), m.nav(), m.lists())));
    const bool renaming = m.renaming_list();
    // The name is filled in only when a rename starts. With "Home" changed to "Home 2" but not yet
    // submitted, a later sync finds `renaming` already true and leaves the typed text alone.
    if (renaming && !parts_->renaming)
        parts_->rename.update(
            [&](kit::TextInputState& s, auto& ctx) { s.set_text(m.rename_text(), ctx); });
    parts_->renaming = renaming;
    title_->setVisible(!renaming);
    rename_->setVisible(renaming);
    // Follows the rule for renaming and deleting: a list the store has must be chosen, and no
    // search may be running.
    commands_->setVisible(!m.searching() && m.chosen_list() != nullptr);
    commands_->set_tooltip(tx("tasks-list-commands"));
    commands_->setAccessibleName(q(tx("tasks-list-commands")));

    parts_->search.update([&](kit::TextInputState& s, auto& ctx) {
        const std::string placeholder = tx("tasks-list-search");
        // The state is written and notified only on a difference, so an ordinary sync doesn't
        // disturb the input.
        if (s.placeholder != placeholder) {
            s.placeholder = placeholder;
            ctx.notify();
        }
        if (s.text != m.search())
            s.set_text(m.search(), ctx);
    });
    // Labels are translated again at each sync, so a change of language shows without rebuilding
    // the widgets.
    sort_->set_label(tx("tasks-sort-button"));
    sort_->set_tooltip(tx("tasks-sort-button-tip"));

    parts_->quick_input.update([&](kit::TextInputState& s, auto& ctx) {
        const std::string placeholder = tx(m.quick_add_placeholder_key());
        if (s.placeholder != placeholder) {
            s.placeholder = placeholder;
            ctx.notify();
        }
        // While the user types, the module already holds the same text and nothing is written.
        // After a task is created the module's text is empty, and this line clears the input.
        if (s.text != m.quick_add_text())
            s.set_text(m.quick_add_text(), ctx);
    });
    parts_->quick.update([&](qa::QuickAddState& s, auto& ctx) {
        // `read_only` is the opposite of enabled. If the line is enabled and `read_only` is false,
        // both sides are false and nothing happens; once it is disabled, false differs from true,
        // so the flag is set and notified.
        if (s.read_only != !m.quick_add_enabled()) {
            s.read_only = !m.quick_add_enabled();
            ctx.notify();
        }
    });
    status_->set_text(q(list_pane::status_text(m.groups())));
}

// Rebuilds the list's whole input from the module's groups, then applies the selection. The group
// order and task order are kept as the module has them.
void TasksView::sync_list(const TasksModule& m) {
    const auto models =
        task_row::row_models(m.groups(), m.nav(), m.search(), m.lists(), m.today(), m.dates());
    gl::GroupedListState::Input input;
    for (const list_pane::TaskGroup& group : m.groups()) {
        std::vector<gl::GroupedItem> items;
        items.reserve(group.tasks.size());
        for (const Task& task : group.tasks) {
            // The href is both the key of the row model and the row's id, the one that comes back
            // through `select_task`. A task without a model falls back to its plain title as the
            // row's text.
            const auto it = models.find(task.href);
            items.push_back({task.href, it != models.end() ? it->second.spoken : task.title});
        }
        // The group's id comes from its kind and not from the translated title, so it stays the
        // same in any language.
        input.emplace_back(gl::GroupHeader{std::string(list_pane::group_id(group.kind)),
                                           tx(list_pane::group_title_key(group.kind))},
                           std::move(items));
    }
    parts_->list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        s.texts = list_texts(m.empty_text_key());
        s.set_groups(std::move(input), ctx);
        // Read after `set_groups`, because replacing the groups may affect the selection, and the
        // wanted row has to exist before it can be selected.
        const auto shown = s.selected_id();
        const std::optional<std::string_view> wanted =
            m.selected() ? std::optional<std::string_view>(*m.selected()) : std::nullopt;
        // Two empty optionals count as equal, so no selection on either side does nothing.
        // Selecting only on a difference avoids needless selection events, which would call the
        // module again.
        if ((shown ? std::optional(shown->view()) : std::nullopt) != wanted)
            s.select_id(wanted, ctx);
        // Needed even when the selection matched, as the texts were assigned directly to the
        // state.
        ctx.notify();
    });
}

void TasksView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color("background"));
}

// Returns the view as a plain widget. With a parent, Qt deletes it along with that parent; with a
// null one, the caller owns it.
QWidget* tasks_view(const ui_kit::Handle<TasksModule>& module, QWidget* parent) {
    return new TasksView(module, parent);
}

} // namespace ostrel_tasks_ui::module
