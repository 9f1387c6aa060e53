#include <algorithm>
#include <array>
#include <charconv>
#include <html_view/links.hpp>
#include <html_view/sanitize.hpp>
#include <html_view/url_text.hpp>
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
        static constexpr std::array<std::string_view, 6> types = {
            "data:image/png", "data:image/jpeg", "data:image/jpg",
            "data:image/gif", "data:image/webp", "data:image/bmp"};
        for (auto type : types) {
            if (lowered.starts_with(type) && lowered.size() > type.size() &&
                (lowered[type.size()] == ',' || lowered[type.size()] == ';') &&
                lowered.find(";base64,") != std::string::npos) {
                return {ImageSource::Kind::Data, cleaned};
            }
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
    const std::string header = ostrel_core::text::ascii_lower(url.substr(5, comma - 5));
    if (header.size() <= 6 || !header.starts_with("image/") || !header.ends_with(";base64")) {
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

void SanitizeSink::characters(std::string_view text) {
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
        const std::string filtered = filter_css(*this, css);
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
    const bool is_void = among(tag.name, void_elements);
    const bool optional_end = among(tag.name, optional_end_elements);
    if (!is_void && !optional_end && open.size() >= max_written_open) {
        positions_[tag.name].push_back(open.size());
        open.push_back({tag.name, false});
        return;
    }
    const auto attributes = write_attributes(tag);
    if (!attributes) {
        return;
    }
    out += '<';
    out += tag.name;
    out += *attributes;
    out += '>';
    if (!is_void && !optional_end) {
        positions_[tag.name].push_back(open.size());
        open.push_back({tag.name, true});
    }
}

void SanitizeSink::end_allowed(std::string_view name) {
    if (among(name, void_elements)) {
        if (name == "br") {
            out += "<br>";
        }
        return;
    }
    if (among(name, optional_end_elements)) {
        out += "</";
        out += name;
        out += '>';
        return;
    }
    const auto it = positions_.find(std::string(name));
    if (it == positions_.end() || it->second.empty()) {
        return;
    }
    pop_to(it->second.back());
}

void SanitizeSink::pop_to(std::size_t index) {
    while (open.size() > index) {
        const OpenElement& top = open.back();
        if (top.written) {
            out += "</";
            out += top.name;
            out += '>';
        }
        positions_[top.name].pop_back();
        open.pop_back();
    }
}

std::optional<std::string> SanitizeSink::write_attributes(const html_tokens::StartTag& tag) {
    std::string text;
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
            const std::string filtered = filter_css(*this, attribute.value);
            if (!is_blank(filtered)) {
                append_attribute(text, "style", filtered);
            }
        } else if (among(name, allowed_attributes)) {
            append_attribute(text, name, attribute.value);
        } else if (name.size() > 1 && name.starts_with("on")) {
            ++blocked;
        }
    }
    return text;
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
    return result;
}

SanitizedHtml sanitize_html(std::string_view html, const Availability& is_available,
                            DataImageUsage usage) {
    SanitizeSink sink(html.size(), is_available, usage);
    html_tokens::tokenize(html, sink);
    return std::move(sink).finish();
}

} // namespace html_view::sanitize
