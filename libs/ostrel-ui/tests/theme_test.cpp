#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace theme = ostrel_ui::theme;
using ui_kit::Appearance;
using ui_kit::Rgba;

Rgba rgba(const char* hex) {
    return *Rgba::parse(hex);
}

struct KeyValues {
    const char* key;
    const char* light;
    const char* dark;
};

// Every colour of the two themes as the program shows it, in document order.
constexpr KeyValues kColors[] = {
    {"accent.background", "#e9eef2", "#1b2731"},
    {"accent.foreground", "#16232d", "#eef3f6"},
    {"accordion.background", "#ffffff", "#292929"},
    {"background", "#ffffff", "#16232d"},
    {"border", "#d9e1e7", "#2b3a47"},
    {"group_box.background", "#fafafa", "#2e2e2e"},
    {"group_box.foreground", "#242424", "#ffffff"},
    {"caret", "#16232d", "#eef3f6"},
    {"danger.background", "#c62828", "#ff8a80"},
    {"danger.foreground", "#ffffff", "#1a0705"},
    {"drag_border", "#557000", "#b3d334"},
    {"drop_target.background", "#91b50840", "#91b50840"},
    {"foreground", "#16232d", "#eef3f6"},
    {"info.background", "#038387", "#58d3db"},
    {"info.foreground", "#ffffff", "#141414"},
    {"input.border", "#808a94", "#6b7f8f"},
    {"link.foreground", "#557000", "#b3d334"},
    {"link.active.foreground", "#557000", "#b3d334"},
    {"link.hover.foreground", "#557000", "#b3d334"},
    {"list.background", "#ffffff", "#16232d"},
    {"list.active.background", "#eef5d6", "#24330f"},
    {"list.active.border", "#91b508", "#91b508"},
    {"list.even.background", "#fafafa", "#242424"},
    {"list.head.background", "#e9eef2", "#1b2731"},
    {"list.hover.background", "#e9eef2", "#22313d"},
    {"muted.background", "#e9eef2", "#1b2731"},
    {"muted.foreground", "#566775", "#9fb0bc"},
    {"popover.background", "#ffffff", "#16232d"},
    {"popover.foreground", "#16232d", "#eef3f6"},
    {"primary.background", "#91b508", "#91b508"},
    {"primary.active.background", "#80a007", "#80a007"},
    {"primary.foreground", "#16232d", "#0e1a22"},
    {"primary.hover.background", "#a2c41e", "#a2c41e"},
    {"progress_bar.background", "#91b508", "#91b508"},
    {"ring", "#557000", "#b3d334"},
    {"scrollbar.background", "#00000000", "#00000000"},
    {"scrollbar.thumb.background", "#8a8a8acc", "#8a8a8a99"},
    {"scrollbar.thumb.hover.background", "#616161", "#adadad"},
    {"secondary.background", "#e9eef2", "#1b2731"},
    {"secondary.active.background", "#e0e0e0", "#525252"},
    {"secondary.foreground", "#16232d", "#eef3f6"},
    {"secondary.hover.background", "#e9eef2", "#22313d"},
    {"selection.background", "#eef5d6", "#24330f"},
    {"sidebar.background", "#22313d", "#0b151c"},
    {"sidebar.accent.background", "#364933", "#233218"},
    {"sidebar.accent.foreground", "#ffffff", "#ffffff"},
    {"sidebar.border", "#22313d", "#0b151c"},
    {"sidebar.foreground", "#ffffff", "#ffffff"},
    {"sidebar.primary.background", "#91b508", "#91b508"},
    {"sidebar.primary.foreground", "#16232d", "#0e1a22"},
    {"skeleton.background", "#ebebeb", "#3d3d3d"},
    {"slider.bar.background", "#91b508", "#91b508"},
    {"slider.thumb.background", "#ffffff", "#ffffff"},
    {"success.background", "#15803d", "#4ade80"},
    {"success.foreground", "#ffffff", "#0e1a22"},
    {"switch.background", "#bdbdbd", "#616161"},
    {"tab.background", "#00000000", "#00000000"},
    {"tab.active.background", "#ffffff", "#474747"},
    {"tab.active.foreground", "#242424", "#ffffff"},
    {"tab_bar.background", "#f0f0f0", "#1f1f1f"},
    {"tab_bar.segmented.background", "#f0f0f0", "#1f1f1f"},
    {"tab.foreground", "#424242", "#d6d6d6"},
    {"table.background", "#ffffff", "#1f1f1f"},
    {"table.active.background", "#eef5d6", "#24330f"},
    {"table.active.border", "#91b508", "#91b508"},
    {"table.even.background", "#fafafa", "#242424"},
    {"table.head.background", "#e9eef2", "#1b2731"},
    {"table.head.foreground", "#566775", "#9fb0bc"},
    {"table.hover.background", "#e9eef2", "#22313d"},
    {"table.row.border", "#d9e1e7", "#2b3a47"},
    {"title_bar.background", "#22313d", "#0b151c"},
    {"title_bar.border", "#22313d", "#0b151c"},
    {"status_bar.background", "#f0f0f0", "#1f1f1f"},
    {"status_bar.border", "#e0e0e0", "#333333"},
    {"warning.background", "#9f6107", "#facc15"},
    {"warning.foreground", "#ffffff", "#0e1a22"},
    {"overlay", "#00000033", "#00000080"},
    {"window.border", "#808a94", "#6b7f8f"},
    {"base.red", "#c50f1f", "#dc626d"},
    {"base.red.light", "#dc626d", "#e37d80"},
    {"base.green", "#107c10", "#54b054"},
    {"base.green.light", "#54b054", "#9fd89f"},
    {"base.blue", "#0f6cbd", "#479ef5"},
    {"base.blue.light", "#479ef5", "#96c6fa"},
    {"base.yellow", "#eaa300", "#f2c661"},
    {"base.yellow.light", "#f2c661", "#f9e2ae"},
    {"base.magenta", "#881798", "#c182d1"},
    {"base.magenta.light", "#c182d1", "#dcb7e5"},
    {"base.cyan", "#038387", "#58d3db"},
    {"base.cyan.light", "#58d3db", "#a6e9ed"},
};

TEST(ThemeAccent, LightAccentTextDarkensInFourStepsUntilItReadsOnWhite) {
    struct Step {
        const char* color;
        float ratio;
    };
    // The first step rounds 130.5 up to 131 (0x83).
    const Step steps[] = {
        {"#91b508", 2.38f}, {"#83a307", 2.91f}, {"#769306", 3.53f},
        {"#6a8405", 4.27f}, {"#5f7705", 5.09f},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_NEAR(theme::contrast_ratio(rgba(steps[i].color), rgba("#ffffff")), steps[i].ratio,
                    0.005f)
            << steps[i].color;
        if (i > 0) {
            EXPECT_EQ(theme::mix_toward(rgba(steps[i - 1].color), rgba("#000000"), 0.1f).hex(),
                      steps[i].color);
        }
    }
    auto text = theme::readable_accent(theme::kAccent, rgba("#ffffff"), rgba("#000000"));
    EXPECT_EQ(text.color.hex(), "#5f7705");
    EXPECT_EQ(text.steps, 4);
}

TEST(ThemeAccent, FiveColoursOfEachMode) {
    struct Case {
        Appearance mode;
        const char* text;
        const char* hover;
        const char* active;
    };
    // The dark background already gives the accent a ratio of about 6.72: no step is taken.
    const Case cases[] = {
        {Appearance::Light, "#5f7705", "#809f07", "#6e8a06"},
        {Appearance::Dark, "#91b508", "#9ebe26", "#abc743"},
    };
    for (const auto& c : cases) {
        auto colors = theme::accent_colors(c.mode);
        EXPECT_EQ(colors.accent.hex(), "#91b508");
        EXPECT_EQ(colors.text.hex(), c.text);
        EXPECT_EQ(colors.foreground.hex(), "#141414");
        EXPECT_EQ(colors.hover.hex(), c.hover);
        EXPECT_EQ(colors.active.hex(), c.active);
    }
    EXPECT_NEAR(theme::contrast_ratio(theme::kAccent, rgba("#16232d")), 6.72f, 0.005f);
}

TEST(ThemeAccent, AColourThatCannotBecomeReadableStopsAfterTwentySteps) {
    struct Case {
        const char* start;
        const char* background;
        const char* target;
    };
    // Toward the background's own colour the contrast only falls.
    const Case cases[] = {
        {"#202020", "#000000", "#000000"},
        {"#f0f0f0", "#ffffff", "#ffffff"},
    };
    for (const auto& c : cases) {
        auto text = theme::readable_accent(rgba(c.start), rgba(c.background), rgba(c.target));
        EXPECT_EQ(text.steps, 20) << c.start;
        Rgba expected = rgba(c.start);
        for (int i = 0; i < 20; ++i)
            expected = theme::mix_toward(expected, rgba(c.target), 0.1f);
        EXPECT_EQ(text.color, expected) << c.start;
    }
    EXPECT_EQ(theme::mix_toward(rgba("#fe01ff"), rgba("#ffffff"), 1.0f).hex(), "#ffffff");
    EXPECT_EQ(theme::mix_toward(rgba("#fe01ff"), rgba("#000000"), 1.0f).hex(), "#000000");
}

TEST(ThemeAccent, PlaceholdersBecomeSixDigitColours) {
    auto colors = theme::accent_colors(Appearance::Light);
    EXPECT_EQ(theme::fill_placeholders(
                  R"({"a":"{{accent}}40","b":"{{accent_text}}","c":"{{accent_fg}}",)"
                  R"("d":"{{accent_hover}}","e":"{{accent_active}}","f":"{{accent}}"})",
                  colors),
              R"({"a":"#91b50840","b":"#5f7705","c":"#141414",)"
              R"("d":"#809f07","e":"#6e8a06","f":"#91b508"})");
}

TEST(Themes, TheDocumentsNameTheNinetyKeysInOneOrder) {
    for (const theme::ThemeJson* document : {&theme::light_document(), &theme::dark_document()}) {
        auto doc = nlohmann::ordered_json::parse(document->text);
        ASSERT_EQ(doc["themes"].size(), 1u);
        std::vector<std::string> keys;
        for (const auto& [key, value] : doc["themes"][0]["colors"].items())
            keys.push_back(key);
        ASSERT_EQ(keys.size(), std::size(kColors));
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i], kColors[i].key) << i;
    }
}

TEST(Themes, InstalledThemesGiveEveryKeyItsValueAndFollowTheMode) {
    auto& app = ui_kit::App::current();
    theme::install_themes(app);
    const ui_kit::Theme* light = app.themes().find("velk Hell");
    const ui_kit::Theme* dark = app.themes().find("velk Dunkel");
    ASSERT_NE(light, nullptr);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(&app.themes().light(), light);
    EXPECT_EQ(&app.themes().dark(), dark);
    EXPECT_EQ(light->appearance(), Appearance::Light);
    EXPECT_EQ(dark->appearance(), Appearance::Dark);
    EXPECT_EQ(light->font_size(), 16);
    EXPECT_EQ(dark->radius(), 10);
    EXPECT_EQ(dark->radius_lg(), 14);
    for (const auto& c : kColors) {
        EXPECT_EQ(light->color(c.key).hex(), c.light) << c.key;
        EXPECT_EQ(dark->color(c.key).hex(), c.dark) << c.key;
    }

    using Choice = ui_kit::ThemeMode::Choice;
    auto set = [&](Choice choice, Appearance system) {
        app.theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            m.system = system;
            ctx.notify();
        });
    };
    set(Choice::Dark, Appearance::Light);
    EXPECT_EQ(app.theme().name(), "velk Dunkel");
    set(Choice::System, Appearance::Light);
    EXPECT_EQ(app.theme().name(), "velk Hell");
    set(Choice::System, Appearance::Dark);
    EXPECT_EQ(app.theme().name(), "velk Dunkel");
    set(Choice::Light, Appearance::Dark);
    EXPECT_EQ(app.theme().name(), "velk Hell");
    set(Choice::System, Appearance::Light);
}

TEST(ThemesDeathTest, ABrokenDocumentOrAMissingThemeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const theme::ThemeJson broken{Appearance::Light, R"({"themes":[{"name":"velk Hell",)"};
    EXPECT_DEATH(theme::install_themes(ui_kit::App::current(), broken, theme::dark_document()),
                 "velk-Theme ist gültiges JSON: ");
    const theme::ThemeJson renamed{
        Appearance::Dark, R"({"name":"velk","themes":[{"name":"velk Nacht","mode":"dark"}]})"};
    EXPECT_DEATH(theme::install_themes(ui_kit::App::current(), theme::light_document(), renamed),
                 "velk-Theme ist registriert");
}

} // namespace
