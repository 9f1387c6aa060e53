#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_ui/app_launcher/app_launcher.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace al = ostrel_ui::app_launcher;
using ostrel_ui::icons::AppIcon;

QColor theme(const char* name) {
    return kit::theme_color(name);
}

std::vector<al::LauncherEntry> entries() {
    return {
        {"Portal", "Signed in", AppIcon::Globe, true},
        {"Files", "", AppIcon::Folder, true},
        {"Chat", "Maintenance until 18:00", AppIcon::Chat, false},
    };
}

// The bounding box of the pixels that differ from `ground`.
QRectF ink(const QImage& image, const QColor& ground) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    double r = image.devicePixelRatio();
    if (right < 0)
        return {};
    return {left / r, top / r, (right - left + 1) / r, (bottom - top + 1) / r};
}

// The darkest pixel inside `box`: the full colour of a dark icon on a light ground.
QColor darkest(const QImage& image, const QRectF& box) {
    double r = image.devicePixelRatio();
    QColor best = Qt::white;
    for (int y = int(box.top() * r); y < int(box.bottom() * r); ++y)
        for (int x = int(box.left() * r); x < int(box.right() * r); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.lightness() < best.lightness())
                best = c;
        }
    return best;
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// One entry painted into a 300 × 40 image the way the menu paints it.
QImage painted(const al::LauncherEntry& entry, bool rtl = false, double scale = 1) {
    QImage image(QSize(300, 40) * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    kit::MenuItemLook look;
    look.font = QApplication::font("QMenu");
    look.text = Qt::black;
    look.enabled_text = Qt::black;
    look.right_to_left = rtl;
    al::paint_entry(painter, QRectF(0, 0, 300, 40), look, entry);
    return image;
}

class AppLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kit::testing::run_pending();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
        kit::install_assets(nullptr);
    }

    al::AppLauncherWidget* show(const al::AppLauncher& value,
                                Qt::LayoutDirection direction = Qt::LeftToRight) {
        al::AppLauncherWidget* launcher = nullptr;
        window = kit::open_window({"velkMail", 400, 300}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            launcher = value.render();
            layout->addWidget(launcher);
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        return launcher;
    }
    static kit::MenuPopup* open(al::AppLauncherWidget* launcher) {
        QTest::mouseClick(launcher->button(), Qt::LeftButton);
        return qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
    }

    kit::WindowHandle window;
};

TEST_F(AppLauncherTest, TheButtonIs32By32WhateverTheLabelWhichIsOnlyItsTooltip) {
    for (std::string label : {"A", "Applications of the workplace portal and everything else"}) {
        auto* launcher = show(al::AppLauncher{label, {}});
        kit::Button* button = launcher->button();
        EXPECT_EQ(button->objectName(), "app-launcher");
        EXPECT_EQ(button->size(), QSize(32, 32)) << label;
        EXPECT_EQ(launcher->size(), QSize(32, 32)) << label;
        EXPECT_EQ(button->toolTip().toStdString(), label);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->variant(), kit::ButtonVariant::Ghost);
        EXPECT_EQ(button->icon_path(), "icons/tabler/outline/layout-grid.svg");
        EXPECT_EQ(button->icon_size(), 20);
        // Drawn for the title bar's dark ground, not the page's.
        EXPECT_EQ(button->text_color(), theme("sidebar.foreground")) << label;
        auto* access = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(access->text(QAccessible::Name).toStdString(), label);
        // The icon is drawn 20 px wide in the middle of the button.
        // On the title bar's ground, where it lives.
        QImage image(button->size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(theme("title_bar.background"));
        {
            QPainter painter(&image);
            button->render(&painter, {}, {}, QWidget::DrawChildren);
        }
        QRectF drawn = ink(image, theme("title_bar.background"));
        EXPECT_GE(drawn.width(), 14) << label;
        EXPECT_LE(drawn.width(), 20) << label;
        EXPECT_NEAR(drawn.center().x(), 16, 1) << label;
        window.window()->close();
        kit::testing::run_pending();
    }
}

TEST_F(AppLauncherTest, TheMenuHasOneRowPerEntryAtLeast280WideAndUnavailableRowsDisabled) {
    auto* launcher =
        show(al::AppLauncher{"Applications", al::launcher_menu(entries(), al::ChoiceHandler{})});
    kit::MenuPopup* popup = open(launcher);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "dropdown-menu:app-launcher");
    EXPECT_GE(popup->width(), 280);
    const auto& actions = popup->entry_actions();
    ASSERT_EQ(actions.size(), 3U);
    std::vector<std::string> names;
    for (QAction* action : actions)
        names.push_back(action->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Portal", "Files", "Chat"}));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    // A row without detail is lower than one with it.
    EXPECT_LT(popup->actionGeometry(actions[1]).height(),
              popup->actionGeometry(actions[0]).height());

    // Each row shows its icon 20 px high at the start of its content, then its name.
    QImage image = kit::testing::grab(popup, 2);
    for (int i : {0, 2}) {
        QRect row = popup->actionGeometry(actions[std::size_t(i)]);
        QImage part = image.copy(QRect(row.topLeft() * 2, row.size() * 2));
        part.setDevicePixelRatio(2);
        QColor ground = kit::testing::pixel(part, {row.width() - 2.0, 2});
        // Inside the menu's frame, up to the gap after the icon.
        QImage start = part.copy(QRect(2 * 2, 2 * 1, 2 * (28 + 21 - 2), part.height() - 2 * 2));
        start.setDevicePixelRatio(2);
        QRectF icon = ink(start, ground);
        EXPECT_LE(icon.height(), 20) << i;
        EXPECT_GE(icon.height(), 14) << i;
        EXPECT_GE(icon.left() + 2, 28) << i << ": after the check column";
    }
}

TEST_F(AppLauncherTest, InTheMenuAnUnavailableEntryDiffersFromAnAvailableOneInItsIconOnly) {
    al::LauncherEntry on{"Portal", "Signed in", AppIcon::Globe, true};
    al::LauncherEntry off = on;
    off.available = false;
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        bool rtl = direction == Qt::RightToLeft;
        auto* launcher =
            show(al::AppLauncher{"Applications", al::launcher_menu({on, off}, al::ChoiceHandler{})},
                 direction);
        kit::MenuPopup* popup = open(launcher);
        ASSERT_NE(popup, nullptr);
        QImage image = kit::testing::grab(popup, 1);
        std::vector<QImage> texts;
        std::vector<QColor> icons;
        for (QAction* action : popup->entry_actions()) {
            // Clear of the menu's frame above the first row.
            QRect row = popup->actionGeometry(action).adjusted(0, 2, 0, -2);
            // The icon beside the 28 px check column, the texts from the middle of the gap on.
            QRect icon(rtl ? row.right() - 28 - 20 + 1 : row.left() + 28, row.top(), 20,
                       row.height());
            QRect text = rtl ? QRect(QPoint(row.left() + 16, row.top()),
                                     QPoint(row.right() - 28 - 20 - 6, row.bottom()))
                             : QRect(QPoint(row.left() + 28 + 20 + 6, row.top()),
                                     QPoint(row.right() - 16, row.bottom()));
            icons.push_back(darkest(image, icon));
            texts.push_back(image.copy(text));
        }
        ASSERT_EQ(texts.size(), 2U);
        EXPECT_TRUE(near(icons[0], theme("foreground"))) << icons[0].name().toStdString() << rtl;
        EXPECT_TRUE(near(icons[1], theme("muted.foreground")))
            << icons[1].name().toStdString() << rtl;
        EXPECT_TRUE(near(darkest(texts[0], texts[0].rect()), theme("popover.foreground"))) << rtl;
        EXPECT_EQ(texts[0], texts[1]) << "name and detail drawn alike, " << rtl;
        popup->close();
        kit::testing::run_pending();
        window.window()->close();
        kit::testing::run_pending();
    }
}

TEST_F(AppLauncherTest, AnEmptyDetailLeavesOneLineCentredOnTheIcon) {
    al::LauncherEntry on{"Portal", "Signed in", AppIcon::Globe, true};
    QRect texts(33, 0, 267, 40);
    QImage a = painted(on);
    EXPECT_TRUE(near(darkest(a, QRectF(32, 22, 200, 18)), theme("muted.foreground")))
        << "the detail line";
    EXPECT_TRUE(near(darkest(a, QRectF(32, 0, 200, 18)), Qt::black)) << "the name";

    al::LauncherEntry plain{"Portal", "", AppIcon::Globe, true};
    QFont font = QApplication::font("QMenu");
    EXPECT_LT(al::entry_size(plain, font).height(), al::entry_size(on, font).height());
    QRectF text = ink(painted(plain).copy(texts), Qt::white);
    QRectF both = ink(painted(on).copy(texts), Qt::white);
    EXPECT_LT(text.height(), both.height() * 0.75);
    EXPECT_NEAR(text.center().y(), 20, 2) << "one line, centred on the icon";
}

TEST_F(AppLauncherTest, RightToLeftTheIconStandsAtTheEndOfTheRoomAndTheTextBeforeIt) {
    al::LauncherEntry entry{"Portal", "Signed in", AppIcon::Globe, true};
    for (double scale : {1.0, 2.0}) {
        QImage image = painted(entry, true, scale);
        QRectF drawn = ink(image, Qt::white);
        EXPECT_GT(drawn.right(), 299 - 2) << scale;
        EXPECT_TRUE(near(darkest(image, QRectF(280, 10, 20, 20)), theme("foreground"))) << scale;
        QImage text = image.copy(QRect(0, 0, int(267 * scale), int(40 * scale)));
        text.setDevicePixelRatio(scale);
        QRectF words = ink(text, Qt::white);
        EXPECT_GT(words.right(), 266 - 3) << scale << ": the text ends at the gap";
        EXPECT_GT(words.left(), 150) << scale;
    }
}

TEST_F(AppLauncherTest, AChoiceHandsACopyOfTheEntryOnceTheMenuHasClosed) {
    std::vector<al::LauncherEntry> chosen;
    QPointer<kit::MenuPopup> open_at_choice;
    bool visible_at_choice = true;
    al::ChoiceHandler on_choose = [&](const al::LauncherEntry& entry) {
        chosen.push_back(entry);
        visible_at_choice = open_at_choice && open_at_choice->isVisible();
    };
    auto* launcher = show(al::AppLauncher{"Applications", al::launcher_menu(entries(), on_choose)});
    kit::MenuPopup* popup = open(launcher);
    ASSERT_NE(popup, nullptr);
    open_at_choice = popup;
    // The owner renders other entries while the menu is open; the open menu keeps its own.
    std::vector<al::LauncherEntry> later = {{"Other", "", AppIcon::Mail, true}};
    launcher->apply(al::AppLauncher{"Applications", al::launcher_menu(later, on_choose)});
    QAction* portal = popup->entry_actions()[0];
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(portal).center());
    EXPECT_TRUE(chosen.empty()) << "not while the menu is closing";
    kit::testing::run_pending();
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen[0], entries()[0]);
    EXPECT_FALSE(visible_at_choice);

    // A disabled row gives nothing; the next opening shows the new entries.
    popup = open(launcher);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->entry_actions().size(), 1U);
    EXPECT_EQ(popup->entry_actions()[0]->text(), "Other");
    popup->close();
    kit::testing::run_pending();
    launcher->apply(al::AppLauncher{"Applications", al::launcher_menu(entries(), on_choose)});
    popup = open(launcher);
    QAction* chat = popup->entry_actions()[2];
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(chat).center());
    kit::testing::run_pending();
    EXPECT_EQ(chosen.size(), 1U);
}

TEST_F(AppLauncherTest, WithoutEntriesTheMenuHoldsOneRowWithTheEmptyText) {
    bool called = false;
    auto* launcher = show(al::AppLauncher{
        "Applications", al::launcher_menu(
                            {}, [&](const al::LauncherEntry&) { called = true; }, "Nothing here")});
    kit::MenuPopup* popup = open(launcher);
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->width(), 280);
    ASSERT_EQ(popup->entry_actions().size(), 1U);
    QAction* row = popup->entry_actions()[0];
    EXPECT_EQ(row->text(), "Nothing here");
    EXPECT_FALSE(row->isEnabled());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(row).center());
    kit::testing::run_pending();
    EXPECT_FALSE(called);

    // The English default when the owner gives none.
    kit::Menu menu;
    al::launcher_menu({}, al::ChoiceHandler{})(menu);
    ASSERT_EQ(menu.entries().size(), 1U);
    EXPECT_EQ(std::get<kit::MenuItem>(menu.entries()[0]).label,
              "The list of applications is not available right now.");
    EXPECT_GE(menu.minimum_width(), 280);
}

TEST(AppLauncherMenu, AnIndexHandlerGetsTheChosenRowsPositionUnderTheSameRules) {
    std::vector<std::size_t> chosen;
    const al::IndexHandler on_choose = [&](std::size_t i) { chosen.push_back(i); };

    kit::Menu menu;
    al::fill_menu(menu, entries(), "Nothing here", on_choose);
    EXPECT_GE(menu.minimum_width(), 280);
    ASSERT_EQ(menu.entries().size(), 3U);
    for (std::size_t i : {2U, 0U, 1U}) {
        const auto& row = std::get<kit::MenuItem>(menu.entries()[i]);
        EXPECT_EQ(row.label, entries()[i].name);
        EXPECT_EQ(row.disabled, !entries()[i].available);
        row.on_choose();
    }
    EXPECT_EQ(chosen, (std::vector<std::size_t>{2, 0, 1}));

    kit::Menu empty;
    al::fill_menu(empty, {}, "Nothing here", on_choose);
    EXPECT_GE(empty.minimum_width(), 280);
    ASSERT_EQ(empty.entries().size(), 1U);
    EXPECT_EQ(std::get<kit::MenuItem>(empty.entries()[0]).label, "Nothing here");
    EXPECT_TRUE(std::get<kit::MenuItem>(empty.entries()[0]).disabled);

    kit::Menu silent;
    al::fill_menu(silent, entries(), "Nothing here", al::IndexHandler{});
    ASSERT_EQ(silent.entries().size(), 3U);
    EXPECT_FALSE(std::get<kit::MenuItem>(silent.entries()[0]).on_choose);
}

} // namespace
