// Message bodies in batches and one at a time, the fallback to the short property list, and the
// downloads of attachments and of the whole message.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/bodies.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using api::MailError;
using K = MailError::Kind;
using ostrel_core::SharedString;

namespace {

// Expected requests are compared as whole strings, so member order and spacing count as well. The
// prefix leaves the call list open: a test appends its one call and closes with `]}`.
constexpr const char* kUsing =
    R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[)";
// This is kBasic plus `bodyStructure` and four more header properties. A server may refuse them,
// and the client then falls back to kBasic.
constexpr const char* kExtended =
    R"("properties":["id","bodyValues","htmlBody","textBody","attachments","keywords","bcc",)"
    R"("header:X-Ostrel-Related:asText","bodyStructure",)"
    R"("header:Disposition-Notification-To:asText","header:Return-Path:asText",)"
    R"("header:Authentication-Results:asRaw:all","header:Content-Type:asRaw"])";
constexpr const char* kBasic =
    R"("properties":["id","bodyValues","htmlBody","textBody","attachments","keywords","bcc",)"
    R"("header:X-Ostrel-Related:asText"])";
// Goes out with kExtended and is left out once the client has fallen back to kBasic. Its place in
// the request differs: last in a batch, but before `fetchAllBodyValues` in a single fetch.
constexpr const char* kPartProperties =
    R"("bodyProperties":["partId","blobId","size","name","type","charset","disposition","cid",)"
    R"("subParts"])";

// The test and the client share one transport, so a test can queue answers before a call and read
// the requests after it. `transport` has to stay declared before `mail`: members are initialised
// in that order, and the initialiser of `mail` uses it.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail{
        client::Client(session(), transport, std::make_shared<ostrel_test::CountingTokens>())};

    static client::Session session() {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        s.download_url = "https://jmap.example/download/{accountId}/{blobId}/{name}?type={type}";
        return s;
    }
    // Takes one method response or several joined by commas. Answers are used up in the order they
    // were queued, so a call that sends two requests needs two of them up front.
    void answer(const std::string& responses) {
        transport->push(200, R"({"methodResponses":[)" + responses + R"(],"sessionState":"x"})");
    }
    // `at` turns a request that was never sent into a failed test instead of a read past the end.
    std::string body(std::size_t i) const { return transport->sent().at(i).body; }
};

// An Email with one text part; `extra` goes after the text part's members.
std::string email(const char* id, const char* text, const char* extra = "") {
    // Nothing is escaped here: `id` and `text` must already be valid inside a JSON string, and a
    // non-empty `extra` must start with its own comma. With `,"isTruncated":true` the value
    // becomes `{"value":"lang","isTruncated":true}`.
    return std::string(R"({"id":")") + id + R"(","bodyValues":{"1":{"value":")" + text + "\"" +
           extra + R"(}},"textBody":[{"partId":"1","type":"text/plain"}]})";
}

std::string with_keywords(std::string email, const char* members) {
    // Drops the closing brace so that more members fit in. The text must therefore end in `}`, and
    // `members` must come without a leading comma.
    email.pop_back();
    return email + "," + members + "}";
}

TEST(FetchBodies, OneAccountPerBatchInOneGet) {
    Fixture f;
    // The related reference needs both parts: the `$draft` keyword and the header. The header's
    // bare `42` comes back with the account in front, as `a/42`.
    const std::string draft =
        with_keywords(email("1", "Hallo"),
                      R"("keywords":{"$draft":true},"header:X-Ostrel-Related:asText":"reply 42")");
    f.answer(R"(["Email/get",{"state":"s","list":[)" + draft + "," +
             email("5", "lang", R"(,"isTruncated":true)") + R"(],"notFound":["3"]},"c0"])");
    // The first id decides the account. `b/2` belongs to another one and `c` has no account at
    // all, so both are left out of the request and get no entry in the result.
    const std::vector<SharedString> ids = {SharedString("a/1"), SharedString("b/2"),
                                           SharedString("c"), SharedString("a/3"),
                                           SharedString("a/5")};
    const auto fetched = api::fetch_bodies(f.mail, ids);
    ASSERT_TRUE(fetched) << fetched.error().text;
    // The batch caps each value at 262144 bytes, which is 256 KiB. A longer text comes back cut
    // and is marked by the server with `isTruncated`.
    EXPECT_EQ(f.body(0), std::string(kUsing) +
                             R"(["Email/get",{"accountId":"a","ids":["1","3","5"],)" + kExtended +
                             R"(,"fetchHTMLBodyValues":true,"fetchTextBodyValues":true,)"
                             R"("maxBodyValueBytes":262144,)" +
                             kPartProperties + R"(},"c0"]]})");
    // Three entries for five ids, in the order asked and not in the order of the answer: the
    // server names 1 and 5 in `list` and 3 apart in `notFound`, yet 3 stands between them.
    ASSERT_EQ(fetched->size(), 3u);
    EXPECT_EQ((*fetched)[0].first, "a/1");
    const auto* body = std::get_if<api::body_fetch::Body>(&(*fetched)[0].second);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->body.body.text, "Hallo");
    EXPECT_FALSE(body->body.body.truncated);
    using Related = std::pair<ostrel_core::store::Relation, std::string>;
    EXPECT_EQ(body->body.related, Related(ostrel_core::store::Relation::Reply, "a/42"));
    EXPECT_EQ((*fetched)[1].first, "a/3");
    // A message the server no longer has keeps its place as Missing, so the caller can tell it
    // from an id that was not asked for.
    EXPECT_TRUE(std::holds_alternative<api::body_fetch::Missing>((*fetched)[1].second));
    EXPECT_EQ((*fetched)[2].first, "a/5");
    // A cut text is reported as Truncated and not handed out as a Body, so it cannot be taken for
    // the whole message.
    EXPECT_TRUE(std::holds_alternative<api::body_fetch::Truncated>((*fetched)[2].second));
}

TEST(FetchBodies, NothingIsSentForNoIdsOrAMalformedFirstId) {
    Fixture f;
    const auto none = api::fetch_bodies(f.mail, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // The three ids lack the message part, the account and the slash. The valid `a/1` behind them
    // does not help, since the account is taken from the first id.
    for (const char* first : {"a/", "/1", "plain"})
        EXPECT_EQ(api::fetch_bodies(f.mail, {SharedString(first), SharedString("a/1")}).error(),
                  MailError::of(K::NotFound))
            << first;
    EXPECT_EQ(api::fetch_body(f.mail, "nothing").error(), MailError::of(K::NotFound));
    // No answer was queued in this test, so the refusals have to come before anything reaches the
    // transport.
    EXPECT_TRUE(f.transport->sent().empty());
}

TEST(FetchBody, AsksForEveryValueWholeAndReportsAGoneMessage) {
    Fixture f;
    // A non-draft keeps no related reference even with the header.
    f.answer(R"(["Email/get",{"state":"s","list":[)" +
             with_keywords(email("M/7", "ganz"), R"("header:X-Ostrel-Related:asText":"reply 1")") +
             R"(]},"c0"])");
    // The id is split at its first slash: `a/M/7` is message `M/7` of account `a`. Splitting at
    // the last one would ask account `a/M` for message `7`.
    const auto body = api::fetch_body(f.mail, "a/M/7");
    // Two layers are checked: the outer one is false on an error, the inner one when the server
    // has no such message.
    ASSERT_TRUE(body && *body);
    EXPECT_EQ(f.body(0), std::string(kUsing) + R"(["Email/get",{"accountId":"a","ids":["M/7"],)" +
                             kExtended + "," + kPartProperties +
                             R"(,"fetchAllBodyValues":true},"c0"]]})");
    EXPECT_EQ((*body)->body.text, "ganz");
    EXPECT_FALSE((*body)->related);

    f.answer(R"(["Email/get",{"state":"s","list":[],"notFound":["9"]},"c0"])");
    const auto gone = api::fetch_body(f.mail, "a/9");
    ASSERT_TRUE(gone);
    // A gone message is a successful answer with nothing in it, not an error. This is the single
    // fetch's counterpart to Missing in a batch.
    EXPECT_FALSE(*gone);
}

TEST(FetchBodies, RefusedExtendedListFallsBackOnceAndForGood) {
    Fixture f;
    // `invalidArguments` as the answer to the long list triggers one retry with the short list
    // inside the same call, so both answers are queued before it.
    f.answer(R"(["error",{"type":"invalidArguments"},"c0"])");
    f.answer(R"(["Email/get",{"state":"s","list":[)" + email("1", "x") + R"(]},"c0"])");
    const auto fetched = api::fetch_bodies(f.mail, {SharedString("a/1")});
    ASSERT_TRUE(fetched) << fetched.error().text;
    ASSERT_EQ(f.transport->sent().size(), 2u);
    EXPECT_NE(f.body(0).find(kPartProperties), std::string::npos);
    EXPECT_EQ(f.body(1), std::string(kUsing) + R"(["Email/get",{"accountId":"a","ids":["1"],)" +
                             kBasic +
                             R"(,"fetchHTMLBodyValues":true,"fetchTextBodyValues":true,)"
                             R"("maxBodyValueBytes":262144},"c0"]]})");
    // The refusal is remembered in the MailClient and not per call, which is why the single fetch
    // below starts with the short list although a batch met the refusal.
    EXPECT_TRUE(f.mail.extended_headers_refused());

    // From now on only the short list, and a refusal of that is an ordinary method error.
    f.answer(R"(["error",{"type":"invalidArguments"},"c0"])");
    // The error text is the type with a capital first letter, then the description, or `None` if
    // the server gave none. The count of three requests below shows that no further retry
    // followed.
    EXPECT_EQ(api::fetch_body(f.mail, "a/1").error(), MailError::method("InvalidArguments: None"));
    ASSERT_EQ(f.transport->sent().size(), 3u);
    EXPECT_EQ(f.body(2), std::string(kUsing) + R"(["Email/get",{"accountId":"a","ids":["1"],)" +
                             kBasic + R"(,"fetchAllBodyValues":true},"c0"]]})");
}

TEST(FetchBodies, FailuresAreClassified) {
    Fixture f;
    // An HTTP failure counts as Offline. A `notFound` method error becomes the NotFound kind,
    // while `serverFail` keeps its type and description as text.
    f.transport->push(503, "");
    EXPECT_EQ(api::fetch_bodies(f.mail, {SharedString("a/1")}).error(), MailError::of(K::Offline));
    f.answer(R"(["error",{"type":"notFound"},"c0"])");
    EXPECT_EQ(api::fetch_body(f.mail, "a/1").error(), MailError::of(K::NotFound));
    f.answer(R"(["error",{"type":"serverFail","description":"kaputt"},"c0"])");
    EXPECT_EQ(api::fetch_body(f.mail, "a/1").error(),
              MailError::method(R"(ServerFail: Some("kaputt"))"));
    // None of these failures may switch the client to the short list. Otherwise one bad moment of
    // the server would cost it the extra headers from then on.
    EXPECT_FALSE(f.mail.extended_headers_refused());
}

// An Email with one text part and these attachment parts.
std::string with_attachments(const char* id, const std::string& parts) {
    // The temporary string behind `c_str()` lives until the end of the full expression, so it is
    // still there while `with_keywords` copies from it.
    return with_keywords(email(id, "siehe Anhang"), (R"("attachments":[)" + parts + "]").c_str());
}

// Keeps the attachments in order and includes empty names, so an expected list also pins down
// which attachment stayed nameless.
std::vector<std::string> attachment_names(const ostrel_jmap::mail::mapping::FetchedBody& body) {
    std::vector<std::string> out;
    for (const auto& a : body.body.attachments)
        out.push_back(a.name);
    return out;
}

TEST(FetchBodies, AttachedMessagesWithoutANameAreNamedByTheirSubjects) {
    Fixture f;
    // The type is matched without regard to case or outer spaces, so M2 counts as an attached
    // message. M3 already has a name and P1 is no message, so neither is asked about.
    f.answer(R"(["Email/get",{"state":"s","list":[)" +
             with_attachments("1", R"({"blobId":"M1","type":"message/rfc822","size":9},)"
                                   R"({"blobId":"M2","type":" Message/Global ","size":9},)"
                                   R"({"blobId":"M3","type":"message/rfc822","name":"fwd.eml"},)"
                                   R"({"blobId":"P1","type":"application/pdf","size":9},)"
                                   R"({"blobId":"M4","type":"message/rfc822","size":9})") +
             "," +
             with_attachments("2", R"({"blobId":"M1","type":"message/rfc822","size":9},)"
                                   R"({"blobId":"M5","type":"message/rfc822","size":9},)"
                                   R"({"blobId":"M6","type":"message/rfc822","size":9})") +
             R"(]},"c0"])");
    // The answer covers the ways a subject can fail to give a name: M4 cannot be parsed, M5 has
    // nothing usable in its subject, and M6 has a number instead of text.
    f.answer(R"(["Email/parse",{"accountId":"a","parsed":{"M1":{"subject":"Fwd: Plan / Q3"},)"
             R"("M2":{"subject":"Gr\u00fc\u00dfe"},"M5":{"subject":"???"},"M6":{"subject":7}},)"
             R"("notParsable":["M4"],"notFound":[]},"c0"])");
    const auto fetched = api::fetch_bodies(f.mail, {SharedString("a/1"), SharedString("a/2")});
    ASSERT_TRUE(fetched) << fetched.error().text;
    ASSERT_EQ(f.transport->sent().size(), 2u);
    // One parse for both messages, each blob once, only the nameless messages.
    EXPECT_EQ(f.body(1), std::string(kUsing) +
                             R"(["Email/parse",{"accountId":"a","blobIds":["M1","M2","M4","M5",)"
                             R"("M6"],"properties":["subject"]},"c0"]]})");
    ASSERT_EQ(fetched->size(), 2u);
    const auto* first = std::get_if<api::body_fetch::Body>(&(*fetched)[0].second);
    const auto* second = std::get_if<api::body_fetch::Body>(&(*fetched)[1].second);
    ASSERT_TRUE(first && second);
    // A message the server cannot parse, or whose subject leaves no name, keeps the empty one
    // that the reading pane names generically.
    EXPECT_EQ(
        attachment_names(first->body),
        (std::vector<std::string>{"Fwd_ Plan _ Q3.eml", "Gr\u00fc\u00dfe.eml", "fwd.eml", "", ""}));
    // M1 is attached to both messages but asked about once; its name must reach both. The colon
    // and the slash of `Fwd: Plan / Q3` each become an underscore.
    EXPECT_EQ(attachment_names(second->body),
              (std::vector<std::string>{"Fwd_ Plan _ Q3.eml", "", ""}));
}

TEST(FetchBody, AFailedParseKeepsTheGenericNameAndTheBody) {
    const std::string message =
        R"(["Email/get",{"state":"s","list":[)" +
        with_attachments("7", R"({"blobId":"M1","type":"message/rfc822"})") + R"(]},"c0"])";
    struct Case {
        std::optional<std::string> parse; // the answer's method response; none: HTTP 503
        std::string name;
    };
    // The first case is the working one. The others are a method error, `parsed` as a list, an
    // entry that is no object, no `parsed` at all, the answer to another method, and an HTTP
    // failure.
    const Case cases[] = {
        {R"(["Email/parse",{"parsed":{"M1":{"subject":"Bounce"}}},"c0"])", "Bounce.eml"},
        {R"(["error",{"type":"unknownMethod"},"c0"])", ""},
        {R"(["Email/parse",{"parsed":[{"subject":"Bounce"}]},"c0"])", ""},
        {R"(["Email/parse",{"parsed":{"M1":"Bounce"}},"c0"])", ""},
        {R"(["Email/parse",{"notParsable":["M1"]},"c0"])", ""},
        {R"(["Mailbox/get",{"list":[]},"c0"])", ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the request numbers fixed: 0 is the fetch, 1 the
        // parse.
        Fixture f;
        f.answer(message);
        if (c.parse)
            f.answer(*c.parse);
        else
            f.transport->push(503, "");
        const auto body = api::fetch_body(f.mail, "a/7");
        ASSERT_TRUE(body && *body) << c.parse.value_or("503");
        EXPECT_EQ((*body)->body.text, "siehe Anhang");
        EXPECT_EQ(attachment_names(**body), std::vector<std::string>{c.name})
            << c.parse.value_or("503");
        // Without this check the cases with an empty name would also pass if the subject had never
        // been asked for.
        EXPECT_NE(f.body(1).find(R"("Email/parse",{"accountId":"a","blobIds":["M1"])"),
                  std::string::npos);
    }
}

TEST(DownloadAttachment, BlobUrlWithNameAndType) {
    struct Case {
        const char* id;
        const char* name;
        const char* type;
        const char* url;
    };
    // An empty name is replaced by `anhang`, while an empty type stays empty in the link. Reserved
    // characters are escaped as they are filled in: `/` becomes `%2F`, `@` becomes `%40` and a
    // space `%20`.
    const Case cases[] = {
        {"B1", "Plan.pdf", "application/pdf",
         "https://jmap.example/download/a/B1/Plan.pdf?type=application%2Fpdf"},
        {"B2", "", "", "https://jmap.example/download/a/B2/anhang?type="},
        // Only the exact text names the whole message.
        {"@Raw-Message", "x", "text/plain",
         "https://jmap.example/download/a/%40Raw-Message/x?type=text%2Fplain"},
        {"@raw-message ", "x", "", "https://jmap.example/download/a/%40raw-message%20/x?type="},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.transport->push(200, "bytes");
        ostrel_core::store::Attachment a;
        a.id = c.id;
        a.name = c.name;
        a.mime_type = c.type;
        EXPECT_EQ(api::download_attachment(f.mail, "a/M1", a), "bytes") << c.id;
        // An ordinary attachment id is already the blob id, so the download needs no lookup first.
        ASSERT_EQ(f.transport->sent().size(), 1u);
        EXPECT_EQ(f.transport->sent()[0].url, c.url);
    }
}

TEST(DownloadAttachment, RawMessageIsItsOwnBlob) {
    Fixture f;
    // `@raw-message` is no blob id. The message's own `blobId` has to be fetched first, which
    // makes this download two requests.
    f.answer(R"(["Email/get",{"state":"s","list":[{"id":"M1","blobId":"G7"}]},"c0"])");
    f.transport->push(200, "From: x\r\n\r\nhi");
    ostrel_core::store::Attachment a;
    a.id = "@raw-message";
    a.name = "ignored.txt";
    a.mime_type = "text/plain";
    EXPECT_EQ(api::download_attachment(f.mail, "a/M1", a), "From: x\r\n\r\nhi");
    ASSERT_EQ(f.transport->sent().size(), 2u);
    EXPECT_EQ(f.body(0),
              std::string(kUsing) +
                  R"(["Email/get",{"accountId":"a","ids":["M1"],"properties":["blobId"]},"c0"]]})");
    // The attachment's own name and type are not used here; the link has a fixed name and the type
    // of a whole message.
    EXPECT_EQ(f.transport->sent()[1].url,
              "https://jmap.example/download/a/G7/message.eml?type=message%2Frfc822");

    // A message that is gone and one that comes without a `blobId` both end as NotFound after the
    // lookup, with no download tried.
    for (const char* list : {R"([])", R"([{"id":"M1"}])"}) {
        f.answer(std::string(R"(["Email/get",{"state":"s","list":)") + list + R"(},"c0"])");
        EXPECT_EQ(api::download_attachment(f.mail, "a/M1", a).error(), MailError::of(K::NotFound))
            << list;
    }
    EXPECT_EQ(api::download_attachment(f.mail, "a", a).error(), MailError::of(K::NotFound));
    // Two requests from the first download and one lookup for each of the two lists make four. The
    // id `a`, which has no message part, added none.
    EXPECT_EQ(f.transport->sent().size(), 4u);
    f.transport->push(502, "");
    // Back to an ordinary blob id, so the single queued 502 meets the download itself and not a
    // lookup.
    a.id = "B1";
    EXPECT_EQ(api::download_attachment(f.mail, "a/M1", a).error(), MailError::of(K::Offline));
}

} // namespace
