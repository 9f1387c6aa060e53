// The HTTP transport over libcurl.
//
// Each exchange drives its own curl multi handle in a loop, so the limits are ours and exact:
// connecting (with the TLS handshake) is bounded by curl's connect time-out, every stretch
// without progress (no byte sent or received) by the transport's duration, a `send` as a whole
// by the whole-call limit. Idle handle pairs are kept in a pool: a multi handle owns its
// connection cache, so connections are reused between requests to the same origin.
#include <algorithm>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <ostrel_core/check.hpp>
#include <ostrel_jmap/http.hpp>

namespace ostrel_jmap::http {

std::string to_string(const TransportErrorKind& e) {
    switch (e.kind) {
    case TransportErrorKind::Kind::Unreachable:
        return "Unreachable";
    case TransportErrorKind::Kind::Timeout:
        return "Timeout";
    case TransportErrorKind::Kind::Tls:
        return "Tls(\"" + e.message + "\")";
    case TransportErrorKind::Kind::Other:
        return "Other(\"" + e.message + "\")";
    }
    ostrel_core::check::unreachable("a TransportErrorKind without a name");
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = Method::Get;
    return r;
}

HttpRequest HttpRequest::post(std::string url, std::string_view content_type, std::string body) {
    HttpRequest r;
    r.url = std::move(url);
    r.body = std::move(body);
    r.content_type = content_type;
    r.method = Method::Post;
    return r;
}

HttpRequest HttpRequest::with_bearer(std::string token) const& {
    HttpRequest r = *this;
    r.bearer_token = std::move(token);
    return r;
}

HttpRequest HttpRequest::with_bearer(std::string token) && {
    bearer_token = std::move(token);
    return std::move(*this);
}

namespace {

using Clock = std::chrono::steady_clock;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_https(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kScheme[i]) {
            return false;
        }
    }
    return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// A token or content type is written into a header line: a CR, LF or other control byte in it
// (a token comes from the identity provider) would add header lines of its own.
bool header_safe(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 32 && u != '\t') || u == 127;
    });
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

TransportErrorKind map_curl_error(CURLcode rc, const char* errbuf) {
    std::string message =
        (errbuf != nullptr && errbuf[0] != '\0') ? std::string(errbuf) : curl_easy_strerror(rc);
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return TransportErrorKind::timeout();
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND: // a reused connection died under a request not sent again
        return TransportErrorKind::unreachable();
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return TransportErrorKind::tls(std::move(message));
    default:
        return TransportErrorKind::other(std::move(message));
    }
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append_header(Slist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next != nullptr) {
        (void)list.release();
        list.reset(next);
    }
}

// One easy handle inside its own multi handle.
struct HandlePair {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    HandlePair() : multi(curl_multi_init()), easy(curl_easy_init()) {}
    HandlePair(const HandlePair&) = delete;
    HandlePair& operator=(const HandlePair&) = delete;
    ~HandlePair() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
    bool ok() const { return multi != nullptr && easy != nullptr; }
};

// The state of one exchange, shared with curl's callbacks.
struct Exchange {
    std::unique_ptr<HandlePair> handles;
    Slist headers;
    std::string body;        // send: the answer body; stream: bytes not yet handed out
    std::string_view upload; // the request body, handed to curl from `upload_at` on
    std::size_t upload_at = 0;
    bool upload_rewinds = false; // whether curl may send the body again from its start
    std::size_t max_body = 0;    // 0: no limit (streams)
    bool too_large = false;
    std::optional<std::string> location;
    bool location_seen = false;
    std::vector<std::pair<std::string, std::string>> answer_headers;
    bool head_done = false;
    bool added = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    char errbuf[CURL_ERROR_SIZE] = {};

    Clock::time_point start;
    Clock::time_point last_activity;
    // The last progress of ours (connecting, sending): the answer head must be complete within
    // `head_idle` of it, however the server spreads the head's lines over time.
    Clock::time_point last_own_activity;
    std::chrono::milliseconds head_idle{0}; // until the answer head is complete
    std::chrono::milliseconds body_idle{0}; // afterwards
    std::optional<std::chrono::milliseconds> whole_call;
    struct Progress {
        curl_off_t up = 0, down = 0, connect = 0, appconnect = 0;
        long header_bytes = 0;
        friend bool operator==(const Progress&, const Progress&) = default;
    } progress;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() { detach(); }

    void detach() {
        if (added && handles) {
            curl_multi_remove_handle(handles->multi, handles->easy);
            added = false;
        }
    }

    std::uint16_t status() const {
        long code = 0;
        curl_easy_getinfo(handles->easy, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<std::uint16_t>(code);
    }

    void note_progress(Clock::time_point now) {
        Progress p;
        CURL* e = handles->easy;
        curl_easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &p.up);
        curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &p.down);
        curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &p.connect);
        curl_easy_getinfo(e, CURLINFO_APPCONNECT_TIME_T, &p.appconnect);
        curl_easy_getinfo(e, CURLINFO_HEADER_SIZE, &p.header_bytes);
        if (p.up != progress.up || p.connect != progress.connect ||
            p.appconnect != progress.appconnect)
            last_own_activity = now;
        if (!(p == progress)) {
            progress = p;
            last_activity = now;
        }
    }

    // Runs curl until `enough()` holds, the transfer ends, or a limit fires.
    template <class Enough> std::optional<TransportErrorKind> pump(Enough enough) {
        for (;;) {
            int running = 0;
            const CURLMcode mc = curl_multi_perform(handles->multi, &running);
            if (mc != CURLM_OK) {
                return TransportErrorKind::other(curl_multi_strerror(mc));
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(handles->multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (done || enough()) {
                return std::nullopt;
            }
            const auto now = Clock::now();
            note_progress(now);
            const auto idle = head_done ? body_idle : head_idle;
            const auto since = head_done ? last_activity : last_own_activity;
            auto wait = idle - std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
            if (whole_call) {
                wait = std::min(
                    wait, *whole_call -
                              std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
            }
            if (wait <= std::chrono::milliseconds::zero()) {
                return TransportErrorKind::timeout();
            }
            wait = std::min(wait, std::chrono::milliseconds(1000));
            curl_multi_poll(handles->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim one): only the final answer's headers count.
        ex->location.reset();
        ex->location_seen = false;
        ex->answer_headers.clear();
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        if (ex->status() >= 200) {
            ex->head_done = true;
        }
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return n;
    }
    ex->answer_headers.emplace_back(std::string(line.substr(0, colon)),
                                    std::string(trim_ows(line.substr(colon + 1))));
    if (ascii_iequals(line.substr(0, colon), "location") && !ex->location_seen) {
        ex->location_seen = true;
        const auto value = trim_ows(line.substr(colon + 1));
        const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 32 && u <= 126) || u == '\t';
        });
        if (visible) {
            ex->location = std::string(value);
        }
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (ex->max_body != 0 && ex->body.size() + n > ex->max_body) {
        ex->too_large = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    ex->body.append(data, n);
    return n;
}

std::size_t on_upload(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const auto piece = ex->upload.substr(ex->upload_at, size * count);
    std::copy(piece.begin(), piece.end(), data);
    ex->upload_at += piece.size();
    return piece.size();
}

// curl rewinds a body it has sent to send the request again: when a reused connection died
// before any answer byte, or a stream was refused. The server may already have carried out
// such a request, so only requests that merely read may go out twice.
int on_upload_seek(void* user, curl_off_t offset, int origin) {
    auto* ex = static_cast<Exchange*>(user);
    if (!ex->upload_rewinds || origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > ex->upload.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    ex->upload_at = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// The options every exchange shares; the caller adds method, body and headers.
void configure(Exchange& ex, const std::string& url, const TransportLimits& limits) {
    CURL* e = ex.handles->easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && ca[0] != '\0') {
        curl_easy_setopt(e, CURLOPT_CAINFO, ca);
    }
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && dir[0] != '\0') {
        curl_easy_setopt(e, CURLOPT_CAPATH, dir);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "velkMail ostrel-jmap");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, ex.errbuf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &ex);
}

std::optional<TransportErrorKind> start(Exchange& ex) {
    ex.start = ex.last_activity = ex.last_own_activity = Clock::now();
    const CURLMcode mc = curl_multi_add_handle(ex.handles->multi, ex.handles->easy);
    if (mc != CURLM_OK) {
        return TransportErrorKind::other(curl_multi_strerror(mc));
    }
    ex.added = true;
    return std::nullopt;
}

} // namespace

struct AgentTransport::Pool {
    static constexpr std::size_t kKeep = 8;
    std::mutex mutex;
    std::vector<std::unique_ptr<HandlePair>> idle;

    std::unique_ptr<HandlePair> take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto h = std::move(idle.back());
                idle.pop_back();
                return h;
            }
        }
        return std::make_unique<HandlePair>();
    }

    void give_back(std::unique_ptr<HandlePair> h) {
        std::lock_guard lock(mutex);
        if (idle.size() < kKeep) {
            idle.push_back(std::move(h));
        }
    }
};

AgentTransport::AgentTransport(TransportLimits limits)
    : limits_(limits), pool_(std::make_unique<Pool>()) {
    global_init();
}

AgentTransport::~AgentTransport() = default;

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (ascii_iequals(n, name)) {
            return std::string_view(v);
        }
    }
    return std::nullopt;
}

std::shared_ptr<AgentTransport> AgentTransport::create(std::chrono::milliseconds timeout) {
    TransportLimits limits;
    limits.timeout = timeout;
    return create(limits);
}

std::shared_ptr<AgentTransport> AgentTransport::create(TransportLimits limits) {
    return std::shared_ptr<AgentTransport>(new AgentTransport(limits));
}

std::expected<HttpAnswer, TransportErrorKind> AgentTransport::send(const HttpRequest& request) {
    if (!is_https(request.url)) {
        return std::unexpected(
            TransportErrorKind::other("configured for https only: " + request.url));
    }
    const bool dav = request.method == Method::Propfind || request.method == Method::Report ||
                     request.method == Method::Mkcalendar || request.method == Method::Proppatch;
    const bool with_body = request.method == Method::Post || request.method == Method::Put || dav;
    if ((request.bearer_token && !header_safe(*request.bearer_token)) ||
        (with_body && request.content_type && !header_safe(*request.content_type))) {
        return std::unexpected(TransportErrorKind::other("control character in a header value"));
    }
    bool own_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !header_safe(name) || name.find(':') != std::string::npos ||
            !header_safe(value)) {
            return std::unexpected(
                TransportErrorKind::other("control character in a header value"));
        }
        own_content_type = own_content_type || ascii_iequals(name, "content-type");
    }
    Exchange ex;
    ex.handles = pool_->take();
    if (!ex.handles->ok()) {
        return std::unexpected(TransportErrorKind::other("HTTP client could not be created"));
    }
    configure(ex, request.url, limits_);
    ex.max_body = limits_.max_body;
    ex.head_idle = ex.body_idle = limits_.timeout;
    ex.whole_call = limits_.whole_call;

    CURL* e = ex.handles->easy;
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body));
    if (request.bearer_token) {
        append_header(ex.headers, "Authorization: Bearer " + *request.bearer_token);
    }
    if (with_body) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // Read from a callback rather than given as POSTFIELDS, which curl would resend.
        ex.upload = request.body;
        ex.upload_rewinds = request.method == Method::Propfind || request.method == Method::Report;
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &on_upload);
        curl_easy_setopt(e, CURLOPT_READDATA, &ex);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &on_upload_seek);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, &ex);
        // curl would add a form content type of its own.
        if (request.content_type) {
            append_header(ex.headers, "Content-Type: " + std::string(*request.content_type));
        } else if (!own_content_type) {
            append_header(ex.headers, "Content-Type:");
        }
        static constexpr std::pair<Method, const char*> kCustom[] = {
            {Method::Put, "PUT"},
            {Method::Propfind, "PROPFIND"},
            {Method::Report, "REPORT"},
            {Method::Mkcalendar, "MKCALENDAR"},
            {Method::Proppatch, "PROPPATCH"}};
        for (const auto& [method, name] : kCustom) {
            if (request.method == method) {
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, name);
            }
        }
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (request.method == Method::Delete) {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
        }
    }
    for (const auto& [name, value] : request.headers) {
        append_header(ex.headers, name + ": " + value);
    }
    if (!request.headers.empty()) {
        // No "Expect: 100-continue" pause before a body for servers that never answer it.
        append_header(ex.headers, "Expect:");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, ex.headers.get());

    if (auto failed = start(ex)) {
        return std::unexpected(std::move(*failed));
    }
    if (auto failed = ex.pump([] { return false; })) {
        return std::unexpected(std::move(*failed)); // the handles are dropped, not reused
    }
    if (ex.too_large || ex.result == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(TransportErrorKind::other(
            "answer body larger than " + std::to_string(limits_.max_body) + " bytes"));
    }
    if (ex.result != CURLE_OK) {
        return std::unexpected(map_curl_error(ex.result, ex.errbuf));
    }
    HttpAnswer answer;
    answer.status = ex.status();
    answer.location = std::move(ex.location);
    answer.body = std::move(ex.body);
    answer.headers = std::move(ex.answer_headers);
    ex.detach();
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    pool_->give_back(std::move(ex.handles));
    return answer;
}

namespace {

// The body of an event stream, read as the line reader asks for it.
class CurlStreamSource final : public ByteSource {
public:
    static constexpr std::size_t kBuffer = 8192;

    explicit CurlStreamSource(std::unique_ptr<Exchange> ex) : ex_(std::move(ex)) {}

    std::expected<std::string_view, TransportErrorKind> fill() override {
        if (ex_->body.empty()) {
            if (failure_) {
                return std::unexpected(*failure_);
            }
            if (!ex_->done) {
                if (auto failed = ex_->pump([this] { return !ex_->body.empty(); })) {
                    failure_ = std::move(*failed);
                    ex_->detach();
                    return std::unexpected(*failure_);
                }
            }
            if (ex_->body.empty()) {
                if (ex_->done && ex_->result != CURLE_OK) {
                    failure_ = map_curl_error(ex_->result, ex_->errbuf);
                    return std::unexpected(*failure_);
                }
                return std::string_view{};
            }
        }
        return std::string_view(ex_->body).substr(0, kBuffer);
    }

    void consume(std::size_t n) override { ex_->body.erase(0, std::min(n, ex_->body.size())); }

private:
    std::unique_ptr<Exchange> ex_;
    std::optional<TransportErrorKind> failure_;
};

} // namespace

std::expected<StreamAnswer, TransportErrorKind>
AgentTransport::open_stream(std::string_view url, std::optional<std::string_view> bearer_token,
                            std::chrono::milliseconds read_timeout) {
    const std::string target(url);
    if (!is_https(target)) {
        return std::unexpected(TransportErrorKind::other("configured for https only: " + target));
    }
    if (bearer_token && !header_safe(*bearer_token)) {
        return std::unexpected(TransportErrorKind::other("control character in a header value"));
    }
    auto ex = std::make_unique<Exchange>();
    ex->handles = std::make_unique<HandlePair>(); // a stream keeps its connection to itself
    if (!ex->handles->ok()) {
        return std::unexpected(TransportErrorKind::other("HTTP client could not be created"));
    }
    configure(*ex, target, limits_);
    ex->head_idle = limits_.timeout;
    ex->body_idle = read_timeout;
    append_header(ex->headers, "Accept: text/event-stream");
    append_header(ex->headers, "Accept-Encoding: identity");
    append_header(ex->headers, "Cache-Control: no-cache");
    if (bearer_token) {
        append_header(ex->headers, "Authorization: Bearer " + std::string(*bearer_token));
    }
    CURL* e = ex->handles->easy;
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, ex->headers.get());

    if (auto failed = start(*ex)) {
        return std::unexpected(std::move(*failed));
    }
    Exchange& state = *ex;
    if (auto failed = state.pump([&state] { return state.head_done; })) {
        return std::unexpected(std::move(*failed));
    }
    if (!state.head_done && state.result != CURLE_OK) {
        return std::unexpected(map_curl_error(state.result, state.errbuf));
    }
    const std::uint16_t status = state.status();
    return StreamAnswer{status, LineReader(std::make_unique<CurlStreamSource>(std::move(ex)))};
}

} // namespace ostrel_jmap::http
