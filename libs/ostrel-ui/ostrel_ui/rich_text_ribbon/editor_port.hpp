// What the formatting commands need of a rich-text editor: its editing state and style at the
// caret, its editing operations, its two dialogs and giving it keyboard focus. The editor view
// (`rich_text::editor::RichTextEditor`) implements it; the commands hold it through
// `EditorHandle`, which keeps the editor alive for as long as a command or menu entry exists.
//
// Main thread only. Each operation redraws the editor; calling one while the editor is already
// being changed is a broken invariant.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>

class QWidget;

namespace ostrel_ui::rich_text_ribbon {

class EditorPort {
public:
    virtual ~EditorPort() = default;

    virtual const rte_model::state::EditorState& state() const = 0;
    // The pending typing style, else that of the selection's start or the text before the caret.
    virtual rte_model::doc::RunStyle current_style() const = 0;
    // The inline image when the selection covers exactly one image character in one paragraph.
    virtual std::optional<rte_model::state::SelectedImage> selected_image() const = 0;

    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void shrink_font() = 0;
    virtual void grow_font() = 0;
    // Character operations act on the selection, or on the pending style at a bare caret.
    virtual void toggle_style(rte_model::doc::Mark mark) = 0;
    virtual void clear_formatting() = 0;
    virtual void set_text_color(std::optional<std::uint32_t> rgb) = 0;
    virtual void set_highlight(std::optional<std::uint32_t> rgb) = 0;
    // A name the document model refuses leaves the text as it is.
    virtual void set_font_family(const std::optional<std::string>& family) = 0;
    // Paragraph operations act on every paragraph from the selection's start to its end.
    virtual void toggle_list(rte_model::doc::ListKind kind) = 0;
    virtual void set_alignment(rte_model::doc::Alignment alignment) = 0;
    virtual void indent() = 0;
    virtual void outdent() = 0;

    // The editor's own dialogs, drawn inside the editor in `window`; they take the focus. The
    // alternative-text dialog opens only while exactly one image is selected.
    virtual void open_link_dialog(QWidget* window) = 0;
    virtual void open_alt_text_dialog(QWidget* window) = 0;

    // Gives keyboard focus back to the editor in `window`.
    virtual void focus(QWidget* window) = 0;
};

using EditorHandle = std::shared_ptr<EditorPort>;

} // namespace ostrel_ui::rich_text_ribbon
