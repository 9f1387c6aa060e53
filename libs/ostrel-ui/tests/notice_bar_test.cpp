/*
 * Renders notice bars into real windows and checks what a user would meet: geometry, pixels,
 * clicks, focus and accessible names. Most tests build a NoticeBar value, let show() render it
 * into a fresh root, look its parts up by element id with part() and compare their boxes in the
 * bar's own coordinates through in_bar(). Because show() replaces the root, widgets fetched before
 * it must not be used afterwards. Layout is read after run_pending(), so a test that resizes the
 * root or applies a new value runs it again first. Theme choice and icon assets live outside the
 * root, which is why the fixture resets them after each test.
 */
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::notice_bar::NoticeAction;
using ostrel_ui::notice_bar::NoticeBar;
using ostrel_ui::notice_bar::NoticeBarWidget;
using ostrel_ui::notice_bar::NoticeKind;

// The choice belongs to the application and not to a window, so it stays in force for later tests
// until TearDown puts System back.
void set_choice(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([choice](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// Holds one window at a time. The root is a member, so it outlives the test body and TearDown and
// is destroyed with the fixture.
class NoticeBarTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override {
        set_choice(ui_kit::ThemeMode::Choice::System);
        kit::install_assets(nullptr);
    }

    // The bar laid out at `width` inside a root that paints the theme's background.
    NoticeBarWidget* show(const NoticeBar& value, int width,
                          Qt::LayoutDirection direction = Qt::LeftToRight) {
        // The new root is built before the assignment destroys the previous one. From here on
        // part() searches the new window, so ids may repeat from one show() to the next.
        root = std::make_unique<kit::Root>();
        // Child widgets inherit the direction from the root unless they set one themselves, so the
        // bar needs no direction of its own.
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = value.render();
        layout->addWidget(bar);
        // Takes the height the bar does not need. Without it the bar would be stretched when a
        // test makes the root taller, and its height would say nothing about its text.
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 60);
        root->show();
        // Lets posted layout work finish, so callers can read final sizes from the returned bar at
        // once.
        kit::testing::run_pending();
        return bar;
    }
    // Gives null when the widget found is not a W. Hidden parts are found too, so finding a part
    // does not mean it is shown; tests ask isVisible() for that.
    template <class W = QWidget> W* part(const char* id) {
        return qobject_cast<W*>(kit::testing::find(root.get(), ui_kit::ElementId(id)));
    }
    // `w` must lie somewhere below `bar`, as mapTo() requires. The result is a QRect, whose
    // right() and bottom() are the last pixels inside: a part at x 12 that is 20 wide has right()
    // 31, not 32.
    QRect in_bar(QWidget* bar, QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); }

    std::unique_ptr<kit::Root> root;
};

// Without `fn` the action carries an empty callback, which suits tests that look at layout and
// never click it.
NoticeAction action(const char* id, const char* label, std::function<void()> fn = {}) {
    return NoticeAction{ui_kit::ElementId(id), label, std::move(fn),
                        std::nullopt,          "",    kit::ButtonVariant::Ghost};
}

TEST_F(NoticeBarTest, ActionsAndDismissShowOnlyWhenGiven) {
    struct Case {
        bool actions, dismiss;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        NoticeBar value(ui_kit::ElementId("sender-warning"), "Absender unbekannt");
        if (c.actions)
            value.child(action("sender-trust", "Vertrauen"));
        if (c.dismiss)
            value.with_dismiss("Schließen", [] {});
        auto* bar = show(value, 600);
        EXPECT_EQ(bar->objectName(), "sender-warning");
        EXPECT_TRUE(part("notice-icon")->isVisible());
        EXPECT_TRUE(part("notice-message")->isVisible());
        // The part is looked up and dereferenced in all four cases: a bar without actions still
        // has the widget, just hidden. The same holds for dismiss.
        EXPECT_EQ(part("notice-actions")->isVisible(), c.actions);
        EXPECT_EQ(part("notice-dismiss")->isVisible(), c.dismiss);
        EXPECT_GE(bar->height(), 40);
    }
}

// At every width down to what the narrowest window leaves the bar, the message is read whole:
// it wraps onto further lines inside its box, the actions and dismiss keep their sizes, nothing
// leaves the bar or lies over anything else, and when beside the actions the main part would
// get less than its 200 px, the actions stand on a row of their own below it. A 2x screen
// halves the logical widths a window gives the bar, which the narrow widths cover.
TEST_F(NoticeBarTest, AtEveryWidthTheMessageIsReadWholeAndNothingOverlaps) {
    const std::string message =
        "Caution: the sender's domain examp1e.com looks like example.com, which you write to "
        "often. Check the address before you answer or open attachments.";
    NoticeBar value(ui_kit::ElementId("sender-lookalike"), message, NoticeKind::Warning);
    value.child(action("images-load", "Trust this sender"))
        .child(action("images-always", "Report as phishing"));
    value.with_dismiss("Close", [] {});
    // Count how many widths gave each arrangement. Checked after the loop, they make sure that
    // both branches below really ran.
    int rows_beside = 0, rows_of_actions = 0;
    for (int width : {1280, 900, 760, 640, 520, 420, 320, 240}) {
        SCOPED_TRACE(width);
        auto* bar = show(value, width);
        // show() makes the root 60 px high, too little for a message of many lines, so it is made
        // taller and laid out again before anything is measured.
        root->resize(width, 600);
        kit::testing::run_pending();
        auto* text = part("notice-message");
        auto* load = part<kit::Button>("images-load");
        auto* always = part<kit::Button>("images-always");
        auto* dismiss = part<kit::Button>("notice-dismiss");
        for (kit::Button* b : {load, always, dismiss})
            EXPECT_EQ(b->size(), b->sizeHint()) << b->objectName().toStdString();
        // The whole text fits the box it is drawn in, and that box lies in the bar.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_GE(bar->height(), bar->heightForWidth(bar->width()));
        // Leaves out the outermost pixel on each side, where the border is drawn.
        const QRect inside = bar->rect().adjusted(1, 1, -1, -1);
        QRect message_box = in_bar(bar, text), load_box = in_bar(bar, load);
        QRect always_box = in_bar(bar, always), dismiss_box = in_bar(bar, dismiss);
        const QRect icon_box = in_bar(bar, part("notice-icon"));
        const std::vector<std::pair<const char*, QRect>> boxes = {{"icon", icon_box},
                                                                  {"message", message_box},
                                                                  {"load", load_box},
                                                                  {"always", always_box},
                                                                  {"dismiss", dismiss_box}};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(inside.contains(boxes[i].second)) << boxes[i].first;
            // Starting at i + 1 compares each pair once: five boxes give ten pairs. Boxes that
            // merely touch share no pixel and do not count as intersecting.
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].second.intersects(boxes[j].second))
                    << boxes[i].first << " over " << boxes[j].first;
        }
        EXPECT_TRUE(text->toolTip().isEmpty());
        const int main_width = part("notice-main")->width();
        // Paddings of 12 px, gaps of 12 px between the bar's parts and 8 px between actions.
        const int beside = bar->width() - 24 - (dismiss_box.width() + 12) -
                           (load_box.width() + 8 + always_box.width() + 12);
        const bool below = load_box.top() > message_box.bottom();
        // `beside` is the width the main part would have left next to the buttons. Say dismiss is
        // 28 px wide and the actions 120 and 130: a 640 px bar leaves 640 - 24 - 40 - 270 = 306,
        // so they stay beside it; a 520 px bar leaves 186, so they move below.
        EXPECT_EQ(below, beside < 200);
        if (below) {
            // The actions' row starts under everything above it, after the vertical gap.
            EXPECT_GE(load_box.top(), in_bar(bar, part("notice-main")).bottom() + 4);
        } else {
            EXPECT_GE(main_width, 200);
            EXPECT_LE(message_box.right(), load_box.left());
            EXPECT_LT(load_box.right(), always_box.left());
            EXPECT_LT(always_box.right(), dismiss_box.left());
        }
        (below ? rows_of_actions : rows_beside) += 1;
        // right() is inclusive, so a button that ends exactly at the padding of a 640 px bar has
        // right() 627, one less than the limit of 628.
        EXPECT_LE(dismiss_box.right(), bar->width() - 12);
        // Narrow, the message takes more lines.
        if (width <= 420) {
            // The message's minimum height serves as the height of one line, which the short
            // message at the end of this test confirms.
            EXPECT_GE(text->height(), 3 * text->minimumSizeHint().height());
        }
    }
    EXPECT_GT(rows_beside, 0);
    EXPECT_GT(rows_of_actions, 0);
    NoticeBar short_value(ui_kit::ElementId("images-blocked"), "Bilder blockiert");
    show(short_value, 900);
    EXPECT_TRUE(part("notice-message")->toolTip().isEmpty());
    EXPECT_EQ(part("notice-message")->height(), part("notice-message")->minimumSizeHint().height());
}

TEST_F(NoticeBarTest, AMessageOfSeveralLinesShowsEveryLineWhole) {
    // The path is 143 characters long and has no space, so wrapping at spaces alone could not fit
    // it into the narrow width.
    const std::string path = "/home/anna/" + std::string(120, 'd') + "/bericht.pdf";
    NoticeBar value(ui_kit::ElementId("compose-offer"),
                    "Attach these files?\n" + path + "\n/tmp/a.txt\n/tmp/b.txt");
    value.child(action("compose-offer-accept", "Attach"));
    for (int width : {1400, 520}) {
        show(value, width);
        root->resize(width, 400);
        kit::testing::run_pending();
        auto* text = part("notice-message");
        const int line = text->minimumSizeHint().height();
        // A widget without height-for-width may answer -1, and the height check below would then
        // pass whatever the layout did.
        ASSERT_TRUE(text->hasHeightForWidth());
        // Four lines at least, more where the long one wraps; all of them inside the message.
        const int needed = text->heightForWidth(text->width());
        EXPECT_GE(text->height(), needed) << width;
        // The bound allows one pixel less than four full lines: with lines of 20 px it is 79. At
        // 520 px the path must take at least one line more, which makes it 99.
        EXPECT_GE(needed, 4 * line - 1) << width;
        if (width == 520) {
            EXPECT_GE(needed, 5 * line - 1);
        }
        EXPECT_TRUE(text->toolTip().isEmpty()) << width;
    }
}

TEST_F(NoticeBarTest, DismissAndActionsCallTheirOwnersOncePerPrimaryClick) {
    int dismissed = 0, loaded = 0;
    NoticeBar value(ui_kit::ElementId("images-blocked"), "Bilder wurden blockiert");
    value.child(action("images-load", "Bilder laden", [&] { ++loaded; }));
    value.with_dismiss("Hinweis schließen", [&] { ++dismissed; });
    show(value, 600);
    auto* dismiss = part<kit::Button>("notice-dismiss");
    // The right click comes first, while the count is still zero, so a button that reacted to any
    // mouse button would show up here.
    QTest::mouseClick(dismiss, Qt::RightButton);
    EXPECT_EQ(dismissed, 0);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(loaded, 0);
    // The bar still takes clicks after its dismiss was clicked, since the callback given here just
    // counts; taking the bar away is left to the owner.
    QTest::mouseClick(part("images-load"), Qt::LeftButton);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(dismissed, 1);
    auto* accessible = QAccessible::queryAccessibleInterface(dismiss);
    // The label given to with_dismiss() is what assistive technology reads as the button's name.
    EXPECT_EQ(accessible->text(QAccessible::Name), "Hinweis schließen");
}

TEST_F(NoticeBarTest, ApplyKeepsActionButtonsByIdInTheNewOrder) {
    int first = 0, second = 0;
    NoticeBar value(ui_kit::ElementId("handoff"), "Übergabe");
    value.child(action("handoff-open", "Öffnen", [&] { ++first; }))
        .child(action("handoff-drop", "Verwerfen"));
    auto* bar = show(value, 700);
    auto* open = part<kit::Button>("handoff-open");
    auto* drop = part<kit::Button>("handoff-drop");

    NoticeBar next(ui_kit::ElementId("handoff"), "Übergabe fertig", NoticeKind::Warning);
    next.child(action("handoff-keep", "Behalten"))
        .child(action("handoff-open", "Jetzt öffnen", [&] { ++second; }));
    // The new value keeps one id, drops one and adds one in front, so a single call covers reuse,
    // removal and reordering.
    bar->apply(next);
    kit::testing::run_pending();
    // The same pointer means the widget itself was kept and not rebuilt under the same id, while
    // its label came from the new value.
    EXPECT_EQ(part<kit::Button>("handoff-open"), open);
    EXPECT_EQ(open->text(), "Jetzt öffnen");
    EXPECT_FALSE(drop->isVisible());
    auto* keep = part<kit::Button>("handoff-keep");
    ASSERT_NE(keep, nullptr);
    EXPECT_LT(in_bar(bar, keep).left(), in_bar(bar, open).left());
    QTest::mouseClick(open, Qt::LeftButton);
    // The callback must be replaced, not added to: had the old one stayed connected, this click
    // would have counted in `first` too.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(part("notice-dismiss")->isVisible());
}

// Between the two apply() calls no events run, so the dropped button may still exist when its id
// comes back. Reusing it would leave the bar with a button that is about to be deleted.
TEST_F(NoticeBarTest, AnActionDroppedAndNamedAgainBeforeTheLoopRunsIsANewLiveButton) {
    int clicks = 0;
    NoticeBar with(ui_kit::ElementId("handoff"), "Übergabe");
    with.child(action("handoff-open", "Öffnen", [&] { ++clicks; }));
    NoticeBar without(ui_kit::ElementId("handoff"), "Übergabe");
    auto* bar = show(with, 600);
    // A QPointer becomes null when its widget is destroyed. Comparing raw addresses would not do,
    // as a new button may be given the old one's address.
    QPointer<kit::Button> first = part<kit::Button>("handoff-open");
    bar->apply(without);
    bar->apply(with);
    kit::testing::run_pending();
    // Delivers the deferred deletes still posted, so a button released with deleteLater() is
    // really gone before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    auto* again = part<kit::Button>("handoff-open");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Whether the icon inside `box` (logical) is drawn in `ink` over `ground`: its most covered
// pixel lies on the blend between the two (edges are anti-aliased, so no pixel need be `ink`
// itself) and is more than half covered.
bool drawn_in(const QImage& image, QRect box, QColor ink, QColor ground) {
    double scale = image.devicePixelRatio();
    double dr = ink.red() - ground.red(), dg = ink.green() - ground.green(),
           db = ink.blue() - ground.blue();
    // Squared distance between the two colours, used as a divisor below, so `ink` and `ground`
    // must differ.
    double span = dr * dr + dg * dg + db * db;
    double best = 0, off = 0;
    // The box is logical and the image is in device pixels. The + 1 takes in the last row, as
    // bottom() is inclusive: rows 10 to 29 at scale 2 become 20 to 59.
    for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale); ++y)
        for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale); ++x) {
            QColor p = image.pixelColor(x, y);
            double pr = p.red() - ground.red(), pg = p.green() - ground.green(),
                   pb = p.blue() - ground.blue();
            // Projects the pixel onto the line from ground to ink, giving 0 at the ground and 1 at
            // the ink. With black ink on white, a grey of 102 gives 153 / 255 = 0.6.
            double t = (pr * dr + pg * dg + pb * db) / span;
            // Since `best` starts at 0, pure ground is skipped, and a box with no icon in it ends
            // with 0 and fails.
            if (t <= best)
                continue;
            best = t;
            // Largest channel distance from that line, kept for the best pixel alone. It tells a
            // wrong colour from a faint one: pure red on white with black ink reaches t = 0.67,
            // but is 170 off.
            off = std::max({std::abs(pr - t * dr), std::abs(pg - t * dg), std::abs(pb - t * db)});
        }
    return best > 0.5 && off <= 6;
}

TEST_F(NoticeBarTest, KindsColourTheBorderAndTheIcon) {
    struct Case {
        NoticeKind kind;
        bool dark;
        const char* border;
        const char* icon;
        const char* background;
    } cases[] = {
        {NoticeKind::Info, false, "#d9e1e7", "#038387", "#ffffff"},
        {NoticeKind::Info, true, "#2b3a47", "#58d3db", "#16232d"},
        {NoticeKind::Warning, false, "#9f6107", "#9f6107", "#ffffff"},
        {NoticeKind::Warning, true, "#facc15", "#facc15", "#16232d"},
    };
    for (const auto& c : cases) {
        // Set before show(), so the new window is built and painted in the theme under test.
        set_choice(c.dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light);
        auto* bar = show(NoticeBar(ui_kit::ElementId("notice"), "Hinweis", c.kind), 400);
        QRect icon_box = in_bar(bar, part("notice-icon"));
        for (double scale : {1.0, 2.0}) {
            QImage image = kit::testing::grab(bar, scale);
            // A quarter of a logical pixel is less than one device pixel from the edge at both
            // scales (0.25 and 0.5), so the sample falls on the border's outermost row, and in the
            // next check on its outermost column.
            EXPECT_EQ(kit::testing::pixel(image, {200, 0.25}).name(), c.border) << scale;
            EXPECT_EQ(kit::testing::pixel(image, {0.25, 20}).name(), c.border) << scale;
            // The short message ends well before x 200, so this point shows bare background.
            EXPECT_EQ(kit::testing::pixel(image, {200, 20}).name(), c.background) << scale;
            EXPECT_TRUE(drawn_in(image, icon_box, QColor(c.icon), QColor(c.background)))
                << int(c.kind) << c.dark << scale;
        }
    }
}

TEST_F(NoticeBarTest, AnIconOfItsOwnReplacesTheKindsIcon) {
    NoticeBar value(ui_kit::ElementId("notice"), "Hinweis", NoticeKind::Warning);
    EXPECT_EQ(ostrel_ui::notice_bar::icon_of(value), AppIcon::Warning);
    // A value made without a kind counts as Info.
    EXPECT_EQ(ostrel_ui::notice_bar::icon_of(NoticeBar(ui_kit::ElementId("n"), "")), AppIcon::Info);
    value.with_icon(AppIcon::ClockShare);
    show(value, 400);
    EXPECT_EQ(part<kit::Icon>("notice-icon")->path(), "icons/tabler/outline/clock-share.svg");
}

TEST_F(NoticeBarTest, RightToLeftMirrorsIconAndDismiss) {
    NoticeBar value(ui_kit::ElementId("notice"), "Hinweis");
    value.with_dismiss("Schließen", [] {});
    QRect ltr_icon, ltr_dismiss;
    // Left to right must come first, because its boxes are the reference for the mirrored pass.
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* bar = show(value, 500, direction);
        QRect icon = in_bar(bar, part("notice-icon"));
        QRect dismiss = in_bar(bar, part("notice-dismiss"));
        if (direction == Qt::LeftToRight) {
            ltr_icon = icon;
            ltr_dismiss = dismiss;
            EXPECT_LT(icon.left(), dismiss.left());
            continue;
        }
        // Mirroring turns the old right edge into the new left one. In a 500 px bar an icon from
        // 12 to 31 must start at 500 - 1 - 31 = 468.
        EXPECT_EQ(icon.left(), bar->width() - 1 - ltr_icon.right());
        EXPECT_EQ(dismiss.left(), bar->width() - 1 - ltr_dismiss.right());
        EXPECT_EQ(icon.top(), ltr_icon.top());
    }
}

// A bar that its owner drops or hides while one of its buttons holds the focus (reached with
// Tab from a text field) gives the focus back to that field, not to the next button.
TEST_F(NoticeBarTest, ABarThatGoesWhileItHoldsTheFocusGivesItBack) {
    for (bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "dropped" : "hidden");
        // Built by hand instead of with show(), because the bar needs a text field before it and a
        // focusable button after it.
        root = std::make_unique<kit::Root>();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* field = new QLineEdit;
        NoticeBar value(ui_kit::ElementId("compose-after-hours"), "Nach Feierabend");
        value.child(action("compose-after-hours-accept", "Später senden"));
        // The test may delete the bar itself, and a QPointer does not dangle when that happens.
        QPointer<NoticeBarWidget> bar = value.render();
        auto* after = new kit::Button;
        after->set_label("Senden");
        layout->addWidget(field);
        layout->addWidget(bar);
        layout->addWidget(after);
        root->set_content(content);
        root->resize(600, 200);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Focus is reported for the active window, so without activation focusWidget() would not
        // name the field or the button.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        field->setFocus(Qt::OtherFocusReason);
        // Moves the focus by keyboard, so the bar gets it from the field as it would in use. The
        // assertion after it makes sure the bar really holds the focus before it goes.
        kit::testing::press(field, "tab");
        ASSERT_EQ(QApplication::focusWidget(), part("compose-after-hours-accept"));
        if (drop)
            delete bar.data();
        else
            bar->hide();
        // No events are run in between, so the focus must be back by the time the delete or hide()
        // returns.
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_FALSE(after->hasFocus());
    }
}

} // namespace
