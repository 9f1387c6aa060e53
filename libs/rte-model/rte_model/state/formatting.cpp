// Character and paragraph formatting. Quoted blocks are never changed.
#include "rte_model/state.hpp"

#include <algorithm>

namespace rte_model::state {

// Applies character and paragraph formatting to the selection through two shared templates.
// Character commands hand character_command a block change and a matching style change: with a
// collapsed selection only the pending style changes and no undo step is made, otherwise the block
// change runs on the selected part of every block that is not a quote. Paragraph commands hand
// paragraph_command a function from old to new values, and undo is recorded only if some block
// would differ. Both templates save the selection before push_undo and put it back after the
// edits.
template <typename BlockChange, typename StyleChange>
void EditorState::character_command(const BlockChange& block_change,
                                    const StyleChange& style_change) {
    if (selection_.collapsed()) {
        // Works on a copy of the typing style, so earlier pending choices add up: bold and then a
        // colour at the same caret gives both.
        doc::RunStyle pending = typing_style();
        style_change(pending);
        pending_style_ = std::move(pending);
        return;
    }
    const Selection kept = selection_;
    // Recorded even when every selected block is a quote and nothing changes.
    push_undo(EditKind::Other);
    const Position s = selection_.start();
    const Position e = selection_.end();
    for (std::size_t b = s.block; b <= e.block; ++b) {
        doc::Block& block = document_.block(b);
        if (block.is_quote()) {
            continue;
        }
        // The first and last block are cut at the selection's ends, the ones between are taken
        // whole. From block 2 offset 5 to block 4 offset 3, block 2 gets 5 to its end, block 3
        // everything and block 4 gets 0 to 3.
        const std::size_t from = b == s.block ? s.offset : 0;
        const std::size_t to = b == e.block ? e.offset : block.text_len();
        block_change(block, from, to);
    }
    selection_ = kept;
}

// One run without the mark is enough to switch it on for the whole selection; it is switched off
// only when every selected run outside quotes has it. A half bold selection thus becomes all bold
// first, and a second call clears it.
void EditorState::toggle_mark(doc::Mark mark) {
    bool on = false;
    if (selection_.collapsed()) {
        on = !typing_style().has(mark);
    } else {
        const Position s = selection_.start();
        const Position e = selection_.end();
        for (std::size_t b = s.block; b <= e.block && !on; ++b) {
            const doc::Block& block = document_.block(b);
            if (block.is_quote()) {
                continue;
            }
            const std::size_t from = b == s.block ? s.offset : 0;
            const std::size_t to = b == e.block ? e.offset : block.text_len();
            std::size_t run_start = 0;
            for (const doc::Run& r : block.runs) {
                const std::size_t run_end = run_start + r.text.size();
                // Half-open overlap test: a run that only touches the selection does not count.
                // With runs 0 to 3 and 3 to 6 and a selection of 3 to 6, the first run fails
                // because 3 < 3 is false.
                if (run_start < to && from < run_end && !r.style.has(mark)) {
                    on = true;
                    break;
                }
                run_start = run_end;
            }
        }
    }
    character_command(
        [&](doc::Block& b, std::size_t from, std::size_t to) { b.set_mark(mark, on, from, to); },
        [&](doc::RunStyle& st) { st.set(mark, on); });
}

void EditorState::set_font_size(std::optional<std::uint16_t> size) {
    character_command(
        [&](doc::Block& b, std::size_t from, std::size_t to) { b.set_font_size(size, from, to); },
        [&](doc::RunStyle& st) { st.font_size = size; });
}

void EditorState::grow_font() {
    // One size stands for the whole selection, so text of mixed sizes ends up at a single step.
    // Text without a size counts as 10.
    const unsigned size = current_style().font_size.value_or(10);
    for (const std::uint16_t step : FONT_SIZE_STEPS) {
        // The first larger step is the next one up only while FONT_SIZE_STEPS is in ascending
        // order. At or above the largest step nothing matches, and neither the text nor the undo
        // history changes.
        if (step > size) {
            set_font_size(step);
            return;
        }
    }
}

void EditorState::shrink_font() {
    const unsigned size = current_style().font_size.value_or(10);
    // Walks the same steps from the largest down, so the first smaller one is the nearest below.
    for (auto it = std::rbegin(FONT_SIZE_STEPS); it != std::rend(FONT_SIZE_STEPS); ++it) {
        if (*it < size) {
            set_font_size(*it);
            return;
        }
    }
}

void EditorState::set_font_family(const std::optional<std::string>& family) {
    // A rejected name changes nothing and makes no undo step. An empty optional skips the check
    // and takes the family off the style.
    if (family && !doc::is_safe_font_family(*family)) {
        return;
    }
    character_command([&](doc::Block& b, std::size_t from,
                          std::size_t to) { b.set_font_family(family, from, to); },
                      [&](doc::RunStyle& st) { st.font_family = family; });
}

void EditorState::set_text_color(std::optional<std::uint32_t> color) {
    character_command(
        [&](doc::Block& b, std::size_t from, std::size_t to) { b.set_text_color(color, from, to); },
        [&](doc::RunStyle& st) { st.color = color; });
}

void EditorState::set_highlight(std::optional<std::uint32_t> color) {
    character_command(
        [&](doc::Block& b, std::size_t from, std::size_t to) { b.set_highlight(color, from, to); },
        [&](doc::RunStyle& st) { st.highlight = color; });
}

void EditorState::clear_formatting() {
    character_command(
        [](doc::Block& b, std::size_t from, std::size_t to) { b.clear_formatting(from, to); },
        [](doc::RunStyle& st) {
            // The link is carried over into a fresh style because it is content rather than
            // formatting; everything else goes back to its default.
            doc::RunStyle cleared;
            cleared.link = std::move(st.link);
            st = std::move(cleared);
        });
}

namespace {

// The block fields a paragraph command may change. The defaulted comparison is how
// paragraph_command notices that a block already has the wanted values, so a new field here must
// also be read and written there.
struct ParagraphValues {
    std::optional<doc::ListKind> list;
    doc::Alignment alignment;
    std::uint8_t level;

    bool operator==(const ParagraphValues&) const = default;
};

} // namespace

template <typename Compute> void EditorState::paragraph_command(const Compute& compute) {
    const std::size_t first = selection_.start().block;
    const std::size_t last = selection_.end().block;
    // New values are worked out first and written later, keyed by block index, so undo can be
    // recorded between the two passes while the document is still unchanged.
    std::vector<std::pair<std::size_t, ParagraphValues>> changes;
    for (std::size_t b = first; b <= last; ++b) {
        const doc::Block& block = document_.block(b);
        if (block.is_quote()) {
            continue;
        }
        const ParagraphValues now{block.list, block.alignment, block.level};
        const ParagraphValues next = compute(now);
        if (next != now) {
            changes.emplace_back(b, next);
        }
    }
    if (changes.empty()) {
        return;
    }
    const Selection kept = selection_;
    push_undo(EditKind::Other);
    for (const auto& [b, values] : changes) {
        doc::Block& block = document_.block(b);
        block.list = values.list;
        block.alignment = values.alignment;
        block.level = values.level;
    }
    selection_ = kept;
}

void EditorState::set_alignment(doc::Alignment alignment) {
    paragraph_command([&](ParagraphValues v) {
        v.alignment = alignment;
        return v;
    });
}

// The list is removed only if every selected block outside quotes already has this kind. A bullet
// item next to a plain paragraph makes both bullets; toggling again removes both.
void EditorState::toggle_list(doc::ListKind kind) {
    bool all = true;
    for (std::size_t b = selection_.start().block; b <= selection_.end().block; ++b) {
        const doc::Block& block = document_.block(b);
        // A block without a list compares unequal to any kind, so it clears the flag too.
        if (!block.is_quote() && block.list != kind) {
            all = false;
        }
    }
    paragraph_command([&](ParagraphValues v) {
        if (all) {
            v.list.reset();
            // Leaving the list also drops the indentation, while turning a list on or changing its
            // kind keeps the level.
            v.level = 0;
        } else {
            v.list = kind;
        }
        return v;
    });
}

void EditorState::indent() {
    paragraph_command([](ParagraphValues v) {
        // The sum is computed as int and capped at 8. At level 8 the result equals the old value,
        // so paragraph_command records nothing.
        v.level = static_cast<std::uint8_t>(std::min(v.level + 1, 8));
        return v;
    });
}

void EditorState::outdent() {
    paragraph_command([](ParagraphValues v) {
        // Without this test level 0 would give -1, which the cast turns into 255.
        if (v.level > 0) {
            v.level = static_cast<std::uint8_t>(std::min(v.level - 1, 8));
        }
        return v;
    });
}

} // namespace rte_model::state
