// Fuzz driver for the HTML import, which reads received mail and pasted HTML: every input
// imports in time linear in its size into a normalised document that holds only what the
// model allows (links of the three schemes, safe font names, sizes up to 96 pt, levels up to 8,
// recognised images) and that survives its own export and import unchanged. Hostile shapes
// (deep nesting, stray end tags, one long link over many runs) keep their cost linear.
#include "test_images.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>
#include <rte_model/doc/image.hpp>
#include <rte_model/links.hpp>
#include <sstream>
#include <test_support/fuzz.hpp>

namespace doc = rte_model::doc;
namespace ex = rte_html::export_;
namespace im = rte_html::import;
namespace fuzz = test_support::fuzz;

namespace {

// Knows every content id: the same small picture for each.
class AnyImage final : public im::ImageResolver {
public:
    // An empty id is the one case that finds nothing, so both outcomes of a lookup can occur. The
    // bytes are a real PNG because expect_model_limits requires every picture in a document to
    // have a recognisable format.
    std::optional<im::ResolvedImage> image_for_content_id(std::string_view id) const override {
        if (id.empty()) {
            return std::nullopt;
        }
        return im::ResolvedImage{bytes_, "image/png"};
    }

private:
    // Built once with the resolver, which the test creates outside its loop, so no picture has to
    // be generated per input.
    doc::ImageBytes bytes_ = doc::make_image_bytes(test_images::png(640, 480));
};

// Checks the rules each imported document must keep. The ASSERT macros need a void function and
// leave only this one, so after such a failure the caller still goes on to its round trip.
void expect_model_limits(const doc::Document& d) {
    ASSERT_GE(d.block_count(), 1u);
    for (const doc::Block& b : d.blocks()) {
        EXPECT_LE(b.level, 8);
        for (std::size_t i = 0; i < b.runs.size(); ++i) {
            const doc::Run& r = b.runs[i];
            EXPECT_FALSE(r.text.empty());
            if (r.image) {
                // A picture is a run of its own: its text is just the replacement character, and
                // it carries no formatting, not even when it stood inside bold text or a link.
                EXPECT_EQ(r.text, doc::object_replacement);
                ASSERT_TRUE(r.image->data);
                EXPECT_TRUE(doc::image_mime_type(*r.image->data));
                EXPECT_TRUE(r.style == doc::RunStyle{});
            } else if (i > 0 && !b.runs[i - 1].image) {
                // Two text runs side by side must differ in style, otherwise they should have been
                // merged into one. A picture between them breaks the chain, so text on both sides
                // of it may look the same.
                EXPECT_FALSE(r.style == b.runs[i - 1].style);
            }
            if (r.style.link) {
                EXPECT_TRUE(rte_model::links::has_link_scheme(*r.style.link)) << *r.style.link;
            }
            if (r.style.font_family) {
                EXPECT_TRUE(doc::is_safe_font_family(*r.style.font_family));
            }
            if (r.style.font_size) {
                EXPECT_LE(*r.style.font_size, 96);
            }
        }
    }
}

// Starting inputs: handwritten samples for the program's own format, plain markup, old font tags
// with a data image, raw-text elements and a clipboard fragment, followed by every file in the
// foreign test data. A file added to that directory is picked up without a change here.
std::vector<std::string> corpus() {
    std::vector<std::string> out = {
        R"(<div data-ostrel="doc" style="font-size:11pt"><p style="margin:0 0 0 80px;text-align:center"><a href="https://a.de"><span style="font-size:14pt;color:#ff0000"><b>x</b></span></a><span data-ostrel-c="tab">&nbsp;&nbsp;&nbsp; </span></p><ol start="2" style="margin:0"><li>a<ul><li>b</li></ul></li></ol><blockquote><p>q<br><br></p></blockquote><div data-ostrel="signature"><p><img src="cid:img-1@x" width="3" height="4" alt="a" data-ostrel-type="image/gif"></p></div></div>)",
        "<p>a  b<br> c</p><pre>x\ny</pre><table><tr><td>1</td><td>2</td></tr></table>",
        R"x(<font size=5 color=red face="Arial">f</font><span style="font-weight:700;text-decoration:underline;background:#ff0 url(x)">s</span><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" width=2>)x",
        "<script>x</script><style>y</style><xmp><b></xmp><div hidden>h</div><plaintext>p",
        "Version:1.0\r\n<html><!--StartFragment--><ul><li>x<p>y</p></li></"
        "ul><hr><!--EndFragment-->",
    };
    const std::filesystem::path dir = std::filesystem::path(OSTREL_TEST_DATA) / "foreign";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Binary mode keeps line endings as they are stored, so carriage returns reach the import
        // on every platform.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

} // namespace

TEST(ImportFuzz, EveryInputImportsInLinearTimeAndSurvivesItsOwnRoundTrip) {
    fuzz::Options options;
    options.inputs = 1500;
    // Besides whole tags there are pieces that stop in the middle, such as an opened style
    // attribute or a number's unit, so that combinations also give unfinished attributes and
    // values.
    options.tokens = {"<p>",
                      "</p>",
                      "<li>",
                      "<ul>",
                      "<ol>",
                      "</li>",
                      "<br>",
                      "<b>",
                      "</b>",
                      "<td>",
                      "<tr>",
                      "<pre>",
                      "</pre>",
                      "<blockquote>",
                      "<a href=\"https://x\">",
                      "</a>",
                      "<img src=\"cid:a\">",
                      " style=\"",
                      "font-size:",
                      "px;",
                      "pt",
                      "color:#",
                      "margin:0 0 0 ",
                      "data-ostrel=\"doc\"",
                      "data-ostrel-c=\"tab\"",
                      " hidden",
                      "&nbsp;",
                      " ",
                      "\n",
                      "\xE2\x80\xA8",
                      "<script>",
                      "<plaintext>",
                      "<!--StartFragment-->",
                      "<!--EndFragment-->",
                      "<font size=",
                      "<head>",
                      "<body>"};
    // Pairs of opening and closing text for deep nesting: inline elements, lists, quotes and
    // styled spans.
    options.nesting = {{"<b>", "</b>"},
                       {"<ul><li>", "</li></ul>"},
                       {"<blockquote>", "</blockquote>"},
                       {"<span style=\"color:red\">", "</span>"}};
    const AnyImage resolver;
    EXPECT_TRUE(fuzz::run(corpus(), options, [&](std::string_view in) {
        // The placeholder stands in for pictures that cannot be resolved. It becomes ordinary text
        // in the document, so the second import below needs no such option.
        const doc::Document d = im::import_html_with(in, {"[Bild]"}, resolver);
        expect_model_limits(d);
        // Embedding puts the picture bytes into the HTML itself. The second import has no resolver
        // and would otherwise lose every picture, making the comparison fail.
        ex::ExportOptions embedded;
        embedded.embed_images = true;
        const std::string html = ex::export_html(d, embedded);
        EXPECT_TRUE(im::is_own_document(html));
        const doc::Document back = im::import_html(html);
        EXPECT_TRUE(back == d) << html;
    }));
}

// Feeds the value parsers directly, without HTML around them, so the random pieces reach them
// unfiltered. The same inputs go to the style, colour, alignment and base64 parsers.
TEST(ImportFuzz, StyleAttributesAndValuesParseInLinearTime) {
    fuzz::Options options;
    options.inputs = 1500;
    options.tokens = {
        ";",  ":", "!important", "color", "background", "font-size", "font-family", "margin", "px",
        "pt", "#", "rgb(",       ",",     ")",          "'",         "\"",          " ",      "0",
        "9",  "e", ".",          "+",     "-",          "=",         "_",           "/",      "\n"};
    EXPECT_TRUE(
        fuzz::run({"color: #abc; background-color: rgb(1, 2, 3) !important",
                   "font-size: 16px; font-family: 'Times New Roman', serif; margin:0 0 0 120px",
                   "font-weight: 700; text-decoration: underline line-through; display:none",
                   "R0lGODlhAQABAAAAACw=\r\nYWJj-_=="},
                  options, [](std::string_view in) {
                      // Each input runs in both modes, with a fresh style each time so that
                      // nothing carries over from the first pass.
                      for (const bool own : {false, true}) {
                          im::ElementStyle s;
                          im::apply_style_attribute(s, "span", in, own);
                          EXPECT_LE(s.indent, 8);
                          if (s.run.font_size) {
                              EXPECT_LE(*s.run.font_size, 96);
                              // The lower limit of 6 applies to foreign styles only; own documents
                              // may hold smaller sizes and must get them back.
                              EXPECT_TRUE(own || *s.run.font_size >= 6);
                          }
                          if (s.run.font_family) {
                              EXPECT_TRUE(doc::is_safe_font_family(*s.run.font_family));
                          }
                          // A missing colour counts as 0 here and passes; a present one must fit
                          // into 24 bits.
                          EXPECT_LE(s.run.color.value_or(0), 0xFFFFFFu);
                          EXPECT_LE(s.run.highlight.value_or(0), 0xFFFFFFu);
                      }
                      (void)im::parse_color(in);
                      (void)im::parse_alignment(in);
                      // Four characters carry three bytes, and the 2 leaves room for rounding: 7
                      // characters allow 21 / 4 = 5, plus 2, so 7 bytes at most.
                      if (const auto bytes = im::decode_base64(in)) {
                          // What decodes holds three bytes per four characters of the alphabet at
                          // most.
                          EXPECT_LE(bytes->size(), in.size() * 3 / 4 + 2);
                      }
                  }));
}

TEST(ImportFuzz, HostileShapesCostLinearTime) {
    const auto import = [](std::string_view in) { (void)im::import_html(in); };
    // Returns a builder that puts n copies of piece between head and tail. The builder keeps only
    // views of its arguments, so they must outlive it; string literals do.
    const auto repeat = [](std::string_view head, std::string_view piece, std::string_view tail) {
        return [=](std::size_t n) {
            std::string s(head);
            for (std::size_t i = 0; i < n; ++i) {
                s += piece;
            }
            return s + std::string(tail);
        };
    };
    // Deep nesting, then end tags that match nothing.
    EXPECT_LT(fuzz::growth(
                  [](std::size_t n) {
                      // All n spans stay open while n unmatched end tags follow. Searching every
                      // open element for each end tag would take n * n steps, 4,000,000 for n =
                      // 2,000.
                      std::string s;
                      for (std::size_t i = 0; i < n; ++i) {
                          s += "<span>";
                      }
                      for (std::size_t i = 0; i < n; ++i) {
                          s += "</q>x";
                      }
                      return s;
                  },
                  import, 2'000),
              24.0);
    // One long link address over many runs.
    EXPECT_LT(fuzz::growth(
                  [](std::size_t n) {
                      // The address has about 4n characters, and each round adds a plain and a
                      // bold run, 2n in all. Handling the whole address once per run would touch
                      // about 8n * n characters, 32 million for n = 2,000.
                      std::string s = "<a href=\"https://x.de/" + std::string(n * 4, 'a') + "\">";
                      for (std::size_t i = 0; i < n; ++i) {
                          s += "x<b>y</b>";
                      }
                      return s;
                  },
                  import, 2'000),
              24.0);
    // Many paragraphs inside deep lists, many attributes, long white space.
    EXPECT_LT(fuzz::growth(repeat("<ul><ul><ul><ul><li>", "<p>a</p>", ""), import, 4'000), 24.0);
    // One tag with n attributes that all have the same name, so a search for duplicates among the
    // earlier ones would show.
    EXPECT_LT(fuzz::growth(repeat("<p ", "a=\"1\" ", ">x"), import, 4'000), 24.0);
    // The white space is 3n characters long and collapses between two letters.
    EXPECT_LT(fuzz::growth(repeat("<p>a", " \n\t", "b"), import, 20'000), 24.0);
    // Cells with no table or row around them, none of them closed.
    EXPECT_LT(fuzz::growth(repeat("", "<td>x", ""), import, 4'000), 24.0);
}
