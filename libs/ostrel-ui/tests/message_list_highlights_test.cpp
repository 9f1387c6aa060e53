#include <QString>
#include <gtest/gtest.h>
#include <ostrel_ui/message_list/highlights.hpp>
#include <string>
#include <vector>

namespace {

using namespace ostrel_ui::message_list;

TEST(MessageListHighlights, OnlyOrderedRangesOnCharacterBoundariesAreUsed) {
    // "Grüße 😀 an alle": ü and ß are two bytes, the emoji four (two UTF-16 units).
    const std::string text = "Gr\xc3\xbc\xc3\x9f"
                             "e \xf0\x9f\x98\x80 an alle";
    struct Case {
        const char* name;
        std::vector<ByteRange> ranges;
        std::vector<ByteRange> used;
        std::vector<Utf16Range> painted;
    };
    const Case cases[] = {
        {"whole word", {{0, 7}}, {{0, 7}}, {{0, 5}}},
        {"ends inside ü", {{0, 3}, {8, 12}}, {{8, 12}}, {{6, 8}}},
        {"starts inside the emoji", {{9, 12}}, {}, {}},
        {"overlaps the previous",
         {{0, 7}, {5, 9}, {13, 15}},
         {{0, 7}, {13, 15}},
         {{0, 5}, {9, 11}}},
        {"empty and reversed", {{4, 4}, {5, 3}}, {}, {}},
        {"past the end", {{13, 40}, {17, 19}}, {{17, 19}}, {{13, 15}}},
        {"touching ranges", {{0, 2}, {2, 4}}, {{0, 2}, {2, 4}}, {{0, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(used_highlights(text, c.ranges), c.used) << c.name;
        auto painted = highlights_in_utf16(text, c.ranges);
        EXPECT_EQ(painted, c.painted) << c.name;
        QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
        for (std::size_t i = 0; i < painted.size(); ++i) {
            const ByteRange& b = c.used[i];
            EXPECT_EQ(q.mid(painted[i].start, painted[i].end - painted[i].start),
                      QString::fromUtf8(text.data() + b.start, qsizetype(b.end - b.start)))
                << c.name;
        }
    }
}

} // namespace
