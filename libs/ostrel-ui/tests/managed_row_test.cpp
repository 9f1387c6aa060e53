#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/managed_list/managed_row.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace ml = ostrel_ui::managed_list;
namespace kit = ui_kit::widgets;

QString theme(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name)).name();
}

std::vector<ml::ManagedListItem> items(std::size_t selected = 99) {
    std::vector<ml::ManagedListItem> out;
    for (std::size_t i = 0; i < 3; ++i) {
        ml::ManagedListItem item;
        item.key = "k" + std::to_string(i);
        item.name = "Signatur " + std::to_string(i);
        item.detail = "Standard";
        item.selected = i == selected;
        item.leading = ml::ColorDot(ui_kit::Rgba{200, 40, 40, 255});
        out.push_back(std::move(item));
    }
    return out;
}

// A field to Tab from, then the rows, in a window.
struct Fixture {
    std::vector<std::string> clicks;
    QLineEdit* before = nullptr;
    std::vector<ml::ManagedRowWidget*> rows;
    kit::WindowHandle window;

    Fixture(bool handler, std::size_t selected = 99, Qt::LayoutDirection dir = Qt::LeftToRight) {
        ostrel_ui::icons::install_icon_assets();
        ml::RowHandler on_click;
        if (handler)
            on_click = [this](const std::string& key, kit::WindowHandle w, ui_kit::App&) {
                EXPECT_TRUE(w.is_open());
                clicks.push_back(key);
            };
        auto values = ml::managed_rows(items(selected), on_click, ui_kit::App::current().theme());
        window = kit::open_window({"velkMail", 400, 300}, [&](kit::Root& root) {
            root.setLayoutDirection(dir);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setSpacing(0);
            before = new QLineEdit;
            layout->addWidget(before);
            for (const auto& v : values) {
                rows.push_back(v.render());
                layout->addWidget(rows.back());
            }
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        before->setFocus();
    }
    ~Fixture() { window.window()->close(); }

    void hover(QWidget* w) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    }
};

TEST(ManagedRow, OnlyRowsAfterTheFirstHaveTheOnePixelTopLine) {
    Fixture f(true);
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        QImage image = kit::testing::grab(f.rows[i], 2);
        EXPECT_GE(f.rows[i]->height(), 40);
        QString top = kit::testing::pixel(image, {200, 0.25}).name();
        QString below = kit::testing::pixel(image, {200, 1.75}).name();
        if (i == 0)
            EXPECT_NE(top, theme("border")) << i;
        else
            EXPECT_EQ(top, theme("border")) << i;
        EXPECT_NE(below, theme("border")) << i;
    }
}

TEST(ManagedRow, TheSelectedRowHasTheBarAtItsStartAndNoHoverChange) {
    for (auto dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(true, 1, dir);
        auto* row = f.rows[1];
        f.hover(row);
        QImage image = kit::testing::grab(row, 1);
        double start = dir == Qt::LeftToRight ? 1.5 : row->width() - 1.5;
        double end = dir == Qt::LeftToRight ? row->width() - 1.5 : 1.5;
        double mid = row->height() / 2.0;
        EXPECT_EQ(kit::testing::pixel(image, {start, mid}).name(), theme("primary.background"));
        EXPECT_EQ(kit::testing::pixel(image, {start, 4}).name(), theme("list.active.background"))
            << "the bar stops 8 px from the top";
        EXPECT_EQ(kit::testing::pixel(image, {end, mid}).name(), theme("list.active.background"));
        auto at = [&](double from_start) {
            double x = dir == Qt::LeftToRight ? from_start : row->width() - from_start;
            return kit::testing::pixel(image, {x, mid}).name();
        };
        EXPECT_EQ(at(2.5), theme("primary.background")) << "3 px wide";
        EXPECT_EQ(at(3.5), theme("list.active.background")) << "3 px wide";
        // An unselected row under the pointer takes the hover fill.
        f.hover(f.rows[2]);
        QImage other = kit::testing::grab(f.rows[2], 1);
        EXPECT_EQ(kit::testing::pixel(other, {end, mid}).name(), theme("list.hover.background"));
    }
}

TEST(ManagedRow, WithoutAHandlerARowHasNoFocusStopNoHoverAndNoClick) {
    Fixture f(false);
    auto* part = f.rows[0]->name_part();
    EXPECT_EQ(part->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(part->testAttribute(Qt::WA_SetCursor));
    f.hover(f.rows[0]);
    EXPECT_EQ(f.rows[0]->background().alpha(), 0);
    QTest::mouseClick(part, Qt::LeftButton, {}, part->rect().center());
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_NE(QAccessible::queryAccessibleInterface(part)->role(), QAccessible::ListItem);
    kit::testing::press(f.before, "tab");
    EXPECT_FALSE(part->hasFocus());
}

TEST(ManagedRow, WithAHandlerTabRingsTheNameWhichIsAnOptionAndAClickGivesTheKey) {
    Fixture f(true, 0);
    auto* part = kit::testing::find(f.window.window(), ui_kit::ElementId("managed-row-name", 0));
    ASSERT_EQ(part, f.rows[0]->name_part());
    EXPECT_EQ(part->cursor().shape(), Qt::PointingHandCursor);
    QImage before = kit::testing::grab(part, 1);
    EXPECT_NE(kit::testing::pixel(before, {1, 20}).name(), theme("primary.background"));
    kit::testing::press(f.before, "tab");
    ASSERT_TRUE(part->hasFocus());
    QImage ring = kit::testing::grab(part, 1);
    EXPECT_EQ(kit::testing::pixel(ring, {1, 20}).name(), theme("primary.background"));
    EXPECT_EQ(kit::testing::pixel(ring, {part->width() / 2.0, 1}).name(),
              theme("primary.background"));

    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        auto* access = QAccessible::queryAccessibleInterface(f.rows[i]->name_part());
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::ListItem);
        EXPECT_EQ(access->text(QAccessible::Name), QString("Signatur %1").arg(i));
        EXPECT_EQ(access->state().selected, i == 0);
        EXPECT_EQ(f.rows[i]->row().index + 1, i + 1);
        EXPECT_EQ(f.rows[i]->row().count, 3u);
    }
    auto* third = f.rows[2]->name_part();
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    EXPECT_EQ(f.clicks, std::vector<std::string>{"k2"});
}

// The keyboard and assistive technology reach what a click reaches; an inert row answers neither.
TEST(ManagedRow, EnterSpaceAndThePressActionGiveTheKeyOfAnInteractiveRowOnly) {
    for (bool handler : {true, false}) {
        SCOPED_TRACE(handler);
        Fixture f(handler);
        auto* second = f.rows[1]->name_part();
        second->setFocus(Qt::TabFocusReason);
        kit::testing::press(second, "enter");
        kit::testing::press(second, "space");
        kit::testing::press(second, "ctrl-enter");
        auto* access = QAccessible::queryAccessibleInterface(f.rows[2]->name_part());
        ASSERT_NE(access, nullptr);
        QAccessibleActionInterface* actions = access->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                  handler);
        actions->doAction(QAccessibleActionInterface::pressAction());
        if (handler)
            EXPECT_EQ(f.clicks, (std::vector<std::string>{"k1", "k1", "k2"}));
        else
            EXPECT_TRUE(f.clicks.empty());
    }
}

TEST(ManagedRow, TrailingButtonsAreKeptByIdAndCallTheirOwnHandlers) {
    Fixture f(true);
    int edits = 0;
    auto value = ml::managed_rows(items(), {}, ui_kit::App::current().theme())[0];
    value.on_click = [](const std::string&, kit::WindowHandle, ui_kit::App&) {};
    value.item.trailing.push_back({ui_kit::ElementId("edit-signature"),
                                   ostrel_ui::icons::AppIcon::Pencil, "Bearbeiten",
                                   [&] { ++edits; }});
    f.rows[0]->apply(value);
    auto* button = f.rows[0]->findChild<kit::Button*>("edit-signature");
    ASSERT_NE(button, nullptr);
    value.item.name = "Neu";
    f.rows[0]->apply(value);
    EXPECT_EQ(f.rows[0]->findChild<kit::Button*>("edit-signature"), button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_EQ(button->font().weight(), QFont::Normal);
}

} // namespace
