#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <curl/curl.h>
#include <deque>
#include <fmt/format.h>
#include <html_view/fetch.hpp>
#include <html_view/thread_registry.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>
#include <vector>
#include <web_url/url.hpp>

namespace html_view::fetch {

namespace {

using Clock = std::chrono::steady_clock;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// An https URL with a host and without user name or password.
bool acceptable(std::string_view url) {
    auto parsed = web_url::parse(url);
    return parsed && parsed->scheme == "https" && parsed->host &&
           !parsed->host->serialize().empty() && parsed->username.empty() &&
           parsed->password.empty();
}

struct Body {
    std::string bytes;
    std::uint64_t limit = 0;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body->bytes.size() + n > body->limit) {
        body->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    body->bytes.append(data, n);
    return n;
}

FetchError error_of(CURLcode rc, const char* errbuf) {
    std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(rc);
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return {FetchError::Kind::Timeout, std::move(detail)};
    case CURLE_FILESIZE_EXCEEDED:
        return {FetchError::Kind::TooLarge, std::move(detail)};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return {FetchError::Kind::Tls, std::move(detail)};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {FetchError::Kind::NotHttps, std::move(detail)};
    default:
        return {FetchError::Kind::Network, std::move(detail)};
    }
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::expected<std::string, FetchError> https_get(std::string_view url, const FetchLimits& limits,
                                                 std::stop_token stop) {
    global_init();
    const auto deadline = Clock::now() + limits.timeout;
    std::string current(url);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return std::unexpected(FetchError{FetchError::Kind::Network, "curl_easy_init"});
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Accept: image/*"));
    for (int hop = 0;; ++hop) {
        if (stop.stop_requested())
            return std::unexpected(FetchError{FetchError::Kind::Cancelled, {}});
        if (!acceptable(current))
            return std::unexpected(FetchError{FetchError::Kind::NotHttps, current.substr(0, 200)});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::unexpected(FetchError{FetchError::Kind::Timeout, {}});

        CURL* e = easy.get();
        curl_easy_reset(e);
        char errbuf[CURL_ERROR_SIZE] = {};
        Body body;
        body.limit = limits.max_bytes;
        curl_easy_setopt(e, CURLOPT_URL, current.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Redirects are followed here, hop by hop, so every target is checked first.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && ca[0] != '\0')
            curl_easy_setopt(e, CURLOPT_CAINFO, ca);
        if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && dir[0] != '\0')
            curl_easy_setopt(e, CURLOPT_CAPATH, dir);
        curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "velkMail");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &stop);
        const CURLcode rc = curl_easy_perform(e);
        if (body.too_large)
            return std::unexpected(FetchError{FetchError::Kind::TooLarge, {}});
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            return std::unexpected(FetchError{FetchError::Kind::Cancelled, {}});
        if (rc != CURLE_OK)
            return std::unexpected(error_of(rc, errbuf));
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200)
            return std::move(body.bytes);
        if (!is_redirect(status))
            return std::unexpected(FetchError{FetchError::Kind::Status, std::to_string(status)});
        if (hop >= max_redirects)
            return std::unexpected(FetchError{FetchError::Kind::TooManyRedirects, {}});
        char* target = nullptr;
        curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target);
        if (target == nullptr)
            return std::unexpected(
                FetchError{FetchError::Kind::Status, fmt::format("{} without a target", status)});
        current = target;
    }
}

ImageLoader https_loader() {
    using Fn = std::function<std::expected<std::string, FetchError>(
        std::string_view, const FetchLimits&, std::stop_token)>;
    return std::make_shared<const Fn>(&https_get);
}

struct FetchPool::State {
    struct Queued {
        Job job;
        std::stop_token stop;
    };

    explicit State(std::size_t threads) : limit(threads) {}

    // Ends the pool for good: queued jobs go, running ones see the stop, idle threads leave.
    void close() {
        {
            std::lock_guard lock(mutex);
            closing = true;
            queue.clear();
            batch.request_stop();
        }
        wake.notify_all();
    }

    void run();

    const std::size_t limit;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Queued> queue;
    std::stop_source batch;
    std::size_t idle = 0;
    std::size_t running = 0;
    std::size_t threads = 0;
    bool closing = false;
};

namespace {

// Every pool and every pool thread of the process. Pool threads are never joined, so at exit
// the ones still running are stopped and waited for a little, before the libraries they call
// into are torn down.
using Registry = ThreadRegistry<FetchPool::State>;

// Never destroyed: threads that outlast the exit handler still count themselves out.
Registry& registry() {
    static auto* const r = new Registry;
    return *r;
}

// libcurl's progress callback sees a stop within about a second.
constexpr auto exit_grace = std::chrono::seconds(2);

void stop_at_exit() {
    registry().stop_all([](FetchPool::State& pool) { pool.close(); }, exit_grace);
}

// Exit handlers run in the reverse order of their registration, so this one, registered after
// libcurl and its TLS library set up theirs, runs before them.
void prepare_for_threads() {
    static std::once_flag once;
    std::call_once(once, [] {
        global_init();
        (void)registry();
        std::atexit(&stop_at_exit);
    });
}

} // namespace

void FetchPool::State::run() {
    (void)ostrel_core::thread_name::ensure_signal_stack();
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        wake.wait(lock, [this] { return closing || !queue.empty(); });
        --idle;
        if (closing)
            break;
        Queued next = std::move(queue.front());
        queue.pop_front();
        ++running;
        lock.unlock();
        try {
            next.job(next.stop);
        } catch (...) {
            // A job that throws has failed; the thread serves the next one.
        }
        // The job's captures go before the pool counts it done.
        next = {};
        lock.lock();
        --running;
    }
    --threads;
}

FetchPool::FetchPool(std::size_t threads)
    : state_(std::make_shared<State>(std::max<std::size_t>(threads, 1))) {
    prepare_for_threads();
    registry().add(state_);
}

FetchPool::~FetchPool() {
    registry().remove(state_.get());
    state_->close();
}

void FetchPool::submit(Job job) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.closing)
            return;
        s.queue.push_back({std::move(job), s.batch.get_token()});
        if (s.queue.size() > s.idle && s.threads < s.limit) {
            registry().count_in();
            try {
                std::thread([state = state_] {
                    state->run();
                    registry().count_out();
                }).detach();
                ++s.threads;
            } catch (const std::system_error&) {
                // No thread now: the job waits for a running one or for the next submit.
                registry().count_out();
            }
        }
    }
    s.wake.notify_one();
}

void FetchPool::cancel_all() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.queue.clear();
    s.batch.request_stop();
    s.batch = std::stop_source();
}

std::size_t FetchPool::busy() const {
    const State& s = *state_;
    std::lock_guard lock(s.mutex);
    return s.queue.size() + s.running;
}

} // namespace html_view::fetch
