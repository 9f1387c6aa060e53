#pragma once

// Base64 of the stored inline images ("data"). These are also the rules of
// `ostrel_jmap::mail::submit::base64_encode` and `base64_decode`, which should name these
// functions rather than keep a second copy.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::model {

// Standard alphabet (RFC 4648) with "=" padding; empty input gives empty text.
std::string base64_encode(std::span<const std::byte> bytes);

// Lenient: skips spaces, tabs, CR and LF; "+" or "-" for 62, "/" or "_" for 63; "=" starts the
// padding, after which only padding and skipped characters may follow; missing padding is
// accepted. A single leftover character, or any other character, gives nothing.
std::optional<std::vector<std::byte>> base64_decode(std::string_view text);

} // namespace ostrel_jmap::model
