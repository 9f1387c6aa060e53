/*
 * Turns the module's navigation model into a section nav widget and turns clicks and typed names
 * back into module operations. nav_value builds the entries as plain data, the constructor creates
 * the widgets once, and sync brings them in line with the module. Entry ids are the link between
 * both directions: entry_id writes them, selection_of reads them back on a click. The handlers
 * hold the module weakly and go through act, so they do nothing once it is gone. The member
 * adding_ remembers the state of the last sync, which is how sync notices that adding a list has
 * just begun.
 */
#include "ostrel_tasks_ui/sidebar.hpp"

#include "ostrel_tasks_ui/texts.hpp"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>

namespace ostrel_tasks_ui::sidebar {

namespace {

namespace kit = ui_kit::widgets;
namespace sn = ostrel_ui::section_nav;
using module::NavSelection;
using module::SmartView;
using module::TasksModule;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;

// entry_id writes these prefixes and selection_of strips them; neither may be a prefix of the
// other, or a list could be read as a view.
constexpr std::string_view kSmart = "smart:";
constexpr std::string_view kList = "list:";

// Layout margins and minimum heights take whole pixels, so the scaled size is rounded to the
// nearest one.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// The inverse of entry_id: "smart:my-day" gives the My Day view and "list:abc" the list "abc". An
// unknown view word, a bare "list:" or another prefix gives nothing. Only the leading prefix is
// cut off, so a list id may itself contain colons.
std::optional<NavSelection> selection_of(std::string_view id) {
    if (id.starts_with(kSmart)) {
        const std::string_view word = id.substr(kSmart.size());
        for (const SmartView view : module::smart_views)
            if (module::view_id(view) == word)
                return module::nav::View{view};
        return std::nullopt;
    }
    if (id.starts_with(kList) && id.size() > kList.size())
        return module::nav::List{std::string(id.substr(kList.size()))};
    return std::nullopt;
}

// The id of the entry to highlight. Anything that is not a view is taken as a list, and std::get
// would throw for a third kind of selection.
std::string selected_id(const NavSelection& nav) {
    if (const auto* view = std::get_if<module::nav::View>(&nav))
        return entry_id(view->view);
    return entry_id(std::get<module::nav::List>(nav).id);
}

std::optional<std::uint32_t> badge(std::size_t count) {
    if (count == 0)
        return std::nullopt;
    // Clamped before narrowing: a count of 4294967296 would otherwise wrap round to 0.
    return std::uint32_t(std::min<std::size_t>(count, UINT32_MAX));
}

// The count is passed on even when it is zero, where badge shows nothing.
std::string spoken(const std::string& name, std::size_t count) {
    return tr_args("tasks-nav-entry", {{"name", name}, {"count", texts::count_arg(count)}});
}

sn::SectionNavItem list_item(const list_pane::ListCount& list) {
    sn::SectionNavItem item;
    item.icon = list_icon(list.role);
    item.count = badge(list.count);
    item.id = entry_id(list.list.href);
    item.label = list.list.name;
    item.spoken = spoken(list.list.name, list.count);
    // The read-only label wraps the spoken text set just above, so this step has to come after it.
    if (!list.list.writable) {
        item.trailing_icon = AppIcon::Lock;
        item.spoken = tr_args("tasks-nav-entry-read-only", {{"entry", *item.spoken}});
    }
    return item;
}

// Runs `fn(module, ctx)` in an update of the module while it lives.
template <class F> void act(const ui_kit::Weak<TasksModule>& weak, F fn) {
    // The upgraded handle is held until the update returns, so the module cannot go away in the
    // middle of it.
    if (const auto module = weak.upgrade())
        module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { fn(m, ctx); });
}

} // namespace

std::string entry_id(SmartView view) {
    return std::string(kSmart) + std::string(module::view_id(view));
}

std::string entry_id(std::string_view list_id) {
    return std::string(kList) + std::string(list_id);
}

AppIcon view_icon(SmartView view) {
    switch (view) {
    case SmartView::MyDay:
        return AppIcon::Sun;
    // The next three as the ribbon's important button, due-date drop-down and complete button.
    case SmartView::Important:
        return AppIcon::Star;
    case SmartView::Planned:
        return AppIcon::CalendarDue;
    case SmartView::All:
        return AppIcon::Checklist;
    case SmartView::Completed:
        return AppIcon::CircleCheck;
    }
    // Reached only for a value outside the enumerators. With no default case above, compilers can
    // warn when a new view has no icon.
    return AppIcon::Checklist;
}

AppIcon list_icon(list_pane::ListRole role) {
    switch (role) {
    case list_pane::ListRole::Default:
        return AppIcon::ListCheck;
    case list_pane::ListRole::Own:
        return AppIcon::List;
    case list_pane::ListRole::Shared:
        return AppIcon::Users;
    }
    return AppIcon::List;
}

// Pure data with no click handler; sync adds on_select before applying it. The order of groups and
// items matters, since sync pairs the entries with the rendered buttons by position.
sn::SectionNav nav_value(const TasksModule& module) {
    const list_pane::NavModel& model = module.nav_model();
    sn::SectionNav nav(ui_kit::ElementId("tasks-nav"));
    nav.label = ostrel_i18n::tr("tasks-nav-name");
    nav.selected = selected_id(module.nav());

    sn::SectionNavGroup views;
    for (const list_pane::ViewCount& view : model.views) {
        const std::string name = tr(module::view_title_key(view.view));
        views.items.push_back({view_icon(view.view), std::nullopt, badge(view.count),
                               entry_id(view.view), name, spoken(name, view.count)});
    }
    nav.groups.push_back(std::move(views));

    sn::SectionNavGroup own;
    own.title = ostrel_i18n::tr("tasks-nav-my-lists");
    for (const list_pane::ListCount& list : model.own)
        own.items.push_back(list_item(list));
    nav.groups.push_back(std::move(own));

    if (!model.shared.empty()) {
        sn::SectionNavGroup shared;
        shared.title = ostrel_i18n::tr("tasks-nav-shared-lists");
        for (const list_pane::ListCount& list : model.shared)
            shared.items.push_back(list_item(list));
        nav.groups.push_back(std::move(shared));
    }
    return nav;
}

// Creates the widgets and their lasting connections, then lets the closing sync fill in whatever
// depends on the module's state. The input's text lives in input_state_, apart from the widget
// that edits it.
SidebarView::SidebarView(const ui_kit::Handle<TasksModule>& module, QWidget* parent)
    : View(module, parent), input_state_(ui_kit::App::current().make<kit::TextInputState>()) {
    setObjectName("tasks-sidebar");
    const auto weak = module.downgrade();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(px(8), px(8), px(8), 0);
    column->setSpacing(0);

    sn::SectionNavAction action{AppIcon::Plus,
                                ui_kit::ElementId("tasks-new-list"),
                                ostrel_i18n::tr("tasks-nav-new-list"),
                                {},
                                28};
    action.on_click = [weak](kit::WindowHandle, ui_kit::App&) {
        act(weak, [](TasksModule& m, TasksModule::Ctx& ctx) { m.start_adding_list(ctx); });
    };
    // Inset like the entries below, which sit inside the nav's own padding.
    auto* head = new QWidget(this);
    auto* head_column = new QVBoxLayout(head);
    head_column->setContentsMargins(px(8), 0, px(8), 0);
    head_column->setSpacing(0);
    new_list_ = action.render(head);
    head_column->addWidget(new_list_);
    input_ = new kit::TextInput(input_state_, head);
    input_->setObjectName("tasks-new-list-input");
    input_->setMinimumHeight(px(28));
    input_->hide();
    head_column->addWidget(input_);
    column->addWidget(head);

    // Rendered here without a selection handler; the sync at the end of the constructor applies
    // the nav again with one.
    nav_ = nav_value(module.read()).render(this);
    // The stretch gives the nav all the height that the head above it leaves.
    column->addWidget(nav_, 1);

    subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        input_state_, [weak, state = input_state_](const kit::TextInputEvent& event) {
            // Enter hands over the text as typed, without trimming. The input is not cleared here,
            // so the name is still there if the module goes on adding.
            if (std::holds_alternative<kit::EnterPressed>(event)) {
                const std::string name = state.read().text;
                // The state is checked inside the update. Hiding the input after Enter or Escape
                // can itself take the focus away, and this check turns such a late event into
                // nothing.
                act(weak, [&](TasksModule& m, TasksModule::Ctx& ctx) {
                    if (m.adding_list())
                        m.create_list(name, ctx);
                });
            } else if (const auto* lost = std::get_if<kit::FocusLost>(&event);
                       lost && lost->window_still_active) {
                // Leaving the input for another place in the same window gives up the new list.
                // Switching to another window does not, so a half-typed name survives that.
                act(weak, [](TasksModule& m, TasksModule::Ctx& ctx) {
                    if (m.adding_list())
                        m.cancel_adding_list(ctx);
                });
            }
        }));
    kit::on_action<kit::input::Escape>(input_, ui_kit::Phase::Bubble,
                                       [weak](const auto&, ui_kit::KeyHandlerContext&) {
                                           act(weak, [](TasksModule& m, TasksModule::Ctx& ctx) {
                                               if (m.adding_list())
                                                   m.cancel_adding_list(ctx);
                                           });
                                       });
    // Without this first sync the nav would ignore clicks, and its buttons would not yet carry the
    // ids that entry looks up.
    sync();
}

SidebarView::~SidebarView() = default;

// Relies on sync having renamed the buttons to the entry ids; the search covers all descendants of
// the nav.
QWidget* SidebarView::entry(std::string_view id) const {
    return nav_->findChild<QWidget*>(QString::fromStdString(std::string(id)));
}

// Applies the module's present state to the existing widgets and reads the texts anew. The input
// state must be updated before adding_ is overwritten, because both the clearing of the text and
// the focus depend on the change from the last sync.
void SidebarView::sync() {
    const TasksModule& m = entity().read();
    const QString label = QString::fromStdString(ostrel_i18n::tr("tasks-nav-name"));
    if (accessibleName() != label)
        setAccessibleName(label);

    const auto weak = entity().downgrade();
    sn::SectionNavAction action{AppIcon::Plus,
                                ui_kit::ElementId("tasks-new-list"),
                                ostrel_i18n::tr("tasks-nav-new-list"),
                                {},
                                28};
    action.on_click = [weak](kit::WindowHandle, ui_kit::App&) {
        act(weak, [](TasksModule& mod, TasksModule::Ctx& ctx) { mod.start_adding_list(ctx); });
    };
    new_list_->apply(action);

    // adding_ still holds the previous sync's value here. Going from false to true clears an old
    // name, while true to true leaves the text being typed alone. Notifying only on a changed
    // placeholder spares needless updates.
    input_state_.update(
        [&](kit::TextInputState& s, ui_kit::UpdateContext<kit::TextInputState>& ctx) {
            const std::string placeholder = ostrel_i18n::tr("tasks-nav-new-list-placeholder");
            if (s.placeholder != placeholder) {
                s.placeholder = placeholder;
                ctx.notify();
            }
            // Each new list starts with an empty name; a refused one keeps its text.
            if (m.adding_list() && !adding_ && !s.text.empty())
                s.set_text("", ctx);
        });
    const QString input_label =
        QString::fromStdString(ostrel_i18n::tr("tasks-nav-new-list-placeholder"));
    if (input_->accessibleName() != input_label)
        input_->setAccessibleName(input_label);
    // Taken before adding_ changes. Focus is set only in the sync where adding begins, so later
    // ones do not pull it back to the input.
    const bool starting = m.adding_list() && !adding_;
    adding_ = m.adding_list();
    new_list_->setVisible(!adding_);
    input_->setVisible(adding_);
    if (starting)
        input_->setFocus(Qt::OtherFocusReason);

    sn::SectionNav nav = nav_value(m);
    // The id is decoded again at the click, and one that names no view or list is ignored.
    nav.on_select = [weak](const std::string& id, kit::WindowHandle, ui_kit::App&) {
        const auto target = selection_of(id);
        if (!target)
            return;
        act(weak, [&](TasksModule& mod, TasksModule::Ctx& ctx) { mod.select_nav(*target, ctx); });
    };
    // The ids group by group, in the order in which the buttons are expected back from the nav.
    std::vector<std::string> ids;
    for (const sn::SectionNavGroup& group : nav.groups)
        for (const sn::SectionNavItem& item : group.items)
            ids.push_back(item.id);
    nav_->apply(nav);
    // The entries answer to their own ids ("smart:my-day", "list:…"), not the nav's prefixed ones.
    const std::vector<kit::Button*> buttons = nav_->buttons();
    // Stops at the shorter of the two sequences, and renames only buttons whose name differs.
    for (std::size_t i = 0; i < buttons.size() && i < ids.size(); ++i)
        if (buttons[i]->objectName().toStdString() != ids[i])
            buttons[i]->setObjectName(QString::fromStdString(ids[i]));
}

// The colour is looked up at each paint, so a theme change shows with the next repaint.
void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::qcolor(ui_kit::App::current().theme().color("background")));
}

// A given parent owns the view by Qt's rules; without one the caller does.
SidebarView* render_sidebar(const ui_kit::Handle<TasksModule>& module, QWidget* parent) {
    return new SidebarView(module, parent);
}

} // namespace ostrel_tasks_ui::sidebar
