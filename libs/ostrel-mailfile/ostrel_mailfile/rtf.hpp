#pragma once

// Bodies of Outlook items: compressed RTF, and the plain text of an HTML body.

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

// The plain text of an HTML body: tags dropped, a few of them as line breaks, style and script
// contents dropped, basic references decoded, white space collapsed. Ends with one line feed.
std::string html_to_text(std::string_view html);

} // namespace ostrel_mailfile::rtf
