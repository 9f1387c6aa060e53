// What every log line and crash report passes through before it is written: the redaction of
// secret values, e-mail addresses and long token-like words, and the escaping of control
// characters, so that no logged text can forge a line.
//
// The templates write into any output with `append(std::string_view)` (std::string, or the
// crash path's FixedText) and allocate nothing themselves, so the crash path can use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::main {

// A word is a run of Unicode alphanumerics and "._-+/=@%~"; everything else separates words and
// is copied unchanged. Each word is replaced by its `redact_word_into` form. Two values are
// masked by what stands before them: the value of a JSON member (also one escaped inside a JSON
// string) whose name is a secret's, and the credentials after the scheme word "Bearer".
std::string redact(std::string_view text);

// The first rule that applies: "key=value" whose key (ASCII case ignored) contains "token",
// "code", "secret", "password", "refresh" or "verifier" gives "key=[…]"; an address gives its
// first alphanumeric, "…@" and the domain; a word of 32 or more characters with an ASCII
// capital, small letter and digit gives "[…]"; else every part between the word's punctuation
// that is 32 or more hexadecimal digits becomes "[…]" (so ids with a letter prefix stay).
template <class Out> void redact_word_into(std::string_view word, Out& out);

template <class Out> void redact_into(std::string_view text, Out& out);

// Copies `text` with every control character but CR and LF as a visible escape ("\x1b"); with
// `one_line` CR and LF become one space each, else they stay. Malformed UTF-8 becomes U+FFFD.
template <class Out> void escape_controls(std::string_view text, Out& out, bool one_line);

namespace detail {
bool is_alphanumeric(char32_t c);
bool is_word_char(char32_t c);
char32_t next_char(std::string_view s, std::size_t& i);
bool is_control(char32_t c);
// Whether `key`, ASCII case ignored, contains one of the secret words.
bool names_secret(std::string_view key);
bool is_hex_run(std::string_view part);
// The bytes [from, to) of `text` that the word text[start, end) marks as secret: a JSON member's
// value or a bearer credential.
struct SecretValue {
    std::size_t from = 0;
    std::size_t to = 0;
};
std::optional<SecretValue> secret_after(std::string_view text, std::size_t start, std::size_t end);
} // namespace detail

template <class Out> void redact_word_into(std::string_view word, Out& out) {
    // Secret value: only the first equals sign counts, and it must not end the word.
    if (auto eq = word.find('='); eq != std::string_view::npos && eq + 1 < word.size()) {
        std::string_view key = word.substr(0, eq);
        if (detail::names_secret(key)) {
            out.append(key);
            out.append("=[\u2026]");
            return;
        }
    }
    // E-mail address: the last "@", something before it, a point in the domain.
    if (auto at = word.rfind('@'); at != std::string_view::npos && at > 0) {
        std::string_view domain = word.substr(at + 1);
        if (domain.find('.') != std::string_view::npos) {
            std::string_view local = word.substr(0, at);
            for (std::size_t i = 0; i < local.size();) {
                std::size_t start = i;
                char32_t c = detail::next_char(local, i);
                if (detail::is_alphanumeric(c)) {
                    out.append(local.substr(start, i - start));
                    out.append("\u2026@");
                    out.append(domain);
                    return;
                }
            }
        }
    }
    // Long token.
    std::size_t chars = 0;
    bool upper = false, lower = false, digit = false;
    for (std::size_t i = 0; i < word.size();) {
        char c = word[i];
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        digit |= c >= '0' && c <= '9';
        detail::next_char(word, i);
        ++chars;
    }
    if (chars >= 32 && upper && lower && digit) {
        out.append("[\u2026]");
        return;
    }
    // Hex runs: keys, hashes and digests that carry no capital.
    std::size_t part = 0;
    for (std::size_t k = 0; k <= word.size(); ++k) {
        if (k < word.size() &&
            std::string_view("._-+/=@%~").find(word[k]) == std::string_view::npos)
            continue;
        std::string_view piece = word.substr(part, k - part);
        out.append(detail::is_hex_run(piece) ? std::string_view("[\u2026]") : piece);
        if (k < word.size())
            out.append(word.substr(k, 1));
        part = k + 1;
    }
}

template <class Out> void redact_into(std::string_view text, Out& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        std::size_t next = i;
        bool word = detail::is_word_char(detail::next_char(text, next));
        // Extend the run of the same kind.
        i = next;
        while (i < text.size()) {
            std::size_t probe = i;
            if (detail::is_word_char(detail::next_char(text, probe)) != word)
                break;
            i = probe;
        }
        std::string_view run = text.substr(start, i - start);
        if (!word) {
            out.append(run);
            continue;
        }
        redact_word_into(run, out);
        if (auto value = detail::secret_after(text, start, i)) {
            out.append(text.substr(i, value->from - i));
            out.append("[\u2026]");
            i = value->to;
        }
    }
}

template <class Out> void escape_controls(std::string_view text, Out& out, bool one_line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = detail::next_char(text, i);
        if (c == '\r' || c == '\n') {
            out.append(one_line ? std::string_view(" ") : text.substr(start, 1));
        } else if (detail::is_control(c)) {
            char esc[4] = {'\\', 'x', kHex[(c >> 4) & 0xf], kHex[c & 0xf]};
            out.append(std::string_view(esc, 4));
        } else if (c == 0xfffd && text.substr(start, i - start) != "\xef\xbf\xbd") {
            out.append("\xef\xbf\xbd");
        } else {
            out.append(text.substr(start, i - start));
        }
    }
}

} // namespace ostrel::main
