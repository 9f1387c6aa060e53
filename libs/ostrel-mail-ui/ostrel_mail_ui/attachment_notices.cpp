/*
 * Builds the notifications that the attachment flows show and takes a listed one back out of a
 * window. The builders return a notice without a key or a window, so both are left to the caller;
 * the key made from the attachment id is what withdraw_notice later searches for.
 */
#include "ostrel_mail_ui/attachment_notices.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel_mail_ui::source {

namespace kit = ui_kit::widgets;
namespace policy = ostrel_core::attachment_policy;

std::string attachment_policy_reason(std::optional<policy::Reason> reason) {
    return reason ? ostrel_i18n::tr(std::string(policy::message_key(*reason))) : std::string();
}

std::string attachment_notice_key(std::string_view attachment_id) {
    return "mail-attachment:" + std::string(attachment_id);
}

void withdraw_notice(const kit::WindowHandle& window, std::string_view key) {
    // An empty key names no notice, and a closed window has no list left to search.
    if (key.empty() || !window.is_open())
        return;
    (void)window.update([&](kit::Window& w) {
        kit::Notifications& list = w.root().notifications();
        // The search goes on after a match, so every notice listed under the key is taken out.
        for (const kit::NotificationId id : list.ids())
            if (const kit::Notification* n = list.find(id); n && n->key == key)
                list.remove(id);
    });
}

kit::Notification attachment_policy_notice(std::string_view name, bool reason_only,
                                           std::optional<policy::Reason> reason) {
    const std::string why = attachment_policy_reason(reason);
    if (reason_only)
        return kit::Notification::warning(why);
    std::string text =
        ostrel_i18n::tr_args("mail-attachment-policy-blocked-named", {{"name", std::string(name)}});
    // A missing reason comes back as empty text; the test keeps a stray space off the end of the
    // notice.
    if (!why.empty())
        text += " " + why;
    return kit::Notification::error(std::move(text));
}

} // namespace ostrel_mail_ui::source

namespace ostrel_mail_ui::reading {

ui_kit::widgets::Notification attachment_saved_notice(bool saved, std::string_view name) {
    const ostrel_i18n::Args args = {{"name", std::string(name)}};
    return saved ? ui_kit::widgets::Notification::success(
                       ostrel_i18n::tr_args("mail-attachment-saved", args))
                 : ui_kit::widgets::Notification::error(
                       ostrel_i18n::tr_args("mail-attachment-save-failed", args));
}

} // namespace ostrel_mail_ui::reading
