/*
 * Shows a welcome page in a real window and checks its geometry, scrolling, focus, links and the
 * way it takes in a new value. Test bodies start from the value `sign_in` builds or from one of
 * their own, hand it to `show`, and then measure the live widgets with `in_page` and `button`.
 * Updates go through `apply` on the page already shown, followed by a run of the pending work
 * before layout or deletion is checked. The fixture holds one window at a time, so pointers from
 * an earlier `show` are not to be used after the next one.
 */
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <ink_share.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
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
using namespace ostrel_ui::welcome_page;
using ostrel_ui::pixels::near;
using ostrel_ui::theme_setting::set_choice;

// A block of fixed height standing for the owner's elements (a logo, the sign-in panel).
QWidget* block(const char* name, int width, int height) {
    // Made without a parent: the page takes the block in when the value is rendered or applied,
    // and removes it when a later value leaves it out.
    auto* w = new QWidget;
    w->setObjectName(name);
    // A plain QWidget has no size hint, so the minimum supplies the height and the Fixed policy
    // below keeps a layout from stretching it. The width may still grow, which lets the panel fill
    // its column.
    w->setMinimumSize(width, height);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return w;
}

// Holds the open window and restores the theme choice and the icon assets after each test.
class WelcomePageTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    // The window goes first, while its assets and theme are still in place. The scrolling test
    // ends with Dark chosen, so without the reset to System that choice would reach the tests
    // after it.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        set_choice(ui_kit::ThemeMode::Choice::System);
        kit::install_assets(nullptr);
    }

    // Opens `value` in a new window and returns its page once the layout has settled. An earlier
    // window is closed first, so tests can call this in a loop with several sizes. The page
    // belongs to the window; the returned pointer is only for looking at it.
    WelcomePageWidget* show(const WelcomePage& value, int width, int height,
                            Qt::LayoutDirection direction = Qt::LeftToRight) {
        if (window.is_open())
            window.window()->close();
        WelcomePageWidget* page = nullptr;
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            // `render` runs inside the callback, and the page is kept in an outer variable because
            // `open_window` returns the window handle, not the page.
            page = value.render();
            return page;
        });
        // Keyboard focus needs an active window: `hasFocus` would stay false in the focus tests
        // otherwise.
        QApplication::setActiveWindow(window.window());
        // EXPECT and not ASSERT, since gtest's fatal assertions can only return from a void
        // function.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
        return page;
    }
    // `w`'s box in page coordinates.
    static QRect in_page(WelcomePageWidget* page, QWidget* w) {
        // QRect counts its last pixel in: a box at 300 with width 400 has right() 699. That is why
        // the distances below subtract one, as in `b.top() - a.bottom() - 1` for the gap between
        // two boxes.
        return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    }
    // Looks the button up afresh on each call, so it also finds one that `apply` has put in place.
    // Gives null when the widget found is no `kit::Button`.
    kit::Button* button(const char* id) {
        return qobject_cast<kit::Button*>(
            kit::testing::find(window.window(), ui_kit::ElementId(id)));
    }

    // The sign-in page as the shell fills it.
    WelcomePage sign_in(int content_height, std::vector<std::string>* clicks = nullptr) {
        // Each call makes new blocks, so two values from here share no widgets, and applying a
        // second one replaces the logo and the panel even though they look the same.
        WelcomePage value;
        value.header = {block("logo", 64, 64)};
        value.title = "Willkommen";
        value.content = {block("panel", 100, content_height)};
        for (const char* id : {"signin-options", "signin-about"}) {
            // Stays empty without a click list. With one, the lambda copies two pointers: `id`
            // points to a string literal, which lives as long as the program, but the vector has
            // to outlive the last click.
            LinkHandler on_click;
            if (clicks)
                on_click = [clicks, id](kit::WindowHandle window, ui_kit::App&) {
                    EXPECT_TRUE(window.is_open());
                    clicks->push_back(id);
                };
            // The std::string makes this a comparison of the text; two `const char*` would be
            // compared by address.
            value.links.push_back({ui_kit::ElementId(id),
                                   id == std::string("signin-about") ? "Über" : "Optionen",
                                   AppIcon::Info, on_click});
        }
        return value;
    }

    kit::WindowHandle window;
};

// Covers both sides of the point where the maximum width gives way to the padding.
TEST_F(WelcomePageTest, TheContentIsAtMost400WideCentredAndKeepsItsSidePadding) {
    struct Case {
        int window;
        // At 1000 the column has its full 400 and starts at (1000 - 400) / 2 = 300. At 432 the
        // maximum and the two 16 px paddings fit exactly. Below that the padding wins: 400 - 2 *
        // 16 = 368.
        int left, width;
    } cases[] = {
        {1000, 300, 400}, {800, 200, 400}, {432, 16, 400}, {400, 16, 368}, {300, 16, 268},
    };
    for (const auto& c : cases) {
        auto* page = show(sign_in(200), c.window, 700);
        QRect content = in_page(page, page->content_column());
        EXPECT_EQ(content.left(), c.left) << c.window;
        EXPECT_EQ(content.width(), c.width) << c.window;
        // The owner's content fills the column.
        EXPECT_EQ(page->findChild<QWidget*>("panel")->width(), c.width) << c.window;
        // The logo and the link row stay centred too.
        QRect logo = in_page(page, page->findChild<QWidget*>("logo"));
        // QRect::center() rounds down, hence the tolerance: a 64 px logo in a 1000 px window
        // covers 468 to 531, and its centre comes out as 499, not 500.
        EXPECT_NEAR(logo.center().x(), c.window / 2.0, 1) << c.window;
        QRect options = in_page(page, button("signin-options"));
        QRect about = in_page(page, button("signin-about"));
        // The free space right of the last button equals the space left of the first one.
        EXPECT_NEAR(c.window - about.right() - 1, options.left(), 1) << c.window;
    }
}

TEST_F(WelcomePageTest, ContentThatWrapsGetsTheHeightItNeedsAtTheColumnsWidth) {
    for (int width : {1000, 400}) {
        WelcomePage value = sign_in(100);
        // Long enough to need several lines in the column, which is 400 px wide in the first round
        // and 368 in the second.
        auto* text = new QLabel(QString("Melden Sie sich mit Ihrem Konto an. ").repeated(8));
        text->setWordWrap(true);
        value.content.push_back(text);
        auto* page = show(value, width, 800);
        EXPECT_EQ(text->width(), page->content_column()->width()) << width;
        // A label's plain size hint is not worked out for this width. The height has to be asked
        // for at the width the column really has, or the last lines would be cut off.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
    }
}

TEST_F(WelcomePageTest, AShortColumnIsCentredVerticallyWith32PixelGaps) {
    auto* page = show(sign_in(100), 800, 800);
    QRect header = in_page(page, page->header_column());
    QRect content = in_page(page, page->content_column());
    QRect links = in_page(page, page->link_row());
    EXPECT_EQ(content.top() - header.bottom() - 1, 32);
    EXPECT_EQ(links.top() - content.bottom() - 1, 32);
    // Equal space above and below means centred; the next check rules out that the header merely
    // sits at the 32 px padding.
    EXPECT_NEAR(header.top(), 800 - links.bottom() - 1, 1);
    EXPECT_GT(header.top(), 32);
    // The header: the logo, 12 px, then the title in 24 px semibold.
    QRect logo = in_page(page, page->findChild<QWidget*>("logo"));
    QRect title = in_page(page, page->title());
    EXPECT_EQ(logo.top(), header.top());
    EXPECT_EQ(title.top() - logo.bottom() - 1, 12);
    EXPECT_EQ(page->title()->font().pixelSize(), 24);
    EXPECT_EQ(page->title()->font().weight(), QFont::DemiBold);
    auto* heading = QAccessible::queryAccessibleInterface(page->title());
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), "Willkommen");
    // The rename goes through `apply` on the shown page, so the accessible name has to follow the
    // title's text and not stay at what the first render set.
    WelcomePage renamed = sign_in(100);
    renamed.title = "Anmelden";
    page->apply(renamed);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page->title())->text(QAccessible::Name),
              "Anmelden");
    // The link row: 12 px above and below its buttons, 8 px between them.
    QRect options = in_page(page, button("signin-options"));
    QRect about = in_page(page, button("signin-about"));
    // The row's box was read before `apply` and the buttons' boxes after it, so these two checks
    // also need the row to have stayed where it was.
    EXPECT_EQ(options.top() - links.top(), 12);
    EXPECT_EQ(links.bottom() - options.bottom(), 12);
    EXPECT_EQ(about.left() - options.right() - 1, 8);
}

TEST_F(WelcomePageTest, WithoutLinksThereIsNoRowAndNoGapForIt) {
    for (bool with_links : {true, false}) {
        // 1500 px of content in a 500 px window makes the column taller than the viewport, so no
        // centring space hides what is left below its last part.
        WelcomePage value = sign_in(1500);
        if (!with_links)
            value.links.clear();
        auto* page = show(value, 600, 500);
        QWidget* column = page->scroll_area()->widget();
        EXPECT_EQ(page->link_row()->isVisible(), with_links);
        QWidget* last = with_links ? page->link_row() : page->content_column();
        // The point at y = height() lies one past the widget's last pixel, so no correction by one
        // is needed here, unlike with QRect::bottom().
        int bottom = last->mapTo(column, QPoint(0, last->height())).y();
        // The same 32 px in both rounds: a hidden row that still kept its gap would show up here
        // as extra space.
        EXPECT_EQ(column->height() - bottom, 32) << with_links;
    }
}

// Goes through the title and the header elements missing one at a time and then together.
TEST_F(WelcomePageTest, WithoutHeaderOrTitleTheEmptyHeaderStillTakesItsGap) {
    struct Case {
        bool header, title;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        WelcomePage value = sign_in(1500);
        if (!c.header)
            value.header.clear();
        if (!c.title)
            value.title.reset();
        auto* page = show(value, 600, 500);
        // The title widget exists even without a title and is only hidden, so `title()` can be
        // called in each case.
        EXPECT_EQ(page->title()->isVisible(), c.title);
        QWidget* header = page->header_column();
        if (!c.header && !c.title) {
            EXPECT_EQ(header->height(), 0);
        }
        // A tall column starts at the 32 px padding, the content 32 px below the header.
        EXPECT_EQ(header->geometry().top(), 32);
        QWidget* content = page->content_column();
        // With an empty header the box has top 32 and height 0, so bottom() is 31 and the content
        // is expected at 31 + 1 + 32 = 64. The gap is thus kept even though nothing stands above
        // it.
        EXPECT_EQ(content->mapTo(header->parentWidget(), QPoint(0, 0)).y(),
                  header->geometry().bottom() + 1 + 32);
    }
}

TEST_F(WelcomePageTest, TallContentScrollsInsideThePageOverTheWholeBackground) {
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // Chosen before the window opens, so the page is built under the theme being tested.
        set_choice(choice);
        auto* page = show(sign_in(1500), 600, 500);
        QScrollArea* scroll = page->scroll_area();
        EXPECT_EQ(scroll->objectName(), "welcome-scroll");
        EXPECT_EQ(scroll->geometry(), page->rect());
        QScrollBar* bar = scroll->verticalScrollBar();
        // The panel alone exceeds the 500 px viewport by 1000; header, gaps, links and padding
        // come on top.
        EXPECT_GT(bar->maximum(), 1000);
        // At the far end, the picture shows whether the background also covers what was scrolled
        // in.
        bar->setValue(bar->maximum());
        QImage image = kit::testing::grab(page);
        QColor background = kit::theme_color("background");
        // The points at x = 4 lie left of the column, which starts at 100. The one at 300 is
        // within its width, but in the 32 px of padding below the last row.
        for (QPointF p : {QPointF(4, 4), QPointF(300, 496), QPointF(4, 496)})
            EXPECT_TRUE(near(kit::testing::pixel(image, p), background)) << p.x() << "," << p.y();

        // A new value keeps the position.
        int position = bar->value();
        // The new value brings another panel of the same height. Were the old one taken out and
        // the range shrunk before the new one is in, the bar would be clamped and the position
        // lost.
        page->apply(sign_in(1500));
        kit::testing::run_pending();
        EXPECT_EQ(bar->value(), position);
    }
}

TEST_F(WelcomePageTest, LinksAreGhostButtonsThatCallTheirOwnHandlersOnce) {
    std::vector<std::string> clicks;
    WelcomePage value = sign_in(100, &clicks);
    // A link with an empty handler: clicking it must do nothing, and above all not call an empty
    // function.
    value.links.push_back({ui_kit::ElementId("signin-help"), "Hilfe", AppIcon::Help, {}});
    show(value, 800, 600);
    kit::Button* about = button("signin-about");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->variant(), kit::ButtonVariant::Ghost);
    EXPECT_EQ(about->text(), "Über");
    EXPECT_EQ(about->icon_path(), ostrel_ui::icons::path(AppIcon::Info));
    QTest::mouseClick(about, Qt::LeftButton);
    QTest::mouseClick(button("signin-help"), Qt::LeftButton);
    QTest::mouseClick(button("signin-options"), Qt::RightButton);
    QTest::mouseClick(button("signin-options"), Qt::LeftButton);
    // The order is that of the clicks, not of the links. The right click and the link without a
    // handler leave no entry, and each left click leaves exactly one.
    EXPECT_EQ(clicks, (std::vector<std::string>{"signin-about", "signin-options"}));
}

TEST_F(WelcomePageTest, ApplyKeepsWhatIsHandedInAgainAndDeletesTheRest) {
    std::vector<std::string> clicks;
    WelcomePage value = sign_in(100, &clicks);
    auto* page = show(value, 800, 600);
    // A QPointer turns null when its object is deleted, so the checks after `apply` can ask
    // whether a widget still exists without touching freed memory.
    QPointer<QWidget> logo = value.header[0];
    QPointer<QWidget> panel = value.content[0];
    QPointer<kit::Button> about = button("signin-about");
    QPointer<kit::Button> options = button("signin-options");
    about->setFocus();

    WelcomePage next;
    // Elements are recognised by their pointer, links by their id: the logo is handed in again as
    // the same widget, while the link is a copy with a new label and the old handler.
    next.header = {logo.data()};
    QWidget* error = block("error", 100, 40);
    next.content = {error};
    next.links = {value.links[1]};
    next.links[0].label = "Über das Programm";
    page->apply(next);
    kit::testing::run_pending();
    // A widget given to deleteLater lives until its DeferredDelete event is delivered. The test
    // sends those events itself, so the null checks below don't depend on when an event loop would
    // do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(logo.isNull());
    EXPECT_TRUE(logo->isVisible());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(options.isNull());
    // Fatal, because the lines after it use the button.
    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(about->hasFocus());
    EXPECT_EQ(about->text(), "Über das Programm");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->parentWidget(), page->content_column());
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(clicks, (std::vector<std::string>{"signin-about"}));
}

// Guards the order in which `apply` moves an element from one column to the other.
TEST_F(WelcomePageTest, AFocusedElementMovedFromTheHeaderIntoTheContentKeepsTheFocus) {
    auto* field = new QLineEdit;
    field->setObjectName("signin-user");
    WelcomePage value = sign_in(100);
    value.header.push_back(field);
    auto* page = show(value, 800, 600);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    WelcomePage next = sign_in(100);
    next.header = {value.header[0]};
    next.content = {value.content[0], field};
    page->apply(next);
    kit::testing::run_pending();
    // Qt hides a widget when it gets another parent, and a hidden widget loses the focus, so the
    // page has to give it back after the move.
    EXPECT_EQ(field->parentWidget(), page->content_column());
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(WelcomePageTest, TabGoesBetweenThePagesControlsOnlyAndAClickBesideThemKeepsFocus) {
    WelcomePage value;
    auto* field = new QLineEdit;
    field->setObjectName("signin-user");
    value.content = {field};
    value.links.push_back({ui_kit::ElementId("signin-options"), "Optionen", AppIcon::Info, {}});
    auto* page = show(value, 800, 600);
    field->setFocus();
    // With one field and one link, Tab must go from one to the other and back. A scroll area that
    // took the focus would show up as a stop in between.
    kit::testing::press(field, "tab");
    EXPECT_TRUE(button("signin-options")->hasFocus())
        << QApplication::focusWidget()->objectName().toStdString();
    kit::testing::press(button("signin-options"), "tab");
    EXPECT_TRUE(field->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // (10, 10) is outside the column, which starts at x = 200 in an 800 px window, so the click
    // lands on bare background.
    QTest::mouseClick(page->scroll_area()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(field->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
}

TEST_F(WelcomePageTest, ThePagesBackgroundShowsUnderTheColumnWhateverItsPaletteSays) {
    auto* page = show(sign_in(100), 800, 600);
    QPalette palette = page->palette();
    // A red far from either theme's background: if the page or its viewport painted with the
    // palette's Window role, the sampled pixel would show it.
    palette.setColor(QPalette::Window, QColor(200, 0, 0));
    page->setPalette(palette);
    QImage image = kit::testing::grab(page);
    EXPECT_TRUE(near(kit::testing::pixel(image, {20, 300}), kit::theme_color("background")))
        << kit::testing::pixel(image, {20, 300}).name().toStdString();
}

TEST_F(WelcomePageTest, LinksSharingAnIdEachCallTheirOwnHandlerAndNoneIsLeftBehind) {
    std::vector<int> clicks;
    WelcomePage value;
    // The ids are equal on purpose, so `button` could not tell the two apart; the test goes by
    // label instead.
    for (int n : {1, 2})
        value.links.push_back(
            {ui_kit::ElementId("signin-more"), n == 1 ? "Eins" : "Zwei", AppIcon::Info,
             [&clicks, n](kit::WindowHandle, ui_kit::App&) { clicks.push_back(n); }});
    auto* page = show(value, 800, 600);
    // Asks the row anew each time, since `apply` may have replaced the buttons. Only direct
    // children count, so a button nested deeper would not distort the number.
    auto buttons = [&] {
        return page->link_row()->findChildren<kit::Button*>(Qt::FindDirectChildrenOnly);
    };
    // Applying the same value repeatedly would make buttons pile up if one of the pair were
    // overlooked when matching by id.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        page->apply(value);
        kit::testing::run_pending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto shown = buttons();
        ASSERT_EQ(shown.size(), 2);
        clicks.clear();
        for (kit::Button* b : shown)
            QTest::mouseClick(b, Qt::LeftButton);
        // Taken from the labels in the order found, so the test doesn't rely on the children being
        // in link order. It needs each button to call the handler that goes with its own label.
        std::vector<int> expected;
        for (kit::Button* b : shown)
            expected.push_back(b->text() == "Eins" ? 1 : 2);
        EXPECT_EQ(clicks, expected);
        // Without this, two buttons both reading "Eins" and both calling the first handler would
        // pass. With two entries and a single 1, the other must be 2.
        EXPECT_EQ(std::ranges::count(expected, 1), 1);
    }
}

TEST_F(WelcomePageTest, RightToLeftTheLinksRunFromTheRightEdge) {
    auto* page = show(sign_in(100), 800, 600, Qt::RightToLeft);
    QRect options = in_page(page, button("signin-options"));
    QRect about = in_page(page, button("signin-about"));
    // The first link is now the rightmost, with the second to its left.
    EXPECT_GT(options.left(), about.right());
    // The mirrored form of the centring check: the space right of the first link equals the space
    // left of the last one.
    EXPECT_NEAR(800 - options.right() - 1, about.left(), 1);
    QRect content = in_page(page, page->content_column());
    // (800 - 400) / 2, the same as left to right, as a centred column has no side to swap.
    EXPECT_EQ(content.left(), 200);
}

} // namespace
