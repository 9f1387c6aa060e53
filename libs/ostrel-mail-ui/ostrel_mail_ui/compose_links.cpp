/*
 * Sorts a link address by its scheme into web, mail or ignored, and hands web addresses to the
 * desktop. Classifying opens nothing, and the opener does not look at the scheme, so
 * classification has to come first.
 */
#include "ostrel_mail_ui/compose_links.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/body_links.hpp>

namespace ostrel_mail_ui::session {

bool DesktopLinkOpener::open(const std::string& url) {
    // Strict mode makes a malformed address an invalid QUrl instead of a silently repaired one.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::shared_ptr<LinkOpener> desktop_link_opener() {
    return std::make_shared<DesktopLinkOpener>();
}

LinkTarget classify_link(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos)
        return link_target::Ignored{};
    const std::string_view scheme = address.substr(0, colon);
    const std::string_view rest = address.substr(colon + 1);
    if (ostrel_core::text::ascii_iequals(scheme, "mailto")) {
        if (auto to = reading::mail_link_address(rest))
            return link_target::Mail{std::move(*to)};
        return link_target::Ignored{};
    }
    if (ostrel_core::text::ascii_iequals(scheme, "http") ||
        ostrel_core::text::ascii_iequals(scheme, "https")) {
        const QUrl url(QString::fromUtf8(address.data(), qsizetype(address.size())),
                       QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            return link_target::Web{std::string(address)};
    }
    return link_target::Ignored{};
}

} // namespace ostrel_mail_ui::session
