// The stand-ins of calendar, people and tasks in windows of their own: their names, their splits,
// and the slot the shell gets for the calendar.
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

TEST(ModulePlaceholder, CalendarPeopleAndTasksShowTheirNameAndOnlyTheCalendarHasAnEventSplit) {
    struct Case {
        ModuleKind kind;
        QString en, de;
        bool event_split;
    };
    const Case cases[] = {
        {ModuleKind::Calendar, "Calendar", "Kalender", true},
        {ModuleKind::People, "People", "Personen", false},
        {ModuleKind::Tasks, "Tasks", "Aufgaben", false},
    };
    for (const Case& c : cases) {
        auto module = ModulePlaceholder::create(ui_kit::App::current(), c.kind);
        EXPECT_EQ(module.read().kind(), c.kind);
        EXPECT_EQ(module.read().event_split().has_value(), c.event_split);
        if (module.read().event_split()) {
            EXPECT_FALSE(*module.read().event_split() == module.read().main_split());
        }
        for (const auto& [language, title] : {std::pair{"en", c.en}, std::pair{"de", c.de}}) {
            Language l(language);
            std::unique_ptr<QWidget> view(module_placeholder_view(module, nullptr));
            auto* page = dynamic_cast<ostrel_ui::welcome_page::WelcomePageWidget*>(view.get());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title()->text(), title);
            EXPECT_TRUE(page->link_row()->isHidden());
        }
    }
}

struct Modules {
    ui_kit::Handle<ModulePlaceholder> calendar =
        ModulePlaceholder::create(ui_kit::App::current(), ModuleKind::Calendar);
    ModuleViews views;
    ModuleActionMap actions;

    Modules() {
        // An entry from before is replaced, not kept beside.
        views[ModuleKind::Calendar].type_name = "earlier";
        install_module_views(views, actions, calendar);
    }
};

TEST(ModuleViews, TheCalendarStandInGetsExactlyOneViewAndOneActionEntry) {
    Modules m;
    const ModuleKind kinds[] = {ModuleKind::Calendar};
    ASSERT_EQ(m.views.size(), 1U);
    ASSERT_EQ(m.actions.size(), 1U);
    kit::WindowHandle window;
    for (ModuleKind kind : kinds) {
        ASSERT_TRUE(m.views.contains(kind));
        ASSERT_TRUE(m.actions.contains(kind));
        const ModuleView& view = m.views.at(kind);
        EXPECT_EQ(view.type_name, "ostrel::shell::placeholders::ModulePlaceholder");
        ASSERT_TRUE(view.entity && view.make_widget && view.ribbon);
        EXPECT_TRUE(view.ribbon(window).empty());
        const ModuleActions& actions = m.actions.at(kind);
        ASSERT_TRUE(actions.place && actions.title_element && actions.focus);
        EXPECT_EQ(actions.place(), std::nullopt);
        EXPECT_TRUE(actions.title_element().isNull());
    }
    std::unique_ptr<QWidget> calendar(m.views.at(ModuleKind::Calendar).make_widget(nullptr));
    auto* page = dynamic_cast<ostrel_ui::welcome_page::WelcomePageWidget*>(calendar.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title()->text(), "Calendar");
}

TEST(ModuleViews, TheFocusGoesToTheWelcomePage) {
    Modules m;
    for (ModuleKind kind : {ModuleKind::Calendar}) {
        QWidget* view = nullptr;
        kit::WindowHandle window = kit::open_window({"velkMail", 800, 500}, [&](kit::Root&) {
            view = m.views.at(kind).make_widget(nullptr);
            return view;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
        m.actions.at(kind).focus(window);
        EXPECT_EQ(QApplication::focusWidget(), view);
        window.window()->close();
        settle();
    }
}

} // namespace
} // namespace ostrel::shell::placeholders
