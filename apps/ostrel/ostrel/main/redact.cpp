/*
 * Supplies the character classes and secret detection that the redaction templates in the header
 * are built on. redact_into splits the text into runs with next_char and is_word_char, masks each
 * word by itself, then asks secret_after whether that word marks a value behind it. Offsets are
 * bytes of the whole text, because secret_after also looks at what stands before the word.
 */
#include "ostrel/main/redact.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace ostrel::main {

namespace detail {

bool is_alphanumeric(char32_t c) {
    auto u = static_cast<UChar32>(c);
    // The numeric type takes in more than decimal digits, for example "²" and "½".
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
        // U+FFFD, which also stands for malformed bytes, separates words.
        return c != 0xfffd && is_alphanumeric(c);
    }
}

char32_t next_char(std::string_view s, std::size_t& i) {
    return ostrel_core::text::next_char(s, i);
}

bool is_control(char32_t c) {
    return ostrel_core::text::is_control(c);
}

namespace {

std::size_t word_end(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        std::size_t next = i;
        // `next` is a trial position: `i` moves only past a character that belongs to the word, so
        // the result is the offset of the first one that does not.
        if (!is_word_char(next_char(text, next)))
            break;
        i = next;
    }
    return i;
}

std::size_t skip_json_space(std::string_view text, std::size_t i) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i;
}

// The value of a member whose name, text[start, end), stands in quotes; `escaped` when the
// quotes are written as \" (a JSON document logged inside a JSON string).
std::optional<SecretValue> member_value(std::string_view text, std::size_t start, std::size_t end) {
    if (start == 0 || text[start - 1] != '"')
        return std::nullopt;
    // In {\"token\":\"abc\"} the quote before the name has a backslash before it, so the
    // two-character form is then expected at every other quote as well.
    const bool escaped = start >= 2 && text[start - 2] == '\\';
    const std::string_view quote = escaped ? "\\\"" : "\"";
    if (!text.substr(end).starts_with(quote))
        return std::nullopt;
    std::size_t p = skip_json_space(text, end + quote.size());
    if (p >= text.size() || text[p] != ':')
        return std::nullopt;
    p = skip_json_space(text, p + 1);
    if (text.substr(p).starts_with(quote)) {
        const std::size_t from = p + quote.size();
        std::size_t to = from;
        if (escaped) {
            // Without a closing quote, as in a cut-off document, the value runs to the end of the
            // text and is masked whole.
            to = std::min(text.find(quote, from), text.size());
        } else {
            // A backslash takes the next character with it, so the quote in "a\"b" does not end
            // the value. A backslash at the very end steps one past the text, hence the clamp
            // below.
            while (to < text.size() && text[to] != '"')
                to += text[to] == '\\' ? 2 : 1;
            to = std::min(to, text.size());
        }
        if (to == from)
            return std::nullopt;
        return SecretValue{from, to};
    }
    // A number or other bare value; the literals say nothing secret.
    const std::size_t to = word_end(text, p);
    const std::string_view value = text.substr(p, to - p);
    if (value.empty() || value == "null" || value == "true" || value == "false")
        return std::nullopt;
    return SecretValue{p, to};
}

} // namespace

bool names_secret(std::string_view key) {
    static constexpr std::string_view kSecrets[] = {"token",    "code",    "secret",
                                                    "password", "refresh", "verifier"};
    // Matches anywhere in the key, so "access_token" and "refreshToken" count. A key shorter than
    // the secret word never enters the inner loop.
    for (auto secret : kSecrets)
        for (std::size_t i = 0; i + secret.size() <= key.size(); ++i)
            if (ostrel_core::text::ascii_iequals(key.substr(i, secret.size()), secret))
                return true;
    return false;
}

bool is_hex_run(std::string_view part) {
    // 32 digits are 16 bytes; shorter runs stay readable in the log.
    if (part.size() < 32)
        return false;
    for (char c : part)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::optional<SecretValue> secret_after(std::string_view text, std::size_t start, std::size_t end) {
    const std::string_view word = text.substr(start, end - start);
    // "Bearer abc" gives the range of abc. At least one space or tab must follow the scheme word,
    // and a word character after that.
    if (ostrel_core::text::ascii_iequals(word, "bearer")) {
        std::size_t p = end;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        const std::size_t to = word_end(text, p);
        if (p == end || to == p)
            return std::nullopt;
        return SecretValue{p, to};
    }
    if (!names_secret(word))
        return std::nullopt;
    // A secret's name alone masks nothing here; it must be a quoted member name. The key=value
    // form is handled in redact_word_into.
    return member_value(text, start, end);
}

} // namespace detail

std::string redact(std::string_view text) {
    std::string out;
    // Masking mostly shortens the text, so one allocation is usually enough.
    out.reserve(text.size());
    redact_into(text, out);
    return out;
}

} // namespace ostrel::main
