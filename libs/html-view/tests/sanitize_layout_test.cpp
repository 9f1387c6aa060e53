// Hostile bodies through the sanitiser and then litehtml: what the engine asks the resource
// provider for, and how deep the boxes it lays out are nested.

#include "gui_app.hpp"

#include <gtest/gtest.h>
#include <html_view/extract.hpp>
#include <html_view/sanitize.hpp>
#include <html_view/view/container.hpp>
#include <html_view/view/render.hpp>
#include <litehtml/litehtml.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace html_view;

// One sanitised body laid out by litehtml through our container, as the render worker does.
class LaidOut {
public:
    explicit LaidOut(std::string_view body) {
        html_view_test::ensure_app();
        sanitized_ = sanitize::sanitize_html(body, {}, {});
        context_.load_master_stylesheet(view::master_style_sheet());
        provider_ = std::make_shared<extract::ResourceProvider>(
            std::make_shared<const extract::ImageMap>());
        container_ = std::make_unique<view::Container>(provider_, 600, 800, 1.0);
        const std::string text = std::string(view::body_prefix) + sanitized_.html;
        document_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(), &context_);
        if (document_) {
            document_->render(600);
        }
    }
    ~LaidOut() { document_.reset(); }

    const litehtml::document::ptr& document() const { return document_; }
    const extract::ResourceProvider& provider() const { return *provider_; }

private:
    sanitize::SanitizedHtml sanitized_;
    litehtml::context context_;
    std::shared_ptr<extract::ResourceProvider> provider_;
    std::unique_ptr<view::Container> container_;
    litehtml::document::ptr document_;
};

bool is_table(litehtml::style_display d) {
    return d == litehtml::display_table || d == litehtml::display_inline_table;
}

bool is_table_part(litehtml::style_display d) {
    return d == litehtml::display_table_row_group || d == litehtml::display_table_header_group ||
           d == litehtml::display_table_footer_group || d == litehtml::display_table_row ||
           d == litehtml::display_table_cell || d == litehtml::display_table_caption ||
           d == litehtml::display_table_column || d == litehtml::display_table_column_group;
}

struct Depths {
    std::size_t elements = 0;
    std::size_t tables = 0; // table boxes, a part outside a table or row counting as one
};

Depths deepest(const litehtml::element::ptr& root) {
    Depths most;
    struct At {
        litehtml::element::ptr element;
        Depths depths;
        litehtml::style_display parent;
    };
    std::vector<At> stack{{root, {1, 0}, litehtml::display_block}};
    while (!stack.empty()) {
        At at = std::move(stack.back());
        stack.pop_back();
        const auto display = at.element->get_display();
        const bool in_table = is_table(at.parent) ||
                              at.parent == litehtml::display_table_row_group ||
                              at.parent == litehtml::display_table_header_group ||
                              at.parent == litehtml::display_table_footer_group ||
                              at.parent == litehtml::display_table_row;
        if (is_table(display) || (is_table_part(display) && !in_table)) {
            ++at.depths.tables;
        }
        most.elements = std::max(most.elements, at.depths.elements);
        most.tables = std::max(most.tables, at.depths.tables);
        for (std::size_t i = 0; i < at.element->get_children_count(); ++i) {
            stack.push_back({at.element->get_child(int(i)),
                             {at.depths.elements + 1, at.depths.tables},
                             display});
        }
    }
    return most;
}

std::string repeat(std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

TEST(SanitizeLayout, FunctionsHoldingUrlsReachNoRequest) {
    const std::string bodies[] = {
        "<div style=\"background-image: foo(https://x.example/a.png)\">a</div>",
        "<div style=\"background: image('https://x.example/b.png')\">b</div>",
        "<div style=\"background-image: (https://x.example/c.png)\">c</div>",
        "<style>div{background-image:cross-fade(https://x.example/d.png)}</style><div>d</div>",
        "<p style=\"font-family:'x&#12;;background-image:url(http://x.example/e.png)'\">e</p>",
    };
    for (const auto& body : bodies) {
        const LaidOut laid_out(body);
        ASSERT_TRUE(laid_out.document()) << body;
        for (const auto& entry : laid_out.provider().log()) {
            EXPECT_EQ(entry.url.find("x.example"), std::string::npos) << body << ": " << entry.url;
        }
    }
}

// litehtml finds the braces of a style sheet without regard to strings: a string holding a
// rule must not become one.
TEST(SanitizeLayout, RulesInsideCssStringsReachNoRequest) {
    const std::string bodies[] = {
        "<style>b{content:'}p{background:url(https://x.example/a.png)}'}</style><p>a</p>",
        "<style>b{content:\"x;}p{background-image:url(https://x.example/b.png)}\"}</style><p>b</p>",
        "<style>b{content:'/*'}p{color:red}"
        "i{content:'*/}p{background:url(https://x.example/c.png)}'}</style><p>c</p>",
    };
    for (const auto& body : bodies) {
        const LaidOut laid_out(body);
        ASSERT_TRUE(laid_out.document()) << body;
        for (const auto& entry : laid_out.provider().log()) {
            EXPECT_EQ(entry.url.find("x.example"), std::string::npos) << body << ": " << entry.url;
        }
    }
}

// Nested table boxes cost litehtml more than twice as much per level, and elements nested
// without end tags cost it dearly too: both are laid out here (without the limits this does not
// finish), and their nesting is what the limits allow.
TEST(SanitizeLayout, NestedBoxesStayWithinTheLimits) {
    const struct {
        std::string body;
        std::size_t tables;
    } tables[] = {
        {repeat("<div style=\"display:table\"><div style=\"display:table-cell\">", 18) + "x",
         sanitize::max_table_nesting},
        {repeat("<div style=\"display:table-cell\">", 18) + "x", sanitize::max_table_nesting},
        {repeat("<table><tr><td><div style=\"display:inline-table\">", 18) + "x",
         sanitize::max_table_nesting},
    };
    for (const auto& c : tables) {
        const LaidOut laid_out(c.body);
        ASSERT_TRUE(laid_out.document()) << c.body;
        EXPECT_EQ(deepest(laid_out.document()->root()).tables, c.tables) << c.body;
        // The render worker's own layout of the body finishes as well.
        view::LayoutRequest request;
        request.generation = 1;
        request.html = std::make_shared<const std::string>(c.body);
        request.params = {600, 1};
        view::LayoutReady ready;
        EXPECT_TRUE(view::Layout::create(request, ready)) << c.body;
    }
    for (const auto& body : {repeat("<rt>", 10000), repeat("<rp>", 10000),
                             repeat("<table>", 8) + repeat("<td>", 10000)}) {
        const LaidOut laid_out(body);
        ASSERT_TRUE(laid_out.document()) << body.substr(0, 40);
        // The root, body and a few implied elements come on top of the written ones.
        EXPECT_LE(deepest(laid_out.document()->root()).elements, sanitize::max_written_open + 8)
            << body.substr(0, 40);
    }
}

} // namespace
