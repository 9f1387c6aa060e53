// Fuzz driver for what the mail calls read from the server: whole answers to the body fetch,
// the naming of attached messages, the search, the vacation response, a folder creation and the
// replay of queued changes, and the HTML of a vacation reply.
// Each in linear time; a broken answer is an error, never a crash.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/account_extras.hpp>
#include <ostrel_jmap/mail/bodies.hpp>
#include <ostrel_jmap/mail/folders.hpp>
#include <ostrel_jmap/mail/replay.hpp>
#include <ostrel_jmap/mail/search.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using ostrel_core::SharedString;

namespace {

// Checks two things: a byte bound that holds for each generated input, and how the cost grows as
// the input gets longer.
TEST(MailMethodsFuzz, VacationHtmlIsLinear) {
    fuzz::Options options;
    options.tokens = {"<",     ">",    "</",     "<p>", "<br/>", "<div ",
                      "&amp;", "&lt;", "&nbsp;", "&",   ";",     "\n"};
    options.nesting = {{"<div>", "</div>"}, {"<p>", "</p>"}, {"<", ">"}};
    EXPECT_TRUE(fuzz::run({"<p>Wort &amp; zwei</p><br>drei", "<DIV class=x>a</Div >b<li>c",
                           "&amp;lt; &quot;x&quot; <offen"},
                          options, [](std::string_view in) {
                              const auto text = ostrel_jmap::mail::mailbox::vacation_html_text(in);
                              // Removing tags and decoding entities can only shrink the text:
                              // `&amp;` takes five bytes and its character one, and even a
                              // no-break space needs two bytes against the six of `&nbsp;`. A
                              // result longer than the input has gained text from nowhere.
                              EXPECT_LE(text.size(), in.size());
                          }));
    // Repeats a 47-byte piece until at least n bytes are there, so for n = 65536 it returns 1395
    // pieces, 65565 bytes. The piece mixes a doubly escaped ampersand, a closing tag without an
    // opening one and a run of bare `<`, which would make a scanner that starts over at each
    // bracket slow.
    const auto make = [](std::size_t n) {
        std::string html;
        while (html.size() < n)
            html += "<p>&amp;amp;&nbsp;<br/>x</div><<<&lt;&gt;&quot;";
        return html;
    };
    EXPECT_LT(
        fuzz::growth(
            make,
            [](std::string_view in) { (void)ostrel_jmap::mail::mailbox::vacation_html_text(in); },
            1 << 16),
        24.0);
}

// One client and one canned answer serve all the calls. Each input is given to every call in turn,
// so a call also meets answers that belong to a different method.
TEST(MailMethodsFuzz, ServerAnswersGiveResultsOrErrors) {
    auto transport = std::make_shared<ostrel_test::ScriptedTransport>();
    client::Session session;
    session.api_url = "https://jmap.example/api/";
    // The capability is entered both for the session and for account "a", the account that the
    // vacation call below asks for.
    for (const char* c : {"urn:ietf:params:jmap:vacationresponse"}) {
        session.capabilities[c] = client::json::Value::object();
        session.accounts["a"].account_capabilities[c] = client::json::Value::object();
    }
    api::MailClient mail(
        client::Client(session, transport, std::make_shared<ostrel_test::CountingTokens>()));
    // The handler keeps a reference to this string, so it lives outside the fuzz callback, and
    // each input has to be stored in it before the first call. The status stays 200: whatever goes
    // wrong has to be found in the body.
    std::string answer;
    transport->set_handler([&answer](const ostrel_jmap::http::HttpRequest&) {
        return ostrel_test::ScriptedTransport::Result(
            ostrel_jmap::http::HttpAnswer{answer, std::nullopt, 200});
    });

    fuzz::Options options;
    options.inputs = 1500;
    options.tokens = {"{",
                      "}",
                      "[",
                      "]",
                      ",",
                      ":",
                      "\"",
                      "null",
                      "true",
                      "\"c0\"",
                      "\"c1\"",
                      "\"error\"",
                      "\"isTruncated\":true",
                      "\"list\":",
                      "\"id\":",
                      "\"parsed\":",
                      "\"subject\":",
                      "\\u00fc"};
    // Well-formed answers for the calls below, as starting points. Their call ids "c0" and "c1"
    // tie an answer to its place in the request, as with Email/query followed by Email/get.
    const std::vector<std::string> corpus = {
        R"({"methodResponses":[["Email/get",{"state":"s","list":[{"id":"1","bodyValues":)"
        R"({"1":{"value":"Hallo","isTruncated":false}},"textBody":[{"partId":"1",)"
        R"("type":"text/plain"}],"attachments":[{"partId":"2","blobId":"B","size":3,)"
        R"("type":"application/pdf","name":"x.pdf"}],"keywords":{"$draft":true},)"
        R"("header:X-Ostrel-Related:asText":"reply 42","bodyStructure":{"type":"multipart/signed",)"
        R"("subParts":[{"partId":"1","type":"text/plain"}]}}],"notFound":["2"]},"c0"]],)"
        R"("sessionState":"x"})",
        R"({"methodResponses":[["Email/query",{"ids":["M1"]},"c0"],["Email/get",{"state":"e",)"
        R"("list":[{"id":"M1","mailboxIds":{"MB":true},"keywords":{"$label:reise":true},)"
        R"("from":[{"name":"A","email":"a@x"}],"receivedAt":"2026-03-01T07:00:00Z"}]},"c1"]],)"
        R"("sessionState":"x"})",
        R"({"methodResponses":[["VacationResponse/get",{"state":"v","list":[{"id":"singleton",)"
        R"("isEnabled":true,"fromDate":"2026-07-01T08:00:00+02:00","htmlBody":"<p>a</p>"}]},"c0"]],)"
        R"("sessionState":"x"})",
        R"({"methodResponses":[["Mailbox/set",{"created":{"o":{"id":"X"}},"notCreated":null},)"
        R"("c0"]],"sessionState":"x"})",
        R"({"methodResponses":[["EmailSubmission/query",{"ids":["S1"]},"c0"],)"
        R"(["EmailSubmission/get",{"state":"s","list":[{"id":"S1","undoStatus":"pending"}]},)"
        R"("c1"]],"sessionState":"x"})",
        R"({"methodResponses":[["Email/import",{"notCreated":{"k":{"type":"alreadyExists",)"
        R"("existingId":"E1"}}},"c0"]],"sessionState":"x"})",
        R"({"methodResponses":[["Email/parse",{"accountId":"a","parsed":{"M1":{"subject":)"
        R"("Fwd: \u00fcber / Plan"}},"notParsable":["M2"],"notFound":[]},"c0"]],)"
        R"("sessionState":"x"})",
        R"({"methodResponses":[["Email/get",{"state":"s","list":[{"id":"1","blobId":"G",)"
        R"("keywords":{"$seen":true},"receivedAt":"2026-03-01T07:00:00Z"}]},"c0"]],)"
        R"("sessionState":"x"})",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        answer = std::string(in);
        // Two ids are asked for, so at most two bodies may come back, however many entries the
        // answer lists and even if it repeats an id.
        const auto bodies = api::fetch_bodies(mail, {SharedString("a/1"), SharedString("a/2")});
        if (bodies) {
            EXPECT_LE(bodies->size(), 2u);
        }
        (void)api::fetch_body(mail, "a/1");
        ostrel_jmap::mail::mapping::FetchedBody attached;
        // The blob ids are those of the Email/parse entry in the corpus, where M1 has a subject
        // and M2 is listed as not parsable. One attachment can thus be named and the other cannot.
        for (const char* blob : {"M1", "M2"}) {
            ostrel_core::store::Attachment a;
            a.id = blob;
            a.mime_type = "message/rfc822";
            attached.body.attachments.push_back(a);
        }
        // The call takes pointers and writes the names into `attached` itself, which is why the
        // loop below reads them from there.
        ostrel_jmap::mail::mapping::FetchedBody* const named[] = {&attached};
        api::name_attached_messages(mail, "a", named);
        for (const auto& a : attached.body.attachments) {
            // A broken answer may leave the name empty, but a name that is set has to end in
            // ".eml", whatever the subject contained.
            EXPECT_TRUE(a.name.empty() || a.name.ends_with(".eml")) << a.name;
        }
        (void)api::search_messages(
            mail, ostrel_core::store::search_scope::Account{SharedString("a")}, "wort", 10);
        (void)ostrel_jmap::mail::mailbox::get_vacation_response(mail, "a");
        const auto created = ostrel_jmap::mail::folders::apply_folder_operation(
            mail, ostrel_jmap::model::folder_op::Create{SharedString("a/~o1"), std::nullopt, "n"});
        // An error is an acceptable outcome and is skipped. A success has to carry the id of the
        // new folder, prefixed with the account "a/", because a creation without an id would leave
        // the caller nothing to replace "a/~o1" with.
        if (const auto* ok = std::get_if<api::ReplaySuccess>(&created)) {
            EXPECT_TRUE(ok->new_folder && ok->new_folder->starts_with("a/"));
        }
        namespace op = ostrel_jmap::model::message_op;
        // Four kinds of queued change, none of which creates a folder. The category holds a slash
        // and the copy starts from the local id "a/~1".
        const std::vector<ostrel_jmap::model::MessageOp> operations = {
            op::CancelScheduled{SharedString("a/1"), SharedString("a/D"), {}},
            op::Copy{SharedString("a/~1"), SharedString("a/1"), SharedString("a/T")},
            op::SetCategories{SharedString("a/1"), {"Reise/Nord"}, {}},
            op::SetFlagged{SharedString("a/1"), true},
        };
        for (const auto& operation : operations) {
            const auto replayed = api::replay_outbox_operation(mail, operation);
            if (const auto* ok = std::get_if<api::ReplaySuccess>(&replayed)) {
                // Only a folder creation has a new folder to report, so a success here must leave
                // the field empty even if the answer contains a created id.
                EXPECT_FALSE(ok->new_folder);
            }
        }
    }));
}

} // namespace
