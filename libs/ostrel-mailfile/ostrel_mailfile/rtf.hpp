#pragma once

// Bodies of Outlook items: compressed RTF, RTF to text or to the HTML it encapsulates, and the
// plain text of an HTML body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mailfile::rtf {

// Undoes the compression of PidTagRtfCompressed ("LZFu", or "MELA" for uncompressed data).
// None when the header is short, of another type, or declares more than `bound` bytes.
std::optional<std::string> decompress(std::span<const std::byte> bytes, std::uint64_t bound);
std::optional<std::string> decompress(std::string_view bytes, std::uint64_t bound);

struct RtfBody {
    std::string text; // ends with a line feed
    std::optional<std::string> html;
    bool operator==(const RtfBody&) const = default;
};

struct RtfGroup {
    std::uint32_t uc = 1; // fallback characters after "\u"
    bool skip = false;    // a destination that is dropped
    bool htmlrtf = false; // text only of the RTF rendering of encapsulated HTML
};

// Characters and line breaks of an RTF body, or, when it encapsulates HTML ("\fromhtml"), that
// HTML and a text made from it. Formatting is dropped; any bytes are accepted.
RtfBody to_html(std::string_view rtf);

// The plain text of an HTML body: tags dropped, a few of them as line breaks, style and script
// contents dropped, basic references decoded, white space collapsed. Ends with one line feed.
std::string html_to_text(std::string_view html);

} // namespace ostrel_mailfile::rtf
