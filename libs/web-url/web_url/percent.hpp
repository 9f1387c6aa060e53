#pragma once

// Percent-encoding with the encode sets of the URL standard.

#include <string>
#include <string_view>

namespace web_url {

enum class EncodeSet {
    C0Control,    // C0 controls and everything above U+007E
    Fragment,     // C0Control, space, " < > `
    Query,        // C0Control, space, " # < >
    SpecialQuery, // Query and '
    Path,         // Query and ? ` { } (browsers leave "^" in paths)
    Userinfo,     // Path and / : ; = @ [ \ ] ^ |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Encodes each byte of the UTF-8 text that is in the set as "%XX" (upper-case hex digits).
std::string percent_encode(std::string_view text, EncodeSet set);
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// Turns every "%XX" with two hex digits into its byte; the result may not be UTF-8.
std::string percent_decode(std::string_view text);

} // namespace web_url
