// Themes: named colours (every name has a light and a dark default), theme sets loaded from JSON,
// the registry of light and dark themes, and the light/dark/system mode.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_kit {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // "#rrggbb" or "#rrggbbaa", hexadecimal digits in either case.
    static std::optional<Rgba> parse(std::string_view text);
    // "#rrggbb", or "#rrggbbaa" when not opaque; lower case.
    std::string hex() const;
    // This colour moved by `t` (0 to 1) toward `target`, every channel rounded.
    Rgba mix(Rgba target, double t) const;
    Rgba with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
    // WCAG relative luminance of the opaque colour, 0 to 1.
    double luminance() const;
    bool operator==(const Rgba&) const = default;
};

// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast(Rgba a, Rgba b);

enum class Appearance { Light, Dark };

class Theme {
public:
    // The kit's own theme of that appearance: every colour name at its default.
    static const Theme& builtin(Appearance appearance);

    const std::string& name() const { return name_; }
    Appearance appearance() const { return appearance_; }
    double font_size() const { return font_size_; } // px: one rem
    double radius() const { return radius_; }
    double radius_lg() const { return radius_lg_; }

    // A colour by the kit's name; an unknown name is a fatal check.
    Rgba color(std::string_view name) const;
    static std::vector<std::string_view> color_names();

private:
    friend class ThemeRegistry;
    std::string name_;
    Appearance appearance_ = Appearance::Light;
    double font_size_ = 16;
    double radius_ = 10;
    double radius_lg_ = 14;
    std::map<std::string, Rgba, std::less<>> colors_;
};

struct ThemeError {
    std::string reason;
    bool operator==(const ThemeError&) const = default;
};

// Themes by name. Until others are chosen, the light and dark themes are the built-in ones.
class ThemeRegistry {
public:
    // Loads a theme set ({"name", "author", "themes": [{"name", "mode", "font.size", "radius",
    // "radius.lg", "colors": {...}}]}) and returns the names of its themes. A colour the set does
    // not name keeps the default; a name the kit does not know is ignored. Errors: text that is
    // not a JSON object, a theme without a name or with a mode other than "light" or "dark", a
    // colour that is not "#rrggbb" or "#rrggbbaa"; nothing is loaded then.
    std::expected<std::vector<std::string>, ThemeError> load_set(std::string_view json);

    const Theme* find(std::string_view name) const;
    // False for an unknown name.
    bool set_light(std::string_view name);
    bool set_dark(std::string_view name);
    const Theme& light() const;
    const Theme& dark() const;
    const Theme& for_appearance(Appearance a) const {
        return a == Appearance::Dark ? dark() : light();
    }

private:
    std::map<std::string, Theme, std::less<>> themes_;
    std::string light_, dark_;
};

// The entity of the chosen mode. `system` is what the desktop reports (light when it does not).
struct ThemeMode {
    enum class Choice { System, Light, Dark };
    Choice choice = Choice::System;
    Appearance system = Appearance::Light;

    Appearance effective() const {
        switch (choice) {
        case Choice::Light:
            return Appearance::Light;
        case Choice::Dark:
            return Appearance::Dark;
        case Choice::System:
            break;
        }
        return system;
    }
    bool operator==(const ThemeMode&) const = default;
};

} // namespace ui_kit
