// Document fragments (copy and paste of rich content), inline images and the signature block in
// the editing state.
#include "rte_model/state.hpp"

#include <algorithm>
#include <iterator>

namespace rte_model::state {

// Copies the selection out as a document of its own, and puts blocks, images and a signature into
// the edited one. The two insert methods share an order: check that the place is editable, record
// undo, delete the selection, step out of a quote, then read the caret again and insert there,
// leaving the caret behind the new content. Image changes find their run through image_at; the alt
// text and size setters pass a modified copy to change_image, which records the undo step.
// Positions are offsets into a block's text, where an image takes up the length of its run's text.
std::optional<doc::Document> EditorState::selected_fragment() const {
    if (selection_.collapsed()) {
        return std::nullopt;
    }
    const Position s = selection_.start();
    const Position e = selection_.end();
    std::vector<doc::Block> blocks;
    for (std::size_t b = s.block; b <= e.block; ++b) {
        blocks.push_back(document_.block(b).clone());
    }
    doc::Block& last = blocks.back();
    // The end is trimmed before the start because both may be the same block. For 2 to 4 of
    // "abcdef" this gives "abcd" and then "cd"; the other way round, the first cut would shift the
    // text under e.offset.
    last.remove_range(e.offset, last.text_len());
    doc::Block& first = blocks.front();
    first.remove_range(0, s.offset);
    // A paragraph copied from its middle is only a piece of text, so it does not bring its list,
    // alignment or indentation along to the place of pasting.
    if (s.offset > 0) {
        first.list.reset();
        first.alignment = doc::Alignment::Start;
        first.level = 0;
    }
    return doc::Document::from_blocks(std::move(blocks));
}

bool EditorState::insert_fragment(std::vector<doc::Block> fragment) {
    if (fragment.empty()) {
        return false;
    }
    const Position s = selection_.start();
    const Position e = selection_.end();
    // Both tests are needed: range_editable accepts every collapsed selection, and
    // caret_inside_quote is false for every range.
    if (!range_editable(s, e) || caret_inside_quote()) {
        return false;
    }
    push_undo(EditKind::Other);
    delete_range(s, e);
    step_out_of_quote();
    // Read only now, since the deletion and the step out of a quote can both move the caret.
    const Position caret = selection_.head;
    // Pasted blocks take the kind of the block they land in, whatever they were where they were
    // copied.
    const doc::BlockKind kind = document_.block(caret.block).kind;
    for (doc::Block& f : fragment) {
        f.kind = kind;
    }
    const std::size_t n = fragment.size();
    // Taken before the runs are moved out of the fragment below, when the length would be lost.
    const std::size_t t = fragment.back().text_len();

    doc::Block tail = document_.block(caret.block).split_off(caret.offset);
    doc::Block& b = document_.block(caret.block);
    // Checked after the split, so it also applies when the caret stood at the start of a paragraph
    // that has text. With text before the caret the paragraph keeps its own formatting.
    if (b.runs.empty()) {
        b.list = fragment.front().list;
        b.alignment = fragment.front().alignment;
        b.level = fragment.front().level;
    }
    b.append_runs(std::move(fragment.front().runs));
    // All at once, so that a long fragment does not move the blocks after it once per block.
    document_.insert_blocks(caret.block + 1,
                            std::vector<doc::Block>(std::make_move_iterator(fragment.begin() + 1),
                                                    std::make_move_iterator(fragment.end())));
    const std::size_t last = caret.block + n - 1;
    // The text that followed the caret goes behind the last inserted block, which is the caret's
    // own block when the fragment has just one.
    document_.block(last).append_runs(std::move(tail.runs));
    // A single block continues the caret's text, so the offsets add up: caret 4 and length 3 give
    // 7. With more blocks the last one starts at 0, and the caret lands at 3.
    const Position after{last, n == 1 ? t + caret.offset : t};
    selection_ = {after, after};
    pending_style_.reset();
    return true;
}

bool EditorState::insert_image(doc::InlineImage image) {
    const Position s = selection_.start();
    const Position e = selection_.end();
    if (!range_editable(s, e) || (selection_.collapsed() && caret_inside_quote())) {
        return false;
    }
    push_undo(EditKind::Other);
    delete_range(s, e);
    step_out_of_quote();
    const Position caret = selection_.head;
    doc::Run run = doc::Run::image_run(std::move(image));
    // Measured before the run is moved into the block.
    const std::size_t width = run.text.size();
    document_.block(caret.block).insert_run(caret.offset, std::move(run));
    const Position after{caret.block, caret.offset + width};
    selection_ = {after, after};
    pending_style_.reset();
    return true;
}

// Finds an image only if the selection covers exactly its run: one at offset 4 with 3 bytes of
// text needs 4 to 7, in either direction. The result points into the document, so do not keep it
// across an edit.
std::optional<SelectedImage> EditorState::selected_image() const {
    if (selection_.anchor.block != selection_.head.block) {
        return std::nullopt;
    }
    const Position s = selection_.start();
    const doc::Block& b = document_.block(s.block);
    std::size_t run_start = 0;
    for (const doc::Run& r : b.runs) {
        if (run_start == s.offset && r.image) {
            if (selection_.end().offset != s.offset + r.text.size()) {
                return std::nullopt;
            }
            return SelectedImage{s.block, s.offset, &*r.image};
        }
        // Runs are in text order, so once one starts beyond the offset no later one can start at
        // it.
        if (run_start > s.offset) {
            break;
        }
        run_start += r.text.size();
    }
    return std::nullopt;
}

// Images in quotes are reported as missing, which is what keeps the setters below from changing
// them. The position must be the start of the image's run after clamping.
doc::InlineImage* EditorState::image_at(Position position) {
    const Position p = clamp(position);
    doc::Block& b = document_.block(p.block);
    if (b.is_quote()) {
        return nullptr;
    }
    std::size_t run_start = 0;
    for (doc::Run& r : b.runs) {
        if (run_start == p.offset && r.image) {
            return &*r.image;
        }
        if (run_start > p.offset) {
            break;
        }
        run_start += r.text.size();
    }
    return nullptr;
}

bool EditorState::change_image(Position position, const doc::InlineImage& changed) {
    doc::InlineImage* image = image_at(position);
    // Setting the values an image already has returns false and leaves the undo history alone.
    if (image == nullptr || *image == changed) {
        return false;
    }
    const Selection kept = selection_;
    // The pointer from above is not used past this call; the image is looked up again by position.
    push_undo(EditKind::Other);
    *image_at(position) = changed;
    selection_ = kept;
    return true;
}

bool EditorState::set_image_alt(Position position, std::string alt) {
    const doc::InlineImage* image = image_at(position);
    if (image == nullptr) {
        return false;
    }
    // A copy, so the document stays untouched until change_image has compared the two and recorded
    // undo.
    doc::InlineImage changed = *image;
    changed.alt = std::move(alt);
    return change_image(position, changed);
}

bool EditorState::set_image_size(Position position, std::uint32_t width, std::uint32_t height) {
    const doc::InlineImage* image = image_at(position);
    if (image == nullptr) {
        return false;
    }
    doc::InlineImage changed = *image;
    // Neither side can become zero: 0 by 40 is stored as 1 by 40.
    changed.width = std::max<std::uint32_t>(width, 1);
    changed.height = std::max<std::uint32_t>(height, 1);
    return change_image(position, changed);
}

// An empty list of blocks removes the present signature. The undo step is recorded in every case.
void EditorState::replace_signature(std::vector<doc::Block> blocks) {
    for (doc::Block& block : blocks) {
        block.kind = doc::Signature{};
    }
    push_undo(EditKind::Other);
    std::vector<doc::Block> all = document_.blocks();
    std::size_t at = all.size();
    // The range excludes its last index. The new blocks go in where the old signature began, even
    // if it was moved away from its usual place.
    if (const auto range = document_.signature_range()) {
        at = range->first;
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(range->first),
                  all.begin() + static_cast<std::ptrdiff_t>(range->last));
    } else {
        // Above the quoted message of a reply, so the signature stays with the new text.
        const auto quoted = std::find_if(all.begin(), all.end(), [](const doc::Block& b) {
            return std::holds_alternative<doc::QuoteHeader>(b.kind) || b.is_quote();
        });
        // Without a quoted message the search ends at the end of the list, and the signature is
        // appended.
        at = static_cast<std::size_t>(quoted - all.begin());
    }
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(at),
               std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    document_ = doc::Document::from_blocks(std::move(all));
    // The rebuilt document can have fewer or shorter blocks, so both ends are brought back into
    // it.
    selection_ = Selection{clamp(selection_.anchor), clamp(selection_.head)};
    pending_style_.reset();
}

} // namespace rte_model::state
