#include "ostrel_jmap/client/oidc_documents.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

namespace {

json::Decoded<std::optional<std::uint64_t>> read_lifetime(const json::Input& in) {
    auto seconds = json::Reader<std::optional<std::uint64_t>>::read(in);
    if (seconds && *seconds == 0u)
        seconds->reset();
    return seconds;
}

} // namespace

const json::RecordLayout<Metadata>& json::Record<Metadata>::layout() {
    static const RecordLayout<Metadata> layout{
        "Metadata",
        {
            required("issuer", &Metadata::issuer),
            required("authorization_endpoint", &Metadata::authorization_endpoint),
            required("token_endpoint", &Metadata::token_endpoint),
            field("revocation_endpoint", &Metadata::revocation_endpoint),
            field("end_session_endpoint", &Metadata::end_session_endpoint),
        }};
    return layout;
}

const json::RecordLayout<TokenResponse>& json::Record<TokenResponse>::layout() {
    static const RecordLayout<TokenResponse> layout{
        "TokenResponse",
        {
            required("access_token", &TokenResponse::access_token),
            field("expires_in", &TokenResponse::expires_in),
            field("refresh_token", &TokenResponse::refresh_token),
            field("refresh_expires_in", &TokenResponse::refresh_expires_in, read_lifetime),
            field("id_token", &TokenResponse::id_token),
        }};
    return layout;
}

const json::RecordLayout<TokenFailure>& json::Record<TokenFailure>::layout() {
    static const RecordLayout<TokenFailure> layout{"TokenFailure",
                                                   {required("error", &TokenFailure::error)}};
    return layout;
}

} // namespace ostrel_jmap::client
