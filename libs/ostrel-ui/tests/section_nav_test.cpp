#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <ink_share.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <string>
#include <theme_setting.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using namespace ostrel_ui::section_nav;
using ostrel_ui::pixels::near;
using ostrel_ui::theme_setting::set_choice;

QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

SectionNavItem item(std::string id, std::string label, std::optional<std::uint32_t> count = {}) {
    SectionNavItem i;
    i.icon = AppIcon::Folder;
    i.id = std::move(id);
    i.label = std::move(label);
    i.count = count;
    return i;
}

// The signature list of the options, as its owner would build it.
SectionNav signatures(std::string selected, std::vector<std::string>* clicks = nullptr) {
    SectionNav nav(ui_kit::ElementId("options-nav"));
    nav.label = "Einstellungen";
    nav.selected = std::move(selected);
    SectionNavGroup general;
    general.title = "Allgemein";
    general.items = {item("general", "Allgemein", 0), item("accounts", "Konten", 3)};
    SectionNavGroup more;
    more.items = {item("signatures", "Signaturen")};
    nav.groups = {general, more};
    if (clicks)
        nav.on_select = [clicks](const std::string& id, kit::WindowHandle window, ui_kit::App&) {
            EXPECT_TRUE(window.is_open());
            clicks->push_back(id);
        };
    return nav;
}

class SectionNavTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        set_choice(ui_kit::ThemeMode::Choice::System);
        kit::install_assets(nullptr);
    }

    // `widget` in a window of its own, laid out at `width` × `height`.
    template <class W>
    W* show(W* widget, int width = 240, int height = 400,
            Qt::LayoutDirection direction = Qt::LeftToRight) {
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(widget);
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
        return widget;
    }
    kit::Button* button(const std::string& id) {
        return qobject_cast<kit::Button*>(
            kit::testing::find(window.window(), ui_kit::ElementId(id)));
    }
    static SectionItemWidget* content(kit::Button* b) { return b->findChild<SectionItemWidget*>(); }
    static QWidget* accent(kit::Button* b) { return b->findChild<QWidget*>("section-nav-accent"); }

    kit::WindowHandle window;
};

TEST_F(SectionNavTest, ItemButtonsAreNamedAfterTheirIds) {
    auto* nav = show(signatures("general").render());
    EXPECT_EQ(nav->objectName(), "options-nav");
    std::vector<std::string> names;
    for (kit::Button* b : nav->buttons())
        names.push_back(b->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"section-nav-general", "section-nav-accounts",
                                               "section-nav-signatures"}));
    for (kit::Button* b : nav->buttons())
        EXPECT_EQ(b->variant(), kit::ButtonVariant::Borderless);
    EXPECT_EQ(item_element_id("general"), "section-nav-general");
}

TEST_F(SectionNavTest, EveryItemOfTheSelectedIdIsSelectedAndOnlyThose) {
    struct Case {
        std::string selected;
        std::vector<bool> expected; // per button, in drawing order
    } cases[] = {
        {"accounts", {false, true, false, true}},
        {"general", {true, false, false, false}},
        {"nothing", {false, false, false, false}},
        {"", {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SectionNav value = signatures(c.selected);
        value.groups[1].items.push_back(item("accounts", "Konten (Kopie)"));
        auto* nav = show(value.render());
        auto buttons = nav->buttons();
        ASSERT_EQ(buttons.size(), c.expected.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(c.selected + " " + std::to_string(i));
            EXPECT_EQ(buttons[i]->selected(), c.expected[i]);
            EXPECT_EQ(accent(buttons[i])->isVisible(), c.expected[i]);
            bool semibold = content(buttons[i])->label()->text_font().weight() >= QFont::DemiBold;
            EXPECT_EQ(semibold, c.expected[i]);
            EXPECT_EQ(content(buttons[i])->icon()->current_color(),
                      theme_color(c.expected[i] ? "link.foreground" : "muted.foreground"));
        }
        window.window()->close();
    }
}

TEST_F(SectionNavTest, EveryClickReportsTheItemIdAlsoOnTheSelectedOneAndOnTwins) {
    std::vector<std::string> clicks;
    SectionNav value = signatures("general", &clicks);
    value.groups[1].items.push_back(item("general", "Allgemein (Kopie)"));
    auto* nav = show(value.render());
    auto buttons = nav->buttons();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::RightButton);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(clicks, (std::vector<std::string>{"general", "general", "general", "signatures"}));
}

TEST_F(SectionNavTest, ACountOfZeroIsShownAndOnlyAnAbsentCountHidesTheNumber) {
    SectionNav value = signatures("general");
    value.groups[0].items[0].trailing_icon = AppIcon::Lock;
    auto* nav = show(value.render());
    auto buttons = nav->buttons();
    struct Case {
        std::size_t index;
        bool shown;
        const char* text;
    } cases[] = {{0, true, "0"}, {1, true, "3"}, {2, false, ""}};
    for (const auto& c : cases) {
        auto* count = content(buttons[c.index])->count();
        EXPECT_EQ(count->isVisible(), c.shown) << c.index;
        EXPECT_EQ(count->text(), c.text) << c.index;
    }
    EXPECT_TRUE(content(buttons[0])->trailing_icon()->isVisible());
    EXPECT_FALSE(content(buttons[1])->trailing_icon()->isVisible());
    // The count stands after the label, the trailing icon between them.
    auto* row = content(buttons[0]);
    EXPECT_LT(row->label()->geometry().right(), row->trailing_icon()->geometry().left());
    EXPECT_LT(row->trailing_icon()->geometry().right(), row->count()->geometry().left());
}

TEST_F(SectionNavTest, TitlesAndEmptyTextsShowOnlyWhereTheGroupCallsForThem) {
    SectionNav value(ui_kit::ElementId("people-nav"));
    SectionNavGroup titled_empty; // title, no items, no empty text
    titled_empty.title = "Freigegeben";
    SectionNavGroup with_empty; // no items, an empty text
    with_empty.title = "Gruppen";
    with_empty.empty = "Keine Gruppen";
    SectionNavGroup untitled; // items, an empty text that stays hidden
    untitled.items = {item("all", "Alle Kontakte")};
    untitled.empty = "Leer";
    value.groups = {titled_empty, with_empty, untitled};
    auto* nav = show(value.render());
    auto group = [&](int i) {
        return nav->findChild<QWidget*>(
            QString::fromStdString(ui_kit::ElementId("section-group", std::size_t(i)).str()));
    };
    auto part = [&](int i, const char* name) { return group(i)->findChild<QWidget*>(name); };
    EXPECT_TRUE(part(0, "section-group-title")->isVisible());
    EXPECT_FALSE(part(0, "section-group-empty")->isVisible());
    EXPECT_TRUE(part(1, "section-group-empty")->isVisible());
    EXPECT_EQ(part(1, "section-group-empty")->findChild<ostrel_ui::text_line::TextLine*>()->text(),
              "Keine Gruppen");
    EXPECT_FALSE(part(2, "section-group-title")->isVisible());
    EXPECT_FALSE(part(2, "section-group-empty")->isVisible());
    // Without a title the group starts with its first item.
    kit::Button* all = nav->buttons()[0];
    EXPECT_EQ(all->mapTo(group(2), QPoint(0, 0)).y(), 0);
    // The title has 8 px above and 4 px below its text and the list 8 px around it.
    QWidget* title = part(0, "section-group-title");
    EXPECT_EQ(title->mapTo(nav->widget(), QPoint(0, 0)), QPoint(8, 8));
    auto* line = title->findChild<ostrel_ui::text_line::TextLine*>();
    EXPECT_EQ(line->geometry().top(), 8);
    EXPECT_EQ(title->height() - line->geometry().bottom() - 1, 4);
}

TEST_F(SectionNavTest, ButtonsFillTheWidthAtTheItemHeightTwoPixelsApart) {
    SectionNav value = signatures("general");
    value.item_height = 36;
    auto* nav = show(value.render(), 260);
    auto buttons = nav->buttons();
    for (kit::Button* b : buttons) {
        EXPECT_EQ(b->height(), 36);
        EXPECT_EQ(b->width(), 260 - 16);
    }
    EXPECT_EQ(buttons[1]->geometry().top() - buttons[0]->geometry().bottom() - 1, 2);
}

TEST_F(SectionNavTest, TheAccentBarIsTwoPixelsAtTheStartEdgeFourFromTopAndBottom) {
    struct Case {
        Qt::LayoutDirection direction;
        double scale;
        ui_kit::ThemeMode::Choice theme;
    } cases[] = {
        {Qt::LeftToRight, 1, ui_kit::ThemeMode::Choice::Light},
        {Qt::LeftToRight, 2, ui_kit::ThemeMode::Choice::Dark},
        {Qt::RightToLeft, 1, ui_kit::ThemeMode::Choice::Light},
        {Qt::RightToLeft, 2, ui_kit::ThemeMode::Choice::Dark},
    };
    for (const auto& c : cases) {
        set_choice(c.theme);
        auto* nav = show(signatures("accounts").render(), 240, 300, c.direction);
        kit::Button* b = button("section-nav-accounts");
        QImage image = kit::testing::grab(b, c.scale);
        bool rtl = c.direction == Qt::RightToLeft;
        double w = b->width(), h = b->height();
        QColor bar = theme_color("list.active.border");
        QColor fill = theme_color("list.active.background");
        auto at_start = [&](double x) { return rtl ? w - x : x; };
        std::string trace = std::string(rtl ? "rtl " : "ltr ") + std::to_string(c.scale);
        // Inside the bar, then beside it, above and below it.
        EXPECT_TRUE(near(kit::testing::pixel(image, {at_start(1), h / 2}), bar)) << trace;
        EXPECT_TRUE(near(kit::testing::pixel(image, {at_start(1), 4.5}), bar)) << trace;
        EXPECT_TRUE(near(kit::testing::pixel(image, {at_start(1), h - 4.5}), bar)) << trace;
        EXPECT_FALSE(near(kit::testing::pixel(image, {at_start(1), 3.5}), bar)) << trace;
        EXPECT_FALSE(near(kit::testing::pixel(image, {at_start(1), h - 3.5}), bar)) << trace;
        EXPECT_TRUE(near(kit::testing::pixel(image, {at_start(3), h / 2}), fill)) << trace;
        EXPECT_FALSE(near(kit::testing::pixel(image, {w - at_start(1), h / 2}), bar)) << trace;
        QWidget* a = accent(b);
        EXPECT_EQ(a->geometry(), QRect(rtl ? int(w) - 2 : 0, 4, 2, int(h) - 8)) << trace;
        // The content runs from the start edge too: the icon lies before the label.
        auto* row = content(b);
        bool icon_first = rtl ? row->icon()->geometry().left() > row->label()->geometry().right()
                              : row->icon()->geometry().right() < row->label()->geometry().left();
        EXPECT_TRUE(icon_first) << trace;
        EXPECT_NE(nav, nullptr);
        window.window()->close();
    }
}

TEST_F(SectionNavTest, LongLabelsAreCutWithAnEllipsis) {
    SectionNav value = signatures("general");
    value.groups[1].items[0].label = std::string(120, 'W');
    auto* nav = show(value.render(), 200);
    auto* label = content(nav->buttons()[2])->label();
    EXPECT_TRUE(label->shown_text().endsWith(QChar(0x2026)));
    EXPECT_LE(label->mapTo(nav, QPoint(label->width(), 0)).x(), 200 - 16);
}

TEST_F(SectionNavTest, ApplyKeepsButtonsByIdAndTheScrollPosition) {
    SectionNav value(ui_kit::ElementId("folders"));
    SectionNavGroup group;
    for (int i = 0; i < 30; ++i)
        group.items.push_back(item("f" + std::to_string(i), "Ordner " + std::to_string(i)));
    value.groups = {group};
    value.selected = "f0";
    auto* nav = show(value.render(), 240, 200);
    QScrollBar* bar = nav->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    int position = bar->value();
    QPointer<kit::Button> kept = button("section-nav-f20");
    QPointer<kit::Button> gone = button("section-nav-f29");
    kept->setFocus();
    ASSERT_TRUE(kept->hasFocus());

    SectionNav next = value;
    next.selected = "f20";
    next.groups[0].items.pop_back();
    next.groups[0].items[20].label = "Umbenannt";
    nav->apply(next);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar->value(), position);
    EXPECT_EQ(button("section-nav-f20"), kept.data());
    EXPECT_TRUE(kept->hasFocus());
    EXPECT_TRUE(kept->selected());
    EXPECT_EQ(content(kept)->label()->text(), "Umbenannt");
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(nav->buttons().size(), 29u);
}

TEST_F(SectionNavTest, TabFollowsTheNewOrderOfKeptButtons) {
    SectionNav value(ui_kit::ElementId("folders"));
    SectionNavGroup group;
    group.items = {item("a", "A"), item("b", "B"), item("c", "C")};
    value.groups = {group};
    auto* nav = show(value.render());
    std::ranges::reverse(value.groups[0].items);
    nav->apply(value);
    kit::testing::run_pending();
    button("section-nav-c")->setFocus();
    QTest::keyClick(button("section-nav-c"), Qt::Key_Tab);
    EXPECT_TRUE(button("section-nav-b")->hasFocus());
    QTest::keyClick(button("section-nav-b"), Qt::Key_Tab);
    EXPECT_TRUE(button("section-nav-a")->hasFocus());
}

TEST_F(SectionNavTest, AFocusedEntryKeepsTheFocusWhenItEndsUpInAnotherGroup) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> before, after; // item ids by group
    };
    const Case cases[] = {
        {"moved to the next group", {{"a", "b"}, {"c"}}, {{"a"}, {"b", "c"}}},
        {"a group inserted above", {{"a", "b"}}, {{}, {"a", "b"}}},
    };
    auto nav_of = [](const std::vector<std::vector<std::string>>& groups) {
        SectionNav value(ui_kit::ElementId("folders"));
        for (const auto& ids : groups) {
            SectionNavGroup group;
            group.title = "Group";
            for (const auto& id : ids)
                group.items.push_back(item(id, id));
            value.groups.push_back(group);
        }
        return value;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* nav = show(nav_of(c.before).render());
        QPointer<kit::Button> b = button("section-nav-b");
        b->setFocus();
        ASSERT_TRUE(b->hasFocus());
        nav->apply(nav_of(c.after));
        kit::testing::run_pending();
        ASSERT_EQ(button("section-nav-b"), b.data());
        EXPECT_TRUE(b->hasFocus());
        window.window()->close();
    }
}

// An owner that paints its own surface under the list.
class Surface final : public QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 0)); }
};

TEST_F(SectionNavTest, TheOwnersBackgroundShowsBelowTheEntries) {
    auto* owner = new Surface;
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(signatures("general").render());
    show(owner);
    QImage image = kit::testing::grab(window.window());
    EXPECT_EQ(kit::testing::pixel(image, {120, 360}).name(), QColor(200, 0, 0).name());
}

TEST_F(SectionNavTest, TabFromTheControlBeforeGoesToTheFirstEntryAndAClickBesideThemKeepsFocus) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    auto* before = new QLineEdit;
    before->setObjectName("before");
    layout->addWidget(before);
    auto* nav = signatures("general").render();
    layout->addWidget(nav, 1);
    show(box);
    before->setFocus();
    kit::testing::press(before, "tab");
    EXPECT_TRUE(button("section-nav-general")->hasFocus())
        << QApplication::focusWidget()->objectName().toStdString();
    before->setFocus();
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, QPoint(100, nav->height() - 10));
    EXPECT_TRUE(before->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
}

TEST_F(SectionNavTest, AnEntryTakesItsNewValueWhateverTheOrderOfTheButtonsChildren) {
    SectionNav value = signatures("general");
    auto* nav = show(value.render());
    // Any object the button holds before the entry's own, as the kit might add.
    kit::Button* general = button("section-nav-general");
    for (QObject* child : general->children())
        if (!child->isWidgetType() && !qobject_cast<QLayout*>(child)) {
            child->setParent(nullptr);
            child->setParent(general);
        }
    value.groups[0].items[0].label = "Übersicht";
    value.selected = "accounts";
    nav->apply(value);
    EXPECT_EQ(content(general)->label()->text(), "Übersicht");
    EXPECT_FALSE(accent(general)->isVisible());
}

TEST_F(SectionNavTest, TheTrailingElementFollowsTheItemsAndGoesWhenNoLongerHandedIn) {
    QPointer<QWidget> extra = new QWidget;
    extra->setObjectName("nav-extra");
    extra->setFixedHeight(20);
    SectionNav value = signatures("general");
    value.groups[0].trailing = extra.data();
    auto* nav = show(value.render());
    ASSERT_TRUE(extra->isVisible());
    EXPECT_GT(extra->mapTo(nav->widget(), QPoint(0, 0)).y(),
              button("section-nav-accounts")->mapTo(nav->widget(), QPoint(0, 0)).y());
    EXPECT_LT(extra->mapTo(nav->widget(), QPoint(0, 0)).y(),
              button("section-nav-signatures")->mapTo(nav->widget(), QPoint(0, 0)).y());
    nav->apply(value);
    EXPECT_FALSE(extra.isNull());
    EXPECT_TRUE(extra->isVisible());
    nav->apply(signatures("general"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(extra.isNull());
}

TEST_F(SectionNavTest, AssistiveTechnologyHearsTheSpokenTextAndTheSelection) {
    SectionNav value = signatures("accounts");
    value.groups[0].items[1].spoken = "Konten, 3 neu";
    auto* nav = show(value.render());
    auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(nav), "Einstellungen");
    EXPECT_EQ(name(button("section-nav-accounts")), "Konten, 3 neu");
    EXPECT_EQ(name(button("section-nav-general")), "Allgemein");
    auto* accounts = QAccessible::queryAccessibleInterface(button("section-nav-accounts"));
    EXPECT_EQ(accounts->role(), QAccessible::Button);
    EXPECT_TRUE(accounts->state().selected);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(button("section-nav-general"))->state().selected);
}

TEST_F(SectionNavTest, AnActionLooksLikeAnEntryIsNeverSelectedAndIgnoresClicksWithoutAHandler) {
    int clicks = 0;
    SectionNavAction with{AppIcon::Plus, ui_kit::ElementId("tasks-new-list"), "Neue Liste",
                          [&](kit::WindowHandle window, ui_kit::App&) {
                              EXPECT_TRUE(window.is_open());
                              ++clicks;
                          },
                          32};
    SectionNavAction without = with;
    without.on_click = nullptr;
    without.id = ui_kit::ElementId("tasks-import");

    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = signatures("tasks-new-list").render();
    layout->addWidget(nav);
    layout->addWidget(with.render());
    auto* inert = without.render();
    layout->addWidget(inert);
    show(box, 240, 400);

    kit::Button* action = button("tasks-new-list");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->variant(), kit::ButtonVariant::Borderless);
    EXPECT_EQ(action->height(), 32);
    EXPECT_EQ(action->width(), 240);
    EXPECT_FALSE(action->selected());
    EXPECT_FALSE(accent(action)->isVisible());
    EXPECT_EQ(content(action)->label()->text(), "Neue Liste");
    EXPECT_FALSE(content(action)->count()->isVisible());
    EXPECT_FALSE(content(action)->trailing_icon()->isVisible());
    EXPECT_EQ(content(action)->icon()->current_color(), theme_color("muted.foreground"));
    // The content starts 8 px from the edge.
    EXPECT_EQ(content(action)->geometry().left(), 8);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(action)->state().selected);

    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(action->selected());
    // At rest it has no fill of its own, like an unselected item.
    QImage image = kit::testing::grab(window.window());
    QPoint inside = action->mapTo(window.window(), QPoint(action->width() - 4, 4));
    EXPECT_TRUE(near(kit::testing::pixel(image, inside), theme_color("background")));

    kit::Button* none = inert->button();
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(content(none)->label()->text(), "Neue Liste");
    // The same button calls a handler that a later value brings.
    int later = 0;
    SectionNavAction given = without;
    given.on_click = [&](kit::WindowHandle, ui_kit::App&) { ++later; };
    inert->apply(given);
    QTest::mouseClick(none, Qt::LeftButton);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(clicks, 1);

    SectionNavAction renamed = with;
    renamed.label = "Liste anlegen";
    renamed.height = 40;
    static_cast<SectionNavActionWidget*>(action->parentWidget())->apply(renamed);
    kit::testing::run_pending();
    EXPECT_EQ(button("tasks-new-list"), action);
    EXPECT_EQ(action->height(), 40);
    EXPECT_EQ(content(action)->label()->text(), "Liste anlegen");
}

} // namespace
