// The two texts of the sign-in flow that come from the program: the confirmation line and the
// language of the sign-in result page.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::adapters {

// "Anmelden als {address} bei {issuer}" in the current language.
std::string confirm_text(std::string_view address, std::string_view issuer);

struct PageLanguage {
    std::string tag;
    bool right_to_left = false;
    bool operator==(const PageLanguage&) const = default;
};

// The current translator's language; "de", left to right, before there is one.
PageLanguage page_language();

} // namespace ostrel::adapters
