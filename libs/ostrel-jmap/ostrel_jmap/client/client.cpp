#include "ostrel_jmap/client/client.hpp"

#include "ostrel_jmap/model/base64.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostrel_core/check.hpp>
#include <ostrel_core/expected.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

namespace {

constexpr std::string_view kProblemPrefix = "urn:ietf:params:jmap:error:";
constexpr std::string_view kJson = "application/json";

std::string quote_text(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string kind_name(const MethodErrorKind& k) {
    using K = MethodErrorKind::Kind;
    switch (k.kind) {
    case K::UnknownMethod:
        return "UnknownMethod";
    case K::InvalidArguments:
        return "InvalidArguments";
    case K::AccountNotFound:
        return "AccountNotFound";
    case K::AccountReadOnly:
        return "AccountReadOnly";
    case K::CannotCalculateChanges:
        return "CannotCalculateChanges";
    case K::StateMismatch:
        return "StateMismatch";
    case K::NotFound:
        return "NotFound";
    case K::Forbidden:
        return "Forbidden";
    case K::OverQuota:
        return "OverQuota";
    case K::TooLarge:
        return "TooLarge";
    case K::InvalidProperties:
        return "InvalidProperties";
    case K::ServerFail:
        return "ServerFail";
    case K::Other:
        return "Other(" + quote_text(k.other) + ")";
    }
    ostrel_core::check::unreachable("a MethodErrorKind without a name");
}

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// ---- method errors ---------------------------------------------------------------------------

MethodErrorKind MethodErrorKind::from_type(std::string_view type) {
    using K = Kind;
    static const std::pair<std::string_view, K> kTable[] = {
        {"unknownMethod", K::UnknownMethod},
        {"invalidArguments", K::InvalidArguments},
        {"accountNotFound", K::AccountNotFound},
        {"accountReadOnly", K::AccountReadOnly},
        {"cannotCalculateChanges", K::CannotCalculateChanges},
        {"stateMismatch", K::StateMismatch},
        {"notFound", K::NotFound},
        {"forbidden", K::Forbidden},
        {"overQuota", K::OverQuota},
        {"tooLarge", K::TooLarge},
        {"invalidProperties", K::InvalidProperties},
        {"serverFail", K::ServerFail},
        {"serverUnavailable", K::ServerFail},
        {"serverPartialFail", K::ServerFail},
    };
    for (const auto& [text, kind] : kTable) {
        if (text == type) {
            return MethodErrorKind{kind, {}};
        }
    }
    return MethodErrorKind{K::Other, std::string(type)};
}

MethodError MethodError::from_arguments(const json::Value& arguments) {
    MethodError e;
    std::string_view type;
    std::optional<std::string> description;
    if (arguments.is_object()) {
        if (auto it = arguments.find("type"); it != arguments.end() && it->is_string()) {
            type = it->get_ref<const std::string&>();
        }
        if (auto it = arguments.find("description"); it != arguments.end() && it->is_string()) {
            description = it->get<std::string>();
        }
    }
    e.kind = MethodErrorKind::from_type(type);
    e.description = std::move(description);
    return e;
}

std::string to_string(const MethodErrorKind& k) {
    return kind_name(k);
}

std::string debug_quoted(std::string_view text) {
    return quote_text(text);
}

std::string to_string(const MethodError& e) {
    return "MethodError { kind: " + kind_name(e.kind) + ", description: " +
           (e.description ? "Some(" + quote_text(*e.description) + ")" : std::string("None")) +
           " }";
}

std::string to_string(const ClientError& e) {
    using CE = ClientError;
    return std::visit(
        Overloaded{
            [](const CE::Transport& t) { return "Transport(" + http::to_string(t.kind) + ")"; },
            [](const CE::Auth& a) { return "Auth(" + to_string(a.error) + ")"; },
            [](const CE::Unauthorized&) { return std::string("Unauthorized"); },
            [](const CE::NotSignedIn&) { return std::string("NotSignedIn"); },
            [](const CE::ForeignRedirect&) { return std::string("ForeignRedirect"); },
            [](const CE::ForeignEndpoint&) { return std::string("ForeignEndpoint"); },
            [](const CE::Http& h) { return "Http { status: " + std::to_string(h.status) + " }"; },
            [](const CE::Request& r) {
                return "Request { status: " + std::to_string(r.status) +
                       ", kind: " + quote_text(r.kind) + " }";
            },
            [](const CE::Malformed& m) { return "Malformed(" + quote_text(m.message) + ")"; },
            [](const CE::MissingResponse&) { return std::string("MissingResponse"); },
            [](const CE::Method& m) { return "Method(" + to_string(m.error) + ")"; },
            [](const CE::NoMailAccount&) { return std::string("NoMailAccount"); },
            [](const CE::NotConfigured&) { return std::string("NotConfigured"); },
        },
        e.value);
}

// ---- sending ---------------------------------------------------------------------------------

ClientResult<void> check_status(const http::HttpAnswer& answer) {
    if (answer.status >= 200 && answer.status <= 299) {
        return {};
    }
    // Anything on the way may answer with an error page: read it with our own reader, linear in
    // the body and depth-limited. Of a key given twice the last one counts.
    if (const auto document = json::Document::parse(answer.body)) {
        const json::Input root = document->root();
        std::optional<std::string_view> type;
        if (root.kind() == json::Kind::Object)
            for (std::size_t i = 0; i < root.size(); ++i)
                if (root.key(i) == "type")
                    type = root.member(i).kind() == json::Kind::String
                               ? std::optional(root.member(i).string())
                               : std::nullopt;
        if (type && type->starts_with(kProblemPrefix))
            return std::unexpected(ClientError(ClientError::Request{
                answer.status, std::string(type->substr(kProblemPrefix.size()))}));
    }
    return std::unexpected(ClientError(ClientError::Http{answer.status}));
}

ClientResult<http::HttpAnswer> send_authorised(http::Transport& transport, TokenSource& tokens,
                                               const http::HttpRequest& request) {
    auto token = tokens.access_token();
    if (!token) {
        return std::unexpected(ClientError(ClientError::Auth{std::move(token.error())}));
    }
    auto answer = transport.send(request.with_bearer(std::move(*token)));
    if (!answer) {
        return std::unexpected(ClientError(ClientError::Transport{std::move(answer.error())}));
    }
    if (answer->status != 401) {
        return std::move(*answer);
    }
    // Servers do not always say error="invalid_token": every 401 earns one fresh token.
    tokens.invalidate();
    token = tokens.access_token();
    if (!token) {
        return std::unexpected(ClientError(ClientError::Auth{std::move(token.error())}));
    }
    answer = transport.send(request.with_bearer(std::move(*token)));
    if (!answer) {
        return std::unexpected(ClientError(ClientError::Transport{std::move(answer.error())}));
    }
    if (answer->status == 401) {
        return std::unexpected(ClientError(ClientError::Unauthorized{}));
    }
    return std::move(*answer);
}

ClientResult<RawResponse> parse_response(std::string_view body) {
    // The arguments stay in the parsed text, shared by the envelope's responses, and are decoded
    // from there: no copy into parsed values, which would hold several times the answer.
    auto document = json::Document::parse(body);
    if (!document) {
        return std::unexpected(ClientError(ClientError::Malformed{document.error().message}));
    }
    auto envelope = json::Reader<RawResponse>::read(document->envelope());
    if (!envelope) {
        return std::unexpected(ClientError(ClientError::Malformed{envelope.error().message}));
    }
    document->release_text();
    return std::move(*envelope);
}

Client::Client(Session session, std::shared_ptr<http::Transport> transport,
               std::shared_ptr<TokenSource> tokens)
    : session_(std::move(session)), transport_(std::move(transport)), tokens_(std::move(tokens)) {}

ClientResult<std::string> Client::post_request(const Request& request) const {
    auto body = request.body();
    if (!body) {
        return std::unexpected(ClientError(ClientError::Malformed{std::move(body.error())}));
    }
    const auto http_request = http::HttpRequest::post(session_.api_url, kJson, std::move(*body));
    OSTREL_TRY(answer, send_authorised(*transport_, *tokens_, http_request));
    OSTREL_TRY_VOID(check_status(*answer));
    return std::move(answer->body);
}

ClientResult<RawResponse> Client::execute(const Request& request) const {
    OSTREL_TRY(body, post_request(request));
    return parse_response(*body);
}

// ---- typed decoding --------------------------------------------------------------------------

ClientResult<MethodResponse> take_response(RawResponse& response, std::string_view call_id) {
    auto& list = response.method_responses;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->call_id != call_id) {
            continue;
        }
        MethodResponse found = std::move(*it);
        list.erase(it);
        if (found.name == "error") {
            return std::unexpected(
                ClientError(ClientError::Method{MethodError::from_arguments(found.value())}));
        }
        return found;
    }
    return std::unexpected(ClientError(ClientError::MissingResponse{}));
}

ClientResult<json::Value> take_arguments(RawResponse& response, std::string_view call_id) {
    auto found = take_response(response, call_id);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    if (found->parsed) {
        return found->parsed.to_value();
    }
    return std::move(found->arguments);
}

ClientResult<GetResponse<Email>> decode_email_summaries(RawResponse& response,
                                                        std::string_view call_id) {
    return decode_get<Email>(response, call_id);
}

ClientResult<GetResponse<Mailbox>> decode_mailboxes(RawResponse& response,
                                                    std::string_view call_id) {
    return decode_get<Mailbox>(response, call_id);
}

ClientResult<GetResponse<Identity>> decode_identities(RawResponse& response,
                                                      std::string_view call_id) {
    return decode_get<Identity>(response, call_id);
}

ClientResult<GetResponse<EmailBody>> decode_full_emails(RawResponse& response,
                                                        std::string_view call_id) {
    return decode_get<EmailBody>(response, call_id);
}

ClientResult<GetResponse<Quota>> decode_quotas(RawResponse& response, std::string_view call_id) {
    return decode_get<Quota>(response, call_id);
}

ClientResult<GetResponse<Vacation>> decode_vacation(RawResponse& response,
                                                    std::string_view call_id) {
    return decode_get<Vacation>(response, call_id);
}

ClientResult<GetResponse<Blob>> decode_email_blobs(RawResponse& response,
                                                   std::string_view call_id) {
    return decode_get<Blob>(response, call_id);
}

ClientResult<GetResponse<json::Value>> decode_emails(RawResponse& response,
                                                     std::string_view call_id) {
    return decode_get<json::Value>(response, call_id);
}

ClientResult<json::Value> decode_submission_response(RawResponse& response,
                                                     std::string_view call_id) {
    return take_arguments(response, call_id);
}

ClientResult<SetResponse> decode_set(RawResponse& response, std::string_view call_id) {
    return decode_call<SetResponse>(response, call_id);
}

ClientResult<QueryResponse> decode_query(RawResponse& response, std::string_view call_id) {
    return decode_call<QueryResponse>(response, call_id);
}

ClientResult<ChangesResponse> decode_changes(RawResponse& response, std::string_view call_id) {
    return decode_call<ChangesResponse>(response, call_id);
}

// ---- small helpers ---------------------------------------------------------------------------

json::Value utc_timestamp_value(std::int64_t seconds, std::uint32_t /*nanoseconds*/) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return json::Value(std::string(text));
}

std::optional<std::shared_ptr<const std::vector<std::byte>>>
attachment_bytes(const json::Value& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    auto bytes = model::base64_decode(value.get_ref<const std::string&>());
    if (!bytes) {
        return std::nullopt;
    }
    return std::make_shared<const std::vector<std::byte>>(std::move(*bytes));
}

std::string alnum_prefix(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size()) {
        const char c = text[n];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            break;
        }
        ++n;
    }
    return std::string(text.substr(0, n));
}

std::optional<std::chrono::system_clock::time_point> prefetch_trace() {
    if (std::getenv("OSTREL_PREFETCH_TRACE") == nullptr) {
        return std::nullopt;
    }
    return std::chrono::system_clock::now();
}

std::optional<std::vector<std::string>> authserv_ids() {
    const char* raw = std::getenv("OSTREL_AUTHSERV_ID");
    if (raw == nullptr || !ostrel_core::text::is_valid_utf8(raw)) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    std::string_view rest(raw);
    for (;;) {
        const auto comma = rest.find(',');
        const auto piece = ostrel_core::text::trim(rest.substr(0, comma));
        if (!piece.empty()) {
            ids.push_back(ostrel_core::text::ascii_lower(piece));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (ids.empty()) {
        return std::nullopt;
    }
    return ids;
}

} // namespace ostrel_jmap::client
