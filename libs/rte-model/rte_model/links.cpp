#include "rte_model/links.hpp"

#include "rte_model/unicode.hpp"

#include <ostrel_core/text.hpp>

namespace rte_model::links {
namespace {

namespace text = ostrel_core::text;

// Straight quotes and U+201C are also in is_closing, since the same character can open or close a
// quotation depending on the language.
bool is_opening(char32_t c) {
    switch (c) {
    case U'(':
    case U'[':
    case U'<':
    case U'"':
    case U'\'':
    case U'\u201E':
    case U'\u201C':
    case U'\u00AB':
        return true;
    default:
        return false;
    }
}

bool is_closing(char32_t c) {
    switch (c) {
    case U'.':
    case U',':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U')':
    case U']':
    case U'>':
    case U'"':
    case U'\'':
    case U'\u201C':
    case U'\u201D':
    case U'\u00BB':
        return true;
    default:
        return false;
    }
}

// Start of the character that ends at `end` (a malformed byte counts as one character).
std::size_t previous_char_start(std::string_view s, std::size_t end) {
    // `end` must be above 0. Steps back over at most three continuation bytes, then decodes
    // forward to confirm that the character really ends at `end`: for C3 A9 with end 2 the result
    // is 0. If it does not, the last byte alone is the character.
    std::size_t k = end - 1;
    while (k > 0 && end - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
        --k;
    }
    std::size_t probe = k;
    text::next_char(s, probe);
    return probe == end ? k : end - 1;
}

// Also hands back where the character starts, so callers can walk backwards by assigning it to
// their end.
char32_t char_before(std::string_view s, std::size_t end, std::size_t& start) {
    start = previous_char_start(s, end);
    std::size_t i = start;
    return text::next_char(s, i);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char32_t c) {
    return (c < 0x80 && is_ascii_letter(static_cast<char>(c))) || unicode::is_alphabetic(c);
}

bool has_white_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (text::is_white_space(text::next_char(s, i))) {
            return true;
        }
    }
    return false;
}

// Passes [start, end) byte ranges. Neighbouring separators produce empty tokens, which detect_link
// turns into no result.
template <typename OnToken> void for_each_token(std::string_view s, OnToken on_token) {
    std::size_t token_start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (is_separator(text::next_char(s, i))) {
            on_token(token_start, at);
            token_start = i;
        }
    }
    // The last token has no separator after it, so it is reported here; an empty string yields one
    // empty token.
    on_token(token_start, s.size());
}

} // namespace

bool is_separator(char32_t c) {
    // U+FFFC is the text of an image run, so an image between two words separates them like a
    // space does.
    return c == U'\u2028' || c == U'\uFFFC' || text::is_white_space(c);
}

bool is_domain(std::string_view s) {
    std::size_t labels = 0;
    std::size_t start = 0;
    std::string_view last;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view label =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label means a leading, trailing or doubled dot.
        if (label.empty() || label.front() == '-' || label.back() == '-') {
            return false;
        }
        std::size_t i = 0;
        while (i < label.size()) {
            const char32_t c = text::next_char(label, i);
            // Letters and digits outside ASCII pass too, so internationalised names are accepted
            // in their Unicode form.
            if (c != U'-' && !unicode::is_alphanumeric(c)) {
                return false;
            }
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (labels < 2 || text::char_count(last) < 2) {
        return false;
    }
    std::size_t i = 0;
    while (i < last.size()) {
        if (!is_letter(text::next_char(last, i))) {
            return false;
        }
    }
    return true;
}

bool is_email_address(std::string_view s) {
    // Splits at the first "@"; a second one lands in the domain part, where is_domain refuses it.
    const std::size_t at = s.find('@');
    if (at == std::string_view::npos) {
        return false;
    }
    const std::string_view local = s.substr(0, at);
    if (local.empty() || local.front() == '.' || local.back() == '.') {
        return false;
    }
    std::size_t i = 0;
    while (i < local.size()) {
        const char32_t c = text::next_char(local, i);
        if (!(unicode::is_alphanumeric(c) || c == U'%' || c == U'+' || c == U'-' || c == U'.' ||
              c == U'_')) {
            return false;
        }
    }
    return is_domain(s.substr(at + 1));
}

bool is_web_host(std::string_view s) {
    // Cuts away path, query and fragment, then the port: "example.com:8080/x" is judged as
    // "example.com". The port itself is not checked.
    std::string_view host = s.substr(0, s.find_first_of("#/?"));
    host = host.substr(0, host.find(':'));
    return is_domain(host);
}

bool has_link_scheme(std::string_view s) {
    // Leading white space is skipped, so a caller that needs the scheme at position 0 has to trim
    // first, as normalize_link_address does.
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        if (!text::is_white_space(text::next_char(s, next))) {
            break;
        }
        i = next;
    }
    const std::string_view rest = s.substr(i);
    return starts_with_ascii_ci(rest, "http://") || starts_with_ascii_ci(rest, "https://") ||
           starts_with_ascii_ci(rest, "mailto:");
}

std::optional<DetectedLink> detect_link(std::string_view token) {
    std::size_t start = 0;
    while (start < token.size()) {
        std::size_t next = start;
        if (!is_opening(text::next_char(token, next))) {
            break;
        }
        start = next;
    }
    std::size_t end = token.size();
    while (end > 0) {
        std::size_t char_start = 0;
        if (!is_closing(char_before(token, end, char_start))) {
            break;
        }
        end = char_start;
    }
    if (start >= end) {
        return std::nullopt;
    }
    const std::string_view c = token.substr(start, end - start);
    const std::size_t n = c.size();
    const auto link = [&](std::string address) {
        return DetectedLink{start, end, std::move(address)};
    };

    // The https test comes with its own prefix length, 8 against 7, so that `after` begins right
    // behind the slashes.
    const bool https = n > 7 && starts_with_ascii_ci(c, "https://");
    if (https || (n >= 7 && starts_with_ascii_ci(c, "http://"))) {
        const std::string_view after = c.substr(https ? 8 : 7);
        if (after.empty()) {
            return std::nullopt;
        }
        std::size_t i = 0;
        if (!unicode::is_alphanumeric(text::next_char(after, i))) {
            return std::nullopt;
        }
        return link(std::string(c));
    }
    if (n >= 4 && starts_with_ascii_ci(c, "www.")) {
        if (!is_web_host(c)) {
            return std::nullopt;
        }
        return link("https://" + std::string(c));
    }
    if (n >= 7 && starts_with_ascii_ci(c, "mailto:")) {
        // The check runs on a lower-cased copy, while the address keeps its typed case. Anything
        // after the domain, such as "?subject=x", makes it fail.
        if (!is_email_address(text::ascii_lower(c.substr(7)))) {
            return std::nullopt;
        }
        return link(std::string(c));
    }
    if (is_email_address(c)) {
        return link("mailto:" + std::string(c));
    }
    return std::nullopt;
}

std::vector<DetectedLink> find_links(std::string_view s) {
    std::vector<DetectedLink> out;
    for_each_token(s, [&](std::size_t from, std::size_t to) {
        if (auto found = detect_link(s.substr(from, to - from))) {
            // detect_link counts from the start of its token, so both ends move by the token's
            // offset.
            found->start += from;
            found->end += from;
            out.push_back(std::move(*found));
        }
    });
    return out;
}

std::optional<DetectedLink> link_before(std::string_view s) {
    std::size_t token_start = s.size();
    while (token_start > 0) {
        std::size_t char_start = 0;
        if (is_separator(char_before(s, token_start, char_start))) {
            break;
        }
        token_start = char_start;
    }
    auto found = detect_link(s.substr(token_start));
    if (found) {
        found->start += token_start;
        found->end += token_start;
    }
    return found;
}

std::optional<std::string> normalize_link_address(std::string_view typed) {
    const std::string_view t = text::trim(typed);
    if (t.empty() || has_white_space(t)) {
        return std::nullopt;
    }
    if (has_link_scheme(t)) {
        const std::string_view after = t.substr(t.find(':') + 1);
        if (after.find_first_not_of('/') == std::string_view::npos) {
            return std::nullopt;
        }
        return std::string(t);
    }
    if (is_email_address(t)) {
        return "mailto:" + std::string(t);
    }
    const std::size_t colon = t.find(':');
    // Sorts out what a colon means. "ftp:x" looks like another scheme and is refused;
    // "example.com:8080" has a dot before the colon and goes on to the host check.
    // "localhost:8080" also goes on, because a digit follows, but then fails as a single label.
    if (colon != std::string_view::npos && colon > 0 && is_ascii_letter(t[0])) {
        bool scheme_chars = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const char ch = t[i];
            if (!(is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-')) {
                scheme_chars = false;
                break;
            }
        }
        const bool port_follows = colon + 1 < t.size() && is_ascii_digit(t[colon + 1]);
        if (scheme_chars && !port_follows) {
            return std::nullopt;
        }
    }
    if (is_web_host(t)) {
        return "https://" + std::string(t);
    }
    return std::nullopt;
}

} // namespace rte_model::links
