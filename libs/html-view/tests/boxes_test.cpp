// The boxes of marked elements read from a laid-out body: border boxes in document
// coordinates, and the lines of an element's own text.

#include "gui_app.hpp"

#include <gtest/gtest.h>
#include <html_view/view/boxes.hpp>
#include <html_view/view/render.hpp>
#include <memory>
#include <string>
#include <vector>

namespace {

using html_view::view::ElementBox;

std::vector<ElementBox> boxes_of(const std::string& body) {
    html_view_test::ensure_app();
    html_view::view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(body);
    request.params = {800, 1};
    html_view::view::LayoutReady ready;
    const auto layout = html_view::view::Layout::create(request, ready);
    if (!layout)
        return {};
    return html_view::view::marked_boxes(*layout, "ref-");
}

TEST(Boxes, BorderBoxesOfMarkedElementsInDocumentOrder) {
    const auto boxes = boxes_of(
        "<div id=\"ref-block\" style=\"margin-left: 10px; padding: 5px; border: 2px solid black; "
        "width: 100px; height: 20px\"></div><div id=\"other\"></div>"
        "<div id=\"ref-hidden\" style=\"display: none\"></div>"
        "<div id=\"ref-second\" style=\"height: 30px\"></div>");
    ASSERT_EQ(boxes.size(), 2U);
    EXPECT_EQ(boxes[0], (ElementBox{"ref-block", 18, 8, 114, 34, 0}));
    EXPECT_EQ(boxes[1], (ElementBox{"ref-second", 8, 42, 784, 30, 0}));
}

TEST(Boxes, LinesCountWordsOfTheOwnTextAndBreaks) {
    const auto boxes =
        boxes_of("<div style=\"font-family: 'DejaVu Sans'; font-size: 16px\">"
                 "<p id=\"ref-breaks\" style=\"width: 300px\">one<br>two<br><br>three "
                 "<span id=\"ref-span\">four five</span></p>"
                 "<p id=\"ref-wrapped\" style=\"width: 60px\">aaaa bbbb cccc</p>"
                 "<div id=\"ref-outer\"><p>inside a nested block</p></div></div>");
    ASSERT_EQ(boxes.size(), 4U);
    EXPECT_EQ(boxes[0].id, "ref-breaks");
    EXPECT_EQ(boxes[0].lines, 3U) << "an empty line between two breaks holds no word";
    EXPECT_EQ(boxes[1].id, "ref-span");
    EXPECT_EQ(boxes[1].lines, 1U);
    EXPECT_GT(boxes[1].left, boxes[0].left) << "an inline element spans its words";
    EXPECT_GT(boxes[1].top, boxes[0].top);
    EXPECT_GT(boxes[1].width, 0);
    EXPECT_LT(boxes[1].width, 300);
    EXPECT_EQ(boxes[2].id, "ref-wrapped");
    EXPECT_EQ(boxes[2].lines, 3U);
    EXPECT_EQ(boxes[3].id, "ref-outer");
    EXPECT_EQ(boxes[3].lines, 0U) << "text of a nested block is not the element's own";
}

} // namespace
