#pragma once
// The JMAP creation object of an outgoing message: the server composes the MIME text from it, so
// nothing here writes MIME. Also the envelope parameters of a send at a later time and the
// base64 codec of the stored inline-image bytes.
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/model/base64.hpp"
#include "ostrel_jmap/model/records.hpp"
#include "ostrel_jmap/model/time.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::mail::submit {

// The threading headers of a reply, found on the message answered.
struct ReplyReferences {
    std::vector<std::string> in_reply_to;
    std::vector<std::string> references;
    friend bool operator==(const ReplyReferences&, const ReplyReferences&) = default;
};

// The "Email/set" creation entry of the draft, created in `mailbox_id` (a server id) with
// `message_id` (no angle brackets). Blob ids pair with the draft's attachments and inline
// images by position, up to the shorter list. Never fails.
client::json::Value email_create_object(const model::Draft& draft, const model::Address& sender,
                                        std::string_view mailbox_id, std::string_view message_id,
                                        const std::optional<ReplyReferences>& references,
                                        std::span<const std::string> attachment_blob_ids,
                                        std::span<const std::string> inline_blob_ids,
                                        model::Instant sent_at);

// {"HOLDUNTIL": "YYYY-MM-DDTHH:MM:SSZ"} for a send at `send_at`; nothing for a send now.
std::optional<client::json::Value> hold_until_parameters(std::optional<model::Instant> send_at);

// The one codec of the stored inline-image bytes.
using model::base64_decode;
using model::base64_encode;

} // namespace ostrel_jmap::mail::submit
