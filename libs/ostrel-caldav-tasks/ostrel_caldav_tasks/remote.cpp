/*
 * Turns the sync pass's task operations into WebDAV and CalDAV exchanges and brings what the
 * server answers into one comparable form. An HttpRemote operation takes the lock, gets the client
 * (connecting on first use), builds a request from the bodies below and passes it to
 * CalDavClient::send, which adds the server URL and token and maps the status to a result or an
 * error. Listing answers are parsed as multistatus documents, and their hrefs go through
 * server_path, so the paths handed out are canonical and belong to this server. The lock is held
 * from the connect to the parsed answer, so the connected client serves one operation at a time.
 */
#include "ostrel_caldav_tasks/remote.hpp"

#include "ostrel_core/collections.hpp"
#include "ostrel_core/text.hpp"
#include "ostrel_jmap/http.hpp"

#include <algorithm>

namespace ostrel_caldav_tasks::remote {

namespace http = ostrel_jmap::http;

std::string to_string(const CalDavError& e) {
    if (const auto* f = std::get_if<CalDavError::Failed>(&e.value))
        return "Failed(" + f->message + ")";
    if (e.is_precondition_failed())
        return "PreconditionFailed";
    // Only Status is left here, because the other two alternatives have returned; std::get would
    // throw on them. A 404 reads "Status(404)".
    return "Status(" + std::to_string(std::get<CalDavError::Status>(e.value).code) + ")";
}

// ---- Bodies -----------------------------------------------------------------------------------

namespace body {

// The extern declarations in the header give these const objects external linkage; without that
// include they would be local to this translation unit.
const std::string_view principal =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:current-user-principal/></D:prop></D:propfind>";

// Sent to the principal's path, which connect learns from the answer to the body above.
const std::string_view home_set =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop>"
    "<C:calendar-home-set/></D:prop></D:propfind>";

// These are the properties list_lists decides on. The component set matters most: a collection
// that reports no components is skipped, while a missing privilege set only means the list is
// taken as writable.
const std::string_view list_properties =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
    "xmlns:CS=\"http://calendarserver.org/ns/\">\n"
    "  <D:prop>\n"
    "    <D:resourcetype/>\n"
    "    <CS:getctag/>\n"
    "    <D:displayname/>\n"
    "    <C:supported-calendar-component-set/>\n"
    "    <D:current-user-privilege-set/>\n"
    "  </D:prop>\n"
    "</D:propfind>";

// Asks for entity tags without the calendar data, which keeps the answer small when only changes
// are looked for. The filter matches calendar objects that contain a VTODO, whatever its
// properties.
const std::string_view etag_query =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <D:prop><D:getetag/></D:prop>\n"
    "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VTODO\"/>"
    "</C:comp-filter></C:filter>\n"
    "</C:calendar-query>";

// The same filter as etag_query, but with the full iCalendar text, so that one request fetches a
// whole list.
const std::string_view data_query =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
    "  <D:prop><D:getetag/><C:calendar-data/></D:prop>\n"
    "  <C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VTODO\"/>"
    "</C:comp-filter></C:filter>\n"
    "</C:calendar-query>";

// Asks for the named resources in one request. Each href is escaped as XML text, so a character
// such as "&" cannot break the document. With no hrefs the body would name no resource, which is
// why fetch_tasks returns before it gets here.
std::string multiget(const std::vector<std::string>& hrefs) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<C:calendar-multiget xmlns:D=\"DAV:\" "
                      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
                      "  <D:prop><D:getetag/><C:calendar-data/></D:prop>\n  ";
    for (const std::string& h : hrefs)
        out.append("<D:href>").append(dav::escape(h)).append("</D:href>");
    out.append("\n</C:calendar-multiget>");
    return out;
}

// The component set names VTODO alone. That is what lets the new collection pass the filter in
// list_lists, which wants VTODO and refuses VEVENT; with both, the list would be created and then
// not shown.
std::string new_list(std::string_view name) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n"
           "  <D:set><D:prop>\n"
           "    <D:displayname>" +
           dav::escape(name) +
           "</D:displayname>\n"
           "    <C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
           "</C:supported-calendar-component-set>\n"
           "  </D:prop></D:set>\n"
           "</C:mkcalendar>";
}

// Sets the display name and nothing else; the path of the list, and with it the hrefs of its
// tasks, stays as it is.
std::string rename(std::string_view name) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><D:displayname>" +
           dav::escape(name) + "</D:displayname></D:prop></D:set></D:propertyupdate>";
}

} // namespace body

// ---- Hrefs ------------------------------------------------------------------------------------

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Without the cast a byte above 127 could be negative, and the shift below would give an
        // index outside kHex. As unsigned the two indices stay within 0..15: the UTF-8 bytes C3 A4
        // become "%C3%A4".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

namespace {

// The value of one hex digit in either case, or -1, which percent_decode takes as "not an escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ascii_lower(std::string_view s) {
    return ostrel_core::text::ascii_lower(s);
}

// RFC 3986 5.2.4.
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> out;
    const bool absolute = path.starts_with('/');
    std::string_view rest = absolute ? path.substr(1) : path;
    bool trailing = false;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailing = last;
        } else if (seg == "..") {
            // A ".." above the root has nothing to drop and is ignored, so the result cannot climb
            // out: "/../x" gives "/x".
            if (!out.empty())
                out.pop_back();
            trailing = last;
        } else {
            out.push_back(seg);
            trailing = false;
        }
        if (last)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i)
            result.push_back('/');
        result.append(out[i]);
    }
    // A path that ends in a dot segment names a directory: "/a/b/.." gives "/a/", not "/a". The
    // check avoids a second slash when only the root is left.
    if (trailing && !result.ends_with('/'))
        result.push_back('/');
    return result;
}

// "scheme://authority" of a URL, scheme and host compared without case; none without "://".
std::optional<std::string> origin_of(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos)
        return std::nullopt;
    // The search starts behind "://", whose own slashes would otherwise end the origin at once.
    // With no delimiter the whole text is the origin.
    const std::size_t end = url.find_first_of("/?#", sep + 3);
    return ascii_lower(url.substr(0, end));
}

} // namespace

// Decodes one segment. A "%" that does not start a complete escape stays as a plain character, so
// "100%" comes back unchanged.
std::string percent_decode(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size()) {
            const char a = segment[i + 1];
            const char b = segment[i + 2];
            int value = -1;
            if (a == '+' && hex_value(b) >= 0)
                value = hex_value(b);
            else if (hex_value(a) >= 0 && hex_value(b) >= 0)
                value = hex_value(a) * 16 + hex_value(b);
            if (value >= 0) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(segment[i]);
    }
    // When the decoded bytes are not UTF-8, the segment is returned as written. normalize_href
    // then encodes its "%" signs: "%FF" becomes "%25FF", and a second pass decodes that to "%FF"
    // and ends at "%25FF" again, so the form stays stable.
    if (!ostrel_core::text::is_valid_utf8(out))
        return std::string(segment);
    return out;
}

// Gives different spellings of one path the same text, so hrefs can be compared as strings and
// used as keys: "/x/a@b" and "/x/a%40b" both end as "/x/a%40b".
std::string normalize_href(std::string_view href) {
    std::string_view path = href;
    if (const std::size_t sep = href.find("://"); sep != std::string_view::npos) {
        const std::string_view rest = href.substr(sep + 3);
        const std::size_t slash = rest.find('/');
        path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    std::string out;
    out.reserve(path.size());
    for (;;) {
        const std::size_t slash = path.find('/');
        // Decoding happens after the split at "/", so an encoded slash stays inside its segment:
        // "a%2Fb" decodes to "a/b" and is encoded back to "a%2Fb", still one segment.
        out.append(percent_encode(percent_decode(path.substr(0, slash))));
        if (slash == std::string_view::npos)
            break;
        out.push_back('/');
        path.remove_prefix(slash + 1);
    }
    return out;
}

// Works on the canonical form without its outer slashes, so the spelling of the href makes no
// difference. The loop pushes at least one segment, even for "/", so segments.back() below has an
// element.
bool is_hidden_collection(std::string_view href) {
    std::string path = normalize_href(href);
    std::string_view p = path;
    while (p.starts_with('/'))
        p.remove_prefix(1);
    while (p.ends_with('/'))
        p.remove_suffix(1);
    std::vector<std::string_view> segments;
    for (;;) {
        const std::size_t slash = p.find('/');
        segments.push_back(p.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        p.remove_prefix(slash + 1);
    }
    bool central = false;
    // The third segment is taken as the owner only under "/dav/cal/"; elsewhere the
    // central-address test does not apply.
    if (segments.size() >= 3 && segments[0] == "dav" && segments[1] == "cal") {
        std::string owner(segments[2]);
        // The canonical form writes "@" as "%40", while the address test gets the plain sign.
        // Every replacement shortens the text by two characters, so the loop ends.
        for (std::size_t at; (at = owner.find("%40")) != std::string::npos;)
            owner.replace(at, 3, "@");
        central = ostrel_core::collections::is_central_address(owner);
    }
    const bool trusted = ostrel_core::collections::is_trusted_senders_book(
        segments.back(), std::nullopt, std::nullopt);
    return central || trusted;
}

// ---- Requests ---------------------------------------------------------------------------------

void HttpRequest::header(std::string_view name, std::string value) {
    // The name is stored as a view, so its text must outlive the request; the callers here pass
    // string literals.
    headers.emplace_back(name, std::move(value));
}

void HttpRequest::xml_body(std::string text) {
    body = std::move(text);
    header("Content-Type", "application/xml; charset=utf-8");
}

// ---- Transport --------------------------------------------------------------------------------

struct AgentTransport::Impl {
    // Kept behind Impl so that the header does not need the types of the HTTP library.
    std::shared_ptr<http::AgentTransport> agent;
};

// The time limit comes from the caller, the body limit from kMaxBody. The constructor is private,
// so the object is made with new here instead of make_shared.
std::shared_ptr<AgentTransport> AgentTransport::create(std::chrono::milliseconds timeout) {
    http::TransportLimits limits;
    limits.timeout = timeout;
    limits.max_body = kMaxBody;
    auto impl = std::make_shared<Impl>();
    impl->agent = http::AgentTransport::create(limits);
    return std::shared_ptr<AgentTransport>(new AgentTransport(std::move(impl)));
}

// Translates the request for the HTTP library and the answer back. Any status is a reply here;
// judging it is left to CalDavClient::send.
std::expected<HttpReply, std::string> AgentTransport::send(const HttpRequest& request,
                                                           std::string_view token) {
    static constexpr std::pair<std::string_view, http::Method> kMethods[] = {
        {"PROPFIND", http::Method::Propfind},
        {"REPORT", http::Method::Report},
        {"PUT", http::Method::Put},
        {"DELETE", http::Method::Delete},
        {"MKCALENDAR", http::Method::Mkcalendar},
        {"PROPPATCH", http::Method::Proppatch}};
    const auto method = std::ranges::find(kMethods, request.method,
                                          &std::pair<std::string_view, http::Method>::first);
    // A method outside the table is refused before anything is sent, so a new kind of request
    // needs an entry there.
    if (method == std::end(kMethods))
        return std::unexpected("unsupported method " + std::string(request.method));
    http::HttpRequest r;
    r.url = request.path;
    r.method = method->second;
    r.bearer_token = std::string(token);
    r.body = request.body;
    for (const auto& [name, value] : request.headers)
        r.headers.emplace_back(std::string(name), value);
    auto answer = impl_->agent->send(r);
    if (!answer)
        return std::unexpected(http::to_string(answer.error()));
    // The text goes on to the XML parser and into stored tasks. An answer in another encoding is
    // therefore an exchange error, which the client reports as Failed whatever the status was.
    if (!ostrel_core::text::is_valid_utf8(answer->body))
        return std::unexpected("answer body is not valid UTF-8");
    HttpReply reply;
    reply.status = answer->status;
    if (const auto etag = answer->header("etag")) {
        // A tag with bytes outside printable ASCII and tab is dropped, since it could not be sent
        // back in If-Match. The reply itself still counts, only without a tag.
        const bool visible = std::ranges::all_of(*etag, [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 32 && u <= 126) || u == '\t';
        });
        if (visible)
            reply.etag = std::string(*etag);
    }
    reply.body = std::move(answer->body);
    return reply;
}

// ---- Client -----------------------------------------------------------------------------------

namespace {

// The home in canonical form with exactly one slash at the end: "/dav/cal/x" and "/dav/cal/x//"
// both give "/dav/cal/x/", and an empty path gives "/".
std::string home_form(std::string_view path) {
    std::string h = normalize_href(path);
    while (h.ends_with('/'))
        h.pop_back();
    h.push_back('/');
    return h;
}

} // namespace

CalDavClient::CalDavClient(std::shared_ptr<HttpTransport> transport,
                           std::shared_ptr<TokenSource> tokens, std::string_view server_url,
                           std::string_view default_home)
    : base_url_(server_url), home_(home_form(default_home)), transport_(std::move(transport)),
      tokens_(std::move(tokens)) {
    while (base_url_.ends_with('/'))
        base_url_.pop_back();
}

void CalDavClient::set_home(std::string_view home) {
    home_ = home_form(home);
}

Result<HttpReply> CalDavClient::send(const HttpRequest& request) const {
    // A path that does not begin with "/" would run into the host name ("https://host" +
    // ".evil.example/x") and take the token elsewhere.
    if (!request.path.starts_with('/'))
        return std::unexpected(
            CalDavError::failed("request path does not begin with \"/\": " + request.path));
    // The scheme is checked before a token is even asked for, so the token is not sent over an
    // unencrypted connection.
    if (!ascii_lower(base_url_).starts_with("https://"))
        return std::unexpected(CalDavError::failed("the server URL is not https: " + base_url_));
    HttpRequest full = request;
    full.path = base_url_ + request.path;
    // One complete try. It asks for the token each time, so the second call sees the token source
    // after invalidate and does not repeat the refused token.
    auto exchange = [&]() -> Result<HttpReply> {
        auto token = tokens_->access_token();
        if (!token)
            return std::unexpected(
                CalDavError::failed(ostrel_jmap::client::to_string(token.error())));
        auto reply = transport_->send(full, *token);
        if (!reply)
            return std::unexpected(CalDavError::failed(reply.error()));
        return std::move(*reply);
    };
    auto reply = exchange();
    if (!reply)
        return reply;
    if (reply->status == 401) {
        tokens_->invalidate();
        reply = exchange();
        if (!reply)
            return reply;
        // A second 401 is reported as Failed, not as Status(401), so connect and other callers
        // treat a refused login like an unreachable server.
        if (reply->status == 401)
            return std::unexpected(CalDavError::failed("HTTP 401"));
    }
    const std::uint16_t status = reply->status;
    // This comes before the general cases because 412 answers an If-Match or If-None-Match: the
    // resource on the server is not in the state the caller expected.
    if (status == 412)
        return std::unexpected(CalDavError::precondition_failed());
    // A time-out or a rate limit is passing: the change waits for the next pass.
    if ((status >= 500 && status <= 599) || status == 408 || status == 429)
        return std::unexpected(CalDavError::failed("HTTP " + std::to_string(status)));
    if (status >= 200 && status <= 299)
        return reply;
    // What remains is an answer about the resource itself, such as 404 or 403. connect and remove
    // rely on telling these apart from Failed.
    return std::unexpected(CalDavError::status(status));
}

namespace {

Result<std::vector<dav::DavResource>> multistatus_of(Result<HttpReply> reply) {
    if (!reply)
        return std::unexpected(reply.error());
    // A login page or a proxy's answer is no listing: reading it as one would drop every list.
    if (!dav::is_multistatus(reply->body))
        return std::unexpected(CalDavError::failed("the answer is not a multistatus"));
    return dav::parse_multistatus(reply->body);
}

} // namespace

Result<std::vector<dav::DavResource>>
CalDavClient::propfind(std::string path, std::string_view depth, std::string body) const {
    HttpRequest r{"PROPFIND", std::move(path), {}, {}};
    r.header("Depth", std::string(depth));
    r.xml_body(std::move(body));
    return multistatus_of(send(r));
}

Result<std::vector<dav::DavResource>> CalDavClient::report(std::string path,
                                                           std::string body) const {
    HttpRequest r{"REPORT", std::move(path), {}, {}};
    // Depth 1 takes in the resources directly inside the collection; a REPORT without the header
    // applies to the collection alone.
    r.header("Depth", "1");
    r.xml_body(std::move(body));
    return multistatus_of(send(r));
}

std::optional<std::string> CalDavClient::server_path(std::string_view href,
                                                     std::string_view request_path) const {
    // An absolute URL counts only when scheme, host and port text equal those of the base URL.
    // Otherwise a foreign href would be cut down to its path and requested from this server as if
    // it were its own.
    if (href.find("://") != std::string_view::npos) {
        const auto theirs = origin_of(href);
        const auto ours = origin_of(base_url_);
        if (!theirs || !ours || *theirs != *ours)
            return std::nullopt;
        // The inner pass strips the origin and decodes escaped dots, so "%2E%2E" is already ".."
        // when the dot segments are resolved.
        return normalize_href(remove_dot_segments(normalize_href(href)));
    }
    if (href.starts_with("//")) {
        const auto ours = origin_of(base_url_);
        const std::size_t sep = base_url_.find("://");
        if (!ours || sep == std::string::npos)
            return std::nullopt;
        // "//host/x" leaves out only the scheme. With "https:" from the base URL in front it
        // becomes an absolute URL, and the second call puts it through the origin check above.
        return server_path(base_url_.substr(0, sep + 1) + std::string(href), request_path);
    }
    if (href.starts_with('/'))
        return normalize_href(remove_dot_segments(href));
    // Relative to the directory of the request's path.
    const std::size_t slash = request_path.rfind('/');
    // The part after the last slash of the request path is replaced: "a.ics" resolves to
    // "/t/a.ics" for a request on "/t/", but to "/a.ics" for one on "/t".
    const std::string merged =
        std::string(slash == std::string_view::npos ? std::string_view("/")
                                                    : request_path.substr(0, slash + 1)) +
        std::string(href);
    return normalize_href(remove_dot_segments(merged));
}

// Fails only when an exchange fails. A server that answers but names no principal or home still
// gives a client, with the default home.
Result<CalDavClient> connect(std::shared_ptr<HttpTransport> transport,
                             std::shared_ptr<TokenSource> tokens, std::string_view server_url,
                             std::string_view user) {
    // The user is encoded as one segment, so "@" becomes "%40" and a slash in the name cannot add
    // a path level.
    const std::string default_home = "/dav/cal/" + percent_encode(user) + "/";
    CalDavClient client(std::move(transport), std::move(tokens), server_url, default_home);
    // Our own server answers under "/dav/cal/"; a server with its calendars elsewhere (under
    // "/dav/calendars/", say) still names its principal at the root.
    std::optional<std::string> principal;
    std::string root;
    for (const char* candidate : {"/dav/cal/", "/"}) {
        root = candidate;
        auto found = client.propfind(root, "0", std::string(body::principal));
        if (!found) {
            // A failure stops the discovery instead of falling back. HttpRemote keeps the first
            // client it gets, so a default home chosen during a short outage would stay in use. A
            // plain status such as 404 just moves on to the next candidate.
            if (found.error().is_failed())
                return std::unexpected(found.error());
            continue;
        }
        for (const dav::DavResource& r : *found) {
            if (r.principal) {
                // A principal on another origin gives none, and the search then goes on with the
                // next root.
                principal = client.server_path(*r.principal, root);
                break;
            }
        }
        if (principal)
            break;
    }
    if (!principal)
        return client;
    auto homes = client.propfind(*principal, "0", std::string(body::home_set));
    // The same split as above: a failed exchange is returned so that a later call can connect
    // again, while a refusal keeps the default home.
    if (!homes)
        return homes.error().is_failed() ? Result<CalDavClient>(std::unexpected(homes.error()))
                                         : Result<CalDavClient>(std::move(client));
    for (const dav::DavResource& r : *homes) {
        if (r.home_set) {
            // Only the first home in the answer is considered. If it lies on another origin, the
            // default home stays.
            if (auto home = client.server_path(*r.home_set, *principal))
                client.set_home(*home);
            break;
        }
    }
    return client;
}

// ---- Remote -----------------------------------------------------------------------------------

Result<CalDavClient*> HttpRemote::client(std::unique_lock<std::mutex>& held) {
    (void)held;
    // The lock argument is there to make callers hold lock_. client_ is set only after a
    // successful connect, so a failed one is tried again by the next operation. The returned
    // pointer refers into client_ and is to be used only while the lock is held.
    if (!client_) {
        auto made = connect_();
        if (!made)
            return std::unexpected(made.error());
        client_ = std::move(*made);
    }
    return &*client_;
}

std::vector<store::RemoteTask> HttpRemote::tasks_of(const CalDavClient& client,
                                                    const std::vector<dav::DavResource>& resources,
                                                    std::string_view request_path) const {
    std::vector<store::RemoteTask> out;
    for (const dav::DavResource& r : resources) {
        // An entry without calendar data carries no task, for instance a resource that a multiget
        // asked for and the server no longer has. The result can therefore be shorter than the
        // list of hrefs requested.
        if (!r.calendar_data)
            continue;
        auto href = client.server_path(r.href, request_path);
        if (!href)
            continue;
        out.push_back({std::move(*href), r.etag, *r.calendar_data});
    }
    return out;
}

Result<std::vector<store::ListEntry>> HttpRemote::list_lists() {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    const CalDavClient& cl = **c;
    auto found = cl.propfind(cl.home(), "1", std::string(body::list_properties));
    if (!found)
        return std::unexpected(found.error());
    std::vector<store::ListEntry> out;
    for (const dav::DavResource& r : *found) {
        const auto has = [&](std::string_view comp) {
            return std::ranges::find(r.components, comp) != r.components.end();
        };
        // Only pure task lists pass: a collection with VTODO is kept, one with VTODO and VEVENT is
        // left out, and so is one that names no components. The home collection itself can appear
        // in a Depth 1 answer and drops out here unless it is such a calendar.
        if (!r.is_calendar || r.components.empty() || !has("VTODO") || has("VEVENT"))
            continue;
        auto href = cl.server_path(r.href, cl.home());
        if (!href || is_hidden_collection(*href))
            continue;
        // A missing name becomes empty, and a list is taken as writable unless the server said
        // otherwise.
        out.push_back(
            {std::move(*href), r.display_name.value_or(""), r.ctag, r.writable.value_or(true)});
    }
    return out;
}

Result<std::vector<store::RemoteTask>> HttpRemote::fetch_list(std::string_view list) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    auto found = (*c)->report(std::string(list), std::string(body::data_query));
    if (!found)
        return std::unexpected(found.error());
    return tasks_of(**c, *found, list);
}

Result<std::vector<std::pair<std::string, std::optional<std::string>>>>
HttpRemote::list_etags(std::string_view list) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    auto found = (*c)->report(std::string(list), std::string(body::etag_query));
    if (!found)
        return std::unexpected(found.error());
    // The answer may include the collection itself, which is no task. Both sides of the comparison
    // are canonical, so a different spelling in the answer does not hide the match.
    const std::string self = normalize_href(list);
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const dav::DavResource& r : *found) {
        auto href = (*c)->server_path(r.href, list);
        if (!href || *href == self)
            continue;
        out.emplace_back(std::move(*href), r.etag);
    }
    return out;
}

Result<std::vector<store::RemoteTask>>
HttpRemote::fetch_tasks(std::string_view list, const std::vector<std::string>& hrefs) {
    // Returns before the lock and the connect, so an empty request neither waits nor touches the
    // network.
    if (hrefs.empty())
        return std::vector<store::RemoteTask>{};
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    auto found = (*c)->report(std::string(list), body::multiget(hrefs));
    if (!found)
        return std::unexpected(found.error());
    return tasks_of(**c, *found, list);
}

std::optional<std::string> HttpRemote::home_path() {
    // The operations hold the lock during their exchange, so this call can wait for a running
    // request although it sends none itself.
    std::lock_guard held(lock_);
    if (!client_)
        return std::nullopt;
    return client_->home();
}

Result<std::optional<std::string>> HttpRemote::put_task(std::string_view path,
                                                        std::string_view ical,
                                                        std::optional<std::string> etag) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    HttpRequest r{"PUT", std::string(path), {}, std::string(ical)};
    r.header("Content-Type", "text/calendar; charset=utf-8");
    // Exactly one condition goes with each PUT: If-Match replaces just the version the caller
    // knows, If-None-Match "*" only creates. When the condition does not hold, the server answers
    // 412 and the caller gets PreconditionFailed instead of overwriting a change.
    if (etag)
        r.header("If-Match", std::move(*etag));
    else
        r.header("If-None-Match", "*");
    auto reply = (*c)->send(r);
    if (!reply)
        return std::unexpected(reply.error());
    return reply->etag;
}

Result<void> HttpRemote::remove(std::string_view path, std::optional<std::string> etag) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    HttpRequest r{"DELETE", std::string(path), {}, {}};
    // Unlike put_task, no tag means no condition: the resource is deleted in whatever version it
    // has.
    if (etag)
        r.header("If-Match", std::move(*etag));
    auto reply = (*c)->send(r);
    // Only a plain 404 is turned into success. A 412 still reaches the caller, since the resource
    // exists in another version.
    if (!reply && reply.error() != CalDavError::status(404))
        return std::unexpected(reply.error());
    return {};
}

Result<void> HttpRemote::make_list(std::string_view path, std::string_view name) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    // The caller chooses the path, and the server creates the collection exactly there; the name
    // travels only in the body.
    HttpRequest r{"MKCALENDAR", std::string(path), {}, {}};
    r.xml_body(body::new_list(name));
    auto reply = (*c)->send(r);
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

Result<void> HttpRemote::rename_list(std::string_view path, std::string_view name) {
    std::unique_lock held(lock_);
    auto c = client(held);
    if (!c)
        return std::unexpected(c.error());
    // Addressed to the collection's own path, with the new name only in the body.
    HttpRequest r{"PROPPATCH", std::string(path), {}, {}};
    r.xml_body(body::rename(name));
    auto reply = (*c)->send(r);
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

} // namespace ostrel_caldav_tasks::remote
