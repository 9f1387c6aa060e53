#include "ostrel_jmap/client/auth.hpp"

#include <ostrel_core/check.hpp>

namespace ostrel_jmap::client {

std::string to_string(const AuthError& e) {
    using K = AuthError::Kind;
    switch (e.kind) {
    case K::Transport:
        return "Transport(" + http::to_string(e.transport) + ")";
    case K::Rejected:
        return "Rejected { code: \"" + e.text + "\" }";
    case K::Malformed:
        return "Malformed";
    case K::SignInRequired:
        return "SignInRequired";
    case K::StateMismatch:
        return "StateMismatch";
    case K::IdToken:
        return "IdToken(\"" + e.text + "\")";
    case K::Loopback:
        return "Loopback";
    case K::Cancelled:
        return "Cancelled";
    case K::TimedOut:
        return "TimedOut";
    case K::Vault:
        return "Vault";
    }
    ostrel_core::check::unreachable("an AuthError kind without a name");
}

} // namespace ostrel_jmap::client
