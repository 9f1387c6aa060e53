// The session resource: URL, redirects within the origin, checks, origin of the endpoints,
// uploads and downloads through the URL templates, the mail accounts.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/session_resource.hpp>

namespace client = ostrel_jmap::client;
using client::ClientError;
using ostrel_test::CountingTokens;
using ostrel_test::ScriptedTransport;
using Value = client::json::Value;

namespace {

std::string session_json(const std::string& api_url = "https://jmap.example/api/",
                         const std::string& username = "alice@example.com",
                         const std::string& extra = "") {
    return R"({"username":")" + username + R"(","apiUrl":")" + api_url +
           R"(","uploadUrl":"https://jmap.example/upload/{accountId}/",)"
           R"("downloadUrl":"https://jmap.example/download/{accountId}/{blobId}/{name}?type={type}",)"
           R"("eventSourceUrl":"https://jmap.example/events?types={types}",)"
           R"("accounts":{"A1":{"name":"alice@example.com","isPersonal":true,)"
           R"("accountCapabilities":{"urn:ietf:params:jmap:mail":{}}}},)"
           R"("primaryAccounts":{"urn:ietf:params:jmap:mail":"A1"},)"
           R"("capabilities":{"urn:ietf:params:jmap:core":{}},"state":"s0")" +
           extra + "}";
}

struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<CountingTokens> tokens = std::make_shared<CountingTokens>();

    client::ClientResult<client::Client> fetch(std::string_view url) {
        return client::Client::fetch_session(transport, tokens, url);
    }
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& r : transport->sent()) {
            out.push_back(r.url);
        }
        return out;
    }
};

TEST(SessionUrl, BareOriginGetsTheWellKnownPath) {
    EXPECT_EQ(client::session_url("https://jmap.example"), "https://jmap.example/.well-known/jmap");
    EXPECT_EQ(client::session_url("https://jmap.example/ "),
              "https://jmap.example/.well-known/jmap");
    EXPECT_EQ(client::session_url("  https://jmap.example:8443"),
              "https://jmap.example:8443/.well-known/jmap");
    EXPECT_EQ(client::session_url("https://jmap.example/jmap/session"),
              "https://jmap.example/jmap/session");
    EXPECT_EQ(client::session_url("https://jmap.example//"), "https://jmap.example//");
    EXPECT_EQ(client::session_url(" jmap "), "jmap");
}

TEST(FetchSession, FollowsRedirectsWithinTheOrigin) {
    Fixture f;
    f.transport->push(301, "", "https://jmap.example/jmap");
    f.transport->push(302, "", "/jmap/session");
    f.transport->push(200, session_json());
    auto c = f.fetch("https://jmap.example");
    ASSERT_TRUE(c.has_value()) << client::to_string(c.error());
    EXPECT_EQ(f.urls(), (std::vector<std::string>{"https://jmap.example/.well-known/jmap",
                                                  "https://jmap.example/jmap",
                                                  "https://jmap.example/jmap/session"}));
    for (const auto& r : f.transport->sent()) {
        EXPECT_EQ(r.method, ostrel_jmap::http::Method::Get);
        EXPECT_EQ(r.bearer_token, std::optional<std::string>("token-1"));
    }
    EXPECT_EQ(c->session().username, "alice@example.com");
    EXPECT_EQ(c->session().api_url, "https://jmap.example/api/");
}

TEST(FetchSession, RefusedRedirects) {
    const std::optional<std::string> locations[] = {
        "https://evil.example/jmap", "//evil.example/jmap", "https://JMAP.example/jmap", "jmap",
        std::nullopt};
    for (const auto& location : locations) {
        Fixture f;
        f.transport->push(307, "", location);
        auto c = f.fetch("https://jmap.example/.well-known/jmap");
        ASSERT_FALSE(c.has_value());
        EXPECT_EQ(c.error(), ClientError(ClientError::ForeignRedirect{}))
            << location.value_or("(none)");
        EXPECT_EQ(f.transport->sent().size(), 1u);
    }
}

TEST(FetchSession, FourthRedirectIsTooMany) {
    Fixture f;
    for (int i = 0; i < 4; ++i) {
        f.transport->push(308, "", "/hop" + std::to_string(i));
    }
    auto c = f.fetch("https://jmap.example");
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), ClientError(ClientError::Http{310}));
    EXPECT_EQ(f.transport->sent().size(), 4u);
}

TEST(FetchSession, OtherStatusesFollowTheStatusRule) {
    for (std::uint16_t status : {304, 305, 306, 404, 500}) {
        Fixture f;
        f.transport->push(status, "", "/jmap");
        auto c = f.fetch("https://jmap.example");
        ASSERT_FALSE(c.has_value());
        EXPECT_EQ(c.error(), ClientError(ClientError::Http{status}));
    }
}

TEST(FetchSession, RetriesOnceAfter401) {
    Fixture f;
    f.transport->push(401);
    f.transport->push(200, session_json());
    auto c = f.fetch("https://jmap.example/jmap");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(f.tokens->invalidations, 1);
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bearer_token, std::optional<std::string>("token-2"));

    Fixture g;
    g.transport->push(401);
    g.transport->push(401);
    EXPECT_EQ(g.fetch("https://jmap.example/jmap").error(),
              ClientError(ClientError::Unauthorized{}));
}

TEST(FetchSession, EndpointsMustShareTheOrigin) {
    struct Case {
        std::string api;
        bool ok;
    };
    const Case cases[] = {
        {"https://jmap.example/api/", true},
        {"https://other.example/api/", false},
        {"https://jmap.example:443/api/", false},
        {"jmap/", false},
        {"//other.example/api/", false},
        // A path from the root lies on the origin that delivered the session.
        {"/jmap/", true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.transport->push(200, session_json(c.api));
        auto r = f.fetch("https://jmap.example/jmap");
        EXPECT_EQ(r.has_value(), c.ok) << c.api;
        if (!c.ok) {
            EXPECT_EQ(r.error(), ClientError(ClientError::ForeignEndpoint{})) << c.api;
        }
    }
}

TEST(FetchSession, RootRelativeUrlsAreMadeAbsolute) {
    Fixture f;
    f.transport->push(200, R"({"username":"u@x","apiUrl":"/jmap/",)"
                           R"("uploadUrl":"/jmap/upload/{accountId}/",)"
                           R"("downloadUrl":"/jmap/download/{accountId}/{blobId}/{name}",)"
                           R"("eventSourceUrl":"/jmap/events/","accounts":{"a":{}}})");
    auto c = f.fetch("https://jmap.example:8443");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->session().api_url, "https://jmap.example:8443/jmap/");
    EXPECT_EQ(c->session().upload_url, "https://jmap.example:8443/jmap/upload/{accountId}/");
    EXPECT_EQ(c->session().download_url,
              "https://jmap.example:8443/jmap/download/{accountId}/{blobId}/{name}");
    EXPECT_EQ(c->session().event_source_url, "https://jmap.example:8443/jmap/events/");
}

TEST(ReadSession, Checks) {
    EXPECT_EQ(client::read_session(session_json("https://jmap.example/api/", "   ")).error(),
              ClientError(ClientError::NotSignedIn{}));
    EXPECT_EQ(
        client::read_session(R"({"username":"u","apiUrl":"https://x/","accounts":{}})").error(),
        ClientError(ClientError::NotSignedIn{}));
    EXPECT_EQ(client::read_session(R"({"username":"u","accounts":{"a":{}}})").error(),
              ClientError(ClientError::Malformed{"apiUrl fehlt"}));
    EXPECT_TRUE(client::read_session("[1").error().is<ClientError::Malformed>());
    EXPECT_TRUE(client::read_session(session_json()).has_value());
}

// ---- uploads and downloads -------------------------------------------------------------------

client::Client
make_client(std::shared_ptr<ScriptedTransport> t, std::shared_ptr<CountingTokens> tokens,
            const std::string& upload = "https://jmap.example/upload/{accountId}/",
            const std::string& download =
                "https://jmap.example/dl/{accountId}/{blobId}/{name}?accept={type}") {
    client::Session s;
    s.username = "alice@example.com";
    s.api_url = "https://jmap.example/api/";
    s.upload_url = upload;
    s.download_url = download;
    s.accounts["A1"] = client::SessionAccount{};
    return client::Client(std::move(s), std::move(t), std::move(tokens));
}

TEST(Upload, EncodesTheAccountAndReadsTheBlob) {
    auto t = std::make_shared<ScriptedTransport>();
    auto tokens = std::make_shared<CountingTokens>();
    t->push(401);
    t->push(201, R"({"accountId":"a b/c","blobId":"B7","type":"text/plain","size":5})");
    auto c = make_client(t, tokens);
    auto blob = c.upload("a b/c", "text/plain", "hello");
    ASSERT_TRUE(blob.has_value()) << client::to_string(blob.error());
    EXPECT_EQ(blob->blob_id, "B7");
    EXPECT_EQ(blob->size, 5u);
    const auto sent = t->sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.url, "https://jmap.example/upload/a%20b%2Fc/");
        EXPECT_EQ(r.method, ostrel_jmap::http::Method::Post);
        EXPECT_EQ(r.content_type, std::optional<std::string_view>("text/plain"));
        EXPECT_EQ(r.body, "hello");
    }
    EXPECT_EQ(sent[1].bearer_token, std::optional<std::string>("token-2"));
}

TEST(Upload, Failures) {
    auto t = std::make_shared<ScriptedTransport>();
    auto tokens = std::make_shared<CountingTokens>();
    auto foreign = make_client(t, tokens, "https://uploads.example/{accountId}");
    EXPECT_EQ(foreign.upload("A1", "application/octet-stream", "x").error(),
              ClientError(ClientError::ForeignEndpoint{}));
    EXPECT_TRUE(t->sent().empty());

    auto c = make_client(t, tokens);
    t->push(307, "", "/elsewhere");
    EXPECT_EQ(c.upload("A1", "application/octet-stream", "x").error(),
              ClientError(ClientError::Http{307}));
    t->push(200, R"({"size":3})");
    auto missing = c.upload("A1", "application/octet-stream", "x");
    ASSERT_FALSE(missing.has_value());
    const auto* m = missing.error().get<ClientError::Malformed>();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->message.starts_with("missing field `blobId`")) << m->message;
}

TEST(Download, FillsTheTemplate) {
    auto t = std::make_shared<ScriptedTransport>();
    auto tokens = std::make_shared<CountingTokens>();
    t->push(200, "bytes");
    auto c = make_client(t, tokens);
    auto body = c.download("A1", "B/1", "Grüße an alle.txt", "text/plain");
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "bytes");
    const auto sent = t->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, ostrel_jmap::http::Method::Get);
    EXPECT_EQ(sent[0].url, "https://jmap.example/dl/A1/B%2F1/"
                           "Gr%C3%BC%C3%9Fe%20an%20alle.txt?accept=text%2Fplain");
}

TEST(Download, TemplateVariantsAndFailures) {
    auto t = std::make_shared<ScriptedTransport>();
    auto tokens = std::make_shared<CountingTokens>();
    auto c = make_client(t, tokens, "", "https://jmap.example/{blobId}/{blobId}/{Name}");
    t->push(200, "");
    ASSERT_TRUE(c.download("A1", "B1", "n", "t").has_value());
    EXPECT_EQ(t->sent()[0].url, "https://jmap.example/B1/B1/{Name}");

    auto foreign = make_client(t, tokens, "", "https://cdn.example/{blobId}");
    EXPECT_EQ(foreign.download("A1", "B1", "n", "t").error(),
              ClientError(ClientError::ForeignEndpoint{}));
    EXPECT_EQ(t->sent().size(), 1u);

    t->push(404, R"({"type":"urn:ietf:params:jmap:error:notFound"})");
    EXPECT_EQ(c.download("A1", "B1", "n", "t").error(),
              ClientError(ClientError::Request{404, "notFound"}));
}

// ---- the session's accounts ------------------------------------------------------------------

client::Session accounts_session(bool with_primary) {
    auto s = client::read_session(
        R"({"username":"alice@example.com","apiUrl":"https://x/",
        "capabilities":{"urn:ietf:params:jmap:mail":{},"urn:ietf:params:jmap:quota":{}},
        "accounts":{
          "b":{"name":"Alice","isPersonal":true,
               "accountCapabilities":{"urn:ietf:params:jmap:mail":{},"urn:ietf:params:jmap:quota":{}}},
          "a":{"name":"team@example.com","accountCapabilities":{"urn:ietf:params:jmap:mail":{}}},
          "c":{"name":"calendars only","accountCapabilities":{"urn:ietf:params:jmap:calendars":{}}}},
        "primaryAccounts":{)" +
        std::string(with_primary ? R"("urn:ietf:params:jmap:mail":"b")" : "") + "}}");
    EXPECT_TRUE(s.has_value());
    return s.value_or(client::Session{});
}

std::vector<std::string> ids(const std::vector<client::MailAccount>& accounts) {
    std::vector<std::string> out;
    for (const auto& a : accounts) {
        out.push_back(*a.id);
    }
    return out;
}

TEST(MailAccounts, PrimaryFirstThenIdOrder) {
    auto t = std::make_shared<ScriptedTransport>();
    auto tokens = std::make_shared<CountingTokens>();
    client::Client with(accounts_session(true), t, tokens);
    EXPECT_EQ(ids(with.mail_accounts()), (std::vector<std::string>{"b", "a"}));
    client::Client without(accounts_session(false), t, tokens);
    const auto accounts = without.mail_accounts();
    EXPECT_EQ(ids(accounts), (std::vector<std::string>{"a", "b"}));
    // A personal account takes the session's user name as its address; others their name.
    EXPECT_EQ(accounts[0].address, "team@example.com");
    EXPECT_EQ(accounts[1].address, "alice@example.com");
    EXPECT_EQ(accounts[1].name, "Alice");
}

TEST(MailAccounts, UserWithoutAtSignKeepsTheAccountName) {
    auto s = accounts_session(true);
    s.username = "alice";
    client::Client c(std::move(s), std::make_shared<ScriptedTransport>(),
                     std::make_shared<CountingTokens>());
    EXPECT_EQ(c.mail_accounts()[0].address, "Alice");
}

TEST(MailAccounts, CentralCollectionIsLeftOutUnlessOwn) {
    auto s = accounts_session(false);
    client::SessionAccount central;
    central.name = "zentral@example.com";
    central.account_capabilities["urn:ietf:params:jmap:mail"] = Value::object();
    s.accounts["z"] = central;
    client::Client shared(s, std::make_shared<ScriptedTransport>(),
                          std::make_shared<CountingTokens>());
    EXPECT_EQ(ids(shared.mail_accounts()), (std::vector<std::string>{"a", "b"}));
    s.accounts["z"].is_personal = true;
    client::Client personal(s, std::make_shared<ScriptedTransport>(),
                            std::make_shared<CountingTokens>());
    EXPECT_EQ(ids(personal.mail_accounts()), (std::vector<std::string>{"a", "b", "z"}));
    s.accounts["z"].is_personal = false;
    s.primary_accounts["urn:ietf:params:jmap:mail"] = "z";
    client::Client primary(s, std::make_shared<ScriptedTransport>(),
                           std::make_shared<CountingTokens>());
    EXPECT_EQ(ids(primary.mail_accounts()), (std::vector<std::string>{"z", "a", "b"}));
}

TEST(AccountCapability, NeedsServerAndAccount) {
    const auto s = accounts_session(true);
    EXPECT_TRUE(client::account_has_capability(s, "b", "urn:ietf:params:jmap:quota"));
    EXPECT_FALSE(client::account_has_capability(s, "a", "urn:ietf:params:jmap:quota"));
    EXPECT_FALSE(client::account_has_capability(s, "z", "urn:ietf:params:jmap:mail"));
    EXPECT_FALSE(client::account_has_capability(s, "c", "urn:ietf:params:jmap:calendars"));
}

TEST(MailQuota, PicksTheAccountsMailQuota) {
    auto quota = [](std::string resource, std::string scope, std::uint64_t used,
                    std::uint64_t limit, std::vector<std::string> types) {
        client::Quota q;
        q.resource_type = std::move(resource);
        q.scope = std::move(scope);
        q.used = used;
        q.hard_limit = limit;
        q.types = std::move(types);
        return q;
    };
    using U = client::QuotaUsage;
    EXPECT_EQ(client::pick_mail_quota({}), std::nullopt);
    EXPECT_EQ(client::pick_mail_quota(
                  {quota("count", "account", 1, 10, {}), quota("octets", "account", 1, 0, {})}),
              std::nullopt);
    EXPECT_EQ(client::pick_mail_quota({quota("octets", "domain", 1, 100, {"Mail"}),
                                       quota("octets", "account", 2, 200, {"Calendar"}),
                                       quota("octets", "account", 3, 300, {"Calendar", "Mail"})}),
              (U{3, 300}));
    EXPECT_EQ(client::pick_mail_quota({quota("octets", "account", 2, 200, {"Calendar"}),
                                       quota("octets", "domain", 1, 100, {})}),
              (U{1, 100}));
    EXPECT_EQ(client::pick_mail_quota({quota("octets", "account", 2, 200, {"Calendar"}),
                                       quota("octets", "global", 5, 500, {"Contacts"})}),
              (U{2, 200}));
}

TEST(UploadKeyEquality, ComparesAllParts) {
    using namespace std::chrono;
    const client::UploadKey a{"A1", "/tmp/x/../y.txt", 10, system_clock::time_point(1ns)};
    EXPECT_EQ(a, (client::UploadKey{"A1", "/tmp/x/../y.txt", 10, system_clock::time_point(1ns)}));
    EXPECT_NE(a, (client::UploadKey{"A1", "/tmp/x/../y.txt", 10, system_clock::time_point(2ns)}));
    EXPECT_NE(a, (client::UploadKey{"A1", "/tmp/x/../y.txt", 10, std::nullopt}));
    EXPECT_NE(a, (client::UploadKey{"A2", "/tmp/x/../y.txt", 10, system_clock::time_point(1ns)}));
    EXPECT_NE(a, (client::UploadKey{"A1", "/tmp/y.txt", 10, system_clock::time_point(1ns)}));
    EXPECT_EQ((client::UploadKey{"A1", "/tmp//y.txt", 1, std::nullopt}),
              (client::UploadKey{"A1", "/tmp/y.txt", 1, std::nullopt}));
}

} // namespace
