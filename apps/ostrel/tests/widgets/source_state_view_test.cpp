/*
 * Checks what SourceHostView shows for the state of its host: a message with icon, text and
 * perhaps a retry button, or the module once a store is ready. ViewFixture answers a load, the
 * host changes state, and the view swaps its content in the following turn of the event loop, so
 * tests settle before they look. Message and button come and go with the state and are therefore
 * fetched anew after a change. Layout and colours are checked on grabbed images, by comparing
 * pixels with theme colours.
 */
#include "host_fixtures.hpp"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;
namespace testing = ui_kit::widgets::testing;
using fixtures::Language;
using fixtures::Reply;

// A module that covers its whole area in one colour.
class ModuleView final : public QWidget {
public:
    // Differs from the window's plain background, so an uncovered strip beside the module would
    // show up in a pixel count.
    static constexpr const char* kColor = "primary.background";

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), kit::theme_color(kColor));
    }
};

// The view of a host in an open window; the test answers the host's loads by hand.
struct ViewFixture : fixtures::HandAnsweredLoads {
    ui_kit::Handle<SourceHost> host = ui_kit::App::current().make<SourceHost>();
    ModuleView* module = new ModuleView;
    SourceHostView* view = nullptr;
    kit::WindowHandle window;

    explicit ViewFixture(int width = 600, int height = 400,
                         Qt::LayoutDirection direction = Qt::LeftToRight) {
        // The direction is set on the root before the view is made, so the view and its parts
        // inherit it from the start.
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            view = new SourceHostView(host, module);
            return view;
        });
        // Comes after the window is open because the host needs its handle. Installing starts the
        // first load, so a new fixture shows Connecting and has one load to answer.
        host.update([&](SourceHost& h, SourceHost::Ctx& ctx) {
            h.install(function(), nullptr, window, ctx);
        });
        settle();
    }
    // Expects the window to be still open, so tests with this fixture leave closing it to the
    // destructor.
    ~ViewFixture() {
        window.window()->close();
        ui_kit::App::current().manual().run_until_idle();
    }

    // The order matters: the executor first hands the reply to the host, and the event loop then
    // carries out the changes this causes in the widgets.
    void settle() {
        ui_kit::App::current().manual().run_until_idle();
        testing::run_pending();
    }
    // Answers the newest load, so tests need not count retries: with three loads started, this is
    // index 2.
    void reply(Reply value) {
        answer(loads.size() - 1, std::move(value));
        settle();
    }
    // Null while the shown state offers no retry. The button can disappear with a change of state,
    // so don't keep the pointer across a settle().
    QWidget* retry() const { return testing::find(view, ui_kit::ElementId("source-retry")); }
};

QColor background() {
    return kit::theme_color("background");
}

// The bounding box of the pixels painted over the theme's background, in device pixels.
QRect painted_box(const QImage& image) {
    // Starts as a null rectangle and grows by one pixel at a time; it stays null when nothing was
    // painted. Differing pixels at (3, 5) and (7, 6) give left 3, top 5, width 5 and height 2.
    QColor plain = background();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != plain)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The view as the window shows it: the root's background under it.
QImage grab_view(ViewFixture& f, double scale = 1) {
    QImage image = testing::grab(f.window.window(), scale);
    // The crop is in device pixels: at scale 2 a view of 600 by 400 is cut out as 1200 by 800.
    QRect r(f.view->mapTo(f.window.window(), QPoint(0, 0)) * scale, f.view->size() * scale);
    QImage part = image.copy(r);
    part.setDevicePixelRatio(scale);
    return part;
}

// Counts exact matches only. Blended pixels on the edges of letters don't count, so the tests ask
// for zero or for more than zero and not for a certain number.
int ink_pixels(const QImage& image, const QColor& ink) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == ink;
    return n;
}

TEST(SourceStateView, EachStateShowsItsIconAndTextAndOnlyUnreachableAndFailedARetry) {
    struct Case {
        std::optional<SourceState> failure; // none: the load still runs
        ostrel_ui::icons::AppIcon icon;
        const char* de;
        const char* en;
        bool retry;
    };
    using ostrel_ui::icons::AppIcon;
    const Case cases[] = {
        {std::nullopt, AppIcon::Refresh, "Verbinden …", "Connecting …", false},
        {SourceState::SignIn, AppIcon::Mail,
         "Nicht angemeldet. Melden Sie sich unter \u201eE-Mail\u201c an.",
         "Not signed in. Sign in under \u201cMail\u201d.", false},
        {SourceState::NotConfigured, AppIcon::Warning,
         "Die Verbindung zum Server ist nicht eingerichtet.",
         "The connection to the server is not set up.", false},
        {SourceState::Unreachable, AppIcon::Warning, "Der Server ist nicht erreichbar.",
         "The server cannot be reached.", true},
        {SourceState::Failed, AppIcon::Warning, "Die Verbindung zum Server ist fehlgeschlagen.",
         "Connecting to the server failed.", true},
    };
    for (const Case& c : cases) {
        for (const char* tag : {"de", "en"}) {
            // Set before the fixture, so the view makes its texts in this language from the
            // beginning.
            Language language(tag);
            ViewFixture f;
            // Without a failure the load stays unanswered, which keeps the view in Connecting.
            if (c.failure)
                f.reply(std::unexpected(*c.failure));
            // Compared as a string, since comparing two char pointers would compare addresses.
            const std::string expected = tag == std::string("de") ? c.de : c.en;
            ASSERT_NE(f.view->message(), nullptr) << expected;
            EXPECT_FALSE(f.module->isVisible());
            EXPECT_EQ(f.view->message()->text().toStdString(), expected);
            EXPECT_EQ(f.view->message()->icon()->path(), ostrel_ui::icons::path(c.icon));
            EXPECT_EQ(f.view->message()->icon()->current_color(),
                      kit::theme_color("muted.foreground"));
            // A screen reader must get the same sentence as plain static text, so the accessible
            // role and name are checked as well as the label.
            QAccessibleInterface* text = QAccessible::queryAccessibleInterface(
                testing::find(f.view, ui_kit::ElementId("source-state-text")));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->role(), QAccessible::StaticText);
            EXPECT_EQ(text->text(QAccessible::Name).toStdString(), expected);
            EXPECT_EQ(f.retry() != nullptr, c.retry) << expected;
            if (f.retry()) {
                // The cast is unchecked and relies on the widget with the id "source-retry" being
                // a Button.
                auto* button = static_cast<kit::Button*>(f.retry());
                EXPECT_TRUE(button->isVisible());
                EXPECT_EQ(button->text().toStdString(),
                          tag == std::string("de") ? "Erneut versuchen" : "Try again");
                EXPECT_EQ(button->icon_path(), ostrel_ui::icons::path(AppIcon::Refresh));
            }
        }
    }
}

TEST(SourceStateView, AClickOnRetryShowsConnectingInTheNextFrameAndStartsOneLoad) {
    ViewFixture f;
    f.reply(std::unexpected(SourceState::Unreachable));
    ASSERT_NE(f.retry(), nullptr);
    // Proves that the button's text colour is found at all; otherwise the zero count after the
    // click would mean nothing.
    ASSERT_GT(ink_pixels(grab_view(f), kit::theme_color("foreground")), 0);
    // The click is handled before mouseClick returns, so the second load and the Connecting state
    // are there without a settle(). Only the view's new content needs the turn of the loop below.
    QTest::mouseClick(f.retry(), Qt::LeftButton);
    EXPECT_EQ(f.loads.size(), 2u);
    EXPECT_EQ(f.host.read().state(), SourceState::Connecting);

    // One turn of the loop: the frame painted next is the Connecting message.
    testing::run_pending();
    ASSERT_NE(f.view->message(), nullptr);
    EXPECT_EQ(f.view->message()->text().toStdString(), "Connecting …");
    EXPECT_EQ(f.view->message()->icon()->path(),
              ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::Refresh));
    EXPECT_EQ(f.retry(), nullptr);
    // Only the button draws in the text colour; the message itself is muted.
    EXPECT_EQ(ink_pixels(grab_view(f), kit::theme_color("foreground")), 0);

    // The retry's own load answers: the older retry timer changes nothing.
    f.reply(std::unexpected(SourceState::Failed));
    EXPECT_EQ(f.view->message()->text().toStdString(), "Connecting to the server failed.");
}

TEST(SourceStateView, OnReadyTheModuleFillsTheAreaAndNothingOfTheMessageRemains) {
    ViewFixture f;
    f.reply(std::unexpected(SourceState::Failed));
    // Going through Failed and Connecting first means that both kinds of message, with and without
    // a button, have been shown before the module appears.
    QTest::mouseClick(f.retry(), Qt::LeftButton);
    f.settle();
    f.reply(1);
    EXPECT_EQ(f.host.read().state(), SourceState::Ready);
    EXPECT_EQ(f.view->message(), nullptr);
    for (const char* id :
         {"source-state", "source-state-icon", "source-state-text", "source-retry"})
        EXPECT_EQ(testing::find(f.view, ui_kit::ElementId(id)), nullptr) << id;
    EXPECT_TRUE(f.module->isVisible());
    EXPECT_EQ(f.module->geometry(), f.view->rect());
    // Every pixel of the area is the module's.
    QImage image = grab_view(f);
    QColor module = kit::theme_color(ModuleView::kColor);
    // Zero also rules out a margin: one column of plain background at an edge would already count
    // 400 pixels or so.
    int others = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            others += image.pixelColor(x, y) != module;
    EXPECT_EQ(others, 0);

    // A later load shows its message again in place of the module.
    f.host.update([&](SourceHost& h, SourceHost::Ctx& ctx) { h.start_load(f.window, ctx); });
    f.settle();
    ASSERT_NE(f.view->message(), nullptr);
    // Hidden and not destroyed: the same module widget is kept for the next time the host is
    // ready.
    EXPECT_FALSE(f.module->isVisible());
}

TEST(SourceStateView, TheMessageIsCentredMirroredRightToLeftAndDoubledAtScaleTwo) {
    struct Case {
        int width, height;
    };
    // The narrow area wraps the text.
    for (const Case& c : {Case{600, 400}, Case{180, 400}}) {
        // Filled by the left-to-right pass and compared in the right-to-left pass, so that
        // direction has to come first in the inner loop. Declared in here, they start afresh for
        // each width.
        std::optional<QRect> ltr_box;
        QImage ltr_icon;
        for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            ViewFixture f(c.width, c.height, direction);
            f.reply(std::unexpected(SourceState::Unreachable));
            ASSERT_NE(f.view->message(), nullptr);
            const QSize area = f.view->size();
            const QImage image = grab_view(f);
            const QRect box = painted_box(image);
            ASSERT_FALSE(box.isNull());
            EXPECT_NEAR(box.left() + box.width() / 2.0, area.width() / 2.0, 1.5) << c.width;

            // The column of icon, text and button boxes is centred both ways; the painted
            // pixels lie in it (the icon's and the label's ink keep some way off its edges).
            QWidget* parts[] = {f.view->message()->icon(),
                                testing::find(f.view, ui_kit::ElementId("source-state-text")),
                                f.retry()};
            // Unites the three widget boxes in the view's coordinates. This is the layout's own
            // geometry, and so allows a tighter tolerance than the painted ink above.
            QRect column;
            for (QWidget* part : parts)
                column |= QRect(part->mapTo(f.view, QPoint(0, 0)), part->size());
            EXPECT_NEAR(column.left() + column.width() / 2.0, area.width() / 2.0, 1) << c.width;
            EXPECT_NEAR(column.top() + column.height() / 2.0, area.height() / 2.0, 1) << c.width;
            EXPECT_TRUE(column.contains(box)) << c.width;
            // In these two windows the area is the tighter limit, as neither is wider than 600;
            // the limit of 640 has its own test further down.
            EXPECT_LE(parts[1]->width(), std::min(640, area.width()));
            const double icon_side = kit::Metrics::scaled(40);
            EXPECT_EQ(parts[0]->size(), QSize(int(icon_side), int(icon_side)));
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. An icon at
            // y 100 with height 40 has bottom 139; with the text at y 152 the gap is 152 - 139 - 1
            // = 12. This works only while the parts share a parent, since y() and geometry() are
            // relative to it.
            EXPECT_NEAR(parts[1]->y() - parts[0]->geometry().bottom() - 1, 12, 1) << c.width;
            EXPECT_NEAR(parts[2]->y() - parts[1]->geometry().bottom() - 1, 12, 1) << c.width;
            if (c.width < 300) {
                EXPECT_GT(parts[1]->height(), 2 * 14) << "wrapped";
                // The last line is shorter than the first, and centred on its own.
                const QRect text(parts[1]->mapTo(f.view, QPoint(0, 0)), parts[1]->size());
                const QFontMetricsF metrics(ostrel_ui::detail::sized(parts[1]->font(), 0.875));
                // Rounded up so that the strip cut out below holds a full line.
                const int line = int(std::ceil(metrics.lineSpacing()));
                // The strip ends at the text's last row: with bottom 219 and a line of 20 it
                // covers rows 200 to 219. The resulting box is relative to the strip, so its
                // centre is compared with half the text's width.
                const QRect last =
                    painted_box(image.copy(text.x(), text.bottom() + 1 - line, text.width(), line));
                ASSERT_FALSE(last.isNull());
                // A last line that filled the width would look centred under any alignment; it has
                // to be clearly shorter for the next check to tell.
                EXPECT_LT(last.width(), text.width() - 20);
                EXPECT_NEAR(last.left() + last.width() / 2.0, text.width() / 2.0, 1.5);
            }

            // The retry button's icon sits at its start edge: the right one right to left.
            QRect button(f.retry()->mapTo(f.view, QPoint(0, 0)), f.retry()->size());
            const bool rtl = direction == Qt::RightToLeft;
            // The icon is 16 wide and lies 12 inside the start edge. For a button from x 50 to 149
            // that is 62 left to right; right to left it is 149 + 1 - 12 - 16 = 122, which leaves
            // columns 138 to 149 free.
            const int icon_x = rtl ? button.right() + 1 - 12 - 16 : button.left() + 12;
            QImage icon = image.copy(icon_x, button.top() + 8, 16, 16);
            if (!rtl) {
                ltr_box = box;
                ltr_icon = icon;
                // At scale 2 the same box in twice the device pixels.
                QRect doubled = painted_box(grab_view(f, 2));
                // One logical pixel becomes two device pixels, and an edge may fall on either of
                // them, so the tolerances are wider than at scale 1.
                EXPECT_NEAR(doubled.left(), 2 * box.left(), 2);
                EXPECT_NEAR(doubled.top(), 2 * box.top(), 2);
                EXPECT_NEAR(doubled.width(), 2 * box.width(), 3);
                EXPECT_NEAR(doubled.height(), 2 * box.height(), 3);
            } else {
                ASSERT_TRUE(ltr_box);
                // Mirrors the box: in an area 600 wide, a left-to-right box ending at column 380
                // must begin at 600 - 1 - 380 = 219.
                EXPECT_NEAR(box.left(), area.width() - 1 - ltr_box->right(), 1);
                EXPECT_EQ(box.top(), ltr_box->top());
                // The icon moves to the other end but is not mirrored itself, so the two cut-outs
                // must agree pixel by pixel.
                EXPECT_EQ(icon, ltr_icon) << "the icon at the button's right end";
            }
        }
    }
}

TEST(SourceStateView, ALongSentenceWrapsInABoxOfAtMost640Pixels) {
    kit::WindowHandle window = kit::open_window({"velkMail", 1000, 400}, [](kit::Root&) {
        auto* message = new SourceStateMessage;
        message->set({ostrel_ui::icons::AppIcon::Warning, "shell-source-write-conflict", true},
                     [] {});
        return message;
    });
    testing::run_pending();
    QWidget* text = testing::find(window.window(), ui_kit::ElementId("source-state-text"));
    ASSERT_NE(text, nullptr);
    // The surroundings offer more than 700, so a text of at most 640 is held back by its own limit
    // and not by lack of room.
    ASSERT_GT(text->parentWidget()->width(), 700);
    EXPECT_LE(text->width(), 640);
    EXPECT_GT(text->width(), 500) << "as wide as the box allows";
    const QFontMetricsF metrics(ostrel_ui::detail::sized(text->font(), 0.875));
    // Two lines of the font the text is drawn in, less one pixel for rounding.
    EXPECT_GE(text->height(), 2 * metrics.lineSpacing() - 1) << "wrapped";
    window.window()->close();
    ui_kit::App::current().manual().run_until_idle();
}

TEST(SourceStateView, RetryFromTheKeyboardKeepsTheFocusInTheMessageThenGivesItToTheModule) {
    ViewFixture f;
    // Lets the module accept the focus, which it is to receive at the end.
    f.module->setFocusPolicy(Qt::StrongFocus);
    // Qt has a focus widget only while a window of the application is active, so the test waits
    // for that before it looks at the focus.
    QApplication::setActiveWindow(f.window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.window()));
    // Element ids can be read as object names, which makes a failed check say where the focus
    // went; "none" means that no widget has it.
    auto focus = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("none");
    };

    f.reply(std::unexpected(SourceState::Unreachable));
    ASSERT_NE(f.retry(), nullptr);
    f.retry()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focus(), "source-retry");
    QTest::keyClick(f.retry(), Qt::Key_Space);
    f.settle();
    ASSERT_EQ(f.loads.size(), 2u);
    EXPECT_EQ(f.retry(), nullptr);
    // The focused button has just gone. The text takes the focus over, so that a keyboard user
    // keeps their place until the load answers.
    EXPECT_EQ(focus(), "source-state-text") << "while connecting";

    // It fails again: the new button has the focus, and a second press retries.
    f.reply(std::unexpected(SourceState::Unreachable));
    ASSERT_NE(f.retry(), nullptr);
    // The focus returns from the text to the new button without a Tab, so Space alone is enough to
    // try again.
    EXPECT_TRUE(f.retry()->hasFocus()) << focus();
    QTest::keyClick(f.retry(), Qt::Key_Space);
    f.settle();
    ASSERT_EQ(f.loads.size(), 3u);

    f.reply(1);
    ASSERT_EQ(f.view->message(), nullptr);
    EXPECT_TRUE(f.module->hasFocus()) << focus();
}

TEST(SourceStateView, AChangeOfThemePaintsTheMessageInTheNewColours) {
    using Choice = ui_kit::ThemeMode::Choice;
    // Changes the mode shared by the whole app; without notify() its observers would not learn of
    // the new choice.
    auto set_mode = [](Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    // Set explicitly, so the test doesn't depend on the mode it starts in.
    set_mode(Choice::Light);
    ViewFixture f;
    f.reply(std::unexpected(SourceState::SignIn));
    // theme_color() answers for the current mode, so the light colour has to be kept before the
    // switch.
    const QColor light = kit::theme_color("muted.foreground");
    ASSERT_GT(ink_pixels(grab_view(f), light), 0);
    set_mode(Choice::Dark);
    f.settle();
    const QColor dark = kit::theme_color("muted.foreground");
    // With equal colours the two counts below would contradict each other.
    ASSERT_NE(dark, light);
    QImage image = grab_view(f);
    EXPECT_EQ(ink_pixels(image, light), 0);
    EXPECT_GT(ink_pixels(image, dark), 0);
    // A point near the corner, away from the centred message, shows that the background has
    // changed along with the text.
    EXPECT_EQ(testing::pixel(image, {2, 2}), kit::theme_color("background"));
    // The mode outlives this test, so it goes back to Light for those that follow.
    set_mode(Choice::Light);
}

} // namespace
} // namespace ostrel::sources::host
