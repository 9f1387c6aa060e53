// The CSS filter of the sanitiser: one scan that removes what can load or run something
// (imports, fonts, behaviours, expressions, image functions, any function it does not know) and
// lets `url()` through only for background and list images, rewritten to their normalised form.

#include <algorithm>
#include <array>
#include <html_view/sanitize.hpp>
#include <initializer_list>
#include <ostrel_core/text.hpp>

namespace html_view::sanitize {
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

bool is_css_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// CSS newlines are LF, CR, CRLF and FF: the length of the one at `i`, or 0.
std::size_t newline_length(std::string_view s, std::size_t i) {
    if (i >= s.size()) {
        return 0;
    }
    if (s[i] == '\r') {
        return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    }
    return s[i] == '\n' || s[i] == '\f' ? 1 : 0;
}

std::string css_unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        ++i;
        if (i == s.size()) {
            break;
        }
        if (hex_value(s[i]) >= 0) {
            std::uint32_t code = 0;
            std::size_t digits = 0;
            while (digits < 6 && i < s.size() && hex_value(s[i]) >= 0) {
                code = code * 16 + static_cast<std::uint32_t>(hex_value(s[i]));
                ++i;
                ++digits;
            }
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                code = 0xFFFD;
            }
            ostrel_core::text::append_utf8(out, static_cast<char32_t>(code));
            if (i < s.size() && is_css_space(s[i])) {
                i += newline_length(s, i) == 2 ? 2 : 1;
            }
        } else if (const auto newline = newline_length(s, i); newline > 0) {
            i += newline;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// CSS Syntax's tokenising of comments, strings and escapes, done once before any rule is judged.
// Comments go; each string is written again with every character that could end a string, a
// declaration, a block, a group or a comment for a reader that does not know strings (litehtml
// finds braces and comments by plain search) as a hex escape; an escape outside strings that
// stands for such a character is written as a hex escape too.
struct TokenisedCss {
    std::string text;
    // `text` with every string emptied: what the hazard check reads.
    std::string outside;
};

bool is_hex_digit(char c) {
    return hex_value(c) >= 0;
}

// Characters a string or an escape never holds as they are.
bool needs_escape(char32_t c) {
    switch (c) {
    case '{':
    case '}':
    case '(':
    case ')':
    case ';':
    case ':':
    case '/':
    case '*':
    case '\\':
    case '"':
    case '\'':
    case '<':
    case '>':
    case '@':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[8];
    std::size_t n = 0;
    do {
        buffer[n++] = digits[c % 16];
        c /= 16;
    } while (c > 0);
    out += '\\';
    while (n > 0) {
        out += buffer[--n];
    }
    out += ' ';
}

// The code point of the hex escape whose digits start at `i`; `i` ends after the digits and
// the one white space that may close them.
char32_t read_hex_escape(std::string_view s, std::size_t& i) {
    std::uint32_t code = 0;
    for (std::size_t digits = 0; digits < 6 && i < s.size() && is_hex_digit(s[i]); ++digits) {
        code = code * 16 + static_cast<std::uint32_t>(hex_value(s[i++]));
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (i < s.size() && is_css_space(s[i])) {
        i += newline_length(s, i) == 2 ? 2 : 1;
    }
    return static_cast<char32_t>(code);
}

void append_string_char(std::string& out, char32_t c) {
    if (needs_escape(c)) {
        append_hex_escape(out, c);
    } else {
        ostrel_core::text::append_utf8(out, c);
    }
}

TokenisedCss tokenise_css(std::string_view s) {
    TokenisedCss t;
    t.text.reserve(s.size());
    t.outside.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const auto close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? s.size() : close + 2;
        } else if (c == '"' || c == '\'') {
            // A newline not escaped ends the string before itself (a bad string), and so does
            // the end of the text.
            t.text += c;
            t.outside += c;
            ++i;
            while (i < s.size() && s[i] != c && newline_length(s, i) == 0) {
                if (s[i] != '\\') {
                    // Bytes of other characters pass whole; only ASCII is ever escaped.
                    const auto b = static_cast<unsigned char>(s[i++]);
                    if (b < 0x80) {
                        append_string_char(t.text, b);
                    } else {
                        t.text += static_cast<char>(b);
                    }
                    continue;
                }
                ++i;
                if (i == s.size()) {
                    break;
                }
                if (const auto newline = newline_length(s, i); newline > 0) {
                    i += newline; // an escaped newline continues the string
                } else if (is_hex_digit(s[i])) {
                    append_string_char(t.text, read_hex_escape(s, i));
                } else if (static_cast<unsigned char>(s[i]) < 0x80) {
                    append_string_char(t.text, static_cast<unsigned char>(s[i++]));
                } else {
                    t.text += s[i++];
                }
            }
            // A bad string stays open as it was written: the engine reads on to the next quote,
            // which only hides declarations from it.
            if (i < s.size() && s[i] == c) {
                t.text += c;
                t.outside += c;
                ++i;
            }
        } else if (c == '\\' && i + 1 < s.size() && newline_length(s, i + 1) == 0 &&
                   !is_hex_digit(s[i + 1]) && static_cast<unsigned char>(s[i + 1]) < 0x80 &&
                   needs_escape(static_cast<unsigned char>(s[i + 1]))) {
            append_hex_escape(t.text, static_cast<unsigned char>(s[i + 1]));
            append_hex_escape(t.outside, static_cast<unsigned char>(s[i + 1]));
            i += 2;
        } else {
            t.text += c;
            t.outside += c;
            ++i;
        }
    }
    return t;
}

std::size_t hazard_count(std::string_view text) {
    static constexpr std::array<std::string_view, 9> hazards = {
        "url(",         "@import",    "@font-face", "expression(", "behavior",
        "-moz-binding", "image-set(", "@namespace", "src("};
    const std::string lowered = ostrel_core::text::ascii_lower(text);
    std::size_t count = 0;
    for (auto hazard : hazards) {
        for (auto at = lowered.find(hazard); at != std::string::npos;
             at = lowered.find(hazard, at + hazard.size())) {
            ++count;
        }
    }
    return count;
}

bool is_ident_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c >= 0x80;
}

// Position after the string that starts at `i` (a quote): up to and including the matching
// quote, a backslash keeping the next character (or newline) inside, a newline ending it before
// itself.
std::size_t skip_string(std::string_view s, std::size_t i) {
    const char quote = s[i++];
    while (i < s.size()) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const auto newline = newline_length(s, i + 1);
            i += 1 + (newline > 0 ? newline : 1);
        } else if (newline_length(s, i) > 0) {
            return i;
        } else if (s[i++] == quote) {
            return i;
        }
    }
    return s.size();
}

// Position after the ")" that matches the "(" at `i`, strings and nested groups skipped; the
// end of the text when unmatched.
std::size_t skip_group(std::string_view s, std::size_t i) {
    std::size_t depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skip_string(s, i);
            continue;
        }
        ++i;
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return s.size();
}

// End of an at-rule without a block, or of a declaration whose value is dropped: after the next
// ";", or before the next "{" or "}"; strings and parenthesised groups skipped.
std::size_t skip_statement(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skip_string(s, i);
        } else if (c == '(') {
            i = skip_group(s, i);
        } else if (c == ';') {
            return i + 1;
        } else if (c == '{' || c == '}') {
            return i;
        } else {
            ++i;
        }
    }
    return s.size();
}

// End of an at-rule with its block: after the first ";" outside braces or the "}" that closes
// the block.
std::size_t skip_at_rule_with_block(std::string_view s, std::size_t i) {
    std::size_t depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skip_string(s, i);
            continue;
        }
        if (c == '(') {
            i = skip_group(s, i);
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) {
                return i;
            }
            if (--depth == 0) {
                return i + 1;
            }
        } else if (c == ';' && depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

bool allows_url(std::string_view property) {
    static constexpr std::array<std::string_view, 6> properties = {
        "background",       "list-style",       "border-image",
        "background-image", "list-style-image", "border-image-source"};
    return std::find(properties.begin(), properties.end(), property) != properties.end();
}

bool is_blocked_function(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names = {
        "src", "paint", "element", "image-set", "expression", "-moz-element", "-webkit-image-set"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string rewrite_css_url(SanitizeSink& sink, std::string_view argument) {
    auto value = ostrel_core::text::trim(argument);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    const ImageSource source = classify_image_source(css_unescape(value));
    std::string url;
    switch (source.kind) {
    case ImageSource::Kind::Inline:
        sink.inline_images.insert(source.text);
        url = source.text;
        break;
    case ImageSource::Kind::Remote:
        sink.remote_images.insert(source.text);
        url = source.text;
        break;
    case ImageSource::Kind::Data:
        if (!sink.accept_data_image(source.text)) {
            return "none";
        }
        url = source.text;
        break;
    case ImageSource::Kind::Refused:
        ++sink.blocked;
        return "none";
    }
    std::string out = "url(\"";
    for (char c : url) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c != '\r' && c != '\n' && c != '\f') {
            out += c;
        }
    }
    out += "\")";
    return out;
}

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Functions a declaration value may hold besides url() and the blocked ones: litehtml reads a
// URL out of the parentheses of any other in an image property.
bool is_value_function(std::string_view name) {
    return among(name, {"rgb", "rgba", "hsl", "hsla"});
}

bool is_pseudo_class_function(std::string_view name) {
    return among(name, {"not", "is", "where", "has", "nth-child", "nth-last-child", "nth-of-type",
                        "nth-last-of-type", "lang", "dir"});
}

// A pseudo-class argument that holds nothing of a URL or a declaration, should litehtml read
// the selector as declarations after all.
bool is_plain_argument(std::string_view group) {
    return group.find_first_of(":/\\") == std::string_view::npos;
}

// At-rules whose block holds rules rather than declarations.
bool holds_rules(std::string_view at_rule) {
    return among(at_rule, {"media", "supports", "document", "-moz-document", "layer", "container"});
}

bool is_table_display(std::string_view value) {
    return among(value, {"table", "inline-table", "table-row-group", "table-header-group",
                         "table-footer-group", "table-row", "table-cell", "table-column-group",
                         "table-column", "table-caption"});
}

// A font size of a bare zero (`font-size: 0`, `font: 0/0 a`): the word s[begin, end).
bool is_font_size_zero(std::string_view s, std::size_t begin, std::size_t end,
                       std::string_view property) {
    if (property != "font-size" && property != "font")
        return false;
    const std::string_view word = s.substr(begin, end - begin);
    if (word.find_first_not_of('0') != std::string_view::npos)
        return false;
    const char before = begin > 0 ? s[begin - 1] : ' ';
    const char after = end < s.size() ? s[end] : ' ';
    // Not part of a number (0.5, 1.0, 0%) nor, in the shorthand, the line height after "/".
    return before != '.' && after != '.' && after != '%' && before != '/';
}

} // namespace

FilteredCss filter_css(SanitizeSink& sink, std::string_view css, CssSource source) {
    const TokenisedCss tokens = tokenise_css(css);
    if (tokens.outside.find('\\') != std::string::npos &&
        hazard_count(css_unescape(tokens.outside)) != hazard_count(tokens.outside)) {
        ++sink.blocked;
        return {};
    }
    const std::string& text = tokens.text;
    const std::string_view s = text;
    FilteredCss result;
    std::string& out = result.text;
    out.reserve(s.size());
    std::string property;
    // Per open "{": whether it holds declarations (else rules).
    std::vector<bool> blocks;
    // The at-rule whose prelude is being read.
    std::string at_rule;
    // Where the declaration or rule being read begins in `out`.
    std::size_t start = 0;
    bool table_display = false;
    // litehtml reads a style attribute as one list of declarations, braces or not.
    const auto in_declarations = [&] {
        return source == CssSource::StyleAttribute || (!blocks.empty() && blocks.back());
    };
    // Ends the declaration read so far; `out` ends with it.
    const auto end_declaration = [&] {
        if (table_display) {
            if (source == CssSource::StyleSheet) {
                out.resize(start);
            } else {
                result.table_displays.emplace_back(start, out.size());
            }
        }
        table_display = false;
        property.clear();
        start = out.size();
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\'') {
            const auto end = skip_string(s, i);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == ';') {
            out += s[i++];
            end_declaration();
            at_rule.clear();
        } else if (c == '{') {
            end_declaration();
            blocks.push_back(at_rule.empty() ? true : !holds_rules(at_rule));
            at_rule.clear();
            out += s[i++];
            start = out.size();
        } else if (c == '}') {
            end_declaration();
            if (!blocks.empty()) {
                blocks.pop_back();
            }
            at_rule.clear();
            out += s[i++];
            start = out.size();
        } else if (c == '(' && in_declarations()) {
            // A bare group: litehtml would read a URL out of it as well.
            ++sink.blocked;
            out.resize(start);
            i = skip_statement(s, i);
            table_display = false;
            property.clear();
        } else if (c == '@' && i + 1 < s.size() &&
                   is_ident_start(static_cast<unsigned char>(s[i + 1]))) {
            std::size_t end = i + 1;
            while (end < s.size() && is_ident_start(static_cast<unsigned char>(s[end]))) {
                ++end;
            }
            const std::string name = ostrel_core::text::ascii_lower(s.substr(i + 1, end - i - 1));
            if (name == "charset" || name == "namespace") {
                i = skip_statement(s, end);
            } else if (name == "import") {
                ++sink.blocked;
                i = skip_statement(s, end);
            } else if (name == "font-face") {
                ++sink.blocked;
                i = skip_at_rule_with_block(s, end);
            } else {
                out.append(s.substr(i, end - i));
                at_rule = name;
                i = end;
            }
        } else if (is_ident_start(c)) {
            std::size_t end = i;
            while (end < s.size() && is_ident_start(static_cast<unsigned char>(s[end]))) {
                ++end;
            }
            const std::string_view word = s.substr(i, end - i);
            const std::string lowered = ostrel_core::text::ascii_lower(word);
            if (end < s.size() && s[end] == '(') {
                if (lowered == "url" || is_blocked_function(lowered)) {
                    const auto call_end = skip_group(s, end);
                    if (lowered == "url" && allows_url(property)) {
                        const auto inner_end =
                            call_end > end + 1 && s[call_end - 1] == ')' ? call_end - 1 : call_end;
                        out += rewrite_css_url(sink, s.substr(end + 1, inner_end - end - 1));
                    } else {
                        ++sink.blocked;
                        out += "none";
                    }
                    i = call_end;
                } else if (in_declarations() && is_value_function(lowered)) {
                    out.append(s.substr(i, end + 1 - i));
                    i = end + 1;
                } else if (!in_declarations() && i > 0 && s[i - 1] == ':' &&
                           is_pseudo_class_function(lowered) &&
                           is_plain_argument(s.substr(end, skip_group(s, end) - end))) {
                    const auto call_end = skip_group(s, end);
                    out.append(s.substr(i, call_end - i));
                    i = call_end;
                } else if (in_declarations()) {
                    ++sink.blocked;
                    out.resize(start);
                    i = skip_statement(s, end);
                    table_display = false;
                    property.clear();
                } else {
                    // The whole rule goes, selectors and block.
                    ++sink.blocked;
                    out.resize(start);
                    i = skip_at_rule_with_block(s, end);
                    at_rule.clear();
                }
                continue;
            }
            std::size_t after = end;
            while (after < s.size() && is_css_space(s[after])) {
                ++after;
            }
            if (property.empty() && after < s.size() && s[after] == ':') {
                if (lowered == "behavior" || lowered == "-moz-binding") {
                    ++sink.blocked;
                    out += "x-removed";
                    property = "x-removed";
                } else {
                    out.append(word);
                    property = lowered;
                }
            } else if (lowered == "fixed" && property == "position") {
                out += "absolute";
            } else if (in_declarations() && is_font_size_zero(s, i, end, property)) {
                // litehtml reads a font size without a unit as the parent's.
                out.append(word);
                out += "px";
            } else {
                if (property == "display" && in_declarations() && is_table_display(lowered)) {
                    table_display = true;
                    result.display = lowered;
                }
                out.append(word);
            }
            i = end;
        } else {
            out += s[i++];
        }
    }
    end_declaration();
    return result;
}

} // namespace html_view::sanitize
