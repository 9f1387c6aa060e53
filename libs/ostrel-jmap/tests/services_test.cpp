// The portal's service calls: URLs, the authorised GET with no retry after 401, and the
// decoding of categories, the attachment policy and the app list.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/categories.hpp>
#include <ostrel_jmap/services.hpp>

namespace services = ostrel_jmap::services;
namespace client = ostrel_jmap::client;
using ostrel_core::portal::AppState;

namespace {

struct Service {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    std::shared_ptr<ostrel_test::CountingTokens> tokens =
        std::make_shared<ostrel_test::CountingTokens>();
};

services::ServiceError unavailable(std::optional<std::uint16_t> status = std::nullopt) {
    return services::ServiceError{services::ServiceError::Unavailable{status}};
}
const services::ServiceError kMalformed{services::ServiceError::Malformed{}};

} // namespace

TEST(PortalServices, UrlsAndTheAuthorisedGet) {
    Service s;
    EXPECT_EQ(services::categories_request("https://api.example//", s.transport, s.tokens).url,
              "https://api.example/v1/kategorien");
    EXPECT_EQ(services::attachment_policy_request("https://api.example", s.transport, s.tokens).url,
              "https://api.example/v1/richtlinien/anhaenge");
    EXPECT_EQ(services::apps_request(" https://api.example/x/", s.transport, s.tokens).url,
              " https://api.example/x/v1/apps");

    s.transport->push(200, R"({"apps":[]})");
    EXPECT_TRUE(
        services::fetch_apps(services::apps_request("https://api.example", s.transport, s.tokens))
            .has_value());
    const auto sent = s.transport->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, ostrel_jmap::http::Method::Get);
    EXPECT_EQ(sent[0].bearer_token, std::optional<std::string>("token-1"));
    EXPECT_TRUE(sent[0].body.empty());
    EXPECT_FALSE(sent[0].content_type.has_value());
}

TEST(PortalServices, FailuresOfTheCall) {
    Service s;
    const auto request = services::categories_request("https://api.example", s.transport, s.tokens);
    s.transport->push(401);
    EXPECT_EQ(services::fetch_categories(request).error(), unavailable(401));
    EXPECT_EQ(s.tokens->invalidations, 1);
    EXPECT_EQ(s.transport->sent().size(), 1u); // not retried

    s.transport->push(503);
    EXPECT_EQ(services::fetch_categories(request).error(), unavailable(503));
    s.transport->push(204);
    EXPECT_EQ(services::fetch_categories(request).error(), kMalformed);
    s.transport->push(200, R"({"kategorien":null})");
    EXPECT_EQ(services::fetch_categories(request).error(), kMalformed);
    s.transport->push(200, R"({} {})");
    EXPECT_EQ(services::fetch_categories(request).error(), kMalformed);
    s.transport->push_failure(ostrel_jmap::http::TransportErrorKind::timeout());
    EXPECT_EQ(services::fetch_categories(request).error(), unavailable());
    s.tokens->failures.push_back(client::AuthError::of(client::AuthError::Kind::SignInRequired));
    const auto before = s.transport->sent().size();
    EXPECT_EQ(services::fetch_categories(request).error(), unavailable());
    EXPECT_EQ(s.transport->sent().size(), before);
    EXPECT_EQ(s.tokens->invalidations, 1);

    EXPECT_EQ(services::to_string(unavailable()), "Unavailable(None)");
    EXPECT_EQ(services::to_string(unavailable(503)), "Unavailable(Some(503))");
    EXPECT_EQ(services::to_string(kMalformed), "Malformed");
}

TEST(PortalServices, Categories) {
    Service s;
    const auto request = services::categories_request("https://api.example", s.transport, s.tokens);
    s.transport->push(200, R"({"kategorien":[
        {"kennung":"Projekt A","name":{"en":"Project A","de":"Projekt A"},"farbe":"  #FFAA00 ","x":1},
        {"kennung":"Leer","name":{},"farbe":"#000"},
        {"kennung":"!!!","name":{"de":"Nichts"}},
        ["Kunde", {"de":"Kunde"}]
    ]} )");
    auto got = services::fetch_categories(request);
    ASSERT_TRUE(got.has_value()) << services::to_string(got.error());
    const std::string projekt = ostrel_core::categories::legacy_category_keyword("Projekt A");
    ASSERT_TRUE(projekt.starts_with("velk_kat_"));
    EXPECT_EQ(
        *got,
        (std::vector<services::PortalCategory>{
            {projekt, {{"de", "Projekt A"}, {"en", "Project A"}}, "#ffaa00"},
            {ostrel_core::categories::legacy_category_keyword("Kunde"), {{"de", "Kunde"}}, ""}}));
    s.transport->push(200, "{}");
    EXPECT_EQ(services::fetch_categories(request), std::vector<services::PortalCategory>{});
}

TEST(PortalServices, AttachmentPolicy) {
    struct Case {
        std::string body;
        services::ServiceResult<services::PortalAttachmentPolicy> policy;
    } cases[] = {
        {R"({"version":7,"erlaubt":["*.PDF"," .pdf ","tar.gz","docx"],
             "nur_speichern":["pdf","docm","","*"],"makro_office":"  Nur_Speichern "})",
         services::PortalAttachmentPolicy{7, {"docm"}, {"docx", "pdf"}, true}},
        {R"({"erlaubt":[]})", services::PortalAttachmentPolicy{0, {}, {}, false}},
        {R"({"erlaubt":["pdf"],"makro_office":"save only"})",
         services::PortalAttachmentPolicy{0, {}, {"pdf"}, false}},
        {R"([3, ["xlsx"], [], "SAVE_ONLY"])",
         services::PortalAttachmentPolicy{3, {}, {"xlsx"}, true}},
        {R"({"version":1})", std::unexpected(kMalformed)},
        {R"({"version":-1,"erlaubt":[]})", std::unexpected(kMalformed)},
        {R"({"version":1.5,"erlaubt":[]})", std::unexpected(kMalformed)},
        {R"({"erlaubt":[]}x)", std::unexpected(kMalformed)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services::parse_attachment_policy(200, c.body), c.policy) << c.body;
    }
    EXPECT_EQ(services::parse_attachment_policy(500, R"({"erlaubt":[]})").error(),
              unavailable(500));

    Service s;
    const std::string body = "{\"erlaubt\":[\"pdf\"]}\r\n";
    s.transport->push(200, body);
    auto got = services::fetch_attachment_policy(
        services::attachment_policy_request("https://api.example", s.transport, s.tokens));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first.allowed, std::set<std::string>{"pdf"});
    EXPECT_EQ(got->second, body);
}

TEST(PortalServices, Apps) {
    Service s;
    s.transport->push(200, R"({"apps":[
        {"kennung":" chat ","name":"Chat","generic_name":"   ","url":" https://chat.example ",
         "icon":" chat.svg ","zustand":" bereit ","hinweis":" so ","product_name":" velkChat ",
         "kind":" tool "},
        {"kennung":"  ","name":"Leer"},
        {"kennung":"files","generic_name":"Dateien","name":"x","url":"","zustand":"Bereit",
         "kind":"Tool","hinweis":null},
        {"kennung":"meet","url":null,"zustand":"gestoert"},
        ["wiki", "Wiki", null, "", "einrichtung"]
    ]})");
    auto got =
        services::fetch_apps(services::apps_request("https://api.example", s.transport, s.tokens));
    ASSERT_TRUE(got.has_value()) << services::to_string(got.error());
    EXPECT_EQ(*got,
              (std::vector<services::PortalApp>{
                  {"chat", "velkChat", "Chat", "chat.svg", "https://chat.example", " so ", true,
                   AppState::Ready},
                  {"files", "", "Dateien", "", "", std::nullopt, false, AppState::Other},
                  {"meet", "", "", "", std::nullopt, std::nullopt, false, AppState::Disturbed},
                  {"wiki", "", "Wiki", "", std::nullopt, std::nullopt, false, AppState::SettingUp},
              }));
    s.transport->push(200, R"({"apps":[{"kennung":"a","kind":null}]})");
    EXPECT_EQ(
        services::fetch_apps(services::apps_request("https://api.example", s.transport, s.tokens))
            .error(),
        kMalformed);
}
