#include "rich_text/layout.hpp"

#include "rich_text/bidi.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <rte_model/lists.hpp>
#include <rte_model/unicode.hpp>
#include <span>
#include <string_view>
#include <type_traits>
#include <ui_kit/theme.hpp>
#include <unordered_map>
#include <utility>
#include <variant>

namespace rich_text::layout {

namespace doc = rte_model::doc;

namespace {

constexpr float list_step = 28;
constexpr float quote_step = 14;
constexpr float min_text_width = 40;
constexpr float marker_gap = 8;
constexpr char32_t object_replacement_char = 0xFFFC;
constexpr char32_t line_separator_char = 0x2028;
// Qt 6.4 reads a piece's glyphs back one character cluster at a time, each query walking the
// whole piece, so that costs the square of its length: text is shaped in pieces of at most this
// many bytes, cut between grapheme clusters. Shaping does not join glyphs across a cut, which only
// a ligature or kerning pair standing on it would show.
constexpr std::size_t max_piece_bytes = 256;

struct Decoded {
    char32_t c = 0;
    std::size_t len = 1;
};

// One character at `i`; a byte that does not start a well-formed sequence is U+FFFD on its own,
// so every input is walked in one pass.
Decoded decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(s[i + k]) & 0x3F; };
    if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
        return {(static_cast<char32_t>(b0 & 0x1F) << 6) | bits(1), 2};
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            return {c, 3};
        }
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        const char32_t c =
            (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            return {c, 4};
        }
    }
    return {0xFFFD, 1};
}

// The White_Space property; the no-break space counts, as a place where lines may break.
bool is_break_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The byte length of `text` without its trailing white space.
std::size_t trimmed_len(std::string_view text) {
    std::size_t i = 0;
    std::size_t keep = 0;
    while (i < text.size()) {
        const auto d = decode_at(text, i);
        i += d.len;
        if (!is_break_space(d.c)) {
            keep = i;
        }
    }
    return keep;
}

bool ends_in_space(std::string_view text) {
    return trimmed_len(text) < text.size();
}

struct RunSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    const doc::Run* run = nullptr;
};

enum class SegmentKind : std::uint8_t { Text, Image, Separator };

struct Segment {
    SegmentKind kind = SegmentKind::Text;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t run = 0; // the run of an image segment
};

// Words with the white space that follows them, images of image runs, and line separators.
std::vector<Segment> segments_of(std::string_view text, const std::vector<RunSpan>& runs) {
    std::vector<Segment> out;
    std::size_t seg_start = 0;
    std::size_t run = 0;
    bool prev_space = false;
    auto close_text = [&](std::size_t at) {
        if (at > seg_start) {
            out.push_back({SegmentKind::Text, seg_start, at, 0});
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        while (run + 1 < runs.size() && runs[run].end <= i) {
            ++run;
        }
        const auto d = decode_at(text, i);
        const bool image_here = d.c == object_replacement_char && run < runs.size() &&
                                runs[run].start == i && runs[run].run->image.has_value();
        if (image_here || d.c == line_separator_char) {
            close_text(i);
            out.push_back(
                {image_here ? SegmentKind::Image : SegmentKind::Separator, i, i + d.len, run});
            seg_start = i + d.len;
            prev_space = false;
        } else {
            const bool space = is_break_space(d.c);
            if (!space && prev_space) {
                close_text(i);
                seg_start = i;
            }
            prev_space = space;
        }
        i += d.len;
    }
    close_text(text.size());
    return out;
}

bool any_odd(std::span<const std::uint8_t> levels, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end && i < levels.size(); ++i) {
        if (levels[i] % 2 != 0) {
            return true;
        }
    }
    return false;
}

// Qt-shaped pieces come back unchanged from the reordering (Qt has put them into visual order
// already); any other answer is applied.
ShapedLine reorder_piece(const ShapedLine& line, std::span<const std::uint8_t> levels) {
    bidi::ShapedLine records;
    records.font_size = line.font_size();
    records.width = line.width();
    records.ascent = line.ascent();
    records.descent = line.descent();
    records.length = line.len();
    records.runs = line.runs();
    auto reordered = bidi::reorder_shaped_line(records, levels, true);
    if (reordered == records) {
        return line;
    }
    return line.with_runs(std::move(reordered.runs));
}

// The end of the piece that starts at `start` in [start, end): `end` when that is short enough,
// else the last grapheme boundary within `max_piece_bytes`, or the end of the first cluster
// when that one alone is longer.
std::size_t piece_end(std::string_view text, std::size_t start, std::size_t end) {
    if (end - start <= max_piece_bytes) {
        return end;
    }
    // A little of the text after the bound, so the boundary rules see what follows a cut.
    const auto window = text.substr(start, std::min(end - start, max_piece_bytes + 32));
    const auto cut = rte_model::unicode::previous_grapheme_boundary(window, max_piece_bytes + 1);
    if (cut > 0) {
        return start + cut;
    }
    return start + rte_model::unicode::next_grapheme_boundary(text.substr(start, end - start), 0);
}

struct ShapedSegment {
    std::vector<Fragment> pieces; // x within the segment
    float width = 0;
    float visible_width = 0;
};

ShapedSegment shape_segment(TextSystem& text_system, const BaseTextStyle& style,
                            std::string_view text, const std::vector<RunSpan>& runs,
                            std::span<const std::uint8_t> levels, const Segment& segment) {
    ShapedSegment out;
    auto add_bounded_piece = [&](const RunSpan& span, std::size_t start, std::size_t end) {
        auto line =
            shape_styled_text(text_system, style, text.substr(start, end - start), span.run->style);
        if (!levels.empty() && any_odd(levels, start, end)) {
            line = reorder_piece(line, levels.subspan(start, end - start));
        }
        TextFragment text_fragment{line, std::nullopt};
        if (span.run->style.highlight) {
            text_fragment.highlight = Hsla::from_rgb(*span.run->style.highlight);
        }
        const float width = line.width();
        out.pieces.push_back({std::move(text_fragment), start, end, out.width});
        out.width += width;
    };
    auto add_piece = [&](const RunSpan& span, std::size_t start, std::size_t end) {
        while (start < end) {
            const auto cut = piece_end(text, start, end);
            add_bounded_piece(span, start, cut);
            start = cut;
        }
    };
    // The runs are in text order: start at the first one ending after the segment's start, so a
    // paragraph of many runs costs no more than one pass over them.
    auto first =
        std::upper_bound(runs.begin(), runs.end(), segment.start,
                         [](std::size_t at, const RunSpan& span) { return at < span.end; });
    for (auto it = first; it != runs.end() && it->start < segment.end; ++it) {
        const auto& span = *it;
        const auto start = std::max(span.start, segment.start);
        const auto end = std::min(span.end, segment.end);
        if (start >= end) {
            continue;
        }
        // Qt resolves every piece on its own, so a piece would come out in its own order, not
        // the paragraph's: white space ending a right-to-left word would stay right of it (and
        // the space between two such words would land after the second). Pieces are therefore
        // cut where the level changes and, in right-to-left text, between a word and its white
        // space; the line's ordering then puts every piece in place.
        std::size_t piece_start = start;
        if (!levels.empty()) {
            bool prev_space = is_break_space(decode_at(text, start).c);
            for (std::size_t i = start + decode_at(text, start).len; i < end;) {
                const auto d = decode_at(text, i);
                const bool space = is_break_space(d.c);
                const auto level = bidi::level_at(levels, i);
                if (level != bidi::level_at(levels, i - 1) ||
                    (level % 2 != 0 && space != prev_space)) {
                    add_piece(span, piece_start, i);
                    piece_start = i;
                }
                prev_space = space;
                i += d.len;
            }
        }
        add_piece(span, piece_start, end);
    }
    out.visible_width = out.width;
    if (!out.pieces.empty() &&
        ends_in_space(text.substr(segment.start, segment.end - segment.start))) {
        // Where the trailing white space begins: in the last piece that is not white space
        // alone (long white space is cut into several pieces). That piece is left to right or
        // has no white space (right-to-left words are cut from their spaces above), so this is
        // the x of its first trailing white-space glyph, without asking for the glyphs.
        auto last = out.pieces.size() - 1;
        auto keep = trimmed_len(std::get<TextFragment>(out.pieces[last].kind).line.text());
        while (keep == 0 && last > 0) {
            --last;
            keep = trimmed_len(std::get<TextFragment>(out.pieces[last].kind).line.text());
        }
        const auto& piece = out.pieces[last];
        const auto& line = std::get<TextFragment>(piece.kind).line;
        out.visible_width = piece.x + (keep < line.len() ? line.x_for_index(keep) : line.width());
    }
    return out;
}

struct RawLine {
    std::vector<Fragment> fragments;
    std::size_t start = 0;
    std::size_t end = 0;
    bool soft_break = false;
};

// Puts a line holding right-to-left text into visual order. Every fragment has one level (pieces
// are cut where it changes), so none has a trailing part of another level.
void order_line(RawLine& line, std::span<const std::uint8_t> levels) {
    bool has_odd = false;
    for (const auto& f : line.fragments) {
        has_odd = has_odd || any_odd(levels, f.start, f.end);
    }
    if (!has_odd) {
        return;
    }
    std::vector<bidi::BidiUnit> units;
    for (const auto& f : line.fragments) {
        units.push_back({f.width(), bidi::level_at(levels, f.start), std::nullopt});
    }
    const auto placements = bidi::place_units(units, line.fragments.front().x);
    for (std::size_t i = 0; i < line.fragments.size(); ++i) {
        line.fragments[i].x = placements[i].main_x;
    }
    std::stable_sort(line.fragments.begin(), line.fragments.end(),
                     [](const Fragment& a, const Fragment& b) { return a.x < b.x; });
}

// `preview` is the paragraph's own (its `block` is not read).
std::vector<RawLine> break_lines(TextSystem& text_system, const BaseTextStyle& style,
                                 const doc::Block& block,
                                 const std::optional<ImageResizePreview>& preview,
                                 float text_width) {
    const std::string text = block.text();
    if (text.empty()) {
        return {RawLine{}};
    }
    std::vector<RunSpan> runs;
    std::size_t offset = 0;
    for (const auto& run : block.runs) {
        runs.push_back({offset, offset + run.text.size(), &run});
        offset += run.text.size();
    }
    std::vector<std::uint8_t> levels;
    if (bidi::has_rtl(text)) {
        levels = bidi::paragraph_levels(text);
    }

    std::vector<RawLine> lines;
    RawLine current;
    float current_width = 0;
    auto break_at = [&](std::size_t at, bool soft) {
        current.end = at;
        current.soft_break = soft;
        lines.push_back(std::move(current));
        current = RawLine{};
        current.start = at;
        current_width = 0;
    };
    for (const auto& segment : segments_of(text, runs)) {
        switch (segment.kind) {
        case SegmentKind::Text: {
            auto shaped = shape_segment(text_system, style, text, runs, levels, segment);
            if (!current.fragments.empty() && current_width + shaped.visible_width > text_width) {
                break_at(segment.start, false);
            }
            for (auto& piece : shaped.pieces) {
                piece.x += current_width;
                current.fragments.push_back(std::move(piece));
            }
            current_width += shaped.width;
            break;
        }
        case SegmentKind::Image: {
            const auto& image = *runs[segment.run].run->image;
            std::uint32_t w = image.width;
            std::uint32_t h = image.height;
            if (preview && preview->offset == segment.start) {
                w = preview->width;
                h = preview->height;
            }
            const float width = static_cast<float>(std::max<std::uint32_t>(w, 1));
            const float height = static_cast<float>(std::max<std::uint32_t>(h, 1));
            const float scale = std::min(1.0f, text_width / width);
            ImageFragment fragment{image, width * scale, height * scale};
            if (!current.fragments.empty() && current_width + fragment.width > text_width) {
                break_at(segment.start, false);
            }
            const float display_width = fragment.width;
            current.fragments.push_back(
                {std::move(fragment), segment.start, segment.end, current_width});
            current_width += display_width;
            break;
        }
        case SegmentKind::Separator:
            break_at(segment.end, true);
            break;
        }
    }
    current.end = text.size();
    lines.push_back(std::move(current));

    if (!levels.empty()) {
        for (auto& line : lines) {
            order_line(line, levels);
        }
    }
    return lines;
}

doc::RunStyle marker_style(const doc::Block& block) {
    const auto at_start = block.style_at(0);
    doc::RunStyle style;
    style.color = at_start.color;
    style.font_size = at_start.font_size;
    return style;
}

Hsla theme_color(const ui_kit::Theme& theme, std::string_view name) {
    const auto c = theme.color(name);
    auto hsla = Hsla::from_rgb((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
    hsla.a = static_cast<float>(c.a) / 255.0f;
    return hsla;
}

} // namespace

EditorColors editor_colors(const ui_kit::Theme& theme) {
    return {theme_color(theme, "selection.background"),
            theme_color(theme, "caret"),
            theme_color(theme, "border"),
            theme_color(theme, "link.foreground"),
            theme_color(theme, "muted.foreground"),
            theme_color(theme, "background"),
            theme_color(theme, "base.red"),
            theme_color(theme, "skeleton.background"),
            theme_color(theme, "ring")};
}

std::size_t visible_length(std::string_view text) {
    return trimmed_len(text);
}

const QImage* DocumentLayout::image_for(const ImageFragment& fragment) const {
    if (!fragment.image.data) {
        return nullptr;
    }
    const auto found = images.find(fragment.image.data.get());
    return found == images.end() ? nullptr : &found->second;
}

Spacing spacing_for(float font_size) {
    return {std::ceil(0.35f * font_size), std::ceil(1.6f * font_size),
            std::ceil(1.6f * font_size * 0.5f)};
}

std::uint8_t section_tag(const doc::Block& block) {
    return std::visit(
        [](const auto& kind) -> std::uint8_t {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, doc::Signature>) {
                return 1;
            } else if constexpr (std::is_same_v<K, doc::QuoteHeader>) {
                return 2;
            } else if constexpr (std::is_same_v<K, doc::Quote>) {
                return 3;
            } else {
                return 0;
            }
        },
        block.kind);
}

std::uint8_t quote_depth(const doc::Block& block) {
    const auto* quote = std::get_if<doc::Quote>(&block.kind);
    return quote ? quote->depth : 0;
}

std::string list_marker_text(doc::ListKind kind, std::uint8_t level,
                             std::optional<std::uint32_t> number) {
    if (kind == doc::ListKind::Numbers) {
        return rte_model::lists::marker_text(level, number.value_or(1));
    }
    switch (level % 3) {
    case 0:
        return "\u2022";
    case 1:
        return "\u25E6";
    default:
        return "\u25AA";
    }
}

namespace {

// One paragraph laid out at the layout's top; `preview` is its own image's resize preview.
ParagraphLayout lay_out_paragraph(TextSystem& text_system, const BaseTextStyle& base,
                                  const Spacing& spacing, const doc::Block& block,
                                  const std::optional<ImageResizePreview>& preview, float width,
                                  std::optional<std::uint32_t> number, bool separator_above) {
    ParagraphLayout para;
    para.section_tag = section_tag(block);
    para.quote_depth = quote_depth(block);

    BaseTextStyle style = base;
    if (para.section_tag == 2 || para.section_tag == 3) {
        style.text_color = base.muted_color;
    }
    const float q = para.section_tag == 3 ? para.quote_depth * quote_step : 0.0f;
    const float room = std::max(0.0f, width - q - min_text_width);
    const float l =
        std::min(((block.list ? 1.0f : 0.0f) + static_cast<float>(block.level)) * list_step, room);
    float text_width = width - q - l;
    if (text_width <= min_text_width) {
        text_width = min_text_width;
    }
    para.separator_offset = spacing.separator_offset;
    para.separator_above = separator_above;

    float line_y = 0;
    std::vector<LineBox> lines;
    for (auto& raw : break_lines(text_system, style, block, preview, text_width)) {
        auto line = finish_line(text_system, style, block, raw.start, raw.end,
                                std::move(raw.fragments), raw.soft_break);
        line.y = line_y;
        line_y += line.height;
        const float free = std::max(0.0f, text_width - line.width);
        float shift = 0;
        if (block.alignment == doc::Alignment::Center) {
            shift = std::floor(free / 2);
        } else if (block.alignment == doc::Alignment::End) {
            shift = free;
        }
        if (shift > 0) {
            for (auto& f : line.fragments) {
                f.x += shift;
            }
            line.width += shift;
        }
        lines.push_back(std::move(line));
    }
    para.lines = LineList(std::move(lines));

    if (block.list) {
        const auto text = list_marker_text(*block.list, block.level, number);
        auto marker = shape_styled_text(text_system, style, text, marker_style(block));
        para.marker_x = -(marker.width() + marker_gap);
        para.marker = std::move(marker);
    }

    para.x = q + l;
    para.height = line_y;
    return para;
}

bool has_images(const ParagraphLayout& para) {
    for (const auto& line : para.lines) {
        for (const auto& f : line.fragments) {
            if (std::holds_alternative<ImageFragment>(f.kind)) {
                return true;
            }
        }
    }
    return false;
}

// Cheap to compute and equal for equal blocks; blocks are compared whole after it matches.
std::size_t block_hash(const doc::Block& block) {
    std::size_t h = block.kind.index() * 31 + block.level;
    h = h * 31 + (block.list ? static_cast<std::size_t>(*block.list) + 1 : 0);
    h = h * 31 + static_cast<std::size_t>(block.alignment);
    for (const auto& run : block.runs) {
        h = h * 1000003 ^ std::hash<std::string_view>{}(run.text);
    }
    return h;
}

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

} // namespace

struct LayoutPass {
    using Entry = LayoutCache::Entry;

    // For each paragraph, the entry of the last layout holding an equal block, or `none`: the
    // unchanged stretches at both ends by position, the blocks between (moved, or left between
    // two edits) by content, each entry taken once.
    static std::vector<std::size_t> matches(const std::vector<Entry>& old,
                                            const std::vector<doc::Block>& now) {
        const std::size_t n = now.size();
        const std::size_t m = old.size();
        std::vector<std::size_t> out(n, none);
        std::size_t prefix = 0;
        while (prefix < n && prefix < m && old[prefix].block == now[prefix]) {
            out[prefix] = prefix;
            ++prefix;
        }
        std::size_t suffix = 0;
        while (prefix + suffix < n && prefix + suffix < m &&
               old[m - 1 - suffix].block == now[n - 1 - suffix]) {
            out[n - 1 - suffix] = m - 1 - suffix;
            ++suffix;
        }
        if (prefix + suffix == n || prefix + suffix == m) {
            return out;
        }
        std::unordered_multimap<std::size_t, std::size_t> by_hash;
        for (std::size_t i = prefix; i < m - suffix; ++i) {
            by_hash.emplace(block_hash(old[i].block), i);
        }
        for (std::size_t i = prefix; i < n - suffix; ++i) {
            auto [it, end] = by_hash.equal_range(block_hash(now[i]));
            for (; it != end; ++it) {
                if (old[it->second].block == now[i]) {
                    out[i] = it->second;
                    by_hash.erase(it);
                    break;
                }
            }
        }
        return out;
    }

    static DocumentLayout run(const std::vector<doc::Block>& paragraphs, const BaseTextStyle& base,
                              const std::optional<ImageResizePreview>& preview,
                              TextSystem& text_system, float width, const ImageSource& images,
                              LayoutCache* cache) {
        const auto spacing = spacing_for(base.font_size);
        const auto numbers = rte_model::lists::number_list_items(paragraphs);
        std::vector<Entry> old;
        std::vector<std::size_t> match(paragraphs.size(), none);
        if (cache) {
            if (cache->text_system_ == &text_system && cache->width_ == width &&
                cache->base_ == base) {
                old = std::move(cache->entries_);
                match = matches(old, paragraphs);
            }
            cache->entries_.clear();
            cache->entries_.reserve(paragraphs.size());
            cache->text_system_ = &text_system;
            cache->width_ = width;
            cache->base_ = base;
            cache->preview_ = preview;
            cache->laid_out_ = 0;
        }

        DocumentLayout out;
        out.width = width;
        out.paragraphs.reserve(paragraphs.size());
        float y = 0;
        std::optional<std::uint8_t> previous_tag;
        for (std::size_t index = 0; index < paragraphs.size(); ++index) {
            const auto& block = paragraphs[index];
            const auto tag = section_tag(block);
            const bool separator = tag == 2 && previous_tag && *previous_tag != 2;
            if (separator) {
                y += spacing.quote_header_space;
            }
            std::optional<ImageResizePreview> own_preview;
            if (preview && preview->block == index) {
                own_preview = *preview;
                own_preview->block = 0;
            }
            Entry* kept = nullptr;
            if (match[index] != none) {
                auto& entry = old[match[index]];
                if (entry.number == numbers[index] && entry.separator_above == separator &&
                    entry.preview == own_preview) {
                    kept = &entry;
                }
            }
            ParagraphLayout para;
            bool with_images = false;
            if (kept) {
                para = kept->layout;
                with_images = kept->has_images;
            } else {
                para = lay_out_paragraph(text_system, base, spacing, block, own_preview, width,
                                         numbers[index], separator);
                with_images = has_images(para);
            }
            para.y = y;
            y += para.height + spacing.paragraph_gap;
            previous_tag = tag;

            if (images && with_images) {
                for (const auto& line : para.lines) {
                    for (const auto& f : line.fragments) {
                        const auto* image = std::get_if<ImageFragment>(&f.kind);
                        if (image && image->image.data &&
                            !out.images.contains(image->image.data.get())) {
                            out.images.emplace(image->image.data.get(), images(image->image));
                        }
                    }
                }
            }
            if (cache) {
                if (kept) {
                    cache->entries_.push_back(std::move(*kept));
                } else {
                    cache->entries_.push_back(
                        {block, numbers[index], separator, own_preview, para, with_images});
                    ++cache->laid_out_;
                }
            }
            out.paragraphs.push_back(std::move(para));
        }
        out.height = std::max(0.0f, y - spacing.paragraph_gap);
        return out;
    }
};

bool LayoutCache::holds(const std::vector<doc::Block>& paragraphs, const BaseTextStyle& base,
                        const std::optional<ImageResizePreview>& preview,
                        const TextSystem& text_system, float width) const {
    if (text_system_ != &text_system || width_ != width || base_ != base || preview_ != preview ||
        entries_.size() != paragraphs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (!(entries_[i].block == paragraphs[i])) {
            return false;
        }
    }
    return true;
}

DocumentLayout layout_document(const std::vector<doc::Block>& paragraphs, const BaseTextStyle& base,
                               const std::optional<ImageResizePreview>& preview,
                               TextSystem& text_system, float width, const ImageSource& images,
                               LayoutCache* cache) {
    return LayoutPass::run(paragraphs, base, preview, text_system, width, images, cache);
}

} // namespace rich_text::layout
