/*
 * Checks the modal dialog in a real window that has content of its own behind it. The tests open
 * the dialog, send keys and clicks as a user would, and look at who has the focus, whether the OK
 * handler was asked, whether the continuation given to open() ran, and where the panel lies. Keys
 * and focus need an active window, so the shared fixture waits for that before a test begins.
 * Actions, key bindings, themes and the theme mode belong to the app and outlast a window, so they
 * are registered once or set again after use.
 */
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

struct Reply {
    // The key binding refers to the action by this string, so the two have to stay the same.
    static constexpr std::string_view name = "mail::Reply";
};

// Call this before making the window when a test needs it built in the mode. The notification is
// what makes the theme follow the new choice.
void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// A window whose content is under "Mail" (ctrl-r replies) with a field and a button, and a
// dialog with two fields.
struct Fixture {
    w::WindowHandle window;
    QLineEdit* behind = nullptr;
    QPushButton* behind_button = nullptr;
    w::Dialog* dialog = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    // The handlers that raise these counters hold the fixture's address, so a fixture must stay
    // where it was made while its window is open.
    int replies = 0;
    int clicks_behind = 0;

    Fixture() {
        auto& app = ui_kit::App::current();
        // The action and its binding live in the app, while fixtures come and go, and one test has
        // two at once. The check keeps a later fixture from registering them again.
        if (!app.actions().contains(Reply::name)) {
            app.actions().add<Reply>();
            app.keymap().bind({{"ctrl-r", "Mail", "mail::Reply"}});
        }
        window = w::open_window({"velkMail", 640, 420}, [&](w::Root&) {
            auto* mail = new QWidget;
            // The binding applies under the context "Mail", so ctrl-r replies when the focus is
            // inside this widget and not when it is in the dialog.
            w::set_key_context(mail, "Mail");
            w::on_action<Reply>(mail, ui_kit::Phase::Bubble,
                                [this](const Reply&, ui_kit::KeyHandlerContext&) { ++replies; });
            auto* layout = new QVBoxLayout(mail);
            behind = new QLineEdit("hinten");
            behind_button = new QPushButton("Hinten");
            QObject::connect(behind_button, &QPushButton::clicked, [this] { ++clicks_behind; });
            layout->addWidget(behind);
            layout->addWidget(behind_button);
            layout->addStretch();
            return mail;
        });
        dialog = new w::Dialog(window.window()->root());
        dialog->set_title("Ordner umbenennen");
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        first = new QLineEdit("Eingang");
        second = new QLineEdit;
        column->addWidget(first);
        column->addWidget(second);
        dialog->set_content(content);
        QApplication::setActiveWindow(window.window());
        // A constructor can't use ASSERT, which returns from the function, so a window that fails
        // to become active is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        // The dialog is still closed here. This is the place the focus has to return to when it
        // closes.
        behind->setFocus();
    }
    ~Fixture() { window.window()->close(); }
};

TEST(Dialog, OpenReturnsAtOnceAndOkClosesOnlyWhenItsHandlerAgrees) {
    Fixture f;
    // The handler reads this at the time of the click, so the same handler can first refuse and
    // then agree.
    bool allow = false;
    int asked = 0, continued = 0;
    f.dialog->on_ok([&] {
        ++asked;
        return allow;
    });
    f.dialog->open([&] { ++continued; });
    // open() did not wait for the user: we are here with the dialog shown.
    EXPECT_TRUE(f.dialog->is_open());
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), f.first);

    QTest::mouseClick(f.dialog->ok_button(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(continued, 0);
    // A refusal costs nothing but the question: the dialog stays and the continuation is kept for
    // the next OK.
    EXPECT_TRUE(f.dialog->isVisible());

    allow = true;
    QTest::mouseClick(f.dialog->ok_button(), Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(f.dialog->isVisible());
    // Closing gives the focus back to the widget that had it before open().
    EXPECT_EQ(QApplication::focusWidget(), f.behind);

    // A closed dialog's OK does nothing more; the continuation ran once.
    f.dialog->ok_button()->click();
    EXPECT_EQ(continued, 1);
}

TEST(Dialog, EscapeAndCancelCloseWithoutAskingOkOrContinuing) {
    for (const char* how : {"escape", "cancel"}) {
        SCOPED_TRACE(how);
        Fixture f;
        int asked = 0, continued = 0;
        f.dialog->on_ok([&] {
            ++asked;
            return true;
        });
        f.dialog->open([&] { ++continued; });
        // A typed letter belongs to the dialog's field; the text of the field behind is compared
        // below to show that it got none of it.
        w::testing::press(f.first, "x");
        if (std::string(how) == "escape")
            w::testing::press(f.first, "escape");
        else
            QTest::mouseClick(f.dialog->cancel_button(), Qt::LeftButton);
        EXPECT_FALSE(f.dialog->isVisible());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(continued, 0);
        EXPECT_EQ(f.behind->text(), "hinten");
        // Opened again, OK continues: the cancelled continuation is not the one run.
        int second = 0;
        f.dialog->open([&] { ++second; });
        // The dialog is the same one as before, so this also shows that a cancelled dialog can be
        // used again with its OK handler still in place.
        f.dialog->ok_button()->click();
        EXPECT_EQ(continued, 0);
        EXPECT_EQ(second, 1);
    }
}

// Enter in either single-line field presses OK; on a focused button it presses that button; in a
// multi-line field it makes a new line.
TEST(Dialog, EnterInAFieldPressesOkAndOnAButtonPressesThatButton) {
    struct Case {
        const char* where;
        int asked;
        int continued;
    } cases[] = {{"first", 1, 1}, {"second", 1, 1}, {"cancel", 0, 0}, {"ok", 1, 1}, {"area", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Fixture f;
        auto* area = new QTextEdit;
        // The text area has to be in the content before open(), like the other fields, so that the
        // dialog treats it as one of its own.
        f.dialog->content()->layout()->addWidget(area);
        int asked = 0, continued = 0;
        f.dialog->on_ok([&] {
            ++asked;
            return true;
        });
        f.dialog->open([&] { ++continued; });
        std::map<std::string, QWidget*> targets = {{"first", f.first},
                                                   {"second", f.second},
                                                   {"cancel", f.dialog->cancel_button()},
                                                   {"ok", f.dialog->ok_button()},
                                                   {"area", area}};
        QWidget* target = targets.at(c.where);
        target->setFocus(Qt::TabFocusReason);
        w::testing::press(target, "enter");
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(continued, c.continued);
        // Cancel closes the dialog too, only without asking OK. The text area is the one place
        // where Enter leaves it open.
        bool closed = std::string(c.where) != "area";
        EXPECT_EQ(f.dialog->is_open(), !closed);
        if (!closed) {
            // The area was empty, so a single new line is the whole text: Enter arrived there once
            // and did nothing more.
            EXPECT_EQ(area->toPlainText(), "\n");
        }
    }
}

// The field has Enter before OK is pressed: what it takes on Enter (a typed time) is there when
// OK reads it, and an owner that closes the dialog on Enter itself is not answered twice.
TEST(Dialog, TheFieldHasEnterBeforeOkIsPressed) {
    for (bool owner_closes : {false, true}) {
        SCOPED_TRACE(owner_closes);
        Fixture f;
        // The -1 stands for "OK was not asked", which no count of Enter can be.
        int entered = 0, asked = 0, entered_when_asked = -1;
        QObject::connect(f.second, &QLineEdit::returnPressed, [&] {
            ++entered;
            // This closes the dialog in the middle of handling the key. The dialog has to look
            // again whether it is open before it presses OK, or the handler would be asked after
            // the close.
            if (owner_closes)
                f.dialog->cancel();
        });
        f.dialog->on_ok([&] {
            ++asked;
            // Taking the count inside the handler proves the order: 1 means that the field's
            // signal came first, 0 would mean that OK read the field too early.
            entered_when_asked = entered;
            return true;
        });
        f.dialog->open();
        f.second->setFocus(Qt::TabFocusReason);
        w::testing::press(f.second, "enter");
        EXPECT_EQ(entered, 1);
        EXPECT_EQ(asked, owner_closes ? 0 : 1);
        if (!owner_closes) {
            EXPECT_EQ(entered_when_asked, 1);
        }
        EXPECT_FALSE(f.dialog->is_open());
    }
}

TEST(Dialog, EnterInAFieldPressesThePrimaryButtonOfAnOwnersFooter) {
    Fixture f;
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    auto* other = new w::Button;
    other->set_label("Abbrechen");
    auto* primary = new w::Button;
    primary->set_label("Erstellen");
    // The dialog has no other hint than the variant: the owner does not name its main button to
    // it.
    primary->set_variant(w::ButtonVariant::Primary);
    row->addWidget(other);
    row->addWidget(primary);
    f.dialog->set_footer(footer);
    int others = 0, primaries = 0;
    QObject::connect(other, &QAbstractButton::clicked, [&] { ++others; });
    QObject::connect(primary, &QAbstractButton::clicked, [&] { ++primaries; });
    f.dialog->open();
    EXPECT_EQ(f.dialog->primary_button(), primary);
    w::testing::press(f.second, "enter");
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(others, 0);
    // A disabled primary button is not pressed, and the key goes nowhere else.
    primary->setEnabled(false);
    w::testing::press(f.second, "enter");
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(others, 0);
}

TEST(Dialog, TabAndShiftTabGoRoundInsideThePanel) {
    Fixture f;
    f.dialog->open();
    // Fields, then Cancel and OK, then the first field again.
    std::vector<QWidget*> order = {f.first, f.second, f.dialog->cancel_button(),
                                   f.dialog->ok_button(), f.first};
    // Starts at 1 because open() has already put the focus on the first entry. The last entry is
    // the first field again, which proves the wrap.
    for (std::size_t i = 1; i < order.size(); ++i) {
        w::testing::press(QApplication::focusWidget(), "tab");
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "after tab " << i;
    }
    // From the first field, backwards, the wrap leads to the last button.
    w::testing::press(QApplication::focusWidget(), "shift-tab");
    EXPECT_EQ(QApplication::focusWidget(), f.dialog->ok_button());
    for (int i = 0; i < 10; ++i) {
        // Steps 0, 3, 6 and 9 go back and the other six go on, so the ends are passed in both
        // directions without the focus leaving the panel.
        w::testing::press(QApplication::focusWidget(), i % 3 ? "tab" : "shift-tab");
        EXPECT_TRUE(f.dialog->panel()->isAncestorOf(QApplication::focusWidget()));
    }
}

TEST(Dialog, KeysAndPressesOfTheContentDoNotReachItWhileOpen) {
    Fixture f;
    // Shows that the binding works while the dialog is closed; otherwise the unchanged count below
    // would prove nothing.
    w::testing::press(f.behind, "ctrl-r");
    EXPECT_EQ(f.replies, 1);

    f.dialog->open();
    w::testing::press(f.first, "ctrl-r");
    EXPECT_EQ(f.replies, 1);
    EXPECT_EQ(f.first->text(), "Eingang");
    // The click goes to the window at the spot where the covered button lies, as a user would aim
    // at it, and not to the button itself, which would get round the dialog.
    QTest::mouseClick(f.window.window(), Qt::LeftButton, {},
                      f.behind_button->mapTo(f.window.window(), f.behind_button->rect().center()));
    EXPECT_EQ(f.clicks_behind, 0);
    // The press outside must not take the focus away either, or the next keys would reach the
    // content.
    EXPECT_TRUE(f.dialog->panel()->isAncestorOf(QApplication::focusWidget()));

    f.dialog->cancel();
    // Closing lifts the block: the same key on the same field replies again.
    w::testing::press(f.behind, "ctrl-r");
    EXPECT_EQ(f.replies, 2);
}

TEST(Dialog, IsADialogNamedByItsTitleAndStaysCentredWhenTheWindowResizes) {
    Fixture f;
    f.dialog->open();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.dialog->panel());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Dialog);
    EXPECT_EQ(a->text(QAccessible::Name), "Ordner umbenennen");

    w::Root& root = f.window.window()->root();
    f.window.window()->resize(360, 500);
    // The platform may apply a resize later, so the width is waited for before the geometry is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.width() == 360; }, 5000));
    // The dialog covers the whole root, and the panel is a smaller widget inside it. That cover is
    // what dims the content and catches presses.
    EXPECT_EQ(f.dialog->geometry(), root.rect());
    QRect panel = f.dialog->panel()->geometry();
    // 16 px from either side once the window is narrower than the panel's 480 px.
    EXPECT_EQ(panel.left(), 16);
    EXPECT_EQ(panel.width(), 360 - 32);
    EXPECT_NEAR(panel.center().y(), root.rect().center().y(), 1);
}

TEST(Dialog, AWidthOfItsOwnHoldsWhileItFitsAndNarrowsLikeTheDefault) {
    Fixture f;
    f.dialog->set_width(560);
    f.dialog->open();
    w::Root& root = f.window.window()->root();
    // The window is 640 px wide and 560 + 32 = 592 fits, so the width is taken as set.
    EXPECT_EQ(f.dialog->panel()->width(), 560);
    EXPECT_NEAR(f.dialog->panel()->geometry().center().x(), root.rect().center().x(), 1);
    // Set while open, it applies at once.
    f.dialog->set_width(400);
    EXPECT_EQ(f.dialog->panel()->width(), 400);
    f.dialog->set_width(560);
    f.window.window()->resize(500, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.width() == 500; }, 5000));
    // At 500 px the set width no longer fits with 16 px on either side, so the panel shrinks to
    // 468.
    EXPECT_EQ(f.dialog->panel()->width(), 500 - 32);
}

TEST(Dialog, AnOwnersFooterTakesThePlaceOfCancelAndOkAndEscapeStillCloses) {
    Fixture f;
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    // Without this the layout's own margins would add to the panel's padding, and the last button
    // would miss the edge checked below.
    row->setContentsMargins(0, 0, 0, 0);
    auto* start = new w::Button;
    start->set_label("Ordner öffnen");
    auto* end = new w::Button;
    end->set_label("Schließen");
    row->addWidget(start);
    row->addStretch(1);
    row->addWidget(end);
    f.dialog->set_footer(footer);
    int asked = 0;
    f.dialog->on_ok([&] {
        ++asked;
        return true;
    });
    f.dialog->open();
    EXPECT_FALSE(f.dialog->ok_button()->isVisible());
    EXPECT_FALSE(f.dialog->cancel_button()->isVisible());
    // The footer spans the panel inside its padding, so its own stretch places the buttons.
    QRect panel = f.dialog->panel()->rect();
    EXPECT_EQ(footer->geometry().left(), 20);
    // QRect::right() is left + width - 1, the last pixel inside, so both sides of the comparison
    // are counted the same way.
    EXPECT_EQ(footer->geometry().right(), panel.right() - 20);
    EXPECT_EQ(end->mapTo(f.dialog->panel(), end->rect().topRight()).x(), panel.right() - 20);
    // Tab goes round the fields and the footer's buttons only.
    std::vector<QWidget*> order = {f.first, f.second, start, end, f.first};
    for (std::size_t i = 1; i < order.size(); ++i) {
        w::testing::press(QApplication::focusWidget(), "tab");
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "after tab " << i;
    }
    w::testing::press(f.first, "escape");
    EXPECT_FALSE(f.dialog->is_open());
    // Escape works without a Cancel button to press, and closes without asking the OK handler.
    EXPECT_EQ(asked, 0);
}

TEST(Dialog, TheWindowsOpenDialogIsFoundFromAnyWidgetOfItsWindowOnly) {
    Fixture f;
    // A second window, to show that a dialog open in one is not reported for the other.
    Fixture other;
    EXPECT_EQ(w::Dialog::open_in(f.behind), nullptr);
    EXPECT_EQ(w::Dialog::open_in(nullptr), nullptr);
    // Two dialogs on one root, of which the fixture's was made first. The order of opening
    // decides, not that of making.
    auto* second = new w::Dialog(f.window.window()->root());
    second->open();
    EXPECT_EQ(w::Dialog::open_in(f.behind), second);
    EXPECT_EQ(w::Dialog::open_in(other.behind), nullptr);
    // Opened later, the first one lies on top, although it was made before.
    f.dialog->open();
    EXPECT_EQ(w::Dialog::open_in(f.behind), f.dialog);
    // A widget inside the dialog finds the dialog as well, not just the content behind it.
    EXPECT_EQ(w::Dialog::open_in(f.first), f.dialog);
    f.dialog->cancel();
    // With the upper one closed, the one below is the window's open dialog again.
    EXPECT_EQ(w::Dialog::open_in(f.behind), second);
    second->cancel();
    EXPECT_EQ(w::Dialog::open_in(f.window.window()), nullptr);
}

TEST(Dialog, TheTitleIsInThePopoverColourFromTheStart) {
    auto& themes = ui_kit::App::current().themes();
    auto load = [&](const std::string& fields) {
        auto names = themes.load_set(R"({"name": "test", "themes": [{)" + fields + "}]}");
        // ASSERT leaves the lambda alone, not the test; after a failure here the test goes on with
        // the theme it had.
        ASSERT_TRUE(names.has_value());
        ASSERT_TRUE(themes.set_light(names->front()));
        ui_kit::App::current().theme_mode().update(
            [](ui_kit::ThemeMode&, auto& ctx) { ctx.notify(); });
    };
    load(
        R"("name": "Red on popover", "mode": "light", "colors": {"popover.foreground": "#ff0000"})");
    {
        // The window is made after the theme is in place and the dialog is not opened, so no later
        // theme change or opening can be what colours the title.
        Fixture f;
        auto* title = f.dialog->panel()->findChild<QLabel*>("dialog-title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor("#ff0000"));
    }
    // Themes belong to the app, so the red one is replaced by one without colours of its own
    // before other tests run.
    load(R"("name": "Built-in again", "mode": "light")");
}

TEST(Dialog, TheFooterEndsWithOkAndMirrorsRightToLeft) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f;
        // The direction is set on the root and not on the dialog, which has to take it over from
        // there.
        f.window.window()->root().setLayoutDirection(direction);
        f.dialog->open();
        QRect panel = f.dialog->panel()->rect();
        QRect ok = f.dialog->ok_button()->geometry();
        QRect cancel = f.dialog->cancel_button()->geometry();
        QRect title = f.dialog->panel()->findChild<QWidget*>("dialog-title")->geometry();
        if (direction == Qt::LeftToRight) {
            // Right to left the same 20 px of padding is measured from the left edge, so OK keeps
            // the outer place in the footer in both directions.
            EXPECT_EQ(ok.right(), panel.right() - 20);
            EXPECT_LT(cancel.right(), ok.left());
            EXPECT_EQ(title.left(), 20);
        } else {
            EXPECT_EQ(ok.left(), 20);
            EXPECT_GT(cancel.left(), ok.right());
            EXPECT_EQ(title.right(), panel.right() - 20);
        }
    }
}

TEST(Dialog, APanelInThePopoverColoursCentredOverTheDimmedWindowAtEitherScale) {
    for (auto mode : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // Set before the fixture, so that the window and the dialog are built in this mode.
        set_mode(mode);
        Fixture f;
        f.dialog->set_texts({"Umbenennen", "Abbrechen"});
        f.dialog->open();
        w::Root& root = f.window.window()->root();
        QRect panel = f.dialog->panel()->geometry();
        EXPECT_EQ(panel.center().x(), root.rect().center().x());
        EXPECT_NEAR(panel.center().y(), root.rect().center().y(), 1);
        EXPECT_EQ(panel.width(), 480);
        const auto& theme = ui_kit::App::current().theme();
        QColor background = w::qcolor(theme.color("background"));
        QColor scrim = w::qcolor(theme.color("overlay"));
        // The usual blend of a translucent colour over an opaque one, channel by channel:
        // half-opaque black over white would give 127. The cut to whole numbers is why the
        // comparison allows 2.
        QColor dimmed(
            int(background.red() * (1 - scrim.alphaF()) + scrim.red() * scrim.alphaF()),
            int(background.green() * (1 - scrim.alphaF()) + scrim.green() * scrim.alphaF()),
            int(background.blue() * (1 - scrim.alphaF()) + scrim.blue() * scrim.alphaF()));
        for (double scale : {1.0, 2.0}) {
            QImage image = w::testing::grab(f.window.window(), scale);
            // The panel starts at (640 - 480) / 2 = 80, so a point 4 px from the left and bottom
            // edges shows the dimmed window.
            QColor corner = w::testing::pixel(image, QPointF(4, root.height() - 4));
            EXPECT_NEAR(corner.red(), dimmed.red(), 2);
            EXPECT_NEAR(corner.green(), dimmed.green(), 2);
            EXPECT_NEAR(corner.blue(), dimmed.blue(), 2);
            // 6 px into the panel is still inside its 20 px padding, so no title or field covers
            // the background. It must match exactly, because the dimming lies under the panel and
            // not over it.
            QColor inside = w::testing::pixel(image, QPointF(panel.left() + 6, panel.top() + 6));
            EXPECT_EQ(inside, w::qcolor(theme.color("popover.background")));
        }
    }
    // The mode would otherwise stay dark for the tests that follow.
    set_mode(ui_kit::ThemeMode::Choice::Light);
}

} // namespace
