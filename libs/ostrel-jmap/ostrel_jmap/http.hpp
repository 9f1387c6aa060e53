// The one HTTP layer of ostrel-jmap: HTTPS only, redirects never followed, every
// status returned as an answer, failures reduced to four kinds; plus the URL text helpers
// (origin, redirect target, percent- and form-encoding) and the event-stream line reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::http {

// Why an exchange failed before an answer was complete. `message` is used by Tls and Other.
struct TransportErrorKind {
    enum class Kind { Unreachable, Timeout, Tls, Other };
    Kind kind = Kind::Other;
    std::string message;

    static TransportErrorKind unreachable() { return {Kind::Unreachable, {}}; }
    static TransportErrorKind timeout() { return {Kind::Timeout, {}}; }
    static TransportErrorKind tls(std::string m) { return {Kind::Tls, std::move(m)}; }
    static TransportErrorKind other(std::string m) { return {Kind::Other, std::move(m)}; }

    friend bool operator==(const TransportErrorKind&, const TransportErrorKind&) = default;
};

// Text form for logs: `Unreachable`, `Timeout`, `Tls("…")`, `Other("…")`.
std::string to_string(const TransportErrorKind& e);

// The last four are the WebDAV methods the task sync sends; they carry a body like POST.
enum class Method { Get, Post, Put, Delete, Propfind, Report, Mkcalendar, Proppatch };

struct HttpRequest {
    std::string url;  // used exactly as given
    std::string body; // sent only with POST and PUT
    std::optional<std::string> bearer_token;
    std::optional<std::string_view> content_type; // a fixed text of the caller; POST/PUT only
    Method method = Method::Get;
    // Further header lines, sent in this order after Authorization; a name or value holding a
    // control character (CR, LF, NUL …) makes the request fail before anything is sent.
    std::vector<std::pair<std::string, std::string>> headers = {};

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url, std::string_view content_type, std::string body);
    // The request with the token set (a previous token is replaced).
    HttpRequest with_bearer(std::string token) const&;
    HttpRequest with_bearer(std::string token) &&;
};

struct HttpAnswer {
    std::string body;                    // the whole body, at most the body limit
    std::optional<std::string> location; // only when all visible ASCII (32–126) or tab
    std::uint16_t status = 0;
    // The final answer's header lines as received (value trimmed), in order.
    std::vector<std::pair<std::string, std::string>> headers = {};

    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;

    friend bool operator==(const HttpAnswer&, const HttpAnswer&) = default;
};

// A buffered byte stream: `fill` shows the next buffered bytes (reading more when the buffer
// is empty; an empty view means the end), `consume` drops bytes from the front.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::expected<std::string_view, TransportErrorKind> fill() = 0;
    virtual void consume(std::size_t n) = 0;
};

// Reads the lines of an event-stream body. A line ends at LF, at CR, or at CR LF (also when
// CR and LF arrive in different chunks).
class LineReader {
public:
    static constexpr std::size_t kMaxLine = 1'048'576;

    explicit LineReader(std::unique_ptr<ByteSource> source);

    // The next line, std::nullopt at the end of the stream (an unfinished line is dropped),
    // or a failure (Other "stream line too long" past kMaxLine bytes without a line end).
    std::expected<std::optional<std::string>, TransportErrorKind> read_line();

private:
    std::unique_ptr<ByteSource> source_;
    bool last_was_cr_ = false;
};

struct StreamAnswer {
    std::uint16_t status = 0;
    LineReader reader;
};

// The interface that callers hold as a shared handle; safe for use from several threads.
class Transport {
public:
    virtual ~Transport() = default;
    virtual std::expected<HttpAnswer, TransportErrorKind> send(const HttpRequest& request) = 0;
    virtual bool supports_streaming() const = 0;
    // A GET of `url` with the event-stream headers; the body is handed over unread.
    virtual std::expected<StreamAnswer, TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> bearer_token,
                std::chrono::milliseconds read_timeout) = 0;
};

// The limits of AgentTransport. `timeout` bounds resolving and connecting (with the TLS
// handshake), every stretch without progress in sending the head or the body and in each read
// of the body, and the time from the last byte sent until the whole answer head has arrived
// (header lines trickling in do not extend it). `whole_call` bounds a `send` from start to end.
struct TransportLimits {
    std::chrono::milliseconds timeout{30'000};
    std::chrono::milliseconds whole_call{1'800'000};
    std::size_t max_body = 67'108'864;
};

// The implementation over libcurl. TLS peer and host verification are always on, against the
// system's certificate store; `SSL_CERT_FILE` (read at each exchange) names another CA file,
// as OpenSSL's convention has it. A request that may change something on the server (POST,
// PUT, MKCALENDAR, PROPPATCH) is never sent twice: when a reused connection dies before any
// answer byte, it fails as Unreachable, since the server may have carried it out already.
class AgentTransport final : public Transport {
public:
    static std::shared_ptr<AgentTransport> create(std::chrono::milliseconds timeout);
    static std::shared_ptr<AgentTransport> create(TransportLimits limits);
    ~AgentTransport() override;

    std::expected<HttpAnswer, TransportErrorKind> send(const HttpRequest& request) override;
    bool supports_streaming() const override { return true; }
    std::expected<StreamAnswer, TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> bearer_token,
                std::chrono::milliseconds read_timeout) override;

    const TransportLimits& limits() const { return limits_; }

    struct Pool;

private:
    explicit AgentTransport(TransportLimits limits);
    TransportLimits limits_;
    std::unique_ptr<Pool> pool_;
};

// The origin of a URL: everything before the first "/", "?" or "#" after the first "://";
// none when there is no "://" or nothing follows it.
std::optional<std::string> origin(std::string_view url);

// The URL to follow for a "location" value from `current`: a path with one leading "/" on the
// current origin, or an absolute URL on the same origin (compared byte for byte); else none.
std::optional<std::string> redirect_target(std::string_view current, std::string_view location);

// Appends the percent-encoded bytes of `text` (A–Z a–z 0–9 - . _ ~ stay; others become %XX).
void percent_encode(std::string_view text, std::string& out);
std::string percent_encoded(std::string_view text);

// A URL template from the session with every "{name}" of `values` replaced by its value, in one
// pass over the template (a server's template costs time linear in its size); other braces stay
// as they are, and a value is put in as given (callers percent-encode it).
std::string
fill_template(std::string_view url_template,
              std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// name=value pairs, both percent-encoded, joined with "&".
std::string form_encode(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace ostrel_jmap::http
