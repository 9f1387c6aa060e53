// Fuzz driver of the presentational hints: bodies full of the attributes the sanitiser keeps, with
// mangled values, mutated, sanitised, laid out (with and without a doctype) and painted; and the
// hints' cost grows linearly with the body. Memory faults cannot be caught, so the asan tree runs
// this too.
#include "gui_app.hpp"

#include <gtest/gtest.h>
#include <html_view/view/hints.hpp>
#include <html_view/view/render.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace html_view::view;

// The first seed is a whole mail of nested tables without a doctype, the second a small body with
// one, and the third crowds together the cases where columns compete for width. Mutation starts
// from these, so a newly supported attribute is reached more often once it stands in a seed or in
// the tokens below.
std::vector<std::string> seeds() {
    return {
        "<body bgcolor=\"#eee\" text=\"333\" link=\"red\" background=\"cid:bg\">"
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>"
        "<td align=\"center\" valign=\"top\"><table width=\"600\" align=\"center\" border=\"1\" "
        "rules=\"rows\" frame=\"hsides\" cellpadding=\"10\"><tr height=\"40\" align=\"middle\">"
        "<td width=\"50%\" height=\"20\" nowrap bgcolor=\"#fff\"><img src=\"cid:a\" width=\"600\" "
        "height=\"260\" align=\"left\" hspace=\"4\" vspace=\"3\" border=\"2\" alt=\"Bild\">"
        "<p align=\"center\">Text</p><ul type=\"square\"><li>a</li></ul>"
        "<ol start=\"3\" type=\"I\" reversed><li>b</li></ol></td></tr></table></td></tr></table>"
        "<center><div align=\"right\"><table width=\"200\"><tr><td>r</td></tr></table></div>"
        "</center><font face=\"Arial, 'DejaVu Sans'\" size=\"+2\" color=\"blue\">f</font>"
        "<br clear=\"all\"><hr noshade size=\"6\" width=\"50%\" align=\"right\" color=\"red\">"
        "<h3 align=\"justify\">h</h3><table><col width=\"80\"><colgroup width=\"20%\"></colgroup>"
        "<thead valign=\"bottom\" bgcolor=\"a0b0c0\" align=\"right\"><tr><th>x</th></tr></thead>"
        "</table><a href=\"https://a.example/\"><img src=\"https://img.example/x.png\" "
        "width=\"10\" height=\"10\"></a></body>",
        "<!DOCTYPE html><div align=\"center\"><p>x</p><table><tr><td><p>y</p></td></tr></table>"
        "</div>",
        // Columns sharing their table: widths with padding asking for too much, percentages,
        // spanning cells, percentages inside percentages, breaks and bordered boxes.
        "<table width=\"600\" cellpadding=\"0\"><tr><td width=\"200\" style=\"padding:10px\">"
        "a</td><td width=\"30%\">b c</td><td>d</td></tr><tr><td colspan=\"2\">e f g</td>"
        "<td width=\"400\" rowspan=\"2\">h</td></tr></table><div style=\"font-size:0;"
        "width:50%\"><div style=\"display:inline-block;width:50%\"><table width=\"100%\">"
        "<tr><td>i</td><td>j</td></tr></table></div> <div style=\"display:inline-block;"
        "width:50%\">k</div></div><p>l<br><br>m</p><div style=\"border:1px solid;"
        "margin:10px\">n</div><p><font size=\"1\">o</font></p>",
    };
}

// A body passes when it lays out and paints within the limits; what it looks like is not compared.
// The exact boxes are the business of the hints tests.
TEST(HintsFuzz, MangledPresentationalAttributesLayOutAndPaint) {
    html_view_test::ensure_app();
    test_support::fuzz::Options options;
    // Inputs are few and small because each one is a full layout. The allowance per KiB is 20 ms,
    // so even 8 KiB add up to only 160 ms, little beside the base of 3 s.
    options.inputs = 200;
    options.max_size = 8 * 1024;
    options.base_limit = std::chrono::milliseconds(3000);
    options.limit_per_kib = std::chrono::microseconds(20000);
    // Attributes begin with a blank so that they stay separate when they land inside a tag. Their
    // values are negative, empty, of the wrong kind or too large: 4000000000 does not fit a signed
    // 32-bit integer and 9999999999 not even an unsigned one. The tags without their closing
    // bracket swallow what follows them as attributes, and the lone bracket ends a tag early.
    options.tokens = {" align=\"center\"",
                      " align=\"left\"",
                      " align=\"right\"",
                      " align=\"middle\"",
                      " valign=\"top\"",
                      " width=\"0\"",
                      " width=\"99999999\"",
                      " width=\"-5%\"",
                      " height=\"1e9\"",
                      " cellpadding=\"-1\"",
                      " cellpadding=\"4000000000\"",
                      " border=\"x\"",
                      " rules=\"all\"",
                      " frame=\"void\"",
                      " size=\"+\"",
                      " size=\"-99\"",
                      " face=\"a;b{c}\"",
                      " color=\"#12\"",
                      " bgcolor=\"transparent\"",
                      " hspace=\"9999999999\"",
                      " background=\"cid:a\"",
                      " background=\"url(x)\"",
                      " nowrap",
                      " clear=\"both\"",
                      " type=\"A\"",
                      " noshade",
                      " colspan=\"3\"",
                      " colspan=\"0\"",
                      " rowspan=\"2\"",
                      " width=\"45%\"",
                      " width=\"200\" style=\"padding:10px\"",
                      " style=\"font-size:0\"",
                      " style=\"display:inline-block;width:50%\"",
                      " style=\"border:2px solid;margin:10px 0\"",
                      "<br><br>",
                      "<center>",
                      "</center>",
                      "<table>",
                      "<tr>",
                      "<td>",
                      "</td>",
                      "<p>",
                      "<img src=\"cid:a\"",
                      "<!DOCTYPE html>",
                      "<font",
                      "<hr",
                      "<br",
                      ">"};
    // Each pair is an opening and its closing text. All three centre or align their content, so
    // nesting them gives the hints long chains of ancestors that have an alignment of their own.
    options.nesting = {{"<div align=\"center\">", "</div>"},
                       {"<table align=\"center\"><tr><td align=\"right\">", "</td></tr></table>"},
                       {"<center>", "</center>"}};
    // Unlike the growth tests below, this accepts a null layout: a mangled body may be refused,
    // but it must not crash or hang.
    const auto lay_out = [](std::string_view body) {
        LayoutRequest request;
        request.generation = 1;
        // The request owns a copy of the body, as a shared string cannot refer to the characters
        // behind the view.
        request.html = std::make_shared<const std::string>(body);
        request.params = {640, 1};
        LayoutReady ready;
        const auto layout = Layout::create(request, ready);
        // Damaged markup can lay out to no height at all, and then there is nothing to paint.
        if (layout && ready.content_height > 0) {
            EXPECT_FALSE(layout->paint(0).pixels.isNull());
        }
    };
    EXPECT_TRUE(test_support::fuzz::run(seeds(), options, lay_out));
}

// Centring and the quirks margins look at ancestors and siblings: nested centred blocks and long
// runs of siblings must not cost more than their length.
TEST(HintsFuzz, CostGrowsLinearly) {
    html_view_test::ensure_app();
    const auto lay_out = [](std::string_view body) {
        LayoutRequest request;
        request.generation = 1;
        request.html = std::make_shared<const std::string>(body);
        request.params = {640, 1};
        LayoutReady ready;
        // Every body has to produce a layout here, since a quick refusal would otherwise pass for
        // a fast layout.
        EXPECT_TRUE(Layout::create(request, ready));
    };
    const auto siblings = [](std::size_t n) {
        std::string body = "<table><tr><td>";
        for (std::size_t i = 0; i < n; ++i)
            body += "<p align=\"center\">x</p>";
        return body + "</td></tr></table>";
    };
    EXPECT_LT(test_support::fuzz::growth(siblings, lay_out, 200), 24);
}

// Sharing a table's width among its columns looks at every cell once; wide tables, tables with
// spanning cells and breaks in long runs cost no more than their length.
TEST(HintsFuzz, ColumnsAndBreaksCostGrowsLinearly) {
    html_view_test::ensure_app();
    const auto lay_out = [](std::string_view body) {
        LayoutRequest request;
        request.generation = 1;
        request.html = std::make_shared<const std::string>(body);
        request.params = {640, 1};
        LayoutReady ready;
        EXPECT_TRUE(Layout::create(request, ready));
    };
    // A single row grows sideways. Cells with no width alternate with cells of 40 px and 4 px
    // padding on each side, so both fixed and free columns increase with n.
    const auto wide = [](std::size_t n) {
        std::string body = "<table width=\"600\"><tr>";
        for (std::size_t i = 0; i < n; ++i)
            body += i % 2 ? "<td width=\"40\" style=\"padding:4px\">x</td>" : "<td>y z</td>";
        return body + "</tr></table>";
    };
    // Here the table grows downwards and keeps three columns: each round adds a row with one cell
    // across all three and a row of three single cells, so n rounds give 2n rows and 4n cells.
    const auto spanning = [](std::size_t n) {
        std::string body = "<table width=\"600\">";
        for (std::size_t i = 0; i < n; ++i)
            body += "<tr><td colspan=\"3\">a b</td></tr><tr><td>c</td><td width=\"20%\">d</td>"
                    "<td width=\"50\">e</td></tr>";
        return body + "</table>";
    };
    // A round makes three lines: the break after x ends its line, the next one ends an empty line,
    // and the third stands inside the bold element after y.
    const auto breaks = [](std::size_t n) {
        std::string body = "<p>";
        for (std::size_t i = 0; i < n; ++i)
            body += "x<br><br><b>y<br></b>";
        return body + "</p>";
    };
    // The breaks begin from a larger size than the two tables, 200 rounds against 100; the bound
    // on the growth is the same for all three.
    EXPECT_LT(test_support::fuzz::growth(wide, lay_out, 100), 24);
    EXPECT_LT(test_support::fuzz::growth(spanning, lay_out, 100), 24);
    EXPECT_LT(test_support::fuzz::growth(breaks, lay_out, 200), 24);
}

} // namespace
