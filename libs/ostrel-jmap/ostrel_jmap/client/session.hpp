#pragma once
// The documents the client reads straight from an HTTP answer body: the session resource, the
// envelope of a method-call answer and the answer to a blob upload.
#include "ostrel_jmap/client/json.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrel_jmap::client {

struct SessionAccount {
    std::string name;
    bool is_personal = false;
    bool is_read_only = false;
    // Capability URI to its object, kept as sent.
    std::map<std::string, json::Value> account_capabilities;

    bool operator==(const SessionAccount&) const = default;
};

struct Session {
    std::string username;
    std::string api_url;
    std::string upload_url;       // template with {accountId}
    std::string download_url;     // template with {accountId}, {blobId}, {type}, {name}
    std::string event_source_url; // template with {types}, {closeafter}, {ping}
    std::map<std::string, SessionAccount> accounts;
    std::map<std::string, std::string> primary_accounts; // capability URI to account id
    std::map<std::string, json::Value> capabilities;
    std::string state;

    bool operator==(const Session&) const = default;
};

// One answer of the envelope: name ("Mailbox/get", "error" ...), arguments, call id.
struct MethodResponse {
    std::string name;
    json::Value arguments;
    std::string call_id;
    // Set when the envelope was read by `parse_response`: the arguments left in the answer's
    // parsed text (then `arguments` is null), which the typed decoders read from there without
    // a copy into `arguments`. `value()` gives them either way.
    json::Parsed parsed{};

    json::Value value() const { return parsed ? parsed.to_value() : arguments; }
    // The arguments compare as values, wherever they are held.
    friend bool operator==(const MethodResponse& a, const MethodResponse& b) {
        return a.name == b.name && a.call_id == b.call_id && a.value() == b.value();
    }
};

struct RawResponse {
    std::vector<MethodResponse> method_responses; // in the server's order

    bool operator==(const RawResponse&) const = default;
};

namespace upload {

// The answer to a blob upload.
struct Blob {
    std::string blob_id;
    std::uint64_t size = 0;

    bool operator==(const Blob&) const = default;
};

} // namespace upload

template <> struct json::Record<SessionAccount> {
    static const RecordLayout<SessionAccount>& layout();
};
template <> struct json::Record<Session> { static const RecordLayout<Session>& layout(); };
template <> struct json::Record<RawResponse> { static const RecordLayout<RawResponse>& layout(); };
template <> struct json::Record<upload::Blob> {
    static const RecordLayout<upload::Blob>& layout();
};

// A method response is a JSON array of exactly three elements.
template <> struct json::Reader<MethodResponse> {
    static Decoded<MethodResponse> read(const Input& in);
};

} // namespace ostrel_jmap::client
