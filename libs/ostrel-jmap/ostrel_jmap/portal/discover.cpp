// Portal discovery: the domain of an address, the request to the discovery service, and what
// the answer gives for the portal link, the meeting service and the test mode.
#include "ostrel_jmap/portal.hpp"

#include <ostrel_core/meeting.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::portal {

namespace text = ostrel_core::text;

namespace {

std::optional<std::string> https_link(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim(*value);
    if (trimmed.size() > 7 && trimmed.starts_with("https://")) {
        return std::string(trimmed);
    }
    return std::nullopt;
}

bool has_white_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (text::is_white_space(text::next_char(s, i))) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> Discovery::portal_link() const {
    if (auto link = https_link(portal_sicherheit)) {
        return link;
    }
    return https_link(portal);
}

std::optional<std::string> Discovery::meetings_base() const {
    if (!services || !services->meetings) {
        return std::nullopt;
    }
    std::string_view base = text::trim(*services->meetings);
    if (!ostrel_core::meeting::parse_https_url(base)) {
        return std::nullopt;
    }
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return std::string(base);
}

std::optional<TestMode> Discovery::active_test_mode() const {
    if (testmode && testmode->aktiv) {
        return testmode;
    }
    return std::nullopt;
}

std::optional<std::string> email_domain(std::string_view address) {
    if (!text::is_valid_utf8(address)) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim(address);
    const auto at = trimmed.rfind('@');
    if (at == std::string_view::npos || at == 0) {
        return std::nullopt;
    }
    const std::string_view domain = trimmed.substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.starts_with('.') ||
        trimmed.ends_with('.')) {
        return std::nullopt;
    }
    if (domain.find_first_of("/@") != std::string_view::npos || has_white_space(domain)) {
        return std::nullopt;
    }
    return text::to_lower(domain);
}

std::expected<Discovery, DiscoveryError> discover(http::Transport& transport, std::string_view base,
                                                  std::string_view address) {
    const auto domain = email_domain(address);
    if (!domain) {
        return std::unexpected(DiscoveryError{DiscoveryError::NotAnAddress{}});
    }
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    std::string url(base);
    url += "/v1/domain/";
    http::percent_encode(*domain, url);
    auto answer = transport.send(http::HttpRequest::get(std::move(url)));
    if (!answer) {
        return std::unexpected(
            DiscoveryError{DiscoveryError::Transport{std::move(answer.error())}});
    }
    if (answer->status == 404) {
        return std::unexpected(DiscoveryError{DiscoveryError::NotFound{}});
    }
    if (answer->status != 200) {
        return std::unexpected(DiscoveryError{DiscoveryError::Status{answer->status}});
    }
    auto document = client::json::from_text<Discovery>(answer->body);
    if (!document) {
        return std::unexpected(DiscoveryError{DiscoveryError::Malformed{}});
    }
    return std::move(*document);
}

} // namespace ostrel_jmap::portal
