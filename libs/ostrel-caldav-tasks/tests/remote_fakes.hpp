// Scripted peers of the CalDAV client: a transport that answers from a script and records what
// was sent, and a token source that counts.
#pragma once

#include "ostrel_caldav_tasks/remote.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace remote_fakes {

using namespace ostrel_caldav_tasks::remote;

struct Sent {
    HttpRequest request; // path is the full URL
    std::string token;
};

// Takes its answer from the handler if one is set, otherwise from the front of the script. A
// handler leaves the script untouched.
class ScriptedTransport final : public HttpTransport {
public:
    using Answer = std::expected<HttpReply, std::string>;
    using Handler = std::function<Answer(const HttpRequest&)>;

    void push(std::uint16_t status, std::string body = {},
              std::optional<std::string> etag = std::nullopt) {
        script.push_back(HttpReply{status, std::move(etag), std::move(body)});
    }
    void push_failure(std::string text) { script.push_back(std::unexpected(std::move(text))); }

    Answer send(const HttpRequest& request, std::string_view token) override {
        std::lock_guard l(lock);
        // Recorded before an answer is chosen, so failed requests count too. The token is copied
        // because the view need not outlive the call.
        sent.push_back({request, std::string(token)});
        // The handler runs under the lock, which is not recursive, so it must not call send on
        // this transport.
        if (handler)
            return handler(request);
        // An unplanned request becomes an error; front() on an empty deque would be undefined.
        if (script.empty())
            return std::unexpected(std::string("script exhausted"));
        Answer a = std::move(script.front());
        script.pop_front();
        return a;
    }

    std::mutex lock;
    std::deque<Answer> script;
    Handler handler;
    std::vector<Sent> sent;
};

class CountingTokens final : public TokenSource {
public:
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        std::lock_guard l(lock);
        // Counted before the failure check, so refused calls are included.
        ++calls;
        if (fail)
            return std::unexpected(*fail);
        return "token-" + std::to_string(generation);
    }
    // Makes the next token a different one: "token-1" is followed by "token-2".
    void invalidate() override {
        std::lock_guard l(lock);
        ++invalidations;
        ++generation;
    }
    std::mutex lock;
    int calls = 0;
    int invalidations = 0;
    int generation = 1;
    std::optional<ostrel_jmap::client::AuthError> fail;
};

// Binds only the prefix d and inserts the text unescaped, so entities are up to the caller.
inline std::string multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">" + responses +
           "</d:multistatus>";
}

inline std::string response(const std::string& href, const std::string& props) {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

} // namespace remote_fakes
