// Read receipts: the MDN/send arguments, and the receipt built here, uploaded, imported and
// submitted against the in-process mail server, with its undo after a refusal.
#include "support/fake_mail_server.hpp"

#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel_jmap/mail/receipts.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace extras = ostrel_jmap::mail::extras;
namespace model = ostrel_jmap::model;
using api::MailError;
using K = MailError::Kind;
using Value = client::json::Value;

namespace {

// A server holding one message that asks for a receipt, and a client connected to it. `server` has
// to be declared before `mail`, because members are initialized in that order and the client is
// made from the server.
struct Fixture {
    ostrel_test::FakeMailServer server;
    api::MailClient mail{server.client()};
    std::string received;

    Fixture() {
        // The header values are deliberately awkward: blanks around the original recipient, and
        // two addresses to notify, of which only the first is expected in the envelope later.
        received =
            server.add_email(Value{{"mailboxIds", {{"MI", true}}},
                                   {"subject", "Quarterly"},
                                   {"header:Message-ID:asMessageIds", {"orig@example.org"}},
                                   {"header:Original-Recipient:asText", "  rfc822;me@example.com "},
                                   {"header:Disposition-Notification-To:asText",
                                    "\"Ann\" <ann@example.org>, bob@example.org"}});
    }
    // Sends a receipt for the stored message. The defaults are manual mode and no texts of the
    // user's own, so a bare `send()` is the ordinary case. The result is returned unchecked, as
    // some tests expect a failure.
    api::ReplayResult send(model::ReceiptMode mode = model::ReceiptMode::Manual,
                           model::ReceiptText text = {}) {
        return extras::send_receipt_by_hand(mail, "A", received, mode, text);
    }
};

bool ok(const api::ReplayResult& r) {
    return std::holds_alternative<api::ReplaySuccess>(r);
}

// The parts of a message text as GMime reads it.
struct Parsed {
    // `parts` below holds the MIME types of the direct children in their order, so one comparison
    // covers both their number and their sequence.
    std::string type, report_type, subject, message_id;
    std::vector<std::string> parts;
    // The content of the disposition-notification part as one string, in which the tests search
    // for single fields.
    std::string notification;
    std::string text; // the decoded text part
};

// Reads the text with GMime, independently of the code that built it. A text GMime cannot read
// gives an empty result, so the test fails at its expectations instead of crashing here.
Parsed parse(const std::string& text) {
    // GMime has to be initialized before its first use, and several tests call this function; the
    // flag limits that to once per process.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    Parsed out;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message != nullptr) {
        // The root part and its content type are borrowed from the message and are not released
        // here. The MIME type string is a new allocation and has to be freed.
        GMimeObject* root = g_mime_message_get_mime_part(message);
        GMimeContentType* type = g_mime_object_get_content_type(root);
        char* mime = g_mime_content_type_get_mime_type(type);
        out.type = mime;
        g_free(mime);
        // The parameter, the subject and the message id can each be null, and a std::string must
        // not be assigned a null pointer.
        if (const char* r = g_mime_content_type_get_parameter(type, "report-type"))
            out.report_type = r;
        if (const char* s = g_mime_message_get_subject(message))
            out.subject = s;
        if (const char* id = g_mime_message_get_message_id(message))
            out.message_id = id;
        // A message with a single part has no children to visit, so `parts` stays empty.
        if (GMIME_IS_MULTIPART(root)) {
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(root)); ++i) {
                GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(root), i);
                char* t = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
                out.parts.emplace_back(t);
                g_free(t);
                if (GMIME_IS_TEXT_PART(part) && out.parts.back() == "text/plain") {
                    // Returns a new string with the transfer encoding and the character set
                    // already resolved, so the tests compare readable text.
                    char* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
                    out.text = decoded;
                    g_free(decoded);
                }
                if (out.parts.back() == "message/disposition-notification" && GMIME_IS_PART(part)) {
                    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
                    GMimeStream* mem = g_mime_stream_mem_new();
                    g_mime_data_wrapper_write_to_stream(content, mem);
                    // The byte array still belongs to the stream. It has to be copied before the
                    // stream is released, and by length because it has no terminator.
                    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
                    out.notification.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
                    g_object_unref(mem);
                }
            }
        }
        // Comes after the last use of `root` and `type`, which go away with the message.
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

// Pins the complete arguments. "#k" in `onSuccessUpdateEmail` refers to the receipt created under
// "k", so the server sets the keyword only if that receipt was sent. Texts are passed on as given,
// including the blanks around "Danke".
TEST(MdnSend, Arguments) {
    EXPECT_EQ(
        extras::mdn_send_arguments("A", "I1", "E1", model::ReceiptMode::Manual,
                                   {"Gelesen", " Danke "})
            .dump(),
        R"({"accountId":"A","identityId":"I1","send":{"k":{"forEmailId":"E1",)"
        R"("includeOriginalMessage":false,"reportingUA":"velkMail 0.0.0","disposition":)"
        R"({"actionMode":"manual-action","sendingMode":"mdn-sent-manually","type":"displayed"},)"
        R"("subject":"Gelesen","textBody":" Danke "}},"onSuccessUpdateEmail":)"
        R"({"#k":{"keywords/$mdnsent":true}}})");
    // The mode changes the sending mode, while the action mode stays "manual-action". A subject of
    // white space and an empty text both leave their member out.
    const auto automatic =
        extras::mdn_send_arguments("A", "I1", "E1", model::ReceiptMode::Automatic, {" \t", ""});
    const auto& mdn = automatic["send"]["k"];
    EXPECT_EQ(mdn["disposition"]["actionMode"], "manual-action");
    EXPECT_EQ(mdn["disposition"]["sendingMode"], "mdn-sent-automatically");
    EXPECT_FALSE(mdn.contains("subject"));
    EXPECT_FALSE(mdn.contains("textBody"));
}

TEST(MdnSend, ServerSendsItAndMarksTheMessageAnswered) {
    Fixture f;
    auto request = api::new_request(api::kReceiptCapabilities);
    // The returned handle is needed again below to find this call's answer in the response.
    const auto call =
        request.add_call("MDN/send", extras::mdn_send_arguments("A", "I1", f.received,
                                                                model::ReceiptMode::Manual, {}));
    auto response = api::execute(f.mail, request);
    ASSERT_TRUE(response.has_value()) << response.error().text;
    auto answer = api::decode_submission_result(*response, call);
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_TRUE((*answer)["sent"].contains("k")) << answer->dump();
    ASSERT_EQ(f.server.mdns.size(), 1u);
    EXPECT_EQ(f.server.mdns[0]["forEmailId"], f.received);
    EXPECT_EQ(f.server.emails[f.received]["keywords"].dump(), R"({"$mdnsent":true})");

    // An identity the server does not know sends nothing and marks nothing.
    Fixture g;
    auto refused = api::new_request(api::kReceiptCapabilities);
    const auto refused_call =
        refused.add_call("MDN/send", extras::mdn_send_arguments("A", "I9", g.received,
                                                                model::ReceiptMode::Manual, {}));
    auto refused_response = api::execute(g.mail, refused);
    ASSERT_TRUE(refused_response.has_value());
    auto refused_answer = api::decode_submission_result(*refused_response, refused_call);
    // A refused receipt is not an error of the call: decoding succeeds and the refusal stands
    // under `notSent`. Checking for a value alone would take it for sent.
    ASSERT_TRUE(refused_answer.has_value());
    EXPECT_TRUE((*refused_answer)["notSent"].contains("k"));
    EXPECT_EQ(g.server.emails[g.received]["keywords"].dump(), "{}");
}

// The session and the account both have to list the capability. The three rows cover both, the
// session alone and the account alone.
TEST(MdnSend, CapabilityOfSessionAndAccount) {
    for (const auto& [session, account, expected] :
         {std::tuple{true, true, true}, {true, false, false}, {false, true, false}}) {
        ostrel_test::FakeMailServer server;
        // The session is changed before the client is built from it, since the client receives the
        // finished session.
        auto s = server.session();
        if (session)
            s.capabilities["urn:ietf:params:jmap:mdn"] = Value::object();
        if (account)
            s.accounts["A"].account_capabilities["urn:ietf:params:jmap:mdn"] = Value::object();
        api::MailClient mail(
            client::Client(s, server.transport, std::make_shared<ostrel_test::CountingTokens>()));
        // The two flags are printed as digits, so "10" means the session had the capability and
        // the account did not.
        EXPECT_EQ(extras::has_mdn_capability(mail, "A"), expected) << session << account;
        // An account that was not given the capability has to answer false, even when the session
        // and account "A" have it.
        EXPECT_FALSE(extras::has_mdn_capability(mail, "B"));
    }
}

TEST(ReceiptByHand, BuildsImportsSubmitsAndTidiesUp) {
    Fixture f;
    ASSERT_TRUE(ok(f.send()));
    // Three reads come first, so whatever they find missing ends the work before anything is
    // stored. The upload is not a method call and does not appear in the list. The indices 3 and 4
    // used on `calls` below depend on this order.
    EXPECT_EQ(f.server.methods(), (std::vector<std::string>{
                                      "Email/get", "Mailbox/get", "Identity/get", "Email/import",
                                      "EmailSubmission/set", "Email/set", "EmailSubmission/set"}));
    const auto uploaded = f.server.uploaded_bodies();
    ASSERT_EQ(uploaded.size(), 1u);
    const auto receipt = parse(uploaded[0]);
    EXPECT_EQ(receipt.type, "multipart/report");
    EXPECT_EQ(receipt.report_type, "disposition-notification");
    EXPECT_EQ(receipt.parts,
              (std::vector<std::string>{"text/plain", "message/disposition-notification"}));
    // With no subject given, the receipt takes "Read: " and the subject of the message.
    EXPECT_EQ(receipt.subject, "Read: Quarterly");
    EXPECT_NE(receipt.notification.find("Reporting-UA: velkMail 0.0.0"), std::string::npos);
    // The blanks stored around this header are gone from the start of the value: exactly one space
    // follows the colon.
    EXPECT_NE(receipt.notification.find("Original-Recipient: rfc822;me@example.com"),
              std::string::npos);
    EXPECT_NE(receipt.notification.find("Final-Recipient: rfc822;ME@example.com"),
              std::string::npos);
    EXPECT_NE(receipt.notification.find("Original-Message-ID: <orig@example.org>"),
              std::string::npos);
    EXPECT_NE(receipt.notification.find("manual-action/MDN-sent-manually; displayed"),
              std::string::npos);
    EXPECT_EQ(receipt.text, "Your message \"Quarterly\" was displayed.");

    const auto calls = f.server.calls();
    EXPECT_EQ(calls[3][1]["emails"]["k"]["mailboxIds"].dump(), R"({"MS":true})");
    // "#k" is the email imported under "k" and "#s" this submission itself. The imported copy is
    // therefore deleted only if the submission is accepted. The envelope names ann alone, although
    // the header also lists bob.
    EXPECT_EQ(calls[4][1].dump(),
              R"({"accountId":"A","create":{"s":{"identityId":"I1","emailId":"#k","envelope":)"
              R"({"mailFrom":{"email":"ME@example.com"},"rcptTo":[{"email":"ann@example.org"}]}}},)"
              R"("onSuccessDestroyEmail":["#s"]})");
    // Answered, the imported copy gone again, the final submission tidied away.
    EXPECT_EQ(f.server.emails[f.received]["keywords"].dump(), R"({"$mdnsent":true})");
    EXPECT_EQ(f.server.emails.size(), 1u);
    EXPECT_TRUE(f.server.submissions.empty());
}

// After a refusal the server does not run `onSuccessDestroyEmail`, so the client has to remove the
// copy and the keyword itself.
TEST(ReceiptByHand, RefusedSubmissionLeavesNothingBehind) {
    Fixture f;
    f.server.refuse_submission = Value{{"type", "forbiddenToSend"}, {"description", "no"}};
    const auto result = f.send();
    ASSERT_FALSE(ok(result));
    // The error text carries both the type and the description of the refusal.
    EXPECT_EQ(std::get<MailError>(result),
              MailError::method(R"(Other("forbiddenToSend"): Some("no"))"));
    // The undo is the last call made. Null in the patch removes the keyword rather than storing a
    // value, and E2 is the imported copy.
    EXPECT_EQ(f.server.calls().back()[1].dump(),
              R"({"accountId":"A","update":{")" + f.received +
                  R"(":{"keywords/$mdnsent":null}},"destroy":["E2"]})");
    EXPECT_EQ(f.server.emails[f.received]["keywords"].dump(), "{}");
    EXPECT_EQ(f.server.emails.size(), 1u);

    Fixture missing;
    missing.server.refuse_submission = Value{{"type", "notFound"}};
    // A refusal of type "notFound" gets a different error, which names the object kind instead of
    // quoting the type.
    EXPECT_EQ(std::get<MailError>(missing.send()), MailError::method("EmailSubmission"));
}

// Both receipts come from the same fixture and answer the same message, so what differs between
// them is the mode, the texts and the counter.
TEST(ReceiptByHand, TextsModeAndCounter) {
    Fixture f;
    ASSERT_TRUE(ok(f.send(model::ReceiptMode::Automatic, {" Gelesen ", "Danke\n"})));
    ASSERT_TRUE(ok(f.send()));
    const auto uploaded = f.server.uploaded_bodies();
    ASSERT_EQ(uploaded.size(), 2u);
    const auto first = parse(uploaded[0]);
    const auto second = parse(uploaded[1]);
    // Searched in the raw text because a parser may trim the value. Of the two spaces after the
    // colon, one separates the header and one belongs to the subject.
    EXPECT_NE(uploaded[0].find("\r\nSubject:  Gelesen \r\n"), std::string::npos); // kept as given
    // The bare line feed of the given text arrives as CR LF.
    EXPECT_EQ(first.text, "Danke\r\n");
    EXPECT_NE(first.notification.find("automatic-action/MDN-sent-automatically"),
              std::string::npos);
    EXPECT_NE(uploaded[0].find("Auto-Submitted: auto-replied"), std::string::npos);
    EXPECT_NE(first.message_id, second.message_id);
    // One counter value per receipt, in the Message-ID and in the boundary alike.
    const auto counter = [](const Parsed& p) {
        // Takes what stands between the last dot and the "@": "a.b.7@host" would give "7". Without
        // a dot, `rfind` returns npos, adding one wraps to zero, and the whole part before the "@"
        // is used.
        const auto head = p.message_id.substr(0, p.message_id.find('@'));
        return head.substr(head.rfind('.') + 1);
    };
    EXPECT_NE(counter(first), counter(second));
    // The underscore and the closing quote pin the counter to the end of the quoted boundary, so a
    // match elsewhere in the text does not count.
    EXPECT_NE(uploaded[0].find("_" + counter(first) + "\""), std::string::npos);
    EXPECT_NE(uploaded[1].find("_" + counter(second) + "\""), std::string::npos);
}

// Each row breaks one precondition on the server after the message was stored, then expects its
// particular error with nothing uploaded or imported. There is nothing to undo in these cases.
TEST(ReceiptByHand, FailuresBeforeAnyUpload) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> setup;
        MailError expected;
    } cases[] = {
        {"message gone",
         [](Fixture& f) {
             f.server.emails.clear();
             f.server.arrival.clear();
         },
         MailError::of(K::NotFound)},
        {"no notification address",
         [](Fixture& f) {
             // The header is present but contains no address. It leads to the same error as a
             // missing header in the next row.
             f.server.emails[f.received]["header:Disposition-Notification-To:asText"] = "nobody";
         },
         MailError::method("keine Adresse für die Bestätigung")},
        {"notification header missing",
         [](Fixture& f) {
             f.server.emails[f.received].erase("header:Disposition-Notification-To:asText");
         },
         MailError::method("keine Adresse für die Bestätigung")},
        {"no folder",
         [](Fixture& f) {
             // A folder exists, but trash is not a place where the receipt may be put.
             f.server.mailboxes = {Value{{"id", "X"}, {"role", "trash"}}};
         },
         MailError::method("kein Ordner")},
        {"no identity",
         [](Fixture& f) {
             // An identity exists, but its address is not the one the message went to, and it is
             // not used in its place.
             f.server.identities = {Value{{"id", "X"}, {"name", ""}, {"email", "x@y"}}};
         },
         MailError::method("keine Identität")},
        {"mailbox list refused", [](Fixture& f) { f.server.failing_methods = {"Mailbox/get"}; },
         MailError::method("ServerFail: None")},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps one row's damage from reaching the next.
        Fixture f;
        c.setup(f);
        const auto result = f.send();
        ASSERT_FALSE(ok(result)) << c.name;
        EXPECT_EQ(std::get<MailError>(result), c.expected) << c.name;
        // The upload is counted apart from the import because it would leave a blob behind even if
        // no import followed.
        EXPECT_EQ(f.server.uploads, 0) << c.name;
        EXPECT_EQ(f.server.count("Email/import"), 0u) << c.name;
    }
}

TEST(ReceiptPieces, FolderAndDate) {
    const auto box = [](const char* id, const char* role) {
        return Value{{"id", id}, {"role", role}};
    };
    // The sent folder wins although it comes last in the list: the role decides, not the position.
    // Drafts come next and the inbox last.
    EXPECT_EQ(extras::receipt_folder({box("I", "inbox"), box("D", "drafts"), box("S", "sent")}),
              "S");
    // With two folders of the same role, the first one is taken.
    EXPECT_EQ(extras::receipt_folder({box("I", "inbox"), box("D", "drafts"), box("D2", "drafts")}),
              "D");
    // A null role is passed over without an error, and the search goes on to the inbox.
    EXPECT_EQ(extras::receipt_folder({Value{{"id", "N"}, {"role", nullptr}}, box("I", "inbox")}),
              "I");
    EXPECT_EQ(extras::receipt_folder({box("T", "trash")}), std::nullopt);
    // The role fits, but the id is a number and not a string, so the entry does not count.
    EXPECT_EQ(extras::receipt_folder({Value{{"id", 5}, {"role", "sent"}}}), std::nullopt);

    // 1709622489 is 19787 days and 25689 seconds. 19787 leaves 5 when divided by 7, five days
    // after the Thursday of the epoch, hence Tuesday; 25689 seconds are 07:08:09. The fraction is
    // cut off, and the day keeps its leading zero.
    EXPECT_EQ(extras::receipt_date({1709622489, 999'000'000}), "Tue, 05 Mar 2024 07:08:09 +0000");
    EXPECT_EQ(extras::receipt_date({0, 0}), "Thu, 01 Jan 1970 00:00:00 +0000");
}

} // namespace
