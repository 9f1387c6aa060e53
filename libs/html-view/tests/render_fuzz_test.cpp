// Hostile and mutated bodies through the render worker: layout, extraction and the first strip;
// and every strip of them against litehtml's walk of the whole tree.
// Memory faults cannot be caught, so the asan tree runs this too.
#include "gui_app.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <html_view/view/render.hpp>
#include <html_view/view/render_worker.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace html_view::view;

// Rows below tables nested deeper than the sanitiser keeps, with cells of several widths.
std::string rows_below_nested_tables() {
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += i % 2 ? "<table width=\"100%\"><tr><td>a</td><td>" : "<table><tr><td>";
    for (int i = 0; i < 400; ++i)
        out += "<tr><td valign=\"middle\">Zeile</td><td width=\"40%\">x</td></tr>";
    for (int i = 0; i < 8; ++i)
        out += "</td></tr></table>";
    return out;
}

// A row of 300 cells above 300 rows of one cell: padded, its grid takes just more than the
// document's allowance, so mutations lay it out as blocks or as a grid.
std::string wide_row_above_short_rows() {
    std::string out = "<table><caption>Titel</caption><colgroup><col width=\"20\"></colgroup><tr>";
    for (int i = 0; i < 300; ++i)
        out += "<td>x";
    for (int i = 0; i < 300; ++i)
        out += "<tr><td>y";
    return out + "</table>";
}

std::vector<std::string> seeds() {
    return {html_view_test::read_fixture("hostile.html"),
            html_view_test::read_fixture("reply.html"),
            html_view_test::read_fixture("receipt.html"),
            html_view_test::read_fixture("newsletter.html"),
            rows_below_nested_tables(),
            wide_row_above_short_rows()};
}

test_support::fuzz::Options fuzz_options() {
    test_support::fuzz::Options options;
    options.inputs = 150;
    options.max_size = 8 * 1024;
    options.base_limit = std::chrono::milliseconds(3000);
    options.limit_per_kib = std::chrono::microseconds(20000);
    options.tokens = {"<div>",
                      "</div>",
                      "<table><tr><td>",
                      "</td></tr></table>",
                      "<img src=\"cid:x\" width=\"9\" height=\"9\">",
                      "<a href=\"https://a.example/\">",
                      "</a>",
                      "<br>",
                      "<p style=\"",
                      "position:fixed;",
                      "overflow:hidden;",
                      "opacity:0.01;",
                      "\">",
                      "<style>@import url(x.css); p{float:left}</style>",
                      "&nbsp;",
                      "<li>",
                      "<td colspan=\"2147483647\" rowspan=\"0\">",
                      "<td rowspan=\"2147483647\" colspan=\"0\">",
                      "<tr><td>y"};
    options.nesting = {
        {"<div>", "</div>"}, {"<b>", "</b>"}, {"<table><tr><td>", "</td></tr></table>"}};
    return options;
}

TEST(RenderFuzz, HostileAndMutatedBodiesLayOutAndPaint) {
    html_view_test::ensure_app();
    QObject context;
    std::uint64_t answered = 0;
    RenderWorker worker(&context, [&](RenderResponse r) {
        std::visit([&](const auto& x) { answered = x.generation; }, r);
    });
    ASSERT_TRUE(worker.started());
    std::uint64_t generation = 0;
    const auto through_worker = [&](std::string_view body) {
        ++generation;
        LayoutRequest request;
        request.generation = generation;
        request.html = std::make_shared<const std::string>(body);
        request.params = {500, 1};
        worker.send(std::move(request));
        worker.send(PaintRequest{generation, 0});
        // The paint answers after the layout; a failed layout answers alone.
        EXPECT_TRUE(html_view_test::wait_until([&] { return answered == generation; }));
    };

    EXPECT_TRUE(test_support::fuzz::run(seeds(), fuzz_options(), through_worker));
}

// Strips are painted from the elements that meet them; mutated trees, with their anonymous table
// parts, stray floats and positioned boxes, must paint exactly what the whole walk paints.
TEST(RenderFuzz, MutatedBodiesPaintEveryStripAsTheWholeWalk) {
    html_view_test::ensure_app();
    const auto every_strip = [&](std::string_view body) {
        LayoutRequest request;
        request.generation = 1;
        request.html = std::make_shared<const std::string>(body);
        request.params = {300, 1.25F};
        LayoutReady ready;
        const auto layout = Layout::create(request, ready);
        if (!layout)
            return;
        for (std::uint32_t strip = 0; strip * strip_height < ready.content_height; ++strip) {
            const auto [first, end] = strip_rows(strip, ready.content_height);
            const QImage culled = layout->paint(strip).pixels;
            const QImage whole = layout->paint_rows_whole_tree(first, end);
            if (culled.size() != whole.size() ||
                (culled.sizeInBytes() > 0 && std::memcmp(culled.constBits(), whole.constBits(),
                                                         std::size_t(culled.sizeInBytes())) != 0)) {
                ADD_FAILURE() << "strip " << strip << " of: " << body.substr(0, 400);
            }
        }
    };
    test_support::fuzz::Options options = fuzz_options();
    options.seed = 7;
    options.tokens.insert(options.tokens.end(),
                          {"position:absolute;top:300px;", "position:relative;top:-90px;",
                           "z-index:-1;", "float:right;width:40%;", "margin-top:-200px;",
                           "height:400px;", "line-height:2px;font-size:30px;",
                           "<span style=\"background-color:#ff0;padding:5px\">", "</span>",
                           "<td rowspan=\"3\" style=\"background-color:#0f0\">",
                           "<tr style=\"background-color:#00f\">", "<caption>c</caption>"});
    EXPECT_TRUE(test_support::fuzz::run(seeds(), options, every_strip));
}

} // namespace
