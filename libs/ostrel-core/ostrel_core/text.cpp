#include <cstdint>
#include <cstring>
#include <memory>
#include <ostrel_core/text.hpp>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

namespace ostrel_core::text {
namespace {

// Decodes one scalar value at `i`; returns the length consumed, 0 when malformed.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    out = c;
    return len;
}

} // namespace

bool is_valid_utf8(std::string_view s) {
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        // Stored texts are mostly ASCII: eight bytes without a high bit are skipped at once.
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const auto n = decode_one(s, i, c);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::optional<std::u32string> decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        const auto n = decode_one(s, i, c);
        if (n == 0) {
            return std::nullopt;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

std::u32string decode_utf8_lossy(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        const auto n = decode_one(s, i, c);
        if (n == 0) {
            out.push_back(U'\uFFFD');
            ++i;
        } else {
            out.push_back(c);
            i += n;
        }
    }
    return out;
}

char32_t next_char(std::string_view s, std::size_t& i) {
    char32_t c;
    const auto n = decode_one(s, i, c);
    if (n == 0) {
        ++i;
        return U'\uFFFD';
    }
    i += n;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        append_utf8(out, c);
    }
    return out;
}

std::size_t char_count(std::string_view s) {
    std::size_t count = 0;
    char32_t c;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto n = decode_one(s, i, c);
        i += n == 0 ? 1 : n;
    }
    return count;
}

std::string_view truncate_chars(std::string_view s, std::size_t n) {
    char32_t c;
    std::size_t i = 0;
    for (std::size_t taken = 0; i < s.size() && taken < n; ++taken) {
        const auto len = decode_one(s, i, c);
        i += len == 0 ? 1 : len;
    }
    return s.substr(0, i);
}

bool is_white_space(char32_t c) {
    if (c < 0x80) // ASCII's are tab to carriage return and the space; trimming asks per character
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool contains_white_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (is_white_space(next_char(s, i)))
            return true;
    return false;
}

bool is_control(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

bool is_bidi_control(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL);
}

std::string_view trim(std::string_view s) {
    char32_t c;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto n = decode_one(s, start, c);
        if (n == 0 || !is_white_space(c)) {
            break;
        }
        start += n;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the previous character.
        std::size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
            --k;
        }
        const auto n = decode_one(s, k, c);
        if (n == 0 || k + n != end || !is_white_space(c)) {
            break;
        }
        end = k;
    }
    return s.substr(start, end - start);
}

std::string to_lower(std::string_view s) {
    std::string valid;
    std::string_view input = s;
    if (!is_valid_utf8(s)) {
        valid = encode_utf8(decode_utf8_lossy(s));
        input = valid;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) {
        return std::string(input);
    }
    std::string out(input.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t len =
            ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                 input.data(), static_cast<int32_t>(input.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(len));
            continue;
        }
        if (U_FAILURE(status)) {
            return std::string(input);
        }
        out.resize(static_cast<std::size_t>(len));
        return out;
    }
    return std::string(input);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel_core::text
