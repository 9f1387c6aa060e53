#include <QFile>
#include <QSvgRenderer>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::icons::IconAssets;

// The kit's source as the program's source sees it: answers every path with its own bytes and
// records what it was asked.
class KitSource final : public kit::AssetSource {
public:
    std::vector<std::string> loads;
    std::vector<std::string> listing;
    bool failing = false;

    std::expected<std::optional<QByteArray>, kit::AssetError> load(std::string_view path) override {
        loads.emplace_back(path);
        if (failing)
            return std::unexpected(kit::AssetError{"kaputt"});
        return QByteArray("kit:") + QByteArray(path.data(), qsizetype(path.size()));
    }
    std::expected<std::vector<std::string>, kit::AssetError> list(std::string_view) override {
        if (failing)
            return std::unexpected(kit::AssetError{"kaputt"});
        return listing;
    }
};

QByteArray file(const std::string& name) {
    QFile f(QString::fromStdString(":/icons/tabler/" + name + ".svg"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(IconAssets, LoadServesTablerPathsAndKitRedirectsItselfAndPassesTheRestOn) {
    struct Case {
        const char* path;
        std::optional<std::string> embedded; // the icon served, thinned
        bool kit_asked;
    } cases[] = {
        {"icons/tabler/outline/mail.svg", "outline/mail", false},
        {"icons/tabler/filled/star.svg", "filled/star", false},
        {"icons/tabler/outline/nope.svg", std::nullopt, false},
        {"icons/tabler/outline/mail.png", std::nullopt, false},
        {"icons/tabler/.svg", std::nullopt, false},
        {"icons/close.svg", "outline/x", false},
        {"icons/chevrons-up-down.svg", "outline/selector", false},
        {"icons/app-logo.svg", std::nullopt, true},
        {"fonts/symbols.ttf", std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto source = std::make_shared<KitSource>();
        IconAssets assets(source);
        auto bytes = assets.load(c.path);
        ASSERT_TRUE(bytes) << c.path;
        if (c.embedded) {
            ASSERT_TRUE(*bytes) << c.path;
            QByteArray raw = file(*c.embedded);
            EXPECT_EQ(**bytes, ostrel_ui::icons::thin_stroke(raw)) << c.path;
            if (raw.contains(R"(stroke-width="2")")) {
                EXPECT_TRUE((*bytes)->contains(R"(stroke-width="1.5")")) << c.path;
                EXPECT_FALSE((*bytes)->contains(R"(stroke-width="2")")) << c.path;
            }
        } else if (c.kit_asked) {
            ASSERT_TRUE(*bytes) << c.path;
            EXPECT_EQ(**bytes, QByteArray("kit:") + c.path);
        } else {
            EXPECT_FALSE(*bytes) << c.path;
        }
        EXPECT_EQ(source->loads.size(), c.kit_asked ? 1u : 0u) << c.path;
    }
}

TEST(IconAssets, TheKitsErrorsArePassedOn) {
    auto source = std::make_shared<KitSource>();
    source->failing = true;
    IconAssets assets(source);
    auto bytes = assets.load("icons/app-logo.svg");
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().reason, "kaputt");
    auto paths = assets.list("icons/");
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error().reason, "kaputt");
}

TEST(IconAssets, OnlyTheFirstStrokeWidthOfTwoIsThinned) {
    struct Case {
        QByteArray svg;
        QByteArray thinned;
    } cases[] = {
        {R"(<svg stroke-width="2"><g stroke-width="2"/></svg>)",
         R"(<svg stroke-width="1.5"><g stroke-width="2"/></svg>)"},
        {R"(<svg stroke-width="1"/>)", R"(<svg stroke-width="1"/>)"},
        {"<svg stroke-width=\"2\">\xff</svg>", "<svg stroke-width=\"2\">\xff</svg>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel_ui::icons::thin_stroke(c.svg), c.thinned) << c.svg.constData();
    // Left alone, the bytes are not copied.
    QByteArray plain = cases[1].svg;
    EXPECT_EQ(ostrel_ui::icons::thin_stroke(plain).constData(), plain.constData());
}

TEST(IconAssets, ListAddsTheEmbeddedIconsSortedAndOnce) {
    auto source = std::make_shared<KitSource>();
    source->listing = {"icons/tabler/filled/zz.svg", "icons/tabler/filled/flag.svg"};
    IconAssets assets(source);
    auto paths = assets.list("icons/tabler/filled/");
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (std::vector<std::string>{
                          "icons/tabler/filled/circle-check.svg",
                          "icons/tabler/filled/flag.svg",
                          "icons/tabler/filled/star.svg",
                          "icons/tabler/filled/zz.svg",
                      }));
    source->listing.clear();
    auto all = assets.list("icons/tabler/");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 145u);
    EXPECT_TRUE(std::is_sorted(all->begin(), all->end()));
    EXPECT_EQ(all->front(), "icons/tabler/filled/circle-check.svg");
    EXPECT_EQ(all->back(), "icons/tabler/outline/x.svg");
}

// Every path the kit asks for and the icon drawn in its place.
const std::pair<const char*, const char*> kRedirects[] = {
    {"icons/arrow-down.svg", "outline/arrow-down"},
    {"icons/arrow-left.svg", "outline/arrow-left"},
    {"icons/arrow-right.svg", "outline/arrow-right"},
    {"icons/arrow-up.svg", "outline/arrow-up"},
    {"icons/bell.svg", "outline/bell"},
    {"icons/calendar.svg", "outline/calendar"},
    {"icons/check.svg", "outline/check"},
    {"icons/chevron-down.svg", "outline/chevron-down"},
    {"icons/chevron-left.svg", "outline/chevron-left"},
    {"icons/chevron-right.svg", "outline/chevron-right"},
    {"icons/chevron-up.svg", "outline/chevron-up"},
    {"icons/chevrons-up-down.svg", "outline/selector"},
    {"icons/circle-alert.svg", "outline/alert-circle"},
    {"icons/circle-check.svg", "outline/circle-check"},
    {"icons/circle-user.svg", "outline/user-circle"},
    {"icons/circle-x.svg", "outline/circle-x"},
    {"icons/close.svg", "outline/x"},
    {"icons/copy.svg", "outline/copy"},
    {"icons/dash.svg", "outline/minus"},
    {"icons/ellipsis.svg", "outline/dots"},
    {"icons/ellipsis-vertical.svg", "outline/dots-vertical"},
    {"icons/external-link.svg", "outline/external-link"},
    {"icons/eye.svg", "outline/eye"},
    {"icons/eye-off.svg", "outline/eye-off"},
    {"icons/file.svg", "outline/file"},
    {"icons/file-text.svg", "outline/file-text"},
    {"icons/folder.svg", "outline/folder"},
    {"icons/folder-closed.svg", "outline/folder"},
    {"icons/folder-open.svg", "outline/folder-open"},
    {"icons/globe.svg", "outline/world"},
    {"icons/inbox.svg", "outline/inbox"},
    {"icons/info.svg", "outline/info-circle"},
    {"icons/loader.svg", "outline/loader"},
    {"icons/loader-circle.svg", "outline/loader-2"},
    {"icons/lock.svg", "outline/lock"},
    {"icons/minus.svg", "outline/minus"},
    {"icons/moon.svg", "outline/moon"},
    {"icons/plus.svg", "outline/plus"},
    {"icons/redo.svg", "outline/arrow-forward-up"},
    {"icons/redo-2.svg", "outline/arrow-forward-up"},
    {"icons/refresh-cw.svg", "outline/refresh"},
    {"icons/search.svg", "outline/search"},
    {"icons/settings.svg", "outline/settings"},
    {"icons/sort-ascending.svg", "outline/sort-ascending"},
    {"icons/sort-descending.svg", "outline/sort-descending"},
    {"icons/star.svg", "outline/star"},
    {"icons/star-fill.svg", "filled/star"},
    {"icons/sun.svg", "outline/sun"},
    {"icons/triangle-alert.svg", "outline/alert-triangle"},
    {"icons/undo.svg", "outline/arrow-back-up"},
    {"icons/undo-2.svg", "outline/arrow-back-up"},
    {"icons/user.svg", "outline/user"},
};

TEST(IconAssets, EveryKitIconAndEveryAppIconLoadsAsAnSvg) {
    IconAssets assets(std::make_shared<KitSource>());
    auto loads_svg = [&](std::string_view path) {
        auto bytes = assets.load(path);
        if (!bytes || !*bytes)
            return false;
        return QSvgRenderer(**bytes).isValid();
    };
    EXPECT_EQ(std::size(kRedirects), 52u);
    for (const auto& [kit_path, name] : kRedirects) {
        auto bytes = assets.load(kit_path);
        ASSERT_TRUE(bytes && *bytes) << kit_path;
        EXPECT_EQ(**bytes, ostrel_ui::icons::thin_stroke(file(name))) << kit_path;
        EXPECT_TRUE(loads_svg(kit_path)) << kit_path;
    }
    for (int i = 0; i < ostrel_ui::icons::kAppIconCount; ++i) {
        auto icon = static_cast<AppIcon>(i);
        std::string_view path = ostrel_ui::icons::asset_str(icon);
        EXPECT_TRUE(path.starts_with("icons/tabler/")) << i;
        EXPECT_EQ(ostrel_ui::icons::path(icon), path);
        EXPECT_TRUE(loads_svg(path)) << i << " " << path;
    }
}

TEST(AppIcon, KitAndOwnIconsNameTheirFiles) {
    struct Case {
        AppIcon icon;
        const char* path;
    } cases[] = {
        {AppIcon::TextSmaller, "icons/tabler/outline/text-decrease.svg"},
        {AppIcon::CheckCircle, "icons/tabler/outline/circle-check.svg"},
        {AppIcon::Completed, "icons/tabler/outline/circle-check.svg"},
        {AppIcon::Mail, "icons/tabler/outline/mail.svg"},
        {AppIcon::StarFilled, "icons/tabler/filled/star.svg"},
        {AppIcon::Upload, "icons/tabler/outline/upload.svg"},
        {AppIcon::ClockShare, "icons/tabler/outline/clock-share.svg"},
        {AppIcon::Close, "icons/tabler/outline/x.svg"},
        {AppIcon::FlagFilled, "icons/tabler/filled/flag.svg"},
        {AppIcon::CircleCheckFilled, "icons/tabler/filled/circle-check.svg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel_ui::icons::asset_str(c.icon), c.path) << int(c.icon);
    EXPECT_EQ(int(AppIcon::CircleCheckFilled) + 1, ostrel_ui::icons::kAppIconCount);
}

TEST(AppIcon, TheBackArrowPointsTowardsTheStartEdgeAndLoads) {
    IconAssets assets(std::make_shared<KitSource>());
    const std::pair<bool, const char*> cases[] = {
        {false, "icons/tabler/outline/arrow-left.svg"},
        {true, "icons/tabler/outline/arrow-right.svg"},
    };
    for (const auto& [right_to_left, path] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ostrel_ui::icons::back_arrow(right_to_left), path);
        auto bytes = assets.load(path);
        ASSERT_TRUE(bytes && *bytes);
        EXPECT_TRUE(QSvgRenderer(**bytes).isValid());
    }
}

TEST(ResourceAssets, TheKitsOwnSourceReadsTheEmbeddedFilesAsTheyAre) {
    kit::ResourceAssets resources;
    auto mail = resources.load("icons/tabler/outline/mail.svg");
    ASSERT_TRUE(mail && *mail);
    EXPECT_EQ(**mail, file("outline/mail"));
    auto none = resources.load("icons/tabler/outline/nope.svg");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    auto directory = resources.load("icons/tabler");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().reason, "icons/tabler ist ein Verzeichnis");
    auto filled = resources.list("icons/tabler/filled/");
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->size(), 3u);
}

class DrawnIcons : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }
};

TEST_F(DrawnIcons, MailAtTwentyPixelsAndScaleTwoIsFortySquareInTheLinkColour) {
    auto& mode = ui_kit::App::current().theme_mode();
    for (auto [choice, link] : {std::pair{ui_kit::ThemeMode::Choice::Light, "#557000"},
                                std::pair{ui_kit::ThemeMode::Choice::Dark, "#b3d334"}}) {
        mode.update([choice](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
        kit::Icon icon;
        icon.set_path(ostrel_ui::icons::path(AppIcon::Mail));
        icon.set_icon_size(20);
        icon.set_color_name("link.foreground");
        QPixmap pixmap = kit::Icons::pixmap(icon.path(), 20, icon.current_color(), 2);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(40, 40));
        QImage image = pixmap.toImage();
        // The envelope's top edge runs at y = 5 of 24 units, from x = 5 to 19.
        QColor stroke = kit::testing::pixel(image, {10, 20.0 * 5 / 24});
        EXPECT_EQ(stroke.name(), link);
        EXPECT_EQ(stroke.alpha(), 255);
        for (QPointF corner :
             {QPointF(0.5, 0.5), QPointF(19.5, 0.5), QPointF(0.5, 19.5), QPointF(19.5, 19.5)})
            EXPECT_EQ(kit::testing::pixel(image, corner).alpha(), 0) << link;
    }
    mode.update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::System;
        ctx.notify();
    });
}

} // namespace
