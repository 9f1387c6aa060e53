// Account extras against an in-process fake server: the quota, and the vacation response read,
// converted both ways and saved.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/account_extras.hpp>
#include <test_support/expected.hpp>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace mailbox = ostrel_jmap::mail::mailbox;
using api::MailError;
using client::json::Value;
using ostrel_core::store::Instant;
using test_support::HoldsValue;

namespace {

constexpr const char* kQuota = "urn:ietf:params:jmap:quota";
constexpr const char* kVacation = "urn:ietf:params:jmap:vacationresponse";

// The transport is shared between the client and the test, so a test can queue answers and read
// sent bodies after the client is built. It must stay declared before mail, because members are
// initialised in declaration order and mail is built from it.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    api::MailClient mail;

    explicit Fixture(std::vector<const char*> capabilities = {kQuota, kVacation})
        : mail(client::Client(session(capabilities), transport,
                              std::make_shared<ostrel_test::CountingTokens>())) {}

    // Puts each given capability in both the server's list and the account's. "A" is the sole
    // account in the session, which leaves "B" free as an unknown one.
    static client::Session session(const std::vector<const char*>& capabilities) {
        client::Session s;
        s.api_url = "https://jmap.example/api/";
        client::SessionAccount account;
        for (const char* c : capabilities) {
            s.capabilities[c] = Value::object();
            account.account_capabilities[c] = Value::object();
        }
        // Known to the server, not to this account: not usable there.
        s.capabilities["urn:ietf:params:jmap:mdn"] = Value::object();
        s.accounts["A"] = account;
        return s;
    }
    // Queues one HTTP 200 holding a single method response under "c0", the call id the client
    // sends. Both strings are pasted in unescaped, so arguments must already be valid JSON.
    void answer(const std::string& name, const std::string& arguments) {
        transport->push(200, R"({"methodResponses":[[")" + name + R"(",)" + arguments +
                                 R"(,"c0"]],"sessionState":"x"})");
    }
    // at() throws when fewer than i + 1 requests were sent, so a missing request fails the test
    // instead of reading past the end.
    std::string body(std::size_t i = 0) const { return transport->sent().at(i).body; }
};

TEST(Quota, PicksTheStorageQuotaOfTheAccount) {
    Fixture f;
    // The message count is listed first, so taking the first entry would give 3 of 100. The octets
    // entry has to win: 2048 used of 1048576.
    f.answer("Quota/get", R"({"state":"q","list":[)"
                          R"({"id":"q1","resourceType":"count","scope":"account","used":3,)"
                          R"("hardLimit":100,"types":["Mail"]},)"
                          R"({"id":"q2","resourceType":"octets","scope":"account","used":2048,)"
                          R"("hardLimit":1048576,"types":["Mail"]}]})");
    const auto quota = api::get_quota(f.mail, "A");
    ASSERT_TRUE(quota) << quota.error().text;
    EXPECT_EQ(*quota, (client::QuotaUsage{2048, 1048576}));
    EXPECT_EQ(f.body(), R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:quota"],)"
                        R"("methodCalls":[["Quota/get",{"accountId":"A","ids":null},"c0"]]})");

    // A hard limit of 0 counts as no quota: the call succeeds with an empty optional, not with 5
    // of 0.
    f.answer("Quota/get", R"({"state":"q","list":[{"id":"q1","resourceType":"octets",)"
                          R"("scope":"account","used":5,"hardLimit":0,"types":["Mail"]}]})");
    EXPECT_THAT(api::get_quota(f.mail, "A"), HoldsValue(std::optional<client::QuotaUsage>()));
    // A method error arrives inside an HTTP 200. Its type is reported with a capital, and "None"
    // marks the absent description.
    f.answer("error", R"({"type":"forbidden"})");
    EXPECT_EQ(api::get_quota(f.mail, "A").error(), MailError::method("Forbidden: None"));
}

TEST(Extras, WithoutTheCapabilityNothingIsSent) {
    Fixture f(std::vector<const char*>{});
    // Both reads succeed with an empty optional, so a caller can tell "not offered" from a failed
    // request. Saving cannot be skipped silently and returns an error instead.
    EXPECT_THAT(api::get_quota(f.mail, "A"), HoldsValue(std::optional<client::QuotaUsage>()));
    EXPECT_THAT(mailbox::get_vacation_response(f.mail, "A"),
                HoldsValue(std::optional<ostrel_jmap::sync::VacationReply>()));
    EXPECT_EQ(mailbox::set_vacation_response(f.mail, "A", {}).error(),
              MailError::method("vacationresponse fehlt"));
    // This server does offer the quota, but "B" is not in the session, which gives the same empty
    // result.
    Fixture other;
    EXPECT_THAT(api::get_quota(other.mail, "B"), HoldsValue(std::optional<client::QuotaUsage>()));
    EXPECT_TRUE(f.transport->sent().empty());
    EXPECT_TRUE(other.transport->sent().empty());
}

TEST(Vacation, ReadsTheSingleton) {
    Fixture f;
    // 08:00 at +02:00 is 06:00 UTC, or 1782885600 seconds. The unreadable toDate is dropped
    // without failing the read, and a text body of nothing but white space counts as blank, so the
    // text comes from the HTML body.
    f.answer(
        "VacationResponse/get",
        R"({"state":"v","list":[{"id":"singleton","isEnabled":true,)"
        R"("fromDate":"2026-07-01T08:00:00+02:00","toDate":"nicht lesbar",)"
        R"("subject":"Urlaub","textBody":"  \n ","htmlBody":"<p>Wort &amp; zwei</p><br>drei"}]})");
    const auto reply = mailbox::get_vacation_response(f.mail, "A");
    // The outer check is for the call's success, the inner one for a reply being present; both
    // must hold before **reply is read.
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ(f.body(),
              R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:vacationresponse"],)"
              R"("methodCalls":[["VacationResponse/get",{"accountId":"A","ids":["singleton"]},)"
              R"("c0"]]})");
    ostrel_jmap::sync::VacationReply expected;
    expected.enabled = true;
    expected.from = Instant{1782885600, 0};
    expected.subject = "Urlaub";
    // The closing paragraph tag and the br stand side by side but give one line break, not two.
    expected.text = "Wort & zwei\ndrei";
    EXPECT_EQ(**reply, expected);

    // A server that supports vacation replies but has none stored gives a default reply, unlike
    // the empty optional of an account without the capability.
    f.answer("VacationResponse/get", R"({"state":"v","list":[],"notFound":["singleton"]})");
    EXPECT_THAT(mailbox::get_vacation_response(f.mail, "A"),
                HoldsValue(std::optional(ostrel_jmap::sync::VacationReply{})));
}

TEST(Vacation, TextOfAnHtmlReply) {
    // Block tags and br break the line in any letter case, runs of them break it once, and none
    // leaves a break at either end. Inline tags vanish. Entities are decoded in a single pass, so
    // "&amp;lt;" ends as "&lt;" and not "<"; unknown and numeric ones stay as written. An unclosed
    // tag swallows the rest, and a "<" inside an attribute does not start a new tag.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>Hallo</p><p>Welt</p>", "Hallo\nWelt"},
        {"a<BR/>b<br>c", "a\nb\nc"},
        {"<DIV class=x>a</Div >b", "a\nb"},
        {"<li>x<li>y", "x\ny"},
        {"<span>a</span><b>b</b>", "ab"},
        {"&amp;lt; &lt;x&gt; &quot;q&quot; a&nbsp;b &foo; &#x41;",
         "&lt; <x> \"q\" a b &foo; &#x41;"},
        {"Text <offen", "Text"},
        {"a<p x='<'>b", "a\nb"},
        {"", ""},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(mailbox::vacation_html_text(html), text) << html;

    // A text body that is not blank wins over the HTML one and keeps its leading spaces.
    client::Vacation plain;
    plain.text_body = "  eingerückt";
    plain.html_body = "<p>nicht</p>";
    EXPECT_EQ(mailbox::vacation_from_server(plain).text, "  eingerückt");
    EXPECT_EQ(mailbox::vacation_from_server(client::Vacation{}),
              ostrel_jmap::sync::VacationReply{});
}

TEST(Vacation, SavesAsPlainText) {
    Fixture f;
    ostrel_jmap::sync::VacationReply reply;
    reply.enabled = true;
    reply.from = Instant{1782885600, 500000000};
    reply.subject = "  Abwesend ";
    reply.text = "Bin weg";
    // In a set response, null under an id means the update was applied with nothing further to
    // report, so this is a success.
    f.answer("VacationResponse/set", R"({"updated":{"singleton":null}})");
    ASSERT_TRUE(mailbox::set_vacation_response(f.mail, "A", reply));
    // Half a second, 500000000 ns, is written as ".5Z", and the subject is trimmed. The explicit
    // null for htmlBody clears an HTML version already on the server, which would otherwise stay
    // beside the new text.
    EXPECT_EQ(f.body(),
              R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:vacationresponse"],)"
              R"("methodCalls":[["VacationResponse/set",{"accountId":"A","update":{"singleton":)"
              R"({"isEnabled":true,"fromDate":"2026-07-01T06:00:00.5Z","toDate":null,)"
              R"("subject":"Abwesend","textBody":"Bin weg","htmlBody":null}}},"c0"]]})");

    // A blank subject is sent as null, while an empty text stays an empty string.
    ostrel_jmap::sync::VacationReply blank;
    blank.subject = " \t ";
    EXPECT_EQ(mailbox::vacation_patch(blank),
              Value::parse(R"({"isEnabled":false,"fromDate":null,"toDate":null,"subject":null,)"
                           R"("textBody":"","htmlBody":null})"));

    // A refused update comes inside a successful response. The error text is the whole error
    // object, so the name of the rejected property is kept.
    f.answer(
        "VacationResponse/set",
        R"({"notUpdated":{"singleton":{"type":"invalidProperties","properties":["toDate"]}}})");
    EXPECT_EQ(mailbox::set_vacation_response(f.mail, "A", reply).error(),
              MailError::method(R"({"type":"invalidProperties","properties":["toDate"]})"));
    // A gateway timeout is reported as being offline, not as a refusal by the server.
    f.transport->push(504, "");
    EXPECT_EQ(mailbox::set_vacation_response(f.mail, "A", reply).error(),
              MailError::of(MailError::Kind::Offline));
}

} // namespace
