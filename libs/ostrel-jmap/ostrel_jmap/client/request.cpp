#include "ostrel_jmap/client/request.hpp"

namespace ostrel_jmap::client {

Request::Request(std::initializer_list<std::string_view> capabilities) : using_(capabilities) {}

Request::Request(std::vector<std::string_view> capabilities) : using_(std::move(capabilities)) {}

std::string Request::add_call(std::string_view method, json::Value arguments) {
    std::string id = "c" + std::to_string(calls_.size());
    json::Value call = json::Value::array();
    call.push_back(std::string(method));
    call.push_back(std::move(arguments));
    call.push_back(id);
    calls_.push_back(std::move(call));
    return id;
}

json::Value Request::result_reference(std::string_view call_id, std::string_view method,
                                      std::string_view path) {
    json::Value ref = json::Value::object();
    ref["resultOf"] = std::string(call_id);
    ref["name"] = std::string(method);
    ref["path"] = std::string(path);
    return ref;
}

json::Value Request::to_json() const {
    json::Value capabilities = json::Value::array();
    for (const auto uri : using_) {
        capabilities.push_back(std::string(uri));
    }
    json::Value calls = json::Value::array();
    for (const auto& call : calls_) {
        calls.push_back(call);
    }
    json::Value out = json::Value::object();
    out["using"] = std::move(capabilities);
    out["methodCalls"] = std::move(calls);
    return out;
}

std::expected<std::string, std::string> Request::body() const {
    try {
        return to_json().dump(-1, ' ', false, json::Value::error_handler_t::strict);
    } catch (const json::Value::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

} // namespace ostrel_jmap::client
