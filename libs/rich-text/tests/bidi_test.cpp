// Bidirectional text without a window: the right-to-left probe, levels per byte, rule L2, glyph
// reordering on glyph records, placing a line's fragments, and the levels against every
// left-to-right paragraph of the Unicode conformance file.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <rich_text/bidi.hpp>
#include <sstream>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace bidi = rich_text::bidi;

namespace {

using Levels = std::vector<std::uint8_t>;

// The text's levels, one per character (the level of its first byte), with every byte of a
// character checked to carry the same level.
Levels char_levels(const std::string& text) {
    // For "\xD7\x90 12" the five bytes have levels 1 1 1 2 2, and the result is 1 1 2 2: the two
    // bytes of the Hebrew letter collapse into one entry.
    Levels bytes = bidi::paragraph_levels(text);
    EXPECT_EQ(bytes.size(), text.size());
    Levels out;
    auto length = std::int32_t(text.size());
    for (std::int32_t i = 0; i < length;) {
        std::int32_t start = i;
        UChar32 c;
        // Moves `i` past one character. Malformed bytes make `c` negative but still advance `i`,
        // so the loop ends on broken text too and a stray 0xFF counts as one character.
        U8_NEXT(text.data(), i, length, c);
        for (std::int32_t b = start; b < i; ++b)
            EXPECT_EQ(bytes[std::size_t(b)], bytes[std::size_t(start)]) << "byte " << b;
        out.push_back(bytes[std::size_t(start)]);
    }
    return out;
}

// U8_APPEND_UNSAFE writes one to four bytes without checking the code point, so callers must pass
// valid ones; 0x5D0 becomes the two bytes D7 90.
std::string utf8(const std::vector<UChar32>& chars) {
    std::string out;
    for (UChar32 c : chars) {
        char buffer[4];
        std::int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out.append(buffer, std::size_t(n));
    }
    return out;
}

} // namespace

TEST(BidiProbe, FindsRightToLeftClassesOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool rtl;
    };
    // Arabic digits have a class of their own (AN) and do not count as right to left here,
    // although neutrals between them can reach an odd level. The last case ends in a lone lead
    // byte of a Hebrew letter, which must not be taken for the letter.
    const Case cases[] = {
        {"empty", "", false},
        {"latin", "abc, def 123", false},
        {"arabic digits alone", "\xD9\xA1\xD9\xA2\xD9\xA3", false},
        {"left-to-right marks and isolates", "\xE2\x80\x8E\xE2\x81\xA6x\xE2\x81\xA9", false},
        {"hebrew after latin", "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},
        {"arabic letter", "\xD9\x85", true},
        {"right-to-left mark", "a\xE2\x80\x8F", true},
        {"RLE", "\xE2\x80\xAB", true},
        {"RLO", "\xE2\x80\xAE", true},
        {"RLI", "\xE2\x81\xA7", true},
        {"adlam, four bytes", "\xF0\x9E\xA4\x80", true},
        {"invalid bytes", "\xFF\xFE\xD7", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bidi::has_rtl(c.text), c.rtl) << c.name;
}

TEST(BidiLevels, ResolvesEveryByteAtParagraphLevelZero) {
    struct Case {
        const char* name;
        std::string text;
        Levels levels; // per character
    };
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    // In "european digits after hebrew" the space stands between a right-to-left letter and a
    // number, which counts as right to left for neutrals, so it gets level 1; the digits rise to 2
    // so that they still read left to right. The brackets around the Hebrew letter stay at 0
    // because the text before them is Latin.
    const Case cases[] = {
        {"empty", "", {}},
        {"latin", "ab c", {0, 0, 0, 0}},
        {"embedded hebrew word", "ab " + shalom + " c", {0, 0, 0, 1, 1, 1, 1, 0, 0}},
        // The first strong letter does not make the paragraph right to left.
        {"hebrew first", shalom + " ab", {1, 1, 1, 1, 0, 0, 0}},
        {"space between hebrew words", "\xD7\x90 \xD7\x91", {1, 1, 1}},
        {"european digits after hebrew", "\xD7\x90 12", {1, 1, 2, 2}},
        {"parenthesised hebrew in latin", "a (\xD7\x90) b", {0, 0, 0, 1, 0, 0, 0}},
        // Marks that rule X9 removes take the level of the character before them.
        {"right-to-left override",
         "\xE2\x80\xAE"
         "ab\xE2\x80\xAC",
         {0, 1, 1, 1}},
        {"paragraph separator splits",
         "\xD7\x90\xE2\x80\xA9"
         "a",
         {1, 0, 0}},
        {"adlam, four bytes", "a \xF0\x9E\xA4\x80", {0, 0, 1}},
        {"invalid bytes read as U+FFFD", "\xD7\x90\xFF\xD7\x91", {1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(char_levels(c.text), c.levels) << c.name;
    EXPECT_EQ(bidi::level_at(Levels{1, 2}, 1), 2);
    // An index past the end reads as level 0, the level of the paragraph.
    EXPECT_EQ(bidi::level_at(Levels{1, 2}, 2), 0);
}

TEST(BidiVisualOrder, ReversesFromTheHighestLevelDownToTheLowestOdd) {
    struct Case {
        Levels levels;
        std::vector<std::size_t> order;
    };
    // `order` lists logical indices from left to right. In the first case level 2 swaps 4 and 5,
    // giving 0 1 2 3 5 4 6 7; then the stretches at level 1 or more, 1 to 2 and 4 to 6, are
    // reversed, giving 0 2 1 3 6 4 5 7. In the second case the pair is reversed at level 2 and
    // again at level 1, which restores its order.
    const Case cases[] = {
        {{0, 1, 1, 0, 2, 2, 1, 0}, {0, 2, 1, 3, 6, 4, 5, 7}},
        {{0, 2, 2, 0}, {0, 1, 2, 3}},
        {{}, {}},
        {{1, 1, 1}, {2, 1, 0}},
        {{1, 2, 2, 1}, {3, 1, 2, 0}},
        {{3, 3, 0, 3}, {1, 0, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bidi::visual_order(c.levels), c.order) << ::testing::PrintToString(c.levels);
}

namespace {

// Glyph records of one glyph per character of `text`, 10 px apart from `left`, cut into runs
// of the given character counts.
std::vector<std::vector<bidi::GlyphPosition>> records(const std::string& text, float left,
                                                      std::vector<std::size_t> run_sizes) {
    // Starts with one run, so an empty text gives a single empty run rather than none.
    std::vector<std::vector<bidi::GlyphPosition>> runs(1);
    std::size_t in_run = 0, run = 0;
    float x = left;
    auto length = std::int32_t(text.size());
    for (std::int32_t i = 0; i < length;) {
        // The cut is made just before the next glyph, so no empty run is left at the end when the
        // counts use up the text. Characters beyond the given counts go to the last run: four
        // letters with {2} give runs of two and two.
        if (run < run_sizes.size() && in_run == run_sizes[run]) {
            runs.emplace_back();
            in_run = 0;
            ++run;
        }
        // Stored before U8_NEXT moves `i`, so the record names the character's first byte: four
        // Hebrew letters get bytes 0, 2, 4, 6 at x 0, 10, 20, 30.
        runs.back().push_back({std::size_t(i), x});
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        x += 10;
        ++in_run;
    }
    return runs;
}

} // namespace

TEST(BidiReorderGlyphs, MirrorsRightToLeftPiecesAndOrdersThemByL2) {
    using Piece = bidi::ReorderedPiece;
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    struct Case {
        const char* name;
        std::string text;
        float left;
        std::vector<std::size_t> run_sizes;
        // Asks for the pieces even when mirroring moves no glyph, as with a single Hebrew letter.
        // A line without right-to-left text gives no pieces either way.
        bool always;
        // Each piece is a run index followed by pairs of glyph index within that run and new x, in
        // visual order. No value means that the line stays as shaped.
        std::optional<std::vector<Piece>> pieces;
    };
    // Mirroring keeps the extent of a piece: the Hebrew word between Latin covers 40 to 80, so its
    // last glyph, number 7 at 70 to 80, moves to 40 and its first, number 4, moves to 70.
    const Case cases[] = {
        {"latin only", "abc def", 0, {}, true, std::nullopt},
        // One odd piece between even ones: mirrored inside its extent, pieces keep their places.
        {"hebrew word between latin",
         "abc " + shalom + " xyz",
         0,
         {},
         false,
         std::vector<Piece>{{0, {{0, 0}, {1, 10}, {2, 20}, {3, 30}}},
                            {0, {{7, 40}, {6, 50}, {5, 60}, {4, 70}}},
                            {0, {{8, 80}, {9, 90}, {10, 100}, {11, 110}}}}},
        // Halves of one word in two styles: each half mirrored, and the halves swap.
        {"hebrew word in two runs",
         shalom,
         0,
         {2},
         false,
         std::vector<Piece>{{1, {{1, 0}, {0, 10}}}, {0, {{1, 20}, {0, 30}}}}},
        {"hebrew only keeps its left edge and width",
         shalom,
         5,
         {},
         false,
         std::vector<Piece>{{0, {{3, 5}, {2, 15}, {1, 25}, {0, 35}}}}},
        {"one hebrew letter, not always", "ab \xD7\x90 cd", 0, {}, false, std::nullopt},
        {"one hebrew letter, always",
         "ab \xD7\x90 cd",
         0,
         {},
         true,
         std::vector<Piece>{
             {0, {{0, 0}, {1, 10}, {2, 20}}}, {0, {{3, 30}}}, {0, {{4, 40}, {5, 50}, {6, 60}}}}},
    };
    for (const Case& c : cases) {
        auto runs = records(c.text, c.left, c.run_sizes);
        // This is the right edge of the line, not the sum of the advances: with `left` 5 and four
        // glyphs it is 45. The sum covers two runs at most, so a case may cut its text once.
        float width = c.left + 10 * float(runs.size() == 1 ? runs[0].size()
                                                           : runs[0].size() + runs[1].size());
        EXPECT_EQ(bidi::reorder_glyph_runs(runs, bidi::paragraph_levels(c.text), width, c.always),
                  c.pieces)
            << c.name;
    }
}

TEST(BidiReorderGlyphs, LeavesTextTheShaperOrderedVisuallyAsShaped) {
    // "abc שלום": the shaper gave the Hebrew glyphs right to left already (bytes descending).
    const std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    // The second run holds bytes 10, 8, 6, 4 at rising x. Mirroring it again would bring the word
    // back into logical order, so both calls must decline, the forced one included.
    std::vector<std::vector<bidi::GlyphPosition>> runs = {{{0, 0}, {1, 10}, {2, 20}, {3, 30}},
                                                          {{10, 40}, {8, 50}, {6, 60}, {4, 70}}};
    auto levels = bidi::paragraph_levels(text);
    EXPECT_EQ(bidi::reorder_glyph_runs(runs, levels, 80, true), std::nullopt);
    EXPECT_EQ(bidi::reorder_glyph_runs(runs, levels, 80, false), std::nullopt);
}

TEST(BidiReorderGlyphs, ShapedLineKeepsEverythingButOrderAndX) {
    const std::string text = "ab \xD7\x90\xD7\x91";
    bidi::ShapedLine line{16, 50, 12, 4, text.size(), {}};
    // The five glyphs stand for bytes 0, 1, 2, 3 and 5, since the Hebrew letters take two bytes
    // each. The distinct ids, the y of -1 and the one true flag show whether a glyph's other
    // values travel with it.
    line.runs.push_back({QRawFont(), {{0, 0, 0, 100, false}, {10, 0, 1, 101, false}}});
    line.runs.push_back(
        {QRawFont(), {{20, 0, 2, 102, false}, {30, -1, 3, 103, false}, {40, 0, 5, 104, true}}});
    // The second run starts with a space at level 0 and goes on with two letters at level 1, so it
    // splits there. The letters trade places: byte 5 moves to x 30 and byte 3 to x 40, and each
    // keeps its own y, id and flag.
    bidi::ShapedLine out = bidi::reorder_shaped_line(line, bidi::paragraph_levels(text), false);
    bidi::ShapedLine expected{16, 50, 12, 4, text.size(), {}};
    expected.runs.push_back({QRawFont(), {{0, 0, 0, 100, false}, {10, 0, 1, 101, false}}});
    expected.runs.push_back({QRawFont(), {{20, 0, 2, 102, false}}});
    expected.runs.push_back({QRawFont(), {{30, 0, 5, 104, true}, {40, -1, 3, 103, false}}});
    EXPECT_EQ(out, expected);
    EXPECT_EQ(bidi::reorder_if_rtl(line, text), expected);
    // The probe looks at the text passed in, so a text without right-to-left characters returns
    // the line untouched, whatever its glyphs are.
    EXPECT_EQ(bidi::reorder_if_rtl(line, "ab cd"), line);
    // Nothing to mirror, nothing forced: the very same line.
    EXPECT_EQ(bidi::reorder_shaped_line(line, Levels(text.size(), 0), true), line);
}

TEST(BidiPlaceUnits, PutsTheHebrewWordsOfAnEnglishLineRightToLeft) {
    // "abc שלום עולם xyz" as the layout cuts it: a fragment per word with its following space.
    const std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
                             "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D xyz";
    auto levels = bidi::paragraph_levels(text);
    struct Fragment {
        std::size_t start, end;
        float width;
    };
    // 10 px per character.
    const Fragment fragments[] = {{0, 4, 40}, {4, 13, 50}, {13, 22, 50}, {22, 25, 30}};
    std::vector<bidi::BidiUnit> units;
    for (const Fragment& f : fragments) {
        bidi::BidiUnit unit{f.width, levels[f.start], std::nullopt};
        // A fragment's last byte belongs to its following space. Where that space has another
        // level than the word, its 10 px leave the main width and are placed as a separate part:
        // the second Hebrew word becomes 40 px plus a trailing 10 px at level 0.
        if (levels[f.end - 1] != levels[f.start]) {
            unit.trailing = bidi::BidiUnit::Trailing{10, levels[f.end - 1]};
            unit.main_width -= 10;
        }
        units.push_back(unit);
    }
    // The space between the Hebrew words is right to left; the one before "xyz" is not.
    EXPECT_FALSE(units[1].trailing);
    ASSERT_TRUE(units[2].trailing);
    // From the left edge at 5: "abc " fills 5 to 45, the second Hebrew word 45 to 85, the first
    // one with its space 85 to 135, the split-off space 135 to 145, and "xyz" starts at 145. The
    // results keep the order of the units, not the visual order.
    std::vector<bidi::UnitPlacement> expected = {
        {5, false, 0}, {85, false, 0}, {45, true, 135}, {145, false, 0}};
    EXPECT_EQ(bidi::place_units(units, 5), expected);
    EXPECT_TRUE(bidi::place_units({}, 5).empty());
}

namespace {

// UAX #9 rule L1 on one line (the whole paragraph) at paragraph level 0, by the characters'
// original classes.
void apply_l1(const std::vector<UChar32>& chars, Levels& levels) {
    // Embeddings, overrides and boundary neutrals are listed beside white space and isolates so
    // that they do not end a trailing stretch: white space before them must still be reset.
    auto resets_before_end = [](UCharDirection d) {
        return d == U_WHITE_SPACE_NEUTRAL || d == U_FIRST_STRONG_ISOLATE ||
               d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
               d == U_POP_DIRECTIONAL_ISOLATE || d == U_BOUNDARY_NEUTRAL ||
               d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING ||
               d == U_LEFT_TO_RIGHT_OVERRIDE || d == U_RIGHT_TO_LEFT_OVERRIDE ||
               d == U_POP_DIRECTIONAL_FORMAT;
    };
    bool trailing = true; // at the end of the line
    // Walks backwards because a character is reset by what follows it. Hebrew, space, tab, Hebrew
    // with levels 1 1 1 1 becomes 1 0 0 1: the tab is reset and reopens the trailing state, the
    // space before it follows, and the first letter closes it.
    for (std::size_t i = chars.size(); i-- > 0;) {
        UCharDirection d = u_charDirection(chars[i]);
        if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
            levels[i] = 0;
            trailing = true;
        } else if (trailing && resets_before_end(d)) {
            levels[i] = 0;
        } else {
            trailing = false;
        }
    }
}

// Whether the levels of one left-to-right paragraph, after rule L1, and their visual order are
// those of a conformance file ("x": a character rule X9 removes, skipped in the order).
bool conforms(const std::vector<UChar32>& chars, const std::vector<std::string>& expected,
              const std::string& expected_order, std::string& got) {
    Levels levels = char_levels(utf8(chars));
    // Has to come before the comparison, since the conformance files give levels as they are after
    // L1.
    apply_l1(chars, levels);
    Levels kept_levels;
    std::vector<std::size_t> kept;
    // Differing counts keep the loop from running, so `expected[i]` is never read out of range.
    // The loop also stops at the first wrong level, and after a mismatch the order in `got` covers
    // just the characters reached by then.
    bool same = expected.size() == chars.size();
    for (std::size_t i = 0; same && i < chars.size(); ++i) {
        if (expected[i] == "x")
            continue;
        same = std::to_string(levels[i]) == expected[i];
        kept.push_back(i);
        kept_levels.push_back(levels[i]);
    }
    std::string order;
    // `visual_order` numbers the kept characters, and `kept` turns that back into positions in the
    // whole line. If character 0 is removed and 1 and 2 have level 1, the visual order 1 0 becomes
    // "2 1".
    for (std::size_t v : bidi::visual_order(kept_levels))
        order += (order.empty() ? "" : " ") + std::to_string(kept[v]);
    got = ::testing::PrintToString(levels) + ", order " + order;
    return same && order == expected_order;
}

// Splits at any run of white space, so leading, trailing and doubled blanks yield no empty words.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// Puts exactly one space between words, the form `conforms` builds its order in; without this,
// spacing in the file could fail a string comparison.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

} // namespace

TEST(BidiConformance, MatchesEveryLeftToRightLineOfBidiCharacterTest) {
    std::ifstream file("/usr/share/unicode/BidiCharacterTest.txt");
    // A missing data file fails the test instead of passing it with nothing checked.
    ASSERT_TRUE(file) << "BidiCharacterTest.txt of unicode-data (scripts/install-deps)";
    std::string row;
    std::size_t line_number = 0, checked = 0, failed = 0;
    while (std::getline(file, row)) {
        ++line_number;
        if (row.empty() || row[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream split(row);
        for (std::string field; std::getline(split, field, ';');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << "line " << line_number;
        // The second field is the requested paragraph direction, where 0 is left to right.
        // Right-to-left and automatic rows are skipped because the levels under test are resolved
        // at paragraph level 0.
        if (fields[1] != "0")
            continue;
        std::vector<UChar32> chars;
        for (const std::string& hex : words(fields[0]))
            chars.push_back(UChar32(std::stoul(hex, nullptr, 16)));
        std::string got;
        ++checked;
        // `failed` grows for each row that does not conform, but just the first ten are printed,
        // so one broken rule does not flood the log while the total below stays exact.
        if (!conforms(chars, words(fields[3]), joined(words(fields[4])), got) && ++failed <= 10)
            ADD_FAILURE() << "line " << line_number << ": " << row << "\n  got " << got;
    }
    EXPECT_EQ(failed, 0u) << "of " << checked << " left-to-right lines";
    // Guards against a truncated or differently laid out file, where zero failures would mean that
    // hardly a row was compared.
    EXPECT_GT(checked, 40000u);
}

TEST(BidiConformance, MatchesEveryLeftToRightCaseOfBidiTest) {
    // One character of each class; none of them is a paired bracket.
    const std::map<std::string, UChar32> of_class = {
        {"L", 0x61},     {"R", 0x5D0},    {"AL", 0x627},   {"EN", 0x31},    {"ES", 0x2B},
        {"ET", 0x24},    {"AN", 0x661},   {"CS", 0x2C},    {"NSM", 0x300},  {"BN", 0xAD},
        {"B", 0x2029},   {"S", 0x9},      {"WS", 0x20},    {"ON", 0x21},    {"LRE", 0x202A},
        {"LRO", 0x202D}, {"RLE", 0x202B}, {"RLO", 0x202E}, {"PDF", 0x202C}, {"LRI", 0x2066},
        {"RLI", 0x2067}, {"FSI", 0x2068}, {"PDI", 0x2069}};
    std::ifstream file("/usr/share/unicode/BidiTest.txt");
    ASSERT_TRUE(file) << "BidiTest.txt of unicode-data (scripts/install-deps)";
    std::string row, order;
    std::vector<std::string> levels;
    std::size_t line_number = 0, checked = 0, failed = 0;
    while (std::getline(file, row)) {
        ++line_number;
        if (row.empty() || row[0] == '#')
            continue;
        if (row.starts_with("@Levels:")) {
            // Expected levels and order hold for the data rows that follow, until the next such
            // line replaces them. 8 is the length of "@Levels:", as 9 is that of "@Reorder:"
            // below.
            levels = words(row.substr(8));
            continue;
        }
        if (row.starts_with("@Reorder:")) {
            // Stays empty when nothing follows the colon, which matches the empty order built for
            // a line whose characters are all removed.
            order = joined(words(row.substr(9)));
            continue;
        }
        if (row[0] == '@')
            continue;
        auto semicolon = row.find(';');
        ASSERT_NE(semicolon, std::string::npos) << "line " << line_number;
        // The number after the semicolon is a hexadecimal set of paragraph directions: 1
        // automatic, 2 left to right, 4 right to left. A row with 7 or 3 is checked, one with 4 or
        // 5 is skipped.
        if ((std::stoul(row.substr(semicolon + 1), nullptr, 16) & 2) == 0)
            continue;
        std::vector<UChar32> chars;
        for (const std::string& name : words(row.substr(0, semicolon))) {
            auto c = of_class.find(name);
            // Fatal, so that an unknown class name ends the test before the iterator is
            // dereferenced.
            ASSERT_NE(c, of_class.end()) << name << " on line " << line_number;
            chars.push_back(c->second);
        }
        std::string got;
        ++checked;
        if (!conforms(chars, levels, order, got) && ++failed <= 10)
            ADD_FAILURE() << "line " << line_number << ": " << row << "\n  levels "
                          << joined(levels) << ", order " << order << "\n  got " << got;
    }
    EXPECT_EQ(failed, 0u) << "of " << checked << " left-to-right cases";
    EXPECT_GT(checked, 100000u);
}
