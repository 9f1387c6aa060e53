/*
 * Condenses a message's importance, its loaded body and its folder's role into small numeric
 * codes, keeping no state between calls. The folder role is an input of its own, which folder_role
 * looks up in the mail source, so reading_state needs no access to that source.
 */
#include <ostrel_mail_ui/reading_state.hpp>

namespace ostrel_mail_ui::reading {

namespace store = ostrel_core::store;

bool is_own_mail(store::FolderRole role) {
    return role == store::FolderRole::Drafts || role == store::FolderRole::Sent ||
           role == store::FolderRole::Outbox;
}

store::FolderRole folder_role(const source::MailSource& source, const store::FolderId& folder) {
    const std::optional<store::Folder> found = source.folder(folder);
    return found ? found->role : store::FolderRole::Other;
}

std::uint8_t auth_verdict(const store::SenderAuth& auth) {
    switch (auth.dmarc) {
    case store::AuthResult::Pass:
        return 1;
    case store::AuthResult::Fail:
        return 2;
    default:
        break;
    }
    // Forwarding often breaks SPF while the DKIM signature survives, so a passing DKIM cancels the
    // failure: SPF Fail with DKIM Pass gives 0, SPF Fail with any other DKIM result gives 2.
    if (auth.spf == store::AuthResult::Fail && auth.dkim != store::AuthResult::Pass)
        return 2;
    return 0;
}

ReadingState reading_state(const store::Message& message,
                           const std::optional<store::MessageBody>& body, store::FolderRole role) {
    ReadingState s;
    switch (message.importance) {
    case store::Importance::High:
        s.importance = 1;
        break;
    case store::Importance::Low:
        s.importance = 2;
        break;
    case store::Importance::Normal:
        s.importance = 0;
        break;
    }
    // Importance comes from the message itself and is set before this return; everything below
    // reads the body.
    if (!body)
        return s;
    const bool own = is_own_mail(role);
    s.offer_receipt =
        body->receipt_to && role != store::FolderRole::Junk && !own && !message.receipt_answered;
    s.encrypted = body->signature.verdict == store::SignatureVerdict::Encrypted;
    s.truncated = body->truncated;
    s.encoding_problem = body->encoding_problem;
    s.auth = own ? 0 : auth_verdict(body->sender_auth);
    switch (body->signature.verdict) {
    case store::SignatureVerdict::SignedValid:
        s.signature = 1;
        break;
    case store::SignatureVerdict::SignedInvalid:
        s.signature = 2;
        break;
    case store::SignatureVerdict::SignedUnverified:
        s.signature = 3;
        break;
    case store::SignatureVerdict::None:
    // Encrypted is a signature verdict in the store but is reported through s.encrypted, so here
    // it counts as no signature.
    case store::SignatureVerdict::Encrypted:
        s.signature = 0;
        break;
    }
    return s;
}

} // namespace ostrel_mail_ui::reading
