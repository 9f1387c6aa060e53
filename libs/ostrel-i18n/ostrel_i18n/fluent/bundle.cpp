#include <algorithm>
#include <charconv>
#include <optional>
#include <ostrel_core/check.hpp>
#include <ostrel_i18n/fluent/bundle.hpp>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace ostrel_i18n::fluent {
namespace {

constexpr int max_placeables = 100;
constexpr std::string_view fsi = "\u2068";
constexpr std::string_view pdi = "\u2069";

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// What an expression resolves to: a text, a number, or nothing (a failed part, shown as its
// placeholder in braces).
struct None {
    std::string shown = "???";
};
using Resolved = std::variant<std::string, Number, None>;

// Too many placeables in one call: the whole text becomes "{???}".
struct TooManyPlaceables {};

Number number_literal(const NumberLiteral& n) {
    Number out;
    // from_chars ignores the C locale, which a UI toolkit may have set to a comma decimal.
    std::from_chars(n.value.data(), n.value.data() + n.value.size(), out.value);
    const auto dot = n.value.find('.');
    if (dot != std::string::npos)
        out.minimum_fraction_digits = static_cast<int>(n.value.size() - dot - 1);
    return out;
}

} // namespace

struct Bundle::Impl {
    icu::Locale locale;
    bool use_isolating = true;
    std::unique_ptr<icu::PluralRules> plurals;
    icu::number::LocalizedNumberFormatter numbers;
    std::vector<std::shared_ptr<const Resource>> resources;
    std::unordered_map<std::string, const Message*, StringHash, std::equal_to<>> messages;
    std::unordered_map<std::string, const Term*, StringHash, std::equal_to<>> terms;

    // The formatter of numbers without fraction digits of their own (all arguments) is built
    // once; a literal such as "1.50" gets one showing its digits.
    icu::number::LocalizedNumberFormatter integers;

    icu::number::FormattedNumber format(const Number& n, UErrorCode& status) const {
        const int min = std::clamp(n.minimum_fraction_digits, 0, 100);
        if (min == 0)
            return integers.formatDouble(n.value, status);
        return numbers.precision(icu::number::Precision::minMaxFraction(min, std::max(min, 3)))
            .formatDouble(n.value, status);
    }

    std::string format_number(const Number& n) const {
        UErrorCode status = U_ZERO_ERROR;
        const auto formatted = format(n, status);
        std::string out;
        if (U_SUCCESS(status))
            formatted.toString(status).toUTF8String(out);
        return out;
    }

    std::optional<std::string> plural_category(const Number& n) const {
        if (!plurals)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const auto formatted = format(n, status);
        const auto category = plurals->select(formatted, status);
        if (U_FAILURE(status))
            return std::nullopt;
        std::string out;
        category.toUTF8String(out);
        return out;
    }
};

namespace {

class Scope {
public:
    Scope(const Bundle::Impl& bundle, const Arguments& args, std::vector<std::string>* errors)
        : bundle_(bundle), args_(args), errors_(errors) {}

    std::string resolve_pattern(const Pattern& pattern) {
        // Plain text refers to nothing, so it needs no cycle check.
        if (pattern.elements.size() == 1)
            if (const auto* text = std::get_if<TextElement>(&pattern.elements.front()))
                return text->value;
        if (std::find(dirty_.begin(), dirty_.end(), &pattern) != dirty_.end()) {
            report("Cyclic reference");
            return "{???}";
        }
        dirty_.push_back(&pattern);
        std::string out;
        const bool isolate = bundle_.use_isolating && pattern.elements.size() > 1;
        for (const auto& element : pattern.elements) {
            if (const auto* text = std::get_if<TextElement>(&element)) {
                out += text->value;
                continue;
            }
            if (++placeables_ > max_placeables) {
                dirty_.pop_back();
                throw TooManyPlaceables{};
            }
            if (isolate)
                out += fsi;
            out += to_text(resolve(*std::get<Placeable>(element).expression));
            if (isolate)
                out += pdi;
        }
        dirty_.pop_back();
        return out;
    }

    void report(std::string error) {
        if (errors_)
            errors_->push_back(std::move(error));
    }

private:
    const Bundle::Impl& bundle_;
    const Arguments& args_;
    std::vector<std::string>* errors_;
    // The named arguments of the term being resolved; a term sees only these, not the
    // message's arguments.
    std::optional<std::vector<std::pair<std::string, Resolved>>> params_;
    // The patterns being resolved, outermost first (a reference chain, so a short list).
    std::vector<const Pattern*> dirty_;
    int placeables_ = 0;

    std::string to_text(const Resolved& r) const {
        if (const auto* s = std::get_if<std::string>(&r))
            return *s;
        if (const auto* n = std::get_if<Number>(&r))
            return bundle_.format_number(*n);
        return "{" + std::get<None>(r).shown + "}";
    }

    // An attribute defined twice takes its last definition.
    static const Attribute* find_attribute(const std::vector<Attribute>& attributes,
                                           std::string_view id) {
        const Attribute* found = nullptr;
        for (const auto& a : attributes)
            if (a.id == id)
                found = &a;
        return found;
    }

    Resolved resolve(const Expression& e) {
        return std::visit([this](const auto& x) { return resolve_one(x); }, e.value);
    }

    Resolved resolve_one(const StringLiteral& s) { return unescape(s); }
    Resolved resolve_one(const NumberLiteral& n) { return number_literal(n); }
    Resolved resolve_one(const Placeable& p) { return resolve(*p.expression); }

    Resolved resolve_one(const VariableReference& v) {
        if (params_) {
            for (const auto& [name, value] : *params_)
                if (name == v.id)
                    return value;
            return None{"$" + v.id};
        }
        for (const auto& [name, value] : args_) {
            if (name != v.id)
                continue;
            if (const auto* s = std::get_if<std::string>(&value))
                return *s;
            return std::get<Number>(value);
        }
        report("Unknown variable: $" + v.id);
        return None{"$" + v.id};
    }

    Resolved resolve_one(const MessageReference& m) {
        const auto it = bundle_.messages.find(m.id);
        if (it == bundle_.messages.end()) {
            report("Unknown message: " + m.id);
            return None{m.id};
        }
        const Message& message = *it->second;
        if (m.attribute) {
            if (const auto* a = find_attribute(message.attributes, *m.attribute))
                return resolve_pattern(a->value);
            report("Unknown attribute: " + *m.attribute);
            return None{m.id + "." + *m.attribute};
        }
        if (message.value)
            return resolve_pattern(*message.value);
        report("No value: " + m.id);
        return None{m.id};
    }

    Resolved resolve_one(const TermReference& t) {
        const std::string id = "-" + t.id;
        const auto it = bundle_.terms.find(t.id);
        if (it == bundle_.terms.end()) {
            report("Unknown term: " + id);
            return None{id};
        }
        const Term& term = *it->second;
        const Pattern* pattern = &term.value;
        if (t.attribute) {
            const auto* a = find_attribute(term.attributes, *t.attribute);
            if (!a) {
                report("Unknown attribute: " + *t.attribute);
                return None{id + "." + *t.attribute};
            }
            pattern = &a->value;
        }
        std::vector<std::pair<std::string, Resolved>> named;
        if (t.arguments) {
            for (const auto& p : t.arguments->positional)
                resolve(p); // evaluated like any expression, then unused
            for (const auto& n : t.arguments->named) {
                Resolved value =
                    std::visit([this](const auto& l) { return resolve_one(l); }, n.value);
                if (std::none_of(named.begin(), named.end(),
                                 [&](const auto& kv) { return kv.first == n.name; }))
                    named.emplace_back(n.name, std::move(value));
            }
        }
        params_ = std::move(named);
        std::string out = resolve_pattern(*pattern);
        // Like the reference resolvers, the rest of an enclosing term then sees no parameters.
        params_.reset();
        return out;
    }

    Resolved resolve_one(const FunctionReference& f) {
        report("Unknown function: " + f.id + "()");
        return None{f.id + "()"};
    }

    // `category` is the selector's plural category, worked out on first need.
    bool matches(const Resolved& selector, const VariantKey& key,
                 std::optional<std::optional<std::string>>& category) const {
        if (const auto* name = std::get_if<std::string>(&key)) {
            if (const auto* s = std::get_if<std::string>(&selector))
                return *s == *name;
            if (const auto* n = std::get_if<Number>(&selector)) {
                if (!category)
                    category = bundle_.plural_category(*n);
                return *category == *name;
            }
            return false;
        }
        const auto* n = std::get_if<Number>(&selector);
        return n && n->value == number_literal(std::get<NumberLiteral>(key)).value;
    }

    Resolved resolve_one(const SelectExpression& s) {
        const Resolved selector = resolve(*s.selector);
        if (!std::holds_alternative<None>(selector)) {
            std::optional<std::optional<std::string>> category;
            for (const auto& v : s.variants)
                if (matches(selector, v.key, category))
                    return resolve_pattern(*v.value);
        }
        for (const auto& v : s.variants)
            if (v.is_default)
                return resolve_pattern(*v.value);
        report("No default");
        return None{};
    }
};

} // namespace

Bundle::Bundle(std::string_view locale, bool use_isolating) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->locale = icu::Locale::forLanguageTag(std::string(locale), status);
    if (U_FAILURE(status) || impl_->locale.isBogus()) {
        status = U_ZERO_ERROR;
        impl_->locale = icu::Locale::getRoot();
    }
    impl_->use_isolating = use_isolating;
    impl_->plurals.reset(icu::PluralRules::forLocale(impl_->locale, status));
    if (U_FAILURE(status))
        impl_->plurals.reset();
    impl_->numbers =
        icu::number::NumberFormatter::withLocale(impl_->locale).roundingMode(UNUM_ROUND_HALFUP);
    impl_->integers = impl_->numbers.precision(icu::number::Precision::minMaxFraction(0, 3));
}

Bundle::~Bundle() = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;

std::vector<std::string> Bundle::add_resource(std::shared_ptr<const Resource> resource) {
    std::vector<std::string> duplicates;
    for (const auto& entry : resource->body) {
        if (const auto* m = std::get_if<Message>(&entry)) {
            if (!impl_->messages.emplace(m->id, m).second)
                duplicates.push_back(m->id);
        } else if (const auto* t = std::get_if<Term>(&entry)) {
            if (!impl_->terms.emplace(t->id, t).second)
                duplicates.push_back("-" + t->id);
        }
    }
    impl_->resources.push_back(std::move(resource));
    return duplicates;
}

const Message* Bundle::message(std::string_view id) const {
    const auto it = impl_->messages.find(id);
    return it == impl_->messages.end() ? nullptr : it->second;
}

std::string Bundle::format_pattern(const Pattern& pattern, const Arguments& args,
                                   std::vector<std::string>* errors) const {
    Scope scope(*impl_, args, errors);
    try {
        return scope.resolve_pattern(pattern);
    } catch (const TooManyPlaceables&) {
        scope.report("Too many placeables expanded");
        return "{???}";
    }
}

} // namespace ostrel_i18n::fluent
