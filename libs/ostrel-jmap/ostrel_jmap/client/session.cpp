#include "ostrel_jmap/client/session.hpp"

namespace ostrel_jmap::client {

using json::field;
using json::required;

const json::RecordLayout<SessionAccount>& json::Record<SessionAccount>::layout() {
    static const RecordLayout<SessionAccount> layout{
        "SessionAccount",
        {
            field("name", &SessionAccount::name),
            field("isPersonal", &SessionAccount::is_personal),
            field("isReadOnly", &SessionAccount::is_read_only),
            field("accountCapabilities", &SessionAccount::account_capabilities),
        }};
    return layout;
}

const json::RecordLayout<Session>& json::Record<Session>::layout() {
    static const RecordLayout<Session> layout{
        "Session",
        {
            field("username", &Session::username),
            field("apiUrl", &Session::api_url),
            field("uploadUrl", &Session::upload_url),
            field("downloadUrl", &Session::download_url),
            field("eventSourceUrl", &Session::event_source_url),
            field("accounts", &Session::accounts),
            field("primaryAccounts", &Session::primary_accounts),
            field("capabilities", &Session::capabilities),
            field("state", &Session::state),
        }};
    return layout;
}

const json::RecordLayout<RawResponse>& json::Record<RawResponse>::layout() {
    static const RecordLayout<RawResponse> layout{
        "RawResponse", {required("methodResponses", &RawResponse::method_responses)}};
    return layout;
}

const json::RecordLayout<upload::Blob>& json::Record<upload::Blob>::layout() {
    static const RecordLayout<upload::Blob> layout{
        "Blob", {required("blobId", &upload::Blob::blob_id), field("size", &upload::Blob::size)}};
    return layout;
}

json::Decoded<MethodResponse> json::Reader<MethodResponse>::read(const Input& in) {
    constexpr std::string_view expected = "a tuple of size 3";
    if (in.kind() != Kind::Array)
        return std::unexpected(in.invalid_type(expected));
    const std::size_t count = in.size();
    MethodResponse response;
    if (count < 1)
        return std::unexpected(in.error_at_end(length_error(0, expected)));
    auto name = Reader<std::string>::read(in.element(0));
    if (!name)
        return std::unexpected(std::move(name.error()));
    response.name = std::move(*name);
    if (count < 2)
        return std::unexpected(in.error_at_end(length_error(1, expected)));
    if (in.keeps_tree())
        response.parsed = in.element(1).keep();
    else
        response.arguments = in.element(1).to_value();
    if (count < 3)
        return std::unexpected(in.error_at_end(length_error(2, expected)));
    auto call_id = Reader<std::string>::read(in.element(2));
    if (!call_id)
        return std::unexpected(std::move(call_id.error()));
    response.call_id = std::move(*call_id);
    if (count > 3)
        return std::unexpected(
            in.element(3).error_here(length_error(count, "fewer elements in array")));
    return response;
}

} // namespace ostrel_jmap::client
