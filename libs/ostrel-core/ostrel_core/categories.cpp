#include <array>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/text.hpp>
#include <string_view>

namespace ostrel_core::categories {
namespace {

constexpr std::string_view legacy_prefix = "velk_kat_";

bool kept(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'/';
}

const char* transliteration(char32_t c) {
    switch (c) {
    case U'ß':
        return "ss";
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'å':
        return "a";
    case U'ä':
    case U'æ':
        return "ae";
    case U'ç':
        return "c";
    case U'è':
    case U'é':
    case U'ê':
    case U'ë':
        return "e";
    case U'ì':
    case U'í':
    case U'î':
    case U'ï':
        return "i";
    case U'ñ':
        return "n";
    case U'ò':
    case U'ó':
    case U'ô':
    case U'õ':
        return "o";
    case U'ö':
    case U'ø':
    case U'œ':
        return "oe";
    case U'ù':
    case U'ú':
    case U'û':
        return "u";
    case U'ü':
        return "ue";
    case U'ý':
    case U'ÿ':
        return "y";
    default:
        return nullptr;
    }
}

} // namespace

std::string slug(std::string_view name) {
    // Context rules of the lower-case mapping only touch characters that are separators here.
    const std::u32string chars = text::decode_utf8_lossy(text::to_lower(text::trim(name)));
    std::string out;
    bool pending = false;
    const auto piece = [&](std::string_view p) {
        if (pending && !out.empty() && out.back() != '/' && p != "/") {
            out.push_back('_');
        }
        pending = false;
        out.append(p);
    };
    for (char32_t c : chars) {
        if (kept(c)) {
            const char ch = static_cast<char>(c);
            piece(std::string_view(&ch, 1));
        } else if (const char* replacement = transliteration(c)) {
            piece(replacement);
        } else {
            pending = true;
        }
    }
    return out;
}

std::optional<std::string> label_keyword(std::string_view name) {
    std::string s = slug(name);
    if (s.empty()) {
        return std::nullopt;
    }
    return "$label:" + s;
}

std::vector<std::string> category_keywords(std::string_view name) {
    const std::string s = slug(name);
    if (s.empty()) {
        return {};
    }
    return {"$label:" + s, "$color:" + s};
}

std::string legacy_category_keyword(std::string_view name) {
    std::string out;
    for (char c : slug(name)) {
        if (c == '_' || c == '-' || c == '/') {
            if (!out.empty() && out.back() != '_') {
                out.push_back('_');
            }
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == '_') {
        out.pop_back();
    }
    if (out.empty() || out.starts_with(legacy_prefix)) {
        return out;
    }
    return std::string(legacy_prefix) + out;
}

KeywordClass classify_keyword(std::string_view keyword) {
    const std::string k = text::ascii_lower(keyword);
    if (k.empty()) {
        return keyword_class::Ignored{};
    }
    if (k.starts_with("$label:") || k.starts_with("$color:")) {
        const std::string_view rest = text::trim(std::string_view(k).substr(7));
        if (rest.empty()) {
            return keyword_class::Ignored{};
        }
        return keyword_class::Category{std::string(rest)};
    }
    if (k.front() == '$') {
        return keyword_class::Ignored{};
    }
    static constexpr std::array<std::string_view, 8> flags = {"junk",      "nonjunk",   "notjunk",
                                                              "phishing",  "answered",  "forwarded",
                                                              "important", "redirected"};
    for (std::string_view f : flags) {
        if (k == f) {
            return keyword_class::Ignored{};
        }
    }
    return keyword_class::Plain{};
}

} // namespace ostrel_core::categories
