#pragma once
// Message content from the server: bodies in batches with every value capped, one body whole,
// and the bytes of an attachment or of the whole message.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/mail/mapping.hpp"

#include <cstdint>
#include <optional>
#include <ostrel_core/store/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap::mail::api {

// The full list first; a server that refuses it with invalidArguments gets the short list, and
// no body-part properties, for the rest of the mail client's life.
inline constexpr auto& BODY_PROPERTIES_EXTENDED = client::EMAIL_BODY_PROPERTIES;
inline constexpr auto& BODY_PROPERTIES_BASIC = client::EMAIL_BODY_SHORT_PROPERTIES;
inline constexpr auto& BODY_PART_PROPERTIES = client::BODY_PART_PROPERTIES;

// The cap on each body value of a batch, so that one huge message cannot stall the prefetch.
inline constexpr std::uint64_t MAX_BODY_VALUE_BYTES = 262144;

// At most this many attached messages of one fetch are named by their subjects; the rest, and
// those whose blob id is longer than the cap, keep the generic name.
inline constexpr std::size_t MAX_PARSED_MESSAGES = 64;
inline constexpr std::size_t MAX_PARSED_BLOB_ID_BYTES = 255;

// The attachment id that stands for the whole message as a file.
inline constexpr std::string_view RAW_MESSAGE_ATTACHMENT = ostrel_core::store::RAW_MESSAGE;

namespace body_fetch {
// The answer holds no such Email.
struct Missing {
    bool operator==(const Missing&) const = default;
};
// A body value came back cut at the cap; the single fetch has to get it.
struct Truncated {
    bool operator==(const Truncated&) const = default;
};
struct Body {
    mapping::FetchedBody body; // `related` as a local id
    bool operator==(const Body&) const = default;
};
} // namespace body_fetch

using BodyFetch = std::variant<body_fetch::Missing, body_fetch::Truncated, body_fetch::Body>;

// The bodies of several messages of one account (that of the first id) in one Email/get; ids
// of other accounts and malformed ids after the first are left out of request and result.
MailResult<std::vector<std::pair<ostrel_core::SharedString, BodyFetch>>>
fetch_bodies(MailClient& mail, const std::vector<ostrel_core::SharedString>& ids);

// One message with every body value whole; none when the server has no such message.
MailResult<std::optional<mapping::FetchedBody>> fetch_body(MailClient& mail,
                                                           std::string_view message_id);

// The bytes of an attachment of the message; "@raw-message" is the message itself.
MailResult<std::string> download_attachment(const MailClient& mail, std::string_view message_id,
                                            const model::Attachment& attachment);

// Attached messages without a file name of their own are named "<subject>.eml" from one
// Email/parse of their blobs; a failed or unparsable one keeps its empty name.
void name_attached_messages(const MailClient& mail, std::string_view account_id,
                            std::span<mapping::FetchedBody* const> bodies);

// The pieces the three above are made of.
client::ClientResult<client::GetResponse<client::EmailBody>>
get_email_bodies(const MailClient& mail, std::string_view account_id,
                 const std::vector<std::string_view>& email_ids, bool extended);
client::ClientResult<client::GetResponse<client::EmailBody>>
get_email_full(const MailClient& mail, std::string_view account_id, std::string_view email_id,
               bool extended);
client::json::Value full_body_arguments(std::string_view account_id, std::string_view email_id,
                                        bool extended);
// `related` left as the server's Email id.
MailResult<std::optional<mapping::FetchedBody>> get_body(MailClient& mail,
                                                         std::string_view message_id);
// Keeps `related` only on drafts, as a local id of the account.
mapping::FetchedBody localize_related(std::string_view account_id, mapping::FetchedBody body);

} // namespace ostrel_jmap::mail::api
