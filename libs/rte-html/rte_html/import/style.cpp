/*
 * Turns the text of style and font attributes into changes on the ElementStyle of one open
 * element, and decodes Base64 image data. Two functions write into the style the caller passes in;
 * the parsers they call keep no state and return an optional, and an empty one leaves the field at
 * the value it had. Declarations and attributes are applied in the order they stand, so what the
 * style held beforehand matters. CSS values are lower-cased once and then parsed as views into
 * that copy, except font families, which are read from the raw text to keep their case.
 */
#include "rte_html/import/style.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostrel_core/text.hpp>

namespace rte_html::import {
namespace {

namespace doc = rte_model::doc;
using ostrel_core::text::ascii_lower;

// Unlike std::isspace, this does not depend on the locale, leaves out the vertical tab, and is
// well defined for bytes of 0x80 and above where char is signed.
bool is_ascii_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Expects trimmed, lower-case text, since the suffix is compared exactly. Each round trims again,
// so "red !important" gives "red" without a trailing space, and a repeated suffix is removed too.
std::string_view strip_important(std::string_view v) {
    constexpr std::string_view important = "!important";
    while (v.ends_with(important)) {
        v = trim_ascii(v.substr(0, v.size() - important.size()));
    }
    return v;
}

// Takes lower-case letters only; parse_color lowers its text first. -1 marks anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A whole number 0–255 with an optional leading "+".
std::optional<std::uint32_t> color_component(std::string_view s) {
    const auto n = parse_unsigned(trim_ascii(s));
    // parse_unsigned saturates instead of wrapping, so a number of any length fails this range
    // test rather than coming back as a small value.
    if (!n || *n > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

// A size in points from "font-size"; nothing for other units, keywords and unreadable numbers.
std::optional<std::uint16_t> parse_font_size(std::string_view value, bool own_document) {
    // The unit is matched in lower case at the very end, so the caller passes a value that is
    // already lowered, trimmed and free of "!important".
    const bool pt = value.ends_with("pt");
    if (!pt && !value.ends_with("px")) {
        return std::nullopt;
    }
    const std::string_view number = trim_ascii(value.substr(0, value.size() - 2));
    if (own_document) {
        // The length limit counts leading zeros but not the sign: "00012" and "+12" both read as
        // 12, while "000012" is refused.
        const std::string_view digits = number.starts_with('+') ? number.substr(1) : number;
        const auto n = parse_unsigned(number);
        if (!n || digits.size() > 5 || *n > 65535) {
            return std::nullopt;
        }
        // Any received mail can claim to be our own document; the editor never writes more.
        return static_cast<std::uint16_t>(std::min<std::uint64_t>(*n, 96));
    }
    std::string_view digits = number;
    // std::from_chars does not accept a leading "+", so it is taken off first.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole text must be consumed: "12.5" passes, "12a" does not.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // At 96 pixels to the inch and 72 points to the inch, a pixel is 0.75 points: "16px" gives 12,
    // and "5px" gives 3.75, rounded to 4 and then raised to the minimum of 6.
    v *= pt ? 1.0 : 0.75;
    // std::from_chars also reads "inf" and "nan"; both must be gone before the clamp and the cast
    // to an integer, which is undefined for a NaN.
    if (!std::isfinite(v) || v <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::clamp(std::round(v), 6.0, 96.0));
}

// min(N / 40, 8) from the fourth of the space-separated parts, when it is "{N}px".
std::optional<std::uint8_t> parse_indent(std::string_view value) {
    std::size_t part = 0;
    std::size_t start = 0;
    // Skips three parts by finding three single spaces; a value with fewer parts has no fourth one
    // and gives nothing. In "0 0 0 80px" the fourth part is "80px", which becomes indent 2.
    while (part < 3) {
        const std::size_t space = value.find(' ', start);
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        start = space + 1;
        ++part;
    }
    std::string_view fourth = value.substr(start);
    fourth = fourth.substr(0, fourth.find(' '));
    if (!fourth.ends_with("px")) {
        return std::nullopt;
    }
    const std::string_view number = fourth.substr(0, fourth.size() - 2);
    if (number.empty()) {
        return 0;
    }
    const auto n = parse_unsigned(number);
    if (!n) {
        return std::nullopt;
    }
    // The minimum is taken in 64 bits before narrowing, so a huge margin ends at 8 instead of
    // wrapping: 1000 / 40 is 25, stored as 8.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(*n / 40, 8));
}

} // namespace

bool InlineStyle::operator==(const InlineStyle& o) const {
    // Equal pointers cover both the shared address and two absent links; the texts are compared
    // only when both links exist, so a link never equals a missing one.
    const bool links_equal = link == o.link || (link && o.link && *link == *o.link);
    return links_equal && font_family == o.font_family && color == o.color &&
           highlight == o.highlight && font_size == o.font_size && bold == o.bold &&
           italic == o.italic && underline == o.underline && strike == o.strike;
}

// This is where the shared link text is copied into a string of its own. A caller that does not
// need the address avoids that copy by passing false.
doc::RunStyle InlineStyle::run_style(bool with_link) const {
    doc::RunStyle s;
    s.font_family = font_family;
    if (link && with_link) {
        s.link = *link;
    }
    s.color = color;
    s.highlight = highlight;
    s.font_size = font_size;
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.strike = strike;
    return s;
}

// The result is a view into the caller's text and is valid only as long as that text. Text made of
// white space alone gives an empty view.
std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_ascii_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto d = static_cast<std::uint64_t>(c - '0');
        // The test comes before the multiplication, so n * 10 + d cannot overflow. Once n has
        // reached the maximum it stays there, but the loop goes on, so a later character that is
        // not a digit still makes the whole text invalid.
        n = n > (max - d) / 10 ? max : n * 10 + d;
    }
    return n;
}

void apply_style_attribute(ElementStyle& style, std::string_view element, std::string_view value,
                           bool own) {
    std::size_t start = 0;
    // With "<=" an empty value or a trailing ";" yields one last empty declaration, which has no
    // colon and is skipped. The final piece sets start to size + 1, which ends the loop.
    while (start <= value.size()) {
        std::size_t semicolon = value.find(';', start);
        if (semicolon == std::string_view::npos) {
            semicolon = value.size();
        }
        const std::string_view declaration = value.substr(start, semicolon - start);
        start = semicolon + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string property = ascii_lower(trim_ascii(declaration.substr(0, colon)));
        const std::string_view raw = declaration.substr(colon + 1);
        // `v` points into this string, so it must live until the end of the iteration.
        const std::string lowered = ascii_lower(trim_ascii(raw));
        const std::string_view v = strip_important(lowered);

        if (property == "color") {
            if (const auto c = parse_color(v)) {
                // Black in foreign HTML clears the colour instead of being ignored, so that it
                // also cancels a colour already in the style, such as red from an earlier
                // declaration.
                if (!own && *c == 0x000000) {
                    style.run.color.reset();
                } else {
                    style.run.color = *c;
                }
            }
        } else if (property == "background-color" || property == "background") {
            // White is treated below as black is for text: in foreign HTML it removes a highlight
            // already set, while an own document keeps it as a real value.
            if (own || takes_background(element)) {
                if (const auto c = parse_color(v.substr(0, v.find(' ')))) {
                    if (!own && *c == 0xFFFFFF) {
                        style.run.highlight.reset();
                    } else {
                        style.run.highlight = *c;
                    }
                }
            }
        } else if (property == "font-size") {
            if (const auto size = parse_font_size(v, own)) {
                style.run.font_size = *size;
            }
        } else if (property == "font-family") {
            if (auto family = parse_font_family(raw)) {
                style.run.font_family = std::move(family);
            }
        } else if (property == "text-align") {
            if (const auto a = parse_alignment(v)) {
                style.alignment = *a;
            }
        } else if (property == "display") {
            // This flag is only ever switched on here; a later "display: block" does not bring the
            // content back.
            style.hidden = style.hidden || v == "none";
        } else if (property == "visibility") {
            style.hidden = style.hidden || v == "hidden";
        } else if (property == "margin") {
            if (own) {
                if (const auto indent = parse_indent(v)) {
                    style.indent = *indent;
                }
            }
        } else if (own) {
            // Ends the list for own documents: weight, slant and decoration in a style attribute
            // are not read there. A property meant for both modes must be tested above this
            // branch.
            continue;
        } else if (property == "font-weight") {
            if (v == "bold" || v == "bolder") {
                style.run.bold = true;
            } else if (v == "normal" || v == "lighter") {
                style.run.bold = false;
            } else if (const auto n = parse_unsigned(v); n && *n <= 65535) {
                // Numeric weights split at 600: 700 is bold, 400 switches bold off. Numbers above
                // 65535 leave the weight as it was.
                style.run.bold = *n >= 600;
            }
        } else if (property == "font-style") {
            if (v == "italic" || v == "oblique") {
                style.run.italic = true;
            } else if (v == "normal") {
                style.run.italic = false;
            }
        } else if (property == "text-decoration" || property == "text-decoration-line") {
            // The value is searched for words, so "underline line-through" sets both flags. They
            // only accumulate: "none" clears neither.
            style.run.underline = style.run.underline || v.find("underline") != v.npos;
            style.run.strike = style.run.strike || v.find("line-through") != v.npos;
        }
    }
}

void apply_font_attributes(ElementStyle& style,
                           const std::vector<html_tokens::Attribute>& attributes) {
    static constexpr std::array<std::uint16_t, 7> sizes = {8, 10, 12, 14, 18, 24, 36};
    for (const html_tokens::Attribute& a : attributes) {
        if (a.name == "color") {
            if (const auto c = parse_color(a.value)) {
                if (*c == 0x000000) {
                    style.run.color.reset();
                } else {
                    style.run.color = *c;
                }
            }
        } else if (a.name == "face") {
            if (auto family = parse_font_family(a.value)) {
                style.run.font_family = std::move(family);
            }
        } else if (a.name == "size") {
            if (const auto n = parse_unsigned(trim_ascii(a.value))) {
                // Clamping before the subtraction keeps the index within 0 to 6 for every number,
                // 0 and saturated ones included: size 3 gives 12 points, size 0 gives 8 and size 9
                // gives 36.
                const std::uint64_t index = std::clamp<std::uint64_t>(*n, 1, 7) - 1;
                style.run.font_size = sizes[index];
            }
        }
    }
}

std::optional<std::uint32_t> parse_color(std::string_view text) {
    const std::string lowered = ascii_lower(trim_ascii(text));
    const std::string_view s = lowered;
    if (s.starts_with('#')) {
        const std::string_view digits = s.substr(1);
        if (digits.size() != 3 && digits.size() != 6) {
            return std::nullopt;
        }
        std::uint32_t color = 0;
        for (const char c : digits) {
            const int d = hex_digit(c);
            if (d < 0) {
                return std::nullopt;
            }
            // Each digit adds four bits; in the short form it is added twice, so "#f80" becomes
            // 0xFF8800.
            color = color << 4 | static_cast<std::uint32_t>(d);
            if (digits.size() == 3) {
                color = color << 4 | static_cast<std::uint32_t>(d);
            }
        }
        return color;
    }
    if (s.starts_with("rgb(") && s.ends_with(')')) {
        // The prefix and the closing bracket take five characters and cannot overlap, so the
        // subtraction does not go below zero.
        const std::string_view inner = s.substr(4, s.size() - 5);
        const std::size_t c1 = inner.find(',');
        // The missing first comma is tested separately because npos + 1 wraps to 0 and would
        // restart the search. Exactly two commas are required: "rgb(255, 165, 0)" gives 0xFFA500.
        const std::size_t c2 = c1 == inner.npos ? inner.npos : inner.find(',', c1 + 1);
        if (c2 == inner.npos || inner.find(',', c2 + 1) != inner.npos) {
            return std::nullopt;
        }
        const auto r = color_component(inner.substr(0, c1));
        const auto g = color_component(inner.substr(c1 + 1, c2 - c1 - 1));
        const auto b = color_component(inner.substr(c2 + 1));
        if (!r || !g || !b) {
            return std::nullopt;
        }
        return *r << 16 | *g << 8 | *b;
    }
    static constexpr std::pair<std::string_view, std::uint32_t> names[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x008000},
        {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"orange", 0xFFA500}, {"purple", 0x800080},
        {"gray", 0x808080},  {"grey", 0x808080},   {"silver", 0xC0C0C0}, {"maroon", 0x800000},
        {"navy", 0x000080},  {"teal", 0x008080}};
    for (const auto& [name, color] : names) {
        if (s == name) {
            return color;
        }
    }
    return std::nullopt;
}

std::optional<doc::Alignment> parse_alignment(std::string_view text) {
    const std::string s = ascii_lower(trim_ascii(text));
    if (s == "left" || s == "start" || s == "justify") {
        return doc::Alignment::Start;
    }
    if (s == "center" || s == "middle") {
        return doc::Alignment::Center;
    }
    if (s == "right" || s == "end") {
        return doc::Alignment::End;
    }
    return std::nullopt;
}

std::optional<std::string> parse_font_family(std::string_view text) {
    std::string_view s = trim_ascii(text);
    // Removed before the cut at the comma, because a single family has no comma to separate it
    // from the suffix.
    if (s.ends_with("!important")) {
        s.remove_suffix(std::string_view("!important").size());
    }
    s = trim_ascii(s.substr(0, s.find(',')));
    while (!s.empty() && (s.front() == '\'' || s.front() == '"')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '\'' || s.back() == '"')) {
        s.remove_suffix(1);
    }
    s = trim_ascii(s);
    static constexpr std::string_view generic[] = {"serif",   "sans-serif", "monospace",
                                                   "cursive", "fantasy",    "system-ui",
                                                   "inherit", "initial",    "unset"};
    // Compared after unquoting, so a quoted generic name is refused as well. The lowered copy
    // serves only this test; the returned name keeps its spelling.
    const std::string lowered = ascii_lower(s);
    for (const std::string_view g : generic) {
        if (lowered == g) {
            return std::nullopt;
        }
    }
    if (!doc::is_safe_font_family(s)) {
        return std::nullopt;
    }
    return std::string(s);
}

// Names are compared exactly, so they must be in lower case. Blocks and table cells are not
// listed, which keeps their backgrounds from becoming text highlights in foreign HTML.
bool takes_background(std::string_view element) {
    static constexpr std::string_view inline_elements[] = {"a",  "b",    "i",    "s",    "u",
                                                           "em", "span", "font", "mark", "strong"};
    for (const std::string_view e : inline_elements) {
        if (element == e) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Three bytes for each full group of four, plus room for a partial one, so the vector does not
    // grow while decoding.
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int count = 0;
    bool padded = false;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            continue;
        }
        if (c == '=') {
            // Padding is only noted, not counted; white space or more "=" may follow, any other
            // character makes the text invalid.
            padded = true;
            continue;
        }
        if (padded) {
            return std::nullopt;
        }
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            v = 62;
        } else if (c == '/' || c == '_') {
            v = 63;
        } else {
            return std::nullopt;
        }
        // Four characters of six bits fill 24 bits, which are written as three bytes from the top;
        // the casts keep the low eight bits of each shift.
        group = group << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // One leftover character holds six bits, too few for a byte. Empty text has none left over and
    // gives an empty vector, not a failure.
    if (count == 1) {
        return std::nullopt;
    }
    if (count == 2) {
        // Two characters hold 12 bits, of which the lowest four are dropped: "TQ" gives 19 << 6 |
        // 16 = 1232, and 1232 >> 4 is 77, the letter M. Three characters hold 18 bits, of which
        // the lowest two are dropped.
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

} // namespace rte_html::import
