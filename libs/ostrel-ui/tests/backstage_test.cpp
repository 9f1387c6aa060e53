#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ink_share.hpp>
#include <ostrel_ui/backstage/backstage.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <theme_setting.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::backstage::Backstage;
using ostrel_ui::backstage::BackstageSection;
using ostrel_ui::backstage::BackstageSectionWidget;
using ostrel_ui::backstage::BackstageWidget;
using ostrel_ui::backstage::ClickHandler;
using ostrel_ui::backstage::NavRailItem;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::pixels::ink_share;
using ostrel_ui::theme_setting::set_choice;

NavRailItem entry(const char* id, const char* label, ClickHandler on_click = {},
                  bool selected = false, bool disabled = false) {
    return NavRailItem{.icon = AppIcon::Info,
                       .id = ui_kit::ElementId(id),
                       .label = label,
                       .on_click = std::move(on_click),
                       .selected = selected,
                       .disabled = disabled,
                       .color = std::nullopt};
}

// A page element of a fixed height.
QWidget* block(const char* id, int height) {
    auto* w = new QWidget;
    w->setObjectName(id);
    w->setFixedHeight(height);
    return w;
}

class BackstageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
    }
    void TearDown() override {
        set_choice(ui_kit::ThemeMode::Choice::System);
        close();
    }
    void close() {
        if (window.window())
            window.window()->close();
        kit::testing::run_pending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // `build` makes the window's content, which fills a window of `width` × `height`.
    void open(std::function<QWidget*()> build, int width = 900, int height = 600,
              Qt::LayoutDirection direction = Qt::LeftToRight) {
        close();
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            return build();
        });
        window.window()->resize(width, height);
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
    }
    BackstageWidget* show(const Backstage& value, int width = 900, int height = 600,
                          Qt::LayoutDirection direction = Qt::LeftToRight) {
        BackstageWidget* backstage = nullptr;
        open([&] { return backstage = value.render(); }, width, height, direction);
        return backstage;
    }
    template <class W = QWidget> W* part(const char* id) {
        return qobject_cast<W*>(kit::testing::find(window.window(), ui_kit::ElementId(id)));
    }
    QRect in_window(QWidget* w) {
        return QRect(w->mapTo(window.window(), QPoint(0, 0)), w->size());
    }

    kit::WindowHandle window;
};

TEST_F(BackstageTest, MainEntriesInOrderThenTheFooterBelowTheSeparatorWhateverTheCallOrder) {
    using Step = void (*)(Backstage&);
    Step a = [](Backstage& b) { b.item(entry("bs-a", "A")); };
    Step b = [](Backstage& s) { s.item(entry("bs-b", "B")); };
    Step c = [](Backstage& s) { s.item(entry("bs-c", "C")); };
    Step d = [](Backstage& s) { s.footer_item(entry("bs-d", "D")); };
    std::vector<std::vector<Step>> orders = {{a, b, c, d}, {d, a, b, c}, {a, d, b, c}};
    for (const auto& order : orders) {
        Backstage value;
        for (Step step : order)
            step(value);
        ASSERT_EQ(value.items().size(), 3u);
        ASSERT_EQ(value.footer().size(), 1u);
        show(value);
        QRect ra = in_window(part("bs-a")), rb = in_window(part("bs-b"));
        QRect rc = in_window(part("bs-c")), rd = in_window(part("bs-d"));
        QRect line = in_window(part("backstage-separator"));
        EXPECT_TRUE(part("backstage-separator")->isVisible());
        EXPECT_EQ(rb.top(), ra.bottom() + 1 + 4);
        EXPECT_EQ(rc.top(), rb.bottom() + 1 + 4);
        EXPECT_LT(rc.bottom(), line.top());
        EXPECT_EQ(rd.top(), line.bottom() + 1 + 4);
        // The lower group stands at the column's foot, above its 12 px padding.
        EXPECT_EQ(rd.bottom(), 600 - 12 - 1);
        for (QRect r : {ra, rb, rc, rd}) {
            EXPECT_EQ(r.height(), 40);
            EXPECT_EQ(r.left(), 4);
            EXPECT_EQ(r.width(), 220 - 8);
        }
    }
}

TEST_F(BackstageTest, WithoutFooterEntriesThereIsNeitherSeparatorNorLowerGroup) {
    Backstage value;
    value.item(entry("bs-info", "Info")).item(entry("bs-open", "Open"));
    auto* backstage = show(value);
    EXPECT_FALSE(part("backstage-separator")->isVisible());
    // Below the last entry the column shows only its own surface down to the bottom.
    QRect last = in_window(part("bs-open"));
    QImage image = kit::testing::grab(part("backstage-nav"));
    for (int y = last.bottom() + 2; y < 600; y += 7)
        for (int x : {2, 60, 110, 200})
            ASSERT_EQ(kit::testing::pixel(image, {x + 0.5, y + 0.5}).name(), "#22313d")
                << x << "," << y;

    // A footer added on the next render brings both, and dropping it again takes both away.
    value.footer_item(entry("bs-options", "Options"));
    backstage->apply(value);
    kit::testing::run_pending();
    EXPECT_TRUE(part("backstage-separator")->isVisible());
    EXPECT_TRUE(part("bs-options")->isVisible());
    Backstage without;
    without.item(entry("bs-info", "Info")).item(entry("bs-open", "Open"));
    backstage->apply(without);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(part("backstage-separator")->isVisible());
    EXPECT_EQ(part("bs-options"), nullptr);
}

TEST_F(BackstageTest, TheBackButtonReadsBackUnlessReplacedAndIsInertWithoutHandler) {
    struct Case {
        std::optional<std::string> label;
        bool handler;
        const char* shown;
    } cases[] = {
        {std::nullopt, false, "Back"}, {"Zurück", false, "Zurück"}, {"Back", true, "Back"}};
    for (const auto& c : cases) {
        std::vector<std::uint64_t> calls;
        Backstage value;
        if (c.label)
            value.back_label(*c.label);
        if (c.handler)
            value.on_back([&](kit::WindowHandle w, ui_kit::App&) { calls.push_back(w.id()); });
        show(value);
        auto* back = part<kit::Button>("backstage-back");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->text(), QString::fromStdString(c.shown));
        EXPECT_EQ(back->icon_path(), "icons/tabler/outline/arrow-left.svg");
        EXPECT_EQ(back->height(), 40);
        QRect box = in_window(back);
        EXPECT_EQ(box.left(), 12);
        EXPECT_EQ(box.top(), 12);
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(calls, c.handler ? std::vector<std::uint64_t>{window.id()}
                                   : std::vector<std::uint64_t>{});
        auto* accessible = QAccessible::queryAccessibleInterface(back);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromStdString(c.shown));
    }
}

TEST_F(BackstageTest, TheBackButtonIsFullyRounded) {
    set_choice(ui_kit::ThemeMode::Choice::Light);
    show(Backstage());
    auto* back = part<kit::Button>("backstage-back");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(back, &enter);
    QImage image = kit::testing::grab(part("backstage-nav"));
    QRect box = in_window(back);
    QString fill =
        kit::qcolor(ui_kit::App::current().theme().color("sidebar.accent.background")).name();
    EXPECT_EQ(kit::testing::pixel(image, box.topLeft() + QPointF(20, 2)).name(), fill);
    // (3, 3) from a corner lies inside the kit's 6 px rounding but outside a 20 px round end.
    EXPECT_EQ(kit::testing::pixel(image, box.topLeft() + QPointF(3.5, 3.5)).name(), "#22313d");
    EXPECT_EQ(kit::testing::pixel(image, box.topRight() + QPointF(-2.5, 3.5)).name(), "#22313d");
}

TEST_F(BackstageTest, ASelectedEntryIsMarkedAndWrittenInTheLinkColour) {
    struct Case {
        bool dark;
        const char* link;
        const char* column;
    } cases[] = {{false, "#557000", "#22313d"}, {true, "#b3d334", "#0b151c"}};
    for (const auto& c : cases) {
        set_choice(c.dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light);
        Backstage value;
        value.item(entry("bs-info", "Information", {}, true)).item(entry("bs-open", "Information"));
        show(value);
        auto* info = part<kit::Button>("bs-info");
        EXPECT_TRUE(info->selected());
        EXPECT_FALSE(part<kit::Button>("bs-open")->selected());
        // The label's run, after the padding, the icon and the gap.
        auto label = [&](const char* id) {
            return QRect(in_window(part(id)).topLeft() + QPoint(13 + 20 + 12, 8), QSize(80, 24));
        };
        QColor selected_fill = info->background_color();
        for (double scale : {1.0, 2.0}) {
            QImage image = kit::testing::grab(part("backstage-nav"), scale);
            EXPECT_EQ(kit::testing::pixel(image, in_window(info).topLeft() + QPointF(6, 20)),
                      selected_fill);
            EXPECT_GT(ink_share(image, label("bs-info"), QColor(c.link), selected_fill), 0.7)
                << c.dark << scale;
            EXPECT_LT(ink_share(image, label("bs-info"), QColor("#ffffff"), selected_fill), 0.3);
            EXPECT_GT(ink_share(image, label("bs-open"), QColor("#ffffff"), QColor(c.column)), 0.7)
                << c.dark << scale;
            EXPECT_LT(ink_share(image, label("bs-open"), QColor(c.link), QColor(c.column)), 0.3);
        }
    }
}

TEST_F(BackstageTest, TheEntriesAreReadAsSelectedOrNotAndThePageBearsTheShownEntrysName) {
    Backstage value;
    value.item(entry("bs-info", "Information", {}, true))
        .item(entry("bs-open", "Öffnen"))
        .footer_item(entry("bs-options", "Optionen"));
    BackstageWidget* backstage = show(value);
    auto selected = [&](const char* id) {
        return bool(QAccessible::queryAccessibleInterface(part(id))->state().selected);
    };
    EXPECT_TRUE(selected("bs-info"));
    EXPECT_FALSE(selected("bs-open"));
    QWidget* content = part("backstage-content");
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(content)->text(QAccessible::Name),
              "Information");

    Backstage options;
    options.item(entry("bs-info", "Information"))
        .item(entry("bs-open", "Öffnen"))
        .footer_item(entry("bs-options", "Optionen", {}, true));
    backstage->apply(options);
    EXPECT_FALSE(selected("bs-info"));
    EXPECT_TRUE(selected("bs-options"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(content)->text(QAccessible::Name), "Optionen");
}

TEST_F(BackstageTest, OnlyAnEnabledEntryWithAHandlerReactsToAClick) {
    std::vector<std::string> calls;
    auto record = [&](std::string name) -> ClickHandler {
        return [&calls, name](kit::WindowHandle w, ui_kit::App&) {
            if (w.is_open())
                calls.push_back(name);
        };
    };
    Backstage value;
    value.item(entry("bs-info", "Info", record("info"), true))
        .item(entry("bs-open", "Open", record("open"), false, true))
        .item(entry("bs-print", "Print"))
        .footer_item(entry("bs-options", "Options", record("options")));
    show(value);
    QTest::mouseClick(part("bs-open"), Qt::LeftButton);
    QTest::mouseClick(part("bs-print"), Qt::LeftButton);
    EXPECT_FALSE(part("bs-open")->isEnabled());
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(part("bs-options"), Qt::LeftButton);
    QTest::mouseClick(part("bs-info"), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"options", "info"}));
}

TEST_F(BackstageTest, TabGoesDownTheColumnInItsOrderAlsoAfterANewRender) {
    Backstage value;
    value.item(entry("bs-info", "Info", [](kit::WindowHandle, ui_kit::App&) {}))
        .footer_item(entry("bs-options", "Options", [](kit::WindowHandle, ui_kit::App&) {}));
    auto* page_button = new kit::Button;
    page_button->setObjectName("page-button");
    page_button->set_label("Sign out");
    value.child(page_button);
    auto* backstage = show(value);
    // A new entry in each group, made after the page's button.
    value.item(entry("bs-open", "Open")).footer_item(entry("bs-help", "Help"));
    backstage->apply(value);
    kit::testing::run_pending();
    std::vector<std::string> order;
    part("backstage-back")->setFocus();
    for (int i = 0; i < 5; ++i) {
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
        kit::testing::press(QApplication::focusWidget(), "tab");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"backstage-back", "bs-info", "bs-open", "bs-options",
                                               "bs-help"}));
}

TEST_F(BackstageTest, TheColumnStays220PxWhileTheContentScrolls) {
    for (int width : {1200, 500}) {
        Backstage value;
        value.item(entry("bs-info", "Info", {}, true)).footer_item(entry("bs-options", "Options"));
        value.child(block("page-top", 300)).child(block("page-tall", 1500));
        show(value, width, 500);
        auto* nav = part("backstage-nav");
        auto* area = part<QScrollArea>("backstage-content");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(in_window(nav), QRect(0, 0, 220, 500)) << width;
        EXPECT_EQ(in_window(area), QRect(220, 0, width - 220, 500)) << width;
        QRect info = in_window(part("bs-info")), options = in_window(part("bs-options"));
        QRect top = in_window(part("page-top"));
        EXPECT_EQ(top.topLeft(), QPoint(220 + 32, 32));
        EXPECT_EQ(in_window(part("page-tall")).top(), top.bottom() + 1 + 24);

        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        QWheelEvent wheel(QPointF(400, 200), QPointF(400, 200), QPoint(0, 0), QPoint(0, -480),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        kit::testing::run_pending();
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(in_window(part("page-top")).top(), 32 - bar->value());
        EXPECT_EQ(in_window(nav), QRect(0, 0, 220, 500));
        EXPECT_EQ(in_window(part("bs-info")), info);
        EXPECT_EQ(in_window(part("bs-options")), options);
    }
}

// A label longer than the column holds widens the column instead of being cut, in a larger font
// too; the page keeps the rest.
TEST_F(BackstageTest, ALongLabelWidensTheColumnInsteadOfBeingCut) {
    Backstage value;
    value.item(entry("bs-info", "Info", {}, true))
        .footer_item(entry("bs-clear", "Offline-Speicher leeren und alle Anhänge entfernen"));
    BackstageWidget* backstage = show(value, 1000, 500);
    auto* nav = part("backstage-nav");
    auto* clear = part<kit::Button>("bs-clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_GT(nav->width(), 220);
    EXPECT_GE(clear->width(), clear->sizeHint().width());
    EXPECT_EQ(in_window(part<QScrollArea>("backstage-content")).left(), nav->width());
    QFont larger = backstage->font();
    larger.setPixelSize(20);
    backstage->setFont(larger);
    kit::testing::run_pending();
    EXPECT_GE(clear->width(), clear->sizeHint().width());
}

TEST_F(BackstageTest, TheColumnAndThePageArePaintedOnTheirSurfaces) {
    struct Case {
        bool dark;
        const char* column;
        const char* page;
    } cases[] = {{false, "#22313d", "#22313d"}, {true, "#0b151c", "#0b151c"}};
    for (const auto& c : cases) {
        set_choice(c.dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light);
        Backstage value;
        value.child(block("page-top", 100));
        show(value, 800, 400);
        for (double scale : {1.0, 2.0}) {
            QImage image = kit::testing::grab(window.window(), scale);
            EXPECT_EQ(kit::testing::pixel(image, {110, 300}).name(), c.column) << c.dark;
            // Beside and below the page's widget, which paints nothing itself.
            EXPECT_EQ(kit::testing::pixel(image, {240, 300}).name(), c.page) << c.dark;
            EXPECT_EQ(kit::testing::pixel(image, {500, 80}).name(), c.page) << c.dark;
        }
    }
}

TEST_F(BackstageTest, ThePageKeepsWidgetsHandedOverAgainAndDeletesTheOthers) {
    QPointer<QWidget> kept = block("page-kept", 50), gone = block("page-gone", 50);
    Backstage first;
    first.child(gone).children({kept});
    auto* backstage = show(first);
    QPointer<QWidget> newcomer = block("page-new", 50);
    Backstage next;
    next.children({newcomer, kept});
    backstage->apply(next);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    ASSERT_FALSE(kept.isNull());
    ASSERT_FALSE(newcomer.isNull());
    EXPECT_LT(in_window(newcomer).top(), in_window(kept).top());
}

TEST_F(BackstageTest, AWidgetTheOwnerMovesFromThePageIntoASectionStays) {
    QPointer<QWidget> status = block("status", 20);
    Backstage first;
    first.child(status);
    auto* backstage = show(first);
    // The next render puts it below a section's note and the section onto the page.
    BackstageSection value{.icon = AppIcon::Info,
                           .id = ui_kit::ElementId("bs-section"),
                           .title = "Account",
                           .description = "Details",
                           .note = std::nullopt,
                           .children = {status.data()},
                           .on_click = {},
                           .has_menu = false};
    Backstage next;
    next.child(value.render());
    backstage->apply(next);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(status.isNull());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->parentWidget(), part("backstage-section-text"));
}

TEST_F(BackstageTest, AnIdNamedTwiceHasTwoEntriesAndNoneIsLeftBehindByTheNextValue) {
    Backstage twice;
    twice.item(entry("bs-info", "Info")).footer_item(entry("bs-info", "Info"));
    auto* backstage = show(twice);
    auto shown = [&] {
        int n = 0;
        for (auto* b : part("backstage-nav")->findChildren<kit::Button*>())
            n += b->isVisibleTo(backstage) && b->objectName() != "backstage-back";
        return n;
    };
    EXPECT_EQ(shown(), 2);
    Backstage once;
    once.item(entry("bs-info", "Info"));
    backstage->apply(once);
    kit::testing::run_pending();
    EXPECT_EQ(shown(), 1);
}

TEST_F(BackstageTest, RightToLeftTheColumnStandsAtTheRightAndTheBackArrowTurns) {
    Backstage value;
    value.item(entry("bs-info", "Info", {}, true));
    show(value, 900, 600, Qt::RightToLeft);
    EXPECT_EQ(in_window(part("backstage-nav")), QRect(900 - 220, 0, 220, 600));
    EXPECT_EQ(in_window(part("backstage-content")), QRect(0, 0, 900 - 220, 600));
    auto* back = part<kit::Button>("backstage-back");
    EXPECT_EQ(back->icon_path(), "icons/tabler/outline/arrow-right.svg");
    EXPECT_EQ(in_window(back).right(), 900 - 12 - 1);
    EXPECT_EQ(in_window(part("bs-info")).right(), 900 - 4 - 1);
    // The icon at the entry's start edge, now its right.
    auto* info = part<kit::Button>("bs-info");
    QImage image = kit::testing::grab(info);
    QRect icon(info->width() - 13 - 20, 10, 20, 20),
        after(info->width() - 13 - 20 - 12 - 60, 10, 60, 20);
    EXPECT_GT(ink_share(image, icon, QColor("#557000"), info->background_color()), 0.6);
    EXPECT_GT(ink_share(image, after, QColor("#557000"), info->background_color()), 0.6);
}

// The section tile.

class BackstageSectionTest : public BackstageTest {
protected:
    BackstageSectionWidget* show_section(const BackstageSection& value,
                                         Qt::LayoutDirection direction = Qt::LeftToRight) {
        BackstageSectionWidget* section = nullptr;
        QWidget* before = nullptr;
        open(
            [&] {
                auto* page = new QWidget;
                auto* column = new QVBoxLayout(page);
                before = new kit::Button;
                before->setObjectName("before");
                static_cast<kit::Button*>(before)->set_label("Before");
                column->addWidget(before);
                section = value.render();
                column->addWidget(section);
                column->addStretch(1);
                return page;
            },
            900, 600, direction);
        return section;
    }
};

BackstageSection section(ClickHandler on_click = {}) {
    return BackstageSection{.icon = AppIcon::ClockShare,
                            .id = ui_kit::ElementId("bs-ooo"),
                            .title = "Automatic Replies",
                            .description = "Let others know you are away.",
                            .note = std::nullopt,
                            .children = {},
                            .on_click = std::move(on_click),
                            .has_menu = false};
}

TEST_F(BackstageSectionTest, TheTileIs190By88AndRingsInTheLinkColourAfterTabOnly) {
    set_choice(ui_kit::ThemeMode::Choice::Light);
    int clicks = 0;
    show_section(section([&](kit::WindowHandle, ui_kit::App&) { ++clicks; }));
    auto* tile = part("bs-ooo");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), QSize(190, 88));
    auto ring = [&] {
        QImage image = kit::testing::grab(tile);
        return std::pair{kit::testing::pixel(image, {95, 0.5}).name(),
                         kit::testing::pixel(image, {95, 1.5}).name()};
    };
    // Not focused: the 1 px input border over the tile's fill.
    EXPECT_EQ(ring(), (std::pair<QString, QString>{"#808a94", "#e9eef2"}));

    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ring().second, "#e9eef2"); // a click brings no ring

    part("before")->setFocus();
    kit::testing::press(part("before"), "tab");
    ASSERT_TRUE(tile->hasFocus());
    EXPECT_EQ(ring(), (std::pair<QString, QString>{"#557000", "#557000"}));
    EXPECT_EQ(kit::testing::pixel(kit::testing::grab(tile), {95, 2.5}).name(), "#e9eef2");
    kit::testing::press(tile, "space");
    EXPECT_EQ(clicks, 2);

    auto* accessible = QAccessible::queryAccessibleInterface(tile);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Automatic Replies");
    // Assistive technology presses it like a button.
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 3);
}

TEST_F(BackstageSectionTest, TheTilesRoleAndPressActionFollowItsHandlerAcrossRenders) {
    int clicks = 0;
    ClickHandler count = [&](kit::WindowHandle, ui_kit::App&) { ++clicks; };
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "the handler goes" : "a handler comes");
        clicks = 0;
        BackstageSectionWidget* widget = show_section(section(first ? count : ClickHandler{}));
        QWidget* tile = part("bs-ooo");
        auto* accessible = QAccessible::queryAccessibleInterface(tile);
        EXPECT_EQ(accessible->role() == QAccessible::Button, first);
        widget->apply(section(first ? ClickHandler{} : count));
        accessible = QAccessible::queryAccessibleInterface(tile);
        EXPECT_EQ(accessible->role() == QAccessible::Button, !first);
        QStringList actions = accessible->actionInterface()->actionNames();
        EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), !first);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, first ? 0 : 1);
    }
}

TEST_F(BackstageSectionTest, AKeyHeldDownOpensTheSectionOnce) {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        int clicks = 0;
        show_section(section([&](kit::WindowHandle, ui_kit::App&) { ++clicks; }));
        QWidget* tile = part("bs-ooo");
        tile->setFocus();
        // One press, then the presses the keyboard repeats while the key is held.
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(tile, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(tile, &release);
        EXPECT_EQ(clicks, 1) << "key " << int(key);
    }
}

TEST_F(BackstageSectionTest, WithoutHandlerTheTileHoversButTakesNeitherFocusNorClicks) {
    set_choice(ui_kit::ThemeMode::Choice::Dark);
    show_section(section());
    auto* tile = part("bs-ooo");
    EXPECT_EQ(tile->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tile->cursor().shape(), Qt::PointingHandCursor);
    auto fill = [&] { return kit::testing::pixel(kit::testing::grab(tile), {20, 44}).name(); };
    EXPECT_EQ(fill(), "#1b2731");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tile, &enter);
    EXPECT_EQ(fill(), "#22313d");
    QTest::mouseClick(tile, Qt::LeftButton); // nothing to call, nothing breaks
    part("before")->setFocus();
    kit::testing::press(part("before"), "tab");
    EXPECT_FALSE(tile->hasFocus());
    auto* accessible = QAccessible::queryAccessibleInterface(tile);
    EXPECT_NE(accessible->role(), QAccessible::Button);
}

TEST_F(BackstageSectionTest, TheDescriptionColumnShowsTheNoteOnlyWhenGivenThenTheChildren) {
    for (bool with_note : {false, true}) {
        BackstageSection value = section();
        if (with_note)
            value.note = "Currently off";
        value.has_menu = with_note;
        value.children = {block("ooo-child", 30)};
        show_section(value);
        auto* description = part("backstage-section-description");
        auto* note = part("backstage-section-note");
        QRect tile = in_window(part("bs-ooo")), text = in_window(description);
        EXPECT_EQ(text.left(), tile.right() + 1 + 20);
        EXPECT_EQ(text.top(), tile.top());
        EXPECT_EQ(note->isVisible(), with_note);
        // Muted, yet 4.5:1 on the page's dark surface in either theme.
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            set_choice(choice);
            const auto* line = qobject_cast<ostrel_ui::text_line::TextLine*>(note);
            ASSERT_NE(line, nullptr);
            const QColor c = line->text_color();
            const ui_kit::Rgba ink{std::uint8_t(c.red()), std::uint8_t(c.green()),
                                   std::uint8_t(c.blue()), 255};
            EXPECT_GE(
                ui_kit::contrast(ink, ui_kit::App::current().theme().color("sidebar.background")),
                4.5);
        }
        set_choice(ui_kit::ThemeMode::Choice::System);
        EXPECT_EQ(part("backstage-section-chevron")->isVisible(), with_note);
        int child_top = in_window(part("ooo-child")).top();
        if (with_note) {
            EXPECT_EQ(in_window(note).top(), text.bottom() + 1 + 4);
            EXPECT_EQ(child_top, in_window(note).bottom() + 1 + 4);
        } else {
            EXPECT_EQ(child_top, text.bottom() + 1 + 4);
        }
        auto* d = qobject_cast<ostrel_ui::text_line::TextLine*>(description);
        EXPECT_EQ(d->text_font().pixelSize(), 18);
    }
}

TEST_F(BackstageSectionTest, RightToLeftTheTileStandsAtTheRightAndTheTextRunsFromItsLeft) {
    show_section(section(), Qt::RightToLeft);
    auto* description = part("backstage-section-description");
    QRect tile = in_window(part("bs-ooo")), text = in_window(description);
    QRect row = in_window(part("bs-ooo")->parentWidget());
    EXPECT_EQ(tile.right(), row.right());
    EXPECT_EQ(text.right() + 1 + 20, tile.left());
    EXPECT_EQ(text.top(), tile.top());
    // The text is flush with the column's right edge; drawn alone, without a background.
    QImage image(description->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    description->render(&image, {}, {}, QWidget::DrawChildren);
    auto inked = [&](int from, int to) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < to; ++x)
                if (image.pixelColor(x, y).alpha() > 0)
                    return true;
        return false;
    };
    ASSERT_GT(image.width(), 400);
    EXPECT_TRUE(inked(image.width() - 20, image.width()));
    EXPECT_FALSE(inked(0, 40));
}

TEST_F(BackstageSectionTest, ASectionIsAtMost820PxWide) {
    show_section(section());
    auto* row = part("bs-ooo")->parentWidget();
    window.window()->resize(1400, 400);
    kit::testing::run_pending();
    EXPECT_EQ(row->width(), 820);
}

} // namespace
