#pragma once

// The URL parser and serialiser of the URL standard, for absolute URLs (there is no base URL):
// special schemes with their hosts and paths, opaque paths ("mailto:", "cid:", "javascript:",
// "data:"), domains through IDNA (UTS #46), IPv4 in all its number forms, IPv6, the
// percent-encode sets. Browsers read links this way, so link checks must too.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web_url {

enum class ParseError {
    MissingScheme, // no "scheme:" at the start
    MissingHost,   // a special URL without host, or credentials without host
    InvalidHost,   // forbidden code point, IDNA failure, bad IPv4 or IPv6 address
    InvalidPort,   // not a number, or above 65535
};

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Host {
    HostKind kind = HostKind::Empty;
    std::string name; // Domain and Opaque: the ASCII (or percent-encoded) name
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};
    bool operator==(const Host&) const = default;

    // "example.com", "127.0.0.1", "[::1]", "" for an empty host.
    std::string serialize() const;
};

struct Url {
    std::string scheme;   // lower case, without ":"
    std::string username; // percent-encoded
    std::string password; // percent-encoded
    std::optional<Host> host;
    std::optional<std::uint16_t> port; // never the scheme's default port
    bool has_opaque_path = false;
    std::vector<std::string> path; // segments; an opaque path is the single entry
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    bool operator==(const Url&) const = default;

    bool is_special() const;
    // The serialised URL.
    std::string href() const;
    // Host and port as in "example.com:8080"; empty when there is no host.
    std::string host_and_port() const;
    std::string path_text() const;

    // Setters of the standard; false when the URL cannot take the value (then it is unchanged).
    bool set_scheme(std::string_view scheme);
    bool set_username(std::string_view username);
    bool set_password(std::string_view password);
};

std::expected<Url, ParseError> parse(std::string_view input);

// Host parsing of the standard; `special` for the hosts of special schemes (domains and IP
// addresses), otherwise opaque hosts. The input must not be empty for a special host.
std::expected<Host, ParseError> parse_host(std::string_view input, bool special);

// Default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

} // namespace web_url
