#include <gtest/gtest.h>
#include <ostrel/wiring/picture_senders.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel::wiring;

// Whatever is read is a list that is written and read back as the same list.
TEST(PictureSendersFuzz, EveryInputReadsInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    options.tokens = {"\"senders\":", "\"version\":", "[", "]", "{", "}", ",", "null", "\" \"",
                      "\"A@B.example\"", "\"\\u0000\"", "1e400"};
    EXPECT_TRUE(test_support::fuzz::run(
        {render_picture_senders({"a@b.example", "c@d.example"}),
         R"({"senders": [" x@y.example ", "X@Y.example", 3, [], {"a": 1}]})"},
        options, [](std::string_view in) {
            const std::vector<std::string> read = parse_picture_senders(in);
            EXPECT_LE(read.size(), kMaxPictureSenders);
            EXPECT_EQ(parse_picture_senders(render_picture_senders(read)), read);
        }));
}

} // namespace
