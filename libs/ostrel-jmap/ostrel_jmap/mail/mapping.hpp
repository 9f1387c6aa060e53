#pragma once
// JMAP records into the local mail model: folders, message list rows and bodies, local ids,
// categories as keywords, a plain-text rendering of HTML, and the trust in Authentication-Results.
// Every function is pure.
#include "ostrel_jmap/client/email.hpp"
#include "ostrel_jmap/client/email_body.hpp"
#include "ostrel_jmap/client/mailbox.hpp"
#include "ostrel_jmap/model/records.hpp"

#include <expected>
#include <optional>
#include <ostrel_core/headers.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::mail::mapping {

using ostrel_core::store::Relation;

struct FetchedBody {
    model::MessageBody body;
    std::vector<model::Address> bcc;
    std::optional<std::pair<Relation, std::string>> related; // server Email id
    bool draft = false;
    bool operator==(const FetchedBody&) const = default;
};

struct MappingError {
    enum class Kind : std::uint8_t { BadTimestamp, NoMailbox };
    Kind kind = Kind::NoMailbox;
    std::string text; // the receivedAt text, or the Email id
    bool operator==(const MappingError&) const = default;
};

// `NoMailbox("M42")`.
std::string to_string(const MappingError& e);

model::FolderEntry folder_from_mailbox(std::string_view account_id, const client::Mailbox& mailbox);
std::expected<model::Message, MappingError> message_from_email(std::string_view account_id,
                                                               const client::Email& email);
FetchedBody body_from_email(const client::EmailBody& email,
                            std::span<const std::string> trusted_ids);

model::Address address_from_wire(const client::EmailAddress& address);
ostrel_core::store::FolderRole folder_role(std::optional<std::string_view> role);
model::Attachment attachment_from_part(const client::BodyPart& part);

// The category a keyword set to true stands for, if any.
std::optional<std::string> keyword_category(std::string_view keyword);
// The "=xx" form of a category name as a plain user keyword.
std::string category_plain_keyword(std::string_view name);
// The keyword patches for adding and removing categories: (keyword, true to set, false to clear).
std::vector<std::pair<std::string, bool>>
category_keyword_changes(std::span<const std::string> add, std::span<const std::string> remove);

// "<account>/<server id>".
ostrel_core::SharedString scoped_id(std::string_view account_id, std::string_view server_id);
// Split at the first "/"; none when either side is empty.
std::optional<std::pair<std::string_view, std::string_view>> split_scoped_id(std::string_view id);

std::string html_to_text(std::string_view html);
void push_html_text(std::string_view text, std::string& out);
void push_collapsed(std::string_view text, std::string& out);

std::optional<std::string> header_parameter(std::string_view value, std::string_view name);
std::optional<std::pair<Relation, std::string>> parse_related(std::string_view value);
model::SignatureStatus signature_status(const client::BodyPart* root,
                                        const client::OptionalText& content_type);
std::optional<ostrel_core::headers::AuthResults>
trusted_auth_results(std::span<const std::string> values, std::span<const std::string> trusted_ids);
model::SenderAuth sender_auth(std::span<const std::string> values,
                              std::span<const std::string> trusted_ids);

} // namespace ostrel_jmap::mail::mapping
