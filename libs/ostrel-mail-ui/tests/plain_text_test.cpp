// A plain-text body as HTML: paragraphs, hard line breaks, quote levels and escaping, each case
// written out as the HTML the body view must get.

#include <gtest/gtest.h>
#include <ostrel_mail_ui/plain_text.hpp>
#include <string>
#include <vector>

namespace {

using ostrel_mail_ui::reading::plain_text_to_html;
using ostrel_mail_ui::reading::push_text_paragraph;

// The frame is spelled out in full and compared as a whole string, so a change to the converter's
// inline styles must be repeated here and in P and Q.
const std::string kOpen =
    R"(<html><body style="margin:16px;font-family:'Segoe UI',Arial,sans-serif;font-size:14px;line-height:1.45;color:#242424">)";
const std::string kClose = "</body></html>";
const std::string P = R"(<p style="margin:0 0 12px 0">)";
const std::string E = "</p>";
// Q and P nest in the order the levels change. "> erste", ">> zweite", "dritte" become Q P erste
// E, then Q P zweite E, then QE QE before the last P: the second level opens inside the first, and
// both close before the unquoted line.
const std::string Q =
    R"(<blockquote style="margin:0 0 12px 0;padding:0 0 0 10px;border-left:2px solid #8a8a8a;color:#505050">)";
const std::string QE = "</blockquote>";

// A paragraph is collected across lines and ends at a blank line, at a change of quote level or at
// the end of the text. Line feeds inside it become <br>, while one that ends the text adds
// nothing.
TEST(PlainTextToHtml, TextsGiveTheirDocuments) {
    struct Case {
        const char* what;
        std::string text;
        std::string body; // between the frame's start and end
    };
    const std::vector<Case> cases = {
        {"empty text: the frame alone", "", ""},
        {"only blank lines: no empty paragraphs", "\n \n\t\n", ""},
        {"two lines, a blank line, a third", "eins\nzwei\n\ndrei",
         P + "eins<br>zwei" + E + P + "drei" + E},
        {"a final line feed adds no line", "eins\n", P + "eins" + E},
        {"CRLF: both removed", "eins\r\nzwei\r\n", P + "eins<br>zwei" + E},
        {"a lone CR at the very end stays (no line feed after it)", "eins\r", P + "eins\r" + E},
        {"quote nesting: >, >>, then unquoted", "> erste\n>> zweite\ndritte",
         Q + P + "erste" + E + Q + P + "zweite" + E + QE + QE + P + "dritte" + E},
        {"markers with one space between count as two", "> > tief",
         Q + Q + P + "tief" + E + QE + QE},
        {"\" >\" at the start is not a quote: kept and escaped", " > kein Zitat",
         P + " &gt; kein Zitat" + E},
        {"only one space after the markers is consumed", ">  zwei Leerzeichen",
         Q + P + " zwei Leerzeichen" + E + QE},
        {"a blank quoted line ends the paragraph inside the quote", "> a\n>\n> b",
         Q + P + "a" + E + P + "b" + E + QE},
        {"a last quoted line: every open level is closed", "text\n>>> tief",
         P + "text" + E + Q + Q + Q + P + "tief" + E + QE + QE + QE},
        {"entities", "a \"b\" & 'c' <d>", P + "a &quot;b&quot; &amp; &#39;c&#39; &lt;d&gt;" + E},
        {"leading and trailing spaces of a line stay", "  eingerückt  ", P + "  eingerückt  " + E},
        {"a line of Unicode white space only is blank", "a\n\u00a0\u2003\nb",
         P + "a" + E + P + "b" + E},
    };
    // Comparing the whole document also catches a stray tag or a missing close, which a search for
    // the body alone would miss.
    for (const Case& c : cases)
        EXPECT_EQ(plain_text_to_html(c.text), kOpen + c.body + kClose) << c.what;
}

// push_text_paragraph appends to what is already in the output and clears the lines it used, so
// the same vector can collect the next paragraph.
TEST(PushTextParagraph, JoinsLinesWithBreaksAndEmptiesThem) {
    std::string out = "x";
    std::vector<std::string> lines = {"eins", "zwei"};
    push_text_paragraph(out, lines);
    EXPECT_EQ(out, "x" + P + "eins<br>zwei" + E);
    EXPECT_TRUE(lines.empty());
    // The vector is empty by now, so this second call must leave the output alone. Otherwise
    // several blank lines in a row would give empty paragraphs.
    push_text_paragraph(out, lines);
    EXPECT_EQ(out, "x" + P + "eins<br>zwei" + E) << "no lines append nothing";
}

} // namespace
