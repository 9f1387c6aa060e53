#include <algorithm>
#include <array>
#include <charconv>
#include <html_view/links.hpp>
#include <html_view/sanitize.hpp>
#include <html_view/url_text.hpp>
#include <initializer_list>
#include <ostrel_core/text.hpp>
#include <web_url/url.hpp>

namespace html_view::sanitize {
namespace {

using html_tokens::TextState;

template <std::size_t N>
bool among(std::string_view name, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr std::array<std::string_view, 76> allowed_elements = {
    "html",    "body",  "a",        "abbr",       "address", "article", "aside",   "b",
    "bdi",     "bdo",   "big",      "blockquote", "br",      "caption", "center",  "cite",
    "code",    "col",   "colgroup", "dd",         "del",     "details", "dfn",     "div",
    "dl",      "dt",    "em",       "figcaption", "figure",  "font",    "footer",  "h1",
    "h2",      "h3",    "h4",       "h5",         "h6",      "header",  "hr",      "i",
    "img",     "ins",   "kbd",      "li",         "main",    "mark",    "nav",     "ol",
    "p",       "pre",   "q",        "rp",         "rt",      "ruby",    "s",       "samp",
    "section", "small", "span",     "strike",     "strong",  "sub",     "summary", "sup",
    "table",   "tbody", "td",       "tfoot",      "th",      "thead",   "tr",      "tt",
    "u",       "ul",    "var",      "wbr"};

constexpr std::array<std::string_view, 5> void_elements = {"br", "hr", "col", "img", "wbr"};

constexpr std::array<std::string_view, 16> optional_end_elements = {
    "p",     "li",    "dd",       "dt",      "td", "th", "tr",   "tbody",
    "thead", "tfoot", "colgroup", "caption", "rp", "rt", "html", "body"};

constexpr std::array<std::string_view, 4> table_groups = {"tbody", "thead", "tfoot", "colgroup"};

// Elements whose start tag closes an open p.
constexpr std::array<std::string_view, 30> paragraph_closers = {
    "address",    "article", "aside",  "blockquote", "center", "details", "div", "dl",
    "figcaption", "figure",  "footer", "header",     "main",   "nav",     "ol",  "p",
    "section",    "summary", "ul",     "h1",         "h2",     "h3",      "h4",  "h5",
    "h6",         "pre",     "li",     "dd",         "dt",     "hr"};

// Elements that end an li, dd or dt search (the parser's special elements but address, div, p).
constexpr std::array<std::string_view, 37> special_elements = {
    "article", "aside",   "blockquote", "caption", "center", "colgroup", "dd",    "details",
    "dl",      "dt",      "figcaption", "figure",  "footer", "h1",       "h2",    "h3",
    "h4",      "h5",      "h6",         "header",  "li",     "main",     "nav",   "ol",
    "pre",     "section", "summary",    "table",   "tbody",  "td",       "tfoot", "th",
    "thead",   "tr",      "ul",         "html",    "body"};

// Elements closed by the parser's "generate implied end tags".
constexpr std::array<std::string_view, 6> implied_end_elements = {"rt", "rp", "p",
                                                                  "li", "dd", "dt"};

constexpr std::array<std::string_view, 22> dropped_with_content = {
    "script",   "iframe",   "object",   "applet",   "select",   "canvas",   "dialog",  "title",
    "audio",    "video",    "math",     "svg",      "xmp",      "map",      "noembed", "noscript",
    "template", "textarea", "frameset", "noframes", "datalist", "plaintext"};

constexpr std::array<std::string_view, 10> dropped_without_content = {
    "meta", "link", "base", "area", "embed", "frame", "input", "track", "param", "source"};

constexpr std::array<std::string_view, 46> allowed_attributes = {
    "class",   "id",          "dir",         "lang",    "title",  "align",   "valign",  "bgcolor",
    "border",  "cellpadding", "cellspacing", "width",   "height", "color",   "face",    "size",
    "colspan", "rowspan",     "nowrap",      "hspace",  "vspace", "start",   "type",    "value",
    "span",    "alt",         "text",        "link",    "vlink",  "alink",   "role",    "summary",
    "rules",   "frame",       "char",        "charoff", "clear",  "noshade", "compact", "reversed",
    "cite",    "datetime",    "abbr",        "headers", "scope",  "open"};

TextState raw_text_state(std::string_view name) {
    if (name == "title" || name == "textarea") {
        return TextState::Rcdata;
    }
    if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
        name == "noframes" || name == "noscript") {
        return TextState::Rawtext;
    }
    if (name == "script") {
        return TextState::ScriptData;
    }
    if (name == "plaintext") {
        return TextState::Plaintext;
    }
    return TextState::Data;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool is_blank(std::string_view s) {
    return ostrel_core::text::trim(s).empty();
}

std::string remove_white_space(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = ostrel_core::text::next_char(s, i);
        if (!ostrel_core::text::is_white_space(c)) {
            ostrel_core::text::append_utf8(out, c);
        }
    }
    return out;
}

// "1", "0.5px ", " 1 px" (every trailing "px" goes) and smaller numbers.
bool is_tiny_dimension(std::string_view value) {
    auto v = ostrel_core::text::trim(value);
    while (v.ends_with("px")) {
        v.remove_suffix(2);
    }
    v = ostrel_core::text::trim(v);
    if (v.empty()) {
        return false;
    }
    double number = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    return ec == std::errc() && end == v.data() + v.size() && number <= 1.0;
}

bool is_hiding_style(std::string_view style) {
    const std::string compact = ostrel_core::text::ascii_lower(remove_white_space(style));
    std::string_view rest = compact;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view declaration = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const auto colon = declaration.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        const auto property = declaration.substr(0, colon);
        auto value = declaration.substr(colon + 1);
        while (value.ends_with("!important")) {
            value.remove_suffix(10);
        }
        if ((property == "display" && value == "none") ||
            (property == "visibility" && value == "hidden") ||
            (property == "opacity" && (value == "0" || value == "0.0")) ||
            ((property == "width" || property == "height" || property == "max-width" ||
              property == "max-height") &&
             (value == "0" || value == "0px" || value == "1px"))) {
            return true;
        }
    }
    return false;
}

const html_tokens::Attribute* find_attribute(const html_tokens::StartTag& tag,
                                             std::string_view name) {
    for (const auto& a : tag.attributes) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    escape_html(out, value, true);
    out += '"';
}

// HTML's rules for parsing non-negative integers: leading white space, an optional sign, the
// digits up to the first other character; numbers past `limit` read as `limit`.
std::optional<std::uint32_t> non_negative_integer(std::string_view value, std::uint32_t limit) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' ||
                                value[i] == '\f' || value[i] == '\r')) {
        ++i;
    }
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    if (i == value.size() || value[i] < '0' || value[i] > '9') {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = std::min<std::uint64_t>(n * 10 + std::uint64_t(value[i] - '0'),
                                    std::uint64_t(limit) + 1);
    }
    if (negative && n != 0) {
        return std::nullopt;
    }
    return std::uint32_t(std::min<std::uint64_t>(n, limit));
}

// A cell's span as browsers read it: at least one column (a row span of 0 reaches the end of
// its row group), at most the table model's limit.
std::string table_span(std::string_view name, std::string_view value) {
    const bool columns = name == "colspan";
    const auto n = non_negative_integer(value, columns ? max_colspan : max_rowspan);
    if (!n || (columns && *n == 0)) {
        return "1";
    }
    return std::to_string(*n);
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Standard Base64 without padding (the caller has removed it).
std::optional<std::string> decode_base64(std::string_view s) {
    if (s.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(s.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : s) {
        const int v = base64_value(c);
        if (v < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

// A lower-cased "data:" URL whose header names a picture type that the picture code draws,
// with token-only parameters and Base64: the header reaches CSS text, so it holds nothing that
// could end a string or a url().
bool is_picture_data_url(std::string_view lowered) {
    const auto comma = lowered.find(',');
    if (!lowered.starts_with("data:") || comma == std::string_view::npos) {
        return false;
    }
    std::string_view header = lowered.substr(5, comma - 5);
    if (!header.ends_with(";base64")) {
        return false;
    }
    header.remove_suffix(7);
    const auto semicolon = header.find(';');
    static constexpr std::array<std::string_view, 6> types = {
        "image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/bmp"};
    if (!among(header.substr(0, semicolon), types)) {
        return false;
    }
    if (semicolon == std::string_view::npos) {
        return true;
    }
    for (const char c : header.substr(semicolon)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ';' || c == '=' ||
              c == '-' || c == '.' || c == '_' || c == '+')) {
            return false;
        }
    }
    return true;
}

SanitizeSink::TableRole role_of_display(std::string_view display) {
    using Role = SanitizeSink::TableRole;
    if (display == "table" || display == "inline-table") {
        return Role::Table;
    }
    if (display == "table-row") {
        return Role::Row;
    }
    if (display == "table-cell" || display == "table-caption") {
        return Role::Cell;
    }
    return Role::Group;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

void escape_html(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\0':
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
}

ImageSource classify_image_source(std::string_view source) {
    const std::string cleaned = detail::clean_url_text(source);
    const std::string lowered = ostrel_core::text::ascii_lower(cleaned);
    if (lowered.starts_with("data:")) {
        if (is_picture_data_url(lowered)) {
            return {ImageSource::Kind::Data, cleaned};
        }
        return {};
    }
    auto url = web_url::parse(cleaned);
    if (!url) {
        return {};
    }
    if (url->scheme == "cid" && !url->path_text().empty()) {
        return {ImageSource::Kind::Inline, url->href()};
    }
    if ((url->scheme == "http" || url->scheme == "https") && url->host &&
        !url->host->serialize().empty()) {
        if (!url->set_scheme("https")) {
            return {};
        }
        url->username.clear();
        url->password.clear();
        return {ImageSource::Kind::Remote, url->href()};
    }
    return {};
}

std::optional<DecodedImage> decode_data_url(std::string_view url) {
    if (url.size() < 5 || !ostrel_core::text::ascii_iequals(url.substr(0, 5), "data:")) {
        return std::nullopt;
    }
    const auto comma = url.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    if (!is_picture_data_url(ostrel_core::text::ascii_lower(url.substr(0, comma + 1)))) {
        return std::nullopt;
    }
    std::string payload;
    payload.reserve(url.size() - comma);
    for (char c : url.substr(comma + 1)) {
        if (!is_ascii_space(c) && c != '%') {
            payload += c;
        }
    }
    while (payload.ends_with('=')) {
        payload.pop_back();
    }
    auto bytes = decode_base64(payload);
    if (!bytes) {
        return std::nullopt;
    }
    auto probe = probe_image(*bytes, max_data_url_payload);
    if (!probe) {
        return std::nullopt;
    }
    return DecodedImage{std::move(*bytes), *probe};
}

SanitizeSink::SanitizeSink(std::size_t input_size, Availability available, DataImageUsage spent)
    : is_available(std::move(available)), usage(spent) {
    if (!is_available) {
        // Without a predicate nothing is at hand yet.
        is_available = [](std::string_view) { return false; };
    }
    out.reserve(input_size);
}

bool SanitizeSink::accept_data_image(const std::string& url) {
    if (const auto it = data_verdicts.find(url); it != data_verdicts.end()) {
        return it->second;
    }
    bool verdict = false;
    if (const auto decoded = decode_data_url(url)) {
        const auto& p = decoded->probe;
        const DataImageUsage next{
            .count = saturating_add(usage.count, 1),
            .pixels = saturating_add(usage.pixels, std::uint64_t{p.width} * p.height),
            .bytes = saturating_add(usage.bytes, p.decoded_bytes)};
        if (next.bytes <= max_data_image_bytes && next.count <= max_data_images &&
            next.pixels <= max_data_image_pixels) {
            usage = next;
            verdict = true;
        } else {
            ++refused_data_images;
        }
    }
    data_verdicts.emplace(url, verdict);
    return verdict;
}

namespace {

// Public identifiers (by prefix, compared without case) of the doctypes that put a browser in
// quirks mode.
constexpr std::array<std::string_view, 55> quirks_public_prefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

bool is_html_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

bool is_standards_doctype(const html_tokens::Doctype& doctype) {
    if (doctype.force_quirks || ostrel_core::text::ascii_lower(doctype.name) != "html") {
        return false;
    }
    const std::string public_id =
        doctype.public_id ? ostrel_core::text::ascii_lower(*doctype.public_id) : std::string();
    const std::string system_id =
        doctype.system_id ? ostrel_core::text::ascii_lower(*doctype.system_id) : std::string();
    if (public_id == "-//w3o//dtd w3 html strict 3.0//en//" ||
        public_id == "-/w3c/dtd html 4.0 transitional/en" || public_id == "html" ||
        system_id == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") {
        return false;
    }
    if (std::any_of(
            quirks_public_prefixes.begin(), quirks_public_prefixes.end(),
            [&public_id](std::string_view prefix) { return public_id.starts_with(prefix); })) {
        return false;
    }
    // HTML 4.01 Frameset and Transitional without a system identifier are quirks; with one,
    // limited quirks, which has none of the quirks-mode rules.
    return doctype.system_id || !(public_id.starts_with("-//w3c//dtd html 4.01 frameset//") ||
                                  public_id.starts_with("-//w3c//dtd html 4.01 transitional//"));
}

bool is_limited_quirks_doctype(const html_tokens::Doctype& doctype) {
    if (!is_standards_doctype(doctype) || !doctype.public_id)
        return false;
    const std::string public_id = ostrel_core::text::ascii_lower(*doctype.public_id);
    return public_id.starts_with("-//w3c//dtd xhtml 1.0 frameset//") ||
           public_id.starts_with("-//w3c//dtd xhtml 1.0 transitional//") ||
           public_id.starts_with("-//w3c//dtd html 4.01 frameset//") ||
           public_id.starts_with("-//w3c//dtd html 4.01 transitional//");
}

void SanitizeSink::doctype(const html_tokens::Doctype& doctype) {
    if (!seen_content) {
        standards_mode = is_standards_doctype(doctype);
        limited_quirks = is_limited_quirks_doctype(doctype);
        seen_content = true;
    }
}

void SanitizeSink::characters(std::string_view text) {
    if (!seen_content) {
        seen_content = !std::all_of(text.begin(), text.end(), is_html_white_space);
    }
    if (skip) {
        return;
    }
    if (style_text) {
        style_text->append(text);
        return;
    }
    escape_html(out, text, false);
}

TextState SanitizeSink::start_tag(const html_tokens::StartTag& tag) {
    seen_content = true;
    const std::string& name = tag.name;
    if (skip) {
        if (name == *skip && !tag.self_closing) {
            ++skip_depth;
        }
        return raw_text_state(name);
    }
    if (name == "style") {
        style_text.emplace();
        return TextState::Rawtext;
    }
    if (among(name, dropped_with_content)) {
        ++blocked;
        const TextState state = raw_text_state(name);
        if (!(tag.self_closing && state == TextState::Data)) {
            skip = name;
            skip_depth = 1;
        }
        return state;
    }
    if (among(name, dropped_without_content)) {
        ++blocked;
        return TextState::Data;
    }
    if (!among(name, allowed_elements)) {
        if (name == "form" || name == "button") {
            ++blocked;
        }
        return TextState::Data;
    }
    start_allowed(tag);
    return TextState::Data;
}

void SanitizeSink::end_tag(std::string_view name) {
    seen_content = true;
    if (skip) {
        if (name == *skip && --skip_depth == 0) {
            skip.reset();
        }
        return;
    }
    if (name == "style") {
        if (!style_text) {
            return;
        }
        const std::string css = std::move(*style_text);
        style_text.reset();
        const std::string filtered = filter_css(*this, css, CssSource::StyleSheet).text;
        if (!is_blank(filtered)) {
            out += "<style>";
            for (std::size_t i = 0; i < filtered.size(); ++i) {
                if (filtered[i] == '<' && i + 1 < filtered.size() && filtered[i + 1] == '/') {
                    out += "<\\";
                } else {
                    out += filtered[i];
                }
            }
            out += "</style>";
        }
        return;
    }
    if (among(name, allowed_elements)) {
        end_allowed(name);
    }
}

void SanitizeSink::start_allowed(const html_tokens::StartTag& tag) {
    const std::string& name = tag.name;
    if (among(name, void_elements) || name == "html" || name == "body") {
        // Never nested: the parser merges a second html or body into the first.
        if (name == "hr") {
            close_implied(name);
        }
        if (const auto attributes = write_attributes(tag)) {
            out += '<';
            out += name;
            out += attributes->text.substr(0, attributes->style_at);
            if (attributes->style) {
                append_attribute(out, "style", *attributes->style);
            }
            out += attributes->text.substr(attributes->style_at);
            out += '>';
        }
        return;
    }
    close_implied(name);
    if (open.size() >= max_written_open) {
        push({.name = name});
        return;
    }
    auto attributes = write_attributes(tag);
    if (!attributes) {
        return;
    }
    OpenElement element{.name = name, .written = true};
    // An inline table display says what the box is, whatever the element.
    if (!attributes->table_displays.empty()) {
        element.role = role_of_display(attributes->display);
    } else if (name == "table") {
        element.role = TableRole::Table;
    } else if (among(name, table_groups)) {
        element.role = TableRole::Group;
    } else if (name == "tr") {
        element.role = TableRole::Row;
    } else if (name == "td" || name == "th" || name == "caption") {
        element.role = TableRole::Cell;
    }
    const OpenElement* parent = open.empty() ? nullptr : &open.back();
    const std::size_t parent_depth = parent ? parent->table_depth : 0;
    const TableRole parent_role = parent ? parent->role : TableRole::None;
    // A part continues its parent's table where CSS would wrap it in no anonymous table.
    const bool continues = (parent_role == TableRole::Table && element.role != TableRole::Table) ||
                           (parent_role == TableRole::Group &&
                            (element.role == TableRole::Row || element.role == TableRole::Cell)) ||
                           (parent_role == TableRole::Row && element.role == TableRole::Cell);
    element.table_depth = parent_depth;
    if (element.role != TableRole::None && !continues) {
        element.table_depth = parent_depth + 1;
    }
    if (element.table_depth > max_table_nesting) {
        element.as_div = name == "table" || among(name, table_groups) || name == "tr" ||
                         name == "td" || name == "th" || name == "caption";
        element.role = TableRole::None;
        element.table_depth = parent_depth;
        if (attributes->style) {
            std::string& style = *attributes->style;
            for (auto it = attributes->table_displays.rbegin();
                 it != attributes->table_displays.rend(); ++it) {
                style.erase(it->first, it->second - it->first);
            }
            if (is_blank(style)) {
                attributes->style.reset();
            }
        }
    }
    out += '<';
    out += element.as_div ? "div" : name;
    out += attributes->text.substr(0, attributes->style_at);
    if (attributes->style) {
        append_attribute(out, "style", *attributes->style);
    }
    out += attributes->text.substr(attributes->style_at);
    out += '>';
    push(std::move(element));
}

void SanitizeSink::push(OpenElement element) {
    const std::string& name = element.name;
    const OpenElement* below = open.empty() ? nullptr : &open.back();
    const std::size_t here = open.size() + 1;
    const bool scope = name == "table" || name == "td" || name == "th" || name == "caption";
    element.button_scope = scope ? here : below ? below->button_scope : 0;
    element.list_scope = scope || name == "ol" || name == "ul" ? here
                         : below                               ? below->list_scope
                                                               : 0;
    element.table_scope = name == "table" ? here : below ? below->table_scope : 0;
    element.special = among(name, special_elements) ? here : below ? below->special : 0;
    positions_[name].push_back(open.size());
    open.push_back(std::move(element));
}

std::optional<std::size_t> SanitizeSink::find_open(std::string_view name,
                                                   std::size_t boundary) const {
    const auto it = positions_.find(std::string(name));
    if (it == positions_.end() || it->second.empty() || it->second.back() + 1 < boundary) {
        return std::nullopt;
    }
    return it->second.back();
}

void SanitizeSink::close_implied(std::string_view name) {
    if (open.empty()) {
        return;
    }
    const auto topmost = [this](std::initializer_list<std::string_view> names) {
        std::optional<std::size_t> found;
        for (const auto candidate : names) {
            const auto at = find_open(candidate, 0);
            if (at && (!found || *at > *found)) {
                found = at;
            }
        }
        return found;
    };
    if (name == "li") {
        if (const auto at = find_open("li", open.back().special)) {
            pop_to(*at);
        }
    } else if (name == "dd" || name == "dt") {
        const auto special = open.back().special;
        const auto dd = find_open("dd", special);
        const auto dt = find_open("dt", special);
        if (dd || dt) {
            pop_to(std::max(dd.value_or(0), dt.value_or(0)));
        }
    } else if (name == "rt" || name == "rp") {
        if (find_open("ruby", open.back().button_scope)) {
            while (!open.empty() && among(open.back().name, implied_end_elements)) {
                pop_to(open.size() - 1);
            }
        }
        return;
    } else if (name == "tr") {
        if (const auto at = topmost({"tr", "tbody", "thead", "tfoot", "table"})) {
            pop_to(open[*at].name == "tr" ? *at : *at + 1);
        }
        return;
    } else if (name == "td" || name == "th") {
        if (const auto at = topmost({"td", "th", "tr", "tbody", "thead", "tfoot", "table"})) {
            pop_to(open[*at].name == "td" || open[*at].name == "th" ? *at : *at + 1);
        }
        return;
    } else if (name == "tbody" || name == "thead" || name == "tfoot") {
        if (const auto at = topmost({"tbody", "thead", "tfoot", "table"})) {
            pop_to(open[*at].name == "table" ? *at + 1 : *at);
        }
        return;
    } else if (name == "caption" || name == "colgroup") {
        if (const auto at = find_open("table", 0)) {
            pop_to(*at + 1);
        }
        return;
    }
    if (among(name, paragraph_closers) && !open.empty()) {
        if (const auto at = find_open("p", open.back().button_scope)) {
            pop_to(*at);
        }
    }
}

void SanitizeSink::end_allowed(std::string_view name) {
    if (among(name, void_elements)) {
        if (name == "br") {
            out += "<br>";
        }
        return;
    }
    std::optional<std::size_t> at;
    if (among(name, optional_end_elements) && name != "html" && name != "body") {
        if (!open.empty()) {
            const OpenElement& top = open.back();
            const std::size_t boundary =
                name == "li" ? top.list_scope
                : name == "p" || name == "dd" || name == "dt" || name == "rt" || name == "rp"
                    ? top.button_scope
                    : top.table_scope;
            at = find_open(name, boundary);
        }
    } else if (!among(name, optional_end_elements)) {
        at = find_open(name, 0);
        if (!at) {
            return;
        }
    }
    if (!at) {
        // Nothing of that name is open here; the parser makes of it what it always does.
        out += "</";
        out += name;
        out += '>';
        return;
    }
    pop_to(*at);
}

void SanitizeSink::pop_to(std::size_t index) {
    while (open.size() > index) {
        const OpenElement& top = open.back();
        if (top.written) {
            out += "</";
            out += top.as_div ? "div" : top.name;
            out += '>';
        }
        positions_[top.name].pop_back();
        open.pop_back();
    }
}

std::optional<SanitizeSink::Attributes>
SanitizeSink::write_attributes(const html_tokens::StartTag& tag) {
    Attributes result;
    std::string& text = result.text;
    const bool is_img = tag.name == "img";
    const html_tokens::Attribute* src = is_img ? find_attribute(tag, "src") : nullptr;
    if (src) {
        const ImageSource source = classify_image_source(src->value);
        switch (source.kind) {
        case ImageSource::Kind::Remote: {
            const auto* width = find_attribute(tag, "width");
            const auto* height = find_attribute(tag, "height");
            const auto* style = find_attribute(tag, "style");
            if ((width && is_tiny_dimension(width->value)) ||
                (height && is_tiny_dimension(height->value)) ||
                (style && is_hiding_style(style->value))) {
                ++tracking_images;
                return std::nullopt;
            }
            if (!is_available(source.text)) {
                text += " data-ostrel-blocked=\"\"";
            }
            append_attribute(text, "src", source.text);
            remote_images.insert(source.text);
            break;
        }
        case ImageSource::Kind::Inline:
            if (!is_available(source.text)) {
                text += " data-ostrel-blocked=\"\"";
            }
            append_attribute(text, "src", source.text);
            inline_images.insert(source.text);
            break;
        case ImageSource::Kind::Data:
            if (accept_data_image(source.text)) {
                append_attribute(text, "src", source.text);
            } else {
                text += " data-ostrel-blocked=\"\"";
            }
            break;
        case ImageSource::Kind::Refused:
            ++blocked;
            break;
        }
    }
    for (const auto& attribute : tag.attributes) {
        const std::string& name = attribute.name;
        if (&attribute == src) {
            continue;
        }
        if (name == "href" && tag.name == "a") {
            const auto target = links::classify_link(attribute.value);
            switch (target.kind) {
            case links::LinkTarget::Kind::Web:
                append_attribute(text, "href", target.text);
                break;
            case links::LinkTarget::Kind::Mailto:
                append_attribute(text, "href", "mailto:" + target.text);
                break;
            case links::LinkTarget::Kind::Refused:
                ++blocked;
                break;
            }
        } else if (name == "background") {
            const ImageSource source = classify_image_source(attribute.value);
            switch (source.kind) {
            case ImageSource::Kind::Remote:
                append_attribute(text, "background", source.text);
                remote_images.insert(source.text);
                break;
            case ImageSource::Kind::Inline:
                append_attribute(text, "background", source.text);
                inline_images.insert(source.text);
                break;
            case ImageSource::Kind::Data:
                if (accept_data_image(source.text)) {
                    append_attribute(text, "background", source.text);
                }
                break;
            case ImageSource::Kind::Refused:
                ++blocked;
                break;
            }
        } else if (name == "style") {
            FilteredCss filtered = filter_css(*this, attribute.value, CssSource::StyleAttribute);
            if (!is_blank(filtered.text) && !result.style) {
                result.style = std::move(filtered.text);
                result.style_at = text.size();
                result.table_displays = std::move(filtered.table_displays);
                result.display = std::move(filtered.display);
            }
        } else if (name == "colspan" || name == "rowspan") {
            append_attribute(text, name, table_span(name, attribute.value));
        } else if (among(name, allowed_attributes)) {
            append_attribute(text, name, attribute.value);
        } else if (name.size() > 1 && name.starts_with("on")) {
            ++blocked;
        }
    }
    return result;
}

SanitizedHtml SanitizeSink::finish() && {
    pop_to(0);
    SanitizedHtml result;
    result.html = std::move(out);
    result.remote_images.assign(remote_images.begin(), remote_images.end());
    result.inline_images.assign(inline_images.begin(), inline_images.end());
    result.tracking_images = tracking_images;
    result.blocked = blocked;
    result.refused_data_images = refused_data_images;
    result.standards_mode = standards_mode;
    result.limited_quirks = limited_quirks;
    return result;
}

SanitizedHtml sanitize_html(std::string_view html, const Availability& is_available,
                            DataImageUsage usage) {
    SanitizeSink sink(html.size(), is_available, usage);
    html_tokens::tokenize(html, sink);
    return std::move(sink).finish();
}

} // namespace html_view::sanitize
