// Strips painted from what meets them against litehtml's walk of the whole tree: a strip that
// misses an element, or draws one in another order, differs in its pixels.
#include "gui_app.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <html_view/view/render.hpp>
#include <string>

namespace {

using namespace html_view;

std::unique_ptr<view::Layout> layout_of(std::string html, view::LayoutParams params,
                                        view::LayoutReady& ready) {
    html_view_test::ensure_app();
    view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(std::move(html));
    request.params = params;
    return view::Layout::create(request, ready);
}

// Elements whose painting reaches far from their place in the tree or in their parent's box.
std::string layers() {
    std::string html = "<body style=\"margin:0\">"
                       "<div style=\"position:fixed;top:0;left:0;width:200px;height:30px;"
                       "background-color:#ff0000\">fest</div>"
                       "<div style=\"position:relative;height:40px\">"
                       "<div style=\"position:absolute;top:1400px;left:20px;width:300px;"
                       "height:90px;background-color:#00aa00;z-index:2\">weit unten</div>"
                       "<div style=\"position:absolute;top:900px;left:0;width:400px;"
                       "height:300px;background-color:#0000aa;z-index:-1\"></div></div>";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        html += "<p style=\"margin:0;line-height:4px;font-size:30px\">Zeile " + n + "</p>";
        if (i % 7 == 0)
            html += "<div style=\"float:" + std::string(i % 2 ? "right" : "left") +
                    ";width:120px;height:700px;background-color:#ddaa00\">Float " + n + "</div>";
        if (i % 9 == 0)
            html += "<div style=\"margin-top:-300px;background-color:#aa00aa;height:20px\">"
                    "hoch</div>";
    }
    html += "<table cellspacing=\"4\" style=\"background-color:#eeeeee\">"
            "<caption style=\"background-color:#99ccff\">Tabelle</caption>";
    for (int i = 0; i < 30; ++i) {
        html += "<tr style=\"background-color:#" + std::string(i % 2 ? "ccffcc" : "ffcccc") +
                "\"><td style=\"height:" + std::to_string(30 + i * 7) + "px\">Zelle " +
                std::to_string(i) + "</td>";
        if (i % 10 == 0)
            html += "<td rowspan=\"9\" style=\"background-color:#663399;color:#ffffff\">"
                    "über neun Zeilen</td>";
        html += "</tr>";
    }
    html += "</table>"
            "<div style=\"overflow:hidden;height:300px;background-color:#cccccc\">"
            "<div style=\"height:900px;background-color:#333333\">abgeschnitten</div></div>"
            "<ul>";
    for (int i = 0; i < 30; ++i)
        html += "<li>Punkt <span style=\"background-color:#ffee00;padding:6px\">mit einem "
                "langen hinterlegten Text, der über mehrere Zeilen läuft, damit die Hinterlegung "
                "umbricht</span> <span style=\"display:inline-block;width:60px;height:50px;"
                "background-color:#00cccc\"></span></li>";
    return html + "</ul><div style=\"height:30px\">unten<div style=\"position:fixed;top:60px;"
                  "left:300px;width:100px;height:40px;background-color:#ff8800\">auch fest</div>"
                  "</div></body>";
}

struct Case {
    const char* name;
    std::string html;
    view::LayoutParams params;
};

TEST(PaintCull, EveryStripMatchesTheWalkOfTheWholeTree) {
    view::LayoutParams dark{600, 1.5F};
    dark.adapt_colours = true;
    dark.background = {0x1e, 0x1e, 0x1e};
    dark.text = {0xe6, 0xe6, 0xe6};
    dark.link = {0x8a, 0xb4, 0xf8};
    const std::vector<Case> cases = {
        {"layers", layers(), {600, 1}},
        {"layers dark", layers(), dark},
        {"long", html_view_test::read_fixture("long.html"), {600, 1}},
        {"hostile", html_view_test::read_fixture("hostile.html"), {600, 1}},
        {"newsletter", html_view_test::read_fixture("newsletter.html"), dark},
        {"receipt", html_view_test::read_fixture("receipt.html"), {350, 2}},
        {"reply", html_view_test::read_fixture("reply.html"), {600, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view::LayoutReady ready;
        const auto layout = layout_of(c.html, c.params, ready);
        ASSERT_TRUE(layout);
        for (std::uint32_t strip = 0; strip * view::strip_height < ready.content_height; ++strip) {
            const auto [first, end] = view::strip_rows(strip, ready.content_height);
            const QImage culled = layout->paint(strip).pixels;
            const QImage whole = layout->paint_rows_whole_tree(first, end);
            ASSERT_FALSE(culled.isNull());
            ASSERT_EQ(culled.size(), whole.size());
            for (int y = 0; y < culled.height(); ++y)
                ASSERT_EQ(std::memcmp(culled.constScanLine(y), whole.constScanLine(y),
                                      std::size_t(culled.width()) * 4),
                          0)
                    << "strip " << strip << " row " << y;
        }
        // Painting leaves nothing marked: a second painting of the first strip is the same.
        const auto [first, end] = view::strip_rows(0, ready.content_height);
        EXPECT_EQ(layout->paint(0).pixels, layout->paint_rows_whole_tree(first, end));
    }
}

} // namespace
