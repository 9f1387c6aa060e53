#pragma once

// What a shown message, its loaded body and its folder say, condensed into the seven small
// verdicts that the header marks, the read-receipt notice and the picture policy share. One pure
// function from plain inputs, so that every reader sees the same verdicts.

#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/source.hpp>

namespace ostrel_mail_ui::reading {

struct ReadingState {
    std::uint8_t offer_receipt = 0;    // 1: a read receipt may be offered
    std::uint8_t encrypted = 0;        // 1: the body is encrypted
    std::uint8_t truncated = 0;        // 1: the server sent only part of the body
    std::uint8_t encoding_problem = 0; // 1: parts of the body could not be decoded
    std::uint8_t importance = 0;       // 0 none, 1 high, 2 low
    std::uint8_t auth = 0;             // 0 none, 1 sender verified, 2 verification failed
    std::uint8_t signature = 0;        // 0 none, 1 valid, 2 invalid, 3 signed but not checked
    bool operator==(const ReadingState&) const = default;
};

// Drafts, Sent and Outbox: the user's own mail, whose authentication and receipt requests say
// nothing about a sender.
bool is_own_mail(ostrel_core::store::FolderRole role);

// The role of the message's folder; `Other` for a folder the source does not know.
ostrel_core::store::FolderRole folder_role(const source::MailSource& source,
                                           const ostrel_core::store::FolderId& folder);

// The server's authentication verdict on the sender (0 none, 1 verified, 2 failed): DMARC
// decides when it gave a verdict; without one, a failed SPF with no passing DKIM counts as
// failed, and DKIM passing alone proves nothing about the visible sender.
std::uint8_t auth_verdict(const ostrel_core::store::SenderAuth& auth);

// `body` is the message's loaded body, none while it is not there: then every verdict except
// the importance is 0.
ReadingState reading_state(const ostrel_core::store::Message& message,
                           const std::optional<ostrel_core::store::MessageBody>& body,
                           ostrel_core::store::FolderRole role);

} // namespace ostrel_mail_ui::reading
