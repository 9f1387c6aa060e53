#include <gtest/gtest.h>
#include <ostrel_jmap/client/sign_in_records.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_text;

const SavedSignIn sample{"https://id.example.org/realms/a", "velk-desktop",
                         "https://jmap.example.org/.well-known/jmap", "max@example.org", "rt-1"};

TEST(SignInRecords, WrittenCompactInKeyOrder) {
    EXPECT_EQ(sample.to_json_text(),
              R"({"issuer":"https://id.example.org/realms/a","client_id":"velk-desktop",)"
              R"("session_url":"https://jmap.example.org/.well-known/jmap",)"
              R"("email":"max@example.org","refresh_token":"rt-1"})");
}

TEST(SignInRecords, EscapesAndReadsBackEqual) {
    SavedSignIn odd = sample;
    odd.refresh_token = std::string("a\"b\\c/d\b\t\n\f\r\x01\x1f\x7f", 15) + "ü€😀";
    odd.email = "";
    const std::string text = odd.to_json_text();
    EXPECT_EQ(text, R"({"issuer":"https://id.example.org/realms/a","client_id":"velk-desktop",)"
                    R"("session_url":"https://jmap.example.org/.well-known/jmap","email":"",)"
                    "\"refresh_token\":\"a\\\"b\\\\c/d\\b\\t\\n\\f\\r\\u0001\\u001f\x7f"
                    "ü€😀\"}");
    auto read = from_text<SavedSignIn>(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, odd);
}

TEST(SignInRecords, Reading) {
    auto later = from_text<SavedSignIn>(
        R"({"version":2,"issuer":"i","client_id":"c","session_url":"s","email":"e",)"
        R"("refresh_token":"r","extra":{"a":[1]}})");
    ASSERT_TRUE(later);
    EXPECT_EQ(
        later->to_json_text(),
        R"({"issuer":"i","client_id":"c","session_url":"s","email":"e","refresh_token":"r"})");

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"issuer":"i","client_id":"c","session_url":"s","refresh_token":"r"})",
         "missing field `email` at line 1 column 68"},
        {R"({"refresh_token":"r"})", "missing field `issuer` at line 1 column 21"},
        {R"({"issuer":"i","issuer":"i"})", "duplicate field `issuer` at line 1 column 15"},
        {R"(["i","c","s","e"])",
         "invalid length 4, expected struct SavedSignIn with 5 elements at line 1 column 17"},
        {R"("i")", "invalid type: string \"i\", expected struct SavedSignIn at line 1 column 1"},
        {R"({"issuer":"i","client_id":"c","session_url":"s","email":"e","refresh_token":"r"}!)",
         "trailing characters at line 1 column 81"},
    };
    for (const auto& c : cases) {
        auto read = from_text<SavedSignIn>(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().message, c.message);
    }
    EXPECT_EQ(from_text<SavedSignIn>(R"( ["i","c","s","e","r"] )"),
              (SavedSignIn{"i", "c", "s", "e", "r"}));
}

TEST(SignInRecords, RotatedRefreshTokenReplacesOnlyTheToken) {
    const SavedSignIn rotated = sample.with_refresh_token("rt-2");
    EXPECT_EQ(rotated, (SavedSignIn{sample.issuer, sample.client_id, sample.session_url,
                                    sample.email, "rt-2"}));
    EXPECT_EQ(sample.refresh_token, "rt-1");
}

TEST(SignInRecords, StateChangeTouchesMail) {
    struct Case {
        const char* text;
        bool touches_mail;
    };
    const Case cases[] = {
        {R"({"changed":{}})", false},
        {R"({"changed":{"u1":{}}})", false},
        {R"({"changed":{"u1":{"CalendarEvent":"c1","ContactCard":"k1"}}})", false},
        {R"({"changed":{"u1":{"email":"e1","EMAIL":"e2","Emails":"e3"}}})", false},
        {R"({"changed":{"u1":{"Email":"e1"}}})", true},
        {R"({"changed":{"u1":{"Thread":"t1"}}})", true},
        {R"({"changed":{"u1":{"Mailbox":"m1"}}})", true},
        {R"({"changed":{"u1":{"EmailDelivery":"d1"}}})", true},
        {R"({"changed":{"a":{"CalendarEvent":"c1"},"b":{"Mailbox":"m1"}}})", true},
    };
    for (const auto& c : cases) {
        auto change = from_text<StateChange>(c.text);
        ASSERT_TRUE(change) << c.text;
        EXPECT_EQ(change->touches_mail(), c.touches_mail) << c.text;
    }
}

TEST(SignInRecords, StateChange) {
    auto change = from_text<StateChange>(
        R"({"@type":"StateChange","changed":{"u2":{"Email":"s9"},"u1":{"Mailbox":"m1","Email":"e1"}}})");
    ASSERT_TRUE(change) << change.error().message;
    EXPECT_EQ(change->changed.begin()->first, "u1");
    EXPECT_EQ(change->changed.at("u1").at("Email"), "e1");
    EXPECT_TRUE(from_text<StateChange>(R"({"changed":{}})")->changed.empty());
    EXPECT_EQ(from_text<StateChange>(R"({"@type":"StateChange"})").error().message,
              "missing field `changed` at line 1 column 23");
    EXPECT_EQ(from_text<StateChange>(R"({"changed":{"u1":{"Email":5}}})").error().message,
              "invalid type: integer `5`, expected a string at line 1 column 27");
    EXPECT_EQ(from_text<StateChange>("null").error().message,
              "invalid type: null, expected struct StateChange at line 1 column 1");
}

} // namespace
} // namespace ostrel_jmap::client
