#pragma once

// Small text helpers shared by the mail rules (mailto, mdn, headers, meeting, portal).
// Internal to the core library; the public Unicode helpers are in ostrel_core/text.hpp.

#include <ostrel_core/text.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::rules_util {

inline bool ws(char32_t c) {
    return text::is_white_space(c);
}

inline std::u32string_view trim32(std::u32string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && ws(s[b])) {
        ++b;
    }
    while (e > b && ws(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

inline std::u32string_view trim_end32(std::u32string_view s) {
    std::size_t e = s.size();
    while (e > 0 && ws(s[e - 1])) {
        --e;
    }
    return s.substr(0, e);
}

inline std::u32string u32(std::string_view s) {
    return text::decode_utf8_lossy(s);
}
inline std::string u8(std::u32string_view s) {
    return text::encode_utf8(s);
}

// Trailing Unicode White_Space removed (valid UTF-8 stays byte-identical).
inline std::string_view trim_end(std::string_view s) {
    const std::string_view t = text::trim(s);
    if (t.empty()) {
        return s.substr(0, 0);
    }
    return s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

inline std::string_view trim_start(std::string_view s) {
    const std::string_view t = text::trim(s);
    if (t.empty()) {
        return s.substr(s.size());
    }
    return s.substr(static_cast<std::size_t>(t.data() - s.data()));
}

inline bool has_white_space(std::string_view s) {
    for (char32_t c : u32(s)) {
        if (ws(c)) {
            return true;
        }
    }
    return false;
}

inline bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

inline bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Lines at LF; a CR right before the LF belongs to the line break. Always at least one line.
inline std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        std::string_view line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = lf + 1;
    }
}

} // namespace ostrel_core::rules_util
