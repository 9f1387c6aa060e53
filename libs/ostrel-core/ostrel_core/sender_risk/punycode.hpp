#pragma once

// The punycode codec of RFC 3492 (base 36, tmin 1, tmax 26, skew 38, damp 700, initial bias 72,
// initial n 128) on unsigned 32-bit arithmetic.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::sender_risk::punycode {

// Decodes the part of a label after "xn--". Everything before the last "-" is the basic part
// (ASCII only); digits may be written in either case. Overflow, a delta cut off in the middle,
// a character outside the digit set or a decoded value that is not a Unicode scalar value
// gives nothing. The empty input decodes to the empty text.
std::optional<std::string> decode(std::string_view input);

// Encodes one label (UTF-8) to punycode without the "xn--" prefix: the basic code points first,
// a "-" after them when there are any, then the deltas in lower-case digits. Overflow or input
// that is not well-formed UTF-8 gives nothing.
std::optional<std::string> encode(std::string_view label);

} // namespace ostrel_core::sender_risk::punycode
