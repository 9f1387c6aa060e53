#include "ostrel_jmap/mail/frame.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

bool has_no_whitespace(std::string_view text) {
    for (const char32_t c : ostrel_core::text::decode_utf8_lossy(text))
        if (ostrel_core::text::is_white_space(c))
            return false;
    return true;
}

} // namespace ostrel_jmap::client

namespace ostrel_jmap::mail::api {

namespace {

using client::ClientError;
using client::json::Value;
using TK = http::TransportErrorKind::Kind;
using AK = client::AuthError::Kind;

std::optional<std::uint64_t> non_negative_integer(const Value& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// The value under `key` in the capability object `uri` of `capabilities`.
const Value* capability_member(const std::map<std::string, Value>& capabilities,
                               std::string_view uri, std::string_view key) {
    const auto capability = capabilities.find(std::string(uri));
    if (capability == capabilities.end() || !capability->second.is_object())
        return nullptr;
    const auto member = capability->second.find(key);
    return member == capability->second.end() ? nullptr : &*member;
}

std::optional<std::uint64_t> capability_integer(const std::map<std::string, Value>& capabilities,
                                                std::string_view uri, std::string_view key) {
    const Value* v = capability_member(capabilities, uri, key);
    return v == nullptr ? std::nullopt : non_negative_integer(*v);
}

MailError failed(const ClientError& e) {
    return MailError::failed(client::to_string(e));
}

} // namespace

MailClient::MailClient(client::Client client, std::vector<std::string> trusted_authserv_ids)
    : client_(std::move(client)), trusted_(std::move(trusted_authserv_ids)) {
    // Never the API host: anyone can write a header naming it.
    if (auto configured = client::authserv_ids(); configured && !configured->empty())
        trusted_ = std::move(*configured);
}

std::optional<std::vector<client::Identity>>
MailClient::identities(std::string_view account_id) const {
    std::lock_guard lock(identities_mutex_);
    const auto it = identities_.find(account_id);
    if (it == identities_.end())
        return std::nullopt;
    return it->second;
}

void MailClient::replace_identities(std::string_view account_id,
                                    std::vector<client::Identity> list) {
    std::lock_guard lock(identities_mutex_);
    identities_.insert_or_assign(std::string(account_id), std::move(list));
}

MailError classify_error(ClientError error) {
    if (const auto* t = error.get<ClientError::Transport>())
        return t->kind.kind == TK::Other ? failed(error) : MailError::of(MailError::Kind::Offline);
    if (const auto* a = error.get<ClientError::Auth>()) {
        switch (a->error.kind) {
        case AK::Transport:
            return MailError::of(MailError::Kind::Offline);
        case AK::Rejected:
        case AK::SignInRequired:
            return MailError::of(MailError::Kind::SignInRequired);
        default:
            return failed(error);
        }
    }
    if (error.is<ClientError::Unauthorized>() || error.is<ClientError::NotSignedIn>())
        return MailError::of(MailError::Kind::SignInRequired);
    if (const auto* h = error.get<ClientError::Http>()) {
        switch (h->status) {
        case 429:
        case 502:
        case 503:
        case 504:
            return MailError::of(MailError::Kind::Offline);
        default:
            return failed(error);
        }
    }
    if (const auto* m = error.get<ClientError::Method>()) {
        using MK = client::MethodErrorKind::Kind;
        if (m->error.kind.kind == MK::CannotCalculateChanges)
            return MailError::of(MailError::Kind::CannotCalculateChanges);
        if (m->error.kind.kind == MK::NotFound)
            return MailError::of(MailError::Kind::NotFound);
        const auto& description = m->error.description;
        return MailError::method(client::to_string(m->error.kind) + ": " +
                                 (description ? "Some(" + client::debug_quoted(*description) + ")"
                                              : std::string("None")));
    }
    if (error.is<ClientError::NotConfigured>())
        return MailError::of(MailError::Kind::NotConfigured);
    return failed(error);
}

MailResult<client::RawResponse> execute(const MailClient& mail, const client::Request& request) {
    auto body = mail.client().post_request(request);
    if (!body)
        return std::unexpected(classify_error(std::move(body.error())));
    auto response = client::parse_response(*body);
    if (!response)
        return std::unexpected(classify_error(std::move(response.error())));
    return std::move(*response);
}

MailResult<client::SetResponse> decode_set_response(client::RawResponse& response,
                                                    std::string_view call_id) {
    auto set = client::decode_set(response, call_id);
    if (!set)
        return std::unexpected(classify_error(std::move(set.error())));
    return std::move(*set);
}

MailResult<Value> decode_submission_result(client::RawResponse& response,
                                           std::string_view call_id) {
    auto answer = client::decode_submission_response(response, call_id);
    if (!answer)
        return std::unexpected(classify_error(std::move(answer.error())));
    return std::move(*answer);
}

AccountLimits account_capabilities(const MailClient& mail, std::string_view account_id) {
    const auto& session = mail.client().session();
    AccountLimits limits;
    limits.max_size_upload =
        capability_integer(session.capabilities, "urn:ietf:params:jmap:core", "maxSizeUpload");
    const auto account = session.accounts.find(std::string(account_id));
    if (account == session.accounts.end())
        return limits;
    const auto& capabilities = account->second.account_capabilities;
    limits.max_size_attachments_per_email =
        capability_integer(capabilities, "urn:ietf:params:jmap:mail", "maxSizeAttachmentsPerEmail");
    limits.max_delayed_send =
        capability_integer(capabilities, "urn:ietf:params:jmap:submission", "maxDelayedSend")
            .value_or(0);
    constexpr std::string_view kMdn = "urn:ietf:params:jmap:mdn";
    const bool mdn = session.capabilities.contains(std::string(kMdn)) &&
                     capabilities.contains(std::string(kMdn));
    // Without MDN/send a receipt can still go out as an ordinary submitted message.
    limits.receipts_supported =
        mdn || capabilities.contains(std::string("urn:ietf:params:jmap:submission"));
    return limits;
}

std::size_t batch_size(const MailClient& mail) {
    constexpr std::uint64_t kMax = 25;
    const auto n = capability_integer(mail.client().session().capabilities,
                                      "urn:ietf:params:jmap:core", "maxObjectsInGet");
    if (!n)
        return kMax;
    return *n == 0 ? 1 : static_cast<std::size_t>(std::min(*n, kMax));
}

std::optional<std::string> object_id(const Value& object) {
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.find("id");
    if (id == object.end() || !id->is_string())
        return std::nullopt;
    return id->get<std::string>();
}

} // namespace ostrel_jmap::mail::api
