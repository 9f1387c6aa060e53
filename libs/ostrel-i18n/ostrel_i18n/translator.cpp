/*
 * Finds interface texts by key in a chain of Fluent bundles and holds the translator shared by the
 * whole process. Texts are registered with add_resources; set_language copies that list, builds a
 * new translator from it and swaps it in, so texts registered later take effect only at the next
 * set_language. The free lookup functions take their own shared pointer and then work without a
 * lock, so a swap cannot free a translator in use. The tag set by set_current_language is stored
 * apart from the translator and takes precedence when the current language is asked for.
 */
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <ostrel_i18n/fluent/bundle.hpp>
#include <ostrel_i18n/translator.hpp>
#include <shared_mutex>

namespace ostrel_i18n {
namespace {

// The product name is defined here once; texts refer to it as { -product-name }.
constexpr std::string_view product_name_resource = "-product-name = velkMail\n";

// The texts are held as views: whatever is passed to add_resources must stay alive and unchanged
// for as long as set_language may still be called.
struct Registry {
    std::shared_mutex lock;
    std::vector<std::pair<std::string, std::string_view>> resources;
};

struct TranslatorSlot {
    std::shared_mutex lock;
    std::shared_ptr<const Translator> translator;
};

struct LanguageSlot {
    std::shared_mutex lock;
    std::optional<std::string> tag;
};

// Never destroyed, so lookups from threads that outlive main stay valid.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}
TranslatorSlot& translator_slot() {
    static auto* s = new TranslatorSlot;
    return *s;
}
LanguageSlot& language_slot() {
    static auto* s = new LanguageSlot;
    return *s;
}

// Parsed once, on first use, and then shared by the bundles of every translator.
const std::shared_ptr<const fluent::Resource>& product_name() {
    static const auto* r = new std::shared_ptr<const fluent::Resource>(
        std::make_shared<const fluent::Resource>(fluent::parse(product_name_resource)));
    return *r;
}

} // namespace

Translator::Translator(LanguageId requested, std::vector<fluent::Bundle> chain)
    : requested_(std::move(requested)), chain_(std::move(chain)) {}
Translator::~Translator() = default;
Translator::Translator(Translator&&) noexcept = default;
Translator& Translator::operator=(Translator&&) noexcept = default;

std::expected<Translator, TranslatorError> Translator::create(std::string_view tag,
                                                              const ResourceList& resources) {
    using namespace translator_error;
    const auto requested = LanguageId::parse(tag);
    if (!requested)
        return std::unexpected(InvalidLanguage{std::string(tag)});

    // The chain runs from the most specific language to English, each once: "de-AT" gives de-AT,
    // de, en, while "en" gives only en.
    std::vector<LanguageId> ids{*requested};
    const auto add = [&](std::optional<LanguageId> id) {
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back(std::move(*id));
    };
    add(LanguageId::parse(requested->language));
    add(LanguageId::parse("en"));

    std::vector<fluent::Bundle> chain;
    for (const auto& id : ids) {
        const std::string id_text = id.to_string();
        fluent::Bundle bundle(id_text, false);
        if (!bundle.add_resource(product_name()).empty())
            return std::unexpected(DuplicateEntries{id_text});
        for (const auto& [code, text] : resources) {
            // Every registered code is checked, so one malformed code fails the creation even for
            // an unrelated language. Syntax errors in a text are noticed only when its language is
            // in the chain.
            const auto language = LanguageId::parse(code);
            if (!language)
                return std::unexpected(InvalidLanguage{code});
            // Exact match only: texts for "de" do not enter the "de-AT" bundle but are reached
            // through the next link of the chain.
            if (*language != id)
                continue;
            auto resource = std::make_shared<const fluent::Resource>(fluent::parse(text));
            if (const auto junk = resource->junk_count(); junk > 0)
                return std::unexpected(ResourceSyntax{code, junk});
            if (!bundle.add_resource(std::move(resource)).empty())
                return std::unexpected(DuplicateEntries{code});
        }
        chain.push_back(std::move(bundle));
    }
    return Translator(*requested, std::move(chain));
}

std::string Translator::tr(std::string_view key) const {
    return tr_args(key, {});
}

std::string Translator::tr_args(std::string_view key, const Args& args) const {
    for (const auto& bundle : chain_) {
        const auto* message = bundle.message(key);
        // A message without a value counts as missing, so the next language is tried; if none has
        // one, the key itself is returned.
        if (!message || !message->value)
            continue;
        fluent::Arguments fluent_args;
        fluent_args.reserve(args.size());
        for (const auto& [name, value] : args) {
            if (const auto* text = std::get_if<std::string>(&value))
                fluent_args.emplace_back(name, *text);
            else
                fluent_args.emplace_back(
                    name, fluent::Number{static_cast<double>(std::get<std::int64_t>(value)), 0});
        }
        return bundle.format_pattern(*message->value, fluent_args);
    }
    return std::string(key);
}

std::string Translator::language_tag() const {
    return requested_.to_string();
}

bool Translator::is_right_to_left() const {
    return requested_.is_right_to_left();
}

void add_resources(std::string_view language, std::string_view text) {
    auto& r = registry();
    std::unique_lock lock(r.lock);
    r.resources.emplace_back(std::string(language), text);
}

std::expected<void, TranslatorError> set_language(std::string_view tag) {
    ResourceList snapshot;
    {
        auto& r = registry();
        std::shared_lock lock(r.lock);
        // Copied under the lock so that the slow parsing below does not block add_resources.
        snapshot = r.resources;
    }
    auto translator = Translator::create(tag, snapshot);
    // On failure the slot has not been touched, and the previous translator stays in force.
    if (!translator)
        return std::unexpected(std::move(translator.error()));
    auto shared = std::make_shared<const Translator>(std::move(*translator));
    auto& slot = translator_slot();
    std::shared_ptr<const Translator> old;
    {
        std::unique_lock lock(slot.lock);
        old = std::exchange(slot.translator, std::move(shared));
    }
    return {}; // the old translator is freed here, outside the lock, unless still in use
}

std::string system_language() {
    // The first variable that is not empty decides. "de_AT.UTF-8" becomes "de-AT"; "C.UTF-8"
    // becomes "C", which does not parse, and the result is "en" without asking the remaining
    // variables.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string tag(value);
        tag = tag.substr(0, tag.find_first_of(".@"));
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (LanguageId::parse(tag))
            return tag;
        break;
    }
    return "en";
}

// Stores the tag as given, without parsing it, and leaves the translator alone.
void set_current_language(std::string_view tag) {
    auto& slot = language_slot();
    std::unique_lock lock(slot.lock);
    slot.tag = std::string(tag);
}

std::optional<std::string> current_language() {
    {
        auto& slot = language_slot();
        std::shared_lock lock(slot.lock);
        if (slot.tag)
            return slot.tag;
    }
    if (const auto translator = current_translator())
        return translator->language_tag();
    return std::nullopt;
}

// Returns a copy of the pointer, which keeps that translator alive across a later swap. It is null
// until set_language has first succeeded.
std::shared_ptr<const Translator> current_translator() {
    auto& slot = translator_slot();
    std::shared_lock lock(slot.lock);
    return slot.translator;
}

std::string tr(std::string_view key) {
    return tr_args(key, {});
}

std::string tr_args(std::string_view key, const Args& args) {
    const auto translator = current_translator();
    if (!translator)
        return std::string(key);
    return translator->tr_args(key, args);
}

} // namespace ostrel_i18n
