/*
 * Turns plain text into an HTML document in one pass over its lines. Each line is first split into
 * quote depth and content; a change of depth closes the open paragraph and opens or closes
 * blockquotes, a blank line closes the paragraph, and other content is escaped and collected.
 * `push_text_paragraph` writes the collected lines, so they must be escaped before they are added.
 */
#include <array>
#include <cstddef>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/plain_text.hpp>

namespace ostrel_mail_ui::reading {

namespace {

constexpr std::string_view kParagraphStart = R"(<p style="margin:0 0 12px 0">)";
constexpr std::string_view kLineBreak = "<br>";
constexpr std::string_view kParagraphEnd = "</p>";
constexpr std::string_view kQuoteStart =
    R"(<blockquote style="margin:0 0 12px 0;padding:0 0 0 10px;border-left:2px solid #8a8a8a;color:#505050">)";
constexpr std::string_view kQuoteEnd = "</blockquote>";
constexpr std::string_view kDocumentStart =
    R"(<html><body style="margin:16px;font-family:'Segoe UI',Arial,sans-serif;font-size:14px;line-height:1.45;color:#242424">)";
constexpr std::string_view kDocumentEnd = "</body></html>";

std::string_view entity_of(char c) {
    switch (c) {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&#39;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return {};
    }
}

// Must list exactly the characters that `entity_of` knows: one marked here without an entity there
// would be dropped from the output.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : std::string_view("\"&'<>"))
        table[c] = true;
    return table;
}();

// Runs without a special character are copied whole; every other byte stays as it is.
void append_escaped(std::string& out, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where `char` is signed: a UTF-8 byte from 0x80 up would otherwise give
        // a negative index.
        if (!kSpecial[static_cast<unsigned char>(text[i])])
            continue;
        const std::string_view entity = entity_of(text[i]);
        // For "a<b" this appends "a" and then "&lt;", and `run` moves to 2; the "b" follows after
        // the loop.
        out.append(text.substr(run, i - run));
        out.append(entity);
        run = i + 1;
    }
    out.append(text.substr(run));
}

// The quote depth of a line and what follows its markers. A line that starts with " >" is not
// quoted: that is how text which merely contains ">" is set off by hand.
std::pair<std::size_t, std::string_view> quote_depth(std::string_view line) {
    if (line.size() >= 2 && line[0] == ' ' && line[1] == '>')
        return {0, line};
    std::size_t depth = 0;
    std::size_t at = 0;
    // Markers may be separated by single spaces: ">> > hi" counts 3. One space after the last
    // marker is dropped, so further indentation stays in the content.
    while (true) {
        if (at < line.size() && line[at] == '>') {
            at += 1;
        } else if (at + 1 < line.size() && line[at] == ' ' && line[at + 1] == '>') {
            at += 2;
        } else {
            break;
        }
        ++depth;
    }
    if (depth > 0 && at < line.size() && line[at] == ' ')
        ++at;
    return {depth, line.substr(at)};
}

// Blank after trimming Unicode white space; most lines start with a visible ASCII character,
// which settles it without decoding.
bool is_blank(std::string_view s) {
    if (s.empty())
        return true;
    const auto first = static_cast<unsigned char>(s.front());
    // Bytes from 0x80 up may begin a Unicode space, so they are left to the full trim.
    if (first > 0x20 && first < 0x7f)
        return false;
    return ostrel_core::text::trim(s).empty();
}

void repeat(std::string& out, std::string_view piece, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
}

} // namespace

void push_text_paragraph(std::string& out, std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    out += kParagraphStart;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += kLineBreak;
        out += lines[i];
    }
    out += kParagraphEnd;
    lines.clear();
}

std::string plain_text_to_html(std::string_view text) {
    std::string out;
    // The extra eighth is headroom for tags and entities; the string still grows if that is not
    // enough.
    out.reserve(kDocumentStart.size() + text.size() + text.size() / 8 + kDocumentEnd.size());
    out += kDocumentStart;
    std::vector<std::string> paragraph;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        std::string_view line;
        if (newline == std::string_view::npos) {
            line = text.substr(start);
            start = text.size();
        } else {
            line = text.substr(start, newline - start);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            start = newline + 1;
        }
        const auto [n, content] = quote_depth(line);
        // The paragraph is written before the quote tags so that it stays inside its own block.
        // For "> a", ">> b", "c" this opens one quote, then a second, then closes two. A line
        // opens no more quotes than it has markers, which bounds the output.
        if (n != depth) {
            push_text_paragraph(out, paragraph);
            if (n < depth)
                repeat(out, kQuoteEnd, depth - n);
            else
                repeat(out, kQuoteStart, n - depth);
            depth = n;
        }
        // Checked after the depth change, so an empty unquoted line also ends a quote: "> a", "",
        // "> b" gives two separate blocks.
        if (is_blank(content)) {
            push_text_paragraph(out, paragraph);
            continue;
        }
        std::string escaped;
        escaped.reserve(content.size());
        append_escaped(escaped, content);
        paragraph.push_back(std::move(escaped));
    }
    push_text_paragraph(out, paragraph);
    // Closes the quotes still open when the text ends on a quoted line.
    repeat(out, kQuoteEnd, depth);
    out += kDocumentEnd;
    return out;
}

} // namespace ostrel_mail_ui::reading
