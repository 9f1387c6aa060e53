#include "ostrel_ui/rich_text_ribbon/texts.hpp"

#include <array>
#include <cstddef>
#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>

namespace ostrel_ui::rich_text_ribbon {
namespace {

constexpr std::array<std::string_view, 11> kFontList = {
    "Arial",    "Calibri", "Cambria",         "Consolas",     "Courier New", "Georgia",
    "Segoe UI", "Tahoma",  "Times New Roman", "Trebuchet MS", "Verdana"};

constexpr std::array<std::uint32_t, 6> kTextColorValues = {0xC00000, 0xB45309, 0x2E7D32,
                                                           0x0563C1, 0x7030A0, 0x595959};
constexpr std::array<std::string_view, 6> kTextColorNames = {"Red",  "Orange", "Green",
                                                             "Blue", "Purple", "Gray"};

constexpr std::array<std::uint32_t, 5> kHighlightValues = {0xFFFF00, 0xB7F0B1, 0xA5F3FC, 0xFFC0CB,
                                                           0xD9D9D9};
constexpr std::array<std::string_view, 5> kHighlightNames = {"Yellow", "Green", "Turquoise", "Pink",
                                                             "Gray"};

template <std::size_t N>
std::vector<ColorChoice> pair_up(const std::array<std::uint32_t, N>& values,
                                 const std::array<std::string_view, N>& names) {
    std::vector<ColorChoice> out;
    out.reserve(N);
    for (std::size_t i = 0; i < N; ++i)
        out.push_back({values[i], std::string(names[i])});
    return out;
}

SizeTooltip size_tooltip(std::string key) {
    return [key = std::move(key)](std::optional<std::uint16_t> size) {
        return ostrel_i18n::tr_args(key, {{"size", std::int64_t(size.value_or(0))}});
    };
}

} // namespace

RichTextRibbonTexts editor_ribbon_texts(std::string_view area) {
    auto key = [area](std::string_view name) { return fmt::format("{}-editor-{}", area, name); };
    auto text = [&](std::string_view name) { return ostrel_i18n::tr(key(name)); };
    return {
        .undo_label = text("undo"),
        .undo_tooltip = text("undo-tip"),
        .redo_label = text("redo"),
        .redo_tooltip = text("redo-tip"),
        .shrink_label = text("shrink"),
        .shrink_tooltip = size_tooltip(key("shrink-tip")),
        .grow_label = text("grow"),
        .grow_tooltip = size_tooltip(key("grow-tip")),
        .bold_label = text("bold"),
        .bold_tooltip = text("bold-tip"),
        .italic_label = text("italic"),
        .italic_tooltip = text("italic-tip"),
        .underline_label = text("underline"),
        .underline_tooltip = text("underline-tip"),
        .strike_label = text("strike"),
        .strike_tooltip = text("strike-tip"),
    };
}

FormatTexts default_format_texts() {
    return {
        .font_label = "Font",
        .font_tooltip = "Font",
        .default_font = "Default font",
        .font_list = {kFontList.begin(), kFontList.end()},
        .bullets_label = "Bullets",
        .bullets_tooltip = "Bullets (Ctrl+Shift+L)",
        .numbering_label = "Numbering",
        .numbering_tooltip = "Numbering (Ctrl+Shift+7)",
        .outdent_label = "Decrease indent",
        .outdent_tooltip = "Decrease indent (Ctrl+Shift+T)",
        .indent_label = "Increase indent",
        .indent_tooltip = "Increase indent (Ctrl+T)",
        .align_start_label = "Align left",
        .align_start_tooltip = "Align left (Ctrl+L)",
        .align_center_label = "Center",
        .align_center_tooltip = "Center (Ctrl+E)",
        .align_end_label = "Align right",
        .align_end_tooltip = "Align right (Ctrl+R)",
        .link_label = "Link",
        .link_tooltip = "Link (Ctrl+K)",
        .alt_text_label = "Alternative text",
        .alt_text_tooltip = "Alternative text of the selected image",
        .text_color_label = "Font color",
        .text_color_tooltip = "Font color",
        .automatic = "Automatic",
        .text_colors = pair_up(kTextColorValues, kTextColorNames),
        .highlight_label = "Highlight",
        .highlight_tooltip = "Text highlight color",
        .no_highlight = "No highlight",
        .highlight_colors = pair_up(kHighlightValues, kHighlightNames),
        .clear_formatting_label = "Clear formatting",
        .clear_formatting_tooltip = "Clear formatting (Ctrl+Space)",
    };
}

} // namespace ostrel_ui::rich_text_ribbon
