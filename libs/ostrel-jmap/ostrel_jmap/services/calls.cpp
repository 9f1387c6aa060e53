// The portal's service calls: one authorised GET each, never retried.
#include "ostrel_jmap/services.hpp"

#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::services {

namespace text = ostrel_core::text;

namespace {

PreparedRequest prepare(std::string_view base, std::string_view path,
                        std::shared_ptr<http::Transport> transport,
                        std::shared_ptr<client::TokenSource> tokens) {
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    std::string url(base);
    url += path;
    return PreparedRequest{std::move(url), std::move(transport), std::move(tokens)};
}

ServiceError unavailable(std::optional<std::uint16_t> status = std::nullopt) {
    return ServiceError{ServiceError::Unavailable{status}};
}
ServiceError malformed() {
    return ServiceError{ServiceError::Malformed{}};
}

// The body of a 2xx answer, or why there is none.
ServiceResult<http::HttpAnswer> get(const PreparedRequest& request) {
    auto token = request.tokens->access_token();
    if (!token) {
        return std::unexpected(unavailable());
    }
    auto answer = request.transport->send(http::HttpRequest::get(request.url).with_bearer(*token));
    if (!answer) {
        return std::unexpected(unavailable());
    }
    if (answer->status == 401) {
        request.tokens->invalidate();
    }
    if (answer->status < 200 || answer->status > 299) {
        return std::unexpected(unavailable(answer->status));
    }
    return std::move(*answer);
}

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

} // namespace

std::string to_string(const ServiceError& e) {
    if (const auto* u = std::get_if<ServiceError::Unavailable>(&e.value)) {
        return u->status ? "Unavailable(Some(" + std::to_string(*u->status) + "))"
                         : std::string("Unavailable(None)");
    }
    return "Malformed";
}

PreparedRequest categories_request(std::string_view api_base,
                                   std::shared_ptr<http::Transport> transport,
                                   std::shared_ptr<client::TokenSource> tokens) {
    return prepare(api_base, "/v1/kategorien", std::move(transport), std::move(tokens));
}

PreparedRequest attachment_policy_request(std::string_view api_base,
                                          std::shared_ptr<http::Transport> transport,
                                          std::shared_ptr<client::TokenSource> tokens) {
    return prepare(api_base, "/v1/richtlinien/anhaenge", std::move(transport), std::move(tokens));
}

PreparedRequest apps_request(std::string_view api_base, std::shared_ptr<http::Transport> transport,
                             std::shared_ptr<client::TokenSource> tokens) {
    return prepare(api_base, "/v1/apps", std::move(transport), std::move(tokens));
}

ServiceResult<std::vector<PortalCategory>> fetch_categories(const PreparedRequest& request) {
    auto answer = get(request);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    auto decoded = client::json::from_text<categories::Answer>(answer->body);
    if (!decoded) {
        return std::unexpected(malformed());
    }
    std::vector<PortalCategory> out;
    for (auto& entry : decoded->kategorien) {
        PortalCategory c;
        c.keyword = ostrel_core::categories::legacy_category_keyword(entry.kennung);
        if (c.keyword.empty() || entry.name.empty()) {
            continue;
        }
        for (auto& [key, name] : entry.name) { // a std::map: in byte order of the keys
            c.names.emplace_back(key, std::move(name));
        }
        c.colour = text::ascii_lower(text::trim(entry.farbe));
        out.push_back(std::move(c));
    }
    return out;
}

ServiceResult<PortalAttachmentPolicy> parse_attachment_policy(std::uint16_t status,
                                                              std::string_view body) {
    if (status < 200 || status > 299) {
        return std::unexpected(unavailable(status));
    }
    auto decoded = client::json::from_text<PolicyAnswer>(body);
    if (!decoded) {
        return std::unexpected(malformed());
    }
    PortalAttachmentPolicy policy;
    policy.version = decoded->version;
    const std::string macros = text::ascii_lower(text::trim(decoded->makro_office));
    policy.office_macros_save_only =
        macros == "save_only" || macros == "nurspeichern" || macros == "nur_speichern";
    for (const auto& e : decoded->erlaubt) {
        if (auto ext = ostrel_core::attachment_policy::normalize_extension(e)) {
            policy.allowed.insert(std::move(*ext));
        }
    }
    for (const auto& e : decoded->nur_speichern) {
        if (auto ext = ostrel_core::attachment_policy::normalize_extension(e);
            ext && !policy.allowed.contains(*ext)) {
            policy.save_only.insert(std::move(*ext));
        }
    }
    return policy;
}

ServiceResult<std::pair<PortalAttachmentPolicy, std::string>>
fetch_attachment_policy(const PreparedRequest& request) {
    auto answer = get(request);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    auto policy = parse_attachment_policy(answer->status, answer->body);
    if (!policy) {
        return std::unexpected(policy.error());
    }
    return std::pair{std::move(*policy), std::move(answer->body)};
}

ServiceResult<std::vector<PortalApp>> fetch_apps(const PreparedRequest& request) {
    auto answer = get(request);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    auto decoded = client::json::from_text<apps::Answer>(answer->body);
    if (!decoded) {
        return std::unexpected(malformed());
    }
    std::vector<PortalApp> out;
    for (const auto& entry : decoded->apps) {
        PortalApp app;
        app.id = trimmed(entry.kennung);
        if (app.id.empty()) {
            continue;
        }
        app.label = trimmed(entry.generic_name);
        if (app.label.empty()) {
            app.label = trimmed(entry.name);
        }
        app.product_name = trimmed(entry.product_name);
        app.icon = trimmed(entry.icon);
        if (entry.url) {
            app.url = trimmed(*entry.url);
        }
        app.hint = entry.hinweis;
        app.is_tool = text::trim(entry.kind) == "tool";
        app.status = ostrel_core::portal::parse_app_state(entry.zustand);
        out.push_back(std::move(app));
    }
    return out;
}

} // namespace ostrel_jmap::services
