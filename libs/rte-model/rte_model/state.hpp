#pragma once

// The editing state of a rich-text document: the document, the selection, the style the next
// typed text receives, and an undo history of at most 500 whole-document snapshots (image bytes
// shared). Every editing command is an operation here; none reports an error. A change that is
// not allowed is ignored and records nothing, so callers compare `revision()` before and after.

#include "rte_model/doc.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rte_model::state {

using doc::Position;

struct Selection {
    Position anchor; // where the selection began
    Position head;   // where the caret is drawn

    bool collapsed() const { return anchor == head; }
    Position start() const { return anchor < head ? anchor : head; }
    Position end() const { return anchor < head ? head : anchor; }

    bool operator==(const Selection&) const = default;
};

// What the last recorded edit was; `Other` also means that no typing or deleting group is open.
enum class EditKind : std::uint8_t { Typing = 0, Deleting = 1, Other = 2 };

struct Snapshot {
    doc::Document document;
    Selection selection;

    bool operator==(const Snapshot&) const = default;
};

inline constexpr std::size_t max_undo_steps = 500;

// The font sizes, in points, that grow and shrink move between; no size counts as 10.
inline constexpr std::uint16_t FONT_SIZE_STEPS[] = {8,  9,  10, 11, 12, 14, 16, 18,
                                                    20, 22, 24, 26, 28, 36, 48, 72};

// The link span the caret stands in.
struct LinkAtCursor {
    std::string address;
    std::size_t block = 0;
    std::size_t start = 0; // byte offsets of the span in the block's text
    std::size_t end = 0;

    bool operator==(const LinkAtCursor&) const = default;
};

// What the link dialog shows when it opens.
struct LinkDialogValues {
    std::string address; // empty without a link
    std::string text;

    bool operator==(const LinkDialogValues&) const = default;
};

// The image the selection covers exactly. `image` points into the state's document and is valid
// until the next change of the state.
struct SelectedImage {
    std::size_t block = 0;
    std::size_t offset = 0;
    const doc::InlineImage* image = nullptr;
};

class EditorState {
public:
    // Caret at the start, empty history, revision 0, automatic formatting on.
    explicit EditorState(doc::Document document = {});

    // A new document: history, pending style and revision reset, caret at the start;
    // `auto_format` keeps its value.
    void replace_document(doc::Document document);

    const doc::Document& document() const { return document_; }
    const Selection& selection() const { return selection_; }
    const std::optional<doc::RunStyle>& pending_style() const { return pending_style_; }
    std::uint64_t revision() const { return revision_; }
    std::size_t undo_depth() const { return undo_stack_.size(); }
    std::size_t redo_depth() const { return redo_stack_.size(); }

    EditKind last_edit() const { return last_edit_; }
    // Setting `Other` closes the open typing group (after a pause, before a paste).
    void set_last_edit(EditKind kind) { last_edit_ = kind; }

    bool auto_format() const { return auto_format_; }
    void set_auto_format(bool on) { auto_format_ = on; }

    // Selection changes: positions are clamped into the document; a change that leaves anchor
    // and head where they are changes nothing, any other drops the pending style and closes the
    // typing group. None records an undo step.
    void set_cursor(std::size_t block, std::size_t offset, bool extend);
    void set_selection(Selection selection);
    void select_all();
    // By one grapheme cluster; across a block boundary at a block's start or end.
    void move_left(bool extend);
    void move_right(bool extend);

    // The style the ribbon shows: the pending style, else that of the first selected character,
    // else that of the character before the caret.
    doc::RunStyle current_style() const;
    // The style typed text receives: as `current_style`, but at a bare caret the link is kept
    // only strictly inside a link.
    doc::RunStyle typing_style() const;

    // Records the state before a change. `Other`, or a kind other than the last, opens a new
    // step; a run of Typing (or Deleting) calls keeps the snapshot taken before the first. Always
    // empties redo, sets `last_edit` and counts the revision.
    void push_undo(EditKind kind);
    // False when there is nothing to undo or redo; then nothing at all changes.
    bool undo();
    bool redo();

    // Plain text without quote prefixes (the clipboard's text).
    std::string to_plain_text() const;

    // --- The quote rule. Quoted blocks change only as a whole: they can be removed whole or
    // split by Enter, and text can be written before or after them, never into them.

    // Whether [start, end] may be replaced without changing part of a quote or merging text
    // into one.
    bool range_editable(Position start, Position end) const;
    // A caret strictly inside a non-empty quote.
    bool caret_inside_quote() const;
    // `range_editable` for the selection, and no caret inside a quote.
    bool selection_editable() const;

    // --- Building blocks of the commands; callers record the undo step.

    // Removes [start, end), joining the two blocks; a same-block range over a quote empties it
    // into a Normal paragraph. The caret goes to `start`.
    void delete_range(Position start, Position end);
    // Moves a caret at the start or end of a quote (or in an empty one) into a new Normal
    // paragraph before or after it; false, changing nothing, for a caret strictly inside.
    bool step_out_of_quote();
    // Removes block `index` when it is empty and not a quote (recording `Other`), caret at `caret`.
    void remove_empty_block(std::size_t index, Position caret);
    // Inserts text at the head, each "\n" starting a new block like the current one; the caret
    // goes after the text.
    void insert_styled_text(std::string_view text, const doc::RunStyle& style);
    // Links the address ending at `offset` in block `block` (the word just finished), as an undo
    // step of its own, unless it is in a quote or already linked.
    void auto_link_word(std::size_t block, std::size_t offset);

    // --- Typing and deleting.

    // Typed text replacing the selection; one code point at a caret joins the typing group. With
    // automatic formatting, "1." "1)" "*" "-" and a space start a list and a typed address
    // becomes a link, each as an undo step of its own.
    void insert_text(std::string_view text);
    // U+2028 as typed text; closes the typing group.
    void insert_soft_break();
    // Selects [start, end] (clamped) and types `text` over it.
    void replace_range(Position start, Position end, std::string_view text);
    // CR LF and CR become paragraph breaks; with automatic formatting the addresses pasted become
    // links as a second undo step.
    void paste_plain_text(std::string_view text);
    // Enter: ends a list on an empty item, splits a paragraph keeping its formatting for the new
    // one, or opens a Normal paragraph before, after or inside a quote.
    void insert_paragraph_break();
    // Backspace and Delete: one grapheme, a list or indent step, or the block boundary.
    void delete_backward();
    void delete_forward();

    // --- Character formatting: at a caret the pending style changes; over a selection the
    // selected text of every non-quote block, as one undo step.

    void toggle_mark(doc::Mark mark);
    void set_font_size(std::optional<std::uint16_t> size);
    void grow_font();
    void shrink_font();
    // A name that fails `doc::is_safe_font_family` is ignored.
    void set_font_family(const std::optional<std::string>& family);
    void set_text_color(std::optional<std::uint32_t> color);
    void set_highlight(std::optional<std::uint32_t> color);
    // Removes family, colours, size and marks; the link stays.
    void clear_formatting();

    // --- Paragraph formatting of the selected non-quote blocks; nothing is recorded when no
    // block changes.

    void set_alignment(doc::Alignment alignment);
    // Removes list `kind` when every block has it, else sets it keeping the level.
    void toggle_list(doc::ListKind kind);
    void indent();  // level + 1, at most 8
    void outdent(); // level - 1; the list stays

    // --- Links.

    std::optional<LinkAtCursor> link_at_cursor() const;
    LinkDialogValues link_dialog_values() const;
    // Sets or replaces a link from the dialog; false when the address is refused or the quote
    // rule refuses the target.
    bool insert_link(std::string_view address, std::string_view text);
    // Unlinks the selected characters, or the whole link at a caret.
    void remove_link();

    // --- Fragments and images.

    // The selected part as a document of its own; nothing for a caret.
    std::optional<doc::Document> selected_fragment() const;
    // Pastes blocks at the selection (they take the kind of the block pasted into); false when
    // there are none or the quote rule refuses.
    bool insert_fragment(std::vector<doc::Block> blocks);
    // Inserts an image run of the default style; false when the quote rule refuses.
    bool insert_image(doc::InlineImage image);
    std::optional<SelectedImage> selected_image() const;
    // Change the image starting at `position`; false when there is none, it is quoted, or
    // nothing changes. A size of 0 counts as 1.
    bool set_image_alt(Position position, std::string alt);
    bool set_image_size(Position position, std::uint32_t width, std::uint32_t height);

    // --- The signature block.

    // Puts `blocks`, each made a signature paragraph, in place of the first stretch of signature
    // paragraphs; without one, before the first quote header or quoted paragraph, else at the
    // end. An empty list removes the signature. Always one undo step that counts the revision;
    // the selection is clamped into the new document and the pending style dropped.
    void replace_signature(std::vector<doc::Block> blocks);

private:
    template <typename BlockChange, typename StyleChange>
    void character_command(const BlockChange& block_change, const StyleChange& style_change);
    template <typename Compute> void paragraph_command(const Compute& compute);
    bool change_image(Position position, const doc::InlineImage& changed);
    doc::InlineImage* image_at(Position position);

    // The selection change rule shared by all selection commands.
    void change_selection(Position anchor, Position head);
    Position clamp(Position p) const { return document_.clamp_position(p.block, p.offset); }

    doc::Document document_;
    std::deque<Snapshot> undo_stack_;  // oldest first
    std::vector<Snapshot> redo_stack_; // most recently undone last
    std::optional<doc::RunStyle> pending_style_;
    Selection selection_;
    std::uint64_t revision_ = 0;
    bool auto_format_ = true;
    EditKind last_edit_ = EditKind::Other;
};

} // namespace rte_model::state
