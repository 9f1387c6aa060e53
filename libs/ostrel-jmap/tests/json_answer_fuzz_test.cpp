// Fuzz driver for JMAP answers: a session, an envelope with its method responses and every typed
// decoding of them, and error bodies, all read in linear time within the nesting limit.
#include "test_files.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/session_resource.hpp>
#include <ostrel_jmap/http.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace client = ostrel_jmap::client;
using ostrel_jmap::testing::read_test_file;

namespace {

fuzz::Options json_options() {
    fuzz::Options options;
    options.tokens = {"\"",      ":",      ",",        "{}",     "[]",
                      "null",    "true",   "-0",       "1e999",  "\\u0000",
                      "\\ud800", "\"id\"", "\"list\"", "\"c0\"", "\"error\""};
    options.nesting = {{"[", "]"}, {"{\"a\":", "}"}, {"{\"list\":[", "]}"}};
    return options;
}

// Get answers plus one method-level error, so both outcomes of a call serve as starting points.
std::vector<std::string> answers() {
    return {read_test_file("cyrus/email_get.json"), read_test_file("cyrus/mailbox_get.json"),
            read_test_file("rfc/email_get.json"), read_test_file("rfc/mailbox_get.json"),
            R"({"methodResponses":[["error",{"type":"unknownMethod"},"c0"]],"sessionState":"s"})"};
}

} // namespace

TEST(JsonAnswerFuzz, EnvelopesAndTheirMethodResponsesDecodeInLinearTime) {
    EXPECT_TRUE(fuzz::run(answers(), json_options(), [](std::string_view in) {
        auto parsed = client::parse_response(in);
        if (!parsed)
            return;
        // Three call ids also cover the lookup of an id that the answer lacks, such as c1 and c2
        // in the error envelope above.
        for (const char* call : {"c0", "c1", "c2"}) {
            // Each decoder gets a fresh copy of the envelope, so whatever it does to its argument
            // cannot influence the next one.
            auto copy = *parsed;
            (void)client::decode_email_summaries(copy, call);
            copy = *parsed;
            (void)client::decode_full_emails(copy, call);
            copy = *parsed;
            (void)client::decode_mailboxes(copy, call);
            copy = *parsed;
            (void)client::decode_query(copy, call);
            copy = *parsed;
            (void)client::decode_set(copy, call);
        }
    }));
}

TEST(JsonAnswerFuzz, SessionsAndErrorBodiesAreReadInLinearTime) {
    std::vector<std::string> corpus = {
        read_test_file("cyrus/session.json"), read_test_file("rfc/session.json"),
        R"({"type":"urn:ietf:params:jmap:error:limit","limit":"maxSizeRequest","status":400})"};
    // The same bytes are read once as a session and once as the body of an answer with status 500.
    EXPECT_TRUE(fuzz::run(corpus, json_options(), [](std::string_view in) {
        (void)client::read_session(in);
        (void)client::check_status(ostrel_jmap::http::HttpAnswer{std::string(in), {}, 500});
    }));
}

TEST(UrlTemplateFuzz, TemplatesAreFilledInLinearTime) {
    fuzz::Options options;
    options.tokens = {"{", "}", "{accountId}", "{blobId}", "{name}", "{type}", "{types}", "%7B"};
    // The second pair has no closing text, for braces that stay open.
    options.nesting = {{"{", "}"}, {"{", ""}};
    const std::vector<std::string> corpus = {
        "https://jmap.example/download/{accountId}/{blobId}/{name}?accept={type}",
        "https://jmap.example/upload/{accountId}/", "/jmap/download/{accountId}/{blobId}/{name}"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        // The worst growth comes from {type}: its 6 bytes become the 12 of text%2Fplain, exactly
        // the factor 2 allowed below, while {accountId} shrinks from 11 to 2. A longer type value
        // would break the bound.
        const std::string url = ostrel_jmap::http::fill_template(
            in,
            {{"accountId", "A1"}, {"blobId", "B%2F1"}, {"name", "x"}, {"type", "text%2Fplain"}});
        // Each placeholder of up to 11 bytes gives at most 12: the result stays linear in size.
        EXPECT_LE(url.size(), 2 * in.size());
    }));
}
