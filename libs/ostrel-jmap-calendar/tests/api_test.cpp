#include "ostrel_jmap_calendar/api.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostrel_jmap_calendar::api;
using ostrel_jmap::client::ClientError;
using ostrel_jmap::client::MethodError;
using ostrel_jmap::client::MethodErrorKind;
using Kind = ApiError::Kind;

MethodError method(const char* type) {
    return MethodError::from_arguments(ostrel_jmap::client::json::Value{{"type", type}});
}

TEST(CalendarApiErrors, PassingFailuresAreOfflineRefusalsAreMethodErrors) {
    const std::pair<ClientError, Kind> cases[] = {
        {ClientError::Transport{ostrel_jmap::http::TransportErrorKind::other("x")}, Kind::Offline},
        {ClientError::Http{503}, Kind::Offline},
        {ClientError::Http{500}, Kind::Offline},
        {ClientError::Http{429}, Kind::Offline},
        {ClientError::Http{404}, Kind::Other},
        {ClientError::Http{400}, Kind::Other},
        {ClientError::Unauthorized{}, Kind::NeedsSignIn},
        {ClientError::NotSignedIn{}, Kind::NeedsSignIn},
        {ClientError::Method{method("cannotCalculateChanges")}, Kind::CannotCalculateChanges},
        {ClientError::Method{method("serverUnavailable")}, Kind::Offline},
        {ClientError::Method{method("serverPartialFail")}, Kind::Offline},
        {ClientError::Method{method("forbidden")}, Kind::Method},
        {ClientError::Method{
             MethodError::from_arguments(ostrel_jmap::client::json::Value::object())},
         Kind::Method},
        {ClientError::MissingResponse{}, Kind::Other},
        {ClientError::Malformed{"kaputt"}, Kind::Other},
    };
    for (const auto& [error, kind] : cases)
        EXPECT_EQ(ApiError::from_client_error(error).kind, kind)
            << ostrel_jmap::client::to_string(error);
    EXPECT_NE(ApiError::from_client_error(ClientError::Http{404}).text.find("404"),
              std::string::npos);
    EXPECT_NE(
        ApiError::from_client_error(ClientError::MissingResponse{}).text.find("MissingResponse"),
        std::string::npos);
    const auto forbidden = ApiError::from_client_error(ClientError::Method{method("forbidden")});
    EXPECT_EQ(forbidden.method, MethodErrorKind::Kind::Forbidden);
    EXPECT_NE(forbidden.text.find("Forbidden"), std::string::npos);
}

} // namespace
