#pragma once
// The JMAP client over a checked session: request execution with one token refresh and retry
// after HTTP 401, the status rule for failed answers, typed decoding of each call's answer by
// its call id, uploads and downloads, and the error of every client operation.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/email.hpp"
#include "ostrel_jmap/client/email_body.hpp"
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/client/mailbox.hpp"
#include "ostrel_jmap/client/request.hpp"
#include "ostrel_jmap/client/responses.hpp"
#include "ostrel_jmap/client/session.hpp"
#include "ostrel_jmap/http.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap::client {

using TransportErrorKind = http::TransportErrorKind;

// The "type" of a method-level error; `Other` keeps the type text.
struct MethodErrorKind {
    enum class Kind {
        UnknownMethod,
        InvalidArguments,
        AccountNotFound,
        AccountReadOnly,
        CannotCalculateChanges,
        StateMismatch,
        NotFound,
        Forbidden,
        OverQuota,
        TooLarge,
        InvalidProperties,
        ServerFail,
        Other,
    };
    Kind kind = Kind::Other;
    std::string other; // the type text of Other

    static MethodErrorKind from_type(std::string_view type);
    friend bool operator==(const MethodErrorKind&, const MethodErrorKind&) = default;
};

struct MethodError {
    MethodErrorKind kind;
    std::optional<std::string> description;

    // Never fails: a missing or non-string "type" gives Other with the empty text.
    static MethodError from_arguments(const json::Value& arguments);
    friend bool operator==(const MethodError&, const MethodError&) = default;
};

struct ClientError {
    struct Transport {
        TransportErrorKind kind;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    struct Auth {
        AuthError error;
        friend bool operator==(const Auth&, const Auth&) = default;
    };
    struct Unauthorized {
        friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
    };
    struct NotSignedIn {
        friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
    };
    struct ForeignRedirect {
        friend bool operator==(const ForeignRedirect&, const ForeignRedirect&) = default;
    };
    struct ForeignEndpoint {
        friend bool operator==(const ForeignEndpoint&, const ForeignEndpoint&) = default;
    };
    struct Http {
        std::uint16_t status = 0;
        friend bool operator==(const Http&, const Http&) = default;
    };
    // The whole request was refused with a problem document; `kind` is its type without
    // "urn:ietf:params:jmap:error:".
    struct Request {
        std::uint16_t status = 0;
        std::string kind;
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct Malformed {
        std::string message;
        friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    struct MissingResponse {
        friend bool operator==(const MissingResponse&, const MissingResponse&) = default;
    };
    struct Method {
        MethodError error;
        friend bool operator==(const Method&, const Method&) = default;
    };
    struct NoMailAccount {
        friend bool operator==(const NoMailAccount&, const NoMailAccount&) = default;
    };
    struct NotConfigured {
        friend bool operator==(const NotConfigured&, const NotConfigured&) = default;
    };

    using Variant = std::variant<Transport, Auth, Unauthorized, NotSignedIn, ForeignRedirect,
                                 ForeignEndpoint, Http, Request, Malformed, MissingResponse, Method,
                                 NoMailAccount, NotConfigured>;
    Variant value;

    template <class T>
    requires std::is_constructible_v<Variant, T> ClientError(T v) : value(std::move(v)) {}

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }

    friend bool operator==(const ClientError&, const ClientError&) = default;
};

// `Unauthorized`, `Transport(Timeout)`, `Http { status: 302 }`,
// `Request { status: 500, kind: "limit" }`, `Malformed("…")`,
// `Method(MethodError { kind: ServerFail, description: None })` …
std::string to_string(const ClientError& e);
std::string to_string(const MethodError& e);
// `InvalidArguments`, `Other("…")`.
std::string to_string(const MethodErrorKind& k);
// The text in double quotes, with backslashes before quotes and backslashes.
std::string debug_quoted(std::string_view text);

template <class T> using ClientResult = std::expected<T, ClientError>;

// The status rule shared by requests, uploads, downloads and the session resource: 2xx is
// success; else a JMAP problem document gives Request, anything else Http.
ClientResult<void> check_status(const http::HttpAnswer& answer);

// Sends `request` with a token from `tokens`; on 401 invalidates, takes a new token and sends
// once more; a second 401 is Unauthorized. Statuses are otherwise left to the caller.
ClientResult<http::HttpAnswer> send_authorised(http::Transport& transport, TokenSource& tokens,
                                               const http::HttpRequest& request);

// Reads the envelope of an API answer body.
ClientResult<RawResponse> parse_response(std::string_view body);

// A mail account of the session, the primary mail account first.
struct MailAccount {
    std::shared_ptr<const std::string> id;
    std::string name;
    std::string address;

    friend bool operator==(const MailAccount& a, const MailAccount& b) {
        return *a.id == *b.id && a.name == b.name && a.address == b.address;
    }
};

class Client {
public:
    // A client over a session that was already read and checked (see fetch_session).
    Client(Session session, std::shared_ptr<http::Transport> transport,
           std::shared_ptr<TokenSource> tokens);

    // Fetches the session resource at `url` (a bare origin gets "/.well-known/jmap"),
    // following up to three redirects within the same origin, and checks it.
    static ClientResult<Client> fetch_session(std::shared_ptr<http::Transport> transport,
                                              std::shared_ptr<TokenSource> tokens,
                                              std::string_view url);

    // Posts the request to the API URL and reads the envelope.
    ClientResult<RawResponse> execute(const Request& request) const;
    // The sending half of execute: the body bytes of a successful answer.
    ClientResult<std::string> post_request(const Request& request) const;

    ClientResult<upload::Blob> upload(std::string_view account_id, std::string_view content_type,
                                      std::string bytes) const;
    ClientResult<std::string> download(std::string_view account_id, std::string_view blob_id,
                                       std::string_view name, std::string_view content_type) const;

    std::vector<MailAccount> mail_accounts() const;

    const Session& session() const { return session_; }
    const std::shared_ptr<http::Transport>& transport() const { return transport_; }
    const std::shared_ptr<TokenSource>& token_source() const { return tokens_; }

private:
    Session session_;
    std::shared_ptr<http::Transport> transport_;
    std::shared_ptr<TokenSource> tokens_;
};

// ---- typed decoding --------------------------------------------------------------------------

// Takes the first method response with `call_id` out of the envelope (later ones move up):
// MissingResponse when there is none, Method for an "error" response.
ClientResult<MethodResponse> take_response(RawResponse& response, std::string_view call_id);
// The same, giving the response's arguments as a parsed value.
ClientResult<json::Value> take_arguments(RawResponse& response, std::string_view call_id);

// Decodes the arguments of the call's answer into T; Malformed with the reader's text (which
// has no positions, as of a parsed value). Arguments left in the answer's parsed text are read
// from there.
template <class T> ClientResult<T> decode_call(RawResponse& response, std::string_view call_id) {
    auto found = take_response(response, call_id);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    auto record = found->parsed ? json::Reader<T>::read(found->parsed.input())
                                : json::from_value<T>(found->arguments);
    if (!record) {
        return std::unexpected(ClientError(ClientError::Malformed{record.error().message}));
    }
    return std::move(*record);
}

template <class E>
ClientResult<GetResponse<E>> decode_get(RawResponse& response, std::string_view call_id) {
    return decode_call<GetResponse<E>>(response, call_id);
}

// The /get answers by their entry record.
ClientResult<GetResponse<Email>> decode_email_summaries(RawResponse& response,
                                                        std::string_view call_id);
ClientResult<GetResponse<Mailbox>> decode_mailboxes(RawResponse& response,
                                                    std::string_view call_id);
ClientResult<GetResponse<Identity>> decode_identities(RawResponse& response,
                                                      std::string_view call_id);
ClientResult<GetResponse<EmailBody>> decode_full_emails(RawResponse& response,
                                                        std::string_view call_id);
ClientResult<GetResponse<Quota>> decode_quotas(RawResponse& response, std::string_view call_id);
ClientResult<GetResponse<Vacation>> decode_vacation(RawResponse& response,
                                                    std::string_view call_id);
ClientResult<GetResponse<Blob>> decode_email_blobs(RawResponse& response, std::string_view call_id);
// A /get answer whose entries stay parsed JSON values.
ClientResult<GetResponse<json::Value>> decode_emails(RawResponse& response,
                                                     std::string_view call_id);
// The answer's arguments as they came (EmailSubmission/set, MDN/send).
ClientResult<json::Value> decode_submission_response(RawResponse& response,
                                                     std::string_view call_id);
ClientResult<SetResponse> decode_set(RawResponse& response, std::string_view call_id);
ClientResult<QueryResponse> decode_query(RawResponse& response, std::string_view call_id);
ClientResult<ChangesResponse> decode_changes(RawResponse& response, std::string_view call_id);

// ---- small helpers for the callers -----------------------------------------------------------

// "2025-03-01T08:00:00Z" as a JSON string; the nanoseconds are dropped.
json::Value utc_timestamp_value(std::int64_t seconds, std::uint32_t nanoseconds = 0);

// The bytes of a JSON string holding base64 text; none for anything else.
std::optional<std::shared_ptr<const std::vector<std::byte>>>
attachment_bytes(const json::Value& value);

// The longest leading run of ASCII letters and digits.
std::string alnum_prefix(std::string_view text);

// Now, when OSTREL_PREFETCH_TRACE is present (any value, the empty one too); else none.
std::optional<std::chrono::system_clock::time_point> prefetch_trace();

// OSTREL_AUTHSERV_ID split at ",", trimmed, ASCII lower-cased, empty pieces dropped; none when
// unset, not UTF-8, or without any piece.
std::optional<std::vector<std::string>> authserv_ids();

} // namespace ostrel_jmap::client
