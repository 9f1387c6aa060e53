#pragma once
// The frame that every mail method call goes through: the mail client held per connection, the
// capability lists, the one mail operation error and its classification from client errors,
// and the per-account limits read from the session.
#include "ostrel_jmap/client/client.hpp"
#include "ostrel_jmap/mail/uploads.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap::client {

// True when the text holds no Unicode White_Space character; the empty text holds none.
bool has_no_whitespace(std::string_view text);

} // namespace ostrel_jmap::client

namespace ostrel_jmap::mail::api {

// The `using` lists, in the order they are sent.
inline constexpr std::array<std::string_view, 2> kMailCapabilities = {"urn:ietf:params:jmap:core",
                                                                      "urn:ietf:params:jmap:mail"};
inline constexpr std::array<std::string_view, 3> kReceiptCapabilities = {
    "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail", "urn:ietf:params:jmap:mdn"};
inline constexpr std::array<std::string_view, 3> kSubmissionCapabilities = {
    "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail", "urn:ietf:params:jmap:submission"};
inline constexpr std::array<std::string_view, 2> kQuotaCapabilities = {
    "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:quota"};
inline constexpr std::array<std::string_view, 2> kVacationCapabilities = {
    "urn:ietf:params:jmap:core", "urn:ietf:params:jmap:vacationresponse"};

// A new request that uses one of the lists above.
inline client::Request new_request(std::span<const std::string_view> capabilities) {
    return client::Request(std::vector<std::string_view>(capabilities.begin(), capabilities.end()));
}

// The error every mail operation hands to its callers. The order of the kinds is fixed.
struct MailError {
    enum class Kind : std::uint8_t {
        Offline,
        NotConfigured,
        SignInRequired,
        CannotCalculateChanges,
        NotFound,
        Method, // `text`: the method error's kind and description
        SenderNotAllowed,
        Failed, // `text`: what failed
    };
    Kind kind = Kind::Failed;
    std::string text;

    static MailError of(Kind k) { return MailError{k, {}}; }
    static MailError method(std::string t) { return MailError{Kind::Method, std::move(t)}; }
    static MailError failed(std::string t) { return MailError{Kind::Failed, std::move(t)}; }

    friend bool operator==(const MailError&, const MailError&) = default;
};

template <class T> using MailResult = std::expected<T, MailError>;

// The outcome of carrying one queued local operation out on the server.
struct ReplaySuccess {
    std::optional<std::string> new_message; // local id of a created Email
    std::optional<std::string> new_folder;  // local id of a created Mailbox
    friend bool operator==(const ReplaySuccess&, const ReplaySuccess&) = default;
};
using ReplayResult = std::variant<ReplaySuccess, MailError>;

struct AccountLimits {
    std::optional<std::uint64_t> max_size_upload;
    std::optional<std::uint64_t> max_size_attachments_per_email;
    std::uint64_t max_delayed_send = 0; // seconds
    bool receipts_supported = false;
    friend bool operator==(const AccountLimits&, const AccountLimits&) = default;
};

// Built once per connection and shared by every mail operation of that connection.
class MailClient {
public:
    // Trusts the Authentication-Results of `trusted_authserv_ids`, the user's own servers as
    // configured; `OSTREL_AUTHSERV_ID` replaces them when set. Nothing is trusted by default.
    explicit MailClient(client::Client client, std::vector<std::string> trusted_authserv_ids = {});
    MailClient(const MailClient&) = delete;
    MailClient& operator=(const MailClient&) = delete;

    const client::Client& client() const { return client_; }
    const std::vector<std::string>& trusted_authserv_ids() const { return trusted_; }

    // The latest Identity/get answer of the account, if one was taken.
    std::optional<std::vector<client::Identity>> identities(std::string_view account_id) const;
    void replace_identities(std::string_view account_id, std::vector<client::Identity> list);

    // Each call gives a new value, starting at 1.
    std::uint64_t next_sequence() { return sequence_.fetch_add(1); }

    bool extended_headers_refused() const { return extended_headers_refused_.load(); }
    void refuse_extended_headers() { extended_headers_refused_.store(true); }

    // Blob ids of the attachment files and inline images this client has uploaded.
    submit::UploadCache& uploads() { return uploads_; }

private:
    client::Client client_;
    std::vector<std::string> trusted_;
    mutable std::mutex identities_mutex_;
    std::map<std::string, std::vector<client::Identity>, std::less<>> identities_;
    std::atomic<std::uint64_t> sequence_{1};
    std::atomic<bool> extended_headers_refused_{false};
    submit::UploadCache uploads_;
};

MailError classify_error(client::ClientError error);

// Posts the request and reads the envelope; each failure comes back classified.
MailResult<client::RawResponse> execute(const MailClient& mail, const client::Request& request);

MailResult<client::SetResponse> decode_set_response(client::RawResponse& response,
                                                    std::string_view call_id);
MailResult<client::json::Value> decode_submission_result(client::RawResponse& response,
                                                         std::string_view call_id);

AccountLimits account_capabilities(const MailClient& mail, std::string_view account_id);

// How many ids one Email/get may carry: 1 to 25.
std::size_t batch_size(const MailClient& mail);

// The "id" member of an object when it is a string.
std::optional<std::string> object_id(const client::json::Value& object);

} // namespace ostrel_jmap::mail::api
