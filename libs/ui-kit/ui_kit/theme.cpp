/*
 * Turns colour text into Rgba values, builds the two built-in themes from one table, and loads
 * further themes from JSON on top of them. kDefaults fixes the set of colour names: a built-in
 * theme holds them, and a loaded theme starts as a copy of the built-in one of its mode, so a
 * lookup by a kit name succeeds in either. ThemeRegistry keeps loaded themes by name and remembers
 * the light and dark choice as names, which are looked up again at each use. With no name chosen,
 * the built-in theme is returned.
 */
#include "ui_kit/theme.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <ostrel_core/check.hpp>

namespace ui_kit {
namespace {

// One row of kDefaults. The views point at string literals, so they stay valid for the whole run
// and color_names() can hand them out.
struct DefaultColor {
    std::string_view name;
    std::string_view light;
    std::string_view dark;
};

// The kit's colour names with their light and dark defaults, in the themes' document order.
// Placeholders of the accent stand here as the accent itself.
constexpr DefaultColor kDefaults[] = {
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

// Value of one hexadecimal digit, or -1 for another character, which parse() uses to reject the
// text. 'b' and 'B' both give 11.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the sRGB transfer curve for one channel, giving linear light from 0 to 1. Channels 0 to
// 10 take the straight part, since 10 / 255 is about 0.039; from 11 (about 0.043) the power curve
// applies.
double channel_luminance(std::uint8_t c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

std::optional<Rgba> Rgba::parse(std::string_view text) {
    // With the length fixed at 7 or 9, the digits after '#' come in whole pairs, so text[i + 1]
    // below stays in range and n never passes 3.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    // Alpha starts opaque and is overwritten only by a fourth pair: "#91b508" gives 145, 181, 8,
    // 255, while "#91b50840" gives the same colour with alpha 64.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 1, n = 0; i < text.size(); i += 2, ++n) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgba{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string Rgba::hex() const {
    // Dropping an alpha of 255 loses nothing, since parse() fills it in again: "#91b508ff" comes
    // back as "#91b508".
    if (a == 255)
        return fmt::format("#{:02x}{:02x}{:02x}", r, g, b);
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

Rgba Rgba::mix(Rgba target, double t) const {
    // The subtraction is done in int, so a falling channel works as well as a rising one. Clamping
    // t keeps the result between the two ends and thus within a byte: from 0 to 255 at 0.5 is
    // 127.5, rounded to 128.
    auto m = [t](std::uint8_t from, std::uint8_t to) {
        return static_cast<std::uint8_t>(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
    };
    return {m(r, target.r), m(g, target.g), m(b, target.b), m(a, target.a)};
}

double Rgba::luminance() const {
    // The weights add up to 1, so white gives 1 and black 0. Alpha plays no part; a translucent
    // colour has to be blended with its background first.
    return 0.2126 * channel_luminance(r) + 0.7152 * channel_luminance(g) +
           0.0722 * channel_luminance(b);
}

double contrast(Rgba a, Rgba b) {
    double la = a.luminance(), lb = b.luminance();
    // The lighter colour goes on top of the fraction, so the order of the arguments does not
    // matter and the ratio is at least 1. White and black give 1.05 / 0.05 = 21.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Each theme is built once, on the first call, and lives until the program ends, so callers may
// keep the reference. The first call builds both, whichever is asked for.
const Theme& Theme::builtin(Appearance appearance) {
    static const Theme light = [] {
        Theme t;
        t.name_ = "light";
        t.appearance_ = Appearance::Light;
        // The result of parse() is used without a test, so each entry in kDefaults must be a
        // well-formed colour. A name listed twice would keep its first colour, since emplace does
        // not overwrite.
        for (const auto& d : kDefaults)
            t.colors_.emplace(std::string(d.name), *Rgba::parse(d.light));
        return t;
    }();
    static const Theme dark = [] {
        Theme t;
        t.name_ = "dark";
        t.appearance_ = Appearance::Dark;
        for (const auto& d : kDefaults)
            t.colors_.emplace(std::string(d.name), *Rgba::parse(d.dark));
        return t;
    }();
    return appearance == Appearance::Dark ? dark : light;
}

Rgba Theme::color(std::string_view name) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto it = colors_.find(name);
    if (it == colors_.end())
        ostrel_core::check::fail(fmt::format("unknown theme colour {}", name));
    return it->second;
}

// The names in the order of kDefaults, not the sorted order of a theme's map.
std::vector<std::string_view> Theme::color_names() {
    std::vector<std::string_view> names;
    for (const auto& d : kDefaults)
        names.push_back(d.name);
    return names;
}

std::expected<std::vector<std::string>, ThemeError> ThemeRegistry::load_set(std::string_view json) {
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next test reports as an error.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::unexpected(ThemeError{"theme set is not a JSON object"});
    auto themes = doc.find("themes");
    if (themes == doc.end() || !themes->is_array())
        return std::unexpected(ThemeError{"theme set without a themes array"});
    // Themes gather here first and reach themes_ only after the whole set has passed, so an error
    // in the last theme leaves the registry as it was.
    std::vector<Theme> loaded;
    for (const auto& t : *themes) {
        // The order of the tests matters: indexing a const JSON object by a missing key is not
        // allowed, so contains() comes before t["name"]. An empty name is refused, which also
        // keeps the empty name free to mean "none chosen" in light_ and dark_.
        if (!t.is_object() || !t.contains("name") || !t["name"].is_string() ||
            t["name"].get_ref<const std::string&>().empty())
            return std::unexpected(ThemeError{"theme without a name"});
        const auto& name = t["name"].get_ref<const std::string&>();
        auto mode = t.find("mode");
        if (mode == t.end() || !mode->is_string() || (*mode != "light" && *mode != "dark"))
            return std::unexpected(
                ThemeError{fmt::format("theme {}: mode is not light or dark", name)});
        Appearance appearance = *mode == "dark" ? Appearance::Dark : Appearance::Light;
        // A copy of the built-in theme supplies whatever the set leaves out: sizes, radii and
        // colours.
        Theme theme = Theme::builtin(appearance);
        theme.name_ = name;
        // Sizes are lenient where colours are strict: a missing, non-numeric, zero or negative
        // value keeps the default without an error. A "radius" of 0 or "12" in quotes leaves 10.
        auto number = [&](const char* key, double& out) {
            if (auto it = t.find(key); it != t.end() && it->is_number() && it->get<double>() > 0)
                out = it->get<double>();
        };
        number("font.size", theme.font_size_);
        number("radius", theme.radius_);
        number("radius.lg", theme.radius_lg_);
        // A theme without "colors" is valid and keeps the defaults of its mode.
        if (auto colors = t.find("colors"); colors != t.end()) {
            if (!colors->is_object())
                return std::unexpected(
                    ThemeError{fmt::format("theme {}: colors is not an object", name)});
            for (const auto& [key, value] : colors->items()) {
                auto rgba = value.is_string() ? Rgba::parse(value.get_ref<const std::string&>())
                                              : std::nullopt;
                // The value is checked before the name, so a malformed colour fails the whole set
                // even under a name the kit does not know.
                if (!rgba)
                    return std::unexpected(ThemeError{
                        fmt::format("theme {}: colour {} is not #rrggbb(aa)", name, key)});
                // Only existing entries are overwritten, never added, so a loaded theme has
                // exactly the kit's names.
                if (auto it = theme.colors_.find(key); it != theme.colors_.end())
                    it->second = *rgba;
            }
        }
        loaded.push_back(std::move(theme));
    }
    std::vector<std::string> names;
    // The name is copied out before the theme is moved into the map. A theme of the same name is
    // replaced, whether from an earlier set or earlier in this one; a name used twice in one set
    // is also returned twice.
    for (auto& theme : loaded) {
        names.push_back(theme.name_);
        themes_.insert_or_assign(theme.name_, std::move(theme));
    }
    return names;
}

// The built-in themes are not in themes_, so their names are found only when a loaded set uses
// them. The pointer refers into the map: loading a theme of that name again overwrites it in
// place, and the pointer then shows the new values.
const Theme* ThemeRegistry::find(std::string_view name) const {
    auto it = themes_.find(name);
    return it == themes_.end() ? nullptr : &it->second;
}

bool ThemeRegistry::set_light(std::string_view name) {
    if (!find(name))
        return false;
    // Storing the name rather than a pointer means light() picks up a theme that is reloaded
    // later. A refused name leaves the earlier choice alone.
    light_ = std::string(name);
    return true;
}

bool ThemeRegistry::set_dark(std::string_view name) {
    if (!find(name))
        return false;
    dark_ = std::string(name);
    return true;
}

const Theme& ThemeRegistry::light() const {
    // light_ starts empty and load_set() accepts no empty name, so the lookup fails until a choice
    // is made and the built-in theme steps in.
    const Theme* t = find(light_);
    return t ? *t : Theme::builtin(Appearance::Light);
}

const Theme& ThemeRegistry::dark() const {
    const Theme* t = find(dark_);
    return t ? *t : Theme::builtin(Appearance::Dark);
}

} // namespace ui_kit
