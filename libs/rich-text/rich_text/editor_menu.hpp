#pragma once

// The editor's context menu: what lies where it opens (an image, a spelling mark) decides its
// first section; the clipboard entries, "Select all" and the link entries follow. It opens at the
// pointer after a secondary press, or just below the caret from the keyboard; one menu at a time.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <rich_text/editor.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/spell.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>

namespace rich_text::editor {

// What the menu is about.
struct ContextMenuContext {
    std::optional<rte_model::doc::Position> image; // of the image character
    std::optional<rte_model::spell::SpellMark> mark;

    bool operator==(const ContextMenuContext&) const = default;
};

struct ContextMenuCommand {
    enum class Kind : std::uint8_t {
        Cut = 0,
        Copy = 1,
        Paste = 2,
        PastePlain = 3,
        SelectAll = 4,
        InsertLink = 5,
        EditLink = 6,
        RemoveLink = 7,
        OpenLink = 8,
    };
    Kind kind = Kind::Copy;
    std::string address; // OpenLink only

    bool operator==(const ContextMenuCommand&) const = default;
};

// Fills `menu` from the editor as it is (it changes nothing); the entries act on `editor` later
// and do nothing once it is gone. `proposals` is the spelling section's list or its loading state.
void build_context_menu(ui_kit::widgets::Menu& menu, ui_kit::Weak<RichTextEditor> editor,
                        const RichTextEditor& e, const ContextMenuContext& context,
                        const std::optional<RichTextEditor::Proposals>& proposals);

// The command behind a clipboard, selection or link entry.
void run_context_command(RichTextEditor& e, const ContextMenuCommand& command, QWidget* window,
                         RichTextEditor::Ctx& cx);
// The selected image at `percent` of its natural size (from its data), at least 1 px a side;
// nothing when the data gives no size or no image is selected.
void scale_selected_image(RichTextEditor& e, int percent, RichTextEditor::Ctx& cx);

// Opens the menu for `context` at `anchor` (window coordinates) in `window`, replacing the open
// one; a spelling mark whose proposals are still being looked up opens again once they are in.
void open_context_menu(const ui_kit::Handle<RichTextEditor>& editor, QPointer<QWidget> window,
                       QPointF anchor, ContextMenuContext context);
// After a secondary press at `window_pos`: the image or spelling mark there.
void open_pointer_menu(const ui_kit::Handle<RichTextEditor>& editor, QWidget* window,
                       QPointF window_pos);
// The keyboard's menu: the mark at the caret and the image the selection covers, just below the
// caret, opened once the current key has been handled. Nothing before the first paint.
void open_keyboard_menu(RichTextEditor& e, QWidget* window, RichTextEditor::Ctx& cx);

} // namespace rich_text::editor
