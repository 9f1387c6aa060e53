/*
 * Implements the document model: a document is a list of blocks, a block a list of styled runs,
 * and offsets count bytes of UTF-8 text. Edits cut the runs at both ends of a range, change what
 * lies between and then normalise, so that equal neighbours join again. An image is a run with a
 * fixed placeholder text, which gives it a place in the offsets like any character. A document
 * holds at least one block, and offsets across blocks count one for each break. The last part
 * renders blocks as plain text with list markers, indents and quote prefixes.
 */
#include "rte_model/doc.hpp"

#include "rte_model/lists.hpp"
#include "rte_model/unicode.hpp"

#include <algorithm>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>

namespace rte_model::doc {
namespace check = ostrel_core::check;

bool RunStyle::has(Mark m) const {
    switch (m) {
    case Mark::Bold:
        return bold;
    case Mark::Italic:
        return italic;
    case Mark::Underline:
        return underline;
    case Mark::Strike:
        return strike;
    }
    // Each known mark returns from the switch, so just a value outside the enumeration gets here.
    // A new mark needs a case in both has and set.
    check::unreachable("unknown mark");
}

void RunStyle::set(Mark m, bool on) {
    switch (m) {
    case Mark::Bold:
        bold = on;
        return;
    case Mark::Italic:
        italic = on;
        return;
    case Mark::Underline:
        underline = on;
        return;
    case Mark::Strike:
        strike = on;
        return;
    }
    check::unreachable("unknown mark");
}

ImageBytes make_image_bytes(std::vector<std::uint8_t> bytes) {
    // The bytes are shared and constant, so copies of an image, and of the runs and blocks around
    // it, point to the same data instead of duplicating it.
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

bool InlineImage::operator==(const InlineImage& other) const {
    if (width != other.width || height != other.height || mime_type != other.mime_type ||
        alt != other.alt) {
        return false;
    }
    // The same pointer means the same bytes, which spares the long comparison for copies of one
    // image; two images without data are equal here too.
    if (data == other.data) {
        return true;
    }
    // Reached with different pointers, so one of them may still be null; that makes the images
    // unequal and nothing null is dereferenced.
    return data && other.data && *data == *other.data;
}

Run Run::image_run(InlineImage image) {
    // The text must be exactly this placeholder: normalize_runs takes the image away from a run
    // with any other text.
    return Run{std::string(object_replacement), RunStyle{}, std::move(image)};
}

bool runs_equal(const std::vector<Run>& a, const std::vector<Run>& b) {
    // Compares run by run, so "ab" in one run differs from "a" and "b" in two runs of the same
    // style. Lists are only comparable after normalising.
    return a == b;
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
    // Both ends of the text are boundaries, also in an empty text, while an offset past the end is
    // not.
    if (offset == 0 || offset >= text.size()) {
        return offset <= text.size();
    }
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80 || byte > 0xBF) {
        return true;
    }
    // A continuation byte: inside a character only when a well-formed sequence that starts
    // before it covers it. Malformed bytes count as characters of their own (as U+FFFD), so
    // that text from outside that is not valid UTF-8 cannot put a position where no operation
    // may cut.
    for (std::size_t back = 1; back <= 3 && back <= offset; ++back) {
        // Three steps back are enough, as a UTF-8 character has at most four bytes. For the euro
        // sign E2 82 AC and offset 2, the first step starts on 82, which is malformed alone and
        // ends at 2, so it does not cover the offset. The second starts on E2 and ends at 3, past
        // the offset, so the answer is no.
        std::size_t end = offset - back;
        ostrel_core::text::next_char(text, end); // moves one byte over a malformed one
        if (end > offset) {
            return false;
        }
    }
    return true;
}

Block Block::plain(std::string_view text) {
    Block b;
    // Empty text gives a block without runs rather than one with an empty run, the same form that
    // normalize_runs leaves.
    if (!text.empty()) {
        b.runs.push_back(Run{std::string(text), RunStyle{}, std::nullopt});
    }
    return b;
}

std::string Block::text() const {
    std::string out;
    out.reserve(text_len());
    for (const Run& r : runs) {
        out += r.text;
    }
    return out;
}

std::size_t Block::text_len() const {
    std::size_t n = 0;
    for (const Run& r : runs) {
        n += r.text.size();
    }
    return n;
}

// On the border between two runs the left one wins: with runs of 3 and 2 bytes, offset 3 still has
// the style of the first. Offset 0 takes the first run and an offset past the end the last.
RunStyle Block::style_at(std::size_t offset) const {
    if (runs.empty()) {
        return RunStyle{};
    }
    std::size_t end = 0;
    for (const Run& r : runs) {
        end += r.text.size();
        if (end >= offset) {
            return r.style;
        }
    }
    return runs.back().style;
}

// Returns the index of the run that starts at the offset, cutting a run in two if need be: "abcde"
// at 2 becomes "ab" and "cde", and the result is 1. At or past the end it returns the number of
// runs, which callers use as an end index. The cut leaves equal neighbours behind, so callers
// normalise when they are done.
std::size_t Block::split_run_at(std::size_t offset) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (start == offset) {
            return i;
        }
        const std::size_t len = runs[i].text.size();
        if (offset > start && offset < start + len) {
            const std::size_t cut = offset - start;
            check::that(is_char_boundary(runs[i].text, cut), "run split inside a character");
            // The tail has to be copied before the resize drops it. The insert may move all runs
            // in memory, so references to runs do not survive a call.
            Run tail{runs[i].text.substr(cut), runs[i].style, std::nullopt};
            runs[i].text.resize(cut);
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start += len;
    }
    return runs.size();
}

void Block::insert_text(std::size_t offset, std::string_view text, const RunStyle& style) {
    if (text.empty()) {
        return;
    }
    insert_run(offset, Run{std::string(text), style, std::nullopt});
}

void Block::insert_run(std::size_t offset, Run run) {
    const std::size_t i = split_run_at(offset);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i), std::move(run));
    // Joins the new run with its neighbours if their styles match, and drops it if its text is
    // empty.
    normalize_runs();
}

void Block::remove_range(std::size_t start, std::size_t end) {
    if (start >= end) {
        return;
    }
    // The start must be cut first. Cutting at the end then only adds a run behind i, so i stays
    // valid; the other way round, a cut at the start would shift j by one. For "abcdef" and the
    // range 2 to 4, i is 1 and j is 2, and "cd" goes.
    const std::size_t i = split_run_at(start);
    const std::size_t j = split_run_at(end);
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i),
               runs.begin() + static_cast<std::ptrdiff_t>(j));
    normalize_runs();
}

void Block::append_runs(std::vector<Run> more) {
    for (Run& r : more) {
        runs.push_back(std::move(r));
    }
    // Needed for the seam, where the last old run and the first new one may have the same style.
    normalize_runs();
}

Block Block::split_off(std::size_t offset) {
    const std::size_t i = split_run_at(offset);
    Block tail;
    tail.runs.assign(std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(runs.end()));
    // The runs from i on have been moved from and hold unspecified text, so they must go before
    // normalize_runs looks at them.
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.end());
    // Both halves keep the block format, so cutting a list item or a quote in two gives two of the
    // same kind.
    tail.kind = kind;
    tail.list = list;
    tail.alignment = alignment;
    tail.level = level;
    normalize_runs();
    return tail;
}

// Restores the rules that the edits rely on: no run is empty, an image sits only on a run with
// exactly the placeholder text, and no two neighbouring text runs share a style.
void Block::normalize_runs() {
    std::vector<Run> out;
    out.reserve(runs.size());
    for (Run& r : runs) {
        if (r.text.empty()) {
            continue;
        }
        // Once other text has got into an image run, the image is dropped and the text stays as
        // ordinary text.
        if (r.image && r.text != object_replacement) {
            r.image.reset();
        }
        // Image runs are never merged, even with equal styles, because a run can hold one image at
        // most.
        if (!r.image && !out.empty() && !out.back().image && out.back().style == r.style) {
            out.back().text += r.text;
        } else {
            out.push_back(std::move(r));
        }
    }
    runs = std::move(out);
}

namespace {

// The common path for all style setters: cut at both ends, change each whole run between,
// normalise. An empty or reversed range does nothing, and an end past the block reaches to its
// last run. The start is cut first so that i stays valid after the second cut.
template <typename Change>
void change_styles(Block& b, std::size_t start, std::size_t end, Change change) {
    if (start >= end) {
        return;
    }
    const std::size_t i = b.split_run_at(start);
    const std::size_t j = b.split_run_at(end);
    for (std::size_t k = i; k < j; ++k) {
        change(b.runs[k].style);
    }
    b.normalize_runs();
}

} // namespace

void Block::set_mark(Mark mark, bool on, std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.set(mark, on); });
}

void Block::set_font_family(const std::optional<std::string>& family, std::size_t start,
                            std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.font_family = family; });
}

void Block::set_font_size(std::optional<std::uint16_t> size, std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.font_size = size; });
}

void Block::set_text_color(std::optional<std::uint32_t> color, std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.color = color; });
}

void Block::set_highlight(std::optional<std::uint32_t> color, std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.highlight = color; });
}

void Block::clear_formatting(std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [](RunStyle& s) {
        RunStyle cleared;
        // The link counts as content, not formatting. It has to be moved out before the assignment
        // below overwrites the whole style.
        cleared.link = std::move(s.link);
        s = std::move(cleared);
    });
}

void Block::set_link(const std::string& address, std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [&](RunStyle& s) { s.link = address; });
}

void Block::clear_link(std::size_t start, std::size_t end) {
    change_styles(*this, start, end, [](RunStyle& s) { s.link.reset(); });
}

std::size_t Block::next_grapheme_boundary(std::size_t offset) const {
    // Works on the joined text because one visible character can span runs, for example a letter
    // in one run and its combining accent in the next.
    return unicode::next_grapheme_boundary(text(), offset);
}

std::size_t Block::previous_grapheme_boundary(std::size_t offset) const {
    return unicode::previous_grapheme_boundary(text(), offset);
}

// Starts with one empty block, so there is a block for a position to point to from the beginning.
Document::Document() : blocks_(1) {}

// Each newline starts a block: "a\n\nb" gives three blocks with an empty one in the middle, a
// trailing newline adds an empty last block, and empty text gives one empty block. Only \n
// separates; a \r stays in the text.
Document Document::from_plain_text(std::string_view text) {
    std::vector<Block> blocks;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            blocks.push_back(Block::plain(text.substr(start)));
            break;
        }
        blocks.push_back(Block::plain(text.substr(start, nl - start)));
        start = nl + 1;
    }
    return from_blocks(std::move(blocks));
}

Document Document::from_blocks(std::vector<Block> blocks) {
    Document d;
    // An empty list leaves the single empty block of the constructor in place.
    if (!blocks.empty()) {
        d.blocks_ = std::move(blocks);
    }
    return d;
}

const Block& Document::block(std::size_t index) const {
    check::that(index < blocks_.size(), "block index past the document");
    return blocks_[index];
}

Block& Document::block(std::size_t index) {
    check::that(index < blocks_.size(), "block index past the document");
    return blocks_[index];
}

void Document::insert_block(std::size_t index, Block block) {
    // An index equal to the number of blocks is allowed and appends.
    check::that(index <= blocks_.size(), "block inserted past the document");
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index), std::move(block));
}

void Document::insert_blocks(std::size_t index, std::vector<Block> blocks) {
    check::that(index <= blocks_.size(), "blocks inserted past the document");
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index),
                   std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
}

void Document::remove_blocks(std::size_t first, std::size_t last) {
    check::that(first <= last && last <= blocks_.size(), "block range past the document");
    // Removing every block is refused, so a caller that replaces the whole content has to insert
    // the new blocks before it removes the old ones.
    check::that(last - first < blocks_.size(), "a document never loses its last block");
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                  blocks_.begin() + static_cast<std::ptrdiff_t>(last));
}

Block Document::take_block(std::size_t index) {
    Block b = std::move(block(index));
    // Fails on the only block of a document, because remove_blocks refuses to take the last one.
    remove_blocks(index, index + 1);
    return b;
}

std::string Document::text() const {
    std::string out;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += blocks_[i].text();
    }
    return out;
}

// Each block counts its bytes plus one for the break after it. With "ab" and "cde", offset 2 is
// the end of the first block and offset 3 the start of the second. Offsets past the end give the
// end of the last block.
Position Document::position_of_offset(std::size_t offset) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const std::size_t len = blocks_[i].text_len();
        if (offset <= len) {
            return {i, offset};
        }
        // Cannot go below zero, as the offset is larger than len here.
        offset -= len + 1;
    }
    return {blocks_.size() - 1, blocks_.back().text_len()};
}

// The reverse of position_of_offset: block 1, offset 0 after "ab" gives 2 + 1 + 0 = 3. A block
// index one past the last is accepted, but the offset is not checked against its block.
std::size_t Document::block_offsets_before(Position position) const {
    check::that(position.block <= blocks_.size(), "position past the document");
    std::size_t sum = position.offset;
    for (std::size_t i = 0; i < position.block; ++i) {
        sum += blocks_[i].text_len() + 1;
    }
    return sum;
}

Position Document::clamp_position(std::size_t block, std::size_t offset) const {
    const std::size_t b = std::min(block, blocks_.size() - 1);
    const std::string text = blocks_[b].text();
    std::size_t o = std::min(offset, text.size());
    // Moves back out of a character that the offset cut through. It ends at 0 at the latest, since
    // that is always a boundary.
    while (!is_char_boundary(text, o)) {
        --o;
    }
    return {b, o};
}

// Offsets beyond a block are cut to its length, and blocks are joined by a newline: from offset 1
// in "ab" to offset 2 in "cde" gives "b\ncd". A reversed range fails the check instead of being
// swapped.
std::string Document::text_between(Position start, Position end) const {
    check::that(!(end < start), "text range ends before it starts");
    check::that(end.block < blocks_.size(), "text range past the document");
    std::string out;
    for (std::size_t i = start.block; i <= end.block; ++i) {
        const std::string t = blocks_[i].text();
        const std::size_t from = i == start.block ? std::min(start.offset, t.size()) : 0;
        const std::size_t to = i == end.block ? std::min(end.offset, t.size()) : t.size();
        if (i > start.block) {
            out += '\n';
        }
        if (from < to) {
            out.append(t, from, to - from);
        }
    }
    return out;
}

// Finds the first unbroken stretch of signature blocks, with the end index exclusive. Signature
// blocks that follow after another kind of block are not part of it.
std::optional<BlockRange> Document::signature_range() const {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (std::holds_alternative<Signature>(blocks_[i].kind)) {
            std::size_t j = i + 1;
            while (j < blocks_.size() && std::holds_alternative<Signature>(blocks_[j].kind)) {
                ++j;
            }
            return BlockRange{i, j};
        }
    }
    return std::nullopt;
}

std::string Document::to_plain_text() const {
    return render_plain_text(blocks_, true);
}

bool is_safe_font_family(std::string_view name) {
    // Comparing the trimmed length refuses names with white space at either end.
    if (name.empty() || ostrel_core::text::trim(name).size() != name.size()) {
        return false;
    }
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < name.size()) {
        const char32_t c = ostrel_core::text::next_char(name, i);
        // Counts characters, not bytes, so 64 letters outside ASCII still pass and the 65th
        // character fails.
        if (++count > 64) {
            return false;
        }
        if (c == 0xFFFD) {
            // A malformed byte is not a character of a font name (U+FFFD itself is no letter).
            return false;
        }
        // Letters and digits of any script pass. Quotes, commas, semicolons and angle brackets do
        // not, so a name cannot end the CSS value or the attribute it is written into.
        if (!(unicode::is_alphanumeric(c) || c == ' ' || c == '-' || c == '.' || c == '_')) {
            return false;
        }
    }
    return true;
}

namespace {

// "•", "◦", "▪" by level.
constexpr std::string_view bullets[3] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};

} // namespace

std::string render_plain_text(const std::vector<Block>& blocks, bool quote_prefixes) {
    // The numbers are worked out for the whole list beforehand, because the number of an item
    // depends on the blocks before it.
    const std::vector<std::optional<std::uint32_t>> numbers = lists::number_list_items(blocks);
    std::string out;
    bool first_line = true;
    for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
        const Block& b = blocks[bi];
        std::string quote;
        if (quote_prefixes) {
            if (const auto* q = std::get_if<Quote>(&b.kind)) {
                quote.assign(q->depth, '>');
            }
        }
        const std::string indent(2 * static_cast<std::size_t>(b.level), ' ');
        std::string marker;
        if (b.list == ListKind::Bullets) {
            // The three signs repeat with depth, so level 3 uses the first one again.
            marker = std::string(bullets[b.level % 3]) + " ";
        } else if (b.list == ListKind::Numbers) {
            marker = lists::marker_text(b.level, numbers[bi].value_or(1)) + " ";
        }
        std::string body;
        for (const Run& r : b.runs) {
            if (r.image) {
                // An image shows as its alt text in brackets; one with a blank alt text leaves
                // nothing in the line.
                const std::string_view alt = ostrel_core::text::trim(r.image->alt);
                if (!alt.empty()) {
                    body += '[';
                    body += alt;
                    body += ']';
                }
            } else {
                body += r.text;
            }
        }
        // Further lines of an item line up under its text. The width is counted in characters
        // because a bullet and its space are four bytes but two columns.
        const std::string continuation =
            indent + std::string(ostrel_core::text::char_count(marker), ' ');
        std::size_t start = 0;
        bool first_of_block = true;
        // Runs at least once, so an empty block still gives a line. After the last separator find
        // returns npos, and the piece then reaches to the end of the body.
        while (true) {
            const std::size_t sep = body.find(line_separator, start);
            const std::string_view piece = std::string_view(body).substr(
                start, sep == std::string::npos ? std::string::npos : sep - start);
            std::string line = (first_of_block ? indent + marker : continuation);
            line += piece;
            // The newline goes in front of each line but the very first of the output, so the
            // result has none at the end.
            if (!first_line) {
                out += '\n';
            }
            first_line = false;
            if (quote.empty()) {
                out += line;
            } else if (line.empty()) {
                // An empty quoted line is written without the space: depth 2 gives ">>" here, but
                // ">> x" for a line with text.
                out += quote;
            } else {
                out += quote;
                out += ' ';
                out += line;
            }
            first_of_block = false;
            if (sep == std::string::npos) {
                break;
            }
            start = sep + line_separator.size();
        }
    }
    return out;
}

} // namespace rte_model::doc
