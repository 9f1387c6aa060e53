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

private:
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
