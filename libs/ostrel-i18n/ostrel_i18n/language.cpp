/*
 * Splits a language tag into subtags and normalises their letter case, so that "de_at" and "de-AT"
 * compare equal and print alike. Parsing goes strictly left to right: the language, then a script,
 * then a region, and whatever is left must be a variant or the tag is refused. The text direction
 * is read from the normalised fields, so plain string comparison is enough there.
 */
#include <algorithm>
#include <array>
#include <ostrel_i18n/language.hpp>

namespace ostrel_i18n {
namespace {

bool all_of(std::string_view s, bool (*f)(char)) {
    return std::all_of(s.begin(), s.end(), f);
}
bool alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool alnum(char c) {
    return alpha(c) || digit(c);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

std::optional<LanguageId> LanguageId::parse(std::string_view tag) {
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    // Runs one step past the last character so that the final subtag is closed as well. An empty
    // tag gives one empty subtag, which keeps front() below valid.
    for (std::size_t i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == '-' || tag[i] == '_') {
            subtags.push_back(tag.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto& first = subtags.front();
    if (!((first.size() >= 2 && first.size() <= 3) || (first.size() >= 5 && first.size() <= 8)) ||
        !all_of(first, alpha))
        return std::nullopt;
    LanguageId id;
    id.language = lower(first);
    std::size_t i = 1;
    if (i < subtags.size() && subtags[i].size() == 4 && all_of(subtags[i], alpha)) {
        std::string s = lower(subtags[i]);
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
        id.script = std::move(s);
        ++i;
    }
    if (i < subtags.size() && ((subtags[i].size() == 2 && all_of(subtags[i], alpha)) ||
                               (subtags[i].size() == 3 && all_of(subtags[i], digit)))) {
        id.region = upper(subtags[i]);
        ++i;
    }
    for (; i < subtags.size(); ++i) {
        const auto& v = subtags[i];
        const bool long_variant = v.size() >= 5 && v.size() <= 8 && all_of(v, alnum);
        const bool short_variant = v.size() == 4 && digit(v[0]) && all_of(v, alnum);
        // An empty subtag ("de--AT", "de-") fails both tests, as does the single letter that opens
        // an extension ("de-u-co").
        if (!long_variant && !short_variant)
            return std::nullopt;
        id.variants.push_back(lower(v));
    }
    // Variant order must not affect equality, and std::unique drops only neighbouring duplicates,
    // so the sort has to come first.
    std::sort(id.variants.begin(), id.variants.end());
    id.variants.erase(std::unique(id.variants.begin(), id.variants.end()), id.variants.end());
    return id;
}

std::string LanguageId::to_string() const {
    std::string out = language;
    if (script)
        out += "-" + *script;
    if (region)
        out += "-" + *region;
    for (const auto& v : variants)
        out += "-" + v;
    return out;
}

bool LanguageId::is_right_to_left() const {
    // A script overrules the language: "az-Arab" is right to left, "ar-Latn" is not.
    if (script) {
        static constexpr std::array<std::string_view, 6> scripts{"Arab", "Hebr", "Thaa",
                                                                 "Syrc", "Nkoo", "Adlm"};
        return std::find(scripts.begin(), scripts.end(), *script) != scripts.end();
    }
    static constexpr std::array<std::string_view, 10> languages{"ar", "ckb", "dv", "fa", "he",
                                                                "ps", "sd",  "ug", "ur", "yi"};
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

bool is_right_to_left(std::string_view tag) {
    const auto id = LanguageId::parse(tag);
    return id && id->is_right_to_left();
}

} // namespace ostrel_i18n
