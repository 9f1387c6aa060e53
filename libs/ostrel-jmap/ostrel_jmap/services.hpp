#pragma once
// The portal's service endpoints: categories, attachment policy, app list; their answer records
// and the one-shot authorised calls that read them.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/http.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_core/portal.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap::services {

namespace categories {

struct Entry {
    std::string kennung;                     // the message keyword is derived from it
    std::map<std::string, std::string> name; // display names, one per key
    std::string farbe;

    bool operator==(const Entry&) const = default;
};

struct Answer {
    std::vector<Entry> kategorien;

    bool operator==(const Answer&) const = default;
};

} // namespace categories

struct PolicyAnswer {
    std::uint64_t version = 0;
    std::vector<std::string> erlaubt;       // allowed file extensions
    std::vector<std::string> nur_speichern; // extensions that may only be saved
    std::string makro_office;

    bool operator==(const PolicyAnswer&) const = default;
};

namespace apps {

struct Entry {
    std::string kennung;
    std::string name;
    std::optional<std::string> url;
    std::string icon;
    std::string zustand; // "bereit", "gestoert", "einrichtung" or unknown
    std::optional<std::string> hinweis;
    std::string product_name;
    std::string generic_name;
    std::string kind; // "tool" marks a tool

    bool operator==(const Entry&) const = default;
};

struct Answer {
    std::vector<Entry> apps;

    bool operator==(const Answer&) const = default;
};

} // namespace apps

// ---- the calls -------------------------------------------------------------------------------

struct ServiceError {
    struct Unavailable {
        std::optional<std::uint16_t> status; // none: no token, or no answer arrived
        bool operator==(const Unavailable&) const = default;
    };
    struct Malformed {
        bool operator==(const Malformed&) const = default;
    };
    using Variant = std::variant<Unavailable, Malformed>;
    Variant value;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const ServiceError&) const = default;
};

// "Unavailable(None)", "Unavailable(Some(503))", "Malformed": the form of the log lines.
std::string to_string(const ServiceError& e);

template <class T> using ServiceResult = std::expected<T, ServiceError>;

struct PortalCategory {
    std::string keyword;                                    // never empty
    std::vector<std::pair<std::string, std::string>> names; // by key; never empty
    std::string colour;
    bool operator==(const PortalCategory&) const = default;
};

struct PortalAttachmentPolicy {
    std::uint64_t version = 0;
    std::set<std::string> save_only; // none of them also allowed
    std::set<std::string> allowed;
    bool office_macros_save_only = false;
    bool operator==(const PortalAttachmentPolicy&) const = default;
};

struct PortalApp {
    std::string id; // never empty
    std::string product_name;
    std::string label;
    std::string icon;
    std::optional<std::string> url;
    std::optional<std::string> hint;
    bool is_tool = false;
    ostrel_core::portal::AppState status = ostrel_core::portal::AppState::Other;
    bool operator==(const PortalApp&) const = default;
};

// One call to one service, made for a single call and dropped after it.
struct PreparedRequest {
    std::string url;
    std::shared_ptr<http::Transport> transport;
    std::shared_ptr<client::TokenSource> tokens;
};

PreparedRequest categories_request(std::string_view api_base,
                                   std::shared_ptr<http::Transport> transport,
                                   std::shared_ptr<client::TokenSource> tokens);
PreparedRequest attachment_policy_request(std::string_view api_base,
                                          std::shared_ptr<http::Transport> transport,
                                          std::shared_ptr<client::TokenSource> tokens);
PreparedRequest apps_request(std::string_view api_base, std::shared_ptr<http::Transport> transport,
                             std::shared_ptr<client::TokenSource> tokens);

// One authorised GET each; a 401 invalidates the token and is not retried.
ServiceResult<std::vector<PortalCategory>> fetch_categories(const PreparedRequest& request);
// The policy and the exact answer bytes (for the caller's cache).
ServiceResult<std::pair<PortalAttachmentPolicy, std::string>>
fetch_attachment_policy(const PreparedRequest& request);
ServiceResult<std::vector<PortalApp>> fetch_apps(const PreparedRequest& request);

// Reads a policy answer; a kept body is read again with status 200.
ServiceResult<PortalAttachmentPolicy> parse_attachment_policy(std::uint16_t status,
                                                              std::string_view body);

} // namespace ostrel_jmap::services

namespace ostrel_jmap::client::json {

template <> struct Record<services::categories::Entry> {
    static const RecordLayout<services::categories::Entry>& layout();
};
template <> struct Record<services::categories::Answer> {
    static const RecordLayout<services::categories::Answer>& layout();
};
template <> struct Record<services::PolicyAnswer> {
    static const RecordLayout<services::PolicyAnswer>& layout();
};
template <> struct Record<services::apps::Entry> {
    static const RecordLayout<services::apps::Entry>& layout();
};
template <> struct Record<services::apps::Answer> {
    static const RecordLayout<services::apps::Answer>& layout();
};

} // namespace ostrel_jmap::client::json
