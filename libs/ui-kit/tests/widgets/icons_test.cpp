#include <gtest/gtest.h>
#include <map>
#include <ui_kit/widgets/assets.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

namespace w = ui_kit::widgets;

// A square outline 2 units wide in a 24-unit box, drawn in currentColor: at 20 px its stroke
// runs from 3.33 to 5 px in from each side; the middle and the corners stay empty.
constexpr char kSquare[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="currentColor" stroke-width="2"><path d="M5 5h14v14h-14z"/></svg>)";

class MemoryAssets final : public w::AssetSource {
public:
    std::map<std::string, QByteArray, std::less<>> files;
    std::vector<std::string> loads;
    bool failing = false;

    std::expected<std::optional<QByteArray>, w::AssetError> load(std::string_view path) override {
        loads.emplace_back(path);
        if (failing)
            return std::unexpected(w::AssetError{"kaputt"});
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    std::expected<std::vector<std::string>, w::AssetError> list(std::string_view) override {
        return std::vector<std::string>{};
    }
};

class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        source->files["icons/square.svg"] = kSquare;
        source->files["icons/broken.svg"] = "<svg";
        w::install_assets(source);
    }
    void TearDown() override { w::install_assets(nullptr); }
    std::shared_ptr<MemoryAssets> source = std::make_shared<MemoryAssets>();
};

TEST_F(Icons, RenderedAtScaleTwoIsTwiceTheDeviceSizeInTheColourWithEmptyCorners) {
    QColor colour("#557000");
    for (double scale : {1.0, 2.0}) {
        auto image = w::Icons::render("icons/square.svg", 20, colour, scale);
        ASSERT_TRUE(image) << image.error().reason;
        EXPECT_EQ(image->size(), QSize(int(20 * scale), int(20 * scale)));
        EXPECT_EQ(image->devicePixelRatio(), scale);
        QColor stroke = w::testing::pixel(*image, {10, 4.17});
        EXPECT_EQ(stroke.name(), "#557000") << scale;
        EXPECT_EQ(stroke.alpha(), 255) << scale;
        EXPECT_EQ(w::testing::pixel(*image, {10, 10}).alpha(), 0) << scale;
        EXPECT_EQ(w::testing::pixel(*image, {0, 0}).alpha(), 0) << scale;
        EXPECT_EQ(w::testing::pixel(*image, {19.5, 19.5}).alpha(), 0) << scale;
    }
}

TEST_F(Icons, FailuresAreErrorsThatNameTheAsset) {
    struct Case {
        const char* path;
        bool failing;
        const char* reason;
    } cases[] = {
        {"icons/none.svg", false, "icons/none.svg gibt es nicht"},
        {"icons/broken.svg", false, "icons/broken.svg ist kein SVG"},
        {"icons/square.svg", true, "kaputt"},
    };
    for (const auto& c : cases) {
        source->failing = c.failing;
        auto image = w::Icons::render(c.path, 16, Qt::black, 1);
        ASSERT_FALSE(image) << c.path;
        EXPECT_EQ(image.error().reason, c.reason);
        QPixmap none = w::Icons::pixmap(c.path, 16, Qt::black, 1);
        EXPECT_TRUE(none.isNull()) << c.path;
    }
}

TEST_F(Icons, PixmapsAreDrawnOncePerPathSizeColourAndScale) {
    auto first = w::Icons::pixmap("icons/square.svg", 16, Qt::black, 1);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(w::Icons::pixmap("icons/square.svg", 16, Qt::black, 1).cacheKey(), first.cacheKey());
    EXPECT_EQ(source->loads.size(), 1u);
    w::Icons::pixmap("icons/square.svg", 20, Qt::black, 1);
    w::Icons::pixmap("icons/square.svg", 16, Qt::red, 1);
    w::Icons::pixmap("icons/square.svg", 16, Qt::black, 2);
    w::Icons::pixmap("icons/broken.svg", 16, Qt::black, 1);
    w::Icons::pixmap("icons/broken.svg", 16, Qt::black, 1);
    EXPECT_EQ(source->loads.size(), 5u);
    // A new source forgets what the old one drew.
    w::install_assets(source);
    w::Icons::pixmap("icons/square.svg", 16, Qt::black, 1);
    EXPECT_EQ(source->loads.size(), 6u);
}

TEST_F(Icons, TheIconWidgetPaintsItsColourAndKeepsItsSize) {
    w::Icon icon;
    icon.set_path("icons/square.svg");
    icon.set_icon_size(20);
    icon.set_color(ui_kit::Rgba{0x12, 0x34, 0x56, 255});
    EXPECT_EQ(icon.size(), QSize(20, 20));
    for (double scale : {1.0, 2.0}) {
        QImage image = w::testing::grab(&icon, scale);
        EXPECT_EQ(w::testing::pixel(image, {10, 4.17}).name(), "#123456") << scale;
        EXPECT_NE(w::testing::pixel(image, {10, 10}).name(), "#123456") << scale;
    }
    icon.set_color(std::nullopt);
    EXPECT_EQ(icon.current_color().name(), "#16232d");
}

TEST_F(Icons, TheIconWidgetDrawsForTheRatioOfTheImageItIsGrabbedInto) {
    w::Icon icon;
    icon.set_path("icons/square.svg");
    icon.set_icon_size(20);
    QColor ink = icon.current_color();
    auto sharp = w::Icons::render("icons/square.svg", 20, ink, 2);
    ASSERT_TRUE(sharp);
    QImage grabbed = w::testing::grab(&icon, 2);
    int covered = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            if (sharp->pixelColor(x, y).alpha() != 255)
                continue;
            ++covered;
            ASSERT_EQ(grabbed.pixelColor(x, y), ink) << x << "," << y;
        }
    EXPECT_GT(covered, 0);
}

} // namespace
