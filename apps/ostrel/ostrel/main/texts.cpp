#include "ostrel/main/texts.hpp"

#include <ostrel/main/log.hpp>
#include <ostrel_calendar_ui/actions.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_people_ui/init.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <ostrel_tasks_ui/init.hpp>
#include <ostrel_tasks_ui/texts.hpp>
#include <rich_text/editor_actions.hpp>

namespace ostrel::main {

void register_texts() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The modules' libraries bring their own resources; the language is chosen after all of them.
    ostrel_mail_ui::texts::register_resources();
    ostrel_tasks_ui::texts::register_resources();
    ostrel_people_ui::texts::register_resources();
    ostrel_calendar_ui::texts::register_resources();
    for (const EmbeddedText& text : embedded_texts())
        ostrel_i18n::add_resources(text.language, text.source);
    if (ostrel_i18n::current_translator())
        return;
    const std::string language = ostrel_i18n::system_language();
    if (!ostrel_i18n::set_language(language) && !ostrel_i18n::set_language("en"))
        log(LogLevel::Error, "Texte der Sprache {} nicht lesbar", language);
}

void register_texts_and_keys(ui_kit::App& app) {
    ostrel_mail_ui::register_texts_and_keys(app);
    // The editor binds only inside "RichText", so the mail module's keys it leaves free
    // (ctrl-enter) still reach the module from a compose body.
    rich_text::editor::bind_keys(app);
    // The tasks page's texts and keys; the language is chosen below, after every resource.
    ostrel_tasks_ui::init(app);
    // The people module's texts and keys, the same way.
    ostrel_people_ui::init(app);
    // The calendar page's texts, actions and keys, the same way.
    ostrel_calendar_ui::init(app);
    register_texts();
}

} // namespace ostrel::main
