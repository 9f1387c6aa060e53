/*
 * Checks three things about the avatar: the initials it derives from a name, the icon it shows
 * when there are none, and its neutral colours. The drawing tests grab the widget into an image
 * and compare pixels, so places given in logical pixels are multiplied by the ratio of the image.
 * Icons come from asset sources defined here; a source is installed for the whole process, so the
 * tests that install one take it out again at their end.
 */
#include <QFontInfo>
#include <QRect>
#include <gtest/gtest.h>
#include <memory>
#include <ui_kit/widgets/assets.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

// Words are split at white space, Unicode kinds included, and a whole visible character is taken
// from each end word and upper-cased. "anna maria berg" gives "AB" since the middle word is
// skipped, and a single word gives one letter, not the same one twice. A blank name gives an empty
// string, which is what brings up the icon.
TEST(Avatar, InitialsAreTheFirstCharactersOfTheFirstAndTheLastWord) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"Anna Berg", "AB"},
        {"anna maria berg", "AB"},
        {"  Anna \t Berg  ", "AB"},
        {"Anna", "A"},
        {"Anna\u00a0Berg", "AB"}, // no-break space is white space
        {"élise müller", "ÉM"},
        {"e\u0301mile zola", "E\u0301Z"}, // a combining accent stays with its letter
        {"\U0001F600 x", "\U0001F600X"},
        {"", ""},
        {" \u2003 ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w::Avatar::initials_of(QString::fromUtf8(c.name)).toStdString(), c.initials)
            << c.name;
}

// The avatar is a picture of a person: without the name, a screen reader has nothing to say.
TEST(Avatar, AssistiveTechnologyReadsTheWholeNameNotTheInitials) {
    w::Avatar avatar;
    avatar.set_name(u"  Anna Berg ");
    EXPECT_EQ(avatar.accessibleName().toStdString(), "Anna Berg");
    EXPECT_EQ(avatar.initials().toStdString(), "AB");
}

// Serves one square as every icon.
class SquareAssets final : public w::AssetSource {
public:
    std::expected<std::optional<QByteArray>, w::AssetError> load(std::string_view path) override {
        asked.emplace_back(path);
        return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                          R"(<rect width="10" height="10" fill="black"/></svg>)");
    }
    std::expected<std::vector<std::string>, w::AssetError> list(std::string_view) override {
        return std::vector<std::string>{};
    }
    std::vector<std::string> asked;
};

// The bounding box of pixels close to `color`.
QRectF ink(const QImage& image, const QColor& color) {
    // A default QRect is null and a union with it gives the other rectangle, so the first match
    // sets the box. Without a match the result is empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.alpha() > 250 && std::abs(c.red() - color.red()) < 4 &&
                std::abs(c.green() - color.green()) < 4 && std::abs(c.blue() - color.blue()) < 4)
                box |= QRect(x, y, 1, 1);
        }
    // Back to logical pixels: at ratio 2 a box of 40 by 40 at (20, 20) becomes 20 by 20 at (10,
    // 10), so one expectation serves both scales.
    double s = image.devicePixelRatio();
    return QRectF(box.x() / s, box.y() / s, box.width() / s, box.height() / s);
}

TEST(Avatar, WithoutInitialsTheIconFillsTheMiddleHalfInTheTextColour) {
    auto source = std::make_shared<SquareAssets>();
    w::install_assets(source);
    w::Avatar avatar;
    avatar.set_diameter(40);
    QColor text = w::qcolor(avatar.colors().foreground);
    for (double scale : {1.0, 2.0}) {
        QImage image = w::testing::grab(&avatar, scale);
        EXPECT_EQ(ink(image, text), QRectF(10, 10, 20, 20)) << scale;
    }
    // Once per scale drawn.
    EXPECT_EQ(source->asked, (std::vector<std::string>{"icons/user.svg", "icons/user.svg"}));
    avatar.set_name(u"Anna Berg");
    EXPECT_EQ(avatar.initials(), "AB");
    QRectF letters = ink(w::testing::grab(&avatar), text);
    EXPECT_FALSE(letters.isEmpty());
    EXPECT_LT(letters.height(), 16.5); // letters, not the square
    w::install_assets(nullptr);
}

TEST(Avatar, TheIconIsDrawnForTheRatioOfTheImageItIsGrabbedInto) {
    // A round shape: drawn at ratio 1 and scaled up, its edge pixels would be blends.
    class RoundAssets final : public w::AssetSource {
    public:
        std::expected<std::optional<QByteArray>, w::AssetError> load(std::string_view) override {
            return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                              R"(<circle cx="5" cy="5" r="4.3" fill="black"/></svg>)");
        }
        std::expected<std::vector<std::string>, w::AssetError> list(std::string_view) override {
            return std::vector<std::string>{};
        }
    };
    w::install_assets(std::make_shared<RoundAssets>());
    w::Avatar avatar;
    avatar.set_diameter(40);
    avatar.resize(40, 40);
    QColor text = w::qcolor(avatar.colors().foreground);
    // A 20 px icon at ratio 2 is 40 by 40 image pixels, hence the loops to 40. Its margin of 10 px
    // in the avatar is 20 image pixels, hence the offset in the comparison.
    auto sharp = w::Icons::render("icons/user.svg", 20, text, 2);
    ASSERT_TRUE(sharp);
    QImage grabbed = w::testing::grab(&avatar, 2);
    int covered = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Partly covered pixels are blended with the background in the grabbed image, so they
            // can't be compared with the plain text colour.
            if (sharp->pixelColor(x, y).alpha() != 255)
                continue;
            ++covered;
            ASSERT_EQ(grabbed.pixelColor(20 + x, 20 + y), text) << x << "," << y;
        }
    EXPECT_GT(covered, 0);
    w::install_assets(nullptr);
}

TEST(Avatar, TheNeutralColoursAreTheAccentAtFourteenPercentOfItsAlphaWithLinkText) {
    w::Avatar avatar;
    avatar.set_diameter(40);
    avatar.set_initials("AB");
    auto colors = avatar.colors();
    EXPECT_EQ(colors.background.hex(), "#91b50824"); // alpha 255 × 0.14 = 35.7
    EXPECT_EQ(colors.foreground.hex(), "#557000");
    // Over the window's white: outside the circle white, inside the accent at 14 %.
    QImage image = w::testing::grab(&avatar);
    // The circle has its middle at (20, 20) and a radius of 20: (3, 3) is about 24 away and so
    // outside, (6, 20) is 14 away and inside, left of the letters.
    EXPECT_EQ(w::testing::pixel(image, {3, 3}).name(), "#ffffff");
    QColor inside = w::testing::pixel(image, {6, 20});
    // Red, for one, is 255 + (145 - 255) × 0.14 = 239.6. The drawn value may be one off, as the
    // alpha was rounded to 36 of 255 first.
    ui_kit::Rgba expected = ui_kit::Rgba{255, 255, 255}.mix({0x91, 0xb5, 0x08}, 0.14);
    EXPECT_NEAR(inside.red(), expected.r, 1);
    EXPECT_NEAR(inside.green(), expected.g, 1);
    EXPECT_NEAR(inside.blue(), expected.b, 1);
}

} // namespace
