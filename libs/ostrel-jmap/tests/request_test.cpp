// JMAP requests: call ids, result references and the compact body text.
#include <gtest/gtest.h>
#include <ostrel_jmap/client/request.hpp>

namespace client = ostrel_jmap::client;
using client::Request;
using Value = client::json::Value;

namespace {

constexpr std::string_view kCore = "urn:ietf:params:jmap:core";
constexpr std::string_view kMail = "urn:ietf:params:jmap:mail";

std::string body(const Request& r) {
    auto text = r.body();
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

TEST(Request, QueryAndGetWithResultReference) {
    Request r{kCore, kMail};
    Value query = Value::object();
    query["accountId"] = "A1";
    query["filter"] = Value{{"inMailbox", "M1"}};
    query["sort"] = Value::array({Value{{"property", "receivedAt"}, {"isAscending", false}}});
    query["limit"] = 50;
    const auto q = r.add_call("Email/query", std::move(query));
    Value get = Value::object();
    get["accountId"] = "A1";
    get["#ids"] = Request::result_reference(q, "Email/query", "/ids");
    get["properties"] = Value::array({"id", "subject", "receivedAt"});
    const auto g = r.add_call("Email/get", std::move(get));
    EXPECT_EQ(q, "c0");
    EXPECT_EQ(g, "c1");
    EXPECT_EQ(body(r),
              R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],)"
              R"("methodCalls":[["Email/query",{"accountId":"A1","filter":{"inMailbox":"M1"},)"
              R"("sort":[{"property":"receivedAt","isAscending":false}],"limit":50},"c0"],)"
              R"(["Email/get",{"accountId":"A1","#ids":{"resultOf":"c0","name":"Email/query",)"
              R"("path":"/ids"},"properties":["id","subject","receivedAt"]},"c1"]]})");
}

TEST(Request, OneMailboxGet) {
    Request r{kCore, kMail};
    r.add_call("Mailbox/get", Value{{"accountId", "A1"}});
    EXPECT_EQ(body(r), R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],)"
                       R"("methodCalls":[["Mailbox/get",{"accountId":"A1"},"c0"]]})");
}

TEST(Request, CallIdsCountFromZeroPerRequest) {
    Request r{kCore};
    std::vector<std::string> ids;
    for (int i = 0; i < 11; ++i) {
        ids.push_back(r.add_call("Core/echo", Value::object()));
    }
    EXPECT_EQ(ids.front(), "c0");
    EXPECT_EQ(ids.back(), "c10");
    Request next{kCore};
    EXPECT_EQ(next.add_call("Core/echo", Value::object()), "c0");
}

TEST(Request, EmptyRequests) {
    EXPECT_EQ(
        body(Request{kCore, kMail}),
        R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[]})");
    EXPECT_EQ(body(Request{}), R"({"using":[],"methodCalls":[]})");
}

TEST(Request, ResultReferenceMembersInOrder) {
    EXPECT_EQ(Request::result_reference("c0", "Email/query", "/ids").dump(),
              R"({"resultOf":"c0","name":"Email/query","path":"/ids"})");
}

TEST(Request, ArgumentsAreWrittenUnchanged) {
    Request r{kMail};
    Value args = Value::object();
    args["z"] = 1;
    args["a"] = "Grüße \"quoted\"\n";
    r.add_call("X/one", std::move(args));
    r.add_call("X/two", nullptr);
    EXPECT_EQ(body(r), "{\"using\":[\"urn:ietf:params:jmap:mail\"],\"methodCalls\":"
                       "[[\"X/one\",{\"z\":1,\"a\":\"Grüße \\\"quoted\\\"\\n\"},\"c0\"],"
                       "[\"X/two\",null,\"c1\"]]}");
}

TEST(Request, InvalidUtf8FailsTheWriter) {
    Request r{kMail};
    r.add_call("X/bad", Value{{"s", std::string("\xFF")}});
    EXPECT_FALSE(r.body().has_value());
}

} // namespace
