#pragma once

// The tasks page drawn: the root "tasks-module" (key context "OstrelTasks") over the three panes
// "tasks-panes": the sidebar, the list pane (header with the list commands button or the rename
// input, the search field and the sort button, the quick-add line, the grouped list "tasks-list"
// in the key context "OstrelTasksList", the status line) and the details pane. The view owns the
// child widgets' entities (search, quick add, rename input, grouped list); each sync brings them
// to the module's state, and what the user does there goes to an operation of the module. The
// module's events become notices, confirmation dialogs, focus moves and scrolls here.

#include "ostrel_tasks_ui/tasks_module.hpp"

#include <QWidget>
#include <memory>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QLabel;

namespace ui_kit {
class App;
}
namespace ui_kit::widgets {
class Button;
class TextInput;
struct TextInputState;
} // namespace ui_kit::widgets
namespace ostrel_ui::grouped_list {
class GroupedList;
class GroupedListState;
} // namespace ostrel_ui::grouped_list
namespace ostrel_ui::quick_add {
class QuickAddView;
struct QuickAddState;
} // namespace ostrel_ui::quick_add
namespace ostrel_ui::split_panes {
class SplitPanes;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace ostrel_tasks_ui::sidebar {
class SidebarView;
}

namespace ostrel_tasks_ui::module {

// The module's four commands, bound by `bind_keys`.
namespace actions {
#define OSTREL_TASKS_UI_ACTION(Type, text)                                                         \
    struct Type {                                                                                  \
        static constexpr std::string_view name = text;                                             \
    };
OSTREL_TASKS_UI_ACTION(NewTask, "ostrel_tasks::NewTask")
OSTREL_TASKS_UI_ACTION(ToggleCompleted, "ostrel_tasks::ToggleCompleted")
OSTREL_TASKS_UI_ACTION(FocusSearch, "ostrel_tasks::FocusSearch")
OSTREL_TASKS_UI_ACTION(DeleteTask, "ostrel_tasks::DeleteTask")
#undef OSTREL_TASKS_UI_ACTION
} // namespace actions

inline constexpr std::string_view kKeyContext = "OstrelTasks";
inline constexpr std::string_view kListKeyContext = "OstrelTasksList";

// Registers the four actions and, as one batch, ctrl-n, ctrl-d, ctrl-e and ctrl-f in
// "OstrelTasks" and space and delete in "OstrelTasksList": the two list keys keep their typing
// meaning in the search field and the quick-add line.
void bind_keys(ui_kit::App& app);

class TasksView final : public ui_kit::widgets::View<TasksModule> {
public:
    explicit TasksView(const ui_kit::Handle<TasksModule>& module, QWidget* parent = nullptr);
    ~TasksView() override;

    ostrel_ui::split_panes::SplitPanes* panes() const { return panes_; }
    sidebar::SidebarView* sidebar() const { return sidebar_; }
    ostrel_ui::grouped_list::GroupedList* list() const { return list_; }
    ui_kit::widgets::TextInput* search_input() const { return search_; }
    ostrel_ui::quick_add::QuickAddView* quick_add() const { return quick_add_; }
    ui_kit::widgets::TextInput* rename_input() const { return rename_; }
    const ui_kit::Handle<ostrel_ui::grouped_list::GroupedListState>& list_state() const;

    // Moves the keyboard focus into the task list.
    void focus_list();

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts;

    QWidget* build_sidebar();
    QWidget* build_list_pane();
    QWidget* build_details();
    void subscribe_children();
    void subscribe_module();
    void sync_header(const TasksModule& m);
    void sync_list(const TasksModule& m);

    std::unique_ptr<Parts> parts_;
    ostrel_ui::split_panes::SplitPanes* panes_ = nullptr;
    sidebar::SidebarView* sidebar_ = nullptr;
    ostrel_ui::text_line::TextLine* title_ = nullptr;
    ui_kit::widgets::TextInput* rename_ = nullptr;
    ui_kit::widgets::Button* commands_ = nullptr;
    ui_kit::widgets::TextInput* search_ = nullptr;
    ui_kit::widgets::Button* sort_ = nullptr;
    ostrel_ui::quick_add::QuickAddView* quick_add_ = nullptr;
    ostrel_ui::grouped_list::GroupedList* list_ = nullptr;
    ostrel_ui::text_line::TextLine* status_ = nullptr;
    std::vector<ui_kit::Subscription> subscriptions_;
};

// The module's retained widget.
QWidget* tasks_view(const ui_kit::Handle<TasksModule>& module, QWidget* parent = nullptr);

} // namespace ostrel_tasks_ui::module
