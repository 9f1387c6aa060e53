// The calendar's ribbon commands: their icons, which all load, the menu-or-action rule, the save
// command's look and the appointment window's ribbon with its overflow label.
#include "widget_environment.hpp"

#include <QSvgRenderer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/ribbon.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace module = ostrel_calendar_ui::module;
namespace event_ribbon = ostrel_calendar_ui::event_ribbon;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;

// A command's id and the embedded file its icon must resolve to.
struct IconCase {
    const char* id;
    const char* asset;
};

// The assets as the commands are to show them.
const std::vector<IconCase> kModuleIcons = {
    {"calendar-new-event", "icons/tabler/outline/calendar-plus.svg"},
    {"calendar-new-meeting", "icons/tabler/outline/users.svg"},
    {"calendar-today", "icons/tabler/outline/calendar-check.svg"},
    {"calendar-next-seven", "icons/tabler/outline/calendar-due.svg"},
    {"calendar-view-day", "icons/tabler/outline/columns-1.svg"},
    {"calendar-view-work-week", "icons/tabler/outline/columns-3.svg"},
    {"calendar-view-week", "icons/tabler/outline/calendar-week.svg"},
    {"calendar-view-month", "icons/tabler/outline/grid-3x3.svg"},
};
// "event-save" is left out because its icon depends on whether there are attendees; it has a test
// of its own.
const std::vector<IconCase> kEventIcons = {
    {"event-delete", "icons/tabler/outline/trash.svg"},
    {"event-show-as", "icons/tabler/outline/circle-check.svg"},
    {"event-reminder", "icons/tabler/outline/bell.svg"},
    {"event-private", "icons/tabler/outline/lock.svg"},
    {"event-series", "icons/tabler/outline/refresh.svg"},
    {"event-categories", "icons/tabler/outline/tags.svg"},
    {"event-zone", "icons/tabler/outline/world.svg"},
    {"event-online-meeting", "icons/tabler/outline/video.svg"},
    {"event-accept", "icons/tabler/outline/check.svg"},
    {"event-tentative", "icons/tabler/outline/help-circle.svg"},
    {"event-decline", "icons/tabler/outline/x.svg"},
};

// Goes beyond comparing paths: the asset must be embedded, parse as SVG and have a size. A failed
// ASSERT ends this helper, and the calling loop goes on with its next command.
void expect_loads(std::string_view asset) {
    ostrel_ui::icons::IconAssets assets;
    const auto loaded = assets.load(asset);
    ASSERT_TRUE(loaded.has_value()) << asset;
    // The outer value tells whether loading worked, the inner one whether the asset exists. Both
    // are checked before the double dereference that follows.
    ASSERT_TRUE(loaded->has_value()) << asset << " is not embedded";
    QSvgRenderer svg(**loaded);
    EXPECT_TRUE(svg.isValid()) << asset;
    // A file can be valid SVG and still have an empty default size.
    EXPECT_FALSE(svg.defaultSize().isEmpty()) << asset;
}

TEST(CalendarRibbon, EveryCommandHasItsIconAndEveryIconLoads) {
    for (const auto& c : kModuleIcons) {
        const auto icon = module::module_command_icon(c.id);
        ASSERT_TRUE(icon) << c.id;
        // The expected path is written out in the table, so swapping two icons fails here even
        // though both files load.
        EXPECT_EQ(ostrel_ui::icons::asset_str(*icon), c.asset) << c.id;
        expect_loads(c.asset);
    }
    // Runs with and without attendees, because these commands must keep the same icon in both
    // cases.
    for (const bool attendees : {false, true})
        for (const auto& c : kEventIcons) {
            const auto icon = event_ribbon::event_command_icon(c.id, attendees);
            ASSERT_TRUE(icon) << c.id;
            EXPECT_EQ(ostrel_ui::icons::asset_str(*icon), c.asset) << c.id;
            expect_loads(c.asset);
        }
    // The two lookups are separate: an id from the other ribbon gives no icon rather than a
    // fallback.
    EXPECT_EQ(module::module_command_icon("event-delete"), std::nullopt);
    EXPECT_EQ(event_ribbon::event_command_icon("calendar-today", false), std::nullopt);
}

// Without attendees the command saves and closes; with them it becomes "Senden" with another icon.
TEST(CalendarRibbon, TheSaveCommandSendsOnceThereAreAttendees) {
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    struct Case {
        bool attendees;
        const char* asset;
        const char* label;
    };
    for (const Case& c :
         {Case{false, "icons/tabler/outline/device-floppy.svg", "Speichern & schließen"},
          Case{true, "icons/tabler/outline/send.svg", "Senden"}}) {
        const auto look = event_ribbon::save_look(c.attendees);
        EXPECT_EQ(ostrel_ui::icons::asset_str(look.icon), c.asset);
        // The look carries a text key, not finished text, so the label is resolved in the language
        // set above.
        EXPECT_EQ(ostrel_calendar_ui::texts::text(look.label_key), c.label);
        // The general icon lookup has to agree with save_look for the same flag, or the command
        // would show different icons depending on which one is asked.
        const auto icon = event_ribbon::event_command_icon("event-save", c.attendees);
        ASSERT_TRUE(icon);
        EXPECT_EQ(*icon, look.icon);
        expect_loads(c.asset);
    }
}

TEST(CalendarRibbon, ACommandHasAMenuOrAnActionNeverBoth) {
    // A fresh command has its id, icon and label and nothing else: no tooltip, menu or action, and
    // no flags set.
    auto command =
        module::calendar_ribbon_command("calendar-today", AppIcon::CalendarCheck, "Heute");
    EXPECT_EQ(command.id.str(), "calendar-today");
    EXPECT_EQ(command.label, "Heute");
    EXPECT_EQ(command.tooltip, std::nullopt);
    EXPECT_FALSE(command.menu);
    EXPECT_FALSE(command.on_click);
    EXPECT_FALSE(command.selected || command.disabled || command.dropdown || command.icon_only);

    // The helpers take the command by move and return it, so the result has to be assigned back. A
    // second tooltip replaces the first.
    command = module::calendar_ribbon_command_tooltip(std::move(command), "Heute (Strg+T)");
    command = module::calendar_ribbon_command_tooltip(std::move(command), "Heute (Strg+T)!");
    EXPECT_EQ(command.tooltip, "Heute (Strg+T)!");

    // The first action adds 1 and the second adds 10, so a final count of 10 shows that the second
    // alone ran; 11 would mean both did.
    int clicks = 0, menus = 0;
    command =
        module::calendar_ribbon_command_action(std::move(command), [&](QWidget*) { ++clicks; });
    command =
        module::calendar_ribbon_command_menu(std::move(command), [&](kit::Menu&) { ++menus; });
    ASSERT_TRUE(command.menu);
    EXPECT_FALSE(command.on_click) << "the menu takes the action's place";
    // The menu callback fills a menu it is handed, so the test passes an empty one and counts the
    // call.
    kit::Menu menu;
    command.menu(menu);
    command =
        module::calendar_ribbon_command_action(std::move(command), [&](QWidget*) { clicks += 10; });
    EXPECT_FALSE(command.menu) << "the action takes the menu's place";
    ASSERT_TRUE(command.on_click);
    // Null will do as the widget because the test's action ignores its argument.
    command.on_click(nullptr);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(clicks, 10);
}

// Shows the appointment ribbon in a real window of a given width, so that the overflow comes from
// the actual layout.
class EventRibbon : public ::testing::Test {
protected:
    void TearDown() override {
        // The window goes first, then pending work runs, so that nothing it queued is left for the
        // next test.
        root.reset();
        kit::testing::run_pending();
    }

    // The returned widget belongs to the window in root. Another call replaces that window, and
    // pointers from the earlier call become invalid.
    ostrel_ui::ribbon::RibbonWidget* show(int width) {
        std::vector<event_ribbon::RibbonGroup> groups(2);
        // The first five commands fill group 0 and the other six go to group 1. The ids double as
        // labels, and the icon can be dereferenced because the lookup knows every id in this
        // table.
        for (const auto& c : kEventIcons)
            groups[groups[0].size() < 5 ? 0 : 1].push_back(module::calendar_ribbon_command(
                c.id, *event_ribbon::event_command_icon(c.id, false), c.id));
        const auto ribbon = event_ribbon::event_ribbon(std::move(groups));
        EXPECT_EQ(ribbon.id.str(), "event-ribbon");
        EXPECT_EQ(ribbon.groups.size(), 2u);
        root = std::make_unique<kit::Root>();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        // Without margins the layout takes nothing from the width under test.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* widget = ribbon.render();
        layout->addWidget(widget);
        // Takes up the spare height so that the ribbon stays at the top.
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 200);
        root->show();
        return widget;
    }

    std::unique_ptr<kit::Root> root;
};

TEST_F(EventRibbon, WhatDoesNotFitGoesBehindTheCalendarsOverflowLabel) {
    struct Case {
        const char* language;
        const char* label;
    };
    for (const Case& c : {Case{"de", "Weitere Befehle"}, Case{"en", "More Commands"}}) {
        // Set before the ribbon is built, so that its overflow label is made in this language.
        ASSERT_TRUE(ostrel_i18n::set_language(c.language));
        // 360 is too narrow for the eleven commands. Each turn builds a new window, which deletes
        // the one from the turn before.
        auto* ribbon = show(360);
        // Some commands must have been moved out of the row; otherwise the test would say nothing
        // about the overflow button.
        EXPECT_FALSE(ribbon->overflow().empty()) << c.language;
        // The button's id is the ribbon's id, "event-ribbon", with "-overflow" added.
        QWidget* more = kit::testing::find(root.get(), ui_kit::ElementId("event-ribbon-overflow"));
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(more->isVisible());
        // The label is checked as the button's tooltip and must be the calendar's own text in the
        // language just set.
        EXPECT_EQ(more->toolTip().toStdString(), c.label);
    }
}

} // namespace
