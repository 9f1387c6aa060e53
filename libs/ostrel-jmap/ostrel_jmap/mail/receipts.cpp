/*
 * Sends read receipts over JMAP in two ways. One is a set of arguments that leaves composing the
 * receipt to a server with the MDN capability. The other, `send_receipt_by_hand`, reads the
 * original message, builds the receipt here, uploads it, and then imports, submits and marks in a
 * single request. Both mark the original with the "$mdnsent" keyword, and the by-hand path takes
 * that mark back when the server refuses the import or the submission. The creation ids "k" and
 * "s" tie the calls together, so the argument builders and the code reading the responses must
 * agree on them.
 */
#include "ostrel_jmap/mail/receipts.hpp"

#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/mdn.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::mail::extras {

namespace {

using api::MailError;
using client::json::Value;
using K = MailError::Kind;

constexpr std::string_view kMdn = "urn:ietf:params:jmap:mdn";
constexpr std::string_view kMdnSent = "$mdnsent";

// Wraps the error so that each early exit below can return it as a `ReplayResult`.
api::ReplayResult failure(MailError e) {
    return api::ReplayResult(std::move(e));
}

// A text the user gave counts only when it holds something besides white space.
bool used(std::string_view text) {
    return !ostrel_core::text::trim(text).empty();
}

// The path form "keywords/$mdnsent" changes this one keyword and leaves the others on the message
// alone; sending a whole "keywords" object would replace them. True sets the keyword, null removes
// it.
Value keyword_patch(Value value) {
    return Value{{fmt::format("keywords/{}", kMdnSent), std::move(value)}};
}

// Returns a pointer into `object`, so it must not outlive it. A key that is present with a JSON
// null still gives a non-null pointer, which is why callers also test the type.
const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing or null subject becomes an empty string.
std::string subject_of(const Value& email) {
    const Value* s = member(email, "subject");
    return s != nullptr && s->is_string() ? s->get<std::string>() : std::string();
}

// Splits one nanosecond count into whole seconds and the rest: 1'500'000'000 ns gives 1 s and
// 500'000'000 ns.
model::Instant now() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return model::Instant{ns / 1'000'000'000, static_cast<std::int32_t>(ns % 1'000'000'000)};
}

} // namespace

// The session and the account must both list the capability, as a server may offer it for some
// accounts only. An unknown account id gives false.
bool has_mdn_capability(const MailClient& mail, std::string_view account_id) {
    const auto& session = mail.client().session();
    if (!session.capabilities.contains(std::string(kMdn)))
        return false;
    const auto account = session.accounts.find(std::string(account_id));
    return account != session.accounts.end() &&
           account->second.account_capabilities.contains(std::string(kMdn));
}

// "k" is the creation id of the receipt, and "#k" refers back to it, so the server sets the
// keyword on the original only once the receipt has gone out. Any mode but `Automatic` is reported
// as sent manually.
Value mdn_send_arguments(std::string_view account_id, std::string_view identity_id,
                         std::string_view email_id, model::ReceiptMode mode,
                         const model::ReceiptText& text) {
    Value mdn{{"forEmailId", email_id},
              {"includeOriginalMessage", false},
              {"reportingUA", kReportingUa},
              {"disposition", Value{{"actionMode", "manual-action"},
                                    {"sendingMode", mode == model::ReceiptMode::Automatic
                                                        ? "mdn-sent-automatically"
                                                        : "mdn-sent-manually"},
                                    {"type", "displayed"}}}};
    // A blank subject or body is left out of the object rather than sent as an empty text.
    if (used(text.subject))
        mdn["subject"] = text.subject;
    if (used(text.body))
        mdn["textBody"] = text.body;
    return Value{{"accountId", account_id},
                 {"identityId", identity_id},
                 {"send", Value{{"k", std::move(mdn)}}},
                 {"onSuccessUpdateEmail", Value{{"#k", keyword_patch(true)}}}};
}

// The outer loop runs over the roles, so their order wins over the order of the mailboxes: given
// an inbox followed by a drafts folder, drafts is chosen. None of the three roles present gives
// nullopt.
std::optional<std::string> receipt_folder(const std::vector<Value>& mailboxes) {
    for (const std::string_view role : {"sent", "drafts", "inbox"}) {
        for (const auto& box : mailboxes) {
            const Value* r = member(box, "role");
            if (r == nullptr || !r->is_string() || r->get_ref<const std::string&>() != role)
                continue;
            // The first mailbox of the role decides, even when its id is unusable.
            return api::object_id(box);
        }
    }
    return std::nullopt;
}

// Works only after a call in the same request that creates an email under "k", which "#k" stands
// for. The envelope is given explicitly, so delivery goes to `receipt_address` whatever the
// message headers say. Once submission "s" succeeds, the server destroys the imported copy by
// itself.
Value receipt_submission_arguments(std::string_view account_id, std::string_view identity_id,
                                   std::string_view sender_address,
                                   std::string_view receipt_address) {
    return Value{
        {"accountId", account_id},
        {"create",
         Value{
             {"s", Value{{"identityId", identity_id},
                         {"emailId", "#k"},
                         {"envelope",
                          Value{{"mailFrom", Value{{"email", sender_address}}},
                                {"rcptTo", Value::array({Value{{"email", receipt_address}}})}}}}}}},
        {"onSuccessDestroyEmail", Value::array({"#s"})}};
}

// Formats a mail header date in UTC. The names come from fixed English tables, so the locale has
// no influence. Zero seconds gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string receipt_date(model::Instant time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto t = static_cast<std::time_t>(time.seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} +0000", kDays[tm.tm_wday], tm.tm_mday,
                       kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Nothing on the server changes until the upload, so the checks before it can simply return. After
// the final request the import is judged before the submission, and a refusal of either leads to
// the undo request at the end.
api::ReplayResult send_receipt_by_hand(MailClient& mail, std::string_view account_id,
                                       std::string_view email_id, model::ReceiptMode mode,
                                       const model::ReceiptText& text) {
    auto look = api::new_request(api::kMailCapabilities);
    const auto get_email = look.add_call(
        "Email/get",
        Value{{"accountId", account_id},
              {"ids", Value::array({std::string(email_id)})},
              {"properties", Value::array({"subject", "header:Message-ID:asMessageIds",
                                           "header:Original-Recipient:asText",
                                           "header:Disposition-Notification-To:asText"})}});
    // Null ids ask for every mailbox, since the folder is picked by role afterwards. Sharing the
    // request with "Email/get" saves a round trip.
    const auto get_boxes =
        look.add_call("Mailbox/get", Value{{"accountId", account_id},
                                           {"ids", nullptr},
                                           {"properties", Value::array({"id", "role"})}});
    auto found = api::execute(mail, look);
    if (!found)
        return failure(std::move(found.error()));
    auto emails = client::decode_emails(*found, get_email);
    if (!emails)
        return failure(api::classify_error(std::move(emails.error())));
    auto boxes = client::decode_emails(*found, get_boxes);
    if (!boxes)
        return failure(api::classify_error(std::move(boxes.error())));
    // An unknown id is no method error in "Email/get"; it just yields an empty list.
    if (emails->list.empty())
        return failure(MailError::of(K::NotFound));
    const Value& original = emails->list.front();

    // The receipt goes to the first address the sender asked for in this header. Without a usable
    // one there is nobody to notify, and no receipt is sent.
    std::optional<ostrel_core::Address> notify;
    if (const Value* to = member(original, "header:Disposition-Notification-To:asText");
        to != nullptr && to->is_string())
        notify = ostrel_core::headers::first_address(to->get_ref<const std::string&>());
    if (!notify)
        return failure(MailError::method("keine Adresse für die Bestätigung"));
    // JMAP requires an email to be in at least one mailbox, so even the short-lived imported copy
    // needs a folder.
    const auto folder = receipt_folder(boxes->list);
    if (!folder)
        return failure(MailError::method("kein Ordner"));
    auto sender = submit::resolve_sender(mail, account_id, std::nullopt);
    if (!sender)
        return failure(std::move(sender.error()));
    // An address alone would do for the receipt text, but "EmailSubmission/set" needs an identity
    // id.
    if (!sender->identity)
        return failure(MailError::method("keine Identität"));

    const model::Instant time = now();
    // The sequence number goes into both the message id and the boundary beside the time, to tell
    // apart receipts made at the same instant.
    const std::uint64_t n = mail.next_sequence();
    const std::string subject = subject_of(original);
    ostrel_core::mdn::MdnMessage m;
    m.from = sender->address;
    m.to = notify->email;
    m.subject = used(text.subject) ? text.subject : fmt::format("Read: {}", subject);
    m.text =
        used(text.body) ? text.body : fmt::format("Your message \"{}\" was displayed.", subject);
    m.date = receipt_date(time);
    m.message_id = submit::counter_message_id(time, n, sender->address.email);
    // The parsed header is null when the message has no valid Message-ID, so the list is checked
    // before its first entry is taken.
    if (const Value* ids = member(original, "header:Message-ID:asMessageIds");
        ids != nullptr && ids->is_array() && !ids->empty() && ids->front().is_string())
        m.original_message_id = ids->front().get<std::string>();
    m.reporting_ua = std::string(kReportingUa);
    if (const Value* r = member(original, "header:Original-Recipient:asText");
        r != nullptr && r->is_string()) {
        // A header of only white space is treated as absent.
        if (const auto trimmed = ostrel_core::text::trim(r->get_ref<const std::string&>());
            !trimmed.empty())
            m.original_recipient = std::string(trimmed);
    }
    m.final_recipient = sender->address.email;
    m.boundary = fmt::format("=_ostrel_mdn_{}_{:x}", submit::nanoseconds_hex(time), n);
    m.automatic = mode == model::ReceiptMode::Automatic;

    auto blob = mail.client().upload(account_id, "message/rfc822", ostrel_core::mdn::build_mdn(m));
    if (!blob)
        return failure(api::classify_error(std::move(blob.error())));

    // The server runs the calls in order, so the import must come before the submission that
    // refers to its "#k". The copy is imported as "$seen" to keep it from showing up as unread.
    auto send = api::new_request(api::kSubmissionCapabilities);
    const auto import =
        send.add_call("Email/import",
                      Value{{"accountId", account_id},
                            {"emails", Value{{"k", Value{{"blobId", blob->blob_id},
                                                         {"mailboxIds", Value{{*folder, true}}},
                                                         {"keywords", Value{{"$seen", true}}}}}}}});
    const auto submit_call = send.add_call(
        "EmailSubmission/set", receipt_submission_arguments(account_id, sender->identity->id,
                                                            sender->address.email, notify->email));
    // The keyword is set before the outcome of the submission is known here, hence the undo below.
    send.add_call("Email/set",
                  Value{{"accountId", account_id},
                        {"update", Value{{std::string(email_id), keyword_patch(true)}}}});
    auto sent = api::execute(mail, send);
    if (!sent)
        return failure(std::move(sent.error()));

    // An empty `outcome` means success. `imported` keeps the server id of the copy, which the undo
    // needs because "#k" has no meaning in a later request.
    std::optional<MailError> outcome;
    std::optional<std::string> imported;
    auto imports = api::decode_set_response(*sent, import);
    if (imports && imports->created) {
        if (const auto k = imports->created->find("k"); k != imports->created->end())
            imported = api::object_id(k->second);
    }
    auto submission = api::decode_set_response(*sent, submit_call);
    // The import is checked first: if it was refused, the submission fails as well for want of
    // "#k", and the import's error names the real cause.
    if (!imports)
        outcome = std::move(imports.error());
    else if (!submission)
        outcome = std::move(submission.error());
    else if (const auto refused = imports->error_for("k"))
        outcome = submit::set_error_as_mail_error(*refused);
    else if (const auto refused_s = submission->error_for("s"))
        outcome = submit::set_error_as_mail_error(*refused_s);

    if (!outcome) {
        submit::tidy_up_submission(mail, account_id, *submission);
        return api::ReplaySuccess{};
    }
    // Leave nothing behind: the received message unanswered again, no imported copy.
    auto undo = api::new_request(api::kMailCapabilities);
    // Stays an empty array when no copy was created, and the undo then just removes the keyword.
    Value destroy = Value::array();
    if (imported)
        destroy.push_back(*imported);
    // The result of this request is ignored, so the caller gets the error that stopped the receipt
    // and not one from the undo.
    undo.add_call("Email/set",
                  Value{{"accountId", account_id},
                        {"update", Value{{std::string(email_id), keyword_patch(nullptr)}}},
                        {"destroy", std::move(destroy)}});
    (void)api::execute(mail, undo);
    // `NotFound` is the answer above for a missing original message. Here that message was found,
    // so the kind is changed to keep a refused send from being read that way.
    if (outcome->kind == K::NotFound)
        outcome = MailError::method("EmailSubmission");
    return failure(std::move(*outcome));
}

} // namespace ostrel_jmap::mail::extras
