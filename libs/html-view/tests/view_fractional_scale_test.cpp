// The HTML view on a screen of scale 1.25: the layout width in device pixels is rounded, so the
// document may pass the viewport by a fraction of a device pixel, which must not make it
// scroll sideways.
#include "gui_app.hpp"
#include "widget_app.hpp"

#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <html_view/view/widget.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>

namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new html_view_test::WidgetEnvironment("1.25"));

using namespace html_view::view;
namespace w = ui_kit::widgets;

// A one-line plain-text message as the reading pane shows it.
const std::string one_line =
    R"(<html><body style="margin:16px;font-family:Arial,sans-serif;font-size:14px">)"
    R"(<p style="margin:0 0 12px 0">Später mehr</p></body></html>)";

TEST(ViewAtFractionalScale, ABodyThatFitsScrollsSidewaysOnlyInAViewNarrowerThanTheLayout) {
    struct Case {
        int window_width;
        bool sideways; // below the minimum layout width the document is wider than the view
    };
    // Logical viewport widths 796, 674, 707, 975 (the last three round up in device pixels)
    // and 416, below the minimum layout width.
    for (const Case c : {Case{800, false}, Case{678, false}, Case{711, false}, Case{979, false},
                         Case{420, true}}) {
        SCOPED_TRACE(c.window_width);
        auto view = HtmlView::create("");
        HtmlViewWidget* widget = nullptr;
        auto window = w::open_window({"velkMail", c.window_width, 500}, [&](w::Root&) -> QWidget* {
            widget = new HtmlViewWidget(view);
            return widget;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        ASSERT_EQ(widget->devicePixelRatioF(), 1.25);
        ASSERT_TRUE(html_view_test::pump_until([&] { return widget->viewport()->width() > 0; }));
        view.update([](HtmlView& v, HtmlView::Context& ctx) { v.set_html(ctx, one_line); });
        const auto settled = [&] {
            const auto& v = view.read();
            const float width = float(widget->viewport()->width());
            return v.document_size() && v.layout_current() && !v.strips().empty() &&
                   v.requested_strips().empty() && !v.relayout_pending() &&
                   v.viewport().width == width &&
                   v.viewport().height == float(widget->viewport()->height()) &&
                   std::lround(v.content_width()) ==
                       std::lround(std::max(width, min_layout_width)) &&
                   html_view_test::bars_follow(widget, v);
        };
        ASSERT_TRUE(html_view_test::pump_until(settled));

        const HtmlView& v = view.read();
        const int width = widget->viewport()->width();
        EXPECT_EQ(widget->horizontalScrollBar()->isVisible(), c.sideways);
        EXPECT_FALSE(widget->verticalScrollBar()->isVisible());
        if (c.sideways) {
            EXPECT_EQ(widget->horizontalScrollBar()->maximum(), int(min_layout_width) - width);
            // The whole document can be reached.
            view.update([](HtmlView& hv, HtmlView::Context& ctx) { hv.scroll_to(ctx, 1e6F, 0); });
            EXPECT_FLOAT_EQ(v.scroll_x(), v.content_width() - float(width));
        } else {
            EXPECT_EQ(widget->horizontalScrollBar()->maximum(), 0);
            view.update([](HtmlView& hv, HtmlView::Context& ctx) { hv.scroll_to(ctx, 1e6F, 0); });
            EXPECT_EQ(v.scroll_x(), 0.0F);
        }
        window.window()->close();
        delete window.window();
    }
}

} // namespace
