#include "ostrel/main/texts.hpp"

#include <ostrel/main/log.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::main {

void register_texts() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const EmbeddedText& text : embedded_texts())
        ostrel_i18n::add_resources(text.language, text.source);
    if (ostrel_i18n::current_translator())
        return;
    const std::string language = ostrel_i18n::system_language();
    if (!ostrel_i18n::set_language(language) && !ostrel_i18n::set_language("en"))
        log(LogLevel::Error, "Texte der Sprache {} nicht lesbar", language);
}

} // namespace ostrel::main
