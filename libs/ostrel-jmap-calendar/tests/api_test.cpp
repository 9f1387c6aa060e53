#include "ostrel_jmap_calendar/api.hpp"
#include "samples.hpp"
#include "support/fake_calendar_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/expected.hpp>

namespace {

using namespace ostrel_jmap_calendar::api;
using ostrel_jmap::client::ClientError;
using ostrel_jmap::client::MethodError;
using ostrel_jmap::client::MethodErrorKind;
using Kind = ApiError::Kind;
using ostrel_test::FakeCalendarServer;
using samples::json;
using ::testing::ElementsAre;

MethodError method(const char* type) {
    return MethodError::from_arguments(ostrel_jmap::client::json::Value{{"type", type}});
}

TEST(CalendarApiErrors, PassingFailuresAreOfflineRefusalsAreMethodErrors) {
    const std::pair<ClientError, Kind> cases[] = {
        {ClientError::Transport{ostrel_jmap::http::TransportErrorKind::other("x")}, Kind::Offline},
        {ClientError::Http{503}, Kind::Offline},
        {ClientError::Http{500}, Kind::Offline},
        {ClientError::Http{429}, Kind::Offline},
        {ClientError::Http{408}, Kind::Offline},
        {ClientError::Request{408, "limit"}, Kind::Offline},
        {ClientError::Request{503, "serverFail"}, Kind::Offline},
        {ClientError::Request{400, "notRequest"}, Kind::Other},
        {ClientError::Http{403}, Kind::Other},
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

// The server answers each following request with these method responses, as they stand.
struct Scripted {
    FakeCalendarServer server;
    std::shared_ptr<ostrel_jmap::client::Client> client = server.client();

    const ostrel_jmap::client::Client& answer(std::vector<const char*> responses) {
        for (const char* r : responses)
            server.scripted.push_back(json(r));
        return *client;
    }
};

TEST(CalendarApiDecoding, AbsentOrMistypedMembersTakeTheirDefaults) {
    for (const char* response :
         {R"([["Calendar/get", {"state": "1"}, "c0"]])",
          R"([["Calendar/get", {"list": {"id": "C1"}}, "c0"]])",
          R"([["Calendar/get", "list", "c0"]])", R"([["Calendar/get", [["list"]], "c0"]])"}) {
        Scripted s;
        EXPECT_THAT(get_calendars(s.answer({response}), "A"),
                    test_support::HoldsValue(::testing::IsEmpty()))
            << response;
    }
    const std::pair<const char*, std::optional<std::string>> queries[] = {
        {R"([["CalendarEvent/query", {"ids": []}, "c0"]])", std::nullopt},
        {R"([["CalendarEvent/query", {"ids": [7, "E1"]}, "c0"]])", std::nullopt},
        {R"([["CalendarEvent/query", {"ids": "E1"}, "c0"]])", std::nullopt},
        {R"([["CalendarEvent/query", {"ids": ["E1", "E2"]}, "c0"]])", "E1"},
    };
    for (const auto& [response, id] : queries) {
        Scripted s;
        EXPECT_THAT(query_events(s.answer({response}), "A", "uid-1"), test_support::HoldsValue(id))
            << response;
    }
    Scripted s;
    EXPECT_THAT(get_events(s.answer({R"([["CalendarEvent/get", {"list": []}, "c0"]])"}), "A", "E1"),
                test_support::HoldsValue(std::optional<Json>{}));
}

TEST(CalendarApiDecoding, EventChangesReadsOnlyWellTypedMembers) {
    Scripted s;
    const auto changes =
        event_changes(s.answer({R"([["CalendarEvent/changes", {"hasMoreChanges": "true",
                        "destroyed": ["E7", 3, "E8"], "created": ["X"], "updated": ["Y"]}, "c0"],
                      ["CalendarEvent/get", {"list": [{"id": "E1"}, {"id": "E2"}]}, "c1"],
                      ["CalendarEvent/get", {"list": [{"id": "E3"}]}, "c2"]])"}),
                      "A", "s5");
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes, (EventChanges{"s5",
                                      {json(R"({"id": "E1"})"), json(R"({"id": "E2"})"),
                                       json(R"({"id": "E3"})")},
                                      {"E7", "E8"},
                                      false}));
    // Taken by call id, not by position; an absent list adds nothing.
    const auto more =
        event_changes(s.answer({R"([["CalendarEvent/get", {"list": [{"id": "U"}]}, "c2"],
                      ["CalendarEvent/get", {"state": "9"}, "c1"],
                      ["CalendarEvent/changes", {"newState": "s6", "hasMoreChanges": true}, "c0"]])"}),
                      "A", "s5");
    ASSERT_TRUE(more);
    EXPECT_EQ(*more, (EventChanges{"s6", {json(R"({"id": "U"})")}, {}, true}));
}

TEST(CalendarApiDecoding, SetResults) {
    using MK = MethodErrorKind::Kind;
    struct Case {
        const char* arguments;
        std::optional<MK> refused; // none: accepted
        const char* text = "";
    };
    const Case cases[] = {
        {R"({"notCreated": {}, "notUpdated": null, "created": {"k": {"id": "E4"}}})", {}},
        {R"({"notUpdated": {"E1": {"type": "forbidden", "description": "nur lesen"},
                            "E2": {"type": "overQuota"}}})",
         MK::Forbidden, "nur lesen"},
        {R"({"notCreated": [], "notDestroyed": {"E1": {"type": "notFound"}}})", MK::NotFound},
        {R"({"notDestroyed": {"E1": 5}})", MK::Other},
        {R"({"notCreated": {"new": {"type": "invalidProperties"}},
             "notUpdated": {"E1": {"type": "forbidden"}}})",
         MK::InvalidProperties},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Scripted s;
        const std::string response =
            std::string(R"([["CalendarEvent/set", )") + c.arguments + R"(, "c0"]])";
        const auto result =
            update_event(s.answer({response.c_str()}), "A", "E1", json(R"({"title": "x"})"), false);
        if (!c.refused) {
            EXPECT_TRUE(result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::Method);
        EXPECT_EQ(result.error().method, c.refused);
        EXPECT_NE(result.error().text.find(c.text), std::string::npos) << result.error().text;
    }
    // A SetError that is not an object is still a refusal, of no known type.
    Scripted s;
    const auto odd = destroy_event(
        s.answer({R"([["CalendarEvent/set", {"notDestroyed": {"E1": "kaputt"}}, "c0"]])"}), "A",
        "E1", true);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().kind, Kind::Method);
    EXPECT_EQ(odd.error().method, MK::Other);
}

TEST(CalendarApiDecoding, ACreateNeedsTheIdOfItsFirstEntry) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"created": {"new": {}}})", std::nullopt},
        {R"({"created": {"new": {"id": 12}}})", std::nullopt},
        {R"({"created": {}})", std::nullopt},
        {R"({"updated": {"E1": null}})", std::nullopt},
        {R"({"created": {"anders": {"id": "E9"}, "new": {"id": "E10"}}})", "E9"},
    };
    for (const auto& [arguments, id] : cases) {
        SCOPED_TRACE(arguments);
        Scripted s;
        const std::string response =
            std::string(R"([["CalendarEvent/set", )") + arguments + R"(, "c0"]])";
        const auto created =
            create_event(s.answer({response.c_str()}), "A", json(R"({"title": "x"})"), false);
        if (id)
            EXPECT_THAT(created, test_support::HoldsValue(*id));
        else
            EXPECT_EQ(created.error(), (ApiError{Kind::Other, "CalendarEvent/set ohne Id", {}}));
    }
}

TEST(CalendarApiDecoding, TheFirstFailingResponseEndsTheOperation) {
    Scripted s;
    const auto principals =
        query_principals(s.answer({R"([["Principal/query", {"ids": ["P2"], "total": 1}, "c0"],
                      ["error", {"type": "forbidden"}, "c1"]])"}),
                         "A");
    ASSERT_FALSE(principals);
    EXPECT_EQ(principals.error().method, MethodErrorKind::Kind::Forbidden);
    const auto changes = event_changes(
        s.answer({R"([["error", {"type": "cannotCalculateChanges", "description": "zu alt"}, "c0"],
                      ["error", {"type": "forbidden"}, "c1"]])"}),
        "A", "s1");
    EXPECT_EQ(changes.error(), (ApiError{Kind::CannotCalculateChanges, {}, {}}));
    const auto missing =
        get_calendars(s.answer({R"([["Calendar/get", {"list": []}, "c7"]])"}), "A");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::Other);
    EXPECT_NE(missing.error().text.find("MissingResponse"), std::string::npos);
    // Of two answers with one call id the first counts.
    EXPECT_THAT(get_calendars(s.answer({R"([["Calendar/get", {"list": [{"id": "C1"}]}, "c0"],
                                           ["Calendar/get", {"list": []}, "c0"]])"}),
                              "A"),
                test_support::HoldsValue(ElementsAre(json(R"({"id": "C1"})"))));
    EXPECT_EQ(identity(s.answer({})).address, "anna@example.org");
    s.server.username = "";
    EXPECT_EQ(identity(*s.server.client()).address, "");
}

} // namespace
