/*
 * Checks the writer that turns a FileRecord into the text of an .eml file. The first tests build
 * records by hand and compare headers, encoded words, base64 lines and multipart nesting with
 * literal text. The round-trip tests start from fixture files: they read a file, write each of its
 * records alone, and read the result back, once with the library's own reader and once with a
 * Python script. Since the two sides differ in ids, line ends and a few fields that are not
 * written, helpers first bring both to a common form.
 */
#include "test_util.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_mailfile/write.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

namespace ostrel_mailfile::write {
namespace {

using namespace ostrel_mailfile::testing;
using ::testing::HasSubstr;
using ::testing::Not;
namespace store = ostrel_core::store;

// Lets the reader's own context create the record, so that it starts with the same defaults as a
// record that was read. The record is copied out, since the context ends with this function.
FileRecord plain_record() {
    ReadLimits limits;
    ReadContext context(limits);
    context.new_record(std::nullopt);
    FileRecord r = context.records[0];
    r.body.text = "Hallo\n";
    return r;
}

// Ends after the line end of the last header, without the blank line, so a search is limited to
// the headers of the outer message.
std::string header_block(const std::string& eml) {
    return eml.substr(0, eml.find("\r\n\r\n") + 2);
}

std::string hex(std::string_view s) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: as a signed char, a byte above 0x7F would give a
    // negative index.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(WriterTest, PlainRecord) {
    FileRecord r = plain_record();
    r.message.from = Address{"a@example.org", std::nullopt};
    r.message.subject = "Hi";
    // Fields that are not set leave no header line. The body goes through line-end conversion
    // before base64: "Hallo\n" becomes 7 bytes with CRLF, which encode to 12 characters.
    EXPECT_EQ(render_eml(r), "From: a@example.org\r\n"
                             "Subject: Hi\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "\r\n"
                             "SGFsbG8NCg==\r\n");
}

TEST(WriterTest, DatesAndImportance) {
    FileRecord r = plain_record();
    EXPECT_THAT(render_eml(r), Not(HasSubstr("Date:")));
    r.message.date = store::Instant{1, 0};
    EXPECT_THAT(render_eml(r), HasSubstr("Date: Thu, 01 Jan 1970 00:00:01 +0000\r\n"));
    r.message.date = store::Instant{1772525700, 0};
    EXPECT_THAT(render_eml(r), HasSubstr("Date: Tue, 03 Mar 2026 08:15:00 +0000\r\n"));
    // One second before the epoch must round down to the day before. Division that rounds toward
    // zero would give day 0 and a negative time.
    r.message.date = store::Instant{-1, 0};
    EXPECT_THAT(render_eml(r), HasSubstr("Date: Wed, 31 Dec 1969 23:59:59 +0000\r\n"));
    // Importance has not been set so far, and the default writes neither of its two headers.
    EXPECT_THAT(render_eml(r), Not(HasSubstr("Priority")));
    r.message.importance = store::Importance::Low;
    EXPECT_THAT(render_eml(r), HasSubstr("Importance: low\r\nX-Priority: 5\r\n"));
    r.message.importance = store::Importance::High;
    EXPECT_THAT(render_eml(r), HasSubstr("Importance: high\r\nX-Priority: 1\r\n"));
}

TEST(WriterTest, HeaderText) {
    const std::string ascii(100, 'x');
    EXPECT_EQ(encode_header_text(ascii), ascii);
    // One "ü" makes the whole text encoded words of at most 42 bytes each.
    const std::string mixed = "Grüße aus dem schönen Köln und viele weitere Worte dazu";
    const std::string encoded = encode_header_text(mixed);
    // Extraction splits at white space, so it separates the words whether a blank or a folded line
    // stands between them.
    std::istringstream words(encoded);
    std::string word;
    int count = 0;
    while (words >> word) {
        ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        // The opening takes 10 characters and the closing 2, hence 12 less than the whole word.
        const std::string payload = word.substr(10, word.size() - 12);
        EXPECT_LE(payload.size(), 56U); // 42 bytes
        ++count;
    }
    // The text has 55 characters, four of them two bytes long, so 59 bytes: more than one word of
    // 42 can hold and fewer than two.
    EXPECT_EQ(count, 2);
    // The line break is removed, not encoded: the payload is "ab". The text is still written as an
    // encoded word, although what is left is plain ASCII.
    EXPECT_EQ(encode_header_text("a\r\nb"), "=?UTF-8?B?YWI=?=");
    // Longer than a header line: folded at white space, or encoded without any.
    const std::string words_line = std::string(600, 'a') + " " + std::string(600, 'b');
    // The only blank is the place to fold, and it stays as the first character of the next line,
    // so unfolding gives back the same text. The second case has no blank and falls back to
    // encoded words, which can be split.
    EXPECT_EQ(encode_header_text(words_line, 9),
              std::string(600, 'a') + "\r\n " + std::string(600, 'b'));
    EXPECT_THAT(encode_header_text(std::string(1200, 'a'), 9), HasSubstr("=?UTF-8?B?"));
}

TEST(WriterTest, Addresses) {
    EXPECT_EQ(format_address({"a@example.org", std::nullopt}), "a@example.org");
    EXPECT_EQ(format_address({"a@example.org", "Max Muster"}), "Max Muster <a@example.org>");
    // An unquoted comma would split the name into two list entries.
    EXPECT_EQ(format_address({"a@example.org", "Muster, Max"}), "\"Muster, Max\" <a@example.org>");
    // Quotes and backslashes in the name become underscores, so nothing inside the quoted string
    // needs escaping.
    EXPECT_EQ(format_address({"a@example.org", "Say \"hi\" \\o/"}),
              "\"Say _hi_ _o/\" <a@example.org>");
    // Without an address the name stands alone, with no empty angle brackets.
    EXPECT_EQ(format_address({"", "Nur Name"}), "Nur Name");
    EXPECT_EQ(format_address({"a@example.org", "Jörg"}), "=?UTF-8?B?SsO2cmc=?= <a@example.org>");
    // A name longer than a header line is written as encoded words on folded lines.
    const std::string long_name = format_address({"a@example.org", std::string(2000, 'n')});
    EXPECT_THAT(long_name, HasSubstr("?=\r\n =?UTF-8?B?"));
    std::size_t line_start = 0;
    for (std::size_t end; (end = long_name.find("\r\n", line_start)) != std::string::npos;
         line_start = end + 2) {
        // 998 is the limit RFC 5322 sets for a line without its CRLF.
        EXPECT_LE(end - line_start, 998U);
    }
    EXPECT_EQ(address_list({{"a@example.org", std::nullopt}, {"b@example.org", std::nullopt}}),
              "a@example.org,\r\n b@example.org");
}

TEST(WriterTest, Base64Lines) {
    EXPECT_EQ(base64_lines(""), "");
    // 57 bytes make 76 base64 characters, and CRLF brings the line to 78. One byte more adds a
    // second line of 4 characters and CRLF, which is the 6 below.
    EXPECT_EQ(base64_lines(std::string(57, 'x')).size(), 78U);
    const std::string two = base64_lines(std::string(58, 'x'));
    EXPECT_EQ(two.size(), 78U + 6U);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
    EXPECT_EQ(base64("\xff\xfe"), "//4=");
}

TEST(WriterTest, TextLineEndsBecomeCrlf) {
    // The existing CRLF is not doubled and a lone carriage return is kept; only the bare line feed
    // gains one.
    EXPECT_THAT(text_part("text/plain", "a\nb\r\nc\rd"), HasSubstr(base64("a\r\nb\r\nc\rd")));
}

// Four attachments for four outcomes: an image that the HTML refers to, a file with bytes, one
// with an id but no bytes, and one without an id. The last two must not be written. The reference
// is "CID:Logo@X" and the content id "<logo@x>", so the match has to ignore both case and angle
// brackets.
FileRecord record_with_attachments() {
    FileRecord r = plain_record();
    r.body.html = "<p><img src=\"CID:Logo@X\"></p>";
    store::Attachment image{"a0", "logo.png", "image/png", "<logo@x>", 3, true};
    store::Attachment pdf{"a1", "Bericht.pdf", "application/pdf", std::nullopt, 3, false};
    store::Attachment missing{"a2", "weg.bin", "application/octet-stream", std::nullopt, 3, false};
    store::Attachment no_id{"", "ohne.bin", "application/octet-stream", std::nullopt, 0, false};
    r.body.attachments = {image, pdf, missing, no_id};
    r.attachment_data = {{"a0", share_bytes("PNG")}, {"a1", share_bytes("PDF")}};
    return r;
}

TEST(WriterTest, RelatedAlternativeAndMixedLevels) {
    FileRecord r = record_with_attachments();
    const std::string eml = render_eml(r);
    const auto related = eml.find("multipart/related");
    const auto alt = eml.find("multipart/alternative");
    const auto mixed = eml.find("multipart/mixed");
    // This one check covers all three positions: npos is the largest value, so a missing outer
    // level would fail the comparisons below.
    ASSERT_NE(related, std::string::npos);
    // An outer level is declared before the levels it contains, so the order of the positions
    // shows the nesting.
    EXPECT_LT(mixed, alt);
    EXPECT_LT(alt, related);
    EXPECT_THAT(eml, HasSubstr("Content-ID: <logo@x>\r\nContent-Disposition: inline; "
                               "filename=\"logo.png\"\r\n"));
    EXPECT_THAT(eml, HasSubstr("Content-Disposition: attachment; filename=\"Bericht.pdf\""));
    EXPECT_THAT(eml, Not(HasSubstr("weg.bin")));
    EXPECT_THAT(eml, Not(HasSubstr("ohne.bin")));

    // Not referenced by the HTML: the image goes to the mixed level.
    r.body.html = "<p>kein Bild</p>";
    const std::string unreferenced = render_eml(r);
    EXPECT_THAT(unreferenced, Not(HasSubstr("multipart/related")));
    // The inline flag is still set on the image. The reference in the HTML decides the level and
    // the disposition, not the flag.
    EXPECT_THAT(unreferenced, HasSubstr("Content-Disposition: attachment; filename=\"logo.png\""));

    // The only mixed attachment has no bytes: the level stays with the body alone.
    FileRecord lone = plain_record();
    lone.body.attachments = {{"a0", "weg.bin", "application/pdf", std::nullopt, 3, false}};
    const std::string body_only = render_eml(lone);
    EXPECT_THAT(body_only, HasSubstr("multipart/mixed"));
    EXPECT_THAT(body_only, Not(HasSubstr("weg.bin")));
}

TEST(WriterTest, RecordTextsCannotAddHeaders) {
    FileRecord r = plain_record();
    r.message.from = Address{"a@example.org\r\nBcc: x@evil.example", "Eve\r\nBcc: y@evil.example"};
    r.message.to = {{"b@example.org\r\nBcc: x", std::nullopt}};
    r.message.subject = "Hi\r\nBcc: z@evil.example";
    r.body.receipt_to = Address{"c@example.org\nBcc: x", std::nullopt};
    r.body.attachments = {
        {"a0", "n\"a\\me\r\nBcc: x.txt", "text/plain\r\nBcc: x", "id\r\nBcc: x", 1, true}};
    // Refers to the attachment's odd content id, to bring that id into play as well.
    r.body.html = "cid:id\r\nBcc: x";
    r.attachment_data = {{"a0", share_bytes("x")}};
    const std::string eml = render_eml(r);
    // Looks for a line break before the word, because the text itself may remain inside a value.
    EXPECT_THAT(header_block(eml), Not(HasSubstr("\nBcc")));
    std::istringstream lines(eml);
    std::string line;
    // Goes through the whole message, so the headers of the inner parts are covered too. Splitting
    // happens at line feeds, so a line written with CRLF still ends in a carriage return here.
    while (std::getline(lines, line)) {
        EXPECT_FALSE(line.starts_with("Bcc")) << eml;
        if (!line.empty()) {
            EXPECT_EQ(line.back(), '\r') << "bare line feed in:\n" << eml;
        }
    }
    // A media type with a line break in it is not a valid token pair, so it is replaced as a whole
    // instead of being repaired.
    EXPECT_THAT(eml, HasSubstr("Content-Type: application/octet-stream; name="));
    // Quotes and backslashes of a plain name cannot end or escape the quoted parameter.
    store::Attachment quoted{"a0", "a\"b\\c.txt", "text/plain", std::nullopt, 1, false};
    EXPECT_THAT(attachment_part(quoted, "x", false),
                HasSubstr("Content-Type: text/plain; name=\"a_b_c.txt\"\r\n"
                          "Content-Disposition: attachment; filename=\"a_b_c.txt\"\r\n"));
    EXPECT_FALSE(is_token_media_type("text/plain\r\nBcc: x"));
    EXPECT_FALSE(is_token_media_type("text/"));
    EXPECT_TRUE(is_token_media_type("application/vnd.ms-excel"));
    // The reader, too, finds no Bcc and the original addresses.
    const auto back = read_text(eml);
    ASSERT_TRUE(back);
    // Only the line break is gone; the rest of the subject stays in one header, which is why the
    // two words run together.
    EXPECT_EQ(back->records[0].message.subject, "HiBcc: z@evil.example");
}

// Drops a carriage return only when a line feed follows. A lone one is kept, as the writer keeps
// it too.
std::string crlf_to_lf(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Records with the fields the writer does not carry (return path, signature state) cleared and
// attachment ids renumbered by position, as a rewritten file numbers them.
FileRecord comparable(FileRecord r) {
    r.body.return_path.reset();
    // The writer ends lines with CRLF; a text read with bare LF comes back with CRLF.
    r.body.text = crlf_to_lf(r.body.text);
    if (r.body.html) {
        r.body.html = crlf_to_lf(*r.body.html);
    }
    r.body.signature = store::Signature::none();
    // Maps old ids to new ones. It must be filled from the attachment list before the two loops
    // below, which look up the data and the nested records in it; operator[] would turn an id that
    // is not in the list into an empty one.
    std::map<std::string, std::string> ids;
    for (std::size_t i = 0; i < r.body.attachments.size(); ++i) {
        const std::string id = "a" + std::to_string(i);
        ids[r.body.attachments[i].id] = id;
        r.body.attachments[i].id = id;
    }
    // The binding is a reference, so this renames the key inside the record.
    for (auto& [id, bytes] : r.attachment_data) {
        id = ids[id];
    }
    for (auto& [id, index] : r.nested) {
        id = ids[id];
    }
    return r;
}

// Used by both round-trip tests. The attachments of these files need stored bytes: the writer
// leaves out one without, and the comparison of the counts would fail.
const char* const fixtures[] = {
    "alternative.eml",  "related.eml",    "names.eml",      "nameless.eml",
    "smime_signed.eml", "pgp_signed.eml", "latin1.eml",     "shift_jis.eml",
    "bare_lf.eml",      "chain10.eml",    "two_nested.eml", "html_only.eml",
};

TEST(WriterRoundTripTest, RecordsReadBackEqual) {
    for (const char* name : fixtures) {
        const auto file = read_text(read_fixture(std::string("eml/") + name));
        ASSERT_TRUE(file) << name;
        // Nested messages are records of their own, so each is written as if it were the outer
        // message of a new file.
        for (std::size_t i = 0; i < file->records.size(); ++i) {
            const std::string written = render_eml(file->records[i]);
            const auto back = read_text(written);
            ASSERT_TRUE(back) << name << " record " << i;
            FileRecord expected = comparable(file->records[i]);
            // The written record is the outer message of the new file, and therefore the first
            // record.
            FileRecord actual = comparable(back->records[0]);
            // Ids and parents of the nested records are those of the new file.
            expected.message.id = actual.message.id;
            expected.parent = actual.parent;
            // Copied from the other side, so the final comparison of the whole records says
            // nothing about these three fields.
            expected.nested = actual.nested;
            EXPECT_EQ(actual.message, expected.message) << name << " record " << i;
            EXPECT_EQ(actual.body.text, expected.body.text) << name << " record " << i;
            EXPECT_EQ(actual.body.html, expected.body.html) << name << " record " << i;
            // Fatal, because the loop below uses one index for both lists.
            ASSERT_EQ(actual.body.attachments.size(), expected.body.attachments.size()) << name;
            for (std::size_t a = 0; a < actual.body.attachments.size(); ++a) {
                const auto& x = actual.body.attachments[a];
                const auto& y = expected.body.attachments[a];
                EXPECT_EQ(std::tie(x.id, x.name, x.mime_type, x.content_id, x.size, x.inline_),
                          std::tie(y.id, y.name, y.mime_type, y.content_id, y.size, y.inline_))
                    << name << " record " << i << " attachment " << a;
                // Both sides were renumbered by position, so the ids agree and lead to the bytes
                // of the same attachment.
                EXPECT_EQ(data_of(actual, x.id), data_of(expected, y.id))
                    << name << " record " << i << " attachment " << a;
            }
            // The comparisons above make a failure easy to place; this one covers the fields they
            // do not name.
            EXPECT_EQ(actual, expected) << name << " record " << i << "\n" << written;
        }
    }
}

// Writes the message to a temporary file, runs the script on it and returns its output line by
// line, without line feeds. The process id in the name keeps test processes that run at the same
// time apart; within one process the name is used again, so calls must not overlap.
std::vector<std::string> python_parts(const std::string& eml) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("ostrel-mailfile-" + std::to_string(::getpid()) + ".eml");
    {
        // The inner block closes the stream, which flushes the file before the script opens it.
        // Binary mode leaves the line ends as written.
        std::ofstream out(path, std::ios::binary);
        out << eml;
    }
    const std::string command =
        "python3 " + std::string(OSTREL_TEST_DATA) + "/list_parts.py " + path.string();
    // pclose runs as the deleter on return. If popen fails the pointer is null, the deleter is not
    // called, and the loop below ends at once with an empty list.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    char buffer[65536];
    std::string pending;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) {
        // fgets returns at most 65535 characters, and the hex form of a long body exceeds that, so
        // pieces are joined until one ends in a line feed.
        pending += buffer;
        if (pending.ends_with('\n')) {
            pending.pop_back();
            lines.push_back(pending);
            pending.clear();
        }
    }
    std::filesystem::remove(path);
    return lines;
}

// What Python's parser should find in the written form of a record.
std::string with_crlf(std::string_view s) {
    std::string out;
    // Existing CRLF pairs are reduced first, otherwise they would gain a second carriage return:
    // "a\nb\r\n" becomes "a\r\nb\r\n".
    for (char c : crlf_to_lf(s)) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Builds the lines the script should print, in the order of the written parts: text, HTML, the
// related attachments, then the mixed ones. Names and texts are in hex, so blanks or line breaks
// in them cannot disturb the line format.
std::vector<std::string> expected_parts(const FileRecord& r) {
    std::vector<std::string> out{"text " + hex(with_crlf(r.body.text))};
    if (r.body.html) {
        out.push_back("html " + hex(with_crlf(*r.body.html)));
    }
    std::vector<std::string> related;
    std::vector<std::string> mixed;
    for (const store::Attachment& a : r.body.attachments) {
        const auto bytes = data_of(r, a.id);
        if (!bytes) {
            continue;
        }
        // The test for HTML comes first, as it guards the dereference.
        const bool in_related = r.body.html && store::attachment_referenced_in(a, *r.body.html);
        // An attached message goes to the mixed level even if the HTML refers to it. It is
        // identified by the subject of its first record instead of by its size.
        if (a.mime_type == "message/rfc822") {
            const auto inner = read_text(*bytes);
            const std::string subject = inner ? inner->records[0].message.subject : "?";
            mixed.push_back("part " + hex(a.name) + " - msg " + hex(subject));
            continue;
        }
        // The content id is expected only at the related level; elsewhere a dash takes its place.
        const std::string line = "part " + hex(a.name) + " " +
                                 (in_related ? a.content_id.value_or("-") : std::string("-")) +
                                 " " + std::to_string(bytes->size());
        (in_related ? related : mixed).push_back(line);
    }
    out.insert(out.end(), related.begin(), related.end());
    out.insert(out.end(), mixed.begin(), mixed.end());
    return out;
}

TEST(WriterRoundTripTest, PythonFindsTheSameParts) {
    for (const char* name : fixtures) {
        const auto file = read_text(read_fixture(std::string("eml/") + name));
        ASSERT_TRUE(file) << name;
        for (const FileRecord& r : file->records) {
            const std::string written = render_eml(r);
            // Compares whole lists, so a part that is missing, extra or out of order fails as well
            // as one with wrong content.
            EXPECT_EQ(python_parts(written), expected_parts(r)) << name << "\n" << written;
        }
    }
}

} // namespace
} // namespace ostrel_mailfile::write
