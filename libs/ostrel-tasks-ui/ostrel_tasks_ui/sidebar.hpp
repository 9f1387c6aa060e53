#pragma once

// The tasks page's sidebar "tasks-sidebar": the new-list button, or while a list is being added
// the input for its name, then the five smart views and the sections of own and shared lists,
// each entry with its icon, name and open count. It reads the module and sends every click and
// every name typed to one of the module's operations. The list commands menu of the list header
// lives in menus.hpp (`sidebar::list_menu`).

#include "ostrel_tasks_ui/list_pane.hpp"
#include "ostrel_tasks_ui/menus.hpp"
#include "ostrel_tasks_ui/tasks_module.hpp"

#include <QWidget>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

namespace ui_kit::widgets {
class TextInput;
struct TextInputState;
} // namespace ui_kit::widgets

namespace ostrel_tasks_ui::sidebar {

using ostrel_ui::icons::AppIcon;

// "smart:my-day" …, "list:" and the list id.
std::string entry_id(module::SmartView view);
std::string entry_id(std::string_view list_id);

AppIcon view_icon(module::SmartView view);
AppIcon list_icon(list_pane::ListRole role);

// The entries as the sidebar lists them: the smart views, the section "tasks-nav-my-lists"
// (always) and "tasks-nav-shared-lists" (only with a shared list); counts of zero are not shown,
// read-only lists carry a lock and say so in their accessible label.
ostrel_ui::section_nav::SectionNav nav_value(const module::TasksModule& module);

class SidebarView final : public ui_kit::widgets::View<module::TasksModule> {
public:
    explicit SidebarView(const ui_kit::Handle<module::TasksModule>& module,
                         QWidget* parent = nullptr);
    ~SidebarView() override;

    // The "tasks-new-list" button; hidden while a list is being added.
    ostrel_ui::section_nav::SectionNavActionWidget* new_list_button() const { return new_list_; }
    // The name input of a new list; shown only while a list is being added.
    ui_kit::widgets::TextInput* new_list_input() const { return input_; }
    ostrel_ui::section_nav::SectionNavWidget* nav() const { return nav_; }
    // The entry's button, named by the entry's id ("smart:my-day", "list:…"); null when the
    // sidebar does not show it.
    QWidget* entry(std::string_view id) const;

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::Handle<ui_kit::widgets::TextInputState> input_state_;
    ostrel_ui::section_nav::SectionNavActionWidget* new_list_ = nullptr;
    ui_kit::widgets::TextInput* input_ = nullptr;
    ostrel_ui::section_nav::SectionNavWidget* nav_ = nullptr;
    std::vector<ui_kit::Subscription> subscriptions_;
    bool adding_ = false;
};

// The sidebar of the module's page.
SidebarView* render_sidebar(const ui_kit::Handle<module::TasksModule>& module,
                            QWidget* parent = nullptr);

} // namespace ostrel_tasks_ui::sidebar
