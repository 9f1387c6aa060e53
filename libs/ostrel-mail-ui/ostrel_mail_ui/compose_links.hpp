// Links activated in a compose body (ctrl-click): web links open in the desktop's browser, mail
// links start a new message, anything else is ignored. The browser is reached through a small
// opener interface, so that tests can record instead of launching one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::session {

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Hands an http or https address to the desktop; false when the desktop refused it.
    virtual bool open(const std::string& url) = 0;
};

// Through QDesktopServices.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool open(const std::string& url) override;
};

// Keeps every address it is given and opens nothing.
class RecordingLinkOpener final : public LinkOpener {
public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

std::shared_ptr<LinkOpener> desktop_link_opener();

namespace link_target {
struct Web {
    std::string url;
    bool operator==(const Web&) const = default;
};
struct Mail {
    std::string address;
    bool operator==(const Mail&) const = default;
};
struct Ignored {
    bool operator==(const Ignored&) const = default;
};
} // namespace link_target
using LinkTarget = std::variant<link_target::Web, link_target::Mail, link_target::Ignored>;

// What an activated link address leads to: http and https (scheme in any case, with a host) to
// the browser; mailto with one usable address to a new message; everything else nowhere.
LinkTarget classify_link(std::string_view address);

} // namespace ostrel_mail_ui::session
