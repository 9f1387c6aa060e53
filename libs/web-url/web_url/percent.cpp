/*
 * Encodes and decodes "%XX" escapes byte by byte. in_encode_set alone decides which bytes are
 * escaped, and both encoding functions go through it, so a change to a set reaches all of their
 * callers.
 */
#include <web_url/percent.hpp>

namespace web_url {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// '%' is in none of the sets, so text that already holds "%20" keeps it and is not escaped twice.
// Bytes above 0x7E are in all of them, so UTF-8 sequences can be encoded one byte at a time.
bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) {
        return true;
    }
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
        return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
        return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
               c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
    }
    return false;
}

// Appends to out, so text must not be a view into out: growth could move the storage it points to.
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_encode_set(c, set)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += ch;
        }
    }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    append_percent_encoded(out, text, set);
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Incomplete or malformed escapes such as "%4" at the end or "%zz" are copied as they are.
        // Decoding is a single pass: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace web_url
