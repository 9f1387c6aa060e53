#include "ostrel_ui/message_list/highlights.hpp"

namespace ostrel_ui::message_list {
namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (at < text.size() && !is_continuation((unsigned char)text[at]));
}

} // namespace

std::vector<ByteRange> used_highlights(std::string_view text,
                                       const std::vector<ByteRange>& ranges) {
    std::vector<ByteRange> used;
    std::size_t last_end = 0;
    for (const ByteRange& r : ranges) {
        if (r.start < last_end || r.start >= r.end || r.end > text.size())
            continue;
        if (!on_boundary(text, r.start) || !on_boundary(text, r.end))
            continue;
        used.push_back(r);
        last_end = r.end;
    }
    return used;
}

std::vector<Utf16Range> highlights_in_utf16(std::string_view text,
                                            const std::vector<ByteRange>& ranges) {
    std::vector<ByteRange> used = used_highlights(text, ranges);
    std::vector<Utf16Range> out;
    out.reserve(used.size());
    // Walk the text once; the used ranges are ascending. A lead byte of four bytes is a
    // surrogate pair in UTF-16; bytes Qt replaces (invalid sequences) count one unit each,
    // as the replacement character does.
    std::size_t byte = 0;
    int unit = 0;
    auto advance_to = [&](std::size_t target) {
        while (byte < target) {
            unsigned char c = (unsigned char)text[byte];
            std::size_t length = c < 0x80           ? 1
                                 : (c >> 5) == 0x6  ? 2
                                 : (c >> 4) == 0xE  ? 3
                                 : (c >> 3) == 0x1E ? 4
                                                    : 1;
            std::size_t valid = 1;
            while (valid < length && byte + valid < text.size() &&
                   is_continuation((unsigned char)text[byte + valid]))
                ++valid;
            if (valid < length)
                length = 1;
            unit += length == 4 ? 2 : 1;
            byte += length;
        }
    };
    for (const ByteRange& r : used) {
        advance_to(r.start);
        int start = unit;
        advance_to(r.end);
        out.push_back({start, unit});
    }
    return out;
}

} // namespace ostrel_ui::message_list
