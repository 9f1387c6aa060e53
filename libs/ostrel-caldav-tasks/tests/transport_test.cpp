// The CalDAV transport against a real HTTPS server in the process.
#include "ostrel_caldav_tasks/remote.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/tls_server.hpp>

namespace {

using namespace ostrel_caldav_tasks::remote;
using namespace std::chrono_literals;
using ostrel_test::Connection;
using ostrel_test::Request;
using ostrel_test::TestPki;
using ostrel_test::TlsServer;
using testing::ElementsAre;

// Trust in the test certificates is set up once, before the first transport exists; each test then
// gets a transport of its own.
class CalDavTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestPki::shared().trust(); }
    std::shared_ptr<AgentTransport> transport = AgentTransport::create(5s);
    static std::string url(const TlsServer& s, std::string_view path) {
        return "https://127.0.0.1:" + std::to_string(s.port()) + std::string(path);
    }
};

TEST_F(CalDavTransport, SendsWebDavMethodsWithTheirHeadersInOrder) {
    // Filled in the server's handler and read once send() has returned. It is declared before the
    // server, so it outlives the handler that refers to it.
    Request seen;
    TlsServer server([&](Connection& c, const Request& r) {
        seen = r;
        c.respond(207, "<multistatus/>", {{"ETag", "\"abc\""}, {"Content-Type", "text/xml"}});
    });
    HttpRequest r{"PROPFIND", url(server, "/dav/cal/"), {}, {}};
    r.header("Depth", "1");
    r.xml_body("<propfind/>");
    const auto reply = transport->send(r, "tok");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // The entity tag keeps its quotes, and 207 comes back as a value, not as an error.
    EXPECT_EQ(*reply, (HttpReply{207, "\"abc\"", "<multistatus/>"}));
    EXPECT_EQ(seen.method, "PROPFIND");
    EXPECT_EQ(seen.target, "/dav/cal/");
    EXPECT_EQ(seen.body, "<propfind/>");
    EXPECT_EQ(seen.header("authorization"), "Bearer tok");
    EXPECT_EQ(seen.header("content-type"), "application/xml; charset=utf-8");
    std::vector<std::string> ours;
    // Other headers may be sent as well, so the order is checked among these three only: the
    // token's first, then the two that the request added.
    for (const auto& n : seen.header_names)
        if (n == "authorization" || n == "depth" || n == "content-type")
            ours.push_back(n);
    EXPECT_THAT(ours, ElementsAre("authorization", "depth", "content-type"));
    EXPECT_FALSE(seen.has_header("expect"));

    for (const char* method : {"REPORT", "MKCALENDAR", "PROPPATCH", "PUT", "DELETE"}) {
        // Compared as std::string, since == on two char pointers would compare addresses.
        HttpRequest m{method, url(server, "/x"), {}, method == std::string("DELETE") ? "" : "b"};
        ASSERT_TRUE(transport->send(m, "tok").has_value()) << method;
        EXPECT_EQ(seen.method, method);
    }
}

TEST_F(CalDavTransport, AnUnusableEtagIsDroppedAndABadBodyFails) {
    // The handler reads etag and body by reference, so assigning them between sends changes the
    // next answer.
    std::string etag = "\"caf\xc3\xa9\"";
    std::string body = "ok";
    TlsServer server([&](Connection& c, const Request&) {
        c.respond(200, body, {{"ETag", etag}});
    });
    const HttpRequest r{"PUT", url(server, "/t.ics"), {}, "x"};
    auto reply = transport->send(r, "tok");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->etag, std::nullopt);

    etag = "W/\"1\"";
    // The bytes FF and FE occur nowhere in UTF-8. They fail the whole reply, whereas the unusable
    // tag above was merely left out of it.
    body = "\xff\xfe";
    reply = transport->send(r, "tok");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "answer body is not valid UTF-8");

    // One byte over the limit, and plain ASCII, so that size is the sole reason to fail.
    body = std::string(kMaxBody + 1, 'a');
    reply = transport->send(r, "tok");
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), testing::HasSubstr("larger than 10485760 bytes"));
}

// An entity tag comes from the server and goes back in If-Match: a line break in it would add
// header lines of its own.
TEST_F(CalDavTransport, HeaderValuesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
    TlsServer server([&](Connection& c, const Request&) { c.respond(200, ""); });
    for (const char* bad : {"\"1\"\r\nX-Evil: 1", "\"1\"\n", "\r"}) {
        HttpRequest r{"DELETE", url(server, "/t.ics"), {}, {}};
        r.header("If-Match", bad);
        EXPECT_FALSE(transport->send(r, "tok").has_value());
    }
    HttpRequest nul{"DELETE", url(server, "/t.ics"), {}, {}};
    // The length is given because construction from a C string would stop at the NUL.
    nul.header("If-Match", std::string("a\0b", 3));
    EXPECT_FALSE(transport->send(nul, "tok").has_value());
    // The token ends up in the Authorization header, so a line break in it is refused too.
    EXPECT_FALSE(transport->send({"DELETE", url(server, "/t"), {}, {}}, "to\nken").has_value());
    EXPECT_FALSE(
        transport
            ->send({"DELETE", "http://127.0.0.1:" + std::to_string(server.port()) + "/t", {}, {}},
                   "tok")
            .has_value());
    // The pause lets a late connection show up before the count is expected to be zero.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.connection_count(), 0u);
}

} // namespace
