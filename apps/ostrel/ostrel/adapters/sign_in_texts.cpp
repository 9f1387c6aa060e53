/*
 * Reads the sign-in texts from the translator at each call, so a changed language shows in the
 * next text; tag and direction come from one translator object.
 */
#include "ostrel/adapters/sign_in_texts.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::adapters {

std::string confirm_text(std::string_view address, std::string_view issuer) {
    return ostrel_i18n::tr_args(
        "signin-confirm", {{"address", std::string(address)}, {"issuer", std::string(issuer)}});
}

PageLanguage page_language() {
    auto translator = ostrel_i18n::current_translator();
    if (!translator)
        return {"de", false};
    return {translator->language_tag(), translator->is_right_to_left()};
}

} // namespace ostrel::adapters
