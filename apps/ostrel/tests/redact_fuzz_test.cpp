#include <gtest/gtest.h>
#include <ostrel/main/redact.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace {

TEST(RedactFuzz, EveryInputIsRedactedAndEscapedInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {
        "=", "@", ".",  "token", "code=", "\r\n",    "\x1b",          "\xc3\xa9",
        "&", " ", "\"", ":",     "\\",    "Bearer ", "\"password\":", "0123456789abcdef"};
    EXPECT_TRUE(test_support::fuzz::run({"access_token=abc.def-123 user=max@example.org",
                                         "state=abc&code=xyz <mailto:max.mustermann@example.org>",
                                         "Ab1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\nzweite \x1b[31m",
                                         R"({"access_token":"a.b","body":"{\"code\":\"c\"}"})",
                                         "Authorization: Bearer eyJ0eXAi.x "
                                         "0123456789abcdef0123456789abcdef"},
                                        options, [](std::string_view in) {
                                            std::string redacted = ostrel::main::redact(in);
                                            std::string line;
                                            ostrel::main::escape_controls(redacted, line, true);
                                            // One line of valid UTF-8 without raw control
                                            // characters.
                                            EXPECT_TRUE(ostrel_core::text::is_valid_utf8(line));
                                            for (char c : line)
                                                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 ||
                                                             c == 0x7f);
                                        }));
}

} // namespace
