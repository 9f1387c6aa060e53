/*
 * Turns text into index tokens and HTML into plain text. `split_words` finds the alphanumeric
 * runs, and `Analyzer::tokens` maps each one through `form`, remembering the results in `forms_`.
 * Whether an analyser only folds or also stems depends solely on `stem_` being set, which the
 * factory functions decide. Separately, `html_to_text` drops the markup and passes the text
 * between tags to `decode_entities`.
 */
#include <array>
#include <charconv>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_search/analysis.hpp>
#include <utility>

namespace ostrel_search::analysis {

namespace text = ostrel_core::text;
using ostrel_core::search::matching::fold;
using ostrel_core::search::matching::is_alphanumeric;

void FoldFilter::apply(Token& token) const {
    token.text = fold(token.text);
}

namespace {

bool is_ascii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The characters of two-byte UTF-8 (most of the rest of mail) answer from a table, not ICU.
bool non_ascii_alphanumeric(char32_t c) {
    // Built once, on the first call. Entries below 0x80 stay false, because the caller answers
    // ASCII itself; 0x800 is the first code point that needs three bytes.
    static const auto table = [] {
        std::array<bool, 0x800> t{};
        for (char32_t k = 0x80; k < t.size(); ++k) {
            t[k] = is_alphanumeric(k);
        }
        return t;
    }();
    return c < table.size() ? table[c] : is_alphanumeric(c);
}

// Whether the character at `i` is alphanumeric; `i` moves past it.
bool alphanumeric_at(std::string_view s, std::size_t& i) {
    // `i` must be inside `s`, at the first byte of a character.
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
        // In ASCII only the letters and digits are alphabetic or numbers.
        ++i;
        // Setting bit 0x20 merges upper and lower case, and the unsigned wrap lets one comparison
        // check both ends: 'G' gives 6, while '@' gives 255 and fails.
        return static_cast<unsigned char>((byte | 0x20) - 'a') < 26 ||
               static_cast<unsigned char>(byte - '0') < 10;
    }
    return non_ascii_alphanumeric(text::next_char(s, i));
}

} // namespace

void split_words(std::string_view input, std::vector<Word>& out) {
    out.clear();
    std::uint32_t position = 0;
    std::size_t i = 0;
    while (i < input.size()) {
        // Looks ahead with a copy, so that `i` still marks the start of the word if one begins
        // here.
        std::size_t next = i;
        if (!alphanumeric_at(input, next)) {
            i = next;
            continue;
        }
        const std::size_t start = i;
        i = next;
        while (i < input.size()) {
            next = i;
            if (!alphanumeric_at(input, next)) {
                break;
            }
            i = next;
        }
        // Counted before the length check, so a dropped long word leaves a gap: its neighbours get
        // positions 0 and 2.
        const std::uint32_t word_position = position++;
        if (i - start <= max_word_bytes) {
            out.push_back({start, i, word_position});
        }
    }
}

std::string Analyzer::form(std::string_view word) const {
    Token token{std::string(word), 0, 0, 0};
    if (stem_) {
        // The stemmer works on lower-case words; pure ASCII takes the simpler conversion.
        token.text = is_ascii(word) ? text::ascii_lower(word) : text::to_lower(word);
        token.text = (*stem_)(token.text);
    }
    // Folding comes after stemming, so the stemmer sees the letters before they are folded.
    FoldFilter{}.apply(token);
    // A member is not moved implicitly on return, so the move avoids a copy.
    return std::move(token.text);
}

const std::vector<Token>& Analyzer::tokens(std::string_view input) {
    // Checked once per call, not per word, so a single input may take the map beyond the bound.
    if (forms_.size() >= max_remembered_words) {
        forms_.clear();
    }
    buffer_.clear();
    split_words(input, words_);
    for (const Word& w : words_) {
        const std::string_view word = input.substr(w.start, w.end - w.start);
        // The transparent hash allows lookup by view; a string is built only for a word not seen
        // before.
        auto known = forms_.find(word);
        if (known == forms_.end()) {
            known = forms_.emplace(std::string(word), form(word)).first;
        }
        const std::string& text = known->second;
        // A word without a form gives no token, but the empty result is remembered and the
        // position stays used.
        if (!text.empty()) {
            buffer_.push_back(Token{text, w.start, w.end, w.position});
        }
    }
    return buffer_;
}

Analyzer fold_analyzer() {
    Analyzer a;
    a.name_ = "ostrel_fold";
    return a;
}

Analyzer stem_analyzer(Language language) {
    Analyzer a;
    // These names must match those in `analyzer_by_name`, which rebuilds the chain from them.
    a.name_ = language == Language::German ? "ostrel_stem_de" : "ostrel_stem_en";
    a.stem_.emplace(language == Language::German ? "german" : "english");
    return a;
}

std::optional<Analyzer> analyzer_by_name(std::string_view name) {
    if (name == "ostrel_fold") {
        return fold_analyzer();
    }
    if (name == "ostrel_stem_de") {
        return stem_analyzer(Language::German);
    }
    if (name == "ostrel_stem_en") {
        return stem_analyzer(Language::English);
    }
    return std::nullopt;
}

namespace {

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view lower) {
    // `at` must not exceed the size of `s`, or the unsigned subtraction wraps.
    if (s.size() - at < lower.size()) {
        return false;
    }
    for (std::size_t k = 0; k < lower.size(); ++k) {
        const char c = s[at + k];
        // Only `s` is lowered here; `lower` must already be in lower case.
        const char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (l != lower[k]) {
            return false;
        }
    }
    return true;
}

// First occurrence of `lower` at or after `from`, ASCII letters compared without case; the
// markers are a few bytes long, so the scan stays linear.
std::size_t find_ci(std::string_view s, std::size_t from, std::string_view lower) {
    for (std::size_t at = from; at + lower.size() <= s.size(); ++at) {
        if (starts_with_ci(s, at, lower)) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string html_to_text(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t lt = html.find('<', at);
        if (lt == std::string_view::npos) {
            decode_entities(html.substr(at), out);
            return out;
        }
        // Text before the tag is written first, which keeps the output in order.
        decode_entities(html.substr(at, lt - at), out);
        std::string_view marker;
        if (starts_with_ci(html, lt, "<script")) {
            marker = "</script";
        } else if (starts_with_ci(html, lt, "<style")) {
            marker = "</style";
        } else if (starts_with_ci(html, lt, "<!--")) {
            marker = "-->";
        }
        if (marker.empty()) {
            const std::size_t gt = html.find('>', lt + 1);
            // A tag that never closes drops the rest of the input.
            if (gt == std::string_view::npos) {
                return out;
            }
            // The space keeps neighbouring words apart: "a<br>b" becomes "a b".
            out += ' ';
            at = gt + 1;
            continue;
        }
        // Searching from the opening itself also finds the end of the short comment "<!-->".
        const std::size_t end = find_ci(html, lt, marker);
        if (end == std::string_view::npos) {
            return out;
        }
        const std::size_t after = end + marker.size();
        if (marker == "-->") {
            out += ' ';
            at = after;
            continue;
        }
        // The end marker has no ">", so "</script >" is accepted as well.
        const std::size_t gt = html.find('>', after);
        if (gt == std::string_view::npos) {
            // Without a ">", what follows the end marker is kept as text unless it starts with
            // "<".
            const std::string_view rest = html.substr(after);
            if (!rest.starts_with('<')) {
                decode_entities(rest, out);
            }
            return out;
        }
        out += ' ';
        at = gt + 1;
    }
}

namespace {

struct Named {
    std::string_view name;
    std::string_view value;
};

constexpr std::array<Named, 14> named_references{{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
    {"auml", "\xC3\xA4"},
    {"ouml", "\xC3\xB6"},
    {"uuml", "\xC3\xBC"},
    {"Auml", "\xC3\x84"},
    {"Ouml", "\xC3\x96"},
    {"Uuml", "\xC3\x9C"},
    {"euro", "\xE2\x82\xAC"},
    {"szlig", "\xC3\x9F"},
}};

// The digits of a numeric reference as an unsigned 32-bit number; one leading "+" allowed.
std::optional<std::uint32_t> parse_number(std::string_view digits, int base) {
    // std::from_chars does not accept a leading plus.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Overflow sets `ec`, and a stray character as in "12a" stops the parse before the end; both
    // are refused.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Appends what a reference name stands for; false when it stands for nothing.
bool decode_reference(std::string_view name, std::string& out) {
    for (const Named& n : named_references) {
        if (n.name == name) {
            out += n.value;
            return true;
        }
    }
    if (!name.starts_with('#')) {
        return false;
    }
    std::optional<std::uint32_t> number;
    // "#x41" is parsed as hexadecimal 41, or 65, giving "A". The size check protects `name[1]`
    // when the name is just "#".
    if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) {
        number = parse_number(name.substr(2), 16);
    } else {
        number = parse_number(name.substr(1), 10);
    }
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
    if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF)) {
        return false;
    }
    text::append_utf8(out, static_cast<char32_t>(*number));
    return true;
}

} // namespace

void decode_entities(std::string_view input, std::string& out) {
    std::size_t at = 0;
    while (true) {
        const std::size_t amp = input.find('&', at);
        if (amp == std::string_view::npos) {
            out += input.substr(at);
            return;
        }
        out += input.substr(at, amp - at);
        // Limits the search for the semicolon, so a name can have at most 10 bytes and a lone "&"
        // costs little.
        const std::string_view window = input.substr(amp + 1, 11);
        const std::size_t semi = window.find(';');
        if (semi != std::string_view::npos && decode_reference(window.substr(0, semi), out)) {
            // Continues behind the semicolon without rescanning the output, so "&amp;lt;" becomes
            // "&lt;" and not "<".
            at = amp + 1 + semi + 1;
            continue;
        }
        // Only the "&" is consumed, so a reference later in the same window is still found: "&x
        // &amp;" becomes "&x &".
        out += '&';
        at = amp + 1;
    }
}

} // namespace ostrel_search::analysis
