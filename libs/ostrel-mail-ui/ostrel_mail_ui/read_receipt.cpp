/*
 * Builds the wording of a read receipt and decides whether a request for one may be answered
 * without asking. Each function looks its message up afresh in the source and keeps no state. The
 * plausibility check only gathers facts from the message, its body, its folder and the user's
 * accounts; the verdict is left to the core's check.
 */
#include "ostrel_mail_ui/read_receipt.hpp"

#include <optional>
#include <ostrel_core/mdn.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace ostrel_mail_ui::reading {

namespace store = ostrel_core::store;

namespace {

// Goes from folder to account to address; if either lookup fails the result is an empty string,
// and the receipt is worded all the same.
std::string account_address(const source::MailSource& source, const store::FolderId& folder) {
    const std::optional<store::Folder> found = source.folder(folder);
    if (!found)
        return {};
    const std::optional<store::Account> account = source.account(found->account);
    return account ? account->email : std::string();
}

} // namespace

ReadReceipt build_read_receipt(const source::MailSource& source,
                               const list::DisplaySettings& settings,
                               const store::MessageId& message, store::Instant now) {
    const std::optional<store::Message> found = source.message(message);
    if (!found)
        return {};
    const std::string to = account_address(source, found->folder);
    const std::string sent = list::format_date_time(settings, found->date);
    const std::string displayed = list::format_date_time(settings, now);
    return ReadReceipt{
        ostrel_i18n::tr_args("mail-receipt-mdn-subject", {{"subject", found->subject}}),
        texts::receipt_body_text(to, found->subject, sent, displayed)};
}

std::string receipt_notice_text(const std::optional<store::MessageBody>& body) {
    // A view into the body's own string, so it is copied into the argument map before this
    // function ends.
    const std::string_view address = body && body->receipt_to
                                         ? ostrel_core::text::trim(body->receipt_to->email)
                                         : std::string_view();
    return ostrel_i18n::tr_args("mail-reading-receipt-requested",
                                {{"address", std::string(address)}});
}

bool receipt_request_plausible(const source::MailSource& source, const store::MessageId& message) {
    const std::optional<store::Message> found = source.message(message);
    if (!found)
        return false;
    const std::optional<store::MessageBody> body = source.body(message);
    if (!body || !body->receipt_to)
        return false;

    ostrel_core::mdn::ReceiptRequest request;
    request.notification_to = body->receipt_to->email;
    request.sender = found->from.email;
    request.return_path = body->return_path;
    request.recipients = found->to;
    // To and Cc are joined into one list, so being named in either counts the same for the check.
    request.recipients.insert(request.recipients.end(), found->cc.begin(), found->cc.end());
    // An account without an address is left out, so an empty string never stands among the user's
    // own addresses.
    for (const store::Account& account : source.accounts())
        if (!account.email.empty())
            request.own_addresses.push_back(account.email);
    // An unknown folder counts as an ordinary one, never as Junk.
    request.folder_role = folder_role(source, found->folder);
    // Only Allowed gives true; whatever else the check may answer counts as not plausible.
    return ostrel_core::mdn::request_matches_sender(request) ==
           ostrel_core::mdn::ReceiptCheck::Allowed;
}

} // namespace ostrel_mail_ui::reading
