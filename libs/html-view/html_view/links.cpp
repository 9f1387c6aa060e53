#include <algorithm>
#include <array>
#include <html_view/links.hpp>
#include <html_view/url_text.hpp>
#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>
#include <vector>
#include <web_url/percent.hpp>
#include <web_url/url.hpp>

namespace html_view {

std::string detail::clean_url_text(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    const auto kept = text.substr(begin, end - begin);
    for (std::size_t i = 0; i < kept.size();) {
        const char32_t c = ostrel_core::text::next_char(kept, i);
        if (c != '\t' && c != '\n' && c != '\r') {
            ostrel_core::text::append_utf8(out, c);
        }
    }
    return out;
}

namespace links {
namespace {

bool has_host(const web_url::Url& url) {
    return url.host && !url.host->serialize().empty();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto at = s.find(sep, start);
        parts.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// A text like "example.com" or "www.example.co.uk/path": dotted labels of letters, digits, "-"
// and ":", the last label two letters or more.
bool looks_like_host(std::string_view text) {
    const auto host = text.substr(0, text.find_first_of("/?#"));
    const auto labels = split(host, '.');
    if (labels.size() < 2) {
        return false;
    }
    for (auto label : labels) {
        if (label.empty()) {
            return false;
        }
        for (std::size_t i = 0; i < label.size();) {
            const char32_t c = ostrel_core::text::next_char(label, i);
            if (!(c == '-' || c == ':' || u_isalnum(static_cast<UChar32>(c)))) {
                return false;
            }
        }
    }
    const auto last = labels.back();
    if (ostrel_core::text::char_count(last) < 2) {
        return false;
    }
    for (std::size_t i = 0; i < last.size();) {
        if (!u_isalpha(static_cast<UChar32>(ostrel_core::text::next_char(last, i)))) {
            return false;
        }
    }
    return true;
}

// The text as it is painted: code points that render as nothing (soft hyphens, zero-width
// spaces and joiners, direction controls) would otherwise hide a host name from the checks.
std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<UChar32>(ostrel_core::text::next_char(text, i));
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
            u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
            continue;
        ostrel_core::text::append_utf8(out, static_cast<char32_t>(c));
    }
    return out;
}

// What a shown URL with user information seems to name: "https://bank.example@evil.example/"
// reads as bank.example.
std::string seeming_site(const web_url::Url& url) {
    const std::string user = ostrel_core::text::to_lower(web_url::percent_decode(url.username));
    if (looks_like_host(user)) {
        if (auto parsed = web_url::parse("https://" + user); parsed && has_host(*parsed))
            return site_of_host(parsed->host->serialize());
    }
    return user.empty() ? std::string("@") : user;
}

} // namespace

LinkTarget classify_link(std::string_view href) {
    const std::string cleaned = detail::clean_url_text(href);
    const auto url = web_url::parse(cleaned);
    if (!url) {
        return {};
    }
    if (url->scheme == "mailto") {
        const std::string remainder = cleaned.substr(cleaned.find(':') + 1);
        if (remainder.substr(0, remainder.find('?')).find('@') == std::string::npos) {
            return {};
        }
        return {LinkTarget::Kind::Mailto, remainder};
    }
    if ((url->scheme == "http" || url->scheme == "https") && has_host(*url)) {
        return {LinkTarget::Kind::Web, url->href()};
    }
    return {};
}

std::string link_target_text(std::string_view href) {
    auto target = classify_link(href);
    switch (target.kind) {
    case LinkTarget::Kind::Web:
        return std::move(target.text);
    case LinkTarget::Kind::Mailto:
        return "mailto:" + target.text;
    case LinkTarget::Kind::Refused:
        break;
    }
    // Shown to the user, so malformed bytes become U+FFFD.
    const auto shown = ostrel_core::text::truncate_chars(ostrel_core::text::trim(href), 200);
    std::string out;
    for (std::size_t i = 0; i < shown.size();) {
        ostrel_core::text::append_utf8(out, ostrel_core::text::next_char(shown, i));
    }
    return out;
}

std::optional<LinkWarning> link_warning(std::string_view text, std::string_view href) {
    const auto target = classify_link(href);
    if (target.kind != LinkTarget::Kind::Web) {
        return std::nullopt;
    }
    const auto target_url = web_url::parse(target.text);
    if (!target_url || !has_host(*target_url)) {
        return std::nullopt;
    }
    const std::string visible = visible_text(text);
    const auto trimmed = ostrel_core::text::trim(visible);
    const std::string actual = site_of_host(target_url->host->serialize());
    if (const std::string lowered = ostrel_core::text::to_lower(trimmed);
        lowered.starts_with("http://") || lowered.starts_with("https://")) {
        // User information in front of the host is read as the host.
        if (auto shown = web_url::parse(lowered);
            shown && (!shown->username.empty() || !shown->password.empty())) {
            return LinkWarning{seeming_site(*shown), actual};
        }
    }
    if (trimmed.empty() || trimmed.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < trimmed.size();) {
        if (ostrel_core::text::is_white_space(ostrel_core::text::next_char(trimmed, i))) {
            return std::nullopt;
        }
    }
    const std::string lowered = ostrel_core::text::to_lower(trimmed);
    std::expected<web_url::Url, web_url::ParseError> shown_url =
        std::unexpected(web_url::ParseError::MissingScheme);
    if (lowered.starts_with("http://") || lowered.starts_with("https://")) {
        shown_url = web_url::parse(lowered);
    } else if (looks_like_host(lowered)) {
        shown_url = web_url::parse("https://" + lowered);
    }
    if (!shown_url || !has_host(*shown_url)) {
        return std::nullopt;
    }
    LinkWarning warning{site_of_host(shown_url->host->serialize()), actual};
    if (warning.shown == warning.actual) {
        return std::nullopt;
    }
    return warning;
}

std::string site_of_host(std::string_view host) {
    while (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    const std::string lowered = ostrel_core::text::to_lower(host);
    if (lowered.starts_with('[')) {
        return lowered;
    }
    if (lowered.find(':') != std::string::npos) {
        const auto ipv6 = web_url::parse_host("[" + lowered + "]", true);
        if (ipv6) {
            return lowered;
        }
    }
    const auto parsed = web_url::parse_host(lowered, true);
    if (parsed && parsed->kind == web_url::HostKind::Ipv4) {
        return lowered;
    }
    const auto labels = split(lowered, '.');
    static constexpr std::array<std::string_view, 8> generic = {"com", "org", "net", "gov",
                                                                "edu", "co",  "ac",  "or"};
    std::size_t keep = 2;
    if (labels.size() > 2 && labels.back().size() == 2 &&
        std::find(generic.begin(), generic.end(), labels[labels.size() - 2]) != generic.end()) {
        keep = 3;
    }
    keep = std::min(keep, labels.size());
    std::string out;
    for (std::size_t i = labels.size() - keep; i < labels.size(); ++i) {
        if (!out.empty()) {
            out += '.';
        }
        out += labels[i];
    }
    return out;
}

} // namespace links
} // namespace html_view
