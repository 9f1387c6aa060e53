/*
 * Keeps the document, selection, pending style and undo history consistent with one another.
 * Cursor and selection commands pass through one function that clamps positions and ends the
 * typing group. Edits call push_undo before they touch the document, because it copies the current
 * state. Undo and redo then swap whole snapshots between the two stacks.
 */
#include "rte_model/state.hpp"

namespace rte_model::state {

EditorState::EditorState(doc::Document document) : document_(std::move(document)) {}

void EditorState::replace_document(doc::Document document) {
    document_ = std::move(document);
    undo_stack_.clear();
    redo_stack_.clear();
    pending_style_.reset();
    selection_ = {};
    revision_ = 0;
    last_edit_ = EditKind::Other;
}

// Clamping precedes the comparison, so a request past the end that lands on the current caret
// changes nothing and keeps the pending style. A move at either end of the document relies on
// this.
void EditorState::change_selection(Position anchor, Position head) {
    anchor = clamp(anchor);
    head = clamp(head);
    if (anchor == selection_.anchor && head == selection_.head) {
        return;
    }
    selection_ = {anchor, head};
    pending_style_.reset();
    last_edit_ = EditKind::Other;
}

void EditorState::set_cursor(std::size_t block, std::size_t offset, bool extend) {
    const Position head{block, offset};
    change_selection(extend ? selection_.anchor : head, head);
}

void EditorState::set_selection(Selection selection) {
    change_selection(selection.anchor, selection.head);
}

void EditorState::select_all() {
    const std::size_t last = document_.block_count() - 1;
    change_selection({0, 0}, {last, document_.block(last).text_len()});
}

void EditorState::move_right(bool extend) {
    if (!extend && !selection_.collapsed()) {
        // Without extending, a selection collapses to its edge and the caret goes no further.
        const Position end = selection_.end();
        change_selection(end, end);
        return;
    }
    Position p = selection_.head;
    const doc::Block& block = document_.block(p.block);
    if (p.offset < block.text_len()) {
        p.offset = block.next_grapheme_boundary(p.offset);
    } else if (p.block + 1 < document_.block_count()) {
        p = {p.block + 1, 0};
    }
    change_selection(extend ? selection_.anchor : p, p);
}

void EditorState::move_left(bool extend) {
    if (!extend && !selection_.collapsed()) {
        const Position start = selection_.start();
        change_selection(start, start);
        return;
    }
    Position p = selection_.head;
    if (p.offset > 0) {
        p.offset = document_.block(p.block).previous_grapheme_boundary(p.offset);
    } else if (p.block > 0) {
        p = {p.block - 1, document_.block(p.block - 1).text_len()};
    }
    change_selection(extend ? selection_.anchor : p, p);
}

doc::RunStyle EditorState::current_style() const {
    if (pending_style_) {
        return *pending_style_;
    }
    const doc::Block& block = document_.block(selection_.start().block);
    if (!selection_.collapsed()) {
        // Looks for the run holding the first selected character. With runs of 5 and 3 bytes and a
        // selection starting at 5, the first run ends at 5 and is passed over, so the second gives
        // the style.
        const std::size_t start = selection_.start().offset;
        std::size_t end = 0;
        for (const doc::Run& r : block.runs) {
            end += r.text.size();
            if (end > start) {
                return r.style;
            }
        }
        return block.style_at(start);
    }
    return block.style_at(selection_.head.offset);
}

doc::RunStyle EditorState::typing_style() const {
    if (pending_style_ || !selection_.collapsed()) {
        return current_style();
    }
    const doc::Block& block = document_.block(selection_.head.block);
    const std::size_t offset = selection_.head.offset;
    doc::RunStyle style = block.style_at(offset);
    if (!style.link) {
        return style;
    }
    // The run holding the character after the caret.
    const doc::Run* after = nullptr;
    std::size_t run_start = 0;
    for (const doc::Run& r : block.runs) {
        if (offset >= run_start && offset < run_start + r.text.size()) {
            after = &r;
            break;
        }
        run_start += r.text.size();
    }
    // The same address must stand on both sides of the caret. At a link's end the following run is
    // absent, unlinked or linked elsewhere, so typed text does not extend the link; a link split
    // into runs of different formatting still counts as one.
    const bool inside =
        offset > 0 && after != nullptr && after->style.link && *after->style.link == *style.link;
    if (!inside) {
        style.link.reset();
    }
    return style;
}

// Typing three characters in a row stores one snapshot, so a single undo removes them all. Moving
// the caret in between resets last_edit_ to Other, and the next character opens a new step.
void EditorState::push_undo(EditKind kind) {
    if (kind == EditKind::Other || kind != last_edit_) {
        undo_stack_.push_back({document_, selection_});
        if (undo_stack_.size() > max_undo_steps) {
            undo_stack_.pop_front();
        }
    }
    redo_stack_.clear();
    last_edit_ = kind;
    ++revision_;
}

bool EditorState::undo() {
    if (undo_stack_.empty()) {
        return false;
    }
    Snapshot taken = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    // The current document is moved, not copied, onto the redo stack, so this must come before
    // document_ is assigned again.
    redo_stack_.push_back({std::move(document_), selection_});
    document_ = std::move(taken.document);
    selection_ = taken.selection;
    pending_style_.reset();
    last_edit_ = EditKind::Other;
    // The revision counts up on undo too, so a caller comparing revisions sees a change instead of
    // an earlier number returning.
    ++revision_;
    return true;
}

bool EditorState::redo() {
    if (redo_stack_.empty()) {
        return false;
    }
    Snapshot taken = std::move(redo_stack_.back());
    redo_stack_.pop_back();
    // No limit check is needed: redo entries come from undo, which removed one undo step for each,
    // and push_undo clears them.
    undo_stack_.push_back({std::move(document_), selection_});
    document_ = std::move(taken.document);
    selection_ = taken.selection;
    pending_style_.reset();
    last_edit_ = EditKind::Other;
    ++revision_;
    return true;
}

std::string EditorState::to_plain_text() const {
    return doc::render_plain_text(document_.blocks(), false);
}

} // namespace rte_model::state
