// The program's own Fluent texts (apps/ostrel/resources/<area>/<language>.ftl), embedded in the
// binary when it is built.
#pragma once

#include <string_view>
#include <vector>

namespace ostrel::main {

struct EmbeddedText {
    std::string_view area;     // "platform", …
    std::string_view language; // "de", "en"
    std::string_view source;
};

const std::vector<EmbeddedText>& embedded_texts();

// Registers every embedded text with ostrel-i18n and, unless a language is already in use,
// picks the system's. Main thread, once at start.
void register_texts();

} // namespace ostrel::main
