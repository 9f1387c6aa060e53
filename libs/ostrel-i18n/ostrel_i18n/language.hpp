#pragma once

// BCP 47 language identifiers: language, optional script, optional region, variants (no
// extensions). Parsing accepts "-" and "_" between subtags and ignores letter case; the text
// form is canonical ("de-AT", "zh-Hant-HK", "sl-rozaj").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_i18n {

struct LanguageId {
    std::string language;              // lower case, 2–3 or 5–8 letters ("und" when unknown)
    std::optional<std::string> script; // title case, 4 letters
    std::optional<std::string> region; // upper case, 2 letters or 3 digits
    std::vector<std::string> variants; // lower case, sorted, each once
    bool operator==(const LanguageId&) const = default;

    static std::optional<LanguageId> parse(std::string_view tag);
    std::string to_string() const;

    // By the script when there is one (Arab, Hebr, Thaa, Syrc, Nkoo, Adlm), else by the
    // language (ar, ckb, dv, fa, he, ps, sd, ug, ur, yi).
    bool is_right_to_left() const;
};

// The same for a tag text; false for a tag that does not parse.
bool is_right_to_left(std::string_view tag);

} // namespace ostrel_i18n
