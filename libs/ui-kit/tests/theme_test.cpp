#include <gtest/gtest.h>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/theme.hpp>

namespace {

using ui_kit::Appearance;
using ui_kit::Rgba;

TEST(Theme, BuiltinThemesCarryTheDefaultOfEveryName) {
    EXPECT_EQ(ui_kit::Theme::builtin(Appearance::Light).color("background").hex(), "#ffffff");
    EXPECT_EQ(ui_kit::Theme::builtin(Appearance::Dark).color("background").hex(), "#16232d");
    EXPECT_EQ(ui_kit::Theme::builtin(Appearance::Light).color("overlay").hex(), "#00000033");
    for (auto name : ui_kit::Theme::color_names())
        ui_kit::Theme::builtin(Appearance::Dark).color(name);
}

TEST(Theme, LoadedSetKeepsDefaultsForMissingNamesAndIgnoresUnknownOnes) {
    ui_kit::ThemeRegistry registry;
    auto names = registry.load_set(R"({"name":"velk","themes":[
        {"name":"velk Dunkel","mode":"dark","font.size":18,
         "colors":{"foreground":"#ABCDEF","no.such.colour":"#000000"}}]})");
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{"velk Dunkel"});
    ASSERT_TRUE(registry.set_dark("velk Dunkel"));
    const auto& dark = registry.dark();
    EXPECT_EQ(dark.color("foreground").hex(), "#abcdef");
    EXPECT_EQ(dark.color("background").hex(), "#16232d");
    EXPECT_EQ(dark.font_size(), 18);
    EXPECT_EQ(registry.light().color("background").hex(), "#ffffff");
    EXPECT_FALSE(registry.set_light("velk Hell"));
}

TEST(Theme, BaseColoursAreKitNamesWithDefaultsAndTakeASetsValue) {
    EXPECT_EQ(ui_kit::Theme::color_names().size(), 90u);
    struct Case {
        const char* name;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {"base.red", "#c50f1f", "#dc626d"},
        {"base.yellow.light", "#f2c661", "#f9e2ae"},
        {"base.cyan.light", "#58d3db", "#a6e9ed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui_kit::Theme::builtin(Appearance::Light).color(c.name).hex(), c.light);
        EXPECT_EQ(ui_kit::Theme::builtin(Appearance::Dark).color(c.name).hex(), c.dark);
    }
    ui_kit::ThemeRegistry registry;
    ASSERT_TRUE(registry.load_set(R"({"themes":[{"name":"t","mode":"dark",
        "colors":{"base.magenta":"#010203"}}]})"));
    EXPECT_EQ(registry.find("t")->color("base.magenta").hex(), "#010203");
    EXPECT_EQ(registry.find("t")->color("base.green").hex(), "#54b054");
}

TEST(Theme, BrokenSetsAreRefusedWhole) {
    const char* broken[] = {
        "[]",
        "{\"themes\":[{\"mode\":\"light\"}]}",
        "{\"themes\":[{\"name\":\"x\",\"mode\":\"dim\"}]}",
        "{\"themes\":[{\"name\":\"ok\",\"mode\":\"light\"},"
        "{\"name\":\"x\",\"mode\":\"light\",\"colors\":{\"background\":\"#fff\"}}]}",
        "{\"themes\":",
    };
    for (const char* text : broken) {
        ui_kit::ThemeRegistry registry;
        EXPECT_FALSE(registry.load_set(text).has_value()) << text;
        EXPECT_EQ(registry.find("ok"), nullptr) << text;
    }
}

TEST(Theme, ColourArithmetic) {
    auto accent = *Rgba::parse("#91b508");
    EXPECT_EQ(accent.mix(Rgba{0, 0, 0}, 0.12).hex(), "#809f07");
    EXPECT_EQ(accent.with_alpha(0x40).hex(), "#91b50840");
    EXPECT_NEAR(ui_kit::contrast(Rgba{0, 0, 0}, Rgba{255, 255, 255}), 21.0, 1e-9);
    EXPECT_FALSE(Rgba::parse("#12345"));
    EXPECT_FALSE(Rgba::parse("#gg0000"));
}

TEST(Theme, ModeEntityFollowsTheSystemOnlyWhenAskedTo) {
    auto app = ui_kit::App::for_tests();
    EXPECT_EQ(app->theme().color("background").hex(), "#ffffff");
    app->theme_mode().update([](ui_kit::ThemeMode& m, auto&) { m.system = Appearance::Dark; });
    EXPECT_EQ(app->theme().color("background").hex(), "#16232d");
    app->theme_mode().update(
        [](ui_kit::ThemeMode& m, auto&) { m.choice = ui_kit::ThemeMode::Choice::Light; });
    EXPECT_EQ(app->theme().color("background").hex(), "#ffffff");
}

TEST(ElementId, KebabCaseNamesWithIndexOrItem) {
    EXPECT_EQ(ui_kit::ElementId("split-handle", 1).str(), "split-handle-1");
    EXPECT_EQ(ui_kit::ElementId("message-row", "M42").str(), "message-row-M42");
    for (const char* bad : {"Split", "split--handle", "-a", "a-", "", "1a", "a_b"})
        EXPECT_FALSE(ui_kit::ElementId::is_kebab_case(bad)) << bad;
}

} // namespace
