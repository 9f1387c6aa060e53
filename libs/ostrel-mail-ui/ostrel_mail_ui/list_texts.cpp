/*
 * Builds a fresh `ListTexts` per call, translating five keys in the struct's field order, which
 * the positional initialiser relies on.
 */
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/list_texts.hpp>

namespace ostrel_mail_ui::list {

ListTexts message_list_texts() {
    return ListTexts{
        ostrel_i18n::tr("mail-list-name"),       ostrel_i18n::tr("mail-list-unread"),
        ostrel_i18n::tr("mail-list-attachment"), ostrel_i18n::tr("mail-list-flagged"),
        ostrel_i18n::tr("mail-list-empty"),
    };
}

} // namespace ostrel_mail_ui::list
