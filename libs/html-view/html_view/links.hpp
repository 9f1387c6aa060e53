#pragma once

// What a link of a mail body may lead to, what the view shows for it, and whether its text
// names another site than its target.

#include <optional>
#include <string>
#include <string_view>

namespace html_view::links {

struct LinkTarget {
    enum class Kind { Web, Mailto, Refused };
    Kind kind = Kind::Refused;
    // Web: the normalised http or https URL. Mailto: the text after "mailto:" (address and
    // query). Refused: empty.
    std::string text;
    bool operator==(const LinkTarget&) const = default;
};

// Only http, https and mailto links with an address pass.
LinkTarget classify_link(std::string_view href);

// The text that stands for a link's target: the normalised URL, "mailto:…", or for a refused
// target its first 200 characters.
std::string link_target_text(std::string_view href);

struct LinkWarning {
    std::string shown;  // the site the link's text names
    std::string actual; // the site the target leads to
    bool operator==(const LinkWarning&) const = default;
};

// A warning when the link's text is a web address or host name of another site than the
// target's, read without the code points that paint nothing; a web address with user
// information in front of its host always warns. The text is what the page paints of the link.
std::optional<LinkWarning> link_warning(std::string_view text, std::string_view href);

// The part of a host name that names the site: "mail.example.co.uk" → "example.co.uk",
// "a.b.example.com" → "example.com"; IP addresses whole.
std::string site_of_host(std::string_view host);

} // namespace html_view::links
