#include <algorithm>
#include <array>
#include <cstring>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/rtf.hpp>

namespace ostrel_mailfile::rtf {

namespace text = ostrel_core::text;

namespace {

// The dictionary's preset text.
constexpr std::string_view preset =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

static_assert(preset.size() == 207);

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool is_html_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

std::optional<char32_t> numeric_reference(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    std::string_view digits = name.substr(1);
    int base = 10;
    if (digits.front() == 'x' || digits.front() == 'X') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

std::optional<std::string> named_reference(std::string_view name) {
    if (name == "lt") {
        return "<";
    }
    if (name == "gt") {
        return ">";
    }
    if (name == "amp") {
        return "&";
    }
    if (name == "quot") {
        return "\"";
    }
    if (name == "apos") {
        return "'";
    }
    if (name == "nbsp") {
        return "\xC2\xA0";
    }
    if (auto c = numeric_reference(name)) {
        std::string out;
        text::append_utf8(out, *c);
        return out;
    }
    return std::nullopt;
}

bool is_break_tag(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names = {
        "br", "p", "/p", "tr", "/tr", "li", "/li", "div", "/div", "/h1", "/h2", "/h3"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::optional<std::string> decompress(std::string_view bytes, std::uint64_t bound) {
    return decompress(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()),
        bound);
}

std::optional<std::string> decompress(std::span<const std::byte> input, std::uint64_t bound) {
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    if (input.size() < 12) {
        return std::nullopt;
    }
    const std::uint64_t comp_size = le32(in);
    const std::uint64_t raw_size = le32(in + 4);
    if (raw_size > bound) {
        return std::nullopt;
    }
    const std::size_t end =
        static_cast<std::size_t>(std::min<std::uint64_t>(comp_size + 4, input.size()));
    if (end < 16) {
        return std::nullopt;
    }
    const std::string_view type(reinterpret_cast<const char*>(in + 8), 4);
    if (type == "MELA") {
        const std::size_t n = std::min<std::size_t>(end - 16, static_cast<std::size_t>(raw_size));
        return std::string(reinterpret_cast<const char*>(in + 16), n);
    }
    if (type != "LZFu") {
        return std::nullopt;
    }
    std::array<unsigned char, 4096> dictionary{};
    std::memcpy(dictionary.data(), preset.data(), preset.size());
    std::size_t write = preset.size();
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(raw_size, 16'777'216)));
    const std::uint64_t stop = raw_size + (raw_size == 0 ? 4097 : 4096);
    std::size_t pos = 16;
    while (pos < end) {
        const unsigned control = in[pos++];
        for (int bit = 0; bit < 8; ++bit) {
            if ((control >> bit) & 1U) {
                if (pos + 1 >= end) {
                    pos = end;
                    break;
                }
                const unsigned hi = in[pos];
                const unsigned lo = in[pos + 1];
                pos += 2;
                std::size_t offset = (hi << 4) | (lo >> 4);
                const std::size_t length = (lo & 0x0F) + 2;
                if (offset == write) {
                    pos = end + 1; // end marker
                    break;
                }
                for (std::size_t k = 0; k < length; ++k) {
                    const unsigned char c = dictionary[offset];
                    out.push_back(static_cast<char>(c));
                    dictionary[write] = c;
                    write = (write + 1) % 4096;
                    offset = (offset + 1) % 4096;
                }
            } else {
                if (pos >= end) {
                    break;
                }
                const unsigned char c = in[pos++];
                out.push_back(static_cast<char>(c));
                dictionary[write] = c;
                write = (write + 1) % 4096;
            }
            if (out.size() > stop) {
                pos = end + 1;
                break;
            }
        }
    }
    if (out.size() >= raw_size) {
        out.resize(static_cast<std::size_t>(raw_size));
    }
    return out;
}

std::string html_to_text(std::string_view html) {
    const std::string lower = text::ascii_lower(html);
    std::string out;
    out.reserve(html.size() / 2);
    const auto ends_with = [&](char c) { return !out.empty() && out.back() == c; };
    enum class Skip { None, Style, Script } skip = Skip::None;
    std::size_t i = 0;
    while (i < html.size()) {
        if (skip != Skip::None) {
            const std::string_view close = skip == Skip::Style ? "</style" : "</script";
            if (std::string_view(lower).substr(i).starts_with(close)) {
                const auto gt = html.find('>', i);
                i = gt == std::string_view::npos ? html.size() : gt + 1;
                skip = Skip::None;
            } else {
                text::next_char(html, i);
            }
            continue;
        }
        const char c = html[i];
        if (c == '<') {
            std::size_t j = i + 1;
            while (j < lower.size() && (is_alnum(lower[j]) || lower[j] == '/')) {
                ++j;
            }
            const std::string_view name = std::string_view(lower).substr(i + 1, j - i - 1);
            if (is_break_tag(name)) {
                if (!ends_with('\n')) {
                    out.push_back('\n');
                }
            } else if (name == "style") {
                skip = Skip::Style;
            } else if (name == "script") {
                skip = Skip::Script;
            }
            const auto gt = html.find('>', i);
            i = gt == std::string_view::npos ? html.size() : gt + 1;
            continue;
        }
        if (c == '&') {
            // The ";" must lie within the next 10 bytes, and the look never splits a character.
            std::size_t window = std::min<std::size_t>(html.size(), i + 12);
            while (window > i + 1 && window < html.size() &&
                   (static_cast<unsigned char>(html[window]) & 0xC0) == 0x80) {
                --window;
            }
            const std::string_view look = html.substr(i + 1, window - i - 1);
            const auto semi = look.find(';');
            if (semi != std::string_view::npos && semi < 10) {
                if (auto value = named_reference(look.substr(0, semi))) {
                    out += *value;
                    i += semi + 2;
                    continue;
                }
            }
            out.push_back('&');
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t ch = text::next_char(html, i);
        if (is_html_space(ch)) {
            if (!ends_with(' ') && !ends_with('\n')) {
                out.push_back(' ');
            }
            continue;
        }
        out.append(html.substr(start, i - start));
    }
    const std::string_view trimmed = text::trim(out);
    std::string result(trimmed);
    result.push_back('\n');
    return result;
}

} // namespace ostrel_mailfile::rtf
