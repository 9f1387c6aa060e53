/*
 * Answers text lookups with the installed translator, or with a built-in one made on first need
 * from the embedded German and English resources. Registering those resources with the
 * localisation layer is a separate step that the built-in translator does not depend on, so a
 * lookup works before it.
 */
#include "ostrel_calendar_ui/texts.hpp"

#include <fmt/format.h>
#include <mutex>
#include <ostrel_core/check.hpp>
#include <type_traits>
#include <variant>

namespace ostrel_calendar_ui::texts {
namespace {

// The error in the form the crash report shows.
std::string debug_form(const ostrel_i18n::TranslatorError& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            namespace te = ostrel_i18n::translator_error;
            // Chosen at compile time for each alternative, because their members differ: only the
            // first has `tag`. An alternative added later falls into the last branch and must have
            // `language` to compile.
            if constexpr (std::is_same_v<E, te::InvalidLanguage>)
                return fmt::format("InvalidLanguage(\"{}\")", e.tag);
            else if constexpr (std::is_same_v<E, te::ResourceSyntax>)
                return fmt::format("InvalidSource {{ language: \"{}\", errors: {} }}", e.language,
                                   e.errors);
            else
                return fmt::format("DuplicateKey {{ language: \"{}\" }}", e.language);
        },
        error);
}

} // namespace

void register_resources() {
    // Callers racing here wait until the first one has added both languages, so none returns with
    // half of them registered.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* language : {"de", "en"})
            ostrel_i18n::add_resources(language, resource_text(language));
    });
}

const ostrel_i18n::Translator& builtin_translator() {
    // A function-local static is built once even when first uses race.
    static const ostrel_i18n::Translator translator = [] {
        auto built = ostrel_i18n::Translator::create(
            "de", {{"de", resource_text("de")}, {"en", resource_text("en")}});
        if (!built)
            ostrel_core::check::fail(
                fmt::format("die mitgelieferten Sprachdateien sind gültiges Fluent: {}",
                            debug_form(built.error())));
        return std::move(*built);
    }();
    return translator;
}

std::string text(std::string_view key) {
    // No arguments of its own: sharing the other lookup keeps the choice of translator in one
    // place.
    return text_with_args(key, {});
}

std::string text_with_args(std::string_view key, const ostrel_i18n::Args& args) {
    if (const auto current = ostrel_i18n::current_translator())
        return current->tr_args(key, args);
    return builtin_translator().tr_args(key, args);
}

} // namespace ostrel_calendar_ui::texts
