#include "ostrel/shell/desktop_open.hpp"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <ostrel/main/log.hpp>
#include <ostrel_core/meeting.hpp>
#include <ostrel_mail_ui/attachments.hpp>

namespace ostrel::shell {
namespace {

using main::LogLevel;

class SystemOpener final : public DesktopOpener {
public:
    void open_url(const std::string& url) override {
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode)))
            main::log(LogLevel::Warn, "Adresse konnte nicht geöffnet werden: {}", url);
    }
    bool open_path(const std::filesystem::path& path) override {
        std::error_code error;
        // A file opens as the type its name says, never as what the desktop guesses from its
        // content: a ".txt" holding HTML stays text.
        const bool opened = std::filesystem::is_regular_file(path, error)
                                ? ostrel_mail_ui::source::open_as_named_type(path)
                                : QDesktopServices::openUrl(
                                      QUrl::fromLocalFile(QString::fromStdString(path.string())));
        if (opened)
            return true;
        main::log(LogLevel::Warn, "Datei konnte nicht geöffnet werden: {}", path.string());
        return false;
    }
};

// The https rule trims; an address handed to the browser must not need that, and must not
// carry a blank or control character the browser would have to guess about.
bool plain(std::string_view address) {
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

std::shared_ptr<DesktopOpener> system_opener() {
    return std::make_shared<SystemOpener>();
}

bool open_server_address(DesktopOpener& opener, std::string_view address) {
    if (address.empty() || !plain(address) || !ostrel_core::meeting::parse_https_url(address)) {
        main::log(LogLevel::Warn, "Adresse nicht geöffnet, kein https: {}", address);
        return false;
    }
    opener.open_url(std::string(address));
    return true;
}

} // namespace ostrel::shell
