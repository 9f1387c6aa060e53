// The program's own Fluent texts (apps/ostrel/resources/<area>/<language>.ftl), embedded in the
// binary when it is built.
#pragma once

#include <string_view>
#include <vector>

namespace ui_kit {
class App;
}

namespace ostrel::main {

struct EmbeddedText {
    std::string_view area;     // "platform", …
    std::string_view language; // "de", "en"
    std::string_view source;
};

const std::vector<EmbeddedText>& embedded_texts();

// Registers the mail module's texts and every embedded text with ostrel-i18n and, unless a
// language is already in use, picks the system's. Main thread, once at start.
void register_texts();

// The launch step: the mail module's texts and key bindings and the rich-text editor's key
// bindings on `app`, then `register_texts`.
void register_texts_and_keys(ui_kit::App& app);

} // namespace ostrel::main
