// Search hits in a row's preview: UTF-8 byte ranges, of which only those in order, non-empty,
// inside the text and on character boundaries are drawn, mapped to UTF-16 positions of the
// painted text. One pass over the text, whatever the number of ranges.
#pragma once

#include <ostrel_ui/message_list/state.hpp>
#include <string_view>
#include <vector>

namespace ostrel_ui::message_list {

struct Utf16Range {
    int start = 0;
    int end = 0;
    bool operator==(const Utf16Range&) const = default;
};

// A range is used when it starts at or after the end of the last used one, starts before its
// end, ends within the text, and both ends fall on character boundaries.
std::vector<ByteRange> used_highlights(std::string_view text, const std::vector<ByteRange>& ranges);

// The used ranges as positions in the UTF-16 text that QString::fromUtf8 makes of `text`.
std::vector<Utf16Range> highlights_in_utf16(std::string_view text,
                                            const std::vector<ByteRange>& ranges);

} // namespace ostrel_ui::message_list
