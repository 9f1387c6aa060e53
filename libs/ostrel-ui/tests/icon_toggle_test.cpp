#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_ui/icon_toggle/icon_toggle.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using ostrel_ui::icon_toggle::IconToggle;
using ostrel_ui::icon_toggle::IconToggleWidget;
using ostrel_ui::icons::AppIcon;
using Choice = ui_kit::ThemeMode::Choice;

void set_mode(Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// The done mark of a task row, recording what it asks for.
struct DoneMark {
    std::vector<bool> asked;

    IconToggle value(bool on, bool disabled = false, bool with_handler = true) {
        IconToggle toggle{.id = ui_kit::ElementId("task-done", "t7"),
                          .size = 32,
                          .icon_size = 20,
                          .icon_off = AppIcon::Circle,
                          .icon_on = AppIcon::CircleCheck,
                          .on = on,
                          .disabled = disabled};
        toggle.tooltip = "Erledigt";
        if (with_handler)
            toggle.on_toggle = [this](bool state) { asked.push_back(state); };
        return toggle;
    }
};

class IconToggleTest : public ::testing::Test {
protected:
    void TearDown() override { set_mode(Choice::System); }
};

TEST_F(IconToggleTest, AClickAsksForTheNegationOfTheStateItWasGivenAndChangesNothingItself) {
    DoneMark mark;
    std::unique_ptr<IconToggleWidget> toggle(mark.value(false).render());
    toggle->show();
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    QTest::mouseClick(toggle->button(), Qt::LeftButton); // before the owner renders again
    EXPECT_EQ(mark.asked, (std::vector<bool>{true, true}));
    EXPECT_EQ(toggle->button()->icon_path(), "icons/tabler/outline/circle.svg");
    EXPECT_FALSE(toggle->button()->isChecked());

    toggle->apply(mark.value(true));
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    EXPECT_EQ(mark.asked.back(), false);
    EXPECT_EQ(toggle->button()->icon_path(), "icons/tabler/outline/circle-check.svg");
    EXPECT_TRUE(toggle->button()->isChecked());
}

TEST_F(IconToggleTest, DisabledOrWithoutAHandlerAClickCallsNothing) {
    struct Case {
        const char* what;
        bool disabled;
        bool handler;
    };
    for (Case c : {Case{"disabled", true, true}, Case{"no handler", false, false},
                   Case{"disabled, no handler", true, false}}) {
        DoneMark mark;
        std::unique_ptr<IconToggleWidget> toggle(mark.value(false, c.disabled, c.handler).render());
        toggle->show();
        QTest::mouseClick(toggle->button(), Qt::LeftButton);
        QTest::keyClick(toggle->button(), Qt::Key_Space);
        EXPECT_TRUE(mark.asked.empty()) << c.what;
        EXPECT_EQ(toggle->button()->isEnabled(), !c.disabled) << c.what;
        EXPECT_FALSE(toggle->button()->isChecked()) << c.what;
    }
}

TEST_F(IconToggleTest, IsAGhostButtonOfExactlyItsSizeWithTheIconAtItsSizeAndTheTooltip) {
    DoneMark mark;
    w::Root root;
    root.resize(100, 100);
    IconToggleWidget* toggle = mark.value(false).render(&root);
    w::Button* button = toggle->button();
    EXPECT_EQ(w::testing::find(&root, ui_kit::ElementId("task-done", "t7")), button);
    EXPECT_EQ(button->variant(), w::ButtonVariant::Ghost);
    EXPECT_EQ(toggle->size(), QSize(32, 32));
    EXPECT_EQ(button->size(), QSize(32, 32));
    EXPECT_EQ(toggle->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(toggle->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button->icon_size(), 20);
    EXPECT_EQ(button->toolTip(), "Erledigt");
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a11y, nullptr);
    // A two-state control: read as a check box with its state.
    EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Erledigt");
    EXPECT_FALSE(a11y->state().checked);
    toggle->apply(mark.value(true));
    EXPECT_TRUE(a11y->state().checked);
}

// How many opaque pixels of `image` are within 3 of `color` in every channel.
int pixels_of(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 250 && std::abs(c.red() - color.red()) <= 3 &&
                std::abs(c.green() - color.green()) <= 3 && std::abs(c.blue() - color.blue()) <= 3)
                ++n;
        }
    return n;
}

// The button at scale 2 on nothing, so that only the icon is opaque.
QImage icon_alone(QWidget* button) {
    QImage image(button->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    button->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST_F(IconToggleTest, OnTheIconIsInItsColourOrTheLinkColourAndOffAlwaysMuted) {
    const ui_kit::Rgba star{0xe8, 0xa3, 0x17};
    struct Case {
        Choice mode;
        bool on;
        std::optional<ui_kit::Rgba> on_color;
        const char* drawn;
    };
    const Case cases[] = {
        {Choice::Light, true, std::nullopt, "#557000"},
        {Choice::Dark, true, std::nullopt, "#b3d334"},
        {Choice::Light, true, star, "#e8a317"},
        {Choice::Light, false, star, "#566775"},
        {Choice::Light, false, std::nullopt, "#566775"},
        {Choice::Dark, false, star, "#9fb0bc"},
    };
    for (const Case& c : cases) {
        set_mode(c.mode);
        DoneMark mark;
        IconToggle value = mark.value(c.on);
        value.on_color = c.on_color;
        std::unique_ptr<IconToggleWidget> toggle(value.render());
        std::string what = std::string(c.drawn) + (c.on ? " on" : " off");
        EXPECT_EQ(toggle->icon_color().hex(), c.drawn) << what;
        QImage image = icon_alone(toggle->button());
        EXPECT_GT(pixels_of(image, QColor(c.drawn)), 20) << what;
        for (const char* other : {"#557000", "#b3d334", "#e8a317", "#566775", "#9fb0bc"}) {
            if (std::string(other) == c.drawn)
                continue;
            EXPECT_EQ(pixels_of(image, QColor(other)), 0) << what << " shows " << other;
        }
    }
}

TEST_F(IconToggleTest, AToggleOnScreenTakesTheNewModesLinkColour) {
    DoneMark mark;
    std::unique_ptr<IconToggleWidget> toggle(mark.value(true).render());
    EXPECT_EQ(toggle->icon_color().hex(), "#557000");
    set_mode(Choice::Dark);
    EXPECT_EQ(toggle->icon_color().hex(), "#b3d334");
    EXPECT_GT(pixels_of(icon_alone(toggle->button()), QColor("#b3d334")), 20);
}

} // namespace
