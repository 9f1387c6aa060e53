// The 21 formatting commands as plain values read from one editor: name, icon, texts and the
// selected and disabled states that mirror the editor at that moment, in six groups. The ribbon
// commands are made from these; the states are a snapshot and follow the editor only when built
// again.
#pragma once

#include <cstdint>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/rich_text_ribbon/editor_port.hpp>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <string>
#include <vector>

class QWidget;

namespace ostrel_ui::rich_text_ribbon {

// In the order the commands appear.
enum class FormatAction : std::uint8_t {
    Undo,
    Redo,
    Font,
    Shrink,
    Grow,
    Bold,
    Italic,
    Underline,
    Strike,
    TextColor,
    Highlight,
    ClearFormatting,
    Bullets,
    Numbers,
    Outdent,
    Indent,
    AlignStart,
    AlignCenter,
    AlignEnd,
    Link,
    ImageAlt,
};

inline constexpr int kFormatActionCount = 21;

struct FormatCommand {
    FormatAction action = FormatAction::Undo;
    std::string name; // "undo", "align-start", …: the part after the caller's prefix
    icons::AppIcon icon{};
    std::string label;
    std::string tooltip;
    bool selected = false;
    bool disabled = false;

    bool operator==(const FormatCommand&) const = default;
};

// The six groups: undo, redo | font, shrink, grow | bold, italic, underline, strike, text colour,
// highlight, clear formatting | bullets, numbers, outdent, indent | the three alignments | link,
// alternative text. The paragraph states are those of the paragraph holding the selection's
// head, the moving end.
std::vector<std::vector<FormatCommand>> format_commands(const EditorPort& editor,
                                                        const RichTextRibbonTexts& texts,
                                                        const FormatTexts& format);

// Runs a command that acts at once. The two dialog commands leave the focus to their dialog;
// every other one gives it back to the editor in `window`. A menu command does nothing here.
void run_format_action(FormatAction action, EditorPort& editor, QWidget* window);

} // namespace ostrel_ui::rich_text_ribbon
