/*
 * Runs the CalDAV client, and the remote built on it, against a scripted transport, so no network
 * is needed. A test pushes answers in the order in which the requests will use them up, makes its
 * call and compares the result with what was expected, often along with the recorded requests. The
 * first call through HttpRemote also connects, so those tests mostly push two 404 answers first:
 * one for "/dav/cal/" and one for the root, after which the default home is used. Fixed request
 * bodies and href handling are checked on their own, and the last test runs a whole sync pass on a
 * store.
 */
#include "remote_fakes.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/expected.hpp>

namespace {

using namespace remote_fakes;
using ostrel_caldav_tasks::store::ListEntry;
using ostrel_caldav_tasks::store::RemoteTask;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using testing::ElementsAre;
using testing::SizeIs;

const std::string kBase = "https://dav.example.com";

// Members are initialized in the order of declaration, so transport and tokens must come before
// the client that receives them. The lambda in remote captures this, so a Fixture has to stay at
// its address.
struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<CountingTokens> tokens = std::make_shared<CountingTokens>();
    // The extra slashes at the end of the base must vanish: requests are expected at kBase plus
    // the path, with a single slash between them.
    CalDavClient client{transport, tokens, kBase + "//", "/dav/cal/alice%40example.com/"};
    // The remote gets a way to connect rather than a client, so it can connect on first use and
    // try again after a failure.
    HttpRemote remote{[this] { return connect(transport, tokens, kBase, "alice@example.com"); }};
};

TEST(CalDavBodies, AreExactlyTheFixedTexts) {
    // The lengths catch an added or lost character, white space included, without spelling out
    // every text; list_properties is also compared in full.
    const std::pair<std::string_view, std::size_t> sizes[] = {{body::list_properties, 323},
                                                              {body::etag_query, 265},
                                                              {body::data_query, 283},
                                                              {body::principal, 123},
                                                              {body::home_set, 158}};
    for (const auto& [text, size] : sizes)
        EXPECT_EQ(text.size(), size) << text;
    EXPECT_EQ(
        body::list_properties,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\" "
        "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" xmlns:CS=\"http://calendarserver.org/ns/\">"
        "\n  <D:prop>\n    <D:resourcetype/>\n    <CS:getctag/>\n    <D:displayname/>\n"
        "    <C:supported-calendar-component-set/>\n    <D:current-user-privilege-set/>\n"
        "  </D:prop>\n</D:propfind>");
    // Hrefs are inserted as XML text, so an ampersand in a path must come out as an entity.
    EXPECT_EQ(body::multiget({"/l/a.ics", "/l/b&c.ics"}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<C:calendar-multiget "
              "xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n  <D:prop><D:getetag/>"
              "<C:calendar-data/></D:prop>\n  <D:href>/l/a.ics</D:href><D:href>/l/b&amp;c.ics"
              "</D:href>\n</C:calendar-multiget>");
    // In the name the characters <, & and the double quote are escaped, while the apostrophe stays
    // as it is. The new list is declared for VTODO alone.
    EXPECT_EQ(body::new_list("A<&\"'"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<C:mkcalendar xmlns:D=\"DAV:\" "
              "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n  <D:set><D:prop>\n    <D:displayname>"
              "A&lt;&amp;&quot;'</D:displayname>\n    <C:supported-calendar-component-set>"
              "<C:comp name=\"VTODO\"/></C:supported-calendar-component-set>\n  </D:prop></D:set>\n"
              "</C:mkcalendar>");
    EXPECT_EQ(body::rename("x&y"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propertyupdate xmlns:D=\"DAV:\">"
              "<D:set><D:prop><D:displayname>x&amp;y</D:displayname></D:prop></D:set>"
              "</D:propertyupdate>");
}

TEST(CalDavHrefs, NormalizeToOneIdempotentForm) {
    // Escapes of unreserved characters are decoded, as %7e to ~ and %41 to A; others stay, with
    // upper case digits, as %2f to %2F. A percent sign without two hex digits is literal and
    // becomes %25. So does the one in %e4, because that lone byte is not valid UTF-8. An absolute
    // URL loses its origin, and without a path it becomes "/".
    const std::pair<const char*, const char*> cases[] = {
        {"https://h:8443/dav/cal/a@b/x.ics", "/dav/cal/a%40b/x.ics"},
        {"https://h", "/"},
        {"/a%2fb/%7e%41 c/", "/a%2Fb/~A%20c/"},
        {"/a%e4/", "/a%25e4/"},
        {"/50%/%zz/%4", "/50%25/%25zz/%254"},
        {"/%+5x", "/%05x"},
        {"/dav/cal/alice%40example.com/", "/dav/cal/alice%40example.com/"},
        {"relative/x", "relative/x"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalize_href(in), out) << in;
        // A normalized href must pass through unchanged, or the same resource would get two names:
        // "/50%25/" must not turn into "/50%2525/".
        EXPECT_EQ(normalize_href(normalize_href(in)), normalize_href(in)) << in;
    }
    EXPECT_EQ(percent_encode("alice@example.com"), "alice%40example.com");
    EXPECT_EQ(percent_encode("a b~"), "a%20b~");
    // The two bytes are the UTF-8 form of one letter. The byte ff can't occur in UTF-8, so that
    // text comes back undecoded.
    EXPECT_EQ(percent_decode("%C3%A4"), "\xc3\xa4");
    EXPECT_EQ(percent_decode("%ff"), "%ff");
}

// A relative href is resolved against the request; an absolute one is kept only on our origin,
// so "https://host" + ".evil.example/x" can never be asked for.
TEST(CalDavHrefs, ServerHrefsBecomePathsOnTheSameOrigin) {
    Fixture f;
    // Each case holds the href, the path of the request it answers, and the resulting path, or
    // nullopt for another origin. Hosts are compared whole and without regard to case, so a longer
    // name that merely begins with ours is refused. The form "//host/" names a host as well and
    // gets the same check. Dot segments are resolved: from "/dav/cal/", two steps up and x give
    // "/x".
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {".evil.example/x", "/dav/cal/a/", "/dav/cal/a/.evil.example/x"},
        {"x.ics", "/dav/cal/a/", "/dav/cal/a/x.ics"},
        {"../b/", "/dav/cal/a/", "/dav/cal/b/"},
        {"/dav/cal/../../x", "/", "/x"},
        {"https://DAV.example.com/l/a@b.ics", "/", "/l/a%40b.ics"},
        {"https://evil.example/l/", "/", std::nullopt},
        {"https://dav.example.com.evil.example/l/", "/", std::nullopt},
        {"//evil.example/l/", "/", std::nullopt},
        {"//dav.example.com/l/", "/", "/l/"},
    };
    for (const auto& [href, base, expected] : cases)
        EXPECT_EQ(f.client.server_path(href, base), expected) << href;

    // Without a leading slash this path would extend the host name when joined to the base. It is
    // refused before the transport is reached, so no token goes out.
    HttpRequest r{"PROPFIND", ".evil.example/x", {}, {}};
    EXPECT_THAT(f.client.send(r),
                FailsWith(testing::Truly([](const CalDavError& e) { return e.is_failed(); })));
    EXPECT_TRUE(f.transport->sent.empty());

    // Now the path is fine and only the scheme differs: with an http base nothing is sent either.
    CalDavClient plain(f.transport, f.tokens, "http://dav.example.com", "/h/");
    r.path = "/x";
    EXPECT_THAT(plain.send(r),
                FailsWith(testing::Truly([](const CalDavError& e) { return e.is_failed(); })));
    EXPECT_TRUE(f.transport->sent.empty());
}

TEST(CalDavClientSend, RefreshesTheTokenOnceAndMapsStatuses) {
    // One answer for each expected request, so two statuses mean that a repeat is expected.
    struct Case {
        std::vector<std::uint16_t> statuses;
        Result<std::uint16_t> expected;
        int invalidations;
    };
    // A 401 brings one repeat with a fresh token, and a second 401 is final. A 412 has an error of
    // its own. 503, 408 and 429 count as failed, while 404, 301 and 100 are reported as a status
    // with its number. connect depends on this difference: a plain status lets it fall back, a
    // failure ends it.
    const Case cases[] = {
        {{200}, 200, 0},
        {{207}, 207, 0},
        {{401, 200}, 200, 1},
        {{401, 401}, std::unexpected(CalDavError::failed("HTTP 401")), 1},
        {{401, 412}, std::unexpected(CalDavError::precondition_failed()), 1},
        {{412}, std::unexpected(CalDavError::precondition_failed()), 0},
        {{503}, std::unexpected(CalDavError::failed("HTTP 503")), 0},
        {{408}, std::unexpected(CalDavError::failed("HTTP 408")), 0},
        {{429}, std::unexpected(CalDavError::failed("HTTP 429")), 0},
        {{404}, std::unexpected(CalDavError::status(404)), 0},
        {{301}, std::unexpected(CalDavError::status(301)), 0},
        {{100}, std::unexpected(CalDavError::status(100)), 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so the token counters start over and the first token is
        // "token-1".
        Fixture f;
        for (auto s : c.statuses)
            f.transport->push(s);
        HttpRequest r{"DELETE", "/dav/cal/x", {}, {}};
        r.header("If-Match", "\"1\"");
        const auto reply = f.client.send(r);
        // Reduced to the status or the error, so that one comparison covers both outcomes.
        const Result<std::uint16_t> status =
            reply ? Result<std::uint16_t>(reply->status) : std::unexpected(reply.error());
        EXPECT_EQ(status, c.expected) << c.statuses.front();
        EXPECT_EQ(f.tokens->invalidations, c.invalidations);
        // Shows that no further repeat was made, and guards the indexing below.
        ASSERT_THAT(f.transport->sent, SizeIs(c.statuses.size()));
        EXPECT_EQ(f.transport->sent[0].request.path, kBase + "/dav/cal/x");
        EXPECT_EQ(f.transport->sent[0].token, "token-1");
        if (c.statuses.size() == 2) {
            EXPECT_EQ(f.transport->sent[1].token, "token-2");
            // The repeat must equal the first request in full, the If-Match header included;
            // otherwise the retry could overwrite a newer version.
            EXPECT_EQ(f.transport->sent[1].request, f.transport->sent[0].request);
        }
    }
    Fixture f;
    // No answer is scripted here, so if send went on without a token, the error would read "script
    // exhausted" instead of the sign-in text.
    f.tokens->fail =
        ostrel_jmap::client::AuthError::of(ostrel_jmap::client::AuthError::Kind::SignInRequired);
    EXPECT_THAT(f.client.send({"DELETE", "/x", {}, {}}),
                FailsWith(CalDavError::failed("SignInRequired")));
    f.tokens->fail.reset();
    // With a token at hand again, the transport's own error text is passed on.
    f.transport->push_failure("Unreachable");
    EXPECT_THAT(f.client.send({"DELETE", "/x", {}, {}}),
                FailsWith(CalDavError::failed("Unreachable")));
}

TEST(CalDavClientSend, AListingThatIsNoMultistatusFails) {
    Fixture f;
    // The status 200 is a success for send, so only a look at the body can tell this page from a
    // listing.
    f.transport->push(200, "<html><body>Please log in</body></html>");
    EXPECT_THAT(f.client.propfind("/dav/cal/", "1", "x"),
                FailsWith(CalDavError::failed("the answer is not a multistatus")));
    // An empty multistatus is a valid answer with no entries, unlike a body that is no
    // multistatus.
    f.transport->push(207, multistatus(""));
    EXPECT_THAT(f.client.report("/l/", "x"), HoldsValue(SizeIs(0)));
    const HttpRequest& sent = f.transport->sent.back().request;
    EXPECT_EQ(sent.method, "REPORT");
    // report adds the depth itself; propfind above takes it as an argument.
    EXPECT_THAT(sent.headers, ElementsAre(std::pair<std::string_view, std::string>("Depth", "1"),
                                          std::pair<std::string_view, std::string>(
                                              "Content-Type", "application/xml; charset=utf-8")));
}

TEST(CalDavConnect, DiscoversTheHomeOrFallsBackToTheDefault) {
    // The principal is named with a raw @, but the request that follows is expected with %40, so
    // the href is normalized before use.
    const std::string principal =
        multistatus(response("/dav/cal/", "<d:current-user-principal><d:href>/dav/cal/alice@"
                                          "example.com/</d:href></d:current-user-principal>"));
    // Serves both as the principal's path and as the default home, which is built from the user's
    // name.
    const std::string own_principal = "/dav/cal/alice%40example.com/";
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::string>> answers;
        Result<std::string> home;
        std::vector<std::string> later_paths; // after the first request, to "/dav/cal/"
    };
    // The principal is asked for at "/dav/cal/" and, if that gives none, at "/"; the home set is
    // then asked for at the principal's path. A refusal or an absent property leads to the default
    // home, but a 503 at any of the three steps gives an error. In "found", the URL ending in
    // "home/a//" becomes "/home/a/": the origin goes and one slash stays. The href "/p/" in that
    // answer differs from the requested path, which does no harm.
    const Case cases[] = {
        {"found",
         {{207, principal},
          {207, multistatus(response("/p/", "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:"
                                            "ns:caldav\"><d:href>https://dav.example.com/"
                                            "home/a//</d:href></C:calendar-home-set>"))}},
         "/home/a/",
         {own_principal}},
        // A server with its calendars elsewhere names its principal at the root.
        {"principal at the root",
         {{405, ""},
          {207, multistatus(response("/", "<d:current-user-principal><d:href>/dav/principals/"
                                          "user/alice@example.com/</d:href>"
                                          "</d:current-user-principal>"))},
          {207, multistatus(response("/dav/principals/user/alice@example.com/",
                                     "<C:calendar-home-set xmlns:C=\"urn:ietf:params:xml:"
                                     "ns:caldav\"><d:href>/dav/calendars/user/alice@example.com/"
                                     "</d:href></C:calendar-home-set>"))}},
         "/dav/calendars/user/alice%40example.com/",
         {"/", "/dav/principals/user/alice%40example.com/"}},
        {"principal 404", {{404, ""}, {404, ""}}, own_principal, {"/"}},
        {"principal 405", {{405, ""}, {405, ""}}, own_principal, {"/"}},
        {"no principal",
         {{207, multistatus(response("/dav/cal/", ""))}, {207, multistatus(response("/", ""))}},
         own_principal,
         {"/"}},
        {"no home set",
         {{207, principal}, {207, multistatus(response("/p/", ""))}},
         own_principal,
         {own_principal}},
        {"home set refused", {{207, principal}, {403, ""}}, own_principal, {own_principal}},
        {"principal 503", {{503, ""}}, std::unexpected(CalDavError::failed("HTTP 503")), {}},
        {"root 503",
         {{404, ""}, {503, ""}},
         std::unexpected(CalDavError::failed("HTTP 503")),
         {"/"}},
        {"home set 503",
         {{207, principal}, {503, ""}},
         std::unexpected(CalDavError::failed("HTTP 503")),
         {own_principal}},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (const auto& [status, body] : c.answers)
            f.transport->push(status, body);
        const auto client = connect(f.transport, f.tokens, kBase + "/", "alice@example.com");
        const Result<std::string> home =
            client ? Result<std::string>(client->home()) : std::unexpected(client.error());
        EXPECT_EQ(home, c.home) << c.name;
        // As many requests as answers: after a failure or a fallback nothing more is asked. The
        // indexing below relies on this count.
        ASSERT_THAT(f.transport->sent, SizeIs(c.answers.size())) << c.name;
        EXPECT_EQ(f.transport->sent[0].request.path, kBase + "/dav/cal/") << c.name;
        EXPECT_EQ(f.transport->sent[0].request.body, body::principal) << c.name;
        // Depth 0 asks about the resource itself and not about its members. The second header is
        // left open here.
        EXPECT_THAT(f.transport->sent[0].request.headers,
                    ElementsAre(std::pair<std::string_view, std::string>("Depth", "0"), testing::_))
            << c.name;
        // Request 0 went to "/dav/cal/", so the later paths start at index 1.
        for (std::size_t i = 0; i < c.later_paths.size(); ++i)
            EXPECT_EQ(f.transport->sent[i + 1].request.path, kBase + c.later_paths[i]) << c.name;
    }
}

TEST(CalDavRemote, ConnectsLazilyAndAgainAfterAFailure) {
    Fixture f;
    // Asking for the home path does not connect by itself; it stays empty until a connection has
    // been made.
    EXPECT_EQ(f.remote.home_path(), std::nullopt);
    EXPECT_TRUE(f.transport->sent.empty());
    // One answer is enough, since a 503 at the first step ends connect before it tries the root.
    f.transport->push(503);
    EXPECT_THAT(f.remote.list_lists(), FailsWith(CalDavError::failed("HTTP 503")));
    EXPECT_EQ(f.remote.home_path(), std::nullopt);
    // The failure is not kept: the second call connects afresh, using both 404 answers, and then
    // sends the listing.
    f.transport->push(404);
    f.transport->push(404);
    f.transport->push(207, multistatus(""));
    EXPECT_THAT(f.remote.list_lists(), HoldsValue(SizeIs(0)));
    EXPECT_EQ(f.remote.home_path(), "/dav/cal/alice%40example.com/");
    EXPECT_EQ(f.transport->sent.back().request.path, kBase + "/dav/cal/alice%40example.com/");
    EXPECT_EQ(f.transport->sent.back().request.body, body::list_properties);
}

TEST(CalDavRemote, ListsOnlyVtodoCalendarsThatAreNotHidden) {
    const std::string comps_todo = "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                                   "</C:supported-calendar-component-set>";
    // The prefix C is left undeclared in these snippets, while multistatus declares only d.
    const std::string calendar = "<d:resourcetype><d:collection/><C:calendar/></d:resourcetype>";
    const std::string write = "<d:current-user-privilege-set><d:privilege><d:write/>"
                              "</d:privilege></d:current-user-privilege-set>";
    // write-properties is a privilege apart from write, so a list that grants only this and read
    // counts as read-only.
    const std::string read_only = "<d:current-user-privilege-set><d:privilege><d:read/>"
                                  "</d:privilege><d:privilege><d:write-properties/></d:privilege>"
                                  "</d:current-user-privilege-set>";
    const std::string home = "/dav/cal/alice%40example.com/";
    // Ten entries, of which three are kept. The home itself is no calendar, both/ and events/
    // accept VEVENT, and nocomps/ names no component at all. The zentral and Trusted_Senders paths
    // are hidden collections, and the last entry lies on another origin.
    const std::string body = multistatus(
        response(home, "<d:resourcetype><d:collection/></d:resourcetype>") +
        response(home + "both/",
                 calendar + "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                            "<C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>") +
        response(home + "events/", calendar +
                                       "<C:supported-calendar-component-set><C:comp "
                                       "name=\"VEVENT\"/></C:supported-calendar-component-set>") +
        response(home + "nocomps/", calendar) +
        response(home + "todo/", calendar + comps_todo +
                                     "<d:displayname>Aufgaben</d:displayname><CS:getctag>7"
                                     "</CS:getctag>" +
                                     write) +
        response(home + "plain/", calendar + comps_todo) +
        response(home + "ro/", calendar + comps_todo + read_only) +
        response("https://dav.example.com/dav/cal/zentral@example.com/todo/",
                 calendar + comps_todo) +
        response(home + "Trusted_Senders/", calendar + comps_todo) +
        response("https://elsewhere.example/dav/cal/x/", calendar + comps_todo));
    Fixture f;
    f.transport->push(404);
    f.transport->push(404);
    f.transport->push(207, body);
    const auto lists = f.remote.list_lists();
    ASSERT_THAT(lists, HasValue());
    // The server's order is kept. plain/ shows the defaults: an empty name, no ctag, and writable
    // when the server reports no privileges.
    EXPECT_THAT(*lists, ElementsAre(ListEntry{home + "todo/", "Aufgaben", "7", true},
                                    ListEntry{home + "plain/", "", std::nullopt, true},
                                    ListEntry{home + "ro/", "", std::nullopt, false}));
    // The check ignores case and works on encoded paths. The spelling without an underscore is
    // hidden too.
    EXPECT_TRUE(is_hidden_collection("/dav/cal/Zentral%40example.com/x/"));
    EXPECT_TRUE(is_hidden_collection("/dav/cal/a/trustedsenders/"));
    EXPECT_FALSE(is_hidden_collection("/dav/cal/"));
}

TEST(CalDavRemote, TaskRequestsHaveTheirMethodsHeadersAndBodies) {
    Fixture f;
    f.transport->push(404); // connect: no principal under "/dav/cal/"
    f.transport->push(404); // nor at the root: the default home
    const std::string list = "/dav/cal/alice%40example.com/todo/";
    // The first entry is the list itself, written as a full URL with a raw @. It must be
    // recognized after normalization and left out, or the list would appear as one of its own
    // tasks.
    f.transport->push(
        207, multistatus(response("https://dav.example.com/dav/cal/alice@example.com/todo/", "") +
                         response(list + "a.ics", "<d:getetag>&quot;1&quot;</d:getetag>") +
                         response(list + "b.ics", "")));
    EXPECT_THAT(
        f.remote.list_etags(list),
        HoldsValue(ElementsAre(
            std::pair<std::string, std::optional<std::string>>(list + "a.ics", "\"1\""),
            std::pair<std::string, std::optional<std::string>>(list + "b.ics", std::nullopt))));
    // Checked on the last request, since the first two belong to connecting.
    EXPECT_EQ(f.transport->sent.back().request.body, body::etag_query);

    const std::size_t before = f.transport->sent.size();
    // With no hrefs there is nothing to ask for: the result is empty and no request goes out. The
    // script is used up here, so a request would fail the call as well.
    EXPECT_THAT(f.remote.fetch_tasks(list, {}), HoldsValue(SizeIs(0)));
    EXPECT_EQ(f.transport->sent.size(), before);

    // A task that is gone has a 404 in its own entry and is left out, without failing the others.
    // The carriage return is written as &#13; because XML parsers turn a literal CR LF into a bare
    // line feed.
    f.transport->push(
        207, multistatus(response(list + "a.ics", "<d:getetag>\"1\"</d:getetag><C:calendar-data>"
                                                  "BEGIN:VCALENDAR&#13;\nEND:VCALENDAR"
                                                  "</C:calendar-data>") +
                         "<d:response><d:href>" + list +
                         "gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
                         "</d:response>"));
    EXPECT_THAT(f.remote.fetch_tasks(list, {list + "a.ics", list + "gone.ics"}),
                HoldsValue(ElementsAre(
                    RemoteTask{list + "a.ics", "\"1\"", "BEGIN:VCALENDAR\r\nEND:VCALENDAR"})));

    // Without an etag the task is meant to be new: If-None-Match with * makes the server refuse if
    // something already exists at that path. The reply's etag is handed back.
    f.transport->push(201, "", "\"2\"");
    EXPECT_THAT(f.remote.put_task(list + "c.ics", "ICS", std::nullopt),
                HoldsValue(std::optional<std::string>("\"2\"")));
    EXPECT_EQ(
        f.transport->sent.back().request,
        (HttpRequest{"PUT",
                     kBase + list + "c.ics",
                     {{"Content-Type", "text/calendar; charset=utf-8"}, {"If-None-Match", "*"}},
                     "ICS"}));
    // The etag * goes into If-Match and accepts any existing version. This reply carries no etag,
    // so the call succeeds with an empty one.
    f.transport->push(204);
    EXPECT_THAT(f.remote.put_task(list + "c.ics", "ICS", "*"),
                HoldsValue(std::optional<std::string>()));
    EXPECT_THAT(f.transport->sent.back().request.headers,
                ElementsAre(testing::_, std::pair<std::string_view, std::string>("If-Match", "*")));

    // A 404 on removal counts as success, since the task is gone either way.
    f.transport->push(404);
    EXPECT_THAT(f.remote.remove(list + "c.ics", "\"2\""), HasValue());
    EXPECT_EQ(f.transport->sent.back().request,
              (HttpRequest{"DELETE", kBase + list + "c.ics", {{"If-Match", "\"2\""}}, ""}));
    // Unlike a 404, a 412 is reported: the resource is still there.
    f.transport->push(412);
    EXPECT_THAT(f.remote.remove(list, std::nullopt), FailsWith(CalDavError::precondition_failed()));
    // Without an etag the removal carries no condition.
    EXPECT_TRUE(f.transport->sent.back().request.headers.empty());

    f.transport->push(201);
    EXPECT_THAT(f.remote.make_list(list, "A&B"), HasValue());
    EXPECT_EQ(f.transport->sent.back().request,
              (HttpRequest{"MKCALENDAR",
                           kBase + list,
                           {{"Content-Type", "application/xml; charset=utf-8"}},
                           body::new_list("A&B")}));
    // The outer status decides here: the 403 inside the body does not fail the call.
    f.transport->push(207, "<multistatus><response><status>HTTP/1.1 403</status></response>");
    EXPECT_THAT(f.remote.rename_list(list, "C"), HasValue());
    EXPECT_EQ(f.transport->sent.back().request.method, "PROPPATCH");
    EXPECT_EQ(f.transport->sent.back().request.body, body::rename("C"));
}

} // namespace

namespace {

// The listing of the calendar home as Radicale (tests/peers) answers it.
TEST(CalDavRemote, ReadsRadicalesListing) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/dav/radicale-lists.xml");
    // The extra parentheses keep this from being read as a function declaration.
    const std::string listing((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // A file that can't be opened gives an empty string, so this stops the test before a
    // misleading mismatch further down.
    ASSERT_FALSE(listing.empty());
    Fixture f;
    // Two answers for connecting; the captured listing is the third.
    f.transport->push(404);
    f.transport->push(404);
    f.transport->push(207, listing);
    // The name arrives with its entity decoded, and the quotes around the ctag are kept as part of
    // its value.
    EXPECT_THAT(
        f.remote.list_lists(),
        HoldsValue(ElementsAre(ListEntry{
            "/dav/cal/alice%40example.com/capture/", "Einkauf & mehr",
            "\"1529aacce1ec597638c8493388bce381f6361e0c8337a7aeb49e9a88bc040d34\"", true})));
}

} // namespace

namespace {

// A login page answered with 200 in place of the listing: the pass fails and the store keeps
// its lists and tasks (read as an empty listing, it would drop them all, queued changes too).
TEST(CalDavRemote, APageInsteadOfAListingLeavesTheStoreAlone) {
    using namespace ostrel_caldav_tasks::store;
    Fixture f;
    f.transport->push(404);
    f.transport->push(404);
    // The status is a success, so only the check for a multistatus can turn this answer into a
    // failure.
    f.transport->push(200, "<html><body>Anmelden</body></html>");
    StoreConfig config;
    // The same home that connect falls back to after the two 404 answers.
    config.home = "/dav/cal/alice%40example.com/";
    config.user = "alice@example.com";
    const TaskStoreHandle h = TaskStoreHandle::create(config);
    const std::string list = config.home + "a/";
    {
        // The store is filled directly under its lock. The block ends the Guard before sync_pass
        // and the reads below work on the same store.
        Guard g = h.shared().lock();
        g->lists = {{list, "Aufgaben", "1", true}};
        // The task has an etag and the list a ctag, as if both had come from the server. An empty
        // listing would then mean that they had been deleted there.
        g->tasks = {{list + "t.ics", list,
                     *ostrel_caldav_tasks::ical::parse("BEGIN:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\n"
                                                       "END:VCALENDAR\n"),
                     "\"1\""}};
    }
    // The pass reports the failure through its result, and the two counts below show that nothing
    // was dropped.
    EXPECT_FALSE(sync_pass(h, f.remote));
    EXPECT_EQ(h.lists().size(), 1u);
    EXPECT_EQ(h.all_tasks().size(), 1u);
}

} // namespace
