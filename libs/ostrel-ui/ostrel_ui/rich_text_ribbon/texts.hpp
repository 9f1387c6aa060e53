// The texts and palettes of the rich-text formatting commands. The owner of a ribbon supplies the
// eight texts it translates (`RichTextRibbonTexts`); the rest are built in and English in every
// interface language (`FormatTexts`), together with the font list and the two colour tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_ui::rich_text_ribbon {

// A tooltip for the caret's font size in points; none is the default size.
using SizeTooltip = std::function<std::string(std::optional<std::uint16_t> size)>;

struct RichTextRibbonTexts {
    std::string undo_label;
    std::string undo_tooltip;
    std::string redo_label;
    std::string redo_tooltip;
    std::string shrink_label;
    SizeTooltip shrink_tooltip;
    std::string grow_label;
    SizeTooltip grow_tooltip;
    std::string bold_label;
    std::string bold_tooltip;
    std::string italic_label;
    std::string italic_tooltip;
    std::string underline_label;
    std::string underline_tooltip;
    std::string strike_label;
    std::string strike_tooltip;
};

// The texts of one module's Fluent resource, whose keys are "{area}-editor-undo",
// "{area}-editor-undo-tip" and so on ("mail" or "calendar"); the size tooltips pass the size as
// "size", 0 for the default size.
RichTextRibbonTexts editor_ribbon_texts(std::string_view area);

struct ColorChoice {
    std::uint32_t rgb = 0; // 0xRRGGBB, the top byte 0
    std::string name;

    bool operator==(const ColorChoice&) const = default;
};

struct FormatTexts {
    std::string font_label;
    std::string font_tooltip;
    std::string default_font;
    std::vector<std::string> font_list;
    std::string bullets_label;
    std::string bullets_tooltip;
    std::string numbering_label;
    std::string numbering_tooltip;
    std::string outdent_label;
    std::string outdent_tooltip;
    std::string indent_label;
    std::string indent_tooltip;
    std::string align_start_label;
    std::string align_start_tooltip;
    std::string align_center_label;
    std::string align_center_tooltip;
    std::string align_end_label;
    std::string align_end_tooltip;
    std::string link_label;
    std::string link_tooltip;
    std::string alt_text_label;
    std::string alt_text_tooltip;
    std::string text_color_label;
    std::string text_color_tooltip;
    std::string automatic;
    std::vector<ColorChoice> text_colors;
    std::string highlight_label;
    std::string highlight_tooltip;
    std::string no_highlight;
    std::vector<ColorChoice> highlight_colors;
    std::string clear_formatting_label;
    std::string clear_formatting_tooltip;

    bool operator==(const FormatTexts&) const = default;
};

// A new copy of the built-in texts, the same in every language.
FormatTexts default_format_texts();

} // namespace ostrel_ui::rich_text_ribbon
