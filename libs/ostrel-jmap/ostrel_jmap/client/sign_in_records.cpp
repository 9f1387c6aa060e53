#include "ostrel_jmap/client/sign_in_records.hpp"

#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace ostrel_jmap::client {

using json::field;
using json::required;

namespace {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    out += '"';
}

} // namespace

std::string SavedSignIn::to_json_text() const {
    const std::pair<std::string_view, const std::string*> members[] = {
        {"issuer", &issuer}, {"client_id", &client_id},         {"session_url", &session_url},
        {"email", &email},   {"refresh_token", &refresh_token},
    };
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1)
            out += ',';
        append_json_string(out, key);
        out += ':';
        append_json_string(out, *value);
    }
    out += '}';
    return out;
}

SavedSignIn SavedSignIn::with_refresh_token(std::string token) const {
    SavedSignIn copy = *this;
    copy.refresh_token = std::move(token);
    return copy;
}

bool StateChange::touches_mail() const {
    static const std::string mail_types[] = {"Email", "Thread", "Mailbox", "EmailDelivery"};
    for (const auto& [account, types] : changed)
        for (const auto& type : mail_types)
            if (types.contains(type))
                return true;
    return false;
}

const json::RecordLayout<SavedSignIn>& json::Record<SavedSignIn>::layout() {
    static const RecordLayout<SavedSignIn> layout{
        "SavedSignIn",
        {
            required("issuer", &SavedSignIn::issuer),
            required("client_id", &SavedSignIn::client_id),
            required("session_url", &SavedSignIn::session_url),
            required("email", &SavedSignIn::email),
            required("refresh_token", &SavedSignIn::refresh_token),
        }};
    return layout;
}

const json::RecordLayout<StateChange>& json::Record<StateChange>::layout() {
    static const RecordLayout<StateChange> layout{"StateChange",
                                                  {required("changed", &StateChange::changed)}};
    return layout;
}

} // namespace ostrel_jmap::client
