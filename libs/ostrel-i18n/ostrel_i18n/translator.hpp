#pragma once

// Message lookup in the embedded Fluent texts. Each user-interface library registers its
// German and English resources at start-up (`add_resources`); `set_language` then builds a
// translator for one language: a chain of bundles for the requested language, its language
// alone, and English last, so every key of an English resource resolves. `tr` and `tr_args`
// look a key up in the current translator; they never fail (a missing key or translator gives
// the key itself). The registry and the current translator are process-wide and safe to use
// from any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <ostrel_i18n/language.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_i18n {

namespace fluent {
class Bundle;
}

// A named argument's value: a text, or a number, which also selects plural variants.
using ArgValue = std::variant<std::string, std::int64_t>;
using Args = std::vector<std::pair<std::string, ArgValue>>;

// An unsigned count as a Fluent number; above the largest signed 64-bit value it is that value.
inline std::int64_t count_arg(std::uint64_t count) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(count > max ? max : count);
}

// (language code, Fluent source); the source is program-embedded text that outlives the
// registry.
using ResourceList = std::vector<std::pair<std::string, std::string_view>>;

namespace translator_error {
struct InvalidLanguage {
    std::string tag; // the requested tag or a registered resource's language code
    bool operator==(const InvalidLanguage&) const = default;
};
struct ResourceSyntax {
    std::string language;
    std::size_t errors = 0;
    bool operator==(const ResourceSyntax&) const = default;
};
// A message or term identifier defined twice for one language.
struct DuplicateEntries {
    std::string language;
    bool operator==(const DuplicateEntries&) const = default;
};
} // namespace translator_error

using TranslatorError =
    std::variant<translator_error::InvalidLanguage, translator_error::ResourceSyntax,
                 translator_error::DuplicateEntries>;

class Translator {
public:
    // Errors: InvalidLanguage (the tag, or a resource's code, does not parse), ResourceSyntax
    // (a resource of a chain language has junk), DuplicateEntries (an identifier defined twice).
    static std::expected<Translator, TranslatorError> create(std::string_view tag,
                                                             const ResourceList& resources);

    ~Translator();
    Translator(Translator&&) noexcept;
    Translator& operator=(Translator&&) noexcept;

    std::string tr(std::string_view key) const;
    // The value of the first bundle of the chain whose message has one, formatted without
    // isolation marks; formatting errors leave their placeholders in the text. The key itself
    // when no bundle has it.
    std::string tr_args(std::string_view key, const Args& args) const;

    std::string language_tag() const; // canonical form of the requested language
    bool is_right_to_left() const;

private:
    Translator(LanguageId requested, std::vector<fluent::Bundle> chain);

    LanguageId requested_;
    std::vector<fluent::Bundle> chain_;
};

// Appends to the registry; takes effect at the next `set_language`.
void add_resources(std::string_view language, std::string_view text);

// Builds a translator from the registry and installs it; on failure the current one stays.
std::expected<void, TranslatorError> set_language(std::string_view tag);

// The first locale of the environment (LC_ALL, LC_MESSAGES, LANG) as a tag ("de_DE.UTF-8"
// gives "de-DE"), or "en" when none parses.
std::string system_language();

void set_current_language(std::string_view tag);

// The tag of `set_current_language`, else the current translator's language, else nothing.
std::optional<std::string> current_language();

// A new reference to the current translator (shared, immutable), or nothing before the first
// successful `set_language`.
std::shared_ptr<const Translator> current_translator();

std::string tr(std::string_view key);
std::string tr_args(std::string_view key, const Args& args);

} // namespace ostrel_i18n
