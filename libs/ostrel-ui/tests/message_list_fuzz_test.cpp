// Fuzz driver of the preview highlights: arbitrary bytes as the preview, ranges taken from the
// input's own bytes.
#include <QString>
#include <gtest/gtest.h>
#include <ostrel_ui/message_list/highlights.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <vector>

namespace {

using namespace ostrel_ui::message_list;

std::vector<ByteRange> ranges_of(std::string_view input) {
    std::vector<ByteRange> ranges;
    std::size_t n = input.size() + 3;
    for (std::size_t i = 0; i + 1 < input.size(); i += 7)
        ranges.push_back(
            {(unsigned char)input[i] * 131u % n,
             (unsigned char)input[i + 1] * 17u % n + (unsigned char)input[i] * 131u % n});
    return ranges;
}

TEST(MessageListFuzz, HighlightsAreCheckedAndMappedInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {"\xc3\xbc", "\xf0\x9f\x98\x80", "\xe2\x82\xac", "\x80", "\xc3", "\xff"};
    options.inputs = 1500;
    const std::vector<std::string> seeds = {
        "Gr\xc3\xbc\xc3\x9f"
        "e \xf0\x9f\x98\x80 an alle",
        "Rechnung 4711 f\xc3\xbcr M\xc3\xa4rz",
        "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
        "broken \xc3 byte \xf0\x9f tail",
        "",
    };
    EXPECT_TRUE(test_support::fuzz::run(seeds, options, [](std::string_view input) {
        auto ranges = ranges_of(input);
        auto used = used_highlights(input, ranges);
        auto painted = highlights_in_utf16(input, ranges);
        ASSERT_EQ(used.size(), painted.size());
        std::size_t last = 0;
        for (const ByteRange& r : used) {
            EXPECT_LE(last, r.start);
            EXPECT_LT(r.start, r.end);
            EXPECT_LE(r.end, input.size());
            last = r.end;
        }
        QString q = QString::fromUtf8(input.data(), qsizetype(input.size()));
        bool valid = q.toUtf8() == QByteArray(input.data(), qsizetype(input.size()));
        for (std::size_t i = 0; i < painted.size(); ++i) {
            EXPECT_LE(painted[i].start, painted[i].end);
            EXPECT_LE(painted[i].end, int(q.size()));
            if (valid) {
                EXPECT_EQ(painted[i].start,
                          int(QString::fromUtf8(input.data(), qsizetype(used[i].start)).size()));
            }
        }
    }));
}

} // namespace
