// The tasks sidebar over the real store on the offscreen platform: its entries and sections for
// stores with and without shared lists, their icons, badges and spoken labels, the highlighted
// choice, clicks on entries, and the new-list input driven by real clicks and keys.

#include "dates.hpp"
#include "task_store.hpp"
#include "widget_environment.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_tasks_ui/init.hpp>
#include <ostrel_tasks_ui/sidebar.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace sb = ostrel_tasks_ui::sidebar;
namespace sn = ostrel_ui::section_nav;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using tm::TasksModule;

// Given to the module as its current day and to one task as its due date, so the counts for today
// hold whenever the tests run.
constexpr Date kToday{2025, 3, 12};

// Changes the theme mode of the whole application, so the setting outlasts the calling test.
// Pending work is run before returning so that widgets have reacted to the notification.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

// The sidebar of a module over its own store, shown in a window.
struct Page {
    // Members are destroyed in reverse order, so the store outlives the module and the window
    // built on it.
    Store store;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::unique_ptr<kit::Root> root;
    sb::SidebarView* view = nullptr;

    // `lists` of the store; two open tasks in B (one due today) when B is there, one in S.
    explicit Page(std::vector<store::ListEntry> lists) {
        {
            // The inner braces release the lock before the store is used again below, by the list
            // lookup and by adding tasks.
            store::Guard g = store->shared().lock();
            g->lists = std::move(lists);
            g->mark_key("small");
        }
        // Tasks are added only to lists that this page was given, so a page without lists has no
        // tasks either.
        const auto has = [&](const std::string& href) {
            const auto all = (*store).lists();
            return std::ranges::find(all, href, &TaskList::href) != all.end();
        };
        if (has(kListB)) {
            // With all three lists present this gives list B two open tasks, the shared list one
            // and list A none, and a single task has a date. The badge and spoken label
            // expectations are counted from these.
            store.add({"milch", kListB, "Milch", kToday});
            store.add({"brot", kListB, "Brot"});
        }
        if (has(kShared))
            store.add({"plan", kShared, "Plan"});
        // The module gets its own handle made from the store's. Both reach the same data: a list
        // created through the sidebar shows up in list_count().
        module = TasksModule::create(ui_kit::App::current(),
                                     std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        root = std::make_unique<kit::Root>();
        view = sb::render_sidebar(*module);
        root->set_content(view);
        root->resize(260, 560);
        root->show();
        // Keyboard focus needs an active window, and some tests check or move the focus. The
        // result is checked with EXPECT because GoogleTest's fatal assertions can't be used in a
        // constructor.
        QApplication::setActiveWindow(root.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    // Takes the window down and runs what that leaves pending while the module and store still
    // exist. Leaving it to member destruction would skip that round of events.
    ~Page() {
        root.reset();
        kit::testing::run_pending();
    }

    const TasksModule& m() const { return module->read(); }
    // The section titles the widget shows.
    std::vector<std::string> shown_titles() const {
        // isVisibleTo(view) tells whether a title is hidden somewhere below the view, whatever the
        // state of the window itself. Titles that exist but are hidden are therefore left out.
        std::vector<std::string> out;
        for (auto* box : view->nav()->findChildren<QWidget*>("section-group-title"))
            if (box->isVisibleTo(view))
                for (auto* line : box->findChildren<ostrel_ui::text_line::TextLine*>())
                    out.push_back(line->text().toStdString());
        return out;
    }
    // The entries' ids in drawing order, as their buttons are named.
    std::vector<std::string> shown_ids() const {
        std::vector<std::string> out;
        for (const kit::Button* button : view->nav()->buttons())
            out.push_back(button->objectName().toStdString());
        return out;
    }
    // Counts in the store and not in the widget, so a test can tell a list that was really made
    // from one that is merely drawn.
    std::size_t list_count() const { return (*store).lists().size(); }
    void click(QWidget* widget) {
        // A fatal assertion leaves only this function: the test is marked failed but carries on
        // after the call.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        // The effects of a click may be queued, so they are run here and callers can check state
        // straight away.
        kit::testing::run_pending();
    }
};

const store::ListEntry kA{kListA, "Aufgaben", "c1", true};
const store::ListEntry kB{kListB, "Einkauf", "c2", true};
const store::ListEntry kS{kShared, "Geteilt", "c3", false};

class Sidebar : public testing::Test {
protected:
    // Language and theme are shared by the whole process, and the expected texts are German, so
    // each test starts by setting both again.
    void SetUp() override {
        dates::use_language("de");
        set_dark(false);
    }
};

TEST_F(Sidebar, SectionsFollowTheStoresLists) {
    struct Case {
        std::string name;
        std::vector<store::ListEntry> lists;
        std::vector<std::string> titles;
        std::vector<std::string> lists_shown;
    };
    // These five come first in every case, whatever lists the store has.
    const std::vector<std::string> smart = {"smart:my-day", "smart:important", "smart:planned",
                                            "smart:all", "smart:completed"};
    const std::vector<Case> cases = {
        {"no shared list: no shared section",
         {kA, kB},
         {"Meine Listen"},
         {"list:" + kListA, "list:" + kListB}},
        {"a shared list: its own section",
         {kA, kB, kS},
         {"Meine Listen", "Freigegebene Listen"},
         {"list:" + kListA, "list:" + kListB, "list:" + kShared}},
        // The first list is the default one, even when read-only.
        {"a lone read-only list: the default list", {kS}, {"Meine Listen"}, {"list:" + kShared}},
        {"no list at all: my lists still shown", {}, {"Meine Listen"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(c.lists);
        std::vector<std::string> expected = smart;
        expected.insert(expected.end(), c.lists_shown.begin(), c.lists_shown.end());
        // Comparing whole vectors also catches a wrong order or an extra entry. For two own lists
        // and a shared one, that is the five smart entries followed by three lists.
        EXPECT_EQ(page.shown_ids(), expected);
        EXPECT_EQ(page.shown_titles(), c.titles);
        for (const std::string& id : expected)
            EXPECT_NE(page.view->entry(id), nullptr) << id;
    }
}

TEST_F(Sidebar, EntriesCarryIconsBadgesAndSpokenLabels) {
    Page page({kA, kB, kS});
    // Builds the navigation as a plain value from the module's state. The loop below then checks
    // that the widget's buttons speak the same texts.
    const sn::SectionNav nav = sb::nav_value(page.m());
    ASSERT_EQ(nav.groups.size(), 3u);
    struct Expect {
        std::string id;
        AppIcon icon;
        std::optional<AppIcon> trailing;
        std::optional<std::uint32_t> count;
        std::string label;
        std::string spoken;
    };
    // The dated task counts for both "Mein Tag" and "Geplant", and "Alle" is 2 + 1 = 3. With
    // nothing open the badge is absent, not 0, while the spoken label still says so. The wording
    // has separate forms for none, one and several, and the read-only list adds a lock and a
    // spoken suffix.
    const std::vector<Expect> expected = {
        {"smart:my-day", AppIcon::Sun, {}, 1, "Mein Tag", "Mein Tag, eine offene Aufgabe"},
        {"smart:important", AppIcon::Star, {}, {}, "Wichtig", "Wichtig, keine offenen Aufgaben"},
        {"smart:planned", AppIcon::CalendarDue, {}, 1, "Geplant", "Geplant, eine offene Aufgabe"},
        {"smart:all", AppIcon::Checklist, {}, 3, "Alle", "Alle, 3 offene Aufgaben"},
        {"smart:completed",
         AppIcon::CircleCheck,
         {},
         {},
         "Erledigt",
         "Erledigt, keine offenen Aufgaben"},
        {"list:" + kListA,
         AppIcon::ListCheck,
         {},
         {},
         "Aufgaben",
         "Aufgaben, keine offenen Aufgaben"},
        {"list:" + kListB, AppIcon::List, {}, 2, "Einkauf", "Einkauf, 2 offene Aufgaben"},
        {"list:" + kShared, AppIcon::Users, AppIcon::Lock, 1, "Geteilt",
         "Geteilt, eine offene Aufgabe, schreibgeschützt"},
    };
    // Flattens the groups in order, so that each item lines up by index with its expected row.
    std::vector<sn::SectionNavItem> items;
    for (const sn::SectionNavGroup& g : nav.groups)
        items.insert(items.end(), g.items.begin(), g.items.end());
    // Fatal, because the loop indexes both vectors with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].icon, expected[i].icon);
        EXPECT_EQ(items[i].trailing_icon, expected[i].trailing);
        EXPECT_EQ(items[i].count, expected[i].count);
        EXPECT_EQ(items[i].label, expected[i].label);
        EXPECT_EQ(items[i].spoken, expected[i].spoken);
        // What assistive technology reads off the button.
        QWidget* button = page.view->entry(expected[i].id);
        ASSERT_NE(button, nullptr);
        // Qt keeps ownership of the returned interface, so it is not deleted here.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), expected[i].spoken);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.view)->text(QAccessible::Name),
              "Aufgabenlisten");
}

TEST_F(Sidebar, AClickedEntryBecomesTheHighlightedChoice) {
    Page page({kA, kB, kS});
    // Yields false for a missing entry as well as for an unselected one.
    const auto selected = [&](const std::string& id) {
        auto* button = qobject_cast<kit::Button*>(page.view->entry(id));
        return button && button->selected();
    };
    // The choice of a new module before any click.
    EXPECT_TRUE(selected("smart:my-day"));
    page.click(page.view->entry("list:" + kListB));
    // Both ends are checked: the click must reach the module's selection, and the selection must
    // come back as the highlight, with the previous entry losing it.
    EXPECT_EQ(page.m().nav(), tm::NavSelection(tm::nav::List{kListB}));
    EXPECT_TRUE(selected("list:" + kListB));
    EXPECT_FALSE(selected("smart:my-day"));
    page.click(page.view->entry("smart:completed"));
    EXPECT_EQ(page.m().nav(), tm::NavSelection(tm::nav::View{tm::SmartView::Completed}));
    EXPECT_TRUE(selected("smart:completed"));
    EXPECT_FALSE(selected("list:" + kListB));
}

TEST_F(Sidebar, TheNewListButtonOpensTheInputAndEnterMakesTheList) {
    Page page({kA, kB});
    // This is the clickable button inside new_list_button(). Visibility is later checked on that
    // outer widget, which gives way to the input.
    QWidget* button = page.view->findChild<QWidget*>("tasks-new-list");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->height(), 28);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(page.view->new_list_input()->isVisible());

    page.click(button);
    EXPECT_TRUE(page.m().adding_list());
    EXPECT_FALSE(page.view->new_list_button()->isVisible());
    EXPECT_TRUE(page.view->new_list_input()->isVisible());
    // The input takes the focus by itself, so a name can be typed without another click.
    EXPECT_EQ(QApplication::focusWidget(), page.view->new_list_input());
    EXPECT_EQ(page.view->new_list_input()->placeholderText(), "Name der neuen Liste");

    // A blank name is refused: the input stays open with what was typed.
    QTest::keyClicks(page.view->new_list_input(), "   ");
    // Lets the typing take effect before Return arrives.
    kit::testing::run_pending();
    QTest::keyClick(page.view->new_list_input(), Qt::Key_Return);
    kit::testing::run_pending();
    EXPECT_EQ(page.list_count(), 2u);
    EXPECT_TRUE(page.m().adding_list());
    EXPECT_TRUE(page.view->new_list_input()->isVisible());
    EXPECT_EQ(page.view->new_list_input()->text(), "   ");

    // The refused blanks are still in the field, so typing on would give "   Garten".
    page.view->new_list_input()->clear();
    QTest::keyClicks(page.view->new_list_input(), "Garten");
    kit::testing::run_pending();
    QTest::keyClick(page.view->new_list_input(), Qt::Key_Return);
    kit::testing::run_pending();
    ASSERT_EQ(page.list_count(), 3u);
    // The new list's href isn't known beforehand, so it is read from the last entry of the store.
    // The fatal size check above guarantees that there is one.
    const TaskList made = (*page.store).lists().back();
    EXPECT_EQ(made.name, "Garten");
    EXPECT_FALSE(page.m().adding_list());
    // Making a list also selects it.
    EXPECT_EQ(page.m().nav(), tm::NavSelection(tm::nav::List{made.href}));
    EXPECT_TRUE(page.view->new_list_button()->isVisible());
    EXPECT_FALSE(page.view->new_list_input()->isVisible());
    EXPECT_NE(page.view->entry("list:" + made.href), nullptr);

    // The next list starts with an empty name.
    page.click(page.view->new_list_button()->findChild<QWidget*>("tasks-new-list"));
    EXPECT_TRUE(page.view->new_list_input()->isVisible());
    EXPECT_EQ(page.view->new_list_input()->text(), "");
}

TEST_F(Sidebar, AbandoningTheInputBringsBackTheButtonWithoutAList) {
    struct Case {
        std::string name;
        std::function<void(Page&)> abandon;
    };
    const std::vector<Case> cases = {
        {"escape",
         [](Page& page) {
             kit::testing::press(page.view->new_list_input(), "escape");
             kit::testing::run_pending();
         }},
        {"the focus goes elsewhere in the window",
         [](Page& page) {
             // Moves the focus without a click or a key, so losing the focus is all that can close
             // the input. The window itself stays active.
             page.view->entry("smart:all")->setFocus(Qt::TabFocusReason);
             kit::testing::run_pending();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page({kA});
        page.click(page.view->findChild<QWidget*>("tasks-new-list"));
        ASSERT_TRUE(page.view->new_list_input()->isVisible());
        // Unlike blanks, this name could have become a list, so the unchanged count shows that
        // abandoning discards it.
        QTest::keyClicks(page.view->new_list_input(), "Halb");
        kit::testing::run_pending();
        c.abandon(page);
        EXPECT_FALSE(page.m().adding_list());
        EXPECT_TRUE(page.view->new_list_button()->isVisible());
        EXPECT_FALSE(page.view->new_list_input()->isVisible());
        EXPECT_EQ(page.list_count(), 1u);
    }
}

// With OSTREL_TASKS_SHOTS set, the sidebar in both languages and themes at scales 1 and 2 is
// written there for a person to look at.
TEST_F(Sidebar, ShotsOfTheSidebar) {
    const char* shots = std::getenv("OSTREL_TASKS_SHOTS");
    if (!shots)
        GTEST_SKIP() << "OSTREL_TASKS_SHOTS not set";
    // Each pairing of language and theme writes five images: one fresh, then two scales without
    // and two with the input open, 20 in all.
    for (const char* language : {"de", "en"}) {
        for (const bool dark : {false, true}) {
            // Language and theme are set before the page exists, so its widgets are built with
            // them.
            dates::use_language(language);
            set_dark(dark);
            Page page({kA, kB, kS});
            // Taken right after construction, without the extra rounds of events that the later
            // images get.
            const QImage fresh = kit::testing::grab(page.root.get(), 1);
            // The directory has to exist already: QImage::save doesn't create it and returns
            // false, which fails the test.
            EXPECT_TRUE(fresh.save(QString::fromStdString(
                (std::filesystem::path(shots) /
                 (std::string("sidebar-") + language + (dark ? "-dark" : "-light") + "-fresh.png"))
                    .string())));
            page.click(page.view->entry("list:" + kListB));
            // The order matters: the click that opens the input is not undone, so the images
            // without it must come first.
            for (const bool adding : {false, true}) {
                if (adding)
                    page.click(page.view->findChild<QWidget*>("tasks-new-list"));
                // Layouts nested in the nav settle one level per round of posted events.
                for (int round = 0; round < 4; ++round)
                    kit::testing::run_pending();
                for (const double scale : {1.0, 2.0}) {
                    const QImage image = kit::testing::grab(page.root.get(), scale);
                    // A dark German image with the input open at scale 2 is named
                    // sidebar-de-dark-adding-x2.png.
                    const auto path =
                        std::filesystem::path(shots) /
                        (std::string("sidebar-") + language + (dark ? "-dark" : "-light") +
                         (adding ? "-adding" : "") + "-x" + std::to_string(int(scale)) + ".png");
                    EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
                }
            }
        }
    }
    // Puts back the shared language and theme, since this fixture's SetUp doesn't run for tests
    // outside it.
    dates::use_language("de");
    set_dark(false);
}

} // namespace
