// The entries of the font and colour menus as plain values: each menu is its first entry (the
// default font, or the entry that removes the colour), one separator, then the rest. The check
// mark goes on the entry that equals the caret's value exactly, and on none when the caret's
// value is not offered.
#pragma once

#include <cstdint>
#include <optional>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <string>
#include <vector>

namespace ostrel_ui::rich_text_ribbon {

struct FontEntry {
    std::string label;
    std::optional<std::string> family; // none: the default font
    bool checked = false;

    bool operator==(const FontEntry&) const = default;
};

struct ColorEntry {
    enum class Kind : std::uint8_t { None = 0, Color = 1 };
    Kind kind = Kind::None;
    std::uint32_t rgb = 0; // 0xRRGGBB, for `Color`
    std::string label;
    bool checked = false;

    bool operator==(const ColorEntry&) const = default;
};

// The families of `font_list`, in its order and spelling, that `installed` holds in any letter
// case; the whole list when it holds none of them.
std::vector<std::string> offered_families(const std::vector<std::string>& font_list,
                                          const std::vector<std::string>& installed);

// The default entry, then one per offered family; the caret family marks an entry only when
// spelled byte for byte as it is.
std::vector<FontEntry> font_entries(const std::vector<std::string>& font_list,
                                    const std::vector<std::string>& installed,
                                    const std::optional<std::string>& caret_family,
                                    const std::string& default_text);

// The none entry, then one per colour of the table in its order.
std::vector<ColorEntry> color_entries(const std::vector<ColorChoice>& table,
                                      std::optional<std::uint32_t> caret_color,
                                      const std::string& none_text);

} // namespace ostrel_ui::rich_text_ribbon
