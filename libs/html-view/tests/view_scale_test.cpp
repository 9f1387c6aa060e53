// The HTML view on a screen of scale 2: laid out and painted in device pixels, placed in
// logical ones.
#include "gui_app.hpp"
#include "widget_app.hpp"

#include <QTest>
#include <gtest/gtest.h>
#include <html_view/view/widget.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

// This runs while namespace-scope objects are initialised, before the test runner starts, and
// gtest then owns the environment it is handed.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new html_view_test::WidgetEnvironment("2"));

using namespace html_view::view;
namespace w = ui_kit::widgets;

TEST(ViewAtScaleTwo, StripsHoldDevicePixelsAndLandOnTheLogicalPlaces) {
    auto view = HtmlView::create("");
    HtmlViewWidget* widget = nullptr;
    auto window = w::open_window({"velkMail", 800, 600}, [&](w::Root&) -> QWidget* {
        widget = new HtmlViewWidget(view);
        return widget;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    // The numbers below assume a ratio of 2, so the test stops here if the window did not get it.
    ASSERT_EQ(widget->devicePixelRatioF(), 2.0);
    view.update([](HtmlView& v, HtmlView::Context& c) {
        v.set_html(c, html_view_test::read_fixture("newsletter.html"));
    });
    // Rendering is asynchronous. The width condition also rejects a layout that was made for an
    // earlier viewport width.
    ASSERT_TRUE(html_view_test::pump_until([&] {
        const auto& v = view.read();
        return v.document_size() && v.layout_current() && !v.strips().empty() &&
               v.requested_strips().empty() &&
               v.viewport().width == float(widget->viewport()->width());
    }));
    const HtmlView& v = view.read();
    EXPECT_EQ(v.document_size()->scale, 2.0F);
    // For a viewport 780 logical pixels wide, the document is 1560 device pixels wide while
    // content_width() stays at 780.
    EXPECT_EQ(v.document_size()->width, 2 * std::uint32_t(widget->viewport()->width()));
    EXPECT_FLOAT_EQ(v.content_width(), float(widget->viewport()->width()));
    EXPECT_EQ(v.strips().begin()->second.height(), int(strip_height));

    // The blocked logo's placeholder where the layout puts it, at both scales of the picture.
    const auto logo = v.layout().images.at(0).rect;
    // Nothing has been scrolled, so the logo's document coordinates serve as viewport coordinates
    // here.
    const QPoint centre = widget->viewport()->mapTo(
        widget, QPoint(int((logo.left + logo.right) / 2), int((logo.top + logo.bottom) / 2)));
    const QImage image = w::testing::grab(widget, 2);
    const QColor seen = w::testing::pixel(image, centre);
    EXPECT_EQ(seen, QColor(0xec, 0xec, 0xec)) << seen.name().toStdString();
    // One logo width to the right of the centre is half a width outside the box, so grey there
    // would mean the placeholder was painted too wide.
    const QColor beside = w::testing::pixel(image, centre + QPoint(int(logo.right - logo.left), 0));
    EXPECT_NE(beside, QColor(0xec, 0xec, 0xec));
    window.window()->close();
    // The window and the widget in it go before the view handle, which was declared first.
    delete window.window();
}

} // namespace
