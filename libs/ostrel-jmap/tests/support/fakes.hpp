// Test support: a scripted transport and a counting token source for the client's tests.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <string>
#include <vector>

namespace ostrel_test {

namespace http = ostrel_jmap::http;

// Answers each request with the next scripted result (or a handler's), recording the requests.
class ScriptedTransport final : public http::Transport {
public:
    using Result = std::expected<http::HttpAnswer, http::TransportErrorKind>;
    using Handler = std::function<Result(const http::HttpRequest&)>;

    void push(std::uint16_t status, std::string body = {},
              std::optional<std::string> location = std::nullopt) {
        script_.push_back(http::HttpAnswer{std::move(body), std::move(location), status});
    }
    void push_failure(http::TransportErrorKind e) { script_.push_back(std::unexpected(e)); }
    void set_handler(Handler h) { handler_ = std::move(h); }

    Result send(const http::HttpRequest& request) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(request);
        if (handler_) {
            return handler_(request);
        }
        if (script_.empty()) {
            return std::unexpected(http::TransportErrorKind::other("script exhausted"));
        }
        Result r = std::move(script_.front());
        script_.pop_front();
        return r;
    }
    bool supports_streaming() const override { return false; }
    std::expected<http::StreamAnswer, http::TransportErrorKind>
    open_stream(std::string_view, std::optional<std::string_view>,
                std::chrono::milliseconds) override {
        return std::unexpected(http::TransportErrorKind::other("no streams here"));
    }

    std::vector<http::HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Result> script_;
    Handler handler_;
    std::vector<http::HttpRequest> sent_;
};

// Hands out "token-1", "token-2" … (a new one after each invalidate), or scripted failures.
class CountingTokens final : public ostrel_jmap::client::TokenSource {
public:
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        std::lock_guard lock(mutex_);
        ++calls;
        if (!failures.empty()) {
            auto e = failures.front();
            failures.pop_front();
            if (e) {
                return std::unexpected(*e);
            }
        }
        return "token-" + std::to_string(generation);
    }
    void invalidate() override {
        std::lock_guard lock(mutex_);
        ++invalidations;
        ++generation;
    }

    // One entry per access_token call from now on: a failure, or none to succeed.
    std::deque<std::optional<ostrel_jmap::client::AuthError>> failures;
    int calls = 0;
    int invalidations = 0;
    int generation = 1;

private:
    std::mutex mutex_;
};

} // namespace ostrel_test
