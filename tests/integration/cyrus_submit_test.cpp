// Composing and sending against the real Cyrus of tests/peers/up and its SMTP sink: a draft
// with its own headers read back from Drafts, a send found in the sink with its envelope and in
// Sent (and not sent again on a retry), a later send held with HOLDUNTIL and cancelled, and a
// read receipt built here, uploaded, imported, submitted and tidied away.
#include "cyrus_peer.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap/mail/creation.hpp>
#include <ostrel_jmap/mail/fragments.hpp>
#include <ostrel_jmap/mail/mapping.hpp>
#include <ostrel_jmap/mail/receipts.hpp>
#include <ostrel_jmap/mail/send.hpp>
#include <random>
#include <sstream>
#include <thread>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace submit = ostrel_jmap::mail::submit;
namespace extras = ostrel_jmap::mail::extras;
namespace model = ostrel_jmap::model;
using ostrel_test::cyrus::env;
using ostrel_test::cyrus::now;
using Value = client::json::Value;

namespace {

// A 64-bit random number as decimal digits. Digits alone fit unquoted into addresses, Message-IDs,
// file names and search markers, so one tag can go everywhere.
std::string unique_tag() {
    std::mt19937_64 rng(std::random_device{}());
    return std::to_string(rng());
}

// SetUp signs in, maps mailbox roles to server ids and draws a tag. The mail account and the
// sink's log are not cleared between tests, so each test puts its tag into what it creates and
// searches by that tag.
class CyrusSubmit : public ::testing::Test {
protected:
    void SetUp() override {
        sink_log_ = env("OSTREL_PEERS_DIR") + "/smtp.log";
        // The peers' directory is asked for as an extra variable because the sink's log lies in
        // it. Without a value the test has already failed or been skipped, and SetUp must stop
        // here: call() dereferences mail_, which is still empty.
        auto signed_in = ostrel_test::cyrus::sign_in({"OSTREL_PEERS_DIR"});
        if (!signed_in)
            return;
        account_ = signed_in->account;
        user_ = signed_in->peer.user;
        mail_.emplace(std::move(signed_in->client));
        // Null "ids" asks for all mailboxes of the account. Those without a role have no string
        // there and are passed over below.
        auto answer = call(api::kMailCapabilities, "Mailbox/get",
                           Value{{"accountId", account_}, {"ids", nullptr}});
        for (const auto& box : answer["list"])
            if (box["role"].is_string())
                roles_[box["role"].get<std::string>()] = box["id"].get<std::string>();
        // The tests read these roles through roles_.at(), which throws on a missing key, so a
        // mailbox that lacks one is reported here by name instead.
        for (const char* role : {"inbox", "drafts", "sent"})
            ASSERT_TRUE(roles_.contains(role)) << role;
        tag_ = unique_tag();
    }

    // One call in its own request; its answer's arguments (a failure fails the test).
    Value call(std::span<const std::string_view> capabilities, std::string_view method,
               Value args) {
        auto request = api::new_request(capabilities);
        const auto id = request.add_call(method, std::move(args));
        auto raw = mail_->client().execute(request);
        // EXPECT and not ASSERT: an ASSERT macro returns without a value, which a function
        // returning Value cannot do. The failure is recorded and a null Value handed back, so
        // callers carry on after a failed call.
        EXPECT_TRUE(raw.has_value()) << (raw ? "" : client::to_string(raw.error()));
        if (!raw)
            return Value();
        // The call id picks this call's answer out of the response. The same decoder serves the
        // mail methods and the submission methods alike.
        auto answer = client::decode_submission_response(*raw, id);
        EXPECT_TRUE(answer.has_value())
            << method << ": " << (answer ? "" : client::to_string(answer.error()));
        return answer ? *answer : Value();
    }

    // Takes the server's bare id, without the "<account>/" in front; callers holding a local id
    // cut that off first. Null when the server lists no such email.
    Value get_email(const std::string& id, Value properties) {
        auto answer = call(api::kMailCapabilities, "Email/get",
                           Value{{"accountId", account_},
                                 {"ids", Value::array({id})},
                                 {"properties", std::move(properties)}});
        return answer["list"].empty() ? Value() : answer["list"][0];
    }

    // The local id, "<account>/<server id>", which the library's functions take as a folder. Raw
    // JMAP arguments need the bare id from roles_ instead.
    std::string folder(const char* role) { return account_ + "/" + roles_.at(role); }

    // {"<mailbox>":true} as text, the "mailboxIds" of an email in that mailbox alone.
    static std::string only(const std::string& mailbox) {
        // The key is a runtime value, so the object is filled by assignment. Comparing whole texts
        // also catches an email that sits in a second mailbox, which a lookup of one key would
        // miss.
        Value v = Value::object();
        v[mailbox] = true;
        return v.dump();
    }

    // Imports a message into the inbox; its Email id.
    std::string import(const std::string& text) {
        // Two steps: the bytes go up as a blob, then Email/import turns that blob into an email by
        // its id.
        auto blob = mail_->client().upload(account_, "message/rfc822", text);
        EXPECT_TRUE(blob.has_value());
        if (!blob)
            return {};
        Value email = Value::object();
        email["blobId"] = blob->blob_id;
        email["mailboxIds"] = Value::parse(only(roles_.at("inbox")));
        Value arguments = Value::object();
        arguments["accountId"] = account_;
        // "m" is a creation id chosen here; the server's answer lists the new email under the same
        // key. If the import was refused there is no id string there and the result is empty,
        // which the tests assert against.
        arguments["emails"]["m"] = std::move(email);
        auto answer = call(api::kMailCapabilities, "Email/import", std::move(arguments));
        const auto& id = answer["created"]["m"]["id"];
        return id.is_string() ? id.get<std::string>() : std::string();
    }

    // The sink's record of every message that holds `marker`, waiting up to `wait` for the first.
    std::vector<std::string> sink_messages(const std::string& marker,
                                           std::chrono::seconds wait = std::chrono::seconds(15)) {
        // Polls the log about every 100 ms. It returns as soon as one message matches, so a count
        // of one says nothing about a duplicate still on its way, and a check that nothing arrived
        // takes the whole wait.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            // Opened afresh on each pass to see what the sink has appended since. A log that does
            // not exist yet reads as empty text and is simply tried again.
            std::ifstream in(sink_log_);
            std::stringstream text;
            text << in.rdbuf();
            std::vector<std::string> found;
            const std::string all = text.str();
            const std::string start = "---------- MESSAGE FOLLOWS ----------";
            for (auto at = all.find(start); at != std::string::npos;) {
                // A record runs from its banner to the next one, or to the end of the log for the
                // last. Then `next` is npos, which also ends the loop.
                const auto next = all.find(start, at + start.size());
                const std::string one =
                    all.substr(at, next == std::string::npos ? std::string::npos : next - at);
                if (one.find(marker) != std::string::npos)
                    found.push_back(one);
                at = next;
            }
            // The deadline is checked after the search, so the log is read at least once however
            // short the wait.
            if (!found.empty() || std::chrono::steady_clock::now() > deadline)
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // One recipient of each kind, told apart by prefix, so the envelope checks can name them. Text
    // and HTML are both set, which gives the message its multipart/alternative part.
    model::Draft draft() const {
        model::Draft d;
        d.account = account_;
        d.to = {{"to-" + tag_ + "@example.net", "To Person"}};
        d.cc = {{"cc-" + tag_ + "@example.net", std::nullopt}};
        d.bcc = {{"bcc-" + tag_ + "@example.net", std::nullopt}};
        d.subject = "Test " + tag_;
        d.text = "Hallo " + tag_;
        d.html = "<p>Hallo <b>" + tag_ + "</b></p>";
        return d;
    }

    // Optional because a client exists only after signing in; SetUp fills it.
    std::optional<api::MailClient> mail_;
    std::string account_, user_, tag_, sink_log_;
    // Role to bare server id, for example "drafts" to the id that Mailbox/get gave.
    std::map<std::string, std::string> roles_;
};

TEST_F(CyrusSubmit, DraftInDraftsCarriesItsOwnHeaders) {
    const std::string original =
        import("From: Bob <bob@example.com>\r\nTo: " + user_ +
               "\r\nSubject: Frage\r\nMessage-ID: <q-" + tag_ +
               "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\n"
               "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHi\r\n");
    ASSERT_FALSE(original.empty());
    auto d = draft();
    // The draft names the original by local id only. The Message-ID expected in "inReplyTo" below
    // is not in the draft, so it has to come from the original on the server.
    d.in_reply_to = ostrel_core::SharedString(account_ + "/" + original);
    d.importance = model::Importance::High;
    d.request_read_receipt = true;
    d.inline_images = {
        {"logo@" + tag_, "image/png", "logo.png", {std::byte{0x89}, std::byte{'P'}}}};
    const auto dir = std::filesystem::temp_directory_path() / ("ostrel-draft-" + tag_);
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(dir / "notes.txt") << "notes " << tag_;
    // The size is "notes " (6 bytes) plus the tag: a tag of 20 digits gives 26.
    d.attachments = {{"notes.txt", "text/plain", 6 + tag_.size(),
                      model::attachment_source::File{dir / "notes.txt"}}};

    auto sender = submit::resolve_sender(*mail_, account_, std::nullopt);
    ASSERT_TRUE(sender.has_value()) << sender.error().text;
    ASSERT_TRUE(sender->identity.has_value());
    EXPECT_EQ(sender->address.email, user_);
    // Made here and handed in, so the test can compare it with what the server stored.
    const auto message_id = submit::counter_message_id(now(), mail_->next_sequence(), user_);
    auto arguments = submit::create_message_arguments(
        *mail_, account_, d, sender->address, message_id, std::nullopt, folder("drafts"), now());
    ASSERT_TRUE(arguments.has_value()) << arguments.error().text;
    auto request = api::new_request(api::kMailCapabilities);
    const auto id = request.add_call("Email/set", std::move(*arguments));
    auto raw = api::execute(*mail_, request);
    ASSERT_TRUE(raw.has_value()) << raw.error().text;
    auto answer = api::decode_set_response(*raw, id);
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    auto created = submit::created_message_id(account_, *answer);
    ASSERT_TRUE(created.has_value()) << created.error().text;
    // The draft refers to the attachment by path, so the directory stays until the message has
    // been created.
    std::filesystem::remove_all(dir);

    // Cuts "<account>/" off the local id: with account "u1", "u1/M5" from position 3 is "M5".
    const auto email = get_email(
        std::string(created->view().substr(account_.size() + 1)),
        Value::array({"mailboxIds", "keywords", "messageId", "inReplyTo", "references", "subject",
                      "header:X-Ostrel-Related:asText", "header:Importance:asText",
                      "header:X-Priority:asText", "header:Disposition-Notification-To:asText",
                      "bodyStructure", "attachments"}));
    ASSERT_TRUE(email.is_object());
    EXPECT_EQ(email["mailboxIds"].dump(), only(roles_.at("drafts")));
    EXPECT_EQ(email["keywords"]["$draft"], true);
    // JMAP gives parsed message ids as lists without angle brackets, so "<q-…>" in the imported
    // text is "q-…" in "inReplyTo". The headers read asText below keep their brackets.
    EXPECT_EQ(email["messageId"].dump(), Value::array({message_id}).dump());
    EXPECT_EQ(email["inReplyTo"].dump(), Value::array({"q-" + tag_ + "@example.com"}).dump());
    EXPECT_EQ(email["header:X-Ostrel-Related:asText"], "reply " + original);
    // Read back the way a reopened draft reads it.
    const auto related = ostrel_jmap::mail::mapping::parse_related(
        email["header:X-Ostrel-Related:asText"].get<std::string>());
    ASSERT_TRUE(related.has_value());
    EXPECT_EQ(related->first, model::Relation::Reply);
    EXPECT_EQ(related->second, original);
    EXPECT_EQ(email["header:Importance:asText"], "high");
    EXPECT_EQ(email["header:X-Priority:asText"], "1");
    EXPECT_EQ(email["header:Disposition-Notification-To:asText"], "<" + user_ + ">");
    EXPECT_EQ(email["bodyStructure"]["type"], "multipart/mixed") << email["bodyStructure"].dump();
    // The expected nesting is mixed[alternative[text, related[html, logo]], notes.txt]. Index 0 is
    // the alternative, its part 1 the related, and that one's part 1 the logo, found by its
    // Content-ID.
    const auto& alternative = email["bodyStructure"]["subParts"][0];
    EXPECT_EQ(alternative["type"], "multipart/alternative");
    EXPECT_EQ(alternative["subParts"][1]["type"], "multipart/related");
    EXPECT_EQ(alternative["subParts"][1]["subParts"][1]["cid"], "logo@" + tag_);
    ASSERT_FALSE(email["attachments"].empty());
    bool notes = false;
    // Searched by name, so neither the order nor a listed inline image matters.
    for (const auto& a : email["attachments"])
        notes = notes || a["name"] == "notes.txt";
    EXPECT_TRUE(notes) << email["attachments"].dump();
}

TEST_F(CyrusSubmit, SendReachesTheSinkAndSentOnce) {
    // The queued id and time are kept in variables because the Message-ID derives from them and
    // the user. The retry has to pass the same pair to be recognised as the same send.
    const std::string queued = account_ + "/~" + tag_;
    const auto queued_at = now();
    const auto result = submit::send_message(*mail_, queued, draft(), std::nullopt,
                                             folder("drafts"), folder("sent"), queued_at);
    // gtest evaluates the streamed text only when the assertion fails, so std::get for the error
    // is not reached on success, where it would throw.
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(result))
        << std::get<api::MailError>(result).text;
    const std::string sent = *std::get<api::ReplaySuccess>(result).new_message;

    const auto messages = sink_messages("Subject: Test " + tag_);
    ASSERT_EQ(messages.size(), 1u);
    // The newlines on both sides make this match a whole line, so a longer address cannot pass.
    // The recipients line is matched the same way, in the order to, cc, bcc.
    EXPECT_NE(messages[0].find("\nX-MailFrom: " + user_ + "\n"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\nX-RcptTo: to-" + tag_ + "@example.net, cc-" + tag_ +
                               "@example.net, bcc-" + tag_ + "@example.net\n"),
              std::string::npos)
        << messages[0];
    // The blind copy is named in the envelope only, never in the message the others receive.
    const auto text = messages[0].substr(messages[0].find("\nX-RcptTo:") + 1);
    EXPECT_EQ(text.find("bcc-", text.find('\n')), std::string::npos) << messages[0];

    const auto email = get_email(sent.substr(account_.size() + 1),
                                 Value::array({"mailboxIds", "keywords", "messageId"}));
    EXPECT_EQ(email["mailboxIds"].dump(), only(roles_.at("sent")));
    EXPECT_FALSE(email["keywords"].contains("$draft"));
    EXPECT_EQ(email["messageId"][0], submit::send_message_id(queued, queued_at, user_));

    // The same queued send once more: found, not sent again.
    const auto retry = submit::send_message(*mail_, queued, draft(), std::nullopt, folder("drafts"),
                                            folder("sent"), queued_at);
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(retry));
    EXPECT_EQ(std::get<api::ReplaySuccess>(retry).new_message, sent);
    // The first message is already in the log, so sink_messages would return at once; the pause
    // gives a wrongly repeated send time to show up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sink_messages("Subject: Test " + tag_).size(), 1u);
}

TEST_F(CyrusSubmit, LaterSendIsHeldAndCanBeCancelled) {
    auto later = draft();
    // One hour ahead in whole seconds, so that it can be compared exactly with the HOLDUNTIL
    // timestamp, which is made from the seconds alone.
    later.send_at = model::Instant{now().seconds + 3600, 0};
    const auto result = submit::send_message(*mail_, account_ + "/~" + tag_, later, std::nullopt,
                                             folder("drafts"), folder("sent"), now());
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(result))
        << std::get<api::MailError>(result).text;
    const std::string sent = *std::get<api::ReplaySuccess>(result).new_message;
    const std::string email_id = sent.substr(account_.size() + 1);

    // Filtered by email, so submissions left by other tests do not count.
    auto pending = call(api::kSubmissionCapabilities, "EmailSubmission/query",
                        Value{{"accountId", account_}, {"filter", {{"emailIds", {email_id}}}}});
    ASSERT_EQ(pending["ids"].size(), 1u) << pending.dump();
    const std::string submission = pending["ids"][0];
    auto got = call(api::kSubmissionCapabilities, "EmailSubmission/get",
                    Value{{"accountId", account_}, {"ids", {submission}}});
    ASSERT_EQ(got["list"].size(), 1u);
    EXPECT_EQ(got["list"][0]["undoStatus"], "pending");
    const auto& envelope = got["list"][0]["envelope"];
    EXPECT_EQ(envelope["mailFrom"]["email"], user_);
    // Three recipients: the envelope includes the blind copy.
    EXPECT_EQ(envelope["rcptTo"].size(), 3u) << envelope.dump();
    EXPECT_EQ(envelope["mailFrom"]["parameters"]["HOLDUNTIL"],
              client::utc_timestamp_value(later.send_at->seconds))
        << envelope.dump();

    // Cancelled: back into Drafts, and nothing reaches the sink.
    const std::vector<std::string> ids = {submission};
    // The server applies onSuccessUpdateEmail only if the cancellation succeeds, so the email does
    // not return to Drafts while its submission is still pending. Both maps are built from the
    // same submission ids, and the mailbox is given by its bare id.
    auto cancelled =
        call(api::kSubmissionCapabilities, "EmailSubmission/set",
             Value{{"accountId", account_},
                   {"update", ostrel_jmap::mail::cancel_submission_updates(ids)},
                   {"onSuccessUpdateEmail",
                    ostrel_jmap::mail::return_to_drafts_updates(ids, roles_.at("drafts"))}});
    // Tested by key because JMAP allows null as the value for an updated object.
    EXPECT_TRUE(cancelled["updated"].contains(submission)) << cancelled.dump();
    const auto email = get_email(email_id, Value::array({"mailboxIds", "keywords"}));
    EXPECT_EQ(email["mailboxIds"].dump(), only(roles_.at("drafts")));
    EXPECT_EQ(email["keywords"]["$draft"], true);
    EXPECT_TRUE(sink_messages("Subject: Test " + tag_, std::chrono::seconds(2)).empty());
}

TEST_F(CyrusSubmit, HandBuiltReceiptIsSubmittedAndTidiedAway) {
    // Two addresses ask for a receipt, the first with a display name. The envelope check below
    // expects Ann's bare address first.
    const std::string received =
        import("From: Ann <ann-" + tag_ + "@example.org>\r\nTo: " + user_ +
               "\r\nSubject: Bitte lesen " + tag_ + "\r\nMessage-ID: <r-" + tag_ +
               "@example.org>\r\nDisposition-Notification-To: Ann <ann-" + tag_ +
               "@example.org>, other@example.org\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\n"
               "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nBitte bestaetigen.\r\n");
    ASSERT_FALSE(received.empty());
    const auto result =
        extras::send_receipt_by_hand(*mail_, account_, received, model::ReceiptMode::Manual, {});
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(result))
        << std::get<api::MailError>(result).text;

    // The original was imported and not sent through the sink, so this subject with "Read: " in
    // front can only be the receipt's.
    const auto messages = sink_messages("Read: Bitte lesen " + tag_);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("X-RcptTo: ann-" + tag_ + "@example.org"), std::string::npos)
        << messages[0];
    EXPECT_NE(messages[0].find("multipart/report"), std::string::npos);
    EXPECT_NE(messages[0].find("Original-Message-ID: <r-" + tag_ + "@example.org>"),
              std::string::npos);

    // The $mdnsent keyword on the original records that its receipt has been dealt with.
    EXPECT_EQ(get_email(received, Value::array({"keywords"}))["keywords"]["$mdnsent"], true);
    // The imported receipt was destroyed once submitted, and its final submission tidied away.
    auto in_sent =
        call(api::kMailCapabilities, "Email/query",
             Value{{"accountId", account_}, {"filter", {{"inMailbox", roles_.at("sent")}}}});
    for (const auto& id : in_sent["ids"])
        EXPECT_NE(get_email(id, Value::array({"subject"}))["subject"], "Read: Bitte lesen " + tag_);
    auto submissions =
        call(api::kSubmissionCapabilities, "EmailSubmission/query", Value{{"accountId", account_}});
    // Other tests' submissions may remain in the account, so the check is not for an empty list
    // but for none whose first recipient is this test's tagged address.
    for (const auto& id : submissions["ids"]) {
        auto got = call(api::kSubmissionCapabilities, "EmailSubmission/get",
                        Value{{"accountId", account_}, {"ids", {id}}});
        EXPECT_NE(got["list"][0]["envelope"]["rcptTo"][0]["email"], "ann-" + tag_ + "@example.org");
    }
}

} // namespace
