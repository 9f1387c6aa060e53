// Buttons drawn as selected or on, with an assistive technology listening (run by
// atspi-run-test): the rail's current module and a ribbon toggle carry their state, and a change
// of it is told in a state change event of the button.
#include "window_test.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ui_kit/widgets/accessibility_testing.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::nav_rail::NavRail;
using ostrel_ui::nav_rail::NavRailItem;
using ostrel_ui::ribbon::Ribbon;
using ostrel_ui::ribbon::RibbonCommand;
using window_test::eventually_in_loop;

// Marks the item whose index equals `selected`, from 0 to 3; another number would leave the rail
// without a current module. The ids stay the same between calls, so `apply` can match the buttons.
NavRail modules(int selected) {
    NavRail rail;
    const char* ids[] = {"rail-mail", "rail-calendar", "rail-people", "rail-tasks"};
    const char* labels[] = {"Mail", "Kalender", "Kontakte", "Aufgaben"};
    for (int i = 0; i < 4; ++i)
        rail.items.push_back(NavRailItem{.icon = AppIcon::Mail,
                                         .id = ui_kit::ElementId(ids[i]),
                                         .label = labels[i],
                                         .on_click = {},
                                         .selected = selected == i,
                                         .disabled = false,
                                         .color = std::nullopt});
    return rail;
}

// `with_selected` is called even for false: that is what makes the command a toggle, which reports
// itself as checkable while off.
Ribbon ribbon(bool following) {
    Ribbon r(ui_kit::ElementId("ribbon"));
    r.group({RibbonCommand(ui_kit::ElementId("rb-reply"), AppIcon::Reply, "Antworten"),
             RibbonCommand(ui_kit::ElementId("rb-follow-up"), AppIcon::Flag, "Nachverfolgung")
                 .with_selected(following)});
    return r;
}

// Checks the starting states first, then changes both widgets through `apply` and looks at the new
// states and at the events that told of them.
TEST(StatesWindow, TheCurrentModuleAndARibbonToggleTellTheirStateAndItsChange) {
    ASSERT_TRUE(eventually_in_loop([] { return QAccessible::isActive(); }))
        << "no accessibility bus";
    ostrel_ui::icons::install_icon_assets();
    ostrel_ui::nav_rail::NavRailWidget* rail = nullptr;
    ostrel_ui::ribbon::RibbonWidget* bar = nullptr;
    auto window = kit::open_window({"velkMail", 1000, 400}, [&](kit::Root&) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        rail = modules(0).render();
        row->addWidget(rail);
        bar = ribbon(false).render();
        // The stretch gives the ribbon the width the rail doesn't need.
        row->addWidget(bar, 1);
        return content;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    auto find = [&](const char* id) {
        return kit::testing::find(window.window(), ui_kit::ElementId(id));
    };
    // These interfaces are used again after `apply`, so it has to update the existing buttons and
    // not replace them.
    QAccessibleInterface* mail = QAccessible::queryAccessibleInterface(find("rail-mail"));
    QAccessibleInterface* calendar = QAccessible::queryAccessibleInterface(find("rail-calendar"));
    QAccessibleInterface* follow = QAccessible::queryAccessibleInterface(find("rb-follow-up"));
    ASSERT_TRUE(mail && calendar && follow);
    EXPECT_TRUE(mail->state().selected);
    EXPECT_FALSE(calendar->state().selected);
    EXPECT_TRUE(follow->state().checkable);
    EXPECT_FALSE(follow->state().checked);

    // Starts after the first states were read, so only events caused by the change are recorded.
    kit::testing::AccessibleEventRecorder at;
    // Moves the selection from Mail to Kalender, so two buttons change and each has to tell it.
    rail->apply(modules(1));
    bar->apply(ribbon(true));
    kit::testing::run_pending();
    EXPECT_FALSE(mail->state().selected);
    EXPECT_TRUE(calendar->state().selected);
    EXPECT_TRUE(follow->state().checked);
    // `changed` picks the state to look for. In a state change event the set flags mark which
    // states changed, not their new values, so Mail, which has just lost its selection, is also
    // expected with `selected` set.
    auto told = [&](const QString& name, auto changed) {
        for (const auto& event : at.of(QAccessible::StateChanged))
            if (event.name == name && changed(event.changed))
                return true;
        return false;
    };
    EXPECT_TRUE(told("Mail", [](QAccessible::State s) { return bool(s.selected); }));
    EXPECT_TRUE(told("Kalender", [](QAccessible::State s) { return bool(s.selected); }));
    EXPECT_TRUE(told("Nachverfolgung", [](QAccessible::State s) { return bool(s.checked); }));
    EXPECT_TRUE(at.all_proper());
    // No fixture here, so the test closes its window itself.
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
