/*
 * Gives the message list its drag source: a kind string and a shared callback that words the
 * count. The text is translated at each call, not stored when the source is made.
 */
#include "ostrel_mail_ui/message_drag.hpp"

#include <functional>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_drops.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace ostrel_mail_ui::module {

std::string message_drag_text(std::size_t count) {
    return ostrel_i18n::tr_args("mail-drag-messages", {{"count", texts::count_arg(count)}});
}

ostrel_ui::drag::DragSource message_drag_source() {
    return {std::string(message_drag_kind),
            std::make_shared<const std::function<std::string(std::size_t)>>(
                [](std::size_t n) { return message_drag_text(n); })};
}

} // namespace ostrel_mail_ui::module
