#include "ostrel_jmap/client/session_resource.hpp"

#include "ostrel_jmap/client/small_readers.hpp"

#include <algorithm>
#include <ostrel_core/expected.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

namespace {

constexpr std::string_view kMail = "urn:ietf:params:jmap:mail";

bool same_origin(std::string_view a, std::string_view b) {
    return http::origin(a) == http::origin(b);
}

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A URL of the session given as a path from the root ("/jmap/", as Cyrus writes them) lies on
// the origin that delivered the session; it is made absolute there. Other relative forms stay
// as they are and fail the origin checks.
void resolve_on(const std::string& current, std::string& url) {
    if (url.starts_with('/') && !url.starts_with("//")) {
        if (auto absolute = http::redirect_target(current, url)) {
            url = std::move(*absolute);
        }
    }
}

} // namespace

std::string session_url(std::string_view configured) {
    const std::string_view url = ostrel_core::text::trim(configured);
    if (const auto origin = http::origin(url)) {
        if (url == *origin || url == *origin + "/") {
            return *origin + "/.well-known/jmap";
        }
    }
    return std::string(url);
}

ClientResult<Session> read_session(std::string_view body) {
    auto session = json::from_text<Session>(body);
    if (!session) {
        return std::unexpected(ClientError(ClientError::Malformed{session.error().message}));
    }
    if (ostrel_core::text::trim(session->username).empty() || session->accounts.empty()) {
        return std::unexpected(ClientError(ClientError::NotSignedIn{}));
    }
    if (session->api_url.empty()) {
        return std::unexpected(ClientError(ClientError::Malformed{"apiUrl fehlt"}));
    }
    return std::move(*session);
}

ClientResult<Client> Client::fetch_session(std::shared_ptr<http::Transport> transport,
                                           std::shared_ptr<TokenSource> tokens,
                                           std::string_view url) {
    constexpr int kMaxGets = 4;
    std::string current = session_url(url);
    for (int get = 1;; ++get) {
        OSTREL_TRY(answer, send_authorised(*transport, *tokens, http::HttpRequest::get(current)));
        if (is_redirect(answer->status)) {
            if (!answer->location) {
                return std::unexpected(ClientError(ClientError::ForeignRedirect{}));
            }
            auto target = http::redirect_target(current, *answer->location);
            if (!target) {
                return std::unexpected(ClientError(ClientError::ForeignRedirect{}));
            }
            if (get == kMaxGets) {
                return std::unexpected(ClientError(ClientError::Http{310}));
            }
            current = std::move(*target);
            continue;
        }
        OSTREL_TRY_VOID(check_status(*answer));
        OSTREL_TRY(session, read_session(answer->body));
        for (std::string* u : {&session->api_url, &session->upload_url, &session->download_url,
                               &session->event_source_url}) {
            resolve_on(current, *u);
        }
        if (!http::origin(session->api_url) || !same_origin(session->api_url, current)) {
            return std::unexpected(ClientError(ClientError::ForeignEndpoint{}));
        }
        return Client(std::move(*session), std::move(transport), std::move(tokens));
    }
}

ClientResult<upload::Blob> Client::upload(std::string_view account_id,
                                          std::string_view content_type, std::string bytes) const {
    std::string url = http::fill_template(session_.upload_url,
                                          {{"accountId", http::percent_encoded(account_id)}});
    if (!same_origin(url, session_.api_url)) {
        return std::unexpected(ClientError(ClientError::ForeignEndpoint{}));
    }
    OSTREL_TRY(answer, send_authorised(*transport_, *tokens_,
                                       http::HttpRequest::post(std::move(url), content_type,
                                                               std::move(bytes))));
    OSTREL_TRY_VOID(check_status(*answer));
    auto blob = json::from_text<upload::Blob>(answer->body);
    if (!blob) {
        return std::unexpected(ClientError(ClientError::Malformed{blob.error().message}));
    }
    return std::move(*blob);
}

ClientResult<std::string> Client::download(std::string_view account_id, std::string_view blob_id,
                                           std::string_view name,
                                           std::string_view content_type) const {
    std::string url = http::fill_template(session_.download_url,
                                          {{"accountId", http::percent_encoded(account_id)},
                                           {"blobId", http::percent_encoded(blob_id)},
                                           {"name", http::percent_encoded(name)},
                                           {"type", http::percent_encoded(content_type)}});
    if (!same_origin(url, session_.api_url)) {
        return std::unexpected(ClientError(ClientError::ForeignEndpoint{}));
    }
    OSTREL_TRY(answer,
               send_authorised(*transport_, *tokens_, http::HttpRequest::get(std::move(url))));
    OSTREL_TRY_VOID(check_status(*answer));
    return std::move(answer->body);
}

std::vector<MailAccount> Client::mail_accounts() const {
    const auto primary_it = session_.primary_accounts.find(std::string(kMail));
    const std::string* primary =
        primary_it == session_.primary_accounts.end() ? nullptr : &primary_it->second;
    auto kept = filter_mail_accounts(session_);
    std::stable_sort(kept.begin(), kept.end(), [primary](const auto& a, const auto& b) {
        const bool pa = primary != nullptr && a.first == *primary;
        const bool pb = primary != nullptr && b.first == *primary;
        return pa && !pb;
    });
    std::vector<MailAccount> out;
    out.reserve(kept.size());
    for (auto& [id, account] : kept) {
        MailAccount entry;
        entry.id = std::make_shared<const std::string>(std::move(id));
        entry.address = account.is_personal && session_.username.find('@') != std::string::npos
                            ? session_.username
                            : account.name;
        entry.name = std::move(account.name);
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<QuotaUsage> pick_mail_quota(const std::vector<Quota>& quotas) {
    const auto candidates = storage_quotas(quotas);
    if (candidates.empty()) {
        return std::nullopt;
    }
    const auto for_mail = [](const Quota& q) {
        return q.types.empty() ||
               std::find(q.types.begin(), q.types.end(), "Mail") != q.types.end();
    };
    auto it = std::find_if(candidates.begin(), candidates.end(),
                           [&](const Quota& q) { return q.scope == "account" && for_mail(q); });
    if (it == candidates.end()) {
        it = std::find_if(candidates.begin(), candidates.end(), for_mail);
    }
    if (it == candidates.end()) {
        it = candidates.begin();
    }
    return QuotaUsage{it->used, it->hard_limit};
}

bool account_has_capability(const Session& session, std::string_view account_id,
                            std::string_view capability) {
    const std::string uri(capability);
    if (!session.capabilities.contains(uri)) {
        return false;
    }
    const auto account = session.accounts.find(std::string(account_id));
    return account != session.accounts.end() && account->second.account_capabilities.contains(uri);
}

} // namespace ostrel_jmap::client
