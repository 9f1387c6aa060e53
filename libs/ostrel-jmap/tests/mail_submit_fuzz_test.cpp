// Fuzz driver for the server answers that sending and receipts read (the lookup of earlier
// attempts, the creation and submission answers, the received message and the mailbox list) and
// for the lenient base64 of stored inline images: every answer ends in a result, in linear time.
#include "support/fake_mail_server.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/receipts.hpp>
#include <ostrel_jmap/mail/send.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace api = ostrel_jmap::mail::api;
namespace submit = ostrel_jmap::mail::submit;
namespace model = ostrel_jmap::model;
namespace http = ostrel_jmap::http;

namespace {

// Answers every API request with the same body, every upload with one blob.
struct Echo {
    ostrel_test::FakeMailServer server; // only for its session
    // The handler reads this at request time, so a test sets it after construction and before the
    // first call on mail.
    std::string body;
    std::unique_ptr<api::MailClient> mail;

    // The handler captures this, so an Echo has to stay where it was built; a copied or moved one
    // would keep answering from the old object's body. The client is created last, once the
    // handler is in place.
    Echo() {
        server.transport->set_handler([this](const http::HttpRequest& r) {
            if (r.url.starts_with(ostrel_test::FakeMailServer::kUpload))
                return ostrel_test::ScriptedTransport::Result(
                    http::HttpAnswer{R"({"blobId":"B1","size":1})", {}, 200});
            // Status 200 even for garbage, so that the mutated body reaches the decoders instead
            // of being turned away by its status.
            return ostrel_test::ScriptedTransport::Result(http::HttpAnswer{body, {}, 200});
        });
        mail = std::make_unique<api::MailClient>(server.client());
    }
};

// Three seeds, each joined from adjacent literals: a lookup that finds identity I1 and draft E1, a
// creation that is submitted with success, and an import whose submission is refused with
// forbiddenFrom. Between them the call ids c0, c1 and c2 all occur.
const std::vector<std::string> kAnswers = {
    R"({"methodResponses":[["Identity/get",{"state":"i","list":[{"id":"I1","name":"Me","email":"me@example.com"}]},"c0"],)"
    R"(["Email/query",{"ids":["E1"]},"c0"],["Email/get",{"state":"e","list":[{"id":"E1","messageId":["x"],)"
    R"("keywords":{"$draft":true},"subject":"s","header:Disposition-Notification-To:asText":"a@b",)"
    R"("header:Message-ID:asMessageIds":["m"]}]},"c1"]],"sessionState":"s"})",
    R"({"methodResponses":[["Email/set",{"created":{"e":{"id":"E2"}},"notCreated":null},"c0"],)"
    R"(["EmailSubmission/set",{"created":{"s":{"id":"S1","undoStatus":"final"}}},"c1"],)"
    R"(["Email/set",{"updated":{"E2":null}},"c1"]],"sessionState":"s"})",
    R"({"methodResponses":[["Email/import",{"created":{"k":{"id":"E3"}}},"c0"],)"
    R"(["EmailSubmission/set",{"notCreated":{"s":{"type":"forbiddenFrom"}}},"c1"],)"
    R"(["Mailbox/get",{"state":"m","list":[{"id":"MS","role":"sent"}]},"c1"],)"
    R"(["error",{"type":"notFound"},"c2"]],"sessionState":"s"})",
};

TEST(SubmitFuzz, EveryAnswerEndsInAResult) {
    fuzz::Options options;
    options.inputs = 600;
    options.max_size = 16 * 1024;
    options.tokens = {
        R"("c0")",     R"("c1")", R"("c2")",         "null",         "[",         "{", R"("id")",
        R"("$draft")", "true",    R"("undoStatus")", R"("pending")", R"("error")"};
    model::Draft draft;
    draft.account = "A";
    draft.to = {{"to@example.com", std::nullopt}};
    draft.in_reply_to = ostrel_core::SharedString("A/E9");
    // One image of one byte, in line with the size 1 that Echo gives in its upload answer.
    draft.inline_images = {{"c", "image/png", "i.png", {std::byte{1}}}};
    EXPECT_TRUE(fuzz::run(kAnswers, options, [&](std::string_view in) {
        // A new Echo for each input, so that nothing one answer leaves in the client can influence
        // the next and a failing input can be replayed alone.
        Echo echo;
        echo.body = std::string(in);
        const auto sent =
            submit::send_message(*echo.mail, "A/~1", draft, "A/E8", "A/MD", "A/MS", {1, 0});
        // Other outcomes are accepted as they are. A success has to name the new message with the
        // account prefix, as in A/E2 for the E2 of the second seed.
        if (const auto* ok = std::get_if<api::ReplaySuccess>(&sent)) {
            EXPECT_TRUE(ok->new_message && ok->new_message->starts_with("A/"));
        }
        (void)ostrel_jmap::mail::extras::send_receipt_by_hand(*echo.mail, "A", "E1",
                                                              model::ReceiptMode::Manual, {});
    }));
}

TEST(SubmitFuzz, Base64DecodesInLinearTimeAndRoundTrips) {
    fuzz::Options options;
    options.tokens = {"=", "==", " ", "\n", "-", "_", "+", "/", "QQ"};
    EXPECT_TRUE(
        fuzz::run({"Zm9vYmFy", "QQ==\r\n", "-_8", "Q Q = ="}, options, [](std::string_view in) {
            const auto bytes = submit::base64_decode(in);
            if (bytes) {
                // Compares bytes and not text, because a lenient decoder takes several spellings
                // of the same bytes and the encoder writes one of them.
                EXPECT_EQ(submit::base64_decode(submit::base64_encode(*bytes)), bytes);
            }
        }));
    const auto make = [](std::size_t n) {
        std::string text;
        // One piece is 15 characters, 12 of them base64 digits, so whole pieces end on a group of
        // four and need no padding. The text can exceed n by up to 14 characters.
        while (text.size() < n)
            text += "Zm9v YmFy\r\n-_8+";
        return text;
    };
    EXPECT_LT(fuzz::growth(
                  make, [](std::string_view in) { (void)submit::base64_decode(in); }, 1 << 18),
              24.0);
}

} // namespace
