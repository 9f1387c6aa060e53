/*
 * Opens real popup menus over a small window and checks them from outside: through their actions,
 * accessible names, geometry and painted pixels. A Menu is a description made of items, separators
 * and submenus; popup_menu and open_dropdown turn it into a visible MenuPopup whose entry_actions
 * follow the order of the description. Chosen handlers run later than the click, so tests drain
 * pending work with run_pending before they look at the result. Theme and key bindings are kept in
 * the shared application, and a test that switches the theme sets it back to light.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

// Gives every test a fresh shown window with a trigger button, and clears away whatever popup a
// test leaves open.
class MenuTest : public ::testing::Test {
protected:
    // The trigger stands near the right edge of the window, with room to its left for a menu wider
    // than the button that opens from right to left.
    void SetUp() override {
        root = std::make_unique<w::Root>();
        root->resize(400, 300);
        root->move(100, 100);
        trigger = new QPushButton("Open", root.get());
        trigger->setObjectName("rb-open");
        trigger->setGeometry(300, 40, 80, 30);
        root->show();
    }
    // Popups may be nested, so they are closed until none is active. Work they have queued runs
    // while the window still exists, and a second pass handles what the window's own end leaves
    // behind.
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        w::testing::run_pending();
        root.reset();
        w::testing::run_pending();
    }

    // Null when no popup is open, and also when the active popup is of another class.
    static w::MenuPopup* open_popup() {
        return qobject_cast<w::MenuPopup*>(QApplication::activePopupWidget());
    }
    // Clicks the middle of the row, so the choice takes the same path as a user's click, including
    // the popup's own check of whether the row is enabled.
    static void choose(w::MenuPopup* popup, QAction* action) {
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
    }

    // Owns the trigger too, which is its child; the raw pointer below must not be used once this
    // is reset.
    std::unique_ptr<w::Root> root;
    QPushButton* trigger = nullptr;
};

TEST_F(MenuTest, EntriesBecomeActionsInOrderWithTheirStates) {
    int submenu_builds = 0;
    w::Menu menu(root.get());
    menu.item(w::MenuItem("Reply"))
        .item(w::MenuItem("Forward").with_disabled())
        .separator()
        .item(w::MenuItem("Light").with_checked(false))
        .item(w::MenuItem("Dark").with_checked(true))
        .submenu("Move to",
                 [&](w::Menu& m) {
                     ++submenu_builds;
                     m.item(w::MenuItem("Inbox")).item(w::MenuItem("Archive"));
                 })
        .min_width(260);
    // One fewer than the six actions of the popup, where the separator has a place of its own at
    // index 2.
    EXPECT_EQ(menu.item_count(), 5u);

    w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    ASSERT_EQ(open_popup(), popup);
    const auto& actions = popup->entry_actions();
    ASSERT_EQ(actions.size(), 6u);
    EXPECT_EQ(actions[0]->text(), "Reply");
    EXPECT_TRUE(actions[0]->isEnabled());
    // Being checkable is a state apart from being checked: "Reply" has no check state, while
    // "Light", given false, is checkable and merely unchecked.
    EXPECT_FALSE(actions[0]->isCheckable());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isCheckable());
    EXPECT_FALSE(actions[3]->isChecked());
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_GE(popup->width(), 260);

    // The submenu is built when it opens, and anew at every opening.
    w::MenuPopup* sub = popup->submenu_of(actions[5]);
    // The submenu's popup exists already, with its title, before its builder has run once.
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), "Move to");
    EXPECT_EQ(submenu_builds, 0);
    for (int round = 1; round <= 2; ++round) {
        // Opened directly instead of by hovering. Hiding it at the end of the round makes the next
        // call a new opening, and the size of 2 in both rounds shows that old entries are replaced
        // and do not pile up to 4.
        sub->popup(popup->mapToGlobal(popup->actionGeometry(actions[5]).topRight()));
        EXPECT_EQ(submenu_builds, round);
        ASSERT_EQ(sub->entry_actions().size(), 2u);
        EXPECT_EQ(sub->entry_actions()[1]->text(), "Archive");
        sub->hide();
    }
}

TEST_F(MenuTest, AChoiceRunsOnceAfterThePopupHasClosed) {
    std::vector<std::string> chosen;
    // Starts as true so that the check at the end fails if the handler never runs or runs while a
    // popup is still active.
    bool visible_when_run = true;
    w::MenuPopup* popup = nullptr;
    w::Menu menu(root.get());
    menu.item(w::MenuItem("Reply",
                          [&] {
                              chosen.push_back("reply");
                              visible_when_run =
                                  popup && QApplication::activePopupWidget() != nullptr;
                          }))
        .item(w::MenuItem("Nothing"))
        .item(w::MenuItem("Delete", [&] { chosen.push_back("delete"); }).with_disabled());
    popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    // Turns null when the popup is deleted, which can be checked without touching the freed
    // object.
    QPointer<w::MenuPopup> alive(popup);

    // A disabled item does not react; an item without a handler closes the menu quietly.
    choose(popup, popup->entry_actions()[2]);
    // Time for a wrongly queued handler to show itself. The popup stays open after this click,
    // since the next choice is made in it.
    w::testing::run_pending();
    EXPECT_TRUE(chosen.empty());

    // The click closes the popup at once but only queues the handler, so the list is still empty
    // right after it.
    choose(popup, popup->entry_actions()[0]);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(chosen.empty()) << "the handler ran inside the menu's own event";
    // Twice, so that work queued by the first pass is done as well, such as the deletion of the
    // popup.
    w::testing::run_pending();
    w::testing::run_pending();
    EXPECT_EQ(chosen, std::vector<std::string>{"reply"});
    EXPECT_FALSE(visible_when_run);
    EXPECT_TRUE(alive.isNull()) << "a closed popup deletes itself";
}

TEST_F(MenuTest, AChoiceWhoseWindowClosesBeforeItRunsIsDropped) {
    // A second window, parent of its own popup, closed in the same turn as the choice.
    auto other = std::make_unique<w::Root>();
    // Apart from the fixture's window, so it can be destroyed while that one lives on.
    other->resize(200, 100);
    other->show();
    int chosen = 0;
    w::Menu menu(other.get());
    menu.item(w::MenuItem("Reply", [&] { ++chosen; }));
    w::MenuPopup* popup = w::popup_menu(menu, other->mapToGlobal(QPoint(10, 10)), root.get());
    // No events are processed between the choice and the end of the window, so the handler is
    // still waiting when its window goes.
    choose(popup, popup->entry_actions()[0]);
    other.reset();
    // Gives the waiting handler its chance to run; a count of 0 afterwards means it was dropped,
    // not just late.
    w::testing::run_pending();
    w::testing::run_pending();
    EXPECT_EQ(chosen, 0);
}

TEST_F(MenuTest, ADropDownOpensUnderItsTriggerAndIsNamedAfterIt) {
    // Both directions in one test: the menu lines up with the trigger's left edge when reading
    // left to right, and with its right edge otherwise.
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        trigger->setLayoutDirection(direction);
        int built = 0;
        w::MenuPopup* popup = w::open_dropdown(trigger, [&](w::Menu& m) {
            ++built;
            // The builder is handed a menu that already knows the window of the trigger.
            EXPECT_EQ(m.window(), root.get());
            m.item(w::MenuItem("A much longer entry than the trigger"));
        });
        ASSERT_EQ(open_popup(), popup);
        EXPECT_EQ(built, 1);
        // The name is the trigger's object name behind a fixed prefix, so each trigger with its
        // own name gives a popup that can be told apart.
        EXPECT_EQ(popup->objectName(), "dropdown-menu:rb-open");
        // The point just below the button's lower left corner, in screen coordinates like the
        // popup's geometry. QRect::right() is the last column inside: for a left edge of 400 and a
        // width of 80 it is 479, hence the 1 added in the right-to-left check.
        QPoint under = trigger->mapToGlobal(QPoint(0, trigger->height()));
        EXPECT_EQ(popup->geometry().top(), under.y());
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(popup->geometry().left(), under.x());
        else
            EXPECT_EQ(popup->geometry().right() + 1, under.x() + trigger->width());
        popup->close();
        w::testing::run_pending();
    }
}

// The frame and separators stand out from the page in both themes: the theme's border colour.
// Labels are data ("Tom & Jerry", a folder "R&D"): each "&" is shown, none becomes a mnemonic
// that drops it and underlines the next letter.
TEST_F(MenuTest, AmpersandsInLabelsAreShownAsWritten) {
    // Qt reads a single "&" in an action's text as a mnemonic mark and "&&" as a literal one, so
    // the action holds every ampersand doubled.
    struct Case {
        std::string label;
        QString text; // what the action holds
    };
    const Case cases[] = {
        {"Tom & Jerry", "Tom && Jerry"}, {"R&D", "R&&D"},    {"R&&D", "R&&&&D"},
        {"Save &", "Save &&"},           {"Inbox", "Inbox"},
    };
    // The cases hold no separator, so case i, action i and accessible child i are the same row in
    // the loop below.
    w::Menu menu(root.get());
    for (const Case& c : cases)
        menu.item(w::MenuItem(c.label));
    menu.submenu("Tom & Jerry", [](w::Menu& m) { m.item(w::MenuItem("Inbox")); });
    w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    ASSERT_EQ(popup->entry_actions().size(), std::size(cases) + 1);
    // At scale 1 a logical position in the popup is also a pixel position in the image.
    const QImage image = w::testing::grab(popup, 1);
    const QColor background = popup->palette().color(QPalette::Window);
    const QFontMetricsF metrics(popup->font());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(popup);
    ASSERT_NE(accessible, nullptr);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        QAction* action = popup->entry_actions()[i];
        EXPECT_EQ(action->text(), c.text);
        // The icon text has the doubling undone, so it equals the label as the caller wrote it.
        EXPECT_EQ(action->iconText().toStdString(), c.label);
        QAccessibleInterface* row = accessible->child(int(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), c.label);
        // The ink of the painted row is as wide as the label itself: a dropped "&" would narrow
        // it by the width of that glyph.
        const QRect box = popup->actionGeometry(action).adjusted(2, 0, -2, 0);
        // -1 stands for no ink found so far; it also lets the check after the scan tell an empty
        // row from ink at the first column.
        int first = -1, last = -1;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y) {
                // Half a pixel is added so that the centre of a pixel is sampled and not its
                // border.
                const QColor seen = w::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
                // Ink counts by its distance in lightness from the background, so the test works
                // on light and dark themes alike and skips faint edge pixels.
                if (std::abs(seen.lightness() - background.lightness()) > 60) {
                    if (first < 0)
                        first = x;
                    last = x;
                    // One inked pixel is enough for a column, so the rest of the column is
                    // skipped.
                    break;
                }
            }
        ASSERT_GE(first, 0) << "nothing painted";
        // First and last column both belong to the ink: from 10 to 49 is 40 pixels wide. The slack
        // of 2.5 covers smoothed glyph edges but is meant to be less than an ampersand.
        EXPECT_NEAR(last - first + 1,
                    metrics.tightBoundingRect(QString::fromStdString(c.label)).width(), 2.5);
    }
    // The submenu was added last. Its title goes through the same doubling as an item's label.
    QAction* sub = popup->entry_actions().back();
    EXPECT_EQ(sub->text(), "Tom && Jerry");
    EXPECT_EQ(sub->iconText(), "Tom & Jerry");
    popup->close();
    w::testing::run_pending();
}

struct PastePlainText {
    static constexpr std::string_view name = "test::PastePlain";
};
// Registered as an action but given no key, to tell "has an action" from "has a key".
struct Unbound {
    static constexpr std::string_view name = "test::Unbound";
};

// An entry that names its action shows the key bound to it at the row's end, in the muted text
// colour, while its text and accessible name stay the label alone. An entry without a bound key
// shows none.
TEST_F(MenuTest, AnEntryShowsTheKeyOfItsActionAtTheRowsEndOutsideItsName) {
    auto& app = ui_kit::App::current();
    // Added once per process, because the keymap is shared and other runs of this code would
    // repeat the bindings. Neither context is set on the fixture's window, so the hint does not
    // depend on the binding being active there.
    if (!app.actions().contains(PastePlainText::name)) {
        app.actions().add<PastePlainText>();
        app.actions().add<Unbound>();
        app.keymap().bind({{"ctrl-shift-v", "RichText", std::string(PastePlainText::name)},
                           {"shift-insert", "Other", std::string(PastePlainText::name)}});
    }
    w::Menu menu(root.get());
    menu.item(w::MenuItem("Paste text only").with_action(std::string(PastePlainText::name)))
        .item(w::MenuItem("Remove link").with_action(std::string(Unbound::name)))
        .item(w::MenuItem("Open link"));
    w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    ASSERT_EQ(popup->entry_actions().size(), 3u);
    const auto& actions = popup->entry_actions();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(popup);
    ASSERT_NE(accessible, nullptr);
    const char* labels[] = {"Paste text only", "Remove link", "Open link"};
    // The key must appear in neither string: a screen reader would otherwise read it as part of
    // the entry's name.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->text(), labels[i]);
        EXPECT_EQ(accessible->child(i)->text(QAccessible::Name), labels[i]);
    }

    // The hint is painted in the row's last third, where the labels alone leave nothing, and
    // its darkest ink is the muted colour, not the label's.
    const QImage image = w::testing::grab(popup, 1);
    const QColor background = popup->palette().color(QPalette::Window);
    const QColor muted = w::theme_color("muted.foreground");
    const QColor label = popup->palette().color(QPalette::Text);
    // Looks for the pixel that differs most from the background in the last third of a row. For a
    // row 240 wide the scan starts 160 from its left edge, and it stops short of the right edge to
    // keep the frame out. An empty result means nothing there differs by more than 60.
    auto strongest_ink_at_end = [&](QAction* action) -> std::optional<QColor> {
        const QRect box = popup->actionGeometry(action);
        std::optional<QColor> found;
        int most = 60;
        for (int x = box.left() + box.width() * 2 / 3; x < box.right() - 2; ++x)
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QColor c = w::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
                const int off = std::abs(c.lightness() - background.lightness());
                if (off > most) {
                    // Raising the bar with every find leaves the strongest pixel in the end. That
                    // is the one closest to the pure text colour, since smoothing only weakens
                    // ink.
                    most = off;
                    found = c;
                }
            }
        return found;
    };
    const auto hint = strongest_ink_at_end(actions[0]);
    ASSERT_TRUE(hint.has_value());
    // The sum of the differences per channel. The hint only has to be nearer to the muted colour
    // than to the label's, because thin smoothed strokes may never reach the full colour.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(distance(*hint, muted), distance(*hint, label))
        << hint->name().toStdString() << " muted " << muted.name().toStdString() << " label "
        << label.name().toStdString();
    EXPECT_FALSE(strongest_ink_at_end(actions[1]).has_value());
    popup->close();
    w::testing::run_pending();
}

// Checks the wording without a menu: the modifiers keep their order, letters become capitals, and
// "enter" is written as "Return".
TEST(KeyHint, KeystrokesReadAsTheDesktopWritesThem) {
    struct Case {
        const char* keystroke;
        const char* hint;
    } cases[] = {{"ctrl-x", "Ctrl+X"},
                 {"ctrl-shift-7", "Ctrl+Shift+7"},
                 {"shift-f10", "Shift+F10"},
                 {"ctrl-enter", "Ctrl+Return"},
                 {"alt-shift-left", "Alt+Shift+Left"},
                 {"ctrl-]", "Ctrl+]"}};
    for (const auto& c : cases) {
        // Parsing gives an empty result for a string it cannot read, so it is checked before the
        // keystroke is used.
        auto k = ui_kit::Keystroke::parse(c.keystroke);
        ASSERT_TRUE(k.has_value()) << c.keystroke;
        EXPECT_EQ(w::key_hint(*k).toStdString(), c.hint);
    }
}

TEST_F(MenuTest, TheFrameAndSeparatorsAreDrawnInTheThemesBorderColour) {
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // The mode belongs to the application, not to the window, so pending work is run
        // afterwards to let the change arrive before the menu is opened.
        ui_kit::App::current().theme_mode().update(
            [&](ui_kit::ThemeMode& m, auto&) { m.choice = choice; });
        w::testing::run_pending();
        // Read anew in each round, since the border colour belongs to the theme now in use.
        const QColor border = w::qcolor(ui_kit::App::current().theme().color("border"));
        w::Menu menu(root.get());
        menu.item(w::MenuItem("Cut"));
        menu.separator();
        menu.item(w::MenuItem("Select all"));
        w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
        const QImage image = w::testing::grab(popup, 1);
        // The row of the separator, the second of the three entries.
        const QRect line = popup->actionGeometry(popup->actions()[1]);
        // Half a pixel from the top edge is the frame's first row; the next check does the same
        // for the left edge. The colours must match exactly, so the lines may not be smoothed into
        // the background.
        EXPECT_EQ(w::testing::pixel(image, QPointF(popup->width() / 2.0, 0.5)), border);
        EXPECT_EQ(w::testing::pixel(image, QPointF(0.5, popup->height() / 2.0)), border);
        EXPECT_EQ(
            w::testing::pixel(image, QPointF(line.center().x() + 0.5, line.center().y() + 0.5)),
            border);
        popup->close();
        w::testing::run_pending();
    }
    // Back to light, because later tests in this process use the same application.
    ui_kit::App::current().theme_mode().update(
        [](ui_kit::ThemeMode& m, auto&) { m.choice = ui_kit::ThemeMode::Choice::Light; });
    w::testing::run_pending();
}

TEST_F(MenuTest, ACustomDrawnItemPaintsItsContentBesideTheCheckColumnInEitherDirection) {
    const QColor red(0xC0, 0x00, 0x00);
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set on the window, not on the menu: the popup has to take its direction from there.
        root->setLayoutDirection(direction);
        // Filled by the paint function whenever the row is painted. It is declared before the menu
        // so that it outlives the handlers that refer to it.
        std::vector<w::MenuItemLook> looks;
        // A square at the start of the room, as the look says where that is.
        w::MenuPaint square = [&](QPainter& p, const QRectF& content, const w::MenuItemLook& look) {
            looks.push_back(look);
            double x = look.right_to_left ? content.right() - 12 : content.left();
            p.fillRect(QRectF(x, content.center().y() - 6, 12, 12), red);
        };
        w::Menu menu(root.get());
        menu.item(w::MenuItem("Plain"));
        // Checked on purpose, so the check column is in use and content drawn over it would
        // matter.
        menu.item(w::MenuItem("Swatch").with_checked(true).with_paint(180, square));
        w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
        QAction* swatch = popup->entry_actions()[1];
        EXPECT_EQ(swatch->text(), "Swatch") << "the label stays the accessible name";
        EXPECT_GE(popup->width(), 180);

        // Taking the picture is what makes the row paint itself, so the looks are read only after
        // it.
        QImage image = w::testing::grab(popup, 1);
        ASSERT_FALSE(looks.empty());
        EXPECT_FALSE(looks.back().disabled);
        EXPECT_EQ(looks.back().right_to_left, direction == Qt::RightToLeft);
        QRect row = popup->actionGeometry(swatch);
        // The square stays clear of the check column, which is at the row's start edge.
        int first_red = -1, last_red = -1;
        for (int x = row.left(); x < row.right(); ++x)
            if (w::testing::pixel(image, QPointF(x + 0.5, row.center().y() + 0.5)) == red) {
                first_red = first_red < 0 ? x : first_red;
                last_red = x;
            }
        ASSERT_GE(first_red, 0) << direction;
        // The check column lies at the left when reading left to right and at the right otherwise,
        // so the gap of at least 20 pixels is measured from that side.
        if (direction == Qt::LeftToRight)
            EXPECT_GE(first_red - row.left(), 20) << "drawn over the check column";
        else
            EXPECT_GE(row.right() - last_red, 20) << "drawn over the check column";
        popup->close();
        w::testing::run_pending();
    }
}

TEST_F(MenuTest, ACustomDrawnItemIsToldItsStateAndTheTextColourItWouldHaveIfEnabled) {
    std::vector<std::pair<std::string, w::MenuItemLook>> looks;
    // Makes a paint function that notes its look under a name. The name is copied into it because
    // the parameter is gone by the time the row is painted.
    auto record = [&](std::string name) {
        return [&looks, name](QPainter&, const QRectF&, const w::MenuItemLook& look) {
            looks.emplace_back(name, look);
        };
    };
    w::Menu menu(root.get());
    menu.item(w::MenuItem("On").with_paint(120, record("on")))
        .item(w::MenuItem("Off").with_disabled().with_paint(120, record("off")));
    w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    // Taken only for its effect: painting calls the recorders. The picture itself is not needed.
    w::testing::grab(popup, 1);
    // A row may be painted more than once, so the search runs from the back to find its latest
    // look. With none recorded the test fails and an empty look is returned, which keeps the end
    // iterator from being read.
    auto last = [&](const std::string& name) {
        auto found = std::find_if(looks.rbegin(), looks.rend(),
                                  [&](const auto& entry) { return entry.first == name; });
        EXPECT_NE(found, looks.rend()) << name;
        return found == looks.rend() ? w::MenuItemLook{} : found->second;
    };
    w::MenuItemLook on = last("on"), off = last("off");
    EXPECT_FALSE(on.disabled);
    EXPECT_TRUE(off.disabled);
    // Compared by name, which is the red, green and blue as a hex string, so two colours held in
    // different forms still match.
    EXPECT_EQ(on.text.name(), w::theme_color("popover.foreground").name());
    // For an enabled row both colours are the same. For a disabled one the text is muted, but the
    // enabled colour is still passed on, so a swatch or sample can be drawn at full strength.
    EXPECT_EQ(on.enabled_text.name(), on.text.name());
    EXPECT_EQ(off.text.name(), w::theme_color("muted.foreground").name());
    EXPECT_EQ(off.enabled_text.name(), on.text.name()) << "drawn like the enabled row if asked";
}

TEST_F(MenuTest, ACustomDrawnItemIsAsHighAsItsContentAsksAndNoLowerThanAPlainRow) {
    w::Menu menu(root.get());
    // Heights do not depend on what is painted, so an empty paint function will do.
    auto nothing = [](QPainter&, const QRectF&, const w::MenuItemLook&) {};
    menu.item(w::MenuItem("Plain"))
        .item(w::MenuItem("Tall").with_paint(120, nothing, 48))
        .item(w::MenuItem("Low").with_paint(120, nothing, 4))
        .item(w::MenuItem("After"));
    w::MenuPopup* popup = w::popup_menu(menu, root->mapToGlobal(QPoint(20, 20)), root.get());
    const auto& actions = popup->entry_actions();
    int plain = popup->actionGeometry(actions[0]).height();
    // Makes sure that 48 is really more than a plain row needs; otherwise the next check would
    // prove nothing.
    EXPECT_LT(plain, 48);
    EXPECT_GE(popup->actionGeometry(actions[1]).height(), 48);
    // The 4 asked for is raised to the height of a plain row.
    EXPECT_EQ(popup->actionGeometry(actions[2]).height(), plain);
    // The tall row changes its own height only; the one after it is plain again.
    EXPECT_EQ(popup->actionGeometry(actions[3]).height(), plain);
}

} // namespace
