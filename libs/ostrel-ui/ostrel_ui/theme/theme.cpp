#include "ostrel_ui/theme/theme.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_core/check.hpp>
#include <ui_kit/app.hpp>
#include <utility>

namespace ostrel_ui::theme {
namespace {

constexpr ui_kit::Rgba kBlack{0, 0, 0};
constexpr ui_kit::Rgba kWhite{255, 255, 255};
constexpr ui_kit::Rgba kAccentForeground{0x14, 0x14, 0x14};
constexpr float kReadableContrast = 4.5f;
constexpr int kMaxSteps = 20;

struct ModeConstants {
    ui_kit::Rgba background;
    ui_kit::Rgba target;
};

ModeConstants constants(ui_kit::Appearance mode) {
    if (mode == ui_kit::Appearance::Dark)
        return {{0x16, 0x23, 0x2d}, kWhite};
    return {kWhite, kBlack};
}

float linear(std::uint8_t channel) {
    float v = float(channel) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t mix_channel(std::uint8_t c, std::uint8_t t, float f) {
    float v = (float(t) - float(c)) * f + float(c);
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::string rgb(ui_kit::Rgba c) {
    return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

float luminance(ui_kit::Rgba color) {
    return 0.2126f * linear(color.r) + 0.7152f * linear(color.g) + 0.0722f * linear(color.b);
}

float contrast_ratio(ui_kit::Rgba a, ui_kit::Rgba b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

ui_kit::Rgba mix_toward(ui_kit::Rgba color, ui_kit::Rgba target, float fraction) {
    return {mix_channel(color.r, target.r, fraction), mix_channel(color.g, target.g, fraction),
            mix_channel(color.b, target.b, fraction), color.a};
}

AccentText readable_accent(ui_kit::Rgba start, ui_kit::Rgba background, ui_kit::Rgba target) {
    AccentText result{start, 0};
    while (result.steps < kMaxSteps &&
           contrast_ratio(result.color, background) < kReadableContrast) {
        result.color = mix_toward(result.color, target, 0.1f);
        ++result.steps;
    }
    return result;
}

AccentColors accent_colors(ui_kit::Appearance mode) {
    auto [background, target] = constants(mode);
    return {kAccent, readable_accent(kAccent, background, target).color, kAccentForeground,
            mix_toward(kAccent, target, 0.12f), mix_toward(kAccent, target, 0.24f)};
}

std::string fill_placeholders(std::string_view text, const AccentColors& colors) {
    std::string out(text);
    const std::pair<std::string_view, ui_kit::Rgba> order[] = {
        {"{{accent_hover}}", colors.hover},   {"{{accent_active}}", colors.active},
        {"{{accent_fg}}", colors.foreground}, {"{{accent_text}}", colors.text},
        {"{{accent}}", colors.accent},
    };
    for (const auto& [placeholder, color] : order)
        replace_all(out, placeholder, rgb(color));
    return out;
}

void install_themes(ui_kit::App& app) {
    install_themes(app, light_document(), dark_document());
}

void install_themes(ui_kit::App& app, const ThemeJson& light, const ThemeJson& dark) {
    auto& registry = app.themes();
    for (const ThemeJson* document : {&light, &dark}) {
        auto loaded =
            registry.load_set(fill_placeholders(document->text, accent_colors(document->mode)));
        if (!loaded)
            ostrel_core::check::fail(
                fmt::format("velk-Theme ist gültiges JSON: {}", loaded.error().reason));
    }
    ostrel_core::check::that(registry.set_light("velk Hell") && registry.set_dark("velk Dunkel"),
                             "velk-Theme ist registriert");
}

} // namespace ostrel_ui::theme
