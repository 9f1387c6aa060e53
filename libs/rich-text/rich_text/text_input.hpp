#pragma once

// The editor's side of the platform's text input: typed and composed text, and what an input
// method asks about the text and where it stands. The platform counts in UTF-16 code units of
// the document's text joined with "\n"; the editor counts bytes of the same text. Every
// operation is one update (or read) of the editor and does nothing once the editor is gone.

#include <QPointF>
#include <QRectF>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace rich_text::editor {

class RichTextEditor;

// A range of UTF-16 code units of the joined text.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const Utf16Range&) const = default;
};

struct SelectedRange {
    Utf16Range range;
    bool reversed = false; // the caret (head) lies before the anchor

    bool operator==(const SelectedRange&) const = default;
};

// Typed text more than this long after the last typed text, Backspace or Delete starts a new
// undo step.
inline constexpr std::chrono::milliseconds typing_pause{500};

class TextInputBridge {
public:
    explicit TextInputBridge(ui_kit::Weak<RichTextEditor> editor);

    // The selection, earlier end first.
    SelectedRange selected_text_range() const;
    std::optional<Utf16Range> marked_text_range() const;
    // The text of `range` (ends clamped to the text); `adjusted` receives the range used.
    std::string text_for_range(Utf16Range range, Utf16Range* adjusted = nullptr) const;
    // Committed text over `range`, else over the marked text, else over the selection. Ends the
    // composition. A lone tab is ignored: Tab is a key binding, never typed text.
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text);
    // Composed text over the same range as above, then marked; empty text removes the marked
    // text and ends the composition. `selected` (UTF-16 units inside `text`) becomes the
    // selection.
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                        std::optional<Utf16Range> selected);
    // Ends the composition and keeps the composed text.
    void unmark_text();
    // The text of a clipboard item, typed as `replace_text_in_range` without a range would.
    void insert_clipboard_text(std::string_view text);
    // Window coordinates: the caret at the range's start (where a candidate window goes), and
    // one rectangle per line of the range. Nothing before the first paint.
    std::optional<QRectF> bounds_for_range(Utf16Range range) const;
    std::vector<QRectF> rects_for_range(Utf16Range range) const;
    std::optional<std::size_t> character_index_for_point(QPointF window_point) const;
    void select_text_range(Utf16Range range);
    // UTF-16 code units of the joined text.
    std::size_t text_length() const;

private:
    ui_kit::Weak<RichTextEditor> editor_;
};

} // namespace rich_text::editor
