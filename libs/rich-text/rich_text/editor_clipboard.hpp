#pragma once

// What the clipboard offers the editor's paste entries, read without changing it.

namespace rich_text::editor {

struct PasteState {
    bool text = false;     // non-empty text: "Paste text only" can act
    bool anything = false; // text, an image the editor takes, or files it accepts: "Paste" can act

    bool operator==(const PasteState&) const = default;
};

// An empty clipboard, or one holding only an image the editor does not take (WebP, SVG …),
// gives nothing to paste; files count only with `accepts_files`.
PasteState clipboard_paste_state(bool accepts_files);

} // namespace rich_text::editor
