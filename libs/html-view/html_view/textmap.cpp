#include <algorithm>
#include <cctype>
#include <html_view/textmap.hpp>
#include <limits>
#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace html_view::textmap {
namespace {

float distance(float v, float low, float high) {
    return std::max({v - high, low - v, 0.0f});
}

std::size_t line_start(const extract::TextLine& line) {
    std::size_t s = std::numeric_limits<std::size_t>::max();
    for (const auto& c : line.clusters) {
        s = std::min<std::size_t>(s, c.start);
    }
    return s;
}

std::size_t line_end(const extract::TextLine& line) {
    std::size_t e = 0;
    for (const auto& c : line.clusters) {
        e = std::max<std::size_t>(e, c.end);
    }
    return e;
}

bool is_break_char(char c) {
    return c == '\n' || c == '\r';
}

std::string_view trim_breaks(std::string_view s) {
    while (!s.empty() && is_break_char(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_break_char(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

enum class CharClass { Word, Space, Other };

CharClass class_of(char32_t c) {
    if (c == '_' || (c < 0x80 && std::isalnum(static_cast<int>(c)))) {
        return CharClass::Word;
    }
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0) {
        return CharClass::Word;
    }
    if (ostrel_core::text::is_white_space(c)) {
        return CharClass::Space;
    }
    return CharClass::Other;
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Start of the character that ends just before `i`.
std::size_t previous_boundary(std::string_view s, std::size_t i) {
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && is_continuation(s[j])) {
        --j;
    }
    return j;
}

} // namespace

std::optional<TextPosition> position_at(const Extraction& map, float x, float y) {
    const extract::TextBlock* best = nullptr;
    std::size_t best_index = 0;
    float best_v = 0;
    float best_h = 0;
    for (std::size_t i = 0; i < map.blocks.size(); ++i) {
        const auto& b = map.blocks[i];
        if (b.lines.empty()) {
            continue;
        }
        const float v = distance(y, b.top, b.bottom);
        const float h = distance(x, b.left, b.right);
        if (!best || v < best_v || (v == best_v && h < best_h)) {
            best = &b;
            best_index = i;
            best_v = v;
            best_h = h;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    const extract::TextLine* line = nullptr;
    float line_v = 0;
    for (const auto& l : best->lines) {
        if (l.clusters.empty()) {
            continue;
        }
        const float v = distance(y, l.top, l.bottom);
        if (!line || v < line_v) {
            line = &l;
            line_v = v;
        }
    }
    if (!line) {
        return std::nullopt;
    }
    const auto& first = line->clusters.front();
    const auto& last = line->clusters.back();
    std::size_t offset = 0;
    if (x <= first.left) {
        offset = first.rtl ? first.end : first.start;
    } else if (x >= last.right) {
        offset = last.rtl ? last.start : last.end;
    } else {
        for (const auto& c : line->clusters) {
            if (c.right > x) {
                const bool before_middle = x < (c.left + c.right) / 2;
                offset = before_middle != static_cast<bool>(c.rtl) ? c.start : c.end;
                break;
            }
        }
    }
    return TextPosition{best_index, offset};
}

std::vector<BlockRange> selection_ranges(const Extraction& map, const TextSelection& selection) {
    std::vector<BlockRange> ranges;
    if (map.blocks.empty()) {
        return ranges;
    }
    const TextPosition start = std::min(selection.anchor, selection.focus);
    const TextPosition end = std::max(selection.anchor, selection.focus);
    if (start.block >= map.blocks.size()) {
        return ranges;
    }
    const std::size_t last = std::min(end.block, map.blocks.size() - 1);
    for (std::size_t b = start.block; b <= last; ++b) {
        const std::size_t length = map.blocks[b].text.size();
        const std::size_t from = b == start.block ? std::min(start.offset, length) : 0;
        const std::size_t to = b == last ? std::min(end.offset, length) : length;
        if (from < to) {
            ranges.push_back({b, from, to});
        }
    }
    return ranges;
}

std::vector<Rect> selection_rects(const Extraction& map, const TextSelection& selection,
                                  float band_top, float band_bottom) {
    std::vector<Rect> rects;
    for (const auto& range : selection_ranges(map, selection)) {
        const auto& block = map.blocks[range.block];
        if (block.bottom <= band_top || block.top >= band_bottom) {
            continue;
        }
        for (const auto& line : block.lines) {
            if (line.bottom <= band_top || line.top >= band_bottom) {
                continue;
            }
            std::optional<Rect> run;
            auto close = [&] {
                if (run) {
                    rects.push_back(*run);
                    run.reset();
                }
            };
            for (const auto& c : line.clusters) {
                if (c.start < range.start || c.end > range.end) {
                    close();
                    continue;
                }
                if (run && c.left - run->right < 0.75f) {
                    run->right = std::max(run->right, c.right);
                } else {
                    close();
                    run = Rect{c.left, line.top, c.right, line.bottom};
                }
            }
            close();
        }
    }
    return rects;
}

std::string block_range_text(const extract::TextBlock& block, std::size_t start, std::size_t end) {
    std::string out;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const auto& line = block.lines[i];
        if (line.clusters.empty()) {
            continue;
        }
        const std::size_t first = line_start(line);
        const std::size_t last = line_end(line);
        if (!(first < end && last > start)) {
            continue;
        }
        for (const auto& c : line.clusters) {
            if (c.start < start || c.end > end) {
                continue;
            }
            std::string_view text;
            bool valid = c.start <= c.end && c.end <= block.text.size();
            if (valid) {
                text = std::string_view(block.text).substr(c.start, c.end - c.start);
                valid = ostrel_core::text::is_valid_utf8(text);
            }
            const bool blank = !valid || text.find_first_not_of("\t\n\r") == std::string_view::npos;
            if (blank && !line.explicit_break) {
                out += ' ';
            } else if (valid) {
                out.append(trim_breaks(text));
            }
        }
        if (line.explicit_break && i + 1 < block.lines.size() && end > last) {
            out += '\n';
        }
    }
    return out;
}

std::string selected_text(const Extraction& map, const TextSelection& selection) {
    std::string out;
    const extract::TextBlock* previous = nullptr;
    for (const auto& range : selection_ranges(map, selection)) {
        const auto& block = map.blocks[range.block];
        const std::string text = block_range_text(block, range.start, range.end);
        if (text.empty()) {
            continue;
        }
        if (previous) {
            const float overlap =
                std::min(previous->bottom, block.bottom) - std::max(previous->top, block.top);
            const float smaller =
                std::min(previous->bottom - previous->top, block.bottom - block.top);
            const float last_line = previous->lines.empty() ? 0
                                                            : previous->lines.back().bottom -
                                                                  previous->lines.back().top;
            const float paragraph_gap =
                previous->lines.empty() ? 4 : std::max(4.0f, 0.4f * last_line);
            if (overlap > smaller / 2 && block.left >= previous->right - 1) {
                out += '\t';
            } else if (block.top - previous->bottom >= paragraph_gap) {
                out += "\n\n";
            } else {
                out += '\n';
            }
        }
        out += text;
        previous = &block;
    }
    return out;
}

ByteRange word_at(const Extraction& map, std::size_t block, std::size_t offset) {
    if (block >= map.blocks.size()) {
        return {offset, offset};
    }
    const std::string_view text = map.blocks[block].text;
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && is_continuation(text[offset])) {
        --offset;
    }
    if (text.empty()) {
        return {0, 0};
    }
    std::size_t at = offset == text.size() ? previous_boundary(text, offset) : offset;
    std::size_t next = at;
    const CharClass cls = class_of(ostrel_core::text::next_char(text, next));
    std::size_t start = at;
    while (start > 0) {
        const std::size_t before = previous_boundary(text, start);
        std::size_t probe = before;
        if (class_of(ostrel_core::text::next_char(text, probe)) != cls) {
            break;
        }
        start = before;
    }
    std::size_t end = next;
    while (end < text.size()) {
        std::size_t probe = end;
        if (class_of(ostrel_core::text::next_char(text, probe)) != cls) {
            break;
        }
        end = probe;
    }
    return {start, end};
}

Hover hover_at(const Extraction& map, float x, float y) {
    Hover hover;
    for (std::size_t i = 0; i < map.links.size(); ++i) {
        for (const auto& r : map.links[i].rects) {
            if (r.contains(x, y)) {
                hover.on_link = true;
                hover.link = i;
            }
        }
    }
    for (std::size_t i = 0; i < map.images.size(); ++i) {
        if (map.images[i].rect.contains(x, y)) {
            hover.on_image = true;
            hover.image = i;
        }
    }
    for (const auto& block : map.blocks) {
        if (!Rect{block.left, block.top, block.right, block.bottom}.contains(x, y)) {
            continue;
        }
        for (const auto& line : block.lines) {
            if (!line.clusters.empty() && line.top <= y && y < line.bottom &&
                line.clusters.front().left <= x && x < line.clusters.back().right) {
                hover.on_text = true;
            }
        }
    }
    return hover;
}

} // namespace html_view::textmap
