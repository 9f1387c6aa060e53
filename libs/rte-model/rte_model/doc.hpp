#pragma once

// The rich-text document: a never-empty list of paragraphs (blocks), each a list of styled runs,
// a run possibly standing for an inline image. A plain value: copies are deep except for image
// bytes, which are immutable and shared. Positions are (block, UTF-8 byte offset) pairs; the
// model knows nothing of fonts or pixels.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rte_model::doc {

// Block kinds. A `Quote` carries its nesting depth; two kinds are equal when the alternative and,
// for quotes, the depth agree.
struct Normal {
    bool operator==(const Normal&) const = default;
};
struct Signature {
    bool operator==(const Signature&) const = default;
};
struct QuoteHeader {
    bool operator==(const QuoteHeader&) const = default;
};
struct Quote {
    std::uint8_t depth = 1;
    bool operator==(const Quote&) const = default;
};
using BlockKind = std::variant<Normal, Signature, QuoteHeader, Quote>;

enum class ListKind : std::uint8_t { Bullets = 0, Numbers = 1 };
enum class Alignment : std::uint8_t { Start = 0, Center = 1, End = 2 };
enum class Mark : std::uint8_t { Bold = 0, Italic = 1, Underline = 2, Strike = 3 };

struct RunStyle {
    std::optional<std::string> font_family;
    std::optional<std::string> link;
    std::optional<std::uint32_t> color;     // 0xRRGGBB
    std::optional<std::uint32_t> highlight; // 0xRRGGBB
    std::optional<std::uint16_t> font_size; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    bool has(Mark m) const;
    void set(Mark m, bool on);

    bool operator==(const RunStyle&) const = default;
};

// Encoded image file bytes, never changed once made; every copy of a document shares them.
using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

ImageBytes make_image_bytes(std::vector<std::uint8_t> bytes);

struct InlineImage {
    std::string mime_type;
    std::string alt;
    ImageBytes data;
    std::uint32_t width = 0; // display size in pixels
    std::uint32_t height = 0;

    // Bytes compare by content (the same buffer or equal bytes); a missing buffer equals only a
    // missing buffer.
    bool operator==(const InlineImage& other) const;
};

// U+FFFC OBJECT REPLACEMENT CHARACTER, the text of an image run.
inline constexpr std::string_view object_replacement = "\xEF\xBF\xBC";
// U+2028 LINE SEPARATOR, a line break inside a paragraph.
inline constexpr std::string_view line_separator = "\xE2\x80\xA8";

struct Run {
    std::string text;
    RunStyle style;
    std::optional<InlineImage> image; // only when `text` is exactly U+FFFC

    // An image run: text U+FFFC, default style.
    static Run image_run(InlineImage image);

    bool operator==(const Run&) const = default;
};

bool runs_equal(const std::vector<Run>& a, const std::vector<Run>& b);

struct Position {
    std::size_t block = 0;
    std::size_t offset = 0; // bytes into the block's text, on a character boundary

    auto operator<=>(const Position&) const = default;
};

// True when `offset` is 0, the end, or does not lie inside a well-formed UTF-8 sequence (for
// valid UTF-8: before a byte that is not a continuation byte).
bool is_char_boundary(std::string_view text, std::size_t offset);

struct Block {
    std::vector<Run> runs; // empty: an empty paragraph
    BlockKind kind = Normal{};
    std::optional<ListKind> list;
    Alignment alignment = Alignment::Start;
    std::uint8_t level = 0; // list nesting level, or indent steps of a plain paragraph

    // A Normal paragraph of one default-style run (none for empty text).
    static Block plain(std::string_view text);

    std::string text() const;
    std::size_t text_len() const;
    bool is_quote() const { return std::holds_alternative<Quote>(kind); }

    // Style of the run ending at or after `offset` (the run before a run boundary); the last
    // run's style past the end; the default style without runs.
    RunStyle style_at(std::size_t offset) const;

    // Makes a run boundary at `offset` and returns the index of the first run starting at or
    // after it (the run count at or past the end). Does not normalise. An offset inside a
    // character is a broken invariant.
    std::size_t split_run_at(std::size_t offset);

    // Offsets below must lie on character boundaries of the block's text (broken invariant
    // otherwise); each of these normalises the block.
    void insert_text(std::size_t offset, std::string_view text, const RunStyle& style);
    void insert_run(std::size_t offset, Run run);
    void remove_range(std::size_t start, std::size_t end);
    void append_runs(std::vector<Run> runs);
    // The part from `offset` on as a new block with the same kind, list, alignment and level.
    Block split_off(std::size_t offset);

    // Restores: no empty run; an image only on a run whose text is U+FFFC; no two neighbouring
    // text runs of equal style.
    void normalize_runs();

    // Style changes over [start, end) of the text; nothing when start >= end.
    void set_mark(Mark mark, bool on, std::size_t start, std::size_t end);
    void set_font_family(const std::optional<std::string>& family, std::size_t start,
                         std::size_t end);
    void set_font_size(std::optional<std::uint16_t> size, std::size_t start, std::size_t end);
    void set_text_color(std::optional<std::uint32_t> color, std::size_t start, std::size_t end);
    void set_highlight(std::optional<std::uint32_t> color, std::size_t start, std::size_t end);
    // Removes family, colours, size and marks; the link and images stay.
    void clear_formatting(std::size_t start, std::size_t end);
    void set_link(const std::string& address, std::size_t start, std::size_t end);
    void clear_link(std::size_t start, std::size_t end);

    // Extended grapheme cluster boundaries (UAX #29) of the block's text: the next one after
    // `offset` (the text length at the end) and the previous one before it (0 at the start).
    std::size_t next_grapheme_boundary(std::size_t offset) const;
    std::size_t previous_grapheme_boundary(std::size_t offset) const;

    Block clone() const { return *this; }

    bool operator==(const Block&) const = default;
};

struct BlockRange {
    std::size_t first = 0;
    std::size_t last = 0; // one past the last block

    bool operator==(const BlockRange&) const = default;
};

class Document {
public:
    // One empty Normal paragraph.
    Document();

    // One plain paragraph per piece of `text` split at "\n" ("\r" stays in the text).
    static Document from_plain_text(std::string_view text);
    // The blocks in order; one empty Normal paragraph when there are none.
    static Document from_blocks(std::vector<Block> blocks);

    Document clone() const { return *this; }

    const std::vector<Block>& blocks() const { return blocks_; }
    std::size_t block_count() const { return blocks_.size(); }
    // The block at `index`; an index past the blocks is a broken invariant.
    const Block& block(std::size_t index) const;
    Block& block(std::size_t index);

    // Block list changes for the editing state. Inserting at `index` <= block count; removing
    // [first, last) must leave at least one block.
    void insert_block(std::size_t index, Block block);
    void insert_blocks(std::size_t index, std::vector<Block> blocks);
    void remove_blocks(std::size_t first, std::size_t last);
    Block take_block(std::size_t index);

    // The blocks' texts joined by "\n".
    std::string text() const;

    // Position of a joined-text offset; past the end: the end of the last block. Not moved onto
    // a character boundary.
    Position position_of_offset(std::size_t offset) const;
    // Joined-text offset of a position; a block past the block count is a broken invariant.
    std::size_t block_offsets_before(Position position) const;
    // Always a valid position: block and offset limited, offset moved back onto a character.
    Position clamp_position(std::size_t block, std::size_t offset) const;
    // Joined text from `start` to `end`; `start` after `end` is a broken invariant.
    std::string text_between(Position start, Position end) const;
    // The first maximal stretch of Signature blocks.
    std::optional<BlockRange> signature_range() const;

    // Plain text with quote prefixes (the text/plain alternative of a message).
    std::string to_plain_text() const;

    bool operator==(const Document&) const = default;

private:
    std::vector<Block> blocks_;
};

// A font family name that may be set on text and written into or read from HTML: 1 to 64
// characters, no surrounding white space, only letters, digits, space, "-", "." and "_".
bool is_safe_font_family(std::string_view name);

// Plain-text form of blocks: indent, list marker, body (images as "[alt]"), lines split at
// U+2028; with `quote_prefixes` quoted blocks get ">" per depth.
std::string render_plain_text(const std::vector<Block>& blocks, bool quote_prefixes);

} // namespace rte_model::doc
