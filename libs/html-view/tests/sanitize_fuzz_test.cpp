// Fuzz driver and property test of the sanitiser, the only gate before layout: every body is
// sanitised in linear time, and its output, tokenized again, holds only allowed elements and
// attributes, no event handler, no link outside http, https and mailto, no image source outside
// https, cid and data, no `url(` outside the background and list-image properties, no unknown
// CSS function in a style attribute, and no nesting beyond the element and table limits.

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <html_tokens/tokenizer.hpp>
#include <html_view/sanitize.hpp>
#include <iterator>
#include <ostrel_core/text.hpp>
#include <ranges>
#include <set>
#include <string>
#include <test_support/fuzz.hpp>

namespace {

// The names are compared as the tokenizer delivers them. The comparator std::less<> makes the
// lookup transparent, so end_tag can ask with a string_view and no std::string is built. The style
// element belongs here because a filtered style sheet is written out again; its text is then
// judged by check_css. An element newly allowed by the sanitiser has to be added here too, or the
// first output holding it fails.
const std::set<std::string, std::less<>> allowed_elements = {
    "html",    "body",  "a",        "abbr",       "address", "article", "aside",   "b",
    "bdi",     "bdo",   "big",      "blockquote", "br",      "caption", "center",  "cite",
    "code",    "col",   "colgroup", "dd",         "del",     "details", "dfn",     "div",
    "dl",      "dt",    "em",       "figcaption", "figure",  "font",    "footer",  "h1",
    "h2",      "h3",    "h4",       "h5",         "h6",      "header",  "hr",      "i",
    "img",     "ins",   "kbd",      "li",         "main",    "mark",    "nav",     "ol",
    "p",       "pre",   "q",        "rp",         "rt",      "ruby",    "s",       "samp",
    "section", "small", "span",     "strike",     "strong",  "sub",     "summary", "sup",
    "table",   "tbody", "td",       "tfoot",      "th",      "thead",   "tr",      "tt",
    "u",       "ul",    "var",      "wbr",        "style"};

// The names href and src are absent because start_tag handles them in branches of their own, which
// also tie them to a and img. The names style, background, colspan and rowspan do stand here and
// pass the name test, but their values are examined separately afterwards.
const std::set<std::string, std::less<>> allowed_attributes = {"class",
                                                               "id",
                                                               "dir",
                                                               "lang",
                                                               "title",
                                                               "align",
                                                               "valign",
                                                               "bgcolor",
                                                               "border",
                                                               "cellpadding",
                                                               "cellspacing",
                                                               "width",
                                                               "height",
                                                               "color",
                                                               "face",
                                                               "size",
                                                               "colspan",
                                                               "rowspan",
                                                               "nowrap",
                                                               "hspace",
                                                               "vspace",
                                                               "start",
                                                               "type",
                                                               "value",
                                                               "span",
                                                               "alt",
                                                               "text",
                                                               "link",
                                                               "vlink",
                                                               "alink",
                                                               "role",
                                                               "summary",
                                                               "rules",
                                                               "frame",
                                                               "char",
                                                               "charoff",
                                                               "clear",
                                                               "noshade",
                                                               "compact",
                                                               "reversed",
                                                               "cite",
                                                               "datetime",
                                                               "abbr",
                                                               "headers",
                                                               "scope",
                                                               "open",
                                                               "style",
                                                               "background",
                                                               "data-ostrel-blocked"};

// Never open: the void elements, and html and body, which the parser merges into one each.
const std::set<std::string, std::less<>> void_elements = {"br",  "hr",   "col", "img",
                                                          "wbr", "html", "body"};

// Entries are whole declarations in the form push compares them: lower case, no white space, no
// "!important". An entry written with a space after the colon would never match.
const std::set<std::string, std::less<>> table_displays = {"display:table",
                                                           "display:inline-table",
                                                           "display:table-row-group",
                                                           "display:table-row",
                                                           "display:table-header-group",
                                                           "display:table-footer-group",
                                                           "display:table-cell",
                                                           "display:table-caption",
                                                           "display:table-column",
                                                           "display:table-column-group"};

bool is_image_source(std::string_view v) {
    return v.starts_with("https://") || v.starts_with("cid:") || v.starts_with("data:image/") ||
           v.starts_with("DATA:") || ostrel_core::text::ascii_lower(v).starts_with("data:image/");
}

// Upper case letters are missing because check_css passes characters of its lowered copy. Bytes
// from 0x80 up count as name characters, as CSS allows non-ASCII text in identifiers. The
// parameter has to be unsigned, and callers cast for it: in a signed char such a byte is negative
// and the last test could not hold.
bool is_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80;
}

// Every "url(" outside strings must stand in a declaration of one of the six properties; in a
// style attribute, which holds only declarations, every "(" opens url() or a colour function.
void check_css(std::string_view css, bool attribute) {
    // These are compared with the whole property name, so url( under a longer name such as
    // "background-position" fails.
    static constexpr std::array<std::string_view, 6> properties = {
        "background",       "list-style",       "border-image",
        "background-image", "list-style-image", "border-image-source"};
    // All matching below runs on this copy, so "URL(" and "RGB(" are found as well; css itself
    // serves only the failure messages.
    const std::string lowered = ostrel_core::text::ascii_lower(css);
    // An empty property means that no name has been read since the last ";" or brace. A url( met
    // in that state fails, because the empty name is not in the list.
    std::string property;
    std::string current;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        const char c = lowered[i];
        if (c == '"' || c == '\'') {
            const char quote = c;
            // CSS ends a string at any of these three characters, even when no closing quote has
            // come.
            const auto newline = [&](std::size_t at) {
                return lowered[at] == '\n' || lowered[at] == '\r' || lowered[at] == '\f';
            };
            // litehtml finds braces, semicolons and comments without regard to strings; only
            // the rewritten argument of url() holds a URL as it stands.
            const bool url_argument = i >= 4 && lowered.compare(i - 4, 4, "url(") == 0;
            // The loop starts after the opening quote and stops on the closing quote, on a newline
            // or at the end of the text.
            for (++i; i < lowered.size() && lowered[i] != quote && !newline(i); ++i) {
                EXPECT_TRUE(url_argument || std::string_view("{};()*/\"'").find(lowered[i]) ==
                                                std::string_view::npos)
                    << "\"" << lowered[i] << "\" in a string in " << css;
                // The character after a backslash cannot end the string, so it is stepped over. CR
                // followed by LF is one newline to CSS: if only the CR were skipped, the LF would
                // end the string too early and the rest of it would be read as declarations.
                if (lowered[i] == '\\') {
                    ++i;
                    if (i + 1 < lowered.size() && lowered[i] == '\r' && lowered[i + 1] == '\n') {
                        ++i;
                    }
                }
            }
            if (i < lowered.size() && newline(i)) {
                --i; // the newline is read again outside the string
            }
            // Nothing of the string went into current, so quoted text can never become a property
            // name. The loop's own increment then moves past the closing quote.
            continue;
        }
        // These characters also undo what a selector left behind. In "a:hover{color:red}" the
        // first colon makes "a" the property; the brace clears it, and the next colon reads
        // "color".
        if (c == ';' || c == '{' || c == '}') {
            property.clear();
            current.clear();
        } else if (c == ':' && property.empty()) {
            // Junk before a name ("j\\\x1cbackground") makes the declaration invalid CSS,
            // so only the name at the end counts.
            auto name = ostrel_core::text::trim(current);
            // The scan runs backwards from the colon and stops at the first character that cannot
            // be in a name. If nothing is left, property stays empty and the next colon tries
            // again.
            std::size_t start = name.size();
            while (start > 0 && is_name_char(static_cast<unsigned char>(name[start - 1]))) {
                --start;
            }
            name.remove_prefix(start);
            // This has to be a copy: name is a view into current, which goes on growing with the
            // value. Later colons in the same declaration find property filled and are read as
            // plain text.
            property = std::string(name);
        } else if (lowered.compare(i, 4, "url(") == 0 &&
                   (i == 0 || !is_name_char(static_cast<unsigned char>(lowered[i - 1])))) {
            // The test before this one demands that no name character precedes, so "foourl(" is
            // not taken for url(. Only the "u" is consumed here; the scan goes on with "rl(", and
            // in a style attribute the parenthesis is then judged by the next branch as well,
            // which is why that branch accepts "url".
            EXPECT_NE(std::find(properties.begin(), properties.end(), property), properties.end())
                << "url( under \"" << property << "\" in " << css;
        } else if (c == '(' && attribute) {
            // Walking back from the parenthesis gives the function's name: in "rgb(0,0,0)" it is
            // "rgb", and for a parenthesis with no name before it the empty string, which fails.
            // Style sheets are left out of this test since selectors such as :not(.x) and media
            // queries hold parentheses of their own.
            std::size_t start = i;
            while (start > 0 && is_name_char(static_cast<unsigned char>(lowered[start - 1]))) {
                --start;
            }
            const auto name = lowered.substr(start, i - start);
            EXPECT_TRUE(name == "url" || name == "rgb" || name == "rgba" || name == "hsl" ||
                        name == "hsla")
                << "\"" << name << "(\" in " << css;
            current += c;
        } else {
            current += c;
        }
    }
}

// Receives the tokens of one sanitised document and checks them as they come. The style element's
// text is gathered between its start and end tag, and open_ mirrors the elements open at the
// moment. That state carries over from token to token, so each document needs a sink of its own.
// The checks are EXPECTs, so one body can report several violations.
class PropertySink : public html_tokens::Sink {
public:
    // The return value tells the tokenizer how to read what follows. After a style tag it must be
    // raw text; as ordinary data, a "<" or "&" in the CSS would be taken for markup and check_css
    // would see something other than the written sheet.
    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override {
        EXPECT_TRUE(allowed_elements.contains(tag.name)) << tag.name;
        for (const auto& a : tag.attributes) {
            // A name such as "onclick" would fail the set of allowed attributes as well. This test
            // stands apart from the set, so it still holds if such a name were ever added there.
            EXPECT_FALSE(a.name.starts_with("on")) << a.name;
            // The scheme must be written in lower case, and a relative link fails too, since it
            // starts with none of the three.
            if (a.name == "href") {
                EXPECT_EQ(tag.name, "a");
                EXPECT_TRUE(a.value.starts_with("http://") || a.value.starts_with("https://") ||
                            a.value.starts_with("mailto:"))
                    << a.value;
            } else if (a.name == "src") {
                EXPECT_EQ(tag.name, "img");
                EXPECT_TRUE(is_image_source(a.value)) << a.value;
            } else {
                EXPECT_TRUE(allowed_attributes.contains(a.name)) << a.name;
            }
            // The name has already passed the set above, but its value is a picture's address, so
            // it has to meet the same rule as src.
            if (a.name == "background") {
                EXPECT_TRUE(is_image_source(a.value)) << a.value;
            }
            if (a.name == "style") {
                check_css(a.value, true);
            }
            if (a.name == "colspan" || a.name == "rowspan") {
                const bool columns = a.name == "colspan";
                // For an unsigned type from_chars accepts neither a sign nor leading white space,
                // and end must reach the end of the value, so only plain digits pass: an input of
                // " +7px" must have been rewritten to "7". When parsing fails n stays 0, and a
                // colspan then fails the lower bound as well.
                std::uint32_t n = 0;
                const auto [end, error] =
                    std::from_chars(a.value.data(), a.value.data() + a.value.size(), n);
                EXPECT_TRUE(error == std::errc() && end == a.value.data() + a.value.size())
                    << a.name << "=" << a.value;
                // A rowspan of 0 is legal in HTML, where it means the rest of the row group; a
                // colspan starts at 1.
                EXPECT_GE(n, columns ? 1u : 0u) << a.name << "=" << a.value;
                EXPECT_LE(n, columns ? html_view::sanitize::max_colspan
                                     : html_view::sanitize::max_rowspan)
                    << a.name << "=" << a.value;
            }
        }
        // Void elements get no end tag, so pushing them would leave entries that nothing pops:
        // three br in a row would look like three levels of nesting. The style element is followed
        // by in_style_ instead of the stack.
        in_style_ = tag.name == "style";
        if (!in_style_ && !void_elements.contains(tag.name)) {
            push(tag);
        }
        return in_style_ ? html_tokens::TextState::Rawtext : html_tokens::TextState::Data;
    }
    // An end tag that does not match the innermost open element leaves the stack alone. A mismatch
    // can therefore make later elements look deeper than they are, but not shallower.
    void end_tag(std::string_view name) override {
        EXPECT_TRUE(allowed_elements.contains(name)) << name;
        // The output is well nested; an end tag of nothing open is one the input held.
        if (!open_.empty() && open_.back().first == name) {
            open_.pop_back();
        }
        // The sheet is checked in one piece here rather than in characters(), since text may
        // arrive in several calls and a "url(" split between two of them would be missed.
        if (in_style_) {
            check_css(style_, false);
            style_.clear();
            in_style_ = false;
        }
    }
    void characters(std::string_view text) override {
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(text));
        if (in_style_) {
            style_ += text;
        }
    }

private:
    // Elements nest no deeper than the limit, and table boxes (a table, its groups, rows and
    // cells counted one each) no deeper than four times the table limit.
    void push(const html_tokens::StartTag& tag) {
        // Each entry carries the running count of table boxes on the path down to it, so the
        // parent's entry is enough and the stack need not be walked.
        std::size_t tables = open_.empty() ? 0 : open_.back().second;
        // One element adds at most one box, whether through its tag, its style or both. Rows and
        // cells count only when a display declaration makes them table boxes: a div with
        // display:table holding a div with display:table-cell gives 1, then 2.
        bool table_box = tag.name == "table";
        for (const auto& a : tag.attributes) {
            if (a.name == "style") {
                // Removing the white space first brings "Display : TABLE !important" to
                // "display:table!important", which the loop below cuts down to an entry of
                // table_displays.
                std::string compact;
                for (const char c : ostrel_core::text::ascii_lower(a.value)) {
                    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
                        compact += c;
                    }
                }
                for (const auto declaration : std::views::split(compact, ';')) {
                    std::string_view d(declaration.begin(), declaration.end());
                    // A loop rather than a single test, so that a repeated "!important!important"
                    // does not hide the display; 10 is the length of the suffix.
                    while (d.ends_with("!important")) {
                        d.remove_suffix(10);
                    }
                    // One table display among the declarations is enough, even if a later
                    // "display:block" in the same attribute would override it.
                    table_box = table_box || table_displays.contains(d);
                }
            }
        }
        if (table_box) {
            ++tables;
        }
        open_.emplace_back(tag.name, tables);
        EXPECT_LE(open_.size(), html_view::sanitize::max_written_open);
        EXPECT_LE(tables, 4 * html_view::sanitize::max_table_nesting);
    }

    bool in_style_ = false;
    std::string style_;
    std::vector<std::pair<std::string, std::size_t>> open_; // name, table boxes on the way
};

// Checks one body from start to end and is also the function handed to the fuzzer. The predicate
// answers false for each image, so remote pictures are handled as not loaded, and the empty usage
// gives each body a fresh budget for embedded images.
void check_output(std::string_view body) {
    const auto result =
        html_view::sanitize::sanitize_html(body, [](std::string_view) { return false; }, {});
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(result.html));
    PropertySink sink;
    html_tokens::tokenize(result.html, sink);
    // Pictures linked with http have to be listed under https, so an http entry here is a failure.
    for (const auto& url : result.remote_images) {
        EXPECT_TRUE(url.starts_with("https://")) << url;
    }
    for (const auto& url : result.inline_images) {
        EXPECT_TRUE(url.starts_with("cid:")) << url;
    }
}

// Binary mode keeps carriage returns and invalid bytes as they are in the files. A missing
// directory throws, while an empty one gives an empty vector, which the first test guards against.
std::vector<std::string> hostile_bodies() {
    std::vector<std::string> bodies;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(OSTREL_TEST_DATA) + "/hostile")) {
        std::ifstream in(entry.path(), std::ios::binary);
        bodies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The order in which a directory is listed is unspecified; sorting gives the corpus the same
    // order on each machine, which a fixed seed needs to be of use.
    std::sort(bodies.begin(), bodies.end());
    return bodies;
}

TEST(SanitizeFuzz, HostileBodiesGiveOnlyWhatIsAllowed) {
    const auto bodies = hostile_bodies();
    // Without this floor, an empty test data directory would let the loop run over nothing and the
    // test pass.
    ASSERT_GE(bodies.size(), 6u);
    for (const auto& body : bodies) {
        check_output(body);
    }
}

TEST(SanitizeFuzz, EveryBodyIsSanitisedInLinearTimeAndSafely) {
    test_support::fuzz::Options options;
    options.seed = 20261219;
    options.inputs = 10000;
    options.max_size = 16 * 1024;
    // Fragments the sanitiser has to react to, and halves that matter only once joined, such as "
    // colspan=" and "2147483647". The byte \xff is invalid in UTF-8. The references "&#12;" and
    // "&#13;" carry a form feed and a carriage return into attribute values, where they end a CSS
    // string.
    options.tokens = {"<",
                      ">",
                      "\"",
                      "'",
                      "=",
                      "/",
                      "&",
                      ";",
                      ":",
                      "(",
                      ")",
                      "\\",
                      " on",
                      "<script>",
                      "</script>",
                      "<style>",
                      "</style>",
                      "<svg>",
                      "<img src=",
                      " href=",
                      " style=",
                      "url(",
                      "javascript:",
                      "http://",
                      "cid:",
                      "@import",
                      "expression(",
                      "position:fixed",
                      "/*",
                      "*/",
                      "<!--",
                      "-->",
                      "background:",
                      "<plaintext>",
                      "\xff",
                      "foo(",
                      "rgb(",
                      "&#12;",
                      "&#13;",
                      "\r",
                      "\f",
                      "<rt>",
                      "<td>",
                      "<tr>",
                      "<li>",
                      "<p>",
                      "<table>",
                      "display:table",
                      "display:table-cell",
                      "data:image/png;",
                      ";base64,",
                      " colspan=",
                      " rowspan=",
                      "2147483647",
                      "-0"};
    // Pairs of opening and closing text. Those with an empty second half leave their levels open,
    // which exercises the limits on open elements and table boxes instead of the matching of end
    // tags.
    options.nesting = {{"<div>", "</div>"},
                       {"<b>", "</b>"},
                       {"<object>", "</object>"},
                       {"url(", ")"},
                       {"(", ")"},
                       {"{", "}"},
                       {"<rt>", ""},
                       {"<table><td>", "</table>"},
                       {"<div style=display:table-cell>", "</div>"},
                       {"<span style='display:table-row-group'>", ""}};
    auto corpus = hostile_bodies();
    corpus.push_back("<p style=\"background:url('http://x/y.png');position:fixed\">t</p>");
    corpus.push_back("<a href=\"mailto:a@b?s=1\" onclick=x>m</a><img src=cid:q@r width=1>");
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += unit;
        }
        return out;
    };
    corpus.push_back("<p style='background-image:foo(https://x/a.png)'>f</p>"
                     "<style>div{background:image(https://x/b.png)}</style>");
    // The form feed and the carriage return end the strings early, so the background declarations
    // after them are live CSS, although a filter that reads on to the next quote would take them
    // for string text.
    corpus.push_back("<p style=\"font-family:'a&#12;;background:url(javascript:x)'\">s</p>"
                     "<style>p{content:'\r;background-image:url(javascript:y)'}</style>");
    // The decoded quote in the header would close the url("...") that the sanitiser writes if the
    // header were copied, and "color:red" would become a declaration.
    corpus.push_back("<p style=\"background:url('data:image/png;x&quot;);color:red;base64,"
                     "iVBORw0KGgo=')\">d</p>");
    // Braces and comment marks inside strings, once in a sheet and once in an attribute; the
    // string test in check_css fails if they come out unescaped.
    corpus.push_back("<style>b{content:'}p{background:url(https://x/c.png)}'}</style>"
                     "<p style=\"content:'a/*';color:red;content:'*/'\">c</p>");
    corpus.push_back(repeat("<div style=\"display:table\"><div style=\"display:table-cell\">", 20));
    // Each repetition holds a real table and an inline-table span, so 24 table boxes would be
    // nested if none were flattened.
    corpus.push_back(repeat("<table><tr><td><span style='display:inline-table'>", 12));
    // Spans over the limit, a legal rowspan of 0, a number with space, sign and trailing text, and
    // a rowspan one above 65534.
    corpus.push_back("<table><tr><td colspan=10000000 rowspan=0>a<td colspan=' +2147483647x'"
                     " rowspan=65535>b</table>");
    // Long runs without end tags: 8000 + 56 + 8000 = 16056 bytes, which still fits the 16384 set
    // as max_size.
    corpus.push_back(repeat("<rt>", 2000) + repeat("<table>", 8) + repeat("<td>", 2000));
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, check_output));
}

} // namespace
