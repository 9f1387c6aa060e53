#pragma once

// The editing area in a vertical scroll area, as every host of the editor shows it: the area is
// as wide as the viewport and as tall as its text (at least the viewport), the wheel scrolls it,
// and whenever the text or the selection changes (typing, keys, a drag that selects) the caret's
// line is scrolled into view. A scroll by the wheel or the bar stays where the user put it until
// the caret moves again. The scroll area itself takes no focus; it hands it to the editor.
//
// The area is the key context "RichTextScroll" around the editor's "RichText": the keys the
// editor leaves to its surroundings that move through a long text are bound here. Ctrl+Home and
// Ctrl+End put the caret at the text's start and end, Page Up and Page Down move it by the shown
// height.

#include <QScrollArea>
#include <cstdint>
#include <optional>
#include <rich_text/editor.hpp>
#include <string_view>
#include <ui_kit/entity.hpp>

namespace ui_kit {
class App;
}

namespace rich_text {

struct DocumentStart {
    static constexpr std::string_view name = "rich_text::DocumentStart";
    bool operator==(const DocumentStart&) const = default;
};
struct DocumentEnd {
    static constexpr std::string_view name = "rich_text::DocumentEnd";
    bool operator==(const DocumentEnd&) const = default;
};
struct PageUp {
    static constexpr std::string_view name = "rich_text::PageUp";
    bool operator==(const PageUp&) const = default;
};
struct PageDown {
    static constexpr std::string_view name = "rich_text::PageDown";
    bool operator==(const PageDown&) const = default;
};

} // namespace rich_text

namespace rich_text::editor {

inline constexpr std::string_view kScrollKeyContext = "RichTextScroll";

// Registers the four actions and binds "ctrl-home", "ctrl-end", "pageup" and "pagedown" in
// "RichTextScroll"; a later call on the same `app` changes nothing. Every scroll area calls it.
void bind_scroll_keys(ui_kit::App& app);

class RichTextEditorView;

class RichTextEditorScroll final : public QScrollArea {
    Q_OBJECT
public:
    explicit RichTextEditorScroll(ui_kit::Handle<RichTextEditor> editor, QWidget* parent = nullptr);

    RichTextEditorView* view() const { return view_; }

    // Scrolls the caret's line fully into view (as far as the text reaches); true when it is.
    bool reveal_caret();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void editor_synced();

    struct Mark {
        std::uint64_t revision = 0;
        rte_model::doc::Position anchor;
        rte_model::doc::Position head;
        bool operator==(const Mark&) const = default;
    };

    RichTextEditorView* view_;
    std::optional<Mark> seen_;
    // The caret moved and could not yet be shown, because the area had not grown to it.
    bool pending_ = false;
};

} // namespace rich_text::editor
