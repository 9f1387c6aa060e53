#include <html_view/view/container.hpp>

namespace html_view::view {

// The default presentation of the elements a mail body uses; litehtml brings none of its own.
const char* master_style_sheet() {
    return R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3,
h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article,
aside, nav, main, figure, figcaption, details, summary { display: block; }
head, script, style, title, link, meta, base, template, noscript { display: none; }
html { background-color: transparent; }
body { margin: 8px; }
p, dl, multicol, blockquote, figure, ul, ol, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
center { text-align: center; }
hr { border: 1px inset; margin: .5em auto; height: 0; }
dd { margin-left: 40px; }
ol, ul, dir, menu { padding-left: 40px; }
ul, dir, menu { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
a:link, a:visited { color: #0000ee; text-decoration: underline; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
font { display: inline; }
span, a, label, abbr, acronym, q, bdi, bdo, mark, time, data, wbr { display: inline; }
)css";
}

// Quirks mode: tables take none of the text properties of what is around them (the body's font
// size, a centring div's alignment) but the font family and colour.
const char* quirks_style_sheet() {
    return R"css(
table { font-weight: normal; font-style: normal; font-size: medium; line-height: normal;
  white-space: normal; text-align: left; }
)css";
}

} // namespace html_view::view
