#include "gui_app.hpp"

#include <QColor>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <html_view/view/boxes.hpp>
#include <html_view/view/render.hpp>
#include <malloc.h>
#include <map>
#include <random>

namespace {

using namespace html_view;
using html_view::view::Layout;
using html_view::view::LayoutReady;
using html_view::view::LayoutRequest;

struct Rendered {
    std::unique_ptr<Layout> layout;
    LayoutReady ready;
};

Rendered render(std::string html, view::LayoutParams params = {600, 1},
                std::shared_ptr<const extract::ImageMap> images = {}) {
    html_view_test::ensure_app();
    LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(std::move(html));
    request.params = params;
    request.images = std::move(images);
    Rendered r;
    r.layout = Layout::create(request, r.ready);
    return r;
}

QImage full(const Rendered& r) {
    return r.layout->paint_rows(0, r.layout->content_height());
}

void save(const QImage& image, const std::string& name) {
    std::filesystem::create_directories("renders");
    image.save(QString::fromStdString("renders/" + name + ".png"));
}

QColor at(const QImage& image, float x, float y) {
    return image.pixelColor(int(x), int(y));
}

std::shared_ptr<const extract::ImageMap> hero_map() {
    QImage hero(600, 200, QImage::Format_RGB32);
    hero.fill(QColor(0x20, 0xa0, 0x40));
    auto bytes = std::make_shared<const std::string>(html_view_test::png_of(hero));
    auto probe = sanitize::probe_image(*bytes, 1 << 24);
    auto map = std::make_shared<extract::ImageMap>();
    (*map)["cid:hero@shop.example"] = {bytes, probe.value()};
    return map;
}

TEST(Render, NewsletterButtonsImagesAndPlaceholder) {
    const std::string html = html_view_test::read_fixture("newsletter.html");
    const Rendered r = render(html);
    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.ready.device_width, 600u);
    EXPECT_GT(r.ready.content_height, 400u);
    const QImage image = full(r);
    save(image, "newsletter");

    // Each button's link box has the button's background at its centre.
    const auto& links = r.ready.extraction->links;
    const std::vector<std::pair<std::string, QColor>> buttons = {
        {"https://shop.example/jacken", QColor(0x1a, 0x73, 0xe8)},
        {"https://shop.example/sale", QColor(0xd9, 0x30, 0x25)}};
    for (const auto& [href, colour] : buttons) {
        const auto it = std::find_if(links.begin(), links.end(),
                                     [&](const extract::LinkBox& l) { return l.href == href; });
        ASSERT_NE(it, links.end()) << href;
        ASSERT_FALSE(it->rects.empty());
        ASSERT_EQ(it->rects.size(), 1u);
        const auto& box = it->rects.front();
        EXPECT_EQ(at(image, (box.left + box.right) / 2, (box.top + box.bottom) / 2), colour)
            << href;
    }

    // The tracking pixel is neither an image box nor a remote image to load.
    for (const auto& img : r.ready.extraction->images)
        EXPECT_EQ(img.src.find("track."), std::string::npos);
    for (const auto& url : r.ready.remote_images)
        EXPECT_EQ(url.find("track."), std::string::npos);
    EXPECT_GE(r.ready.tracking_images, 1u);
    EXPECT_THAT(r.ready.inline_images, testing::Contains("cid:hero@shop.example"));

    // The unloaded hero is the placeholder grey; loaded, its own pixels.
    const auto hero =
        std::find_if(r.ready.extraction->images.begin(), r.ready.extraction->images.end(),
                     [](const extract::ImageBox& b) { return b.alt == "Herbstmode"; });
    ASSERT_NE(hero, r.ready.extraction->images.end());
    const float cx = (hero->rect.left + hero->rect.right) / 2;
    const float cy = (hero->rect.top + hero->rect.bottom) / 2;
    EXPECT_EQ(at(image, cx, cy), QColor(0xec, 0xec, 0xec));

    const Rendered loaded = render(html, {600, 1}, hero_map());
    ASSERT_TRUE(loaded.layout);
    const QImage with_hero = full(loaded);
    save(with_hero, "newsletter-hero");
    const auto& images = loaded.ready.extraction->images;
    const auto shown = std::find_if(images.begin(), images.end(), [](const extract::ImageBox& b) {
        return b.src == "cid:hero@shop.example";
    });
    ASSERT_NE(shown, images.end());
    EXPECT_EQ(at(with_hero, (shown->rect.left + shown->rect.right) / 2,
                 (shown->rect.top + shown->rect.bottom) / 2),
              QColor(0x20, 0xa0, 0x40));
}

TEST(Render, StripsStackToTheFullPaintAndAreOpaque) {
    std::string html = "<body style=\"margin:0\">";
    for (int i = 0; i < 10; ++i)
        html += "<div style=\"height:100px;background-color:#" +
                std::string(i % 2 ? "3366aa" : "ffffff") + "\">Zeile " + std::to_string(i) +
                "</div>";
    html += "</body>";
    view::LayoutParams params{300, 1};
    params.background = {10, 20, 30};
    const Rendered r = render(html, params);
    ASSERT_TRUE(r.layout);
    ASSERT_EQ(r.ready.content_height, 1000u);
    const auto s0 = r.layout->paint(0);
    const auto s1 = r.layout->paint(1);
    const auto s2 = r.layout->paint(2);
    EXPECT_EQ(s0.rows, 512u);
    EXPECT_EQ(s1.rows, 488u);
    EXPECT_EQ(s2.rows, 0u);
    EXPECT_EQ(r.layout->paint(1u << 23).rows, 0u);
    const QImage whole = full(r);
    for (int y = 0; y < 1000; ++y) {
        const QImage& strip = y < 512 ? s0.pixels : s1.pixels;
        const int row = y < 512 ? y : y - 512;
        ASSERT_EQ(std::memcmp(strip.constScanLine(row), whole.constScanLine(y), 300 * 4), 0)
            << "row " << y;
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(qAlpha(whole.pixel(x, y)), 255);
    }
    EXPECT_EQ(s0.pixels.format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST(Render, TransparentBodyIsPaintedOnTheViewBackground) {
    view::LayoutParams params{200, 1};
    params.background = {12, 34, 56};
    const Rendered r = render("<div style=\"height:50px\"></div>", params);
    ASSERT_TRUE(r.layout);
    EXPECT_EQ(r.layout->paint(0).pixels.pixelColor(100, 20), QColor(12, 34, 56));
}

TEST(Render, ScaleTwoDoublesDevicePixelsAndKeepsLogicalPositions) {
    const std::string html = html_view_test::read_fixture("reply.html");
    const Rendered one = render(html, {500, 1});
    const Rendered two = render(html, {500, 2});
    ASSERT_TRUE(one.layout && two.layout);
    EXPECT_EQ(two.ready.device_width, 2 * one.ready.device_width);
    const auto& a = one.ready.extraction->blocks;
    const auto& b = two.ready.extraction->blocks;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text);
        EXPECT_NEAR(a[i].left, b[i].left, 1.0);
        EXPECT_NEAR(a[i].top, b[i].top, 1.0);
        EXPECT_NEAR(a[i].right, b[i].right, 1.0);
        EXPECT_NEAR(a[i].bottom, b[i].bottom, 1.0);
    }
    save(full(two), "reply-scale2");
}

TEST(Render, ScaleAndWidthAreSanitised) {
    struct Case {
        float width, scale;
        std::uint32_t device_width;
        float used;
    };
    for (const Case c : {Case{100, 0, 100, 1}, Case{100, -2, 100, 1},
                         Case{100, std::numeric_limits<float>::quiet_NaN(), 100, 1},
                         Case{0, 2, 2, 2}, Case{1e9F, 1, 65535, 1}}) {
        const auto v = view::viewport_of({c.width, c.scale});
        EXPECT_EQ(v.device_width, c.device_width) << c.width << " " << c.scale;
        EXPECT_EQ(v.scale, c.used);
    }
}

TEST(Render, ReceiptOnADarkViewAdaptsCellsTextButNotGreyOrImages) {
    view::LayoutParams params{600, 1};
    params.adapt_colours = true;
    params.background = {0x1e, 0x1e, 0x1e};
    params.text = {0xe6, 0xe6, 0xe6};
    params.link = {0x8a, 0xb4, 0xf8};
    const view::Rgb background = view::rgb(0x1e, 0x1e, 0x1e);
    const Rendered r = render(html_view_test::read_fixture("receipt.html"), params);
    ASSERT_TRUE(r.layout);
    const QImage image = full(r);
    save(image, "receipt-dark");
    const auto block_of = [&](std::string_view text) {
        for (const auto& b : r.ready.extraction->blocks)
            if (b.text == text)
                return b;
        ADD_FAILURE() << text;
        return extract::TextBlock{};
    };
    const auto packed = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return view::rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
    };

    // The white cell: its padding is exactly the view background, its text reaches 4.5:1.
    const auto receipt = block_of("Kassenbon Nr. 4711");
    EXPECT_EQ(packed(int(receipt.left) - 6, int(receipt.top) + 4), background);
    double best = 1;
    for (int y = int(receipt.top); y < int(receipt.bottom); ++y)
        for (int x = int(receipt.left); x < int(receipt.right); ++x)
            best = std::max(best, view::contrast_ratio(packed(x, y), background));
    EXPECT_GE(best, 4.5);

    // The light-yellow notice becomes a dark colour, not the view background.
    const auto notice = block_of("Hinweis: Bitte bewahren Sie den Beleg auf.");
    const view::Rgb yellow = packed(int(notice.left) - 6, int(notice.top) + 2);
    EXPECT_LT(view::srgb_to_oklab(yellow).l, 0.62F);
    EXPECT_NE(yellow, background);

    // The mid-grey page keeps its colour; the white image keeps its pixels.
    EXPECT_EQ(packed(5, 5), view::rgb(0x80, 0x80, 0x80));
    const auto& images = r.ready.extraction->images;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(packed(int(images[0].rect.left + images[0].rect.right) / 2,
                     int(images[0].rect.top + images[0].rect.bottom) / 2),
              view::rgb(255, 255, 255));

    // Without adaptation the cell stays white.
    params.adapt_colours = false;
    const Rendered plain = render(html_view_test::read_fixture("receipt.html"), params);
    EXPECT_EQ(full(plain).pixelColor(int(receipt.left) - 6, int(receipt.top) + 4),
              QColor(255, 255, 255));
}

TEST(Render, UserAgentRules) {
    view::LayoutParams params{600, 1};
    EXPECT_EQ(view::user_agent_rules(params).find(":root"), std::string::npos);
    params.adapt_colours = true;
    params.text = {0xe6, 0x0a, 0xff};
    params.link = {0x01, 0x02, 0x03};
    EXPECT_NE(view::user_agent_rules(params).find(
                  ":root { color: #e60aff; } a:link, a:visited { color: #010203; }"),
              std::string::npos);
}

// The parsed user-agent rules are shared between layouts; each layout still gets its own colours.
TEST(Render, LayoutsSharingTheParsedRulesKeepTheirOwnTextColour) {
    const std::string html = "<p style=\"font:bold 48px sans-serif;margin:0\">HHHH</p>";
    const auto count_of = [](const QImage& image, QColor colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    };
    const QColor red(0xff, 0x40, 0x40);
    const QColor green(0x40, 0xff, 0x40);
    for (const QColor& colour : {red, green, red}) {
        view::LayoutParams params{300, 1};
        params.adapt_colours = true;
        params.background = {0, 0, 0};
        params.text = {std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                       std::uint8_t(colour.blue())};
        const Rendered r = render(html, params);
        ASSERT_TRUE(r.layout);
        const QImage image = r.layout->paint(0).pixels;
        const QColor other = colour == red ? green : red;
        EXPECT_GT(count_of(image, colour), 100);
        EXPECT_EQ(count_of(image, other), 0);
    }
}

TEST(Render, DeeplyNestedTablesBecomeBlocks) {
    // Forty nested tables used to take litehtml longer than any watchdog; now they lay out and
    // their text is still there.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<table><tr><td>";
    deep += "ganz innen";
    for (int i = 0; i < 40; ++i)
        deep += "</td></tr></table>";
    const Rendered r = render(deep);
    ASSERT_TRUE(r.layout);
    const auto& blocks = r.ready.extraction->blocks;
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                            [](const extract::TextBlock& b) { return b.text == "ganz innen"; }));
}

// litehtml lays out a table cell's content several times for each layout of its table, so a
// cell's layouts multiplied with every level of nesting, and whatever lay below the deepest
// table (rows of tables nested too deep, written as blocks) was laid out hundreds of times.
// Every cell is now laid out a number of times that grows with its depth, not exponentially.
TEST(Render, RowsBelowNestedTablesAreLaidOutAFewTimes) {
    const auto nest = [](int depth, std::string_view open, std::string_view close,
                         std::string_view inside) {
        std::string out;
        for (int i = 0; i < depth; ++i)
            out += open;
        out += inside;
        for (int i = 0; i < depth; ++i)
            out += close;
        return out;
    };
    const auto rows = [](int n, std::string_view row) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += row;
        return out;
    };
    // A cell is laid out a few times for each level of tables around it.
    constexpr std::uint64_t per_cell_and_level = 4;
    const struct {
        const char* name;
        std::string html;
        std::uint64_t cells; // table cells of the sanitised body
        std::uint64_t depth; // the deepest cell's tables
    } cases[] = {
        {"rows below eight automatic tables",
         nest(8, "<table><tr><td>", "</td></tr></table>",
              "<table>" + rows(2000, "<tr><td>Zeile</td></tr>") + "</table>"),
         6, 6},
        {"rows in the deepest table",
         nest(5, "<table><tr><td>", "</td></tr></table>",
              "<table>" + rows(300, "<tr><td>a</td><td>b</td></tr>") + "</table>"),
         5 + 600, 6},
        {"two columns at every level",
         nest(6, "<table width=\"100%\"><tr><td>Spalte</td><td>", "</td></tr></table>", "innen"),
         12, 6},
        {"full-width tables",
         nest(6, "<table width=\"100%\" cellpadding=\"4\"><tr><td>", "</td></tr></table>",
              rows(500, "<p>Absatz</p>")),
         6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered r = render(c.html);
        ASSERT_TRUE(r.layout);
        EXPECT_GT(r.ready.cell_layouts, 0u);
        EXPECT_LE(r.ready.cell_layouts, per_cell_and_level * c.depth * c.cells)
            << r.ready.cell_layouts;
    }
}

// The hostile shape itself: eight nested tables, then 100,000 rows.
TEST(Render, HundredThousandRowsBelowNestedTablesLayOut) {
    std::string html;
    for (int i = 0; i < 8; ++i)
        html += "<table><tr><td>";
    for (int i = 0; i < 100000; ++i)
        html += "<tr><td>x</td></tr>";
    for (int i = 0; i < 8; ++i)
        html += "</td></tr></table>";
    const Rendered r = render(html);
    ASSERT_TRUE(r.layout);
    EXPECT_LE(r.ready.cell_layouts, 4u * 6u * 6u) << r.ready.cell_layouts;
    EXPECT_GT(r.layout->content_height(), 100000u * 10u);
}

// The bytes malloc holds for the program, its own mappings of large blocks included.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// litehtml keeps a grid cell for every column a cell spans and pads every row to the widest:
// spans of the largest width browsers read, in a few kilobytes of mail, took gigabytes. The grid
// cells the spans of a document's tables add come from the document's allowance; a table whose
// spans would add more than is left keeps none and lays out.
TEST(Render, TableSpansTakeBoundedMemory) {
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        {"cells of 1000 columns in a row",
         "<table><tr>" + repeat("<td colspan=1000>x", 3000) + "</table>"},
        {"rows under a cell of 1000 columns",
         "<table><tr><td colspan=1000>x" + repeat("<tr><td>y", 3000) + "</table>"},
    };
    // What the grids of these spans would take: three million cells of 64 bytes.
    constexpr std::size_t bound = 64u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = heap_in_use();
        const Rendered r = render(c.html);
        const std::size_t after = heap_in_use();
        ASSERT_TRUE(r.layout);
        EXPECT_LT(after - std::min(after, before), bound);
    }

    // A long table whose cells each span two rows keeps its spans: the row below a span only
    // gives it its column.
    const Rendered kept = render("<table>" + repeat("<tr><td rowspan=2>a<td>b<tr><td>c", 3000) +
                                 "<tr><td id=ref-a rowspan=2>a<td>b<tr><td id=ref-c>c</table>");
    ASSERT_TRUE(kept.layout);
    std::map<std::string, view::ElementBox> boxes;
    for (const auto& b : view::marked_boxes(*kept.layout, "ref-"))
        boxes.emplace(b.id, b);
    ASSERT_TRUE(boxes.contains("ref-a") && boxes.contains("ref-c"));
    EXPECT_GE(boxes["ref-c"].left, boxes["ref-a"].left + boxes["ref-a"].width);
    EXPECT_GT(boxes["ref-a"].height, boxes["ref-c"].height);
}

// litehtml pads every row of a table's grid to the widest row: a row of 1000 cells above 3000
// short rows, in about 42 KB of mail, took 214 MB. The grid cells no cell of the mail stands for
// come from one allowance per document, which grows with the mail; a table that would take more
// is laid out as blocks. Each shape holds less than twice what its cells take one to a row.
TEST(Render, PaddedTableGridsTakeMemoryInProportionToTheMail) {
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const auto held = [](const std::string& html) {
        const std::size_t before = heap_in_use();
        const Rendered r = render(html);
        const std::size_t after = heap_in_use();
        EXPECT_TRUE(r.layout);
        return after - std::min(after, before);
    };
    const std::string wide = "<tr>" + repeat("<td>x", 1000);
    const std::string tall = repeat("<tr><td>x", 1000);
    const struct {
        const char* name;
        std::string html;
        std::string one_to_a_row;
    } cases[] = {
        {"a row of 1000 cells above 3000 rows of one cell",
         "<table>" + wide + repeat("<tr><td>y", 3000) + "</table>",
         "<table>" + tall + repeat("<tr><td>y", 3000) + "</table>"},
        {"3000 rows of one cell above a row of 1000 cells",
         "<table>" + repeat("<tr><td>y", 3000) + wide + "</table>",
         "<table>" + repeat("<tr><td>y", 3000) + tall + "</table>"},
        {"ten tables of a row of 1000 cells above 300 rows",
         repeat("<table>" + wide + repeat("<tr><td>y", 300) + "</table>", 10),
         repeat("<table>" + tall + repeat("<tr><td>y", 300) + "</table>", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t padded = held(c.html);
        const std::size_t flat = held(c.one_to_a_row);
        if (flat == 0)
            GTEST_SKIP() << "the allocator reports no heap (a sanitizer's)";
        EXPECT_LT(padded, 2 * flat) << padded << " bytes against " << flat;
    }
}

TEST(Extract, ClippingOpacityFontsAndLinkText) {
    const Rendered r = render(
        "<body style=\"margin:0\">"
        "<div style=\"overflow:hidden;width:100px;height:50px\">"
        "<img alt=\"outside\" style=\"margin-top:80px\" width=\"20\" height=\"20\" "
        "src=\"cid:a\"></div>"
        "<div style=\"overflow:hidden;width:100px;height:50px\">"
        "<img alt=\"part\" style=\"margin-left:90px\" width=\"20\" height=\"20\" src=\"cid:b\">"
        "</div>"
        "<div style=\"opacity:0.01\"><a href=\"https://a.example/\">faint</a></div>"
        "<div style=\"opacity:0.05\"><a href=\"https://b.example/\">seen</a></div>"
        "<p><a href=\"https://c.example/\">  \n Erste \n\n  zweite   </a></p>"
        "<p style=\"font-size:2px\">winzig</p>"
        "<p>Ein Satz</p>"
        "</body>");
    ASSERT_TRUE(r.layout);
    const auto& x = *r.ready.extraction;
    std::vector<std::string> alts;
    for (const auto& img : x.images)
        alts.push_back(img.alt);
    EXPECT_THAT(alts, testing::ElementsAre("part"));
    if (!x.images.empty()) {
        EXPECT_FLOAT_EQ(x.images[0].rect.right, 100);
        EXPECT_FLOAT_EQ(x.images[0].rect.left, 90);
    }
    std::vector<std::string> hrefs;
    for (const auto& l : x.links)
        hrefs.push_back(l.href);
    EXPECT_THAT(hrefs, testing::ElementsAre("https://b.example/", "https://c.example/"));
    ASSERT_EQ(x.links.size(), 2u);
    EXPECT_EQ(x.links[1].text, "Erste zweite");

    const auto block =
        std::find_if(x.blocks.begin(), x.blocks.end(),
                     [](const extract::TextBlock& b) { return b.text == "Ein Satz"; });
    ASSERT_NE(block, x.blocks.end());
    ASSERT_EQ(block->lines.size(), 1u);
    // One cluster per character, in order, each with a positive advance.
    ASSERT_EQ(block->lines[0].clusters.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(block->lines[0].clusters[i].start, i);
        EXPECT_GT(block->lines[0].clusters[i].right, block->lines[0].clusters[i].left);
    }
    for (const auto& b : x.blocks)
        EXPECT_NE(b.text, "winzig");
}

TEST(Extract, LinesBreakAtBrAndByWrapping) {
    const Rendered r = render("<body style=\"margin:0\"><div style=\"width:120px\">"
                              "eins<br>zwei drei vier fünf sechs sieben</div></body>",
                              {300, 1});
    ASSERT_TRUE(r.layout);
    const auto& blocks = r.ready.extraction->blocks;
    ASSERT_EQ(blocks.size(), 1u);
    const auto& lines = blocks[0].lines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].explicit_break);
    EXPECT_FALSE(lines[1].explicit_break);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i].top, lines[i - 1].bottom - 0.5);
    // "ü" is two bytes: the cluster after it starts two bytes on.
    const std::string& text = blocks[0].text;
    const auto u = text.find("ü");
    ASSERT_NE(u, std::string::npos);
    bool seen = false;
    for (const auto& line : lines)
        for (const auto& c : line.clusters)
            if (c.start == u) {
                EXPECT_EQ(c.end, u + 2);
                seen = true;
            }
    EXPECT_TRUE(seen);
}

// A word met again is measured in its own font and placed at its own box.
TEST(Extract, RepeatedWordsKeepTheirFontAndPlace) {
    const Rendered r = render("<body style=\"margin:0;font-size:14px\">"
                              "<p>Wort Wort</p><p style=\"font-size:42px\">Wort</p>"
                              "<p style=\"font-size:42px;margin-left:100px\">Wort</p></body>",
                              {600, 1});
    ASSERT_TRUE(r.layout);
    const auto& blocks = r.ready.extraction->blocks;
    ASSERT_EQ(blocks.size(), 3u);
    const auto width = [](const extract::TextLine& line, std::size_t from, std::size_t to) {
        return line.clusters[to - 1].right - line.clusters[from].left;
    };
    const auto& small = blocks[0].lines.at(0);
    // "Wort", the space, "Wort".
    ASSERT_EQ(small.clusters.size(), 9u);
    EXPECT_EQ(small.clusters[5].start, 5u);
    EXPECT_GT(small.clusters[5].left, small.clusters[3].right);
    EXPECT_FLOAT_EQ(width(small, 0, 4), width(small, 5, 9));
    const auto& large = blocks[1].lines.at(0);
    const auto& moved = blocks[2].lines.at(0);
    ASSERT_EQ(large.clusters.size(), 4u);
    ASSERT_EQ(moved.clusters.size(), 4u);
    EXPECT_NEAR(width(large, 0, 4) / width(small, 0, 4), 3.0, 0.3);
    EXPECT_FLOAT_EQ(moved.clusters[0].left - large.clusters[0].left, 100);
    EXPECT_FLOAT_EQ(width(moved, 0, 4), width(large, 0, 4));
}

TEST(ResourceProvider, BudgetLogAndMap) {
    QImage tiny(40, 4, QImage::Format_RGB32);
    std::minstd_rand noise(7); // noise, so that the PNG's data: URL is longer than 200
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 4; ++y)
            tiny.setPixel(x, y, 0xFF000000U | (noise() & 0xFFFFFFU));
    const std::string png = html_view_test::png_of(tiny);
    const QByteArray b64 = QByteArray::fromStdString(png).toBase64();
    auto map = std::make_shared<extract::ImageMap>();
    (*map)["https://img.example/a.png"] = {std::make_shared<const std::string>(png),
                                           sanitize::probe_image(png, 1 << 20).value()};
    extract::ResourceProvider provider(map);
    std::vector<std::size_t> sizes;
    const auto handler = [&](std::string_view, std::string_view bytes) {
        sizes.push_back(bytes.size());
    };
    for (int i = 0; i < 500; ++i)
        provider.fetch("data:image/png;base64," + b64.toStdString(), handler);
    provider.fetch("https://img.example/a.png", handler); // the 501st, though in the map
    provider.fetch("https://img.example/missing.png", handler);
    ASSERT_EQ(sizes.size(), 502u);
    EXPECT_EQ(sizes[0], png.size());
    EXPECT_EQ(sizes[499], png.size());
    EXPECT_EQ(sizes[500], 0u);
    EXPECT_EQ(sizes[501], 0u);
    EXPECT_EQ(provider.budget().count, 500u);
    EXPECT_EQ(provider.budget().pixels, 80000u);
    const auto log = provider.log();
    ASSERT_EQ(log.size(), 502u);
    ASSERT_GT(b64.size(), 200);
    EXPECT_EQ(log[0].url, ("data:image/png;base64," + b64.toStdString()).substr(0, 200));
    EXPECT_TRUE(log[0].delivered);
    EXPECT_FALSE(log[500].delivered);
    EXPECT_EQ(log[500].url, "https://img.example/a.png");

    extract::ResourceProvider fresh(map);
    fresh.fetch("https://img.example/a.png", handler);
    EXPECT_EQ(sizes.back(), png.size());
    fresh.fetch("data:image/png;base64,AAAA", handler);
    EXPECT_EQ(sizes.back(), 0u);
}

TEST(PendingImageRefs, SkipsKnownAndStripsCid) {
    const std::vector<std::string> sources = {"cid:logo@x", "https://img.example/a.png",
                                              "cid:known@x", "CID:upper@x"};
    const auto refs =
        view::pending_image_refs(sources, [](std::string_view s) { return s == "cid:known@x"; });
    EXPECT_THAT(refs, testing::ElementsAre("logo@x", "https://img.example/a.png", "CID:upper@x"));
}

TEST(Render, HostileBodyStaysInsideTheMapAndFixedBannerScrolls) {
    const Rendered r = render(html_view_test::read_fixture("hostile.html"), {600, 1});
    ASSERT_TRUE(r.layout);
    // Nothing is delivered but data: images, within their budget; the style import is never
    // asked for.
    std::size_t delivered = 0;
    for (const auto& entry : r.layout->provider().log()) {
        if (entry.delivered) {
            EXPECT_TRUE(entry.url.starts_with("data:")) << entry.url;
            ++delivered;
        }
        EXPECT_EQ(entry.url.find("x.css"), std::string::npos);
    }
    EXPECT_LE(delivered, 500u);
    // The banner is painted at its place at the top of the document, not at every viewport.
    const QImage top = r.layout->paint(0).pixels;
    EXPECT_EQ(top.pixelColor(250, 20), QColor(0xff, 0, 0));
    const auto second = r.layout->paint(1);
    ASSERT_GT(second.rows, 40u);
    EXPECT_NE(second.pixels.pixelColor(250, 20), QColor(0xff, 0, 0));
}

} // namespace

// The rows of pixels in which `match` holds somewhere, each with its first and last column.
struct PaintedRow {
    int y, first, last;
    bool operator==(const PaintedRow&) const = default;
    friend void PrintTo(const PaintedRow& r, std::ostream* os) {
        *os << "y " << r.y << ": " << r.first << ".." << r.last;
    }
};

template <class Match> std::vector<PaintedRow> painted_rows(const QImage& image, Match match) {
    std::vector<PaintedRow> rows;
    for (int y = 0; y < image.height(); ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y))) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0)
            rows.push_back({y, first, last});
    }
    return rows;
}

view::ElementBox box_of(const Layout& layout, std::string_view id) {
    for (const auto& b : view::marked_boxes(layout, "ref-"))
        if (b.id == id)
            return b;
    ADD_FAILURE() << "no box " << id;
    return {};
}

TEST(Render, RowBordersLieOnTheRowAndOnlyWhereBordersCollapse) {
    // A padded, bordered first row over a row whose first cell has a border of its own. Rows
    // have no padding, so the row's border is the bottom of its cells; with separate borders a
    // row draws none.
    struct Case {
        const char* collapse;
        bool row_border;
    };
    for (const Case c : {Case{"collapse", true}, Case{"separate", false}}) {
        SCOPED_TRACE(c.collapse);
        const auto r = render(
            std::string("<!doctype html><body style=\"margin:0;font:13px/22px 'DejaVu Sans'\">"
                        "<table style=\"margin-left:40px;border-spacing:0;border-collapse:") +
            c.collapse +
            "\"><tr style=\"border-bottom:2px solid #ff0000;padding:15px 0;"
            "background:#00ff00\"><th id=ref-a style=\"padding:0 15px 0 0\">Year</th>"
            "<th id=ref-b>Language</th></tr><tr><td id=ref-c style=\"border-bottom:2px solid "
            "#0000ff\">1995</td><td>PHP</td></tr></table>");
        const auto a = box_of(*r.layout, "ref-a");
        const auto b = box_of(*r.layout, "ref-b");
        const auto cell = box_of(*r.layout, "ref-c");
        ASSERT_GT(cell.top, a.top + a.height - 1);
        const QImage image = full(r);
        const int left = int(a.left), right = int(b.left + b.width) - 1;
        const int bottom = int(a.top + a.height);
        const auto red = [](QColor p) { return p.red() > 200 && p.green() < 60 && p.blue() < 60; };
        const auto green = [](QColor p) { return p.green() > 200 && p.red() < 60; };
        const auto blue = [](QColor p) { return p.blue() > 200 && p.red() < 60 && p.green() < 60; };
        if (c.row_border)
            EXPECT_EQ(
                painted_rows(image, red),
                (std::vector<PaintedRow>{{bottom - 2, left, right}, {bottom - 1, left, right}}));
        else
            EXPECT_THAT(painted_rows(image, red), testing::IsEmpty());
        // The row's background covers its cells and no more.
        const auto bg = painted_rows(image, green);
        ASSERT_FALSE(bg.empty());
        EXPECT_EQ(bg.front(), (PaintedRow{int(a.top), left, right}));
        EXPECT_EQ(bg.back().y, c.row_border ? bottom - 3 : bottom - 1);
        // The cell's own border stays at the cell's bottom.
        const int cell_bottom = int(cell.top + cell.height);
        const int cell_right = int(cell.left + cell.width) - 1;
        EXPECT_EQ(painted_rows(image, blue),
                  (std::vector<PaintedRow>{{cell_bottom - 2, int(cell.left), cell_right},
                                           {cell_bottom - 1, int(cell.left), cell_right}}));
    }
}

TEST(Render, MjmlTableHeaderBorderLiesUnderTheHeaderRow) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/layout/mjml-table.html");
    ASSERT_TRUE(in);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    const auto r = render(html, {800, 1});
    const auto first = box_of(*r.layout, "ref-cell1");
    const auto last = box_of(*r.layout, "ref-cell3");
    const auto line = painted_rows(full(r), [](QColor p) { return p == QColor(0xec, 0xed, 0xee); });
    const int bottom = int(first.top + first.height);
    EXPECT_EQ(line, (std::vector<PaintedRow>{
                        {bottom - 1, int(first.left), int(last.left + last.width) - 1}}));
}
