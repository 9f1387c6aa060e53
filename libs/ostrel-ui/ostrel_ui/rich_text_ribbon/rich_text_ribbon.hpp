// The formatting commands of every rich-text editor, as six groups of ribbon commands for one
// editor: undo and redo; font, smaller and larger; the four marks, text colour, highlight and
// clear formatting; lists and indent; the three alignments; link and alternative text. Their
// selected and disabled states are read from the editor when they are built, so an owner builds
// them again on every render of its ribbon. Font, text colour and highlight open a menu; every
// other command runs the editor's operation and gives the focus back to the editor, except link
// and alternative text, whose dialogs take it.
//
// Every command and menu entry holds the editor handle: the editor lives as long as they do.
// Main thread only, and not while the editor is being changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/rich_text_ribbon/editor_port.hpp>
#include <ostrel_ui/rich_text_ribbon/menu_entries.hpp>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

class QPainter;
class QRectF;
class QFont;

namespace ostrel_ui::rich_text_ribbon {

// Ids are `prefix`, a hyphen and the command's name ("window-undo"); the prefix is kebab-case.
// Every command is icon-only; the owner's texts are copied.
std::vector<ribbon::RibbonGroup> rich_text_commands(std::string_view prefix,
                                                    const EditorHandle& editor,
                                                    const RichTextRibbonTexts& texts);

// The font menu: "Default font", a separator, then the families of `font_list` that are
// installed (asked of the font database at each opening), each drawn in its own family.
ui_kit::widgets::MenuBuilder font_menu(EditorHandle editor, std::vector<std::string> font_list,
                                       std::optional<std::string> caret_family,
                                       std::string default_text);

using ColorOperation = void (EditorPort::*)(std::optional<std::uint32_t>);

// A colour menu: the entry that removes the colour, a separator, one entry per colour of the
// table, each with its swatch; a choice calls `operation` on the editor.
ui_kit::widgets::MenuBuilder color_menu(EditorHandle editor, std::vector<ColorChoice> table,
                                        std::optional<std::uint32_t> caret_color,
                                        std::string none_text, ColorOperation operation);

// Where a colour entry's 16 × 16 px swatch sits in the entry's content: at its start edge,
// centred vertically.
QRectF color_swatch_rect(const QRectF& content, bool right_to_left);
// The font a font entry's label is drawn in: the menu's font in the entry's family, or the
// menu's font itself for the default entry.
QFont font_entry_font(const QFont& menu_font, const FontEntry& entry);

} // namespace ostrel_ui::rich_text_ribbon
