// A body wider than the layout width: the view scrolls sideways to its right edge, the strips
// paint it there, and its text beyond the view's width can be selected and copied.
#include "gui_app.hpp"
#include "widget_app.hpp"

#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <html_view/textmap.hpp>
#include <html_view/view/widget.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new html_view_test::WidgetEnvironment());

using namespace html_view::view;
namespace extract = html_view::extract;
namespace textmap = html_view::textmap;
namespace w = ui_kit::widgets;

// A 900 px table whose last 100 px are a red cell with a word in it.
const std::string wide_table =
    R"(<html><body style="margin:0;font-family:Arial,sans-serif;font-size:14px">)"
    R"(<table width="900" cellspacing="0" cellpadding="0" style="border-collapse:collapse">)"
    R"(<tr><td width="800" height="60" style="background:#2040c0">Links</td>)"
    R"(<td width="100" height="60" style="background:#ff0000">Rechts</td></tr></table>)"
    R"(<p>Danach</p></body></html>)";

// A URL without a break opportunity, far wider than the view.
const std::string long_url =
    R"(<html><body style="margin:0;font-family:Arial,sans-serif;font-size:14px"><p>)"
    "https://example.com/" +
    std::string(300, 'x') + "/Ende</p></body></html>";

struct Fixture {
    ui_kit::Handle<HtmlView> view = HtmlView::create("");
    HtmlViewWidget* widget = nullptr;
    w::WindowHandle window;

    explicit Fixture(int window_width, const std::string& html)
        : window(w::open_window({"velkMail", window_width, 400}, [this](w::Root&) -> QWidget* {
              widget = new HtmlViewWidget(view);
              return widget;
          })) {
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        EXPECT_TRUE(html_view_test::pump_until([&] { return widget->viewport()->width() > 0; }));
        view.update([&](HtmlView& v, HtmlView::Context& ctx) { v.set_html(ctx, html); });
        EXPECT_TRUE(settle());
    }
    ~Fixture() {
        window.window()->close();
        delete window.window();
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    bool settle() {
        return html_view_test::pump_until([&] {
            const auto& v = view.read();
            return v.document_size() && v.layout_current() && !v.strips().empty() &&
                   v.requested_strips().empty() && !v.relayout_pending() &&
                   v.viewport().width == float(widget->viewport()->width()) &&
                   v.viewport().height == float(widget->viewport()->height()) &&
                   html_view_test::bars_follow(widget, v);
        });
    }
    void scroll_x(float x) {
        view.update([x](HtmlView& v, HtmlView::Context& ctx) { v.scroll_to(ctx, x, 0); });
        widget->update();
        ASSERT_TRUE(settle());
    }
};

const extract::TextBlock* block_with(const extract::Extraction& map, const std::string& text) {
    for (const auto& b : map.blocks)
        if (b.text.find(text) != std::string::npos)
            return &b;
    return nullptr;
}

TEST(WideBody, ATableWiderThanTheViewScrollsSidewaysToItsRightEdge) {
    Fixture f(704, wide_table);
    const HtmlView& v = f.view.read();
    const int width = f.widget->viewport()->width();
    ASSERT_GT(width, int(min_layout_width));
    ASSERT_LT(width, 900);
    f.widget->grab().save("/tmp/htmlview-wide-table-left.png");

    // The document is as wide as its table, not as the layout width.
    EXPECT_FLOAT_EQ(v.content_width(), 900.0F);
    EXPECT_EQ(v.document_size()->width, 900U);
    for (const auto& [index, image] : v.strips())
        EXPECT_EQ(image.width(), 900) << index;
    EXPECT_TRUE(f.widget->horizontalScrollBar()->isVisible());
    EXPECT_EQ(f.widget->horizontalScrollBar()->maximum(), 900 - width);

    f.scroll_x(1e6F);
    ASSERT_EQ(f.widget->viewport()->width(), width);
    EXPECT_FALSE(f.widget->verticalScrollBar()->isVisible());
    EXPECT_FLOAT_EQ(v.scroll_x(), float(900 - width));
    EXPECT_EQ(f.widget->horizontalScrollBar()->value(), 900 - width);
    const QImage image = w::testing::grab(f.widget);
    image.save("/tmp/htmlview-wide-table-right.png");
    // The red cell's last column is painted at the view's right edge.
    const QRectF cell = f.widget->to_viewport(extract::Rect{890, 52, 899, 58});
    const QPoint at = f.widget->viewport()->mapTo(f.widget, cell.center().toPoint());
    EXPECT_EQ(image.pixelColor(at), QColor(255, 0, 0)) << at.x() << "," << at.y();

    // The word in the cell beyond the view's width is in the text map and can be copied.
    const extract::TextBlock* right = block_with(v.layout(), "Rechts");
    ASSERT_NE(right, nullptr);
    EXPECT_GT(right->left, float(width));
    std::string copied;
    f.view.update([&](HtmlView& hv, HtmlView::Context& ctx) {
        hv.select_all(ctx);
        ASSERT_TRUE(hv.selection().has_value());
        copied = textmap::selected_text(hv.layout(), *hv.selection());
    });
    EXPECT_NE(copied.find("Rechts"), std::string::npos) << copied;
}

// Moving the keyboard focus to a link beyond the view's right edge scrolls it into view, and back.
TEST(WideBody, AFocusedLinkBeyondTheRightEdgeIsScrolledIntoView) {
    const std::string links =
        R"(<html><body style="margin:0;font-family:Arial,sans-serif;font-size:14px">)"
        R"(<table width="1400" cellspacing="0" cellpadding="0"><tr>)"
        R"(<td width="1200" height="40"><a href="https://example.com/links">Links</a></td>)"
        R"(<td width="200"><a href="https://example.com/rechts">Rechts</a></td>)"
        R"(</tr></table></body></html>)";
    Fixture f(704, links);
    const float width = float(f.widget->viewport()->width());
    ASSERT_EQ(f.view.read().layout().links.size(), 2U);
    auto focus = [&](bool forward) {
        f.view.update([&](HtmlView& v, HtmlView::Context& ctx) {
            EXPECT_TRUE(forward ? v.next_link(ctx) : v.previous_link(ctx));
        });
        f.widget->update();
        EXPECT_TRUE(f.settle());
        const HtmlView& v = f.view.read();
        return std::pair{v.layout().links[*v.focused_link()].rects.front(), v.scroll_x()};
    };
    auto [left, x] = focus(true);
    EXPECT_EQ(x, 0.0F);
    auto [right, x2] = focus(true);
    ASSERT_GT(right.right, width);
    EXPECT_GE(right.left, x2);
    EXPECT_LE(right.right, x2 + width);
    EXPECT_EQ(f.widget->horizontalScrollBar()->value(), int(std::lround(x2)));
    auto [back, x3] = focus(false);
    EXPECT_EQ(back, left);
    EXPECT_EQ(x3, 0.0F);
}

TEST(WideBody, TheHorizontalExtentIsTheLargerOfLayoutAndDocumentWidth) {
    enum class Expect { LayoutWidth, Limit, WiderUrl };
    struct Case {
        int window_width;
        const std::string* html;
        Expect expect;
    };
    const std::string narrow =
        R"(<html><body style="margin:0"><p style="width:200px">kurz</p></body></html>)";
    // Painted no wider than the strips' limit, however wide the mail says it is.
    const std::string huge = R"(<html><body style="margin:0"><table width="100000">)"
                             R"(<tr><td style="background:#ff0000">breit</td></tr></table>)"
                             R"(</body></html>)";
    // A narrow body in a wide view and below the 600 px minimum, a huge table, a long URL.
    for (const Case c :
         {Case{904, &narrow, Expect::LayoutWidth}, Case{404, &narrow, Expect::LayoutWidth},
          Case{704, &huge, Expect::Limit}, Case{704, &long_url, Expect::WiderUrl}}) {
        SCOPED_TRACE(c.window_width);
        Fixture f(c.window_width, *c.html);
        const HtmlView& v = f.view.read();
        const float width = float(f.widget->viewport()->width());
        const float layout_width = std::max(width, min_layout_width);
        switch (c.expect) {
        case Expect::LayoutWidth:
            EXPECT_FLOAT_EQ(v.content_width(), layout_width);
            break;
        case Expect::Limit:
            EXPECT_EQ(v.document_size()->width, max_content_device_width);
            for (const auto& [index, image] : v.strips())
                EXPECT_EQ(std::uint32_t(image.width()), max_content_device_width) << index;
            break;
        case Expect::WiderUrl: {
            EXPECT_GT(v.content_width(), 1000.0F);
            const extract::TextBlock* url = block_with(v.layout(), "/Ende");
            ASSERT_NE(url, nullptr);
            EXPECT_LE(url->right, v.content_width());
            // The end of the URL is in the text map although it lies beyond the view.
            ASSERT_FALSE(url->lines.empty());
            EXPECT_GT(url->lines.back().clusters.back().right, layout_width);
            f.widget->grab().save("/tmp/htmlview-wide-url.png");
            break;
        }
        }
        EXPECT_EQ(f.widget->horizontalScrollBar()->maximum(),
                  int(std::ceil(v.content_width() - width)));
        f.scroll_x(1e6F);
        EXPECT_FLOAT_EQ(v.scroll_x(), std::max(0.0F, v.content_width() - width));
    }
}

} // namespace
