#include "ostrel/main/redact.hpp"

#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace ostrel::main {

namespace detail {

bool is_alphanumeric(char32_t c) {
    auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_word_char(char32_t c) {
    switch (c) {
    case '.':
    case '_':
    case '-':
    case '+':
    case '/':
    case '=':
    case '@':
    case '%':
    case '~':
        return true;
    default:
        return c != 0xfffd && is_alphanumeric(c);
    }
}

char32_t next_char(std::string_view s, std::size_t& i) {
    return ostrel_core::text::next_char(s, i);
}

bool is_control(char32_t c) {
    return ostrel_core::text::is_control(c);
}

} // namespace detail

std::string redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    redact_into(text, out);
    return out;
}

std::string redact_word(std::string_view word) {
    std::string out;
    redact_word_into(word, out);
    return out;
}

} // namespace ostrel::main
