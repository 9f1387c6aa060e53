#pragma once
// The portal discovery document: where the organisation of a mail domain keeps its identity
// provider, its JMAP server, its portal pages and its other services.
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/http.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_jmap::portal {

struct TestMode {
    bool aktiv = false; // the notice counts only when true
    std::optional<std::string> hinweis;
    std::optional<std::string> sink;

    bool operator==(const TestMode&) const = default;
};

struct Services {
    std::optional<std::string> meetings;

    bool operator==(const Services&) const = default;
};

struct Discovery {
    std::optional<std::string> tenant;
    std::optional<std::string> issuer;
    std::optional<std::string> client_id;
    std::optional<std::string> jmap;
    std::optional<std::string> api;
    std::optional<std::string> files;
    std::optional<std::string> chat;
    std::optional<std::string> meet;
    std::optional<TestMode> testmode;
    std::optional<std::string> portal;
    std::optional<std::string> portal_sicherheit;
    std::optional<std::string> portal_geraete;
    std::optional<std::string> webmail;
    std::optional<Services> services;

    // "portal_sicherheit", else "portal": trimmed, when it is an https:// link.
    std::optional<std::string> portal_link() const;
    // The meeting service of "services": trimmed, an https URL, without trailing "/".
    std::optional<std::string> meetings_base() const;
    // The test-mode record when it is active.
    std::optional<TestMode> active_test_mode() const;

    bool operator==(const Discovery&) const = default;
};

struct DiscoveryError {
    struct Transport {
        http::TransportErrorKind kind;
        bool operator==(const Transport&) const = default;
    };
    struct NotAnAddress {
        bool operator==(const NotAnAddress&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    struct Status {
        std::uint16_t status = 0;
        bool operator==(const Status&) const = default;
    };
    struct Malformed {
        bool operator==(const Malformed&) const = default;
    };
    using Variant = std::variant<Transport, NotAnAddress, NotFound, Status, Malformed>;
    Variant value;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const DiscoveryError&) const = default;
};

// The lower-cased domain of a complete address (something, "@", a dotted domain).
std::optional<std::string> email_domain(std::string_view address);

// Asks the discovery service under `base` for the domain of `address`.
std::expected<Discovery, DiscoveryError> discover(http::Transport& transport, std::string_view base,
                                                  std::string_view address);

} // namespace ostrel_jmap::portal

namespace ostrel_jmap::client::json {

template <> struct Record<portal::TestMode> {
    static const RecordLayout<portal::TestMode>& layout();
};
template <> struct Record<portal::Services> {
    static const RecordLayout<portal::Services>& layout();
};
template <> struct Record<portal::Discovery> {
    static const RecordLayout<portal::Discovery>& layout();
};

} // namespace ostrel_jmap::client::json
