#pragma once
// A JMAP API request: the capabilities it uses and its method calls, with call ids "c0", "c1" …
// and result references to earlier calls of the same request.
#include "ostrel_jmap/client/json.hpp"

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::client {

class Request {
public:
    // `capabilities` are fixed texts of the caller that live as long as the program.
    Request(std::initializer_list<std::string_view> capabilities);
    explicit Request(std::vector<std::string_view> capabilities);

    // Appends a call; the arguments are placed unchanged. Returns the call's id.
    std::string add_call(std::string_view method, json::Value arguments);

    // {"resultOf": call_id, "name": method, "path": path}, members in that order; the value of
    // an argument named "#" followed by the argument's name.
    static json::Value result_reference(std::string_view call_id, std::string_view method,
                                        std::string_view path);

    // {"using": [...], "methodCalls": [...]}.
    json::Value to_json() const;

    // The body text: compact JSON, members in insertion order, non-ASCII as UTF-8. Fails with
    // the JSON writer's message (for instance on a string that is not UTF-8).
    std::expected<std::string, std::string> body() const;

    const std::vector<std::string_view>& capabilities() const { return using_; }
    const std::vector<json::Value>& method_calls() const { return calls_; }

private:
    std::vector<std::string_view> using_;
    std::vector<json::Value> calls_;
};

} // namespace ostrel_jmap::client
