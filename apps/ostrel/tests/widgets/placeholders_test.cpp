// The stand-ins of calendar, people and tasks in windows of their own: their names, their splits
// and their focus.
#include "event_loop.hpp"
#include "language_fixture.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/shell/placeholders.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell::placeholders {
namespace {

namespace kit = ui_kit::widgets;
using fixtures::Language;
using fixtures::settle;

TEST(ModulePlaceholder, CalendarPeopleAndTasksShowTheirNameAndTheirModulesPanes) {
    struct Case {
        ModuleKind kind;
        QString en, de;
        std::size_t panes;
    };
    const Case cases[] = {
        {ModuleKind::Calendar, "Calendar", "Kalender", 2},
        {ModuleKind::People, "People", "Personen", 3},
        {ModuleKind::Tasks, "Tasks", "Aufgaben", 3},
    };
    for (const Case& c : cases) {
        // The two views below are built from this one module, so only the language differs between
        // them.
        auto module = ModulePlaceholder::create(ui_kit::App::current(), c.kind);
        EXPECT_EQ(module.read().kind(), c.kind);
        EXPECT_EQ(module.read().main_split().read().sizes().size(), c.panes);
        for (const auto& [language, title] : {std::pair{"en", c.en}, std::pair{"de", c.de}}) {
            // The language has to be set before the view is built, because the title is read
            // straight from the new page. The guard ends with each pass, after the view, which is
            // declared later and so is destroyed first.
            Language l(language);
            // Built without a parent, so the unique_ptr is the sole owner and deletes the page at
            // the end of the pass.
            std::unique_ptr<QWidget> view(module_placeholder_view(module, nullptr));
            auto* page = dynamic_cast<ostrel_ui::welcome_page::WelcomePageWidget*>(view.get());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title()->text(), title);
            EXPECT_TRUE(page->link_row()->isHidden());
        }
    }
}

TEST(ModulePlaceholder, TheFocusGoesToTheWelcomePage) {
    auto module = ModulePlaceholder::create(ui_kit::App::current(), ModuleKind::People);
    // Kept only to compare with the focused widget below. The lambda fills it while the window
    // opens.
    QWidget* view = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 800, 500}, [&](kit::Root&) {
        view = module_placeholder_view(module, nullptr);
        return view;
    });
    // Qt reports a focus widget only for the active window, so the window is activated and waited
    // for before focus() is called. Otherwise focusWidget() could be null even though the call was
    // right.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    settle();
    module.read().focus(window);
    EXPECT_EQ(QApplication::focusWidget(), view);
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::shell::placeholders
