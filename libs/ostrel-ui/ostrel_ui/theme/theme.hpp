// The program's two themes, "velk Hell" and "velk Dunkel": constant theme-set documents whose
// accent placeholders are filled with colours computed from the accent #91b508, loaded into the
// kit's theme registry and made its light and dark theme. Which one shows is the kit's theme
// mode; switching it needs no second install. Main thread, before the first window.
#pragma once

#include <string>
#include <string_view>
#include <ui_kit/theme.hpp>

namespace ui_kit {
class App;
}

namespace ostrel_ui::theme {

// One theme-set document and the mode its accent colours are computed for.
struct ThemeJson {
    ui_kit::Appearance mode = ui_kit::Appearance::Light;
    std::string_view text;
};

const ThemeJson& light_document();
const ThemeJson& dark_document();

inline constexpr ui_kit::Rgba kAccent{0x91, 0xb5, 0x08};

// Colour arithmetic in single precision, on channels 0 to 255.
// WCAG 2 relative luminance (the alpha is not looked at).
float luminance(ui_kit::Rgba color);
// (lighter + 0.05) / (darker + 0.05).
float contrast_ratio(ui_kit::Rgba a, ui_kit::Rgba b);
// Every channel moved by `fraction` toward `target`, halves rounded away from zero, kept in
// 0..255; the alpha stays.
ui_kit::Rgba mix_toward(ui_kit::Rgba color, ui_kit::Rgba target, float fraction);

struct AccentText {
    ui_kit::Rgba color;
    int steps = 0; // mixing steps taken, at most 20
};
// `start` mixed 10 % at a time toward `target` until its contrast with `background` is at least
// 4.5; after the twentieth step the colour is taken as it is.
AccentText readable_accent(ui_kit::Rgba start, ui_kit::Rgba background, ui_kit::Rgba target);

// What the placeholders of one mode's document become.
struct AccentColors {
    ui_kit::Rgba accent;     // "{{accent}}"
    ui_kit::Rgba text;       // "{{accent_text}}": the accent readable on the mode's background
    ui_kit::Rgba foreground; // "{{accent_fg}}"
    ui_kit::Rgba hover;      // "{{accent_hover}}": 12 % toward the mode's target
    ui_kit::Rgba active;     // "{{accent_active}}": 24 % toward it
    bool operator==(const AccentColors&) const = default;
};
AccentColors accent_colors(ui_kit::Appearance mode);

// `text` with every placeholder replaced by its colour as "#rrggbb".
std::string fill_placeholders(std::string_view text, const AccentColors& colors);

// Loads both documents into `app`'s registry and makes "velk Hell" the light and "velk Dunkel"
// the dark theme. A document the registry refuses, or a theme missing after loading, is a
// programming error: the process ends through the fatal path.
void install_themes(ui_kit::App& app);
// The same with other documents (tests give broken ones).
void install_themes(ui_kit::App& app, const ThemeJson& light, const ThemeJson& dark);

} // namespace ostrel_ui::theme
