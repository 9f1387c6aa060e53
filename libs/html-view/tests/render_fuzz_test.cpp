// Hostile and mutated bodies through the render worker: layout, extraction and the first strip.
// Memory faults cannot be caught, so the asan tree runs this too.
#include "gui_app.hpp"

#include <gtest/gtest.h>
#include <html_view/view/render_worker.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace html_view::view;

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
                      "<li>"};
    options.nesting = {
        {"<div>", "</div>"}, {"<b>", "</b>"}, {"<table><tr><td>", "</td></tr></table>"}};
    EXPECT_TRUE(test_support::fuzz::run({html_view_test::read_fixture("hostile.html"),
                                         html_view_test::read_fixture("reply.html"),
                                         html_view_test::read_fixture("receipt.html"),
                                         html_view_test::read_fixture("newsletter.html")},
                                        options, through_worker));
}

} // namespace
