#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <ui_kit/widgets/tab_bar.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

class TabBarTest : public ::testing::Test {
protected:
    w::TabBar* show(const std::vector<std::string>& labels, std::size_t selected,
                    Qt::LayoutDirection direction = Qt::LeftToRight) {
        root = std::make_unique<w::Root>();
        root->setLayoutDirection(direction);
        auto* bar = new w::TabBar;
        bar->set_selected(selected);
        bar->set_tabs(labels);
        bar->on_select([this](std::size_t i) { clicked.push_back(i); });
        root->set_content(bar);
        root->resize(500, 40);
        root->show();
        return bar;
    }

    std::unique_ptr<w::Root> root;
    std::vector<std::size_t> clicked;
};

TEST_F(TabBarTest, ATabListOfTabsThatReportTheirSelection) {
    w::TabBar* bar = show({"Datei", "Start", "Ansicht"}, 1);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    for (std::size_t i = 0; i < 3; ++i) {
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(bar->tab(i));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->state().selected, i == 1) << i;
        EXPECT_EQ(bar->tab(i)->objectName().toStdString(), "tab-" + std::to_string(i));
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->tab(2))->text(QAccessible::Name),
              "Ansicht");
}

TEST_F(TabBarTest, AClickReportsItsIndexAndTheOwnerDecidesTheSelection) {
    w::TabBar* bar = show({"File", "Home", "View"}, 0);
    QTest::mouseClick(bar->tab(2), Qt::LeftButton);
    EXPECT_EQ(clicked, std::vector<std::size_t>{2});
    EXPECT_TRUE(bar->tab(0)->selected());
    EXPECT_FALSE(bar->tab(2)->selected());
    bar->set_selected(2);
    EXPECT_TRUE(bar->tab(2)->selected());
    EXPECT_FALSE(bar->tab(0)->selected());
}

TEST_F(TabBarTest, NewLabelsKeepTheTabsByPosition) {
    w::TabBar* bar = show({"File", "Home", "View", "Help"}, 0);
    w::Tab* first = bar->tab(0);
    bar->set_tabs({"Datei", "Start"});
    ASSERT_EQ(bar->count(), 2u);
    EXPECT_EQ(bar->tab(0), first);
    EXPECT_EQ(first->text(), "Datei");
    w::testing::run_pending();
    EXPECT_EQ(w::testing::find(root.get(), ui_kit::ElementId("tab", 2)), nullptr);
}

TEST_F(TabBarTest, TheSelectedTabIsUnderlinedAndRightToLeftStartsAtTheRight) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        w::TabBar* bar = show({"File", "Home"}, 1, direction);
        QImage image = w::testing::grab(bar, 2);
        QColor accent = w::qcolor(ui_kit::App::current().theme().color("primary.background"));
        auto underline_at = [&](w::Tab* tab) {
            QPoint p = tab->mapTo(bar, QPoint(tab->width() / 2, tab->height() - 1));
            return w::testing::pixel(image, QPointF(p) + QPointF(0.25, 0.25));
        };
        EXPECT_EQ(underline_at(bar->tab(1)), accent);
        EXPECT_NE(underline_at(bar->tab(0)), accent);
        if (direction == Qt::LeftToRight)
            EXPECT_LT(bar->tab(0)->x(), bar->tab(1)->x());
        else
            EXPECT_GT(bar->tab(0)->x(), bar->tab(1)->x());
        EXPECT_EQ(bar->tab(0)->text_color(),
                  w::qcolor(ui_kit::App::current().theme().color("tab.foreground")));
    }
}

} // namespace
