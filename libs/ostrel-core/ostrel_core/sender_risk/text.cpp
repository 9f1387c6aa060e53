#include <algorithm>
#include <ostrel_core/sender_risk/text.hpp>
#include <ostrel_core/text.hpp>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace ostrel_core::sender_risk {
namespace {

namespace utf = ::ostrel_core::text;

// The full lower-case mapping of one character, without context (each character on its own).
// At most three characters; held inline because it runs once per character of every text.
struct Lowered {
    std::array<char32_t, 4> chars{};
    std::size_t size = 0;
    const char32_t* begin() const { return chars.data(); }
    const char32_t* end() const { return chars.data() + size; }
};

Lowered lower_char(char32_t c) {
    Lowered out;
    if (c < 0x80) {
        out.chars[0] = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        out.size = 1;
        return out;
    }
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToLower(dst, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || len <= 0 || len > 8) {
        out.chars[0] = c;
        out.size = 1;
        return out;
    }
    for (int32_t i = 0; i < len && out.size < out.chars.size();) {
        UChar32 cp;
        U16_NEXT(dst, i, len, cp);
        out.chars[out.size++] = static_cast<char32_t>(cp);
    }
    return out;
}

bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_alphabetic(char32_t c) {
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

// A letter of a name: an ASCII letter, or an Alphabetic character from U+00AA on.
bool is_name_letter(char32_t c) {
    return is_ascii_letter(c) || (c >= 0xAA && is_alphabetic(c));
}

// Replaces every `from` by `to`, left to right, without overlap.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.substr(i, from.size()) == from) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(s[i]);
            ++i;
        }
    }
    return out;
}

constexpr std::array<std::string_view, 12> kTitles{
    "dr", "mr", "ms", "ing", "med", "mag", "phd", "mrs", "prof", "dipl", "herr", "frau",
};

enum class Script { Latin, Greek, Cyrillic };

std::optional<Script> script_of(char32_t c) {
    if (is_ascii_letter(c)) {
        return Script::Latin;
    }
    std::optional<Script> script;
    if (c >= 0xC0 && c <= 0x24F) {
        script = Script::Latin;
    } else if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF)) {
        script = Script::Greek;
    } else if (c >= 0x400 && c <= 0x52F) {
        script = Script::Cyrillic;
    }
    if (script && !is_alphabetic(c)) {
        return std::nullopt;
    }
    return script;
}

} // namespace

namespace text {

std::optional<char> confusable(char32_t c) {
    for (const auto& entry : kConfusables) {
        if (entry.character == c) {
            return entry.letter;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> transliterate(char32_t c) {
    if (c < 0xDF || c > 0x17E) {
        return std::nullopt;
    }
    for (const auto& entry : kTransliterations) {
        if (entry.character == c) {
            return entry.replacement;
        }
    }
    return std::nullopt;
}

std::string fold_lookalike(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char32_t c : utf::decode_utf8_lossy(input)) {
        for (char32_t r : lower_char(c)) {
            if (const auto letter = confusable(r)) {
                out.push_back(*letter);
            } else if (const auto spelled = transliterate(r)) {
                out.append(*spelled);
            } else if (r == '0') {
                out.push_back('o');
            } else if (r == '1') {
                out.push_back('l');
            } else {
                utf::append_utf8(out, r);
            }
        }
    }
    return replace_all(replace_all(out, "rn", "m"), "vv", "w");
}

std::string strip_separators(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char ch : input) {
        if (ch != '-' && ch != '.') {
            out.push_back(ch);
        }
    }
    return out;
}

std::uint64_t edit_distance_capped(std::string_view a_text, std::string_view b_text,
                                   std::uint64_t cap) {
    // A character takes at most four bytes: a text this much longer in bytes is at least `cap`
    // characters longer, which is known without decoding it.
    auto far_longer = [cap](std::string_view x, std::string_view y) {
        return cap > 0 && x.size() / 4 >= y.size() + cap;
    };
    if (far_longer(a_text, b_text) || far_longer(b_text, a_text)) {
        return cap;
    }
    const std::u32string a = utf::decode_utf8_lossy(a_text);
    const std::u32string b = utf::decode_utf8_lossy(b_text);
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (cap == 0) {
        return 0;
    }
    if ((n > m ? n - m : m - n) >= cap) {
        return cap;
    }
    // Entry (i, j) is at least |i - j|, so entries outside the band |i - j| < cap are `cap`
    // once saturated; saturating every step keeps min(distance, cap) exact.
    const std::size_t band = static_cast<std::size_t>(std::min<std::uint64_t>(cap - 1, n + m));
    auto sat = [cap](std::uint64_t v) { return std::min(v, cap); };
    std::vector<std::uint64_t> rows[3];
    for (auto& r : rows) {
        r.assign(m + 1, cap);
    }
    for (std::size_t j = 0; j <= std::min(m, band); ++j) {
        rows[0][j] = sat(j);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        auto& cur = rows[i % 3];
        const auto& prev = rows[(i + 2) % 3];
        const auto& prev2 = rows[(i + 1) % 3];
        const std::size_t lo = i > band ? i - band : 0;
        const std::size_t hi = std::min(m, i + band);
        // Clear what earlier rows left around this row's band.
        for (std::size_t j = lo > 0 ? lo - 1 : 0; j <= std::min(m, hi + 1); ++j) {
            cur[j] = cap;
        }
        if (lo == 0) {
            cur[0] = sat(i);
        }
        for (std::size_t j = std::max<std::size_t>(lo, 1); j <= hi; ++j) {
            const std::uint64_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::uint64_t best = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                best = std::min(best, prev2[j - 2] + 1);
            }
            cur[j] = sat(best);
        }
    }
    return rows[n % 3][m];
}

bool is_adjacent_swap(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = utf::decode_utf8_lossy(a_text);
    const std::u32string b = utf::decode_utf8_lossy(b_text);
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t first = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            if (count == 0) {
                first = i;
            }
            if (++count > 2) {
                return false;
            }
            if (count == 2 && i != first + 1) {
                return false;
            }
        }
    }
    return count == 2 && a[first] == b[first + 1] && a[first + 1] == b[first];
}

bool mixes_scripts(std::string_view input) {
    std::optional<Script> first;
    for (char32_t c : utf::decode_utf8_lossy(input)) {
        const auto script = script_of(c);
        if (!script) {
            continue;
        }
        if (!first) {
            first = script;
        } else if (*script != *first) {
            return true;
        }
    }
    return false;
}

std::string nfkc(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::string(s);
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(s);
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::optional<std::string> name_key(std::string_view display_name) {
    if (display_name.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string folded;
    std::size_t depth = 0;
    for (char32_t c : utf::decode_utf8_lossy(nfkc(display_name))) {
        if (c == '(' || c == '[') {
            ++depth;
            continue;
        }
        if (c == ')' || c == ']') {
            if (depth > 0) {
                --depth;
            }
            continue;
        }
        if (depth > 0) {
            continue;
        }
        for (char32_t r : lower_char(c)) {
            if (const auto letter = confusable(r)) {
                folded.push_back(*letter);
            } else if (const auto spelled = transliterate(r)) {
                folded.append(*spelled);
            } else if (is_ascii_letter(r) || (r >= 0xAA && is_alphabetic(r))) {
                utf::append_utf8(folded, r);
            } else {
                folded.push_back(' ');
            }
        }
    }

    std::vector<std::string> words;
    std::string word;
    auto finish_word = [&] {
        if (word.empty()) {
            return;
        }
        std::string w =
            replace_all(replace_all(replace_all(word, "ae", "a"), "oe", "o"), "ue", "u");
        word.clear();
        if (utf::char_count(w) < 2 ||
            std::find(kTitles.begin(), kTitles.end(), w) != kTitles.end()) {
            return;
        }
        words.push_back(std::move(w));
    };
    for (char32_t c : utf::decode_utf8_lossy(folded)) {
        if (utf::is_white_space(c)) {
            finish_word();
        } else {
            utf::append_utf8(word, c);
        }
    }
    finish_word();

    if (words.size() < 2) {
        return std::nullopt;
    }
    std::sort(words.begin(), words.end());
    std::string key;
    for (const auto& w : words) {
        if (!key.empty()) {
            key.push_back(' ');
        }
        key.append(w);
    }
    return key;
}

} // namespace text

std::size_t known_name_chars(std::string_view known) {
    const auto last_dot = known.rfind('.');
    return utf::char_count(last_dot == std::string_view::npos ? known : known.substr(0, last_dot));
}

std::optional<LookalikeKind> domains_look_alike(std::string_view a, std::string_view a_bare,
                                                std::string_view b, std::string_view b_bare,
                                                std::size_t name_len) {
    if (a == b) {
        return LookalikeKind::Homoglyph;
    }
    if (a_bare == b_bare) {
        return LookalikeKind::Separators;
    }
    // Only distances 1 and 2 matter: the banded form keeps a crafted long domain from
    // allocating a quadratic table.
    const std::uint64_t d = text::edit_distance_capped(a, b, 3);
    if (d == 2) {
        return name_len >= 9 ? std::optional(LookalikeKind::Edit) : std::nullopt;
    }
    if (d == 1) {
        if (name_len <= 4) {
            return std::nullopt;
        }
        return text::is_adjacent_swap(a, b) ? LookalikeKind::Swap : LookalikeKind::Edit;
    }
    return std::nullopt;
}

std::optional<LookalikeKind> domains_look_alike(std::string_view candidate,
                                                std::string_view known) {
    const std::string a = text::fold_lookalike(candidate);
    const std::string b = text::fold_lookalike(known);
    return domains_look_alike(a, text::strip_separators(a), b, text::strip_separators(b),
                              known_name_chars(known));
}

bool is_name_word(std::string_view run) {
    std::string doubled(run);
    doubled.push_back(' ');
    doubled.append(run);
    return text::name_key(doubled).has_value();
}

std::vector<std::string> name_words(std::string_view input) {
    struct Run {
        std::string text;
        std::size_t chars;
    };
    std::vector<Run> runs;
    std::string current;
    std::size_t current_chars = 0;
    auto finish_run = [&] {
        if (current_chars >= 3 && is_name_word(current)) {
            runs.push_back({current, current_chars});
        }
        current.clear();
        current_chars = 0;
    };
    for (char32_t c : utf::decode_utf8_lossy(input)) {
        if (is_name_letter(c)) {
            utf::append_utf8(current, c);
            ++current_chars;
        } else {
            finish_run();
        }
    }
    finish_run();

    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& x, const Run& y) { return x.chars > y.chars; });
    std::vector<std::string> words;
    for (auto& run : runs) {
        if (!words.empty() && words.back() == run.text) {
            continue;
        }
        if (words.size() == kMaxNameWords) {
            break;
        }
        words.push_back(std::move(run.text));
    }
    return words;
}

} // namespace ostrel_core::sender_risk
