// How a table's width is shared among its columns: the cases browsers settle differently from
// litehtml (each measured in Chromium with tables of those columns).
#include <gtest/gtest.h>
#include <html_view/view/table_widths.hpp>
#include <numeric>
#include <string>
#include <vector>

namespace {

using html_view::view::table_widths::Column;
using html_view::view::table_widths::Kind;

// The second slot of a Column holds the declared width here, where the other kinds hold their max
// content. The min may lie far below it, as in fixed(38, 400).
Column fixed(int min, int width) {
    return {min, width, Kind::Fixed, 0};
}

// The share p is in hundredths, not a fraction: 30 of a 600 wide table is 180.
Column percent(int min, int max, float p) {
    return {min, max, Kind::Percent, p};
}

TEST(TableWidths, ColumnsShareTheTableAsBrowsersDo) {
    // In the first case the widths ask 640 of 600. The columns lie 20 and 320 above their mins, so
    // the missing 40 is split 20:320, about 2 and 38, giving 218 and 382.
    const struct {
        std::string what;
        std::vector<Column> columns;
        int width;
        // Whole pixels that must still add up: in the second case the exact shares of 600 by
        // 30:120:7 are about 114.6, 458.6 and 26.8, written as 115, 458 and 27.
        std::vector<int> widths;
    } cases[] = {
        {"widths asking more than the table shrink by how far they lie above their content",
         {fixed(200, 220), fixed(100, 420)},
         600,
         {218, 382}},
        {"spare width goes to automatic columns by their content",
         {{30, 30}, {100, 120}, {7, 7}},
         600,
         {115, 458, 27}},
        {"a percentage column takes its share, the automatic one the rest",
         {percent(10, 10, 30), {50, 120}},
         600,
         {180, 420}},
        {"fixed columns alone share what is spare by their widths",
         {fixed(20, 100), fixed(50, 100)},
         600,
         {300, 300}},
        {"below the min widths every column keeps its min",
         {{100, 200}, {100, 200}},
         150,
         {100, 100}},
        {"between min and max content each column moves the same part of the way",
         {{50, 150}, {50, 50}},
         150,
         {100, 50}},
        {"a fixed column wider than the table gives way, the automatic one keeps its min",
         {fixed(38, 400), {31, 31}},
         300,
         {269, 31}},
        {"percentages beyond 100 in all are cut from the later columns",
         {percent(0, 0, 70), percent(0, 0, 70)},
         100,
         {70, 30}},
        {"no columns", {}, 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths =
            html_view::view::table_widths::distribute(c.columns, c.width);
        EXPECT_EQ(widths, c.widths);
        const int mins = std::accumulate(c.columns.begin(), c.columns.end(), 0,
                                         [](int s, const Column& col) { return s + col.min; });
        // The sum can equal the table width only if there are columns and their mins fit: two mins
        // of 100 overflow a table of 150.
        if (!c.columns.empty() && c.width >= mins) {
            EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), c.width);
        }
    }
}

TEST(TableWidths, AnAutomaticTableIsAsWideAsItsContentWithinWhatIsAvailable) {
    // With percentages, the larger demand wins: 40 of content beside a 40% column must fill the
    // other 60%, so 40 / 0.6 rounds to 67, while the 7 at 40% needs only 17.5.
    const struct {
        std::string what;
        std::vector<Column> columns;
        // An upper limit that yields to the mins: 600 of max content is cut to 400, but 600 of
        // mins stays 600.
        int available;
        int width;
    } cases[] = {
        {"the columns' max content", {fixed(0, 220), {9, 9}}, 800, 229},
        {"no wider than available", {{100, 300}, {100, 300}}, 400, 400},
        {"no narrower than the min widths", {{300, 300}, {300, 300}}, 400, 600},
        {"a percentage column widens it so the others have what is left",
         {percent(7, 7, 40), {40, 40}},
         800,
         67},
        {"a percentage column's content at its share", {percent(50, 50, 25), {10, 10}}, 800, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(html_view::view::table_widths::auto_table_width(c.columns, c.available), c.width);
    }
}

} // namespace
