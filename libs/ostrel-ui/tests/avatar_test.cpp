#include <QColor>
#include <QFontInfo>
#include <QVBoxLayout>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_ui/avatar/initials_avatar.hpp>
#include <ostrel_ui/avatar/person_avatar.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;
using ostrel_ui::initials_avatar::InitialsAvatar;
using ostrel_ui::person_avatar::PersonAvatar;
using Choice = ui_kit::ThemeMode::Choice;

void set_mode(Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

class Avatars : public ::testing::Test {
protected:
    void TearDown() override { set_mode(Choice::System); }
};

TEST(PersonAvatarSeed, IsTrimmedLowerCasedAndHashedWithFnv1aIntoOneOfTenHues) {
    EXPECT_EQ(ostrel_ui::person_avatar::fnv1a("abc"), 0x1A47E90Bu);
    EXPECT_EQ(ostrel_ui::person_avatar::fnv1a(""), 2166136261u);
    struct Case {
        const char* seed;
        std::optional<int> hue;
    };
    const Case cases[] = {
        {"abc", 262},         // 440920331 % 10 = 1
        {" ABC ", 262},       // case and white space at the ends do not count
        {"\u3000abc\n", 262}, // nor Unicode white space
        {"ÄBC", ostrel_ui::person_avatar::hue_of("äbc")},
        {"a bc", ostrel_ui::person_avatar::kHues[ostrel_ui::person_avatar::fnv1a("a bc") % 10]},
        {"", std::nullopt},
        {" \t\u00a0 ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ostrel_ui::person_avatar::hue_of(c.seed), c.hue) << c.seed;
}

// A 72 px badge on a window's root, whose background is the parent's colour.
struct Badge {
    w::Root root;
    QWidget* avatar;
    explicit Badge(QWidget* avatar_widget) : avatar(avatar_widget) {
        root.resize(100, 100);
        avatar->setParent(&root);
        avatar->move(14, 14);
    }
    QColor at(QPointF point, double scale) {
        return w::testing::pixel(w::testing::grab(&root, scale), point + avatar->pos());
    }
};

void expect_near(const QColor& actual, const QColor& expected, const std::string& what) {
    EXPECT_NEAR(actual.red(), expected.red(), 1) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 1) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 1) << what;
}

TEST_F(Avatars, APersonsBadgeIsFilledWithItsHueInsideTheCircleAndLeavesTheParentOutside) {
    struct Case {
        Choice mode;
        QColor inside;
        const char* parent;
    };
    const Case cases[] = {
        {Choice::Light, QColor::fromHslF(262 / 360.0f, 0.60f, 0.91f), "#ffffff"},
        {Choice::Dark, QColor::fromHslF(262 / 360.0f, 0.35f, 0.24f), "#16232d"},
    };
    for (const Case& c : cases) {
        set_mode(c.mode);
        for (const char* seed : {"abc", " ABC "}) {
            Badge badge(PersonAvatar("").with_seed(seed).with_size(72).render());
            for (double scale : {1.0, 2.0}) {
                std::string what = std::string(seed) + " at " + std::to_string(scale);
                // Inside, away from the icon's strokes; outside, a corner of the square.
                expect_near(badge.at({36, 8}, scale), c.inside, what);
                expect_near(badge.at({12, 36}, scale), c.inside, what);
                expect_near(badge.at({60, 36}, scale), c.inside, what);
                EXPECT_EQ(badge.at({2, 2}, scale).name(), c.parent) << what;
                EXPECT_EQ(badge.at({70, 70}, scale).name(), c.parent) << what;
            }
        }
    }
}

TEST_F(Avatars, TheTextColourFollowsTheHueAndTheModeAndABlankSeedIsNeutral) {
    using ostrel_ui::person_avatar::colors_of;
    for (Choice mode : {Choice::Light, Choice::Dark}) {
        set_mode(mode);
        const ui_kit::Theme& theme = ui_kit::App::current().theme();
        bool dark = mode == Choice::Dark;
        auto abc = colors_of("abc", theme);
        QColor text = QColor::fromHslF(262 / 360.0f, dark ? 0.75f : 0.65f, dark ? 0.86f : 0.27f);
        expect_near(w::qcolor(abc.foreground), text, "text");
        EXPECT_EQ(colors_of(" ABC ", theme), abc);
        auto neutral = w::Avatar::neutral_colors(theme);
        EXPECT_EQ(colors_of("", theme), neutral);
        EXPECT_EQ(colors_of("  \t ", theme), neutral);
        EXPECT_EQ(neutral.foreground, theme.color("link.foreground"));
        EXPECT_EQ(neutral.background,
                  theme.color("primary.background").with_alpha(36)); // 255 × 0.14 = 35.7
        // The initials avatar is always neutral, whatever the person.
        auto initials = InitialsAvatar("AB", 32).render();
        EXPECT_EQ(initials->colors(), neutral);
        delete initials;
    }
}

TEST_F(Avatars, TheFontIsFourTenthsOfTheDiameterButNotBelowTwelvePixelsAndSemibold) {
    struct Case {
        float size;
        double pixels;
    };
    for (Case c : {Case{24, 12}, Case{30, 12}, Case{32, 12.8}, Case{72, 28.8}}) {
        std::unique_ptr<QWidget> person(PersonAvatar("AB").with_size(c.size).render());
        std::unique_ptr<QWidget> initials(InitialsAvatar("AB", c.size).render());
        for (QWidget* widget : {person.get(), initials.get()}) {
            auto* avatar = static_cast<w::Avatar*>(widget);
            QFont font = avatar->initials_font();
            EXPECT_NEAR(font.pointSizeF() * avatar->logicalDpiY() / 72.0, c.pixels, 1e-9) << c.size;
            EXPECT_EQ(font.weight(), QFont::DemiBold);
            EXPECT_EQ(avatar->size(), QSize(int(c.size), int(c.size)));
        }
    }
}

// The bounding box of the pixels drawn in `color`, in logical pixels.
QRectF ink(const QImage& image, const QColor& color) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 8 && std::abs(c.green() - color.green()) < 8 &&
                std::abs(c.blue() - color.blue()) < 8)
                box |= QRect(x, y, 1, 1);
        }
    double s = image.devicePixelRatio();
    return QRectF(box.x() / s, box.y() / s, box.width() / s, box.height() / s);
}

TEST_F(Avatars, WithoutInitialsTheUserIconIsHalfTheDiameterAndCentred) {
    std::unique_ptr<w::Avatar> person(PersonAvatar("").with_seed("abc").with_size(72).render());
    std::unique_ptr<w::Avatar> initials(InitialsAvatar("", 72).render());
    for (w::Avatar* avatar : {person.get(), initials.get()}) {
        QColor text = w::qcolor(avatar->colors().foreground);
        for (double scale : {1.0, 2.0}) {
            // The user icon's strokes span x 6–18 and y 3–21 of its 24-unit square: a 36 px
            // square at (18, 18) puts them at x 27–45 and y 22.5–49.5, give or take the stroke.
            QRectF box = ink(w::testing::grab(avatar, scale), text);
            EXPECT_NEAR(box.left(), 27, 2.5) << scale;
            EXPECT_NEAR(box.right(), 45, 2.5) << scale;
            EXPECT_NEAR(box.top(), 22.5, 2.5) << scale;
            EXPECT_NEAR(box.bottom(), 49.5, 2.5) << scale;
        }
    }
}

TEST_F(Avatars, InitialsAreShownAsGivenAndApplyKeepsTheWidget) {
    auto* avatar = PersonAvatar("ab ").with_seed("abc").render();
    EXPECT_EQ(avatar->initials(), "ab ");
    avatar->apply(PersonAvatar("Zx").with_seed("Jo").with_size(48));
    EXPECT_EQ(avatar->initials(), "Zx");
    EXPECT_EQ(avatar->size(), QSize(48, 48));
    EXPECT_EQ(avatar->colors(),
              ostrel_ui::person_avatar::colors_of("Jo", ui_kit::App::current().theme()));
    QColor text = w::qcolor(avatar->colors().foreground);
    EXPECT_FALSE(ink(w::testing::grab(avatar), text).isEmpty());
    delete avatar;
}

} // namespace
