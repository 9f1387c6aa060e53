#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/drag/drag.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;
using namespace ostrel_ui::drag;

QString theme_color(std::string_view name) {
    return w::qcolor(ui_kit::App::current().theme().color(name)).name();
}

TEST(DragPreview, TheLabelBoxSits12PxBelowAndRightOfThePointerWithItsFrame) {
    struct Case {
        std::string label;
        float x, y;
    };
    const Case cases[] = {{"3 Nachrichten", 0, 0}, {"3 Nachrichten", 140, 37}, {"", 20, 5}};
    for (const Case& c : cases) {
        DragPreviewWidget preview({std::make_shared<const std::string>(c.label), c.x, c.y});
        QRectF box = preview.box();
        EXPECT_EQ(box.topLeft(), QPointF(c.x + 12, c.y + 12)) << c.label;
        EXPECT_EQ(box.height(), 24);
        if (c.label.empty()) {
            EXPECT_EQ(box.width(), 16); // the padding alone
        }
        QImage image = w::testing::grab(&preview, 2);
        EXPECT_EQ(image.size(), preview.size() * 2);
        EXPECT_EQ(w::testing::pixel(image, {box.center().x(), box.top() + 0.25}).name(),
                  theme_color("border"));
        EXPECT_EQ(w::testing::pixel(image, {box.left() + 4, box.center().y()}).name(),
                  theme_color("popover.background"));
        // Nothing is drawn in the padding before the box.
        EXPECT_EQ(w::testing::pixel(image, {box.left() - 2, box.top() - 2}).alpha(), 0);
    }
}

} // namespace
