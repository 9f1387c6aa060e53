#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <ink_share.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <theme_setting.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::nav_rail::ClickHandler;
using ostrel_ui::nav_rail::NavRail;
using ostrel_ui::nav_rail::NavRailItem;
using ostrel_ui::nav_rail::NavRailWidget;
using ostrel_ui::pixels::ink_share;
using ostrel_ui::theme_setting::set_choice;

NavRailItem item(const char* id, AppIcon icon, const char* label, bool selected = false,
                 ClickHandler on_click = {}) {
    return NavRailItem{.icon = icon,
                       .id = ui_kit::ElementId(id),
                       .label = label,
                       .on_click = std::move(on_click),
                       .selected = selected,
                       .disabled = false,
                       .color = std::nullopt};
}

// The shell's four modules, `selected` the index of the current one (none for -1).
NavRail modules(int selected) {
    NavRail rail;
    rail.items = {item("rail-mail", AppIcon::Mail, "Mail", selected == 0),
                  item("rail-calendar", AppIcon::Calendar, "Calendar", selected == 1),
                  item("rail-people", AppIcon::Users, "People", selected == 2),
                  item("rail-tasks", AppIcon::CircleCheck, "Tasks", selected == 3)};
    return rail;
}

class NavRailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
    }
    void TearDown() override {
        set_choice(ui_kit::ThemeMode::Choice::System);
        if (window.window())
            window.window()->close();
        kit::testing::run_pending();
    }

    // The rail beside a growing module area in a window of `width`.
    NavRailWidget* open(const NavRail& value, int width,
                        Qt::LayoutDirection direction = Qt::LeftToRight) {
        if (window.window())
            window.window()->close();
        NavRailWidget* rail = nullptr;
        window = kit::open_window({"velkMail", width, 400}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            rail = value.render();
            auto* module = new QWidget;
            module->setMinimumWidth(0);
            module->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            row->addWidget(rail);
            row->addWidget(module, 1);
            return content;
        });
        window.window()->resize(width, 400);
        kit::testing::run_pending();
        return rail;
    }
    kit::Button* button(const char* id) {
        return qobject_cast<kit::Button*>(
            kit::testing::find(window.window(), ui_kit::ElementId(id)));
    }
    QRect in_rail(NavRailWidget* rail, QWidget* w) {
        return QRect(w->mapTo(rail, QPoint(0, 0)), w->size());
    }

    kit::WindowHandle window;
};

TEST_F(NavRailTest, TheRailIs56PxWideAtAnyWindowWidthWithTheButtons40By40) {
    for (int width : {1200, 400, 120, 40}) {
        auto* rail = open(modules(0), width);
        EXPECT_EQ(rail->width(), 56) << width;
        EXPECT_EQ(rail->height(), 400) << width;
        for (const char* id : {"rail-mail", "rail-calendar", "rail-people", "rail-tasks"})
            EXPECT_EQ(button(id)->size(), QSize(40, 40)) << id << width;
    }
}

TEST_F(NavRailTest, RowsStackFromTheTopAfterThePaddingWithTheirGaps) {
    auto* rail = open(modules(1), 800);
    int top = 8;
    for (const char* id : {"rail-mail", "rail-calendar", "rail-people", "rail-tasks"}) {
        QRect box = in_rail(rail, button(id));
        EXPECT_EQ(box.top(), top) << id;
        top += 40 + 4;
    }
}

TEST_F(NavRailTest, OnlyTheSelectedItemsMarkIsFilledAndTheButtonsKeepOneColumn) {
    struct Case {
        int selected;
        bool dark;
        const char* link;
        const char* ground;
    } cases[] = {
        // The light theme's link colour #557000 stands at 2.35:1 on the dark column: the mark
        // takes it lightened to 3.2:1; the dark theme's link colour stands out as it is.
        {2, false, "#6f8526", "#22313d"}, {2, true, "#b3d334", "#0b151c"},
        {0, false, "#6f8526", "#22313d"}, {-1, false, "#6f8526", "#22313d"},
        {-1, true, "#b3d334", "#0b151c"},
    };
    const char* ids[] = {"rail-mail", "rail-calendar", "rail-people", "rail-tasks"};
    for (const auto& c : cases) {
        EXPECT_GE(ui_kit::contrast(*ui_kit::Rgba::parse(c.link), *ui_kit::Rgba::parse(c.ground)),
                  3.0);
        set_choice(c.dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light);
        auto* rail = open(modules(c.selected), 800);
        int column = in_rail(rail, button(ids[0])).left();
        for (double scale : {1.0, 2.0}) {
            QImage image = kit::testing::grab(rail, scale);
            for (int i = 0; i < 4; ++i) {
                QRect box = in_rail(rail, button(ids[i]));
                EXPECT_EQ(box.left(), column) << ids[i];
                double middle = box.center().y() + 0.5;
                // Inside the 3 × 24 px mark, and just beyond its ends.
                const char* expected = i == c.selected ? c.link : c.ground;
                EXPECT_EQ(kit::testing::pixel(image, {1.5, middle}).name(), expected)
                    << c.selected << c.dark << scale << ids[i];
                EXPECT_EQ(kit::testing::pixel(image, {1.5, middle - 10}).name(), expected);
                EXPECT_EQ(kit::testing::pixel(image, {1.5, middle - 13}).name(), c.ground);
                EXPECT_EQ(kit::testing::pixel(image, {1.5, middle + 13}).name(), c.ground);
                EXPECT_EQ(kit::testing::pixel(image, {4.5, middle}).name(), c.ground);
            }
        }
    }
}

TEST_F(NavRailTest, TheSelectedIconIsDrawnInTheLinkColour) {
    set_choice(ui_kit::ThemeMode::Choice::Light);
    NavRail value = modules(0);
    value.items[1].color = ui_kit::Rgba{0xc5, 0x0f, 0x1f, 255};
    auto* rail = open(value, 800);
    QImage image = kit::testing::grab(rail, 2);
    auto* mail = button("rail-mail");
    auto* calendar = button("rail-calendar");
    auto* people = button("rail-people");
    QColor selected_fill = mail->background_color();
    EXPECT_GT(ink_share(image, in_rail(rail, mail), QColor("#557000"), selected_fill), 0.6);
    EXPECT_LT(ink_share(image, in_rail(rail, mail), QColor("#ffffff"), selected_fill), 0.3);
    // Not selected: the item's own icon colour, else the dark column's foreground.
    EXPECT_GT(ink_share(image, in_rail(rail, calendar), QColor("#c50f1f"), QColor("#22313d")), 0.6);
    EXPECT_GT(ink_share(image, in_rail(rail, people), QColor("#ffffff"), QColor("#22313d")), 0.6);

    // Selected, the item's own colour gives way to the link colour.
    value.items[1].selected = true;
    rail->apply(value);
    image = kit::testing::grab(rail, 2);
    EXPECT_GT(
        ink_share(image, in_rail(rail, calendar), QColor("#557000"), calendar->background_color()),
        0.6);
}

TEST_F(NavRailTest, TheLabelIsTheTooltipAndTheAccessibleNameNeverTheWidth) {
    NavRail value = modules(0);
    value.items[0].label = std::string(200, 'M');
    auto* rail = open(value, 800);
    EXPECT_EQ(rail->width(), 56);
    auto* mail = button("rail-mail");
    EXPECT_EQ(mail->toolTip(), QString(200, 'M'));
    EXPECT_TRUE(mail->text().isEmpty());
    EXPECT_EQ(mail->size(), QSize(40, 40));
    auto* accessible = QAccessible::queryAccessibleInterface(button("rail-people"));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "People");
}

TEST_F(NavRailTest, AClickCallsOnlyThatItemsHandlerWithItsWindowAndWithoutOneNothing) {
    std::vector<std::pair<std::string, std::uint64_t>> calls;
    auto record = [&](std::string name) {
        return
            [&calls, name](kit::WindowHandle w, ui_kit::App&) { calls.emplace_back(name, w.id()); };
    };
    NavRail value = modules(0);
    value.items[0].on_click = record("mail");
    value.items[1].on_click = record("calendar");
    value.items[3].on_click = record("tasks");
    value.items[3].disabled = true;
    open(value, 800);
    QTest::mouseClick(button("rail-people"), Qt::LeftButton); // no handler
    QTest::mouseClick(button("rail-tasks"), Qt::LeftButton);  // disabled
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(button("rail-calendar"), Qt::LeftButton);
    QTest::mouseClick(button("rail-mail"), Qt::RightButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "calendar");
    EXPECT_EQ(calls[0].second, window.id());
}

TEST_F(NavRailTest, ApplyKeepsButtonsByIdAndTakesTheNewOrderAndHandlers) {
    std::vector<std::string> calls;
    NavRail first = modules(0);
    first.items[1].on_click = [&](kit::WindowHandle, ui_kit::App&) { calls.push_back("old"); };
    auto* rail = open(first, 800);
    QPointer<kit::Button> calendar = button("rail-calendar");
    QPointer<kit::Button> tasks = button("rail-tasks");

    NavRail next;
    next.items = {item("rail-calendar", AppIcon::Calendar, "Kalender", true,
                       [&](kit::WindowHandle, ui_kit::App&) { calls.push_back("new"); }),
                  item("rail-mail", AppIcon::Mail, "E-Mail")};
    rail->apply(next);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button("rail-calendar"), calendar.data());
    EXPECT_TRUE(tasks.isNull());
    EXPECT_EQ(calendar->toolTip(), "Kalender");
    EXPECT_TRUE(calendar->selected());
    EXPECT_FALSE(button("rail-mail")->selected());
    EXPECT_LT(in_rail(rail, calendar).top(), in_rail(rail, button("rail-mail")).top());
    QTest::mouseClick(calendar, Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"new"});
}

TEST_F(NavRailTest, TabGoesDownTheRailInItsOrderAlsoAfterANewRender) {
    NavRail first;
    first.items = {item("rail-mail", AppIcon::Mail, "Mail", true),
                   item("rail-tasks", AppIcon::CircleCheck, "Tasks")};
    auto* rail = open(first, 800);
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    auto walk = [&](const char* from) {
        std::vector<std::string> order;
        button(from)->setFocus();
        for (int i = 0; i < 3; ++i) {
            order.push_back(QApplication::focusWidget()->objectName().toStdString());
            kit::testing::press(QApplication::focusWidget(), "tab");
        }
        return order;
    };
    struct Case {
        std::vector<NavRailItem> items;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        // One row added between the kept ones.
        {{item("rail-mail", AppIcon::Mail, "Mail", true),
          item("rail-calendar", AppIcon::Calendar, "Calendar"),
          item("rail-tasks", AppIcon::CircleCheck, "Tasks")},
         {"rail-mail", "rail-calendar", "rail-tasks"}},
        // The kept rows in another order.
        {{item("rail-tasks", AppIcon::CircleCheck, "Tasks", true),
          item("rail-mail", AppIcon::Mail, "Mail"),
          item("rail-calendar", AppIcon::Calendar, "Calendar")},
         {"rail-tasks", "rail-mail", "rail-calendar"}},
    };
    for (const Case& c : cases) {
        NavRail value;
        value.items = c.items;
        rail->apply(value);
        kit::testing::run_pending();
        EXPECT_EQ(walk(c.order.front().c_str()), c.order);
    }
}

TEST_F(NavRailTest, AnIdNamedTwiceHasTwoButtonsAndNoneIsLeftBehindByTheNextValue) {
    std::vector<int> calls;
    auto record = [&](int n) -> ClickHandler {
        return [&calls, n](kit::WindowHandle, ui_kit::App&) { calls.push_back(n); };
    };
    NavRail twice;
    twice.items = {item("rail-mail", AppIcon::Mail, "Mail", false, record(1)),
                   item("rail-mail", AppIcon::Mail, "Mail", false, record(2))};
    auto* rail = open(twice, 800);
    auto shown = [&] {
        std::vector<kit::Button*> buttons;
        for (auto* b : rail->findChildren<kit::Button*>())
            if (b->isVisibleTo(rail))
                buttons.push_back(b);
        return buttons;
    };
    ASSERT_EQ(shown().size(), 2u);
    QTest::mouseClick(shown()[1], Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<int>{2});
    rail->apply(modules(0));
    kit::testing::run_pending();
    EXPECT_EQ(shown().size(), 4u);
}

TEST_F(NavRailTest, RightToLeftTheMarkAndTheButtonsMirror) {
    set_choice(ui_kit::ThemeMode::Choice::Light);
    QRect ltr;
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* rail = open(modules(1), 800, direction);
        QRect box = in_rail(rail, button("rail-calendar"));
        QImage image = kit::testing::grab(rail);
        double middle = box.center().y() + 0.5;
        bool rtl = direction == Qt::RightToLeft;
        EXPECT_EQ(kit::testing::pixel(image, {rtl ? 54.5 : 1.5, middle}).name(), "#6f8526");
        EXPECT_EQ(kit::testing::pixel(image, {rtl ? 1.5 : 54.5, middle}).name(), "#22313d");
        if (!rtl) {
            ltr = box;
            continue;
        }
        EXPECT_EQ(box.left(), 56 - 1 - ltr.right());
        EXPECT_EQ(box.top(), ltr.top());
        // The rail sits at the window's right edge.
        EXPECT_EQ(rail->mapTo(rail->window(), QPoint(56, 0)).x(), 800);
    }
}

} // namespace
