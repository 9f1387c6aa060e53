// Typing, paragraph breaks and deletion, with the quote rule every command shares.
#include "rte_model/links.hpp"
#include "rte_model/state.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>

namespace rte_model::state {
namespace {

namespace text = ostrel_core::text;

// Turns typing, pasting, paragraph breaks and deletion into edits of the block list. A plain
// insertion checks range_editable, then runs push_undo, delete_range, step_out_of_quote and
// insert_styled_text in that order, each continuing from the caret the one before left in
// selection_. The two helpers delete_range and insert_styled_text neither check for quotes nor
// record undo, so their callers must do both first. Automatic lists and links come after the text
// is in place and call push_undo again, which gives them an undo step apart from the text.
bool all_white_space(std::string_view s) {
    std::size_t i = 0;
    // next_char moves i past the character it reads. An empty string never enters the loop and
    // counts as white space.
    while (i < s.size()) {
        if (!text::is_white_space(text::next_char(s, i))) {
            return false;
        }
    }
    return true;
}

// Decodes one code point and checks that nothing is left. A character built from several code
// points fails, so insert_text does not treat it as ordinary typing.
bool is_one_code_point(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    std::size_t i = 0;
    text::next_char(s, i);
    return i == s.size();
}

// Whether any run overlapping [start, end) carries a link.
bool has_link_in(const doc::Block& b, std::size_t start, std::size_t end) {
    std::size_t run_start = 0;
    for (const doc::Run& r : b.runs) {
        const std::size_t run_end = run_start + r.text.size();
        if (run_start < end && start < run_end && r.style.link) {
            return true;
        }
        run_start = run_end;
    }
    return false;
}

// The links of `found` (in text order, not overlapping) that overlap no linked run; one walk.
std::vector<links::DetectedLink>
without_linked_runs(const doc::Block& b, const std::vector<links::DetectedLink>& found) {
    std::vector<links::DetectedLink> out;
    std::size_t ri = 0;
    std::size_t run_start = 0;
    for (const links::DetectedLink& l : found) {
        // The run index only moves forward, which works because the links are in text order. Runs
        // ending at or before the link's start cannot overlap this link or a later one.
        while (ri < b.runs.size() && run_start + b.runs[ri].text.size() <= l.start) {
            run_start += b.runs[ri].text.size();
            ++ri;
        }
        bool linked = false;
        // The inner scan counts on a copy, because the next link may begin in a run this one
        // already reached. With a plain run 0 to 5 and a linked run 5 to 9, a link at 2 to 7 meets
        // both and is dropped.
        std::size_t rs = run_start;
        for (std::size_t k = ri; k < b.runs.size() && rs < l.end; ++k) {
            linked = linked || b.runs[k].style.link.has_value();
            rs += b.runs[k].text.size();
        }
        if (!linked) {
            out.push_back(l);
        }
    }
    return out;
}

// Sets every link of `found` (in text order, not overlapping, on character boundaries) in one
// walk over the runs, so that a paste of many addresses costs time linear in its size.
void set_links(doc::Block& b, const std::vector<links::DetectedLink>& found) {
    std::vector<doc::Run> out;
    // A link adds at most two cuts, one at its start and one at its end, so this is enough room
    // for all pieces.
    out.reserve(b.runs.size() + 2 * found.size());
    std::size_t li = 0;
    std::size_t run_start = 0;
    for (doc::Run& r : b.runs) {
        const std::size_t run_end = run_start + r.text.size();
        std::size_t pos = run_start;
        while (pos < run_end) {
            while (li < found.size() && found[li].end <= pos) {
                ++li;
            }
            const bool in_link = li < found.size() && found[li].start <= pos;
            // A piece ends at the next link edge or at the end of the run. A run 0 to 10 with a
            // link at 3 to 7 gives 0 to 3, 3 to 7 with the address, and 7 to 10. Since finished
            // links were skipped above, the piece is never empty and the loop moves on.
            const std::size_t piece_end =
                in_link ? std::min(run_end, found[li].end)
                        : (li < found.size() ? std::min(run_end, found[li].start) : run_end);
            doc::Run piece;
            // A run taken whole is moved and keeps its image; only text pieces are built anew.
            // After the move the piece ends at run_end, so the emptied run is not read again.
            if (pos == run_start && piece_end == run_end) {
                piece = std::move(r);
            } else {
                piece = doc::Run{r.text.substr(pos - run_start, piece_end - pos), r.style,
                                 std::nullopt};
            }
            if (in_link) {
                piece.style.link = found[li].address;
            }
            out.push_back(std::move(piece));
            pos = piece_end;
        }
        run_start = run_end;
    }
    b.runs = std::move(out);
    b.normalize_runs();
}

doc::Block empty_paragraph() {
    return doc::Block{};
}

} // namespace

// Decides whether delete_range may remove s to e: a quote may go as a whole or stay as a whole,
// but never lose a part. An empty range always passes, so for a caret callers ask
// caret_inside_quote as well.
bool EditorState::range_editable(Position s, Position e) const {
    const doc::Block& first = document_.block(s.block);
    if (s.block == e.block) {
        if (s.offset == e.offset || !first.is_quote()) {
            return true;
        }
        return s.offset == 0 && e.offset == first.text_len();
    }
    const doc::Block& last = document_.block(e.block);
    bool ok = true;
    // Starting at the very end of a quote leaves its text alone, but delete_range appends what
    // remains of the last block to it. That is only allowed if nothing remains, so e must be at
    // the last block's end.
    if (first.is_quote() && s.offset != 0) {
        ok = s.offset == first.text_len() && e.offset == last.text_len();
    }
    if (last.is_quote() && e.offset != last.text_len()) {
        // Ending at offset 0 of a quote keeps it whole, provided the first block is removed from
        // its start. It is then empty and takes over the quote's kind and runs, so no foreign text
        // gets in front of them.
        return ok && s.offset == 0 && e.offset == 0;
    }
    return ok;
}

bool EditorState::caret_inside_quote() const {
    if (!selection_.collapsed()) {
        return false;
    }
    const doc::Block& b = document_.block(selection_.head.block);
    // The edges of a quote and an empty quote do not count as inside, because step_out_of_quote
    // can open a paragraph next to them.
    return b.is_quote() && !b.runs.empty() && selection_.head.offset > 0 &&
           selection_.head.offset < b.text_len();
}

bool EditorState::selection_editable() const {
    return range_editable(selection_.start(), selection_.end()) && !caret_inside_quote();
}

// Expects s not after e, and a range that range_editable accepts. The caret ends up at s; an empty
// range returns early and leaves the selection as it is.
void EditorState::delete_range(Position s, Position e) {
    if (s.block == e.block) {
        if (s.offset == e.offset) {
            return;
        }
        doc::Block& b = document_.block(s.block);
        if (b.is_quote()) {
            // The checked range can only be the whole quote here, so the block is replaced by an
            // empty paragraph instead of staying behind as an empty quote.
            b = empty_paragraph();
        } else {
            b.remove_range(s.offset, e.offset);
        }
    } else {
        doc::Block last = document_.take_block(e.block);
        last.remove_range(0, e.offset);
        // The end index is exclusive, and the last block was already taken out. For blocks 2 to 5,
        // block 5 is taken and 3 and 4 are removed here.
        document_.remove_blocks(s.block + 1, e.block);
        doc::Block& first = document_.block(s.block);
        first.remove_range(s.offset, first.text_len());
        // With nothing left before s, the first block takes the kind of the text that moves up
        // into it. If that is empty too it becomes a normal paragraph, so a deleted quote leaves
        // no empty quote.
        if (first.runs.empty()) {
            first.kind = last.runs.empty() ? doc::BlockKind{doc::Normal{}} : last.kind;
        }
        first.append_runs(std::move(last.runs));
    }
    selection_ = {s, s};
}

// Makes sure that text can be inserted at the caret. It returns false, with nothing changed, only
// for a caret in the middle of a quote, which insert_text and the other callers turn away
// beforehand.
bool EditorState::step_out_of_quote() {
    const Position head = selection_.head;
    const doc::Block& b = document_.block(head.block);
    if (!b.is_quote()) {
        return true;
    }
    const std::size_t len = b.text_len();
    if (!b.runs.empty() && head.offset > 0 && head.offset < len) {
        return false;
    }
    // Before the quote for a caret at its start, otherwise after it. For a quote of length 12 in
    // block 3, caret 0 inserts at index 3 and pushes the quote down, caret 12 inserts at index 4.
    const std::size_t index = b.runs.empty() || head.offset >= len ? head.block + 1 : head.block;
    document_.insert_block(index, empty_paragraph());
    selection_ = {{index, 0}, {index, 0}};
    return true;
}

// Used when deleting next to a quote, where blocks must not be joined. Only an empty block that is
// not a quote goes; anything else stays without an undo step. The caret is given as a position
// that is valid after the removal.
void EditorState::remove_empty_block(std::size_t index, Position caret) {
    const doc::Block& b = document_.block(index);
    if (!b.runs.empty() || b.is_quote()) {
        return;
    }
    push_undo(EditKind::Other);
    document_.remove_blocks(index, index + 1);
    selection_ = {caret, caret};
    pending_style_.reset();
}

// Inserts at the caret and starts a new block at each line feed, leaving the caret behind the last
// line. Putting "a\nb" at offset 2 of "wxyz" gives "wxa" and "byz" with the caret at 1 in the
// second block.
void EditorState::insert_styled_text(std::string_view t, const doc::RunStyle& style) {
    Position at = selection_.head;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t nl = t.find('\n', start);
        const std::string_view line =
            t.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!first) {
            // Everything after the caret moves to the new block before the next line is inserted,
            // so it ends up behind the last line.
            doc::Block tail = document_.block(at.block).split_off(at.offset);
            document_.insert_block(at.block + 1, std::move(tail));
            at = {at.block + 1, 0};
        }
        document_.block(at.block).insert_text(at.offset, line, style);
        at.offset += line.size();
        first = false;
        if (nl == std::string_view::npos) {
            break;
        }
        start = nl + 1;
    }
    selection_ = {at, at};
}

void EditorState::auto_link_word(std::size_t block, std::size_t offset) {
    const doc::Block& b = document_.block(block);
    if (b.is_quote()) {
        return;
    }
    const std::string t = b.text();
    const auto found =
        links::link_before(std::string_view(t).substr(0, std::min(offset, t.size())));
    // An existing link wins: a word that touches linked text is left alone, so an address the user
    // chose is not replaced.
    if (!found || found->start >= found->end || has_link_in(b, found->start, found->end)) {
        return;
    }
    const Selection kept = selection_;
    // An undo step apart from the typed text, so undoing can take back the link and keep the word.
    push_undo(EditKind::Other);
    document_.block(block).set_link(found->address, found->start, found->end);
    selection_ = kept;
}

void EditorState::insert_text(std::string_view t) {
    // Empty text with a selection goes on, and simply deletes it; replace_range relies on this.
    if (t.empty() && selection_.collapsed()) {
        return;
    }
    const Position s = selection_.start();
    const Position e = selection_.end();
    if (!range_editable(s, e)) {
        return;
    }
    if (selection_.collapsed() && caret_inside_quote()) {
        return;
    }
    // Read before the deletion, while the old text is still there. Text for a quote lands in a new
    // paragraph next to it and so starts without formatting.
    const doc::RunStyle style =
        document_.block(s.block).is_quote() ? doc::RunStyle{} : typing_style();
    // Only a single code point typed at a caret counts as typing. Replacing a selection, longer
    // text and a line feed are edits of their own.
    const EditKind kind = selection_.collapsed() && is_one_code_point(t) && t != "\n"
                              ? EditKind::Typing
                              : EditKind::Other;
    push_undo(kind);
    delete_range(s, e);
    step_out_of_quote();
    insert_styled_text(t, style);
    pending_style_.reset();
    // After white space the last edit no longer counts as typing, so the next character does not
    // continue it.
    if (all_white_space(t)) {
        last_edit_ = EditKind::Other;
    }

    if (!auto_format_ || kind != EditKind::Typing || t != " ") {
        return;
    }
    const std::size_t b = selection_.head.block;
    const std::size_t o = selection_.head.offset;
    doc::Block& block = document_.block(b);
    // The text before the space just typed, from the start of the block. For "1. " the caret is at
    // 3 and this is "1.", so a marker only counts at the very start of a paragraph.
    const std::string before = block.text().substr(0, o - 1);
    if (!block.list && !std::holds_alternative<doc::QuoteHeader>(block.kind) &&
        (before == "1." || before == "1)" || before == "*" || before == "-")) {
        // Recorded once more, with the typed marker still in the text, so undoing the list brings
        // the marker back.
        push_undo(EditKind::Other);
        doc::Block& item = document_.block(b);
        // Removes the marker and its space only; text that already stood behind the caret becomes
        // the list item.
        item.remove_range(0, o);
        item.list =
            before == "1." || before == "1)" ? doc::ListKind::Numbers : doc::ListKind::Bullets;
        selection_ = {{b, 0}, {b, 0}};
        return;
    }
    // Ends before the space, so the search sees the word that was just finished.
    auto_link_word(b, o - 1);
}

void EditorState::insert_soft_break() {
    // The separator is ordinary text to insert_styled_text, unlike a line feed, so the line breaks
    // within the same block.
    insert_text(doc::line_separator);
    last_edit_ = EditKind::Other;
}

void EditorState::replace_range(Position start, Position end, std::string_view t) {
    start = clamp(start);
    end = clamp(end);
    // insert_text works on the selection, so the range is made the selection first, with its ends
    // in order.
    selection_ = {std::min(start, end), std::max(start, end)};
    insert_text(t);
}

void EditorState::paste_plain_text(std::string_view pasted) {
    std::string converted;
    converted.reserve(pasted.size());
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        // A CR LF pair and a lone CR both become one line feed, so "a\r\nb\rc" yields three
        // paragraphs.
        if (pasted[i] == '\r') {
            converted += '\n';
            if (i + 1 < pasted.size() && pasted[i + 1] == '\n') {
                ++i;
            }
        } else {
            converted += pasted[i];
        }
    }

    const std::size_t first_block = selection_.start().block;
    // Where the pasted text lands in the joined text, to tell links inside it from links in the
    // text around it.
    const std::uint64_t revision_before = revision_;
    // A paste of one character looks like typing to insert_text; this keeps it from continuing
    // typing that came before.
    last_edit_ = EditKind::Other;
    const std::size_t paste_start = document_.block_offsets_before(selection_.start());
    insert_text(converted);
    // An unchanged revision means insert_text turned the edit down or had nothing to do, so there
    // is nothing to search for links.
    if (revision_ == revision_before || !auto_format_) {
        return;
    }
    const std::size_t paste_end = document_.block_offsets_before(selection_.head);
    const std::size_t last_block = std::min(selection_.head.block, document_.block_count() - 1);

    // Per block the links to set, found and applied in one pass over its runs each.
    std::vector<std::pair<std::size_t, std::vector<links::DetectedLink>>> kept;
    std::size_t block_start = document_.block_offsets_before({first_block, 0});
    for (std::size_t b = first_block; b <= last_block; ++b) {
        const doc::Block& block = document_.block(b);
        const std::string t = block.text();
        if (!block.is_quote()) {
            std::vector<links::DetectedLink> found;
            for (links::DetectedLink& l : links::find_links(t)) {
                if (l.start >= l.end) {
                    continue;
                }
                // A link wholly inside the pasted stretch is pasted text; only the few others
                // need a search of the pasted text.
                const bool inside =
                    block_start + l.start >= paste_start && block_start + l.end <= paste_end;
                if (inside || converted.find(std::string_view(t).substr(
                                  l.start, l.end - l.start)) != std::string::npos) {
                    found.push_back(std::move(l));
                }
            }
            // Pasted text may have landed next to linked text; detected links that overlap it are
            // dropped.
            std::vector<links::DetectedLink> unlinked = without_linked_runs(block, found);
            if (!unlinked.empty()) {
                kept.emplace_back(b, std::move(unlinked));
            }
        }
        // One more for the break between blocks, matching the joined text that paste_start and
        // paste_end refer to. Quotes are counted too, or the later blocks would be off.
        block_start += t.size() + 1;
    }
    if (kept.empty()) {
        return;
    }
    const Selection selection = selection_;
    // The links get their own undo step after the paste, so undoing once can leave the pasted text
    // in place.
    push_undo(EditKind::Other);
    for (const auto& [b, found] : kept) {
        set_links(document_.block(b), found);
    }
    selection_ = selection;
}

void EditorState::insert_paragraph_break() {
    const Position s = selection_.start();
    const Position e = selection_.end();
    if (!range_editable(s, e)) {
        return;
    }
    {
        doc::Block& b = document_.block(selection_.head.block);
        // A break in an empty list item leads out of the list instead of adding another item. At
        // level 2 the first two breaks lower the level to 0 and the third removes the list.
        if (selection_.collapsed() && b.runs.empty() && b.list && !b.is_quote()) {
            push_undo(EditKind::Other);
            doc::Block& item = document_.block(selection_.head.block);
            if (item.level != 0) {
                item.level = std::min<std::uint8_t>(item.level - 1, 8);
            } else {
                item.list.reset();
            }
            return;
        }
    }
    // Taken before the deletion so that the new paragraph keeps the formatting, but not the link,
    // which would otherwise run on into the next text.
    doc::RunStyle style = typing_style();
    style.link.reset();
    push_undo(EditKind::Other);
    delete_range(s, e);
    const Position caret = selection_.head;
    const doc::Block& b = document_.block(caret.block);
    if (!b.is_quote()) {
        insert_styled_text("\n", style);
        if (auto_format_) {
            // caret.block is still the upper block after the split, and its length is where the
            // break was made. The word finished there is checked for an address, as it is after a
            // space.
            auto_link_word(caret.block, document_.block(caret.block).text_len());
        }
        // Kept rather than cleared as in the other commands, because an empty new paragraph has no
        // run to take the style from.
        pending_style_ = style;
        return;
    }
    const std::size_t len = b.text_len();
    std::size_t index = caret.block;
    // At the end of a quote, or in an empty one, the new paragraph goes below; at the start index
    // stays at the quote and the paragraph goes above.
    if (b.runs.empty() || caret.offset >= len) {
        index = caret.block + 1;
    } else if (caret.offset > 0) {
        // A break is the one edit allowed in the middle of a quote, for answering between its
        // lines. Quote "abcdef" in block 4 with the caret at 3 becomes "abc" in 4, an empty
        // paragraph in 5 and "def" in 6.
        doc::Block tail = document_.block(caret.block).split_off(caret.offset);
        document_.insert_block(caret.block + 1, std::move(tail));
        index = caret.block + 1;
    }
    document_.insert_block(index, empty_paragraph());
    selection_ = {{index, 0}, {index, 0}};
    pending_style_.reset();
}

// At the start of a block, deletion first takes away the list, then one level at a time, and joins
// the block with the previous one only when neither is left. An item at level 2 therefore needs
// four calls until it is joined.
void EditorState::delete_backward() {
    if (!selection_.collapsed()) {
        const Position s = selection_.start();
        const Position e = selection_.end();
        if (range_editable(s, e)) {
            push_undo(EditKind::Other);
            delete_range(s, e);
            pending_style_.reset();
        }
        return;
    }
    const Position c = selection_.head;
    const doc::Block& b = document_.block(c.block);
    if (c.offset > 0) {
        if (b.is_quote()) {
            return;
        }
        // Steps back by a grapheme, so that an accent or a joined emoji goes together with its
        // base.
        const std::size_t p = b.previous_grapheme_boundary(c.offset);
        push_undo(EditKind::Deleting);
        delete_range({c.block, p}, c);
        pending_style_.reset();
        return;
    }
    if (!b.is_quote() && (b.list || b.level > 0)) {
        push_undo(EditKind::Other);
        doc::Block& item = document_.block(c.block);
        if (item.list) {
            item.list.reset();
        } else {
            // The outer condition leaves only a level above 0 here, so the subtraction cannot
            // wrap.
            item.level = std::min<std::uint8_t>(item.level - 1, 8);
        }
        pending_style_.reset();
        return;
    }
    if (c.block == 0) {
        return;
    }
    const Position end_of_previous{c.block - 1, document_.block(c.block - 1).text_len()};
    // A quote on either side rules out joining. Just an empty paragraph below a quote is removed,
    // and the caret goes to the end of the block before it.
    if (b.is_quote() || document_.block(c.block - 1).is_quote()) {
        remove_empty_block(c.block, end_of_previous);
        return;
    }
    push_undo(EditKind::Deleting);
    // The range covers only the break between the two blocks, so the text of this one moves up
    // behind the previous one.
    delete_range(end_of_previous, c);
    pending_style_.reset();
}

void EditorState::delete_forward() {
    if (!selection_.collapsed()) {
        const Position s = selection_.start();
        const Position e = selection_.end();
        if (range_editable(s, e)) {
            push_undo(EditKind::Other);
            delete_range(s, e);
            pending_style_.reset();
        }
        return;
    }
    const Position c = selection_.head;
    const doc::Block& b = document_.block(c.block);
    if (c.offset < b.text_len()) {
        if (b.is_quote()) {
            return;
        }
        // A whole grapheme, as in delete_backward.
        const std::size_t n = b.next_grapheme_boundary(c.offset);
        push_undo(EditKind::Deleting);
        delete_range(c, {c.block, n});
        pending_style_.reset();
        return;
    }
    if (c.block + 1 >= document_.block_count()) {
        return;
    }
    if (b.is_quote() || document_.block(c.block + 1).is_quote()) {
        // Once the empty block is gone, the same index names the block that followed it, so the
        // caret lands at that block's start.
        remove_empty_block(c.block, {c.block, 0});
        return;
    }
    push_undo(EditKind::Deleting);
    // Removes just the break: the next block's text is appended here and the caret stays where it
    // is.
    delete_range(c, {c.block + 1, 0});
    pending_style_.reset();
}

} // namespace rte_model::state
