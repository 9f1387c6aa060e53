#pragma once

// The CalDAV side of the task sync: the HTTP transport with the WebDAV methods, the client that
// sends every request with a bearer token (one refresh and retry after a 401) and maps statuses
// to errors, the discovery of the calendar home, the canonical form of server hrefs, and the
// nine operations the sync pass does its work with.

#include "ostrel_caldav_tasks/dav.hpp"
#include "ostrel_caldav_tasks/store.hpp"
#include "ostrel_jmap/client/auth.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_caldav_tasks::remote {

struct CalDavError {
    // No usable answer: transport or token failure, 5xx, 408, 429, a 401 after the retry, or
    // an answer that is not what the request asks for.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct PreconditionFailed {
        friend bool operator==(const PreconditionFailed&, const PreconditionFailed&) = default;
    };
    // Any other status outside 200..299 (404, 403, 409, a 3xx that is not followed …).
    struct Status {
        std::uint16_t code = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };
    std::variant<Failed, PreconditionFailed, Status> value;

    static CalDavError failed(std::string message) { return {Failed{std::move(message)}}; }
    static CalDavError precondition_failed() { return {PreconditionFailed{}}; }
    static CalDavError status(std::uint16_t code) { return {Status{code}}; }
    bool is_failed() const { return std::holds_alternative<Failed>(value); }
    bool is_precondition_failed() const {
        return std::holds_alternative<PreconditionFailed>(value);
    }
    friend bool operator==(const CalDavError&, const CalDavError&) = default;
};
std::string to_string(const CalDavError& e);

template <class T> using Result = std::expected<T, CalDavError>;

// The size limit of an answer body.
inline constexpr std::size_t kMaxBody = 10 * 1024 * 1024;

struct HttpRequest {
    std::string_view method; // PROPFIND, REPORT, PUT, DELETE, MKCALENDAR or PROPPATCH
    std::string path;        // a server path; the full URL when handed to the transport
    std::vector<std::pair<std::string_view, std::string>> headers;
    std::string body;

    void header(std::string_view name, std::string value);
    // Sets the body and appends the XML content type.
    void xml_body(std::string text);
    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

struct HttpReply {
    std::uint16_t status = 0;
    std::optional<std::string> etag;
    std::string body;
    friend bool operator==(const HttpReply&, const HttpReply&) = default;
};

// Shared between the connect closure and the client; callable from any thread.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Every status is a reply; a failure of the exchange is its error text.
    virtual std::expected<HttpReply, std::string> send(const HttpRequest& request,
                                                       std::string_view token) = 0;
};

// Over the program's HTTPS transport: no redirects followed, bodies up to kMaxBody of UTF-8.
class AgentTransport final : public HttpTransport {
public:
    static std::shared_ptr<AgentTransport> create(std::chrono::milliseconds timeout);
    std::expected<HttpReply, std::string> send(const HttpRequest& request,
                                               std::string_view token) override;

private:
    struct Impl;
    explicit AgentTransport(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

using TokenSource = ostrel_jmap::client::TokenSource;

class CalDavClient {
public:
    CalDavClient(std::shared_ptr<HttpTransport> transport, std::shared_ptr<TokenSource> tokens,
                 std::string_view server_url, std::string_view default_home);

    // A 2xx reply, or the error its status means. The path must begin with "/".
    Result<HttpReply> send(const HttpRequest& request) const;
    // PROPFIND or REPORT whose 2xx answer must be a multistatus.
    Result<std::vector<dav::DavResource>> propfind(std::string path, std::string_view depth,
                                                   std::string body) const;
    Result<std::vector<dav::DavResource>> report(std::string path, std::string body) const;

    // The server path of an href the server sent in answer to a request on `request_path`:
    // a relative one resolved against it, an absolute URL only on this client's origin (none
    // otherwise), then in canonical form.
    std::optional<std::string> server_path(std::string_view href,
                                           std::string_view request_path) const;

    const std::string& base_url() const { return base_url_; }
    const std::string& home() const { return home_; }
    void set_home(std::string_view home);

private:
    std::string base_url_;
    std::string home_;
    std::shared_ptr<HttpTransport> transport_;
    std::shared_ptr<TokenSource> tokens_;
};

// Builds the client and discovers the calendar home (current-user-principal, then
// calendar-home-set), falling back to "/dav/cal/" + the encoded user + "/".
Result<CalDavClient> connect(std::shared_ptr<HttpTransport> transport,
                             std::shared_ptr<TokenSource> tokens, std::string_view server_url,
                             std::string_view user);

// The canonical server path of an href: only its path, every segment percent-decoded and
// encoded again; idempotent.
std::string normalize_href(std::string_view href);
std::string percent_encode(std::string_view text);
std::string percent_decode(std::string_view segment);
// Calendars of the central mailbox and trusted-senders collections are not task lists.
bool is_hidden_collection(std::string_view href);

// The fixed request bodies.
namespace body {
extern const std::string_view principal;
extern const std::string_view home_set;
extern const std::string_view list_properties;
extern const std::string_view etag_query;
extern const std::string_view data_query;
std::string multiget(const std::vector<std::string>& hrefs);
std::string new_list(std::string_view name);
std::string rename(std::string_view name);
} // namespace body

// The operations of the sync pass on the server.
class CalDavRemote {
public:
    virtual ~CalDavRemote() = default;
    virtual Result<std::vector<store::ListEntry>> list_lists() = 0;
    virtual Result<std::vector<store::RemoteTask>> fetch_list(std::string_view list) = 0;
    virtual Result<std::vector<std::pair<std::string, std::optional<std::string>>>>
    list_etags(std::string_view list) = 0;
    virtual Result<std::vector<store::RemoteTask>>
    fetch_tasks(std::string_view list, const std::vector<std::string>& hrefs) = 0;
    // The connected client's home; none before a connect succeeded. Sends nothing.
    virtual std::optional<std::string> home_path() = 0;
    // The new entity tag, if the server sent a usable one. Without `etag` the resource must
    // not exist yet (If-None-Match "*").
    virtual Result<std::optional<std::string>>
    put_task(std::string_view path, std::string_view ical, std::optional<std::string> etag) = 0;
    // A resource already gone (404) counts as deleted.
    virtual Result<void> remove(std::string_view path, std::optional<std::string> etag) = 0;
    virtual Result<void> make_list(std::string_view path, std::string_view name) = 0;
    virtual Result<void> rename_list(std::string_view path, std::string_view name) = 0;
};

// Connects on first use (and again after a failed connect); one request at a time.
class HttpRemote final : public CalDavRemote {
public:
    using Connect = std::function<Result<CalDavClient>()>;
    explicit HttpRemote(Connect connect) : connect_(std::move(connect)) {}

    Result<std::vector<store::ListEntry>> list_lists() override;
    Result<std::vector<store::RemoteTask>> fetch_list(std::string_view list) override;
    Result<std::vector<std::pair<std::string, std::optional<std::string>>>>
    list_etags(std::string_view list) override;
    Result<std::vector<store::RemoteTask>>
    fetch_tasks(std::string_view list, const std::vector<std::string>& hrefs) override;
    std::optional<std::string> home_path() override;
    Result<std::optional<std::string>> put_task(std::string_view path, std::string_view ical,
                                                std::optional<std::string> etag) override;
    Result<void> remove(std::string_view path, std::optional<std::string> etag) override;
    Result<void> make_list(std::string_view path, std::string_view name) override;
    Result<void> rename_list(std::string_view path, std::string_view name) override;

private:
    // The connected client under the held lock.
    Result<CalDavClient*> client(std::unique_lock<std::mutex>& held);
    std::vector<store::RemoteTask> tasks_of(const CalDavClient& client,
                                            const std::vector<dav::DavResource>& resources,
                                            std::string_view request_path) const;

    Connect connect_;
    std::mutex lock_;
    std::optional<CalDavClient> client_;
};

} // namespace ostrel_caldav_tasks::remote
