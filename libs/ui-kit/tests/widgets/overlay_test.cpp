/*
 * Checks where a popup anchored to a widget lands, how it shares focus and clicks with the
 * content, when it closes or is destroyed, and what it paints. The tests build a real window
 * through one fixture, open the popup and compare rectangles in the root's coordinates, since an
 * open popup and its anchor sit in different branches of the widget tree. Theme mode is
 * application state that outlives a fixture, so the test that changes it also resets it.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// A field 40 px from the window's start with a button under it, and a popup on the field.
struct Fixture {
    // These raw pointers don't own anything. Deleting the field also destroys the overlay, after
    // which both pointers dangle.
    QLineEdit* field = nullptr;
    QPushButton* below = nullptr;
    w::Overlay* overlay = nullptr;
    QPushButton* inside = nullptr;
    w::WindowHandle window;

    explicit Fixture(Qt::LayoutDirection direction = Qt::LeftToRight) {
        // The builder lambda fills in field and below, so it has to run before the overlay is
        // constructed on field.
        window = w::open_window({"velkMail", 600, 300}, [&](w::Root& root) {
            root.setLayoutDirection(direction);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(40, 10, 40, 10);
            // With no spacing the button starts right under the field, so a popup placed there has
            // to overlap it.
            layout->setSpacing(0);
            field = new QLineEdit;
            field->setFixedWidth(200);
            below = new QPushButton("Unten");
            below->setFixedSize(200, 200);
            layout->addWidget(field, 0, Qt::AlignLeading);
            layout->addWidget(below, 0, Qt::AlignLeading);
            layout->addStretch();
            return box;
        });
        overlay = new w::Overlay(field);
        overlay->set_gap(4);
        // Wider than the 200 px field, so start alignment shows: left edges match in
        // left-to-right, right edges in right-to-left.
        overlay->set_min_width(280);
        inside = new QPushButton("Eintrag");
        inside->setFocusPolicy(Qt::NoFocus);
        inside->setFixedHeight(28);
        overlay->column()->addWidget(inside);
        QApplication::setActiveWindow(window.window());
        // A widget has keyboard focus only in the active window, so activation comes before
        // setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        field->setFocus();
    }
    ~Fixture() { window.window()->close(); }

    w::Root& root() { return window.window()->root(); }
    // mapTo needs the root to be an ancestor of the widget, so the overlay can be measured here
    // only while it is parented under the root.
    QRect in_root(QWidget* widget) {
        return {widget->mapTo(&root(), QPoint(0, 0)), widget->size()};
    }
};

TEST(Overlay, OpensInTheOverlayLayerUnderTheAnchorsStartAndTheContentKeepsItsPlaces) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(direction);
        QRect field = f.in_root(f.field);
        QRect below = f.in_root(f.below);
        f.overlay->open();
        ASSERT_TRUE(f.overlay->isVisible());
        EXPECT_EQ(f.overlay->parentWidget(), f.root().overlay_layer());
        QRect popup = f.in_root(f.overlay);
        // QRect::bottom() is the last row inside the rectangle, so 1 reaches the first row below
        // the field and 4 is the gap.
        EXPECT_EQ(popup.top(), field.bottom() + 1 + 4);
        EXPECT_EQ(popup.width(), 280);
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(popup.left(), field.left());
        else
            EXPECT_EQ(popup.right(), field.right());
        EXPECT_EQ(f.in_root(f.field), field);
        EXPECT_EQ(f.in_root(f.below), below);
        EXPECT_TRUE(popup.intersects(below));
    }
}

TEST(Overlay, APressOnThePopupKeepsTheFocusAndThePointerReachesTheContentBesideIt) {
    Fixture f;
    f.overlay->open();
    int inside = 0, below = 0;
    QObject::connect(f.inside, &QPushButton::clicked, [&] { ++inside; });
    QObject::connect(f.below, &QPushButton::clicked, [&] { ++below; });
    QPoint on_popup = f.inside->mapTo(&f.root(), f.inside->rect().center());
    // Inside the button but below the popup, which covers only the button's upper part.
    QPoint beside = f.below->mapTo(&f.root(), QPoint(f.below->width() - 20, 100));
    ASSERT_FALSE(f.in_root(f.overlay).contains(beside));
    auto click = [&](QPoint at) {
        // childAt picks the topmost widget at the point, as a real pointer would. A layer that
        // swallowed input beside the popup would become the target and leave the counter at 0.
        QWidget* target = f.root().childAt(at);
        // A failed assertion leaves only this lambda; the counter checks after each call still
        // run.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&f.root(), at));
    };
    click(on_popup);
    EXPECT_EQ(inside, 1);
    EXPECT_TRUE(f.field->hasFocus());
    click(beside);
    EXPECT_EQ(below, 1);
}

TEST(Overlay, FollowsItsAnchorClosesWhenTheAnchorHidesAndDiesWithIt) {
    Fixture f;
    f.overlay->open();
    f.window.window()->resize(300, 300);
    // The root takes its new width through event processing, so the test waits before measuring.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.root().width() == 300; }));
    QRect field = f.in_root(f.field);
    // At the field's start, x = 40, a 280 px popup would end at 320, so it shifts to 300 - 280 =
    // 20.
    EXPECT_EQ(f.in_root(f.overlay).top(), field.bottom() + 5);
    EXPECT_EQ(f.in_root(f.overlay).left(), 20) << "kept inside the 300 px window";

    f.field->parentWidget()->layout()->setContentsMargins(10, 50, 10, 10);
    // Applies the new margins at once, so the popup must have followed without a pass through the
    // event loop.
    f.field->parentWidget()->layout()->activate();
    EXPECT_EQ(f.in_root(f.overlay).top(), f.in_root(f.field).bottom() + 5);

    f.field->hide();
    EXPECT_FALSE(f.overlay->is_open());
    EXPECT_FALSE(f.root().overlay_layer()->isVisible());
    // QPointer turns null when its object is destroyed, which makes the deletion observable.
    QPointer<w::Overlay> overlay = f.overlay;
    delete f.field;
    EXPECT_TRUE(overlay.isNull());

    // An anchor that goes while its popup is open takes the popup out of the layer.
    auto* other = new QLineEdit(f.below->parentWidget());
    auto* open = new w::Overlay(other);
    // This popup has no content, so the minimum gives it a size.
    open->setMinimumSize(100, 20);
    open->open();
    ASSERT_TRUE(f.root().overlay_layer()->isVisible());
    overlay = open;
    delete other;
    EXPECT_TRUE(overlay.isNull());
    EXPECT_FALSE(f.root().overlay_layer()->isVisible());
}

// Low in the window the popup opens above its anchor, unless it fits on neither side.
TEST(Overlay, OpensAboveTheAnchorWhenOnlyThereTheWindowHasRoomForIt) {
    Fixture f;
    // A hidden widget takes no room in the layout, so the 200 px button doesn't get in the way of
    // a 250 px top margin.
    f.below->hide();
    QLayout* layout = f.field->parentWidget()->layout();
    auto field_at_top = [&](int top) {
        layout->setContentsMargins(40, top, 40, 10);
        layout->activate();
        return f.in_root(f.field);
    };
    ASSERT_EQ(f.root().height(), 300);
    QRect field = field_at_top(250);
    f.overlay->open();
    const int height = f.overlay->height();
    ASSERT_GT(field.bottom() + 5 + height, 300);
    // The mirrored gap: with the field's top at 250 the popup's last row is 245, leaving rows 246
    // to 249 free.
    EXPECT_EQ(f.in_root(f.overlay).bottom(), field.top() - 1 - 4);
    EXPECT_EQ(f.in_root(f.overlay).left(), field.left());

    field = field_at_top(10);
    EXPECT_EQ(f.in_root(f.overlay).top(), field.bottom() + 5) << "room below again";

    // Too tall for either side: below, where the content starts.
    f.inside->setFixedHeight(200);
    field = field_at_top(120);
    // Above, only 120 - 4 = 116 px are free for a popup holding a 200 px button.
    ASSERT_LT(field.top() - 4 - f.overlay->height(), 0);
    EXPECT_EQ(f.in_root(f.overlay).top(), field.bottom() + 5);
}

TEST(Overlay, WideContentMakesItNoWiderThanTheWindowAndTheMinimumStillHolds) {
    Fixture f;
    f.inside->setText(QString(200, QChar('x')));
    f.overlay->open();
    EXPECT_EQ(f.overlay->width(), 600);
    // At full window width there is no room left for the 40 px offset of the field.
    EXPECT_EQ(f.in_root(f.overlay).left(), 0);
    // An explicit minimum beats the cap at the window's width.
    f.overlay->set_min_width(700);
    EXPECT_EQ(f.overlay->width(), 700);
}

TEST(Overlay, PaintsThePopoverColoursWithTheBorderInside) {
    struct Case {
        ui_kit::ThemeMode::Choice mode;
        double scale;
    };
    for (auto c :
         {Case{ui_kit::ThemeMode::Choice::Light, 1}, Case{ui_kit::ThemeMode::Choice::Dark, 2}}) {
        set_mode(c.mode);
        Fixture f;
        // Keeps the button from covering the background at the sampled point, the middle of a 280
        // by 60 popup.
        f.inside->hide();
        f.overlay->setMinimumHeight(60);
        f.overlay->open();
        const auto& theme = ui_kit::App::current().theme();
        QImage image = w::testing::grab(f.overlay, c.scale);
        EXPECT_EQ(w::testing::pixel(image, {140, 30}).name(),
                  w::qcolor(theme.color("popover.background")).name());
        // Half a unit below the top edge, so the border must lie within the popup's own bounds.
        EXPECT_EQ(w::testing::pixel(image, {140, 0.5}).name(),
                  w::qcolor(theme.color("border")).name());
        EXPECT_EQ(image.width(), int(280 * c.scale));
    }
    // Reached even when a check above fails, because EXPECT doesn't leave the test; an ASSERT in
    // the loop could skip this reset.
    set_mode(ui_kit::ThemeMode::Choice::System);
}

} // namespace
