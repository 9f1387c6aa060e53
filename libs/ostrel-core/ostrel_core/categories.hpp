#pragma once

// Category names as JMAP keywords: the slug of a name, the "$label:"/"$color:" keyword pair,
// the older "velk_kat_" form, and the classification of keywords read back from the server.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_core::categories {

namespace keyword_class {
// A category keyword; `slug` is what follows "$label:" or "$color:".
struct Category {
    std::string slug;
    bool operator==(const Category&) const = default;
};
// A system, flag or empty keyword.
struct Ignored {
    bool operator==(const Ignored&) const = default;
};
// Any other keyword: a candidate category name.
struct Plain {
    bool operator==(const Plain&) const = default;
};
} // namespace keyword_class

using KeywordClass =
    std::variant<keyword_class::Category, keyword_class::Ignored, keyword_class::Plain>;

// Lower-case ASCII over a–z, 0–9, "-", "/" and "_": German and Western letters transliterated
// ("ä" → "ae", "ß" → "ss"), every run of other characters one "_" between pieces (never at
// either end, never beside "/"). Possibly empty.
std::string slug(std::string_view name);

// "$label:" and the slug; nothing when the slug is empty.
std::optional<std::string> label_keyword(std::string_view name);

// "$label:" and "$color:" with the slug, in that order; empty when the slug is empty.
std::vector<std::string> category_keywords(std::string_view name);

// "velk_kat_" and the slug with "-" and "/" also made "_" (runs collapsed, none trailing); the
// prefix is not doubled. Empty when nothing remains.
std::string legacy_category_keyword(std::string_view name);

KeywordClass classify_keyword(std::string_view keyword);

} // namespace ostrel_core::categories
