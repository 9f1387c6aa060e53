#pragma once

// The widths of a table's columns as browsers share a table's width among them (automatic table
// layout): each column between its narrowest (min-content) and its widest (max-content) width,
// percentage columns at their share, columns with a width of their own at that width; what is
// left over goes to the columns without a width in proportion to their content.
//
// litehtml gives all spare width to the last column whose content can wrap, and keeps every
// column at the width it asks for even when together they ask for more than the table holds.

#include <vector>

namespace html_view::view::table_widths {

enum class Kind { Auto, Fixed, Percent };

struct Column {
    int min = 0; // min-content width, border box
    int max = 0; // max-content width; for a fixed column its width (never below `min`)
    Kind kind = Kind::Auto;
    float percent = 0; // for `Percent`
};

// The columns' width of a table whose width is automatic: as wide as its columns' content asks
// (percentage columns widen it so that they can have their share), at most `available`, at
// least the columns' min-content widths.
int auto_table_width(const std::vector<Column>& columns, int available);

// The widths of the columns sharing `width`, which add up to `width` unless the columns' min
// widths add up to more (then each has its min width).
std::vector<int> distribute(const std::vector<Column>& columns, int width);

} // namespace html_view::view::table_widths
