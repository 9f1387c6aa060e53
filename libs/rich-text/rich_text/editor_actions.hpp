#pragma once

// The editor's keyboard vocabulary: 43 unit actions named "rich_text::<Type>", the 47 key
// bindings that produce them inside the key context "RichText", and the listeners the editing
// area registers for them (bubble phase). The bindings act only while the focus
// is inside an editor; keys it leaves unbound (ctrl-left, ctrl-home, page up, escape …) reach
// whatever surrounds it. Copy, cut and paste go through the clipboard functions below.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

class QWidget;

namespace ui_kit {
class App;
template <class T> class Weak;
} // namespace ui_kit

namespace rich_text::editor {
class RichTextEditor;
}

namespace rich_text {

// Every action is a unit value: built from a binding it drops whatever arguments the binding
// carries, and two values are equal exactly when they are of one type.
#define RICH_TEXT_EDITOR_ACTION(Type)                                                              \
    struct Type {                                                                                  \
        static constexpr std::string_view name = "rich_text::" #Type;                              \
        bool operator==(const Type&) const = default;                                              \
    };
// Caret movement.
RICH_TEXT_EDITOR_ACTION(Left)
RICH_TEXT_EDITOR_ACTION(Right)
RICH_TEXT_EDITOR_ACTION(Up)
RICH_TEXT_EDITOR_ACTION(Down)
RICH_TEXT_EDITOR_ACTION(Home)
RICH_TEXT_EDITOR_ACTION(End)
// Selection.
RICH_TEXT_EDITOR_ACTION(SelectLeft)
RICH_TEXT_EDITOR_ACTION(SelectRight)
RICH_TEXT_EDITOR_ACTION(SelectUp)
RICH_TEXT_EDITOR_ACTION(SelectDown)
RICH_TEXT_EDITOR_ACTION(SelectHome)
RICH_TEXT_EDITOR_ACTION(SelectEnd)
RICH_TEXT_EDITOR_ACTION(SelectAll)
// Text entry.
RICH_TEXT_EDITOR_ACTION(Backspace)
RICH_TEXT_EDITOR_ACTION(Delete)
RICH_TEXT_EDITOR_ACTION(Enter)
RICH_TEXT_EDITOR_ACTION(SoftBreak)
RICH_TEXT_EDITOR_ACTION(Tab)
RICH_TEXT_EDITOR_ACTION(ShiftTab)
// Character format.
RICH_TEXT_EDITOR_ACTION(ToggleBold)
RICH_TEXT_EDITOR_ACTION(ToggleItalic)
RICH_TEXT_EDITOR_ACTION(ToggleUnderline)
RICH_TEXT_EDITOR_ACTION(ToggleStrike)
RICH_TEXT_EDITOR_ACTION(GrowFont)
RICH_TEXT_EDITOR_ACTION(ShrinkFont)
RICH_TEXT_EDITOR_ACTION(ClearFormatting)
// Paragraph format.
RICH_TEXT_EDITOR_ACTION(ToggleBullets)
RICH_TEXT_EDITOR_ACTION(ToggleNumbers)
RICH_TEXT_EDITOR_ACTION(Indent)
RICH_TEXT_EDITOR_ACTION(Outdent)
RICH_TEXT_EDITOR_ACTION(AlignStart)
RICH_TEXT_EDITOR_ACTION(AlignCenter)
RICH_TEXT_EDITOR_ACTION(AlignEnd)
// History and clipboard.
RICH_TEXT_EDITOR_ACTION(Undo)
RICH_TEXT_EDITOR_ACTION(Redo)
RICH_TEXT_EDITOR_ACTION(Cut)
RICH_TEXT_EDITOR_ACTION(Copy)
RICH_TEXT_EDITOR_ACTION(Paste)
RICH_TEXT_EDITOR_ACTION(PastePlain)
// Links, images, menu.
RICH_TEXT_EDITOR_ACTION(InsertLink)
RICH_TEXT_EDITOR_ACTION(GrowImage)
RICH_TEXT_EDITOR_ACTION(ShrinkImage)
RICH_TEXT_EDITOR_ACTION(ShowContextMenu)
#undef RICH_TEXT_EDITOR_ACTION

// The 43 action types, in the order of the groups above.
using EditorActions =
    std::tuple<Left, Right, Up, Down, Home, End, SelectLeft, SelectRight, SelectUp, SelectDown,
               SelectHome, SelectEnd, SelectAll, Backspace, Delete, Enter, SoftBreak, Tab, ShiftTab,
               ToggleBold, ToggleItalic, ToggleUnderline, ToggleStrike, GrowFont, ShrinkFont,
               ClearFormatting, ToggleBullets, ToggleNumbers, Indent, Outdent, AlignStart,
               AlignCenter, AlignEnd, Undo, Redo, Cut, Copy, Paste, PastePlain, InsertLink,
               GrowImage, ShrinkImage, ShowContextMenu>;

} // namespace rich_text

namespace rich_text::editor {

inline constexpr std::string_view kKeyContext = "RichText";

// Registers the 43 actions with `app`'s registry and binds the 47 keys in one batch. The launch
// step calls it once; a later call on the same `app` changes nothing, so views and tests may
// call it too.
void bind_keys(ui_kit::App& app);

// Gives `area` (the editing area, key context "RichText") its bubble-phase listeners, each run
// as one update of `editor` and doing nothing once the editor is gone. Tab and shift-tab outside
// a list item let the key go on to the views around the editor. ShowContextMenu opens the
// context menu just below the caret.
void add_action_listeners(QWidget* area, ui_kit::Weak<RichTextEditor> editor);

// --- The clipboard as copy and paste see it. One item carries the plain text, and beside it the
// editor's own HTML under a private type, so that a copy pasted back loses nothing; the HTML
// channel ("text/html") is what other programs read and write.

// The private type of the editor's own HTML.
inline constexpr std::string_view kOwnHtmlType = "application/x-velkmail-rich-text";

struct ClipboardContent {
    std::vector<std::string> paths;  // local files, in order
    std::optional<std::string> html; // HTML to paste
    std::optional<std::string> text; // absent when empty
    // The first image in a format the editor shows: bytes and MIME type ("image/png",
    // "image/jpeg" or "image/gif"; BMP comes converted to PNG).
    std::optional<std::pair<std::vector<std::uint8_t>, std::string>> image;

    bool operator==(const ClipboardContent&) const = default;
};

// The clipboard in use (`ui_kit::widgets::clipboard()`). `html` is the private own HTML when
// the editor wrote it; with `html_channel`, non-blank "text/html" replaces it.
ClipboardContent read_clipboard(bool html_channel);
// Replaces the application clipboard: `text`, `html` under the private type and, with
// `html_channel`, `html` as "text/html" too.
void write_clipboard(const std::string& text, const std::string& html, bool html_channel);
// BMP data as PNG; nothing when it does not decode or encode.
std::optional<std::vector<std::uint8_t>> convert_to_png(std::span<const std::uint8_t> bytes);

} // namespace rich_text::editor
