// The tasks slot of the shell: the tasks page over the task proxy, inside the source host's view
// when there is one, its Home tab's groups only while the source is ready, and the shell's focus
// call reaching the task list.
#include "event_loop.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/shell/module_sources.hpp>
#include <ostrel/shell/tasks_slot.hpp>
#include <ostrel/sources/tasks/task_proxy.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
using fixtures::settle;

// Flattens the groups into one list, which keeps the order of the commands but not the borders
// between groups. The ribbon is asked for with an empty window handle, so no window has to be
// open.
std::vector<std::string> ribbon_ids(const ModuleView& view) {
    std::vector<std::string> ids;
    for (const auto& group : view.ribbon(kit::WindowHandle{}))
        for (const auto& command : group)
            ids.push_back(command.id.str());
    return ids;
}

// Each test part builds its own, so views and actions start empty and nothing installed earlier
// shows through. The proxy is given no store.
struct Slot {
    ui_kit::Handle<tasks_slot::TasksModule> module =
        tasks_slot::create(ui_kit::App::current(), std::make_shared<sources::tasks::TaskProxy>(),
                           tasks_slot::date_context(std::nullopt));
    ModuleViews views;
    ModuleActionMap actions;
};

TEST(TasksSlot, ThePageAndItsRibbonWithoutAHostAndBehindOne) {
    {
        Slot s;
        tasks_slot::install(s.views, s.actions, s.module, std::nullopt);
        const ModuleView& view = s.views.at(ModuleKind::Tasks);
        EXPECT_EQ(view.type_name, "ostrel_tasks_ui::module::TasksModule");
        EXPECT_EQ(ribbon_ids(view),
                  (std::vector<std::string>{"tasks-new", "tasks-complete", "tasks-delete",
                                            "tasks-important", "tasks-due", "tasks-priority",
                                            "tasks-move", "tasks-sort", "tasks-show-completed"}));
        // Made without a parent, so the unique_ptr is the sole owner and deletes it at the end of
        // the block.
        std::unique_ptr<QWidget> page(view.make_widget(nullptr));
        EXPECT_EQ(page->objectName(), "tasks-module");
        ASSERT_TRUE(s.actions.contains(ModuleKind::Tasks));
        EXPECT_EQ(s.actions.at(ModuleKind::Tasks).place(), std::nullopt);
    }
    {
        Slot s;
        const ModuleHosts hosts = make_module_hosts(ui_kit::App::current());
        tasks_slot::install(s.views, s.actions, s.module, hosts.tasks);
        const ModuleView& view = s.views.at(ModuleKind::Tasks);
        // Signed out: the host's page, and nothing to act on.
        EXPECT_TRUE(ribbon_ids(view).empty());
        std::unique_ptr<QWidget> shown(view.make_widget(nullptr));
        // With a host, the outer widget is the host's view; the tasks page is somewhere below it,
        // and findChild searches all levels.
        EXPECT_NE(shown->objectName(), "tasks-module");
        EXPECT_NE(shown->findChild<QWidget*>("tasks-module"), nullptr);
    }
}

TEST(TasksSlot, TheShellsFocusCallGoesToTheTaskList) {
    Slot s;
    tasks_slot::install(s.views, s.actions, s.module, std::nullopt);
    QWidget* page = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 1200, 600}, [&](kit::Root&) {
        // The page is noted on its way into the window, since the test needs it later to reach its
        // list.
        page = s.views.at(ModuleKind::Tasks).make_widget(nullptr);
        return page;
    });
    // Qt reports a focus widget only for an active window, so the window has to be active before
    // the focus call is checked.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    settle();
    s.actions.at(ModuleKind::Tasks).focus(window);
    auto* view = qobject_cast<QWidget*>(page);
    ASSERT_NE(view, nullptr);
    // Focus has to land on the list inside the page, not on the page widget itself.
    EXPECT_EQ(QApplication::focusWidget(),
              static_cast<ostrel_tasks_ui::module::TasksView*>(page)->list());
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::shell
