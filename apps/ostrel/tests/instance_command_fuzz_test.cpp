// Fuzz driver for what the instance's listener reads from other local processes: the command
// line and the address file parse in linear time, and a command read back from its own line is
// the same command.
#include <gtest/gtest.h>
#include <ostrel/platform/instance.hpp>
#include <ostrel/platform/instance_command.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using ostrel::platform::instance::InstanceCommand;

namespace {

TEST(InstanceCommandFuzz, LinesDecodeInLinearTimeAndRoundTrip) {
    fuzz::Options options;
    options.tokens = {
        "\t", "\r",   "\n",   "%",       "%09",          "%0A",  "%0D",      "%25",
        "%2", "idle", "show", "compose", "compose-with", "open", "activate", "ostrel-compose 1"};
    options.nesting = {{"%25", "09"}, {"\t", "%"}};
    const std::vector<std::string> corpus = {
        "show",
        "idle\r\n",
        "open\t/tmp/a%09b.eml\t/tmp/100%25.msg\t/x%0Ay.eml",
        "compose-with\tostrel-compose 1%0Ato%09a@b.de%0Asubject%09Hi",
        "activate\tmail:1\tread",
        "compose",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const auto command = InstanceCommand::decode(in);
        if (command) {
            const std::string line = command->encode();
            EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos);
            EXPECT_EQ(InstanceCommand::decode(line), command);
        }
        const std::string field(in);
        EXPECT_EQ(ostrel::platform::instance::unescape_field(
                      ostrel::platform::instance::escape_field(field)),
                  field);
    }));
}

TEST(InstanceCommandFuzz, AddressFilesParseInLinearTime) {
    fuzz::Options options;
    options.tokens = {"\n", "\r\n", "+", " ", "65535", "0", "\t"};
    const std::vector<std::string> corpus = {"40123\n0123456789abcdef0123456789abcdef\n",
                                             " +80 \r\n tok \r\n", "1\n"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto address = ostrel::platform::instance::parse_addr_file(in)) {
            EXPECT_FALSE(address->token.empty());
        }
    }));
}

TEST(InstanceCommandFuzz, RequestsReadTheSameWhateverPiecesTheyArriveIn) {
    using ostrel::platform::instance::RequestReader;
    const std::string token = "0123456789abcdef0123456789abcdef";
    fuzz::Options options;
    options.tokens = {"\n", "\r\n", "\t", "%09", token, token + "\n", "open\t", "show\n", "idle"};
    const std::vector<std::string> corpus = {token + "\nshow\n", token + "\r\nopen\t/a%09b.eml\n",
                                             token + "\n\n", "wrong\nshow\n", token};
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        RequestReader whole(token, 4096);
        const auto step = whole.feed(in);
        // The same bytes in pieces of one, two, three … bytes.
        RequestReader pieces(token, 4096);
        auto last = RequestReader::Step::More;
        for (std::size_t at = 0, size = 1; at < in.size(); at += size, ++size) {
            last = pieces.feed(in.substr(at, size));
        }
        if (in.empty()) {
            last = pieces.feed(in);
        }
        EXPECT_EQ(last, step);
        EXPECT_EQ(pieces.command(), whole.command());
        EXPECT_EQ(whole.command().has_value(), step == RequestReader::Step::Command);
    }));
}

} // namespace
