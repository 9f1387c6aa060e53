// The link commands behind the link dialog and the editor's link menu entries. A link is the
// `link` of neighbouring runs with the same address.
#include "rte_model/links.hpp"
#include "rte_model/state.hpp"

#include <ostrel_core/text.hpp>

namespace rte_model::state {
namespace {

// The link spans of a block, in order: neighbouring runs with the same address form one span.
std::vector<LinkAtCursor> link_spans(const doc::Block& b, std::size_t block) {
    std::vector<LinkAtCursor> spans;
    std::size_t run_start = 0;
    for (const doc::Run& r : b.runs) {
        const std::size_t run_end = run_start + r.text.size();
        if (r.style.link) {
            // Spans merge only if they touch and the address matches. Runs 0 to 3 and 3 to 6 with
            // one address, the second one bold, give a single span 0 to 6; plain text between them
            // would keep two.
            if (!spans.empty() && spans.back().end == run_start &&
                spans.back().address == *r.style.link) {
                spans.back().end = run_end;
            } else {
                spans.push_back({*r.style.link, block, run_start, run_end});
            }
        }
        run_start = run_end;
    }
    return spans;
}

} // namespace

std::optional<LinkAtCursor> EditorState::link_at_cursor() const {
    // Only the start of a selection counts. For a link at 4 to 10, a caret matches from 5 to 10,
    // while a range matches if it starts from 4 to 9.
    const Position p = selection_.start();
    for (LinkAtCursor& span : link_spans(document_.block(p.block), p.block)) {
        // A caret right before a link's first character is not in it (typing there does not
        // extend the link either); one right after its last character is.
        const bool contains = selection_.collapsed()
                                  ? span.start < p.offset && p.offset <= span.end
                                  : span.start <= p.offset && p.offset < span.end;
        if (contains) {
            return std::move(span);
        }
    }
    return std::nullopt;
}

// Inside a link the dialog gets the link's whole text, even if just a part is selected, because
// insert_link replaces the whole link as well.
LinkDialogValues EditorState::link_dialog_values() const {
    if (const auto link = link_at_cursor()) {
        const std::string t = document_.block(link->block).text();
        return {link->address, t.substr(link->start, link->end - link->start)};
    }
    LinkDialogValues values;
    // Across paragraphs the text stays empty, since insert_link ignores the display text there.
    if (selection_.anchor.block == selection_.head.block) {
        values.text = document_.text_between(selection_.start(), selection_.end());
    }
    return values;
}

// The target is the link at the cursor if there is one, else a selection over several paragraphs,
// else the selected text or the caret. The first and last cases replace the target with newly
// built text. An address that cannot be normalized returns false before anything changes.
bool EditorState::insert_link(std::string_view address, std::string_view display) {
    const auto normalized = links::normalize_link_address(address);
    if (!normalized) {
        return false;
    }
    const std::string& h = *normalized;

    Position target_start;
    Position target_end;
    // Tested first, so a selection that begins in a link edits that link, even when it reaches
    // into further paragraphs.
    if (const auto link = link_at_cursor()) {
        target_start = {link->block, link->start};
        target_end = {link->block, link->end};
    } else if (selection_.anchor.block != selection_.head.block) {
        // Across paragraphs only the link is set; the text stays.
        const Position s = selection_.start();
        const Position e = selection_.end();
        // Puts the ends in text order, so the selection restored below always has its anchor at
        // the start.
        selection_ = {s, e};
        const Selection kept = selection_;
        push_undo(EditKind::Other);
        for (std::size_t b = s.block; b <= e.block; ++b) {
            doc::Block& block = document_.block(b);
            if (block.is_quote()) {
                continue;
            }
            const std::size_t from = b == s.block ? s.offset : 0;
            const std::size_t to = b == e.block ? e.offset : block.text_len();
            block.set_link(h, from, to);
        }
        selection_ = kept;
        return true;
    } else {
        target_start = selection_.start();
        target_end = selection_.end();
    }
    selection_ = {target_start, target_end};

    const doc::Block& block = document_.block(target_start.block);
    const bool empty = target_start == target_end;
    if (!range_editable(target_start, target_end)) {
        return false;
    }
    // range_editable lets any empty target pass, so a caret in the middle of a quote needs this
    // test. At a quote's edges the command goes on, and step_out_of_quote makes a paragraph for
    // the link.
    if (empty && block.is_quote() && !block.runs.empty() && target_start.offset > 0 &&
        target_start.offset < block.text_len()) {
        return false;
    }

    std::string text;
    // Display text of nothing but white space falls back to the address; other text is used
    // untrimmed.
    if (!ostrel_core::text::trim(display).empty()) {
        text.assign(display);
        for (char& c : text) {
            // insert_styled_text starts a new block at a line feed, which would spread the link
            // over paragraphs. The two characters of a CR LF pair become two spaces.
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
    } else {
        // For mail links the shown text is the address without its first 7 characters, the scheme;
        // the upper or lower case of the scheme does not matter.
        const bool mailto =
            h.size() >= 7 && ostrel_core::text::ascii_iequals(h.substr(0, 7), "mailto:");
        text = mailto ? h.substr(7) : h;
    }

    // The style has to be settled before delete_range removes the runs it is read from. For a
    // quote it stays at the default, because the text will stand in a paragraph outside it.
    doc::RunStyle style;
    if (block.is_quote()) {
        style = {};
    } else if (empty) {
        style = typing_style();
    } else {
        std::size_t run_start = 0;
        for (const doc::Run& r : block.runs) {
            // The first run that ends beyond the target's start holds its first character. With
            // runs 0 to 3 and 3 to 8 and a target at 3, that is the second run.
            if (target_start.offset < run_start + r.text.size()) {
                style = r.style;
                break;
            }
            run_start += r.text.size();
        }
    }
    // Overwrites an address the copied style may bring from the old link.
    style.link = h;

    push_undo(EditKind::Other);
    delete_range(target_start, target_end);
    step_out_of_quote();
    insert_styled_text(text, style);
    pending_style_.reset();
    return true;
}

// With a range only the selected part loses its link, so the rest of a longer link remains. With a
// caret the whole link around it goes.
void EditorState::remove_link() {
    if (!selection_.collapsed()) {
        const Selection kept = selection_;
        push_undo(EditKind::Other);
        const Position s = selection_.start();
        const Position e = selection_.end();
        for (std::size_t b = s.block; b <= e.block; ++b) {
            doc::Block& block = document_.block(b);
            if (block.is_quote()) {
                continue;
            }
            block.clear_link(b == s.block ? s.offset : 0,
                             b == e.block ? e.offset : block.text_len());
        }
        selection_ = kept;
        return;
    }
    const auto link = link_at_cursor();
    // A caret outside any link, directly before one or in a quote changes nothing and makes no
    // undo step.
    if (!link || document_.block(link->block).is_quote()) {
        return;
    }
    const Selection kept = selection_;
    push_undo(EditKind::Other);
    document_.block(link->block).clear_link(link->start, link->end);
    selection_ = kept;
}

} // namespace rte_model::state
