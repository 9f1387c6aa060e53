// What a mail's presentational attributes, its doctype (or the lack of one) and its pictures
// without data do to our layout's boxes, at 800 px as a browser lays the body out.
#include "gui_app.hpp"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <html_view/view/boxes.hpp>
#include <html_view/view/hints.hpp>
#include <html_view/view/render.hpp>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace html_view;
using html_view::view::ElementBox;

// One laid-out body with everything the tests read from it. The layout is null when creation
// failed, so a test asserts it first: without it the boxes are empty, and block() needs the
// extraction to be there.
struct Laid {
    std::unique_ptr<view::Layout> layout;
    view::LayoutReady ready;
    std::map<std::string, ElementBox> boxes;

    // Only elements whose id starts with "t-" are found here. A missing id is recorded as a
    // failure and answered with an empty box, static so that the reference stays valid, and the
    // test can run on to its other checks.
    const ElementBox& box(const std::string& id) const {
        static const ElementBox none;
        const auto it = boxes.find(id);
        if (it == boxes.end()) {
            ADD_FAILURE() << "no box " << id;
            return none;
        }
        return it->second;
    }
    // The whole text of a block has to match, not a part of it, and the first match wins. Texts
    // joined by a break are one block with a newline between them.
    const extract::TextBlock& block(std::string_view text) const {
        static const extract::TextBlock none;
        for (const auto& b : ready.extraction->blocks)
            if (b.text == text)
                return b;
        ADD_FAILURE() << "no block " << text;
        return none;
    }
};

// Every test comes through here: it makes sure of the application, which fonts need, fills the
// request and collects the marked boxes. Without an image map all pictures count as having no
// data.
Laid lay_out(std::string html, std::shared_ptr<const extract::ImageMap> images = {},
             float width = 800) {
    html_view_test::ensure_app();
    view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(std::move(html));
    request.params = {width, 1};
    request.images = std::move(images);
    Laid laid;
    laid.layout = view::Layout::create(request, laid.ready);
    // marked_boxes needs a layout. If an id stands twice in a body, emplace keeps the first box.
    if (laid.layout)
        for (auto& b : view::marked_boxes(*laid.layout, "t-"))
            laid.boxes.emplace(b.id, b);
    return laid;
}

float right(const ElementBox& b) {
    return b.left + b.width;
}

// The newsletter, cut down: a 600 px wrapper in a full-width table whose cell centres,
// a picture beside an article with a list, and no doctype.
TEST(PresentationalHints, CentredWrapperHoldsLeftAlignedTextAndListsBesideTheirBullets) {
    const Laid laid = lay_out(
        "<body style=\"margin:0\">"
        "<table id=\"t-outer\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
        "<td align=\"center\">"
        "<table id=\"t-wrapper\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
        "<td width=\"200\" valign=\"top\"><img src=\"cid:p@x\" width=\"180\" height=\"120\" "
        "alt=\"Jacke\"></td>"
        "<td id=\"t-article\" valign=\"top\"><p>Warme Jacken</p>"
        "<ul id=\"t-list\"><li id=\"t-item\">Wasserdicht</li></ul></td>"
        "</tr></table></td></tr></table></body>");
    ASSERT_TRUE(laid.layout);
    const ElementBox& wrapper = laid.box("t-wrapper");
    // The wrapper is centred by its cell: (800 - 600) / 2 = 100 px on either side, as the body has
    // no margin.
    EXPECT_EQ(wrapper.left, 100);
    EXPECT_EQ(wrapper.width, 600);
    EXPECT_EQ(800 - right(wrapper), 100);

    const ElementBox& article = laid.box("t-article");
    // The centring of the outer cell must stop at the wrapper table. Were it inherited, the
    // paragraph would stand in the middle of the article cell instead of at its left edge.
    EXPECT_EQ(laid.block("Warme Jacken").left, article.left);
    // The item's words start where its box starts, 40 px in from the list, beside the bullet.
    const ElementBox& list = laid.box("t-list");
    const ElementBox& item = laid.box("t-item");
    EXPECT_EQ(item.left, list.left + 40);
    EXPECT_EQ(laid.block("Wasserdicht").left, item.left);
}

// Gives a map with one real picture: the PNG is encoded here and its size is probed from the
// bytes. value() throws if the probe yields nothing, so a bad helper picture ends the test at
// once.
std::shared_ptr<const extract::ImageMap> picture(const std::string& url, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The green differs clearly from both greys of the placeholder, so one pixel tells later
    // whether the picture was painted.
    image.fill(QColor(0x20, 0xa0, 0x40));
    auto bytes = std::make_shared<const std::string>(html_view_test::png_of(image));
    auto map = std::make_shared<extract::ImageMap>();
    (*map)[url] = {bytes, sanitize::probe_image(*bytes, 1 << 24).value()};
    return map;
}

// Bytes that start like a GIF but hold no picture. Their measures are written by hand, as there is
// nothing to probe: 600 * 260 * 4 = 624000. The layout is told a size and only decoding can fail.
std::shared_ptr<const extract::ImageMap> undecodable(const std::string& url) {
    auto bytes = std::make_shared<const std::string>("GIF89a not really");
    auto map = std::make_shared<extract::ImageMap>();
    (*map)[url] = {bytes, {600, 260, 624000}};
    return map;
}

TEST(MissingPictures, HoldTheBoxTheirSizeGivesAndNoTextMovesWhenTheyArrive) {
    const std::string url = "https://img.example/hero.png";
    // The style makes the height work for its result: 100 % of 800 px is cut to 600 by max-width,
    // and the automatic height must then come out at 260 from the attributes' proportions, with or
    // without data.
    const std::string html = "<body style=\"margin:0\">"
                             "<img src=\"" +
                             url +
                             "\" width=\"600\" height=\"260\" alt=\"Herbstmode\" "
                             "style=\"display:block;width:100%;max-width:600px;height:auto\">"
                             "<p>Darunter</p></body>";
    // Three states of the same mail: no data for the picture, data that cannot be decoded, and a
    // real picture. The first two must take the same room as the third.
    const Laid blocked = lay_out(html);
    const Laid failed = lay_out(html, undecodable(url));
    const Laid allowed = lay_out(html, picture(url, 600, 260));
    ASSERT_TRUE(blocked.layout && failed.layout && allowed.layout);

    for (const Laid* laid : {&blocked, &failed}) {
        const auto& images = laid->ready.extraction->images;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rect, (extract::Rect{0, 0, 600, 260}));
        // The paragraph below stands at the same height as with the picture, so nothing jumps when
        // the data arrives.
        EXPECT_EQ(laid->block("Darunter").top, allowed.block("Darunter").top);
        // The placeholder grey with its frame, and the alternative text in its top left corner.
        const QImage pixels = laid->layout->paint_rows(0, 300);
        // This point is far from the frame and from the alternative text, so it shows the bare
        // fill; the next check takes row 0, which is the frame.
        EXPECT_EQ(pixels.pixelColor(300, 200), QColor(0xec, 0xec, 0xec));
        EXPECT_EQ(pixels.pixelColor(300, 0), QColor(0xc4, 0xc4, 0xc4));
        // Counts the dark pixels of the letters. The fill (236) and the frame (196) both lie above
        // the limit of 160 and add nothing, so a placeholder without its text would count 0.
        int text = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                text += pixels.pixelColor(x, y).red() < 0xa0 ? 1 : 0;
        EXPECT_GT(text, 20);
    }
    const QImage shown = allowed.layout->paint_rows(0, 300);
    EXPECT_EQ(shown.pixelColor(300, 130), QColor(0x20, 0xa0, 0x40));

    // Without any size it keeps the placeholder it had: no box of its own.
    const Laid sizeless = lay_out("<img src=\"" + url + "\" alt=\"Herbstmode\"><p>Darunter</p>");
    // With neither attributes nor a style there is no size to reserve, so the extraction lists no
    // image.
    ASSERT_TRUE(sizeless.layout);
    EXPECT_TRUE(sizeless.ready.extraction->images.empty());
}

// The same body with and without "<!DOCTYPE html>": where browsers' quirks-mode rules differ,
// the boxes differ as theirs do.
TEST(QuirksMode, BodiesWithoutADoctypeDifferFromTheirTwinsAsInBrowsers) {
    // Each check gets both layouts of one body and compares them, so a case states the difference
    // between the modes and not just one side of it.
    struct Case {
        std::string name;
        std::string body;
        std::function<void(const Laid& quirks, const Laid& standards)> check;
    };
    // The distance between the middle of the text and the middle of its cell, zero when centred.
    // Text from 240 to 280 in a cell at 10 with a width of 500 gives 260 - 260 = 0.
    const auto centre_offset = [](const Laid& l) {
        const auto& text = l.block("Zelle");
        const auto& cell = l.box("t-cell");
        return (text.left + text.right) / 2 - (cell.left + cell.width / 2);
    };
    const std::vector<Case> cases = {
        {"a table in a centred division does not inherit the centring",
         "<div style=\"text-align:center\"><table width=\"500\"><tr>"
         "<td id=\"t-cell\">Zelle</td></tr></table></div>",
         [&](const Laid& quirks, const Laid& standards) {
             // The 1 px is a cell's default padding: in quirks mode the text starts right after
             // it, although the division around the table is centred.
             EXPECT_EQ(quirks.block("Zelle").left, quirks.box("t-cell").left + 1);
             EXPECT_NEAR(centre_offset(standards), 0, 1);
         }},
        // In standards mode the paragraph's margin collapses with the body's.
        {"the body's first paragraph loses its default top margin",
         "<p id=\"t-p\">Erster Absatz</p>",
         [](const Laid& quirks, const Laid& standards) {
             // Only the body's own margin of 8 px is left above the paragraph. In standards mode
             // the larger of 8 and 16 px counts, which makes 16 and not 24.
             EXPECT_EQ(quirks.box("t-p").top, 8);
             EXPECT_EQ(standards.box("t-p").top, 16);
         }},
        {"a cell's only paragraph loses both default margins",
         "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"t-cell\"><p>x</p></td></tr>"
         "</table>",
         [](const Laid& quirks, const Laid& standards) {
             // With no cell padding the quirks cell is exactly as high as its line. The standards
             // cell adds the paragraph's two default margins, 16 + 16 = 32 px.
             EXPECT_EQ(quirks.box("t-cell").height,
                       quirks.block("x").bottom - quirks.block("x").top);
             EXPECT_EQ(standards.box("t-cell").height,
                       standards.block("x").bottom - standards.block("x").top + 32);
         }},
        {"a table does not inherit the body's font size",
         "<body style=\"font-size:32px\"><table><tr><td>Gross</td></tr></table></body>",
         [](const Laid& quirks, const Laid& standards) {
             const auto height = [](const Laid& l) {
                 return l.block("Gross").bottom - l.block("Gross").top;
             };
             // 19 px is the line height of text at the default size, which the table goes back to
             // in quirks mode; in standards mode the line has the body's 32 px font and is clearly
             // higher.
             EXPECT_EQ(height(quirks), 19);
             EXPECT_GT(height(standards), 36);
         }},
    };
    // The two layouts differ in nothing but the doctype, so any difference in their boxes comes
    // from the mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Laid quirks = lay_out(c.body);
        const Laid standards = lay_out("<!DOCTYPE html>" + c.body);
        ASSERT_TRUE(quirks.layout && standards.layout);
        c.check(quirks, standards);
    }
}

// Each case sets one attribute, or a few that belong together, in an otherwise plain body. Unless
// a case says otherwise the body keeps its default margin of 8 px, which is where the 8 and 792 in
// the checks come from.
TEST(PresentationalHints, AttributesLitehtmlLeavesWithoutMeaningGetTheirBrowsersStyle) {
    struct Case {
        std::string name;
        std::string body;
        std::function<void(const Laid&)> check;
    };
    const std::vector<Case> cases = {
        {"td height",
         "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"t-c\" "
         "height=\"50\">x</td></tr></table>",
         [](const Laid& l) { EXPECT_EQ(l.box("t-c").height, 50); }},
        {"cellpadding",
         "<table cellpadding=\"7\" cellspacing=\"0\"><tr><td id=\"t-c\">x</td>"
         "</tr></table>",
         [](const Laid& l) { EXPECT_EQ(l.block("x").left - l.box("t-c").left, 7); }},
        {"table align right floats",
         "<table id=\"t-t\" align=\"right\" width=\"100\"><tr><td>r</td></tr></table>"
         "<div id=\"t-d\">daneben</div>",
         [](const Laid& l) {
             // The right edge is the page less the body's margin, 800 - 8 = 792.
             EXPECT_EQ(right(l.box("t-t")), 792);
             // A floated table takes no height from the flow, so the division starts level with it
             // and its text runs beside it.
             EXPECT_EQ(l.box("t-d").top, l.box("t-t").top);
             EXPECT_LT(l.block("daneben").right, l.box("t-t").left);
         }},
        {"img align left floats and br clear all goes below it",
         "<img id=\"t-i\" src=\"cid:a\" align=\"left\" hspace=\"5\" vspace=\"6\" width=\"50\" "
         "height=\"50\">daneben<br clear=\"all\">darunter",
         [](const Laid& l) {
             // The picture's margins come from hspace and vspace on top of the body's: 8 + 5 = 13
             // from the left and 8 + 6 = 14 from the top.
             EXPECT_EQ(l.box("t-i").left, 13);
             EXPECT_EQ(l.box("t-i").top, 14);
             const auto& text = l.block("daneben\ndarunter");
             ASSERT_EQ(text.lines.size(), 2u);
             // hspace applies on both sides of the picture, so the words begin at 13 + 50 + 5 =
             // 68.
             EXPECT_EQ(text.lines[0].clusters.front().left, 13 + 50 + 5);
             // The break clears the float with its lower margin, which puts the second line at 14
             // + 50 + 6 = 70.
             EXPECT_EQ(text.lines[1].top, 14 + 50 + 6);
         }},
        {"font size relative to 3",
         "<font id=\"t-a\" size=\"+1\">a</font> <font id=\"t-b\" size=\"4\">b</font> "
         "<font id=\"t-c\" size=\"-1\">c</font> <font id=\"t-d\" size=\"2\">d</font>",
         [](const Laid& l) {
             // Signed sizes count from 3: +1 must equal 4 and -1 must equal 2. The 19 px between
             // them is the line height at the default size.
             EXPECT_EQ(l.box("t-a").height, l.box("t-b").height);
             EXPECT_GT(l.box("t-a").height, 19);
             EXPECT_EQ(l.box("t-c").height, l.box("t-d").height);
             EXPECT_LT(l.box("t-c").height, 19);
         }},
        {"heading align center", "<h2 align=\"center\">Mitte</h2>",
         [](const Laid& l) {
             EXPECT_NEAR((l.block("Mitte").left + l.block("Mitte").right) / 2, 400, 1);
         }},
        {"td align middle",
         "<table width=\"100%\"><tr><td align=\"middle\">Mitte</td></tr></table>",
         [](const Laid& l) {
             // On a cell "middle" means centred. The table fills the 784 px between the body's
             // margins, so its middle is that of the page, 400.
             EXPECT_NEAR((l.block("Mitte").left + l.block("Mitte").right) / 2, 400, 1);
         }},
        {"nowrap",
         "<table width=\"60\"><tr><td id=\"t-c\" nowrap>eins zwei drei vier</td>"
         "</tr></table>",
         [](const Laid& l) { EXPECT_EQ(l.box("t-c").lines, 1u); }},
        {"a table in a division aligned right",
         "<div align=\"right\"><table id=\"t-t\" width=\"200\"><tr><td>r</td></tr></table></div>",
         [](const Laid& l) { EXPECT_EQ(right(l.box("t-t")), 792); }},
        {"a table in a center element",
         "<center><table id=\"t-t\" width=\"200\"><tr><td>r</td></tr></table></center>",
         [](const Laid& l) { EXPECT_EQ(l.box("t-t").left, 300); }},
        {"table border draws the cells' borders",
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><td id=\"t-c\">x</td>"
         "</tr></table>",
         [](const Laid& l) { EXPECT_EQ(l.block("x").left - l.box("t-c").left, 1 + 3); }},
        {"tbody valign",
         "<table id=\"t-t\"><tbody valign=\"top\"><tr><td>oben</td><td><div "
         "style=\"height:100px\">x</div></td>"
         "</tr></tbody></table>",
         [](const Laid& l) { EXPECT_EQ(l.block("oben").top, l.box("t-t").top + 2 + 1); }},
        {"a header cell takes its row's alignment",
         "<table width=\"400\"><tr style=\"text-align:left\"><th id=\"t-h\">Kopf</th></tr>"
         "<tr><th>Mitte</th></tr></table>",
         [](const Laid& l) {
             // A header cell centres its text by default, but here the row's own alignment wins
             // and the text starts after the 1 px of padding. The second row sets none and stays
             // centred, far to the right of that.
             EXPECT_EQ(l.block("Kopf").left, l.box("t-h").left + 1);
             EXPECT_GT(l.block("Mitte").left, l.box("t-h").left + 100);
         }},
        {"hr width, align and noshade size",
         "<hr id=\"t-hr\" width=\"50%\" align=\"left\" noshade size=\"4\">",
         [](const Laid& l) {
             EXPECT_EQ(l.box("t-hr").left, 8);
             // Half of the body's 784 px is 392, and the rule's borders come on top: a size of 4
             // without shade is 2 px of border on each side, adding 4 to the width and making up
             // the whole height.
             EXPECT_EQ(l.box("t-hr").width, 392 + 4);
             EXPECT_EQ(l.box("t-hr").height, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Laid laid = lay_out(c.body);
        ASSERT_TRUE(laid.layout);
        c.check(laid);
    }
}

// The text colour is written without its "#", as old mails do, and has to be read all the same.
TEST(PresentationalHints, BodyColoursPaint) {
    const Laid laid =
        lay_out("<body bgcolor=\"#203040\" text=\"ffff00\" link=\"#00ff00\">"
                "<p style=\"font:bold 40px sans-serif\">HH <a href=\"https://a.example/\">"
                "HH</a></p></body>");
    ASSERT_TRUE(laid.layout);
    const QImage pixels = laid.layout->paint_rows(0, 100);
    // This pixel lies in the body's margin, so the background must cover the whole page and not
    // only the body's box.
    EXPECT_EQ(pixels.pixelColor(2, 2), QColor(0x20, 0x30, 0x40));
    // Only exact matches count. Blended pixels at the edges of letters are left out, which is why
    // the text is bold and 40 px high: its strokes have solid insides.
    const auto count = [&](QColor colour) {
        int n = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                n += pixels.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT(count(QColor(0xff, 0xff, 0x00)), 50);
    EXPECT_GT(count(QColor(0x00, 0xff, 0x00)), 50);
}

float bottom(const ElementBox& b) {
    return b.top + b.height;
}

// Breaks end lines: a break where no words stand ends an empty line; one after words ends theirs.
TEST(LineBreaks, ABreakAtTheStartOfALineEndsAnEmptyLine) {
    // With a line height of 20 px and no margins on the paragraphs, a box's height divided by 20
    // is its number of lines.
    const Laid laid = lay_out(
        "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:15px;line-height:20px\">"
        "<p id=\"t-one\" style=\"margin:0\">a<br>b</p>"
        "<p id=\"t-empty\" style=\"margin:0\">a<br>\n<br>b</p>"
        "<p id=\"t-lead\" style=\"margin:0\"><br>b</p>"
        "<p id=\"t-trail\" style=\"margin:0\">a<br></p>"
        "<p id=\"t-inline\" style=\"margin:0\"><b>a<br></b><br>b</p>"
        "<div id=\"t-block\">a<br><div>b</div></div></body>");
    ASSERT_TRUE(laid.layout);
    EXPECT_EQ(laid.box("t-one").height, 40);
    // Three lines: a, an empty one and b. The newline in the source between the two breaks is
    // white space and makes no line of its own.
    EXPECT_EQ(laid.box("t-empty").height, 60);
    EXPECT_EQ(laid.box("t-lead").height, 40);
    // A break at the very end closes the line of a and opens no further one.
    EXPECT_EQ(laid.box("t-trail").height, 20);
    // The first break ends inside the bold element and the second follows outside it, yet the
    // second still finds an empty line to end.
    EXPECT_EQ(laid.box("t-inline").height, 60);
    // The break ends the line of a, and the inner division would start a new line anyway, so no
    // empty line comes between them.
    EXPECT_EQ(laid.box("t-block").height, 40);
}

// Adjoining margins of siblings collapse also where the first has a border or padding below.
TEST(Margins, SiblingsMarginsCollapseAcrossABorder) {
    const Laid laid =
        lay_out("<body style=\"margin:0\">"
                "<div id=\"t-box\" style=\"border:3px solid #999;padding:10px;margin:10px auto;"
                "width:300px;height:20px\"></div>"
                "<p id=\"t-after\" style=\"margin:15px 0\">x</p>"
                "<div id=\"t-wide\" style=\"padding-bottom:5px;margin-bottom:30px\">y</div>"
                "<p id=\"t-last\" style=\"margin:15px 0\">z</p></body>");
    ASSERT_TRUE(laid.layout);
    // The larger of the two margins, 10 and 15 px, separates the boxes, not their sum of 25. Boxes
    // include border and padding, so the distance is measured from the outside of the border.
    EXPECT_EQ(laid.box("t-after").top, bottom(laid.box("t-box")) + 15);
    // The same with the larger margin on the first sibling: 30 against 15.
    EXPECT_EQ(laid.box("t-last").top, bottom(laid.box("t-wide")) + 30);
}

// A first or last child's margin collapses through a parent without border or padding there,
// also where the child has a border itself, and the parent's margin so made collapses with the
// sibling before it.
TEST(Margins, ChildrensMarginsCollapseThroughTheirParent) {
    const Laid laid = lay_out(
        "<!DOCTYPE html><body style=\"margin:0\">"
        "<div id=\"t-top\" style=\"height:20px\"></div>"
        "<div id=\"t-parent\"><p id=\"t-child\" style=\"border:1px solid;margin:20px 0\">x</p>"
        "</div><div id=\"t-next\">y</div>"
        "<p id=\"t-a\" style=\"margin:0 0 20px\">a</p>"
        "<div id=\"t-d\"><p id=\"t-b\" style=\"margin:20px 0\">b</p></div>"
        "<div style=\"margin-top:5px\"><div><p id=\"t-deep\" style=\"margin:30px 0;"
        "border:1px solid\">c</p></div></div>"
        "<table cellspacing=\"0\"><tr><td id=\"t-cell\"><p id=\"t-in-cell\" "
        "style=\"border:1px solid;margin:12px 0\">d</p></td></tr></table></body>");
    ASSERT_TRUE(laid.layout);
    const ElementBox& child = laid.box("t-child");
    EXPECT_EQ(child.top, bottom(laid.box("t-top")) + 20);
    // The child's margin lies outside its parent, so both boxes start at the same place and have
    // the same height.
    EXPECT_EQ(laid.box("t-parent").top, child.top);
    EXPECT_EQ(laid.box("t-parent").height, child.height);
    EXPECT_EQ(laid.box("t-next").top, bottom(child) + 20);
    // The margin of b passes out through its division and meets the 20 px below a: equal margins
    // collapse to 20, not 40.
    EXPECT_EQ(laid.box("t-b").top, bottom(laid.box("t-a")) + 20);
    // Four margins meet here: 20 px from b above, 5 from the outer wrapper, none from the inner
    // one and 30 from the paragraph. The largest, 30, is what remains.
    EXPECT_EQ(laid.box("t-deep").top, bottom(laid.box("t-d")) + 30);
    // A cell keeps its content's margins inside.
    const ElementBox& cell = laid.box("t-cell");
    // The 1 px is the cell's default padding; the 12 px margin is added to it, above here and
    // below in the next check.
    EXPECT_EQ(laid.box("t-in-cell").top, cell.top + 1 + 12);
    EXPECT_EQ(bottom(cell), bottom(laid.box("t-in-cell")) + 12 + 1);
}

// Quirks mode: a line holding only text of a smaller inline child is as high as that text.
TEST(QuirksMode, LinesOfSmallerInlineTextGoWithoutTheBlocksStrut) {
    // The three lines are small text alone in a larger block, small text beside the block's own,
    // and a block that is small itself and serves as the measure for the first.
    const std::string body = "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:16px\">"
                             "<div id=\"t-small\"><span style=\"font-size:10px\">x</span></div>"
                             "<div id=\"t-own\">x <span style=\"font-size:10px\">x</span></div>"
                             "<div id=\"t-alone\" style=\"font-size:10px\">x</div></body>";
    const Laid quirks = lay_out(body);
    const Laid standards = lay_out("<!DOCTYPE html>" + body);
    ASSERT_TRUE(quirks.layout && standards.layout);
    EXPECT_EQ(quirks.box("t-small").height, quirks.box("t-alone").height);
    // In standards mode the block's 16 px font still sets the least height of the line, although
    // only 10 px text stands in it.
    EXPECT_GT(standards.box("t-small").height, standards.box("t-alone").height);
    // Text of the block's own keeps its strut.
    EXPECT_EQ(quirks.box("t-own").height, standards.box("t-own").height);
}

// A percentage width is of the box it is laid out in, also inside another percentage.
TEST(Widths, PercentagesInsidePercentagesAreOfTheirContainingBox) {
    const Laid laid =
        lay_out("<body style=\"margin:0\">"
                "<div style=\"width:50%\"><div id=\"t-half\" style=\"width:50%\">a</div></div>"
                "<div style=\"width:400px\"><div style=\"display:inline-block;width:50%\">"
                "<table id=\"t-table\" width=\"100%\" cellspacing=\"0\"><tr><td>b</td></tr></table>"
                "</div></div></body>");
    ASSERT_TRUE(laid.layout);
    // Each percentage applies to the box around it: half of 800 is 400, and half of that is 200.
    EXPECT_EQ(laid.box("t-half").width, 200);
    // The inline block takes half of 400 px and the table all of that. Taken of the outer
    // division, the table would be 400 wide.
    EXPECT_EQ(laid.box("t-table").width, 200);
}

// Text of size 0 takes no room: inline blocks of 50 % each stand side by side.
TEST(Widths, WhiteSpaceOfSizeZeroTakesNoRoom) {
    // A zero without a unit and one with it have to be read alike.
    for (const char* size : {"0", "0px"}) {
        SCOPED_TRACE(size);
        const Laid laid = lay_out(
            std::string("<body style=\"margin:0\"><div style=\"width:600px;font-size:") + size +
            "\"><div id=\"t-a\" style=\"display:inline-block;width:50%;height:10px\">"
            "</div>\n<div id=\"t-b\" style=\"display:inline-block;width:50%;"
            "height:10px\"></div></div></body>");
        ASSERT_TRUE(laid.layout);
        // The newline between the blocks is a space. If it had any width, 300 + 300 px and the
        // space would exceed the 600 and the second block would wrap to the next line.
        EXPECT_EQ(laid.box("t-b").left, 300);
        EXPECT_EQ(laid.box("t-b").top, laid.box("t-a").top);
    }
}

// Cells whose widths and padding ask for more than their table share the table; a table
// without a width gives its spare width to its columns by their content.
TEST(Tables, ColumnsShareTheTablesWidth) {
    const Laid laid =
        lay_out("<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
                "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                "<td id=\"t-left\" width=\"200\" style=\"padding:10px\">a</td>"
                "<td id=\"t-right\" width=\"400\" style=\"padding:10px\">b</td></tr></table>"
                "<table id=\"t-auto\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                "<td id=\"t-short\">ab</td><td id=\"t-long\">abababab</td></tr></table></body>");
    ASSERT_TRUE(laid.layout);
    // 220 and 420 px asked for: each gives way by how far it lies above its content.
    const ElementBox& left = laid.box("t-left");
    const ElementBox& right_cell = laid.box("t-right");
    // The cells ask for 640 px with their padding, so 40 px have to go for the row to fit its
    // table.
    EXPECT_EQ(left.width + right_cell.width, 600);
    // The bounds rule out taking 20 px from each cell, which would leave 200 here. The wider cell
    // has more to spare above its content and gives up more.
    EXPECT_GT(left.width, 204);
    EXPECT_LT(left.width, 212);
    EXPECT_EQ(right_cell.left, left.width);
    EXPECT_EQ(laid.box("t-short").width + laid.box("t-long").width, 600);
    // Both cells repeat the same two letters, once and four times, so by content the 600 px split
    // into about 120 and 480.
    EXPECT_NEAR(laid.box("t-long").width / laid.box("t-short").width, 4, 0.1);
}

// A centred menu of automatic width around a table of 100 % (as email frameworks write their
// menus) is as wide as the menu's items: the inner table gives the outer one its content's
// width, the width it has without its percentage, and then fills it.
TEST(Tables, AnAutomaticTableShrinksToThePercentageTableInIt) {
    // Builds the same menu with and without a percentage on the inner table. The second serves as
    // the expected result, so no font measures need to be written down.
    const auto menu = [](const char* inner_width, int items) {
        std::string html = "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
                           "<table id=\"t-menu\" align=\"center\" style=\"width:auto\" "
                           "cellpadding=\"0\" cellspacing=\"0\"><tr><td><table id=\"t-inner\" ";
        html += inner_width;
        html += " cellpadding=\"0\" cellspacing=\"0\"><tr>";
        for (int i = 0; i < items; ++i)
            html += "<th id=\"t-item" + std::to_string(i) + "\" style=\"padding:10px\">Item " +
                    std::string(std::size_t(i + 1), 'x') + "</th>";
        return html + "</tr></table></td></tr></table></body>";
    };
    for (const int items : {1, 3}) {
        SCOPED_TRACE(items);
        const Laid percent = lay_out(menu("style=\"width:100%\"", items));
        const Laid automatic = lay_out(menu("", items));
        ASSERT_TRUE(percent.layout && automatic.layout);
        const ElementBox& outer = percent.box("t-menu");
        EXPECT_EQ(outer.width, automatic.box("t-menu").width);
        // An outer table that took the percentage as its own width would fill the page of 800 px;
        // the items need far less.
        EXPECT_LT(outer.width, 400);
        EXPECT_NEAR(outer.left, (800 - outer.width) / 2, 1);
        EXPECT_EQ(percent.box("t-inner").width, outer.width);
        for (int i = 0; i < items; ++i) {
            const std::string id = "t-item" + std::to_string(i);
            // The columns inside must agree as well: equal tables could still share their width
            // differently among the items.
            EXPECT_EQ(percent.box(id).left, automatic.box(id).left) << id;
            EXPECT_EQ(percent.box(id).width, automatic.box(id).width) << id;
        }
    }
}

// Spans the table model gives another meaning or a limit lay out as their browser's reading: a
// colspan of 0 is one column (litehtml gave the cell no width), spans past the limits are the
// limits (litehtml kept a cell for every column: 32 GiB for the largest).
// A table's head and foot are laid out as browsers do: the head above the body and the foot
// below it, wherever they stand in the mail, with their text.
TEST(Tables, TheHeadAndFootAreLaidOutAboveAndBelowTheBody) {
    const auto table = [](std::string_view groups) {
        return "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
               "<table id=\"t-table\" cellspacing=\"0\">" +
               std::string(groups) + "</table></body>";
    };
    const std::string head = "<thead><tr><th id=\"t-head\">Kopf</th><th>Zweite</th></tr></thead>";
    const std::string body = "<tbody><tr><td id=\"t-body\">Inhalt</td><td>x</td></tr></tbody>";
    const std::string foot = "<tfoot><tr><td id=\"t-foot\">Summe</td><td>y</td></tr></tfoot>";
    // The source order changes while the expected order stays the same: head, body, foot.
    for (const std::string& order : {head + body + foot, foot + head + body, body + foot + head}) {
        SCOPED_TRACE(order);
        const Laid laid = lay_out(table(order));
        ASSERT_TRUE(laid.layout);
        const ElementBox& h = laid.box("t-head");
        const ElementBox& b = laid.box("t-body");
        const ElementBox& f = laid.box("t-foot");
        // Checks that no group collapsed, since a cell without size could still pass the
        // comparisons of position below.
        for (const ElementBox* box : {&h, &b, &f}) {
            EXPECT_GT(box->width, 20) << box->id;
            EXPECT_GT(box->height, 10) << box->id;
        }
        EXPECT_LT(h.top, b.top);
        EXPECT_LT(b.top, f.top);
        // The groups share one set of columns, so first cells of different groups line up.
        EXPECT_EQ(h.left, b.left);
        // block() itself records a failure when a text is missing, so this shows that each group's
        // words were laid out.
        for (const char* text : {"Kopf", "Inhalt", "Summe"})
            EXPECT_GT(laid.block(text).text.size(), 0u) << text;
    }
}

TEST(Tables, SpansLayOutAsBrowsersReadThem) {
    // One row group of three rows.
    const auto rows = [](std::string_view first, std::string_view second) {
        return "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
               "<table id=\"t-table\" cellspacing=\"0\" cellpadding=\"0\"><tr><td id=\"t-a\" " +
               std::string(first) + ">A</td><td id=\"t-b\">B</td></tr><tr><td id=\"t-c\" " +
               std::string(second) +
               ">C</td><td id=\"t-d\">D</td><td id=\"t-e\">E</td></tr>"
               "<tr><td id=\"t-f\">F</td></tr></table></body>";
    };
    // Two row groups: a row span ends with its group, and one of 0 reaches its group's end.
    const auto groups = [](std::string_view span) {
        return "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
               "<table id=\"t-table\" cellspacing=\"0\" cellpadding=\"0\"><tbody><tr><td "
               "id=\"t-a\" " +
               std::string(span) +
               ">A</td><td id=\"t-b\">B</td></tr><tr><td id=\"t-c\">C</td></tr><tr><td "
               "id=\"t-d\">D</td></tr></tbody><tbody><tr><td id=\"t-e\">E</td><td "
               "id=\"t-f\">F</td></tr></tbody></table></body>";
    };
    // Each pair holds an unusual span and the plain one it stands for. Text that is no number and
    // negative numbers count as 1, columns stop at 1000 and rows at 65534. A row span of 0 or 9
    // comes out as 3, the height of its group.
    const struct {
        std::string odd;
        std::string read; // the same table as a browser reads it
    } cases[] = {
        {rows("colspan=\"0\"", ""), rows("colspan=\"1\"", "")},
        {rows("colspan=\"none\"", "colspan=\"-2\""), rows("", "")},
        {rows("rowspan=\"70000\"", ""), rows("rowspan=\"65534\"", "")},
        {rows("colspan=\"2147483647\"", "rowspan=\"2147483647\""),
         rows("colspan=\"1000\"", "rowspan=\"65534\"")},
        {groups("rowspan=\"0\""), groups("rowspan=\"3\"")},
        {groups("rowspan=\"9\""), groups("rowspan=\"3\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odd);
        const Laid odd = lay_out(c.odd);
        const Laid read = lay_out(c.read);
        ASSERT_TRUE(odd.layout && read.layout);
        for (const char* id : {"t-table", "t-a", "t-b", "t-c", "t-d", "t-e", "t-f"}) {
            const ElementBox& o = odd.box(id);
            const ElementBox& r = read.box(id);
            // Equality alone would also hold for two cells that both collapsed, so the width is
            // checked first.
            EXPECT_GT(o.width, 0) << id;
            EXPECT_EQ(o.left, r.left) << id;
            EXPECT_EQ(o.top, r.top) << id;
            EXPECT_EQ(o.width, r.width) << id;
            EXPECT_EQ(o.height, r.height) << id;
        }
    }
}

// A table whose rows padded to its widest row would take more grid cells than the document may
// spend is laid out as blocks: every word of its caption and cells is laid out, in the mail's
// order, within the page. The same shape with a row of 20 cells stays a grid.
TEST(Tables, PaddedGridsPastTheAllowanceLayOutAllTheirText) {
    // The first row sets the number of columns and all others have a single cell, so the markup
    // stays small while the grid, padded to its widest row, grows as wide times rows.
    const auto table = [](int wide, int rows) {
        std::string html = "<body style=\"margin:0;font-family:'DejaVu Sans';font-size:14px\">"
                           "<table><caption id=\"t-caption\">Titel</caption><colgroup><col "
                           "width=\"50\"></colgroup><tbody><tr>";
        for (int i = 0; i < wide; ++i)
            html += "<td id=\"t-w" + std::to_string(i) + "\">w" + std::to_string(i) + "</td>";
        html += "</tr>";
        for (int i = 0; i < rows; ++i)
            html +=
                "<tr><td id=\"t-r" + std::to_string(i) + "\">r" + std::to_string(i) + "</td></tr>";
        return html + "</tbody><tbody><tr><td id=\"t-end\">Ende</td></tr></tbody></table></body>";
    };

    // 1000 columns by 3002 rows, counting the first and the last, would make 3,002,000 grid cells
    // out of about 4000 real ones.
    const Laid blocks = lay_out(table(1000, 3000));
    ASSERT_TRUE(blocks.layout);
    // A block can hold several words, so its text is split at white space. The set answers whether
    // a word was laid out at all; order is checked separately with the boxes.
    std::set<std::string> words;
    for (const auto& b : blocks.ready.extraction->blocks) {
        std::istringstream in(b.text);
        for (std::string w; in >> w;)
            words.insert(w);
    }
    std::vector<std::string> expected = {"Titel", "Ende"};
    for (int i = 0; i < 1000; ++i)
        expected.push_back("w" + std::to_string(i));
    for (int i = 0; i < 3000; ++i)
        expected.push_back("r" + std::to_string(i));
    for (const auto& w : expected)
        EXPECT_TRUE(words.contains(w)) << w;
    // A sample from the start and end of each part, in source order. Each must start lower than
    // the one before, which holds for blocks but not for cells sharing a row.
    const std::vector<std::string> order = {"t-caption", "t-w0",    "t-w999",
                                            "t-r0",      "t-r2999", "t-end"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ElementBox& b = blocks.box(order[i]);
        EXPECT_GT(b.width, 0) << order[i];
        EXPECT_GE(b.left, 0) << order[i];
        EXPECT_LE(right(b), 800) << order[i];
        if (i > 0) {
            EXPECT_GT(b.top, blocks.box(order[i - 1]).top) << order[i];
        }
    }

    // 20 columns by 302 rows are 6040 grid cells, and this table must keep its columns.
    const Laid grid = lay_out(table(20, 300));
    ASSERT_TRUE(grid.layout);
    // Equal tops across the first row show the grid; as blocks these cells would stand below each
    // other.
    EXPECT_EQ(grid.box("t-w19").top, grid.box("t-w0").top);
    EXPECT_GE(grid.box("t-w19").left, right(grid.box("t-w0")));
    EXPECT_EQ(grid.box("t-r299").left, grid.box("t-w0").left);
}

// Numeric weights from 600 up are set bold, wherever they are written or inherited from; the
// lighter ones in the normal face (the test font has no lighter one).
TEST(PresentationalHints, NumericFontWeightsTakeTheirFace) {
    // All samples have the same words, so their widths tell which face was used: bold letters are
    // wider.
    const Laid laid = lay_out(
        "<style>.heavy { font-weight: 700; }</style>"
        "<div><span id=\"t-normal\">Gewicht und Breite</span></div>"
        "<div><span id=\"t-bold\" style=\"font-weight: bold\">Gewicht und Breite</span></div>"
        "<div><span id=\"t-400\" style=\"font-weight: 400\">Gewicht und Breite</span></div>"
        "<div><span id=\"t-300\" style=\"font-weight: 300\">Gewicht und Breite</span></div>"
        "<div><span id=\"t-600\" style=\"font-weight: 600\">Gewicht und Breite</span></div>"
        "<div><span id=\"t-700\" style=\"font-weight:700 \">Gewicht und Breite</span></div>"
        "<div><span id=\"t-rule\" class=\"heavy\">Gewicht und Breite</span></div>"
        "<table><tr><td style=\"font-weight: 700\"><span id=\"t-cell\">Gewicht und "
        "Breite</span></td></tr></table>"
        "<ul><li style=\"font-weight: 700\"><span id=\"t-item\">Gewicht und Breite</span></li></ul>"
        "<p style=\"font-weight: 600\"><em id=\"t-em\">Gewicht und Breite</em></p>");
    ASSERT_TRUE(laid.layout);
    const float normal = laid.box("t-normal").width;
    const float bold = laid.box("t-bold").width;
    // If the two faces were about equally wide, none of the comparisons below would say anything,
    // so the test ends here.
    ASSERT_GT(bold, normal + 10);
    EXPECT_EQ(laid.box("t-400").width, normal);
    EXPECT_NEAR(laid.box("t-300").width, normal, 2);
    // These cover a weight written inline, one from a style rule, and one inherited through a
    // table cell and through a list item.
    for (const char* id : {"t-600", "t-700", "t-rule", "t-cell", "t-item"}) {
        EXPECT_NEAR(laid.box(id).width, bold, 1) << id;
    }
    // The emphasised text is bold and slanted, a face with widths of its own, so it is only
    // required to be clearly wider than normal.
    EXPECT_GT(laid.box("t-em").width, normal + 10);
}

// Whether a row of the box's pixels (or the two below it) is coloured across nearly all its
// width, as an underline is (drawn word by word, with a pixel between); letters leave gaps.
bool underlined(const view::Layout& layout, const ElementBox& box) {
    const QImage image = layout.paint_rows(0, layout.content_height());
    // Two pixels are left out at each end, so a line that starts or stops slightly inside the box
    // still counts.
    const int left = int(box.left) + 2;
    const int right = int(box.left + box.width) - 2;
    // The line can lie just below the box, hence the two extra rows; the image's height keeps the
    // reading inside the picture.
    for (int y = int(box.top); y < int(box.top + box.height) + 2 && y < image.height(); ++y) {
        int coloured = 0;
        for (int x = left; x < right; ++x)
            coloured += QColor(image.pixel(x, y)).lightness() < 200 ? 1 : 0;
        // Nine tenths must be dark: of 80 pixels at least 72. Without the first condition a box of
        // 4 px or less would pass, as zero dark pixels are no fewer than nine tenths of nothing.
        if (right > left && coloured * 10 >= (right - left) * 9)
            return true;
    }
    return false;
}

TEST(PresentationalHints, TextDecorationLineDecidesTheLines) {
    // A link is underlined by default, so the cases with "none" must remove a line and those on a
    // span must add one. The property is set inline, by a rule and on the parent, values are read
    // in either case and in lists, and a word that names no line gives none.
    const struct {
        const char* html;
        bool underline;
    } cases[] = {
        {"<a id=\"t-x\" href=\"https://a.example/\">nnnn nnnn</a>", true},
        {"<a id=\"t-x\" href=\"https://a.example/\" style=\"text-decoration-line: none\">"
         "nnnn nnnn</a>",
         false},
        {"<style>a.plain { text-decoration-line: none; }</style>"
         "<a id=\"t-x\" class=\"plain\" href=\"https://a.example/\">nnnn nnnn</a>",
         false},
        {"<a href=\"https://a.example/\" style=\"text-decoration-line: none\"><span "
         "id=\"t-x\">nnnn nnnn</span></a>",
         false},
        {"<span id=\"t-x\" style=\"text-decoration-line: underline\">nnnn nnnn</span>", true},
        {"<span id=\"t-x\" style=\"text-decoration-line: UNDERLINE line-through\">nnnn "
         "nnnn</span>",
         true},
        {"<span id=\"t-x\" style=\"text-decoration-line: wavy\">nnnn nnnn</span>", false},
        {"<span id=\"t-x\">nnnn nnnn</span>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        const Laid laid = lay_out(std::string("<body style=\"margin:4px\">") + c.html);
        ASSERT_TRUE(laid.layout);
        EXPECT_EQ(underlined(*laid.layout, laid.box("t-x")), c.underline);
    }
}

TEST(HintValues, ReadAsTheHtmlRulesSay) {
    using namespace view::hint_values;
    // Blanks in front are skipped and a number without a unit is taken as pixels.
    EXPECT_EQ(dimension(" 600", true), "600px");
    EXPECT_EQ(dimension("50%", true), "50%");
    EXPECT_EQ(dimension("12.5px", true), "12.5px");
    // The second argument says whether zero is refused: with true it gives no value, with false it
    // gives a real size of 0.
    EXPECT_EQ(dimension("0", true), std::nullopt);
    EXPECT_EQ(dimension("0", false), "0px");
    EXPECT_EQ(dimension("auto", true), std::nullopt);
    // Reading stops at the first character that is no digit, so a trailing unit does no harm; a
    // minus sign gives no value.
    EXPECT_EQ(non_negative_integer("  7px"), 7);
    EXPECT_EQ(non_negative_integer("-1"), std::nullopt);
    EXPECT_EQ(colour("#FFF"), "#fff");
    // Six hexadecimal digits count as a colour without their "#", which is put in front.
    EXPECT_EQ(colour("a0b0c0"), "#a0b0c0");
    EXPECT_EQ(colour("Red"), "red");
    // The text has to be a colour from end to end; a colour with anything after it gives no value.
    EXPECT_EQ(colour("red;background:url(x)"), std::nullopt);
    // Relative sizes start at 3, so +1 is size 4, and -1 in the next check is size 2.
    EXPECT_EQ(font_size("+1"), "large");
    EXPECT_EQ(font_size("-1"), "small");
    // 3 + 9 = 12 is past the scale and is held at its top, size 7.
    EXPECT_EQ(font_size("+9"), "48px");
    EXPECT_EQ(font_size("1"), "x-small");
    EXPECT_EQ(font_size("big"), std::nullopt);
}

} // namespace
