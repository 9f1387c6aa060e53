#include "ostrel_ui/rich_text_ribbon/command_states.hpp"

namespace ostrel_ui::rich_text_ribbon {

namespace doc = rte_model::doc;
using icons::AppIcon;

std::vector<std::vector<FormatCommand>> format_commands(const EditorPort& editor,
                                                        const RichTextRibbonTexts& texts,
                                                        const FormatTexts& format) {
    const rte_model::state::EditorState& state = editor.state();
    const doc::Block& caret_block = state.document().block(state.selection().head.block);
    const doc::RunStyle style = editor.current_style();
    const bool image_selected = editor.selected_image().has_value();
    const bool has_undo = state.undo_depth() > 0;
    const bool has_redo = state.redo_depth() > 0;
    const auto list = caret_block.list;
    const auto align = caret_block.alignment;

    auto command = [](FormatAction action, const char* name, AppIcon icon, std::string label,
                      std::string tooltip, bool selected = false, bool disabled = false) {
        return FormatCommand{action,   name,    icon, std::move(label), std::move(tooltip),
                             selected, disabled};
    };
    using A = FormatAction;
    return {
        {
            command(A::Undo, "undo", AppIcon::Undo, texts.undo_label, texts.undo_tooltip, false,
                    !has_undo),
            command(A::Redo, "redo", AppIcon::Redo, texts.redo_label, texts.redo_tooltip, false,
                    !has_redo),
        },
        {
            command(A::Font, "font", AppIcon::Typography, format.font_label, format.font_tooltip),
            command(A::Shrink, "shrink", AppIcon::TextSmaller, texts.shrink_label,
                    texts.shrink_tooltip ? texts.shrink_tooltip(style.font_size) : std::string()),
            command(A::Grow, "grow", AppIcon::TextLarger, texts.grow_label,
                    texts.grow_tooltip ? texts.grow_tooltip(style.font_size) : std::string()),
        },
        {
            command(A::Bold, "bold", AppIcon::Bold, texts.bold_label, texts.bold_tooltip,
                    style.bold),
            command(A::Italic, "italic", AppIcon::Italic, texts.italic_label, texts.italic_tooltip,
                    style.italic),
            command(A::Underline, "underline", AppIcon::Underline, texts.underline_label,
                    texts.underline_tooltip, style.underline),
            command(A::Strike, "strike", AppIcon::Strikethrough, texts.strike_label,
                    texts.strike_tooltip, style.strike),
            command(A::TextColor, "text-color", AppIcon::TextColor, format.text_color_label,
                    format.text_color_tooltip),
            command(A::Highlight, "highlight", AppIcon::Highlight, format.highlight_label,
                    format.highlight_tooltip),
            command(A::ClearFormatting, "clear-formatting", AppIcon::ClearFormatting,
                    format.clear_formatting_label, format.clear_formatting_tooltip),
        },
        {
            command(A::Bullets, "bullets", AppIcon::List, format.bullets_label,
                    format.bullets_tooltip, list == doc::ListKind::Bullets),
            command(A::Numbers, "numbers", AppIcon::ListNumbers, format.numbering_label,
                    format.numbering_tooltip, list == doc::ListKind::Numbers),
            command(A::Outdent, "outdent", AppIcon::IndentDecrease, format.outdent_label,
                    format.outdent_tooltip, false, caret_block.level == 0),
            command(A::Indent, "indent", AppIcon::IndentIncrease, format.indent_label,
                    format.indent_tooltip),
        },
        {
            command(A::AlignStart, "align-start", AppIcon::AlignLeft, format.align_start_label,
                    format.align_start_tooltip, align == doc::Alignment::Start),
            command(A::AlignCenter, "align-center", AppIcon::AlignCenter, format.align_center_label,
                    format.align_center_tooltip, align == doc::Alignment::Center),
            command(A::AlignEnd, "align-end", AppIcon::AlignRight, format.align_end_label,
                    format.align_end_tooltip, align == doc::Alignment::End),
        },
        {
            command(A::Link, "link", AppIcon::Link, format.link_label, format.link_tooltip,
                    style.link.has_value()),
            command(A::ImageAlt, "image-alt", AppIcon::Cc, format.alt_text_label,
                    format.alt_text_tooltip, false, !image_selected),
        },
    };
}

void run_format_action(FormatAction action, EditorPort& editor, QWidget* window) {
    using A = FormatAction;
    switch (action) {
    case A::Font:
    case A::TextColor:
    case A::Highlight:
        return;
    case A::Link:
        editor.open_link_dialog(window);
        return;
    case A::ImageAlt:
        editor.open_alt_text_dialog(window);
        return;
    case A::Undo:
        editor.undo();
        break;
    case A::Redo:
        editor.redo();
        break;
    case A::Shrink:
        editor.shrink_font();
        break;
    case A::Grow:
        editor.grow_font();
        break;
    case A::Bold:
        editor.toggle_style(doc::Mark::Bold);
        break;
    case A::Italic:
        editor.toggle_style(doc::Mark::Italic);
        break;
    case A::Underline:
        editor.toggle_style(doc::Mark::Underline);
        break;
    case A::Strike:
        editor.toggle_style(doc::Mark::Strike);
        break;
    case A::ClearFormatting:
        editor.clear_formatting();
        break;
    case A::Bullets:
        editor.toggle_list(doc::ListKind::Bullets);
        break;
    case A::Numbers:
        editor.toggle_list(doc::ListKind::Numbers);
        break;
    case A::Outdent:
        editor.outdent();
        break;
    case A::Indent:
        editor.indent();
        break;
    case A::AlignStart:
        editor.set_alignment(doc::Alignment::Start);
        break;
    case A::AlignCenter:
        editor.set_alignment(doc::Alignment::Center);
        break;
    case A::AlignEnd:
        editor.set_alignment(doc::Alignment::End);
        break;
    }
    editor.focus(window);
}

} // namespace ostrel_ui::rich_text_ribbon
