// The HTTP transport against in-process HTTPS servers on 127.0.0.1.
#include <chrono>
#include <gtest/gtest.h>
#include <ostrel_jmap/http.hpp>
#include <test_support/fuzz.hpp>
#include <test_support/tls_server.hpp>

namespace http = ostrel_jmap::http;
using ostrel_test::Connection;
using ostrel_test::Request;
using ostrel_test::TestPki;
using ostrel_test::TlsServer;
using namespace std::chrono_literals;
using Kind = http::TransportErrorKind::Kind;

namespace {

// Each test builds at least one server and one transport of its own, so connection and request
// counts start at zero and do not carry over from another test. What the tests share is the
// process-wide choice of trusted CA, made once below and put back by the test that changes it.
class HttpTransport : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite. The servers started without a
    // PKI argument are reached over https, and calls to them succeed because the shared CA has
    // been made trusted here.
    static void SetUpTestSuite() { TestPki::shared().trust(); }

    // Short limits; the whole call outlasts every stall of the fake servers, which end their
    // connection after the stall, so only the limit under test can give Timeout.
    static http::TransportLimits quick() {
        http::TransportLimits l;
        // The stall limit. Against the 10 s holds of the silent servers it runs out more than
        // thirty times sooner than the server moves again.
        l.timeout = 300ms;
        l.whole_call = 60s;
        // In bytes, small enough that a body of 1001 crosses it.
        l.max_body = 1000;
        return l;
    }
    // The same body limit, with room for a slow machine where the exchange must succeed.
    static http::TransportLimits roomy() {
        // Built on quick(), so max_body stays 1000 and whole_call 60 s; a change to either of them
        // there reaches the tests that use this one as well.
        auto l = quick();
        l.timeout = 10s;
        return l;
    }
};

TEST_F(HttpTransport, PlainHttpFailsWithoutAnyConnection) {
    // A listening server stands behind the URL, so the failure cannot come from a dead port and
    // the scheme is left as the cause.
    TlsServer server([](Connection& c, const Request&) { c.respond(200, "x"); });
    auto t = http::AgentTransport::create(2s);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/jmap";
    auto r = t->send(http::HttpRequest::get(url));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Other);
    EXPECT_TRUE(r.error().message.starts_with("configured for https only: ")) << r.error().message;
    // Streams are opened through a second entry point, which has to refuse the scheme as well.
    auto s = t->open_stream(url, std::nullopt, 1s);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind, Kind::Other);
    // A connection may be accepted after the client call has returned. The pause gives a late one
    // time to be counted; without it the zero below could just mean that the count was read too
    // early.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(HttpTransport, RedirectIsReturnedNotFollowed) {
    // The branches tell the outcomes apart: a client that followed /start would ask for
    // /elsewhere, receive 200 and raise the request count to 2.
    TlsServer server([](Connection& c, const Request& r) {
        if (r.target == "/start") {
            c.respond(302, "", {{"Location", "/elsewhere"}});
        } else if (r.target == "/foreign") {
            // C3 and A9 are 195 and 169, so the value breaks the limit of 126 noted below while
            // the rest of it is plain ASCII.
            c.respond(301, "", {{"Location", "https://example.com/caf\xC3\xA9"}});
        } else {
            c.respond(200, "followed");
        }
    });
    auto t = http::AgentTransport::create(2s);
    auto r = t->send(http::HttpRequest::get(server.url("/start")));
    ASSERT_TRUE(r.has_value()) << http::to_string(r.error());
    EXPECT_EQ(r->status, 302);
    // The value comes back as the server wrote it, relative and unresolved. Judging such a value
    // against the current URL is what redirect_target does, tested further down.
    EXPECT_EQ(r->location, std::optional<std::string>("/elsewhere"));
    EXPECT_EQ(server.request_count(), 1u);

    auto f = t->send(http::HttpRequest::get(server.url("/foreign")));
    // An unusable Location does not fail the call: the status is delivered and just the location
    // is left empty.
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->status, 301);
    EXPECT_EQ(f->location, std::nullopt); // a byte above 126
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(HttpTransport, EveryStatusIsAnAnswer) {
    TlsServer server([](Connection& c, const Request& r) {
        c.respond(r.target == "/401" ? 401 : 500, "problem");
    });
    auto t = http::AgentTransport::create(2s);
    // An HTTP error status arrives on the value side of the result. The error side is for
    // exchanges that broke down, so a caller has to look at the status even when has_value() is
    // true.
    auto a = t->send(http::HttpRequest::get(server.url("/401")));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 401);
    auto b = t->send(http::HttpRequest::get(server.url("/500")));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->status, 500);
    EXPECT_EQ(b->body, "problem");
    EXPECT_EQ(b->location, std::nullopt);
}

TEST_F(HttpTransport, BodyOfExactlyTheLimitPassesOneMoreFails) {
    // The target carries two choices: its start picks 1000 or 1001 bytes, its end the framing, so
    // /over/chunked yields 1001 bytes in chunks. Chunked framing announces no total, so there the
    // limit has to be applied by counting bytes as they arrive, whereas a declared length can be
    // judged from the head.
    TlsServer server([](Connection& c, const Request& r) {
        const bool chunked = r.target.ends_with("/chunked");
        const std::size_t n = r.target.starts_with("/over") ? 1001 : 1000;
        c.respond(200, std::string(n, 'a'), {}, chunked);
    });
    // The limit is the 1000 bytes of quick(), but with 10 s to respond, so a slow exchange does
    // not fail the exact-size case.
    auto t = http::AgentTransport::create(roomy());
    for (const char* mode : {"/plain", "/chunked"}) {
        auto ok = t->send(http::HttpRequest::get(server.url(std::string("/exact") + mode)));
        ASSERT_TRUE(ok.has_value()) << mode << ": " << http::to_string(ok.error());
        EXPECT_EQ(ok->body.size(), 1000u);
        auto over = t->send(http::HttpRequest::get(server.url(std::string("/over") + mode)));
        ASSERT_FALSE(over.has_value()) << mode;
        EXPECT_EQ(over.error().kind, Kind::Other) << mode;
    }
}

TEST_F(HttpTransport, DefaultLimitIs64MiB) {
    constexpr std::size_t kLimit = 67'108'864;
    // Both strings are built once and captured by reference. They are declared before the server
    // and so destroyed after it, which keeps them alive for as long as a handler may read them.
    const std::string big(kLimit, 'b');
    const std::string bigger(kLimit + 1, 'b');
    TlsServer server([&](Connection& c, const Request& r) {
        // /over gets 64 MiB and one byte unchunked, /chunked the same bytes in chunks.
        c.respond(200, r.target == "/exact" ? big : bigger, {}, r.target == "/chunked");
    });
    // Created from a duration alone, so max_body keeps its default; the test above sets it through
    // TransportLimits. The 10 s leave room for moving 64 MiB through TLS.
    auto t = http::AgentTransport::create(10s);
    EXPECT_EQ(t->limits().max_body, kLimit);
    auto ok = t->send(http::HttpRequest::get(server.url("/exact")));
    ASSERT_TRUE(ok.has_value()) << http::to_string(ok.error());
    EXPECT_EQ(ok->body.size(), kLimit);
    for (const char* path : {"/over", "/chunked"}) {
        auto over = t->send(http::HttpRequest::get(server.url(path)));
        ASSERT_FALSE(over.has_value()) << path;
        EXPECT_EQ(over.error().kind, Kind::Other) << path;
    }
}

TEST_F(HttpTransport, StallMidBodyTimesOut) {
    TlsServer server([](Connection& c, const Request&) {
        // The head promises 100 bytes and 10 follow, so the client has to go on waiting for 90
        // more. The connection stays open during the hold; closing it right away would make this a
        // broken transfer and not a stall.
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        c.hold(10s);
        c.close();
    });
    auto t = http::AgentTransport::create(quick());
    auto r = t->send(http::HttpRequest::get(server.url("/stall")));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Timeout) << http::to_string(r.error());
}

TEST_F(HttpTransport, NoAnswerHeadTimesOut) {
    TlsServer server([](Connection& c, const Request&) {
        c.hold(10s);
        c.close();
    });
    auto t = http::AgentTransport::create(quick());
    // Not even a status line comes back here, though the two bytes of the body are quickly sent:
    // waiting for the first byte of an answer falls under the same 300 ms.
    auto r = t->send(http::HttpRequest::post(server.url("/jmap"), "application/json", "{}"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Timeout);
}

// A header line every 100 ms: each is progress, but the head as a whole must arrive within the
// limit (300 ms), for a call and for a stream, whose thread would otherwise never see its stop.
TEST_F(HttpTransport, TricklingHeadEndsAtTheResponseLimit) {
    TlsServer server([](Connection& c, const Request&) {
        if (!c.write("HTTP/1.1 200 OK\r\n"))
            return;
        // At most 50 lines at 100 ms each, 5 s in all, and no empty line to complete the head. A
        // failed write also ends the loop, so the server stops once it can no longer reach the
        // client.
        for (int i = 0; i < 50 && c.write("X-Slow: " + std::to_string(i) + "\r\n"); ++i)
            c.hold(100ms);
        c.close();
    });
    auto t = http::AgentTransport::create(quick());
    // One clock runs over both calls. At about 300 ms each they need some 600 ms, which leaves a
    // wide margin under the 4 s checked at the end.
    const auto start = std::chrono::steady_clock::now();
    auto r = t->send(http::HttpRequest::get(server.url("/trickle-head")));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Timeout);
    // The 10 s limit the silence on an open stream and are longer than the server's 5 s of
    // trickling, so a Timeout here has to come from the 300 ms limit on the head.
    auto s = t->open_stream(server.url("/events"), "tok", 10s);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind, Kind::Timeout);
    // Both well before the five seconds the server would keep trickling.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST_F(HttpTransport, TricklingBodyEndsAtTheWholeCallLimit) {
    TlsServer server([](Connection& c, const Request&) {
        // The head is complete at once, so the limit on the head is met and just the body is slow.
        if (!c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) {
            return;
        }
        // A byte every 100 ms keeps each pause under the 300 ms stall limit. All 100 would take 10
        // s and still fall short of the promised 1000.
        for (int i = 0; i < 100 && c.write("x"); ++i) {
            c.hold(100ms);
        }
        c.close();
    });
    auto limits = quick();
    // Replaces the 60 s of quick(), so that this limit is the one to strike, after about seven
    // bytes.
    limits.whole_call = 700ms;
    auto t = http::AgentTransport::create(limits);
    auto r = t->send(http::HttpRequest::get(server.url("/trickle")));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Timeout);
}

TEST_F(HttpTransport, HeadersFollowMethodAndRequest) {
    TlsServer server([](Connection& c, const Request&) { c.respond(200, "ok"); });
    auto t = http::AgentTransport::create(2s);

    // Five requests go out in the order /a to /e, and the checks below index the server's record
    // in that order.
    auto post = http::HttpRequest::post(server.url("/a"), "application/json", R"({"x":1})")
                    .with_bearer("tok-1");
    ASSERT_TRUE(t->send(post).has_value());
    http::HttpRequest bare = http::HttpRequest::post(server.url("/b"), "x", "body");
    // Given no type, libcurl by default labels a POST body as a form. The check on seen[1] makes
    // sure that no such header slips in.
    bare.content_type.reset();
    ASSERT_TRUE(t->send(bare).has_value());
    http::HttpRequest get = http::HttpRequest::get(server.url("/c"));
    // A GET sends neither its content type nor its body, even when the caller has set both.
    get.content_type = "application/json";
    get.body = "ignored";
    ASSERT_TRUE(t->send(get).has_value());
    http::HttpRequest put = http::HttpRequest::post(server.url("/d"), "text/calendar", "V");
    put.method = http::Method::Put;
    // A later with_bearer replaces the earlier token, so the server sees Bearer b.
    ASSERT_TRUE(t->send(put.with_bearer("a").with_bearer("b")).has_value());
    http::HttpRequest del = http::HttpRequest::get(server.url("/e"));
    del.method = http::Method::Delete;
    ASSERT_TRUE(t->send(del).has_value());

    const auto seen = server.requests();
    // Ends the test before seen[4] is read if a request went missing.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-1");
    EXPECT_EQ(seen[0].body, R"({"x":1})");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_FALSE(seen[1].has_header("content-type"));
    EXPECT_FALSE(seen[1].has_header("authorization"));
    EXPECT_EQ(seen[1].body, "body");
    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_FALSE(seen[2].has_header("content-type"));
    EXPECT_EQ(seen[2].body, "");
    EXPECT_EQ(seen[3].method, "PUT");
    EXPECT_EQ(seen[3].header("content-type"), "text/calendar");
    EXPECT_EQ(seen[3].header("authorization"), "Bearer b");
    EXPECT_EQ(seen[3].body, "V");
    EXPECT_EQ(seen[4].method, "DELETE");
    EXPECT_EQ(seen[4].body, "");
    // One connection served them all.
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(HttpTransport, ControlCharactersInHeaderValuesSendNothing) {
    TlsServer server([](Connection& c, const Request&) { c.respond(200, "ok"); });
    auto t = http::AgentTransport::create(2s);
    const std::string url = server.url("/jmap");
    // Sent as it is, this token would end the Authorization line at the CR LF and start a header
    // of its own, X-Injected.
    const std::string token = "tok\r\nX-Injected: 1";
    // Covers CR LF, a bare LF and NUL, in the token and in the content type. The explicit length
    // of 6 in the last entry is needed because a string built from the literal alone would end at
    // the NUL, as plain tok.
    std::vector<http::HttpRequest> refused{
        http::HttpRequest::get(url).with_bearer(token),
        http::HttpRequest::post(url, "application/json", "{}").with_bearer("tok\nX: 1"),
        http::HttpRequest::post(url, "text/plain\r\nX-Injected: 1", "x"),
        http::HttpRequest::get(url).with_bearer(std::string("tok\0en", 6)),
    };
    for (const auto& request : refused) {
        auto r = t->send(request);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, Kind::Other);
        // An error text is likely to be logged, so it must not repeat the token. The refused
        // tokens all begin with tok, which is why that is searched for.
        EXPECT_EQ(r.error().message.find("tok"), std::string::npos) << r.error().message;
    }
    // A stream puts its token into the same header, so it has to refuse before connecting too.
    auto s = t->open_stream(url, std::string_view(token), 1s);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind, Kind::Other);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.connection_count(), 0u);

    // A content type that a GET does not send does not stop it.
    http::HttpRequest get = http::HttpRequest::get(url).with_bearer("tok\tok");
    // The token set above holds a tab, which HTTP permits inside a header value, unlike the
    // control characters refused before. It has to pass and arrive unchanged.
    get.content_type = "bad\r\n";
    ASSERT_TRUE(t->send(get).has_value());
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer tok\tok");
}

TEST_F(HttpTransport, UntrustedCertificateIsATlsFailure) {
    // A second PKI whose CA is not passed to trust(), so the client has no ground to accept this
    // server's certificate.
    TestPki stranger;
    TlsServer server([](Connection& c, const Request&) { c.respond(200, "x"); }, stranger);
    auto t = http::AgentTransport::create(2s);
    auto r = t->send(http::HttpRequest::get(server.url("/")));
    ASSERT_FALSE(r.has_value());
    // Kept apart from Unreachable: the server was there, but its identity could not be confirmed.
    EXPECT_EQ(r.error().kind, Kind::Tls);
    EXPECT_FALSE(r.error().message.empty());
}

TEST_F(HttpTransport, HostNameIsVerified) {
    TlsServer server([](Connection& c, const Request&) { c.respond(200, "x"); });
    auto t = http::AgentTransport::create(2s);
    // The URL is put together by hand to reach the server as localhost. With names verified, the
    // call succeeds only if the shared certificate covers that name.
    auto ok =
        t->send(http::HttpRequest::get("https://localhost:" + std::to_string(server.port()) + "/"));
    ASSERT_TRUE(ok.has_value()) << http::to_string(ok.error());

    // A certificate from a trusted CA, but for another name.
    TestPki elsewhere("DNS:other.example");
    ::setenv("SSL_CERT_FILE", elsewhere.ca_file.c_str(), 1);
    // Presents the certificate made for other.example while the request goes to wrong.url(). With
    // its CA accepted, the name is the remaining reason for a failure.
    TlsServer wrong([](Connection& c, const Request&) { c.respond(200, "x"); }, elsewhere);
    auto r = t->send(http::HttpRequest::get(wrong.url("/")));
    // Put back before the assertions: a failing ASSERT returns from the test at once and would
    // leave the other CA in the environment for the tests that follow.
    TestPki::shared().trust();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Tls) << http::to_string(r.error());
}

TEST_F(HttpTransport, ClosedPortIsUnreachable) {
    int port;
    {
        // Lives just long enough to obtain a port number. Its destructor runs at the closing
        // brace, before the request, so this test no longer listens there.
        TlsServer server([](Connection& c, const Request&) { c.respond(200, "x"); });
        port = server.port();
    }
    auto t = http::AgentTransport::create(2s);
    auto r = t->send(http::HttpRequest::get("https://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Unreachable) << http::to_string(r.error());
}

TEST_F(HttpTransport, ConcurrentSendsShareOneTransport) {
    // Echoes the target, so a thread can tell its own answer from one meant for another thread.
    TlsServer server([](Connection& c, const Request& r) { c.respond(200, r.target); });
    auto t = http::AgentTransport::create(5s);
    std::vector<std::thread> threads;
    // Successes are counted and compared after the join; an ASSERT inside a thread would leave
    // just its lambda, not the test.
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i) {
        // i is copied because the loop changes it while threads already run. The rest is captured
        // by reference and outlives the threads thanks to the join below.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                const std::string path = "/" + std::to_string(i) + "/" + std::to_string(k);
                auto r = t->send(http::HttpRequest::get(server.url(path)));
                if (r && r->body == path) {
                    ++good;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // 8 threads with 5 requests each.
    EXPECT_EQ(good.load(), 40);
}

TEST_F(HttpTransport, EventStreamDeliversLinesAndTimesOutWhenSilent) {
    TlsServer server([](Connection& c, const Request&) {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                "Transfer-Encoding: chunked\r\n\r\n");
        // Chunk size d is 13: the 12 characters of the line and a CR. The matching LF opens the
        // next chunk, 50 ms later. The reader has to take the two as one line end; counting them
        // separately would add an empty line, which in an event stream ends the event.
        c.write("d\r\nevent: state\r\r\n");
        c.hold(50ms);
        c.write("4\r\n\ndat\r\n");
        // Completes the word begun in the chunk before: "dat" and "a: 1" join to "data: 1", so a
        // line may span chunks.
        c.write("4\r\na: 1\r\n");
        // Two line feeds: the first ends the data line, the second is the empty line expected as
        // the third result.
        c.write("2\r\n\n\n\r\n");
        c.hold(10s);
        c.close();
    });
    auto t = http::AgentTransport::create(roomy());
    // The open stream may be silent for 1 s, apart from the 10 s that roomy() gives the answer
    // head. The 50 ms pause stays well below that, the final 10 s hold exceeds it.
    auto s = t->open_stream(server.url("/events?types=*"), "tok", 1s);
    ASSERT_TRUE(s.has_value()) << http::to_string(s.error());
    EXPECT_EQ(s->status, 200);
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        // The result has two layers: the outer one is an error when the transport fails, the inner
        // one is empty at the end of the stream. Hence the two checks and the double dereference.
        auto line = s->reader.read_line();
        ASSERT_TRUE(line.has_value()) << http::to_string(line.error());
        ASSERT_TRUE(line->has_value());
        lines.push_back(**line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"event: state", "data: 1", ""}));
    // A fourth read finds nothing more and waits. Silence on an open connection is an error,
    // unlike an orderly end.
    auto silent = s->reader.read_line();
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(silent.error().kind, Kind::Timeout);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/events?types=*");
    EXPECT_EQ(seen[0].header("accept"), "text/event-stream");
    // Asks for an uncompressed stream, whose events cannot sit waiting in a compressor's buffer.
    EXPECT_EQ(seen[0].header("accept-encoding"), "identity");
    EXPECT_EQ(seen[0].header("cache-control"), "no-cache");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
}

TEST_F(HttpTransport, EventStreamStatusAndEnd) {
    TlsServer server([](Connection& c, const Request& r) {
        if (r.target == "/204") {
            c.respond(204, "");
        } else {
            c.respond(200, "one\ntwo");
        }
    });
    auto t = http::AgentTransport::create(roomy());
    auto none = t->open_stream(server.url("/204"), std::nullopt, 1s);
    // Opening succeeds for a status without content as well; the caller has to read the status to
    // learn that no events will come.
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->status, 204);
    // The end of the stream is a value holding an empty optional, not an error.
    auto end = none->reader.read_line();
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->has_value());

    auto two = t->open_stream(server.url("/two"), std::nullopt, 1s);
    ASSERT_TRUE(two.has_value());
    auto first = two->reader.read_line();
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ(**first, "one");
    auto last = two->reader.read_line(); // "two" has no line end: dropped
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(last->has_value());
    EXPECT_FALSE(server.requests()[0].has_header("authorization"));
}

TEST_F(HttpTransport, EventStreamWithoutAnswerHeadTimesOut) {
    TlsServer server([](Connection& c, const Request&) {
        c.hold(10s);
        c.close();
    });
    auto t = http::AgentTransport::create(quick());
    // The stream's own 10 s equal the server's hold, so it is the 300 ms of quick() that ends the
    // wait for the head.
    auto s = t->open_stream(server.url("/events"), "tok", 10s);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind, Kind::Timeout);
}

// The server answers every request but the second, which it reads whole and then drops the
// connection without a byte of answer: the kept-alive connection dies under a request the
// server may already have carried out. A request that changes something must then fail
// instead of being sent again; reads may be repeated on a fresh connection.
TEST_F(HttpTransport, RequestLostOnAReusedConnectionIsSentAgainOnlyWhenItOnlyReads) {
    // A method, and whether its lost request is expected to reach the server a second time.
    struct Case {
        http::Method method;
        bool sent_again;
    };
    // PROPFIND and REPORT carry a body like the writing methods, so having a body cannot be what
    // rules out a repeat. What counts is whether the method changes something on the server.
    const Case cases[] = {
        {http::Method::Post, false},       {http::Method::Put, false},
        {http::Method::Mkcalendar, false}, {http::Method::Proppatch, false},
        {http::Method::Propfind, true},    {http::Method::Report, true},
        {http::Method::Get, true},
    };
    // Larger than one read of curl's upload buffer, so the body is handed over in pieces.
    std::string body(200'000, 'b');
    // Every 97th byte gets a letter that depends on its position: 'a' at 0, 't' at 97 because 97 %
    // 26 is 19. A repeat that resumed in the middle or mixed up its pieces then shows when the
    // bodies are compared.
    for (std::size_t i = 0; i < body.size(); i += 97) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    for (const auto& [method, sent_again] : cases) {
        SCOPED_TRACE(static_cast<int>(method));
        // New for each method, like the server and the transport. It is declared before the
        // server, whose handler holds a reference to it.
        std::atomic<int> seen{0};
        TlsServer server([&seen](Connection& c, const Request& r) {
            // Counts requests over all connections, so a repeat is number 3 and gets its answer.
            if (++seen == 2) {
                c.close();
                return;
            }
            c.respond(200, "answer " + r.target);
        });
        auto t = http::AgentTransport::create(roomy());
        const bool with_body = method != http::Method::Get;
        auto request = [&](std::string path) {
            http::HttpRequest r = http::HttpRequest::get(server.url(path));
            r.method = method;
            if (with_body) {
                r.content_type = "application/json";
                r.body = body;
            }
            return r;
        };

        // Opens the connection and leaves it alive, so that the next request goes out on a reused
        // one.
        auto first = t->send(request("/1"));
        ASSERT_TRUE(first.has_value()) << http::to_string(first.error());
        EXPECT_EQ(first->body, "answer /1");

        auto lost = t->send(request("/2"));
        // A snapshot; it is taken again after the third request below.
        auto requests = server.requests();
        if (sent_again) {
            ASSERT_TRUE(lost.has_value()) << http::to_string(lost.error());
            EXPECT_EQ(lost->body, "answer /2");
            // These are /1, the lost /2 and its repeat.
            ASSERT_EQ(requests.size(), 3u);
            EXPECT_EQ(requests[2].target, "/2");
            // Sending again means starting the body over from its first byte, although the lost
            // attempt had already consumed it.
            EXPECT_EQ(requests[2].body, with_body ? body : "");
            // The first connection carried /1 and the lost /2, the second one the repeat.
            EXPECT_EQ(server.connection_count(), 2u);
            continue;
        }
        ASSERT_FALSE(lost.has_value());
        // The caller learns that no answer came, not whether the server acted: Unreachable does
        // not mean that nothing happened.
        EXPECT_EQ(lost.error().kind, Kind::Unreachable) << http::to_string(lost.error());
        ASSERT_EQ(requests.size(), 2u); // the lost request reached the server exactly once
        EXPECT_EQ(requests[1].target, "/2");
        EXPECT_EQ(requests[1].body, body);

        // The next request goes out on a fresh connection, with a body that needs a
        // "100 Continue" first.
        const std::string big(3 * 1024 * 1024, 'x');
        http::HttpRequest next = request("/3");
        // Replaces the 200,000 byte body by 3 MiB, large enough for curl to send the Expect header
        // and hold the upload back until the server agrees. The header is checked at the end.
        next.body = big;
        auto fresh = t->send(next);
        ASSERT_TRUE(fresh.has_value()) << http::to_string(fresh.error());
        EXPECT_EQ(fresh->body, "answer /3");
        requests = server.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].target, "/3");
        EXPECT_EQ(requests[2].body, big);
        EXPECT_EQ(requests[2].header("expect"), "100-continue");
    }
}

// --- URL helpers ------------------------------------------------------------------------------

TEST(HttpUrl, Origin) {
    // The origin ends at the first /, ? or # after the host. Port and user info stay in it as
    // written.
    EXPECT_EQ(http::origin("https://h.example:8443/jmap?x#y"), "https://h.example:8443");
    EXPECT_EQ(http::origin("https://h.example"), "https://h.example");
    EXPECT_EQ(http::origin("https://h.example?q"), "https://h.example");
    EXPECT_EQ(http::origin("https://user:pw@h.example/x"), "https://user:pw@h.example");
    // With nothing between the scheme and the path there is no host and so no origin; the same
    // holds for a URL without // and for relative references.
    EXPECT_EQ(http::origin("https://"), std::nullopt);
    EXPECT_EQ(http::origin("https:///path"), std::nullopt);
    EXPECT_EQ(http::origin("mailto:a@b.example"), std::nullopt);
    EXPECT_EQ(http::origin("/jmap/api"), std::nullopt);
    EXPECT_EQ(http::origin("jmap"), std::nullopt);
}

TEST(HttpUrl, RedirectTarget) {
    const std::string cur = "https://h.example/.well-known/jmap";
    EXPECT_EQ(http::redirect_target(cur, "/"), "https://h.example/");
    EXPECT_EQ(http::redirect_target(cur, "/jmap"), "https://h.example/jmap");
    // Starts with a slash but names a host of its own, so it must not be treated like the path
    // /jmap above: by the URL rules it leads to evil.example.
    EXPECT_EQ(http::redirect_target(cur, "//evil.example/jmap"), std::nullopt);
    EXPECT_EQ(http::redirect_target(cur, "https://h.example/jmap/"), "https://h.example/jmap/");
    // Origins are compared byte by byte. A capital letter in the host or a spelled-out default
    // port, though equivalent by the URL rules, counts as another origin and the target is
    // refused.
    EXPECT_EQ(http::redirect_target(cur, "https://H.example/jmap/"), std::nullopt);
    EXPECT_EQ(http::redirect_target(cur, "https://h.example:443/jmap/"), std::nullopt);
    EXPECT_EQ(http::redirect_target(cur, "https://other.example/jmap"), std::nullopt);
    // A path without a leading slash is not resolved against the current one.
    EXPECT_EQ(http::redirect_target(cur, "jmap"), std::nullopt);
    EXPECT_EQ(http::redirect_target("/relative", "/jmap"), std::nullopt);
}

TEST(HttpUrl, PercentEncoding) {
    EXPECT_EQ(http::percent_encoded("AZaz09-._~"), "AZaz09-._~");
    // The slash is encoded too, so a value put into a path stays a single segment.
    EXPECT_EQ(http::percent_encoded("a b/c"), "a%20b%2Fc");
    // Works on bytes: the two UTF-8 bytes of one letter give two escapes, in upper case hex.
    EXPECT_EQ(http::percent_encoded("\xC3\xA4"), "%C3%A4");
    EXPECT_EQ(http::percent_encoded("+&=%"), "%2B%26%3D%25");
    std::string out = "x=";
    // Appends to what the string already holds.
    http::percent_encode("text/plain", out);
    EXPECT_EQ(out, "x=text%2Fplain");
}

TEST(HttpUrl, FillTemplate) {
    using ostrel_jmap::http::fill_template;
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Names match exactly, so {Name} is unknown beside name, and an unknown, empty or unclosed
    // placeholder stays in the text. In {{accountId}} the first brace is plain text and the inner
    // pair is filled, giving {A}.
    const Case cases[] = {
        {"https://x/{accountId}/{blobId}/{name}?type={type}", "https://x/A/B/n?type=t"},
        {"https://x/{blobId}/{blobId}", "https://x/B/B"},
        {"https://x/{Name}/{unknown}/{}", "https://x/{Name}/{unknown}/{}"},
        {"https://x/{{accountId}}", "https://x/{A}"},
        {"https://x/{accountId", "https://x/{accountId"},
        {"{name}", "n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_template(
                      c.in, {{"accountId", "A"}, {"blobId", "B"}, {"name", "n"}, {"type", "t"}}),
                  c.out)
            << c.in;
}

TEST(HttpUrl, FillingATemplateIsLinearInItsPlaceholders) {
    // Joins n pieces by turns: a known name, an unknown one and three opening braces without
    // partners. Each brace could begin a placeholder, so searching all the remaining text for its
    // end would cost time in the square of n.
    auto make = [](std::size_t n) {
        std::string s = "https://x/";
        for (std::size_t i = 0; i < n; ++i)
            s += i % 3 == 0 ? "{blobId}" : i % 3 == 1 ? "{nope}" : "{{{";
        return s;
    };
    // The value is longer than its placeholder, 28 bytes for 8, so replacing in place would have
    // to shift the rest of the text each time.
    auto fill = [](std::string_view in) {
        (void)ostrel_jmap::http::fill_template(in, {{"blobId", "a-longer-value-than-its-name"}});
    };
    EXPECT_LT(test_support::fuzz::growth(make, fill, 20'000), 24.0);
}

TEST(HttpUrl, FormEncoding) {
    // A space becomes %20, not the + that forms often use; a literal + is sent as %2B and so
    // cannot be read as a space.
    EXPECT_EQ(http::form_encode({{"a", "b c"}, {"d", "e&f"}}), "a=b%20c&d=e%26f");
    EXPECT_EQ(http::form_encode({}), "");
    std::vector<std::pair<std::string, std::string>> pairs{{"grant type", "x+y"}};
    EXPECT_EQ(http::form_encode(pairs), "grant%20type=x%2By");
}

TEST(HttpErrors, TextForm) {
    // Timeout and Unreachable show no message; Tls and Other show theirs quoted in parentheses.
    EXPECT_EQ(http::to_string(http::TransportErrorKind::timeout()), "Timeout");
    EXPECT_EQ(http::to_string(http::TransportErrorKind::unreachable()), "Unreachable");
    EXPECT_EQ(http::to_string(http::TransportErrorKind::tls("bad")), "Tls(\"bad\")");
    EXPECT_EQ(http::to_string(http::TransportErrorKind::other("x")), "Other(\"x\")");
}

} // namespace
