#pragma once

// The message list's own texts in the current language, in the field order of the list
// widget's texts (which the window fills from them; this library stays free of widgets).

#include <string>

namespace ostrel_mail_ui::list {

struct ListTexts {
    std::string name;       // the list's accessible name
    std::string unread;     // words of a row's accessible label
    std::string attachment; // also beside the paperclip of the attachment chip
    std::string flagged;
    std::string empty; // shown instead of the list when there are no rows
    bool operator==(const ListTexts&) const = default;
};

ListTexts message_list_texts();

} // namespace ostrel_mail_ui::list
