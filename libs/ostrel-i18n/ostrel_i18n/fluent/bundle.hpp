#pragma once

// A Fluent bundle: the messages and terms of one locale and the resolver that formats them.
// Numbers are written with the locale's decimal format and select plural variants by the
// locale's plural rules (ICU). The bundle registers no functions, so a call such as NUMBER()
// resolves to its placeholder. Formatting never fails: a failed part becomes a placeholder in
// braces ("{$name}", "{other-message}", "{-term}", "{???}") and the error is reported beside
// the text. A bundle is immutable once filled and may be read from several threads at once.

#include <memory>
#include <ostrel_i18n/fluent/syntax.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_i18n::fluent {

// A number with the fraction digits it shows at least (a literal "1.50" shows two).
struct Number {
    double value = 0;
    int minimum_fraction_digits = 0;
    bool operator==(const Number&) const = default;
};

using Value = std::variant<std::string, Number>;

// Named arguments of one formatting call; a name given twice takes its first value.
using Arguments = std::vector<std::pair<std::string, Value>>;

class Bundle {
public:
    // `locale` is a BCP 47 tag; an unknown one gets the root locale's rules.
    explicit Bundle(std::string_view locale, bool use_isolating = true);
    ~Bundle();
    Bundle(Bundle&&) noexcept;
    Bundle& operator=(Bundle&&) noexcept;

    // Adds the messages and terms of `resource` (comments and junk are skipped). An entry whose
    // identifier the bundle already has is left out and its identifier ("name" or "-name") is
    // returned; the first definition stays.
    std::vector<std::string> add_resource(std::shared_ptr<const Resource> resource);

    // The message, or nullptr; valid while the bundle lives.
    const Message* message(std::string_view id) const;

    // Formats `pattern` (a value or attribute of one of this bundle's messages). Errors met on
    // the way are appended to `errors` when it is given.
    std::string format_pattern(const Pattern& pattern, const Arguments& args,
                               std::vector<std::string>* errors = nullptr) const;

    struct Impl; // defined in the source file only

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ostrel_i18n::fluent
