// Fuzz driver for what the portal and the meeting service send: the discovery document, the
// category list, the attachment policy, the app list and the meeting answers are read in linear
// time, and every reading ends in a value or an error.
#include "support/fakes.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/meetings.hpp>
#include <ostrel_jmap/portal.hpp>
#include <ostrel_jmap/services.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;

namespace {

// Answers every request with the body under test and the status of the moment.
struct Answers {
    // The test and the readers share this one transport, so a change to body or status below shows
    // in the next request a reader sends.
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    std::shared_ptr<ostrel_test::CountingTokens> tokens =
        std::make_shared<ostrel_test::CountingTokens>();
    std::string body;
    std::uint16_t status = 200;

    // The handler captures this, so the object has to stay where it was built. A copy would share
    // the transport, whose handler would still read the body and status of the first object.
    Answers() {
        transport->set_handler([this](const ostrel_jmap::http::HttpRequest&) {
            return ostrel_test::ScriptedTransport::Result(
                ostrel_jmap::http::HttpAnswer{body, {}, status});
        });
    }
};

// Runs one input through every reader in turn. The results are thrown away on purpose: a refused
// input is as good as an accepted one, as long as the call returns.
void read_all(Answers& a, std::string_view in) {
    namespace services = ostrel_jmap::services;
    a.body = std::string(in);
    // Has to be set again for each input, because the previous call left 400 behind and the
    // fetches would then see a failed request.
    a.status = 200;
    (void)ostrel_jmap::portal::discover(*a.transport, "https://disco.example", "a@b.example");
    (void)services::fetch_categories(
        services::categories_request("https://api.example", a.transport, a.tokens));
    (void)services::fetch_apps(
        services::apps_request("https://api.example", a.transport, a.tokens));
    (void)services::parse_attachment_policy(200, in);
    // The client is built anew for each input, so no state of its own passes from one input to the
    // next.
    const ostrel_jmap::meetings::MeetingsClient meetings(a.transport, a.tokens,
                                                         "https://meet.example");
    (void)meetings.get_meeting("m1");
    // With 400 the same bytes are read once more, now as the answer to a refused update.
    a.status = 400;
    (void)meetings.update_meeting(ostrel_jmap::meetings::MeetingRequest{});
}

} // namespace

TEST(PortalAnswersFuzz, EveryAnswerIsReadInLinearTime) {
    fuzz::Options options;
    options.tokens = {"\"",
                      ":",
                      ",",
                      "{}",
                      "[]",
                      "null",
                      "true",
                      "-1",
                      "1.5",
                      "\\u0000",
                      "\"kategorien\"",
                      "\"erlaubt\"",
                      "\"apps\"",
                      "\"join_url\"",
                      "\"name\""};
    // Each closer mirrors its opener, so repeated pairs still give balanced JSON: {"kategorien":[
    // is closed by ]}.
    options.nesting = {{"[", "]"}, {"{\"a\":", "}"}, {"{\"kategorien\":[", "]}"}};
    options.inputs = 1000;
    // One well-formed body for each kind of answer. Every reader gets all five, so each also meets
    // well-formed JSON meant for another.
    const std::vector<std::string> corpus = {
        R"({"issuer":"https://idp.example","client_id":"c","jmap":"https://j.example",
            "services":{"meetings":"https://meet.example/"},"testmode":{"aktiv":true}})",
        R"({"kategorien":[{"kennung":"Projekt","name":{"de":"Projekt"},"farbe":"#fff"}]})",
        R"({"version":2,"erlaubt":["*.pdf"],"nur_speichern":["docm"],"makro_office":"save_only"})",
        R"({"apps":[{"kennung":"chat","name":"Chat","url":null,"zustand":"bereit"}]})",
        R"({"id":"m","join_url":"https://meet.example/r/1","guests":"lobby","reason":"x"})",
    };
    Answers answers;
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) { read_all(answers, in); }));
}
