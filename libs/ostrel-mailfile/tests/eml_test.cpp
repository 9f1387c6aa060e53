/*
 * Tests the .eml reader on fixture files and on messages written out in the tests, then two of its
 * helpers directly. A message goes through read_text, and the tests compare the resulting records:
 * record 0 is the message itself, each attached message that was opened is a further record, and
 * nested links attachment ids to record indexes. The expectations cover headers, body texts,
 * attachment bytes, the limits on depth, parts, records and size, and input that breaks the mail
 * standards but must still be readable.
 */
#include "test_util.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_mailfile/eml.hpp>
#include <string>

namespace ostrel_mailfile::eml {
namespace {

using namespace ostrel_mailfile::testing;
namespace store = ostrel_core::store;

// Returns a reference into the argument, so tests keep the file in a variable of their own; a
// temporary works only within a single expression, as in the Charsets test. The number of records
// is not checked, and FallbackNames uses this on a file with three. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
const FileRecord& only_record(const Read<ParsedFile>& file) {
    EXPECT_TRUE(file.has_value());
    return file->records.at(0);
}

Read<ParsedFile> fixture(const std::string& name) {
    return read_text(read_fixture("eml/" + name));
}

TEST(EmlReaderTest, AlternativeBodyAndHeaders) {
    const auto file = fixture("alternative.eml");
    const FileRecord& r = only_record(file);
    EXPECT_FALSE(file->is_msg);
    EXPECT_EQ(r.message.from, (Address{"joerg@example.org", "Jörg Krüger"}));
    EXPECT_EQ(r.message.to, (std::vector<Address>{{"anna@example.org", "Anna"},
                                                  {"bert@example.org", std::nullopt}}));
    // Group members are listed like plain addresses.
    EXPECT_EQ(r.message.cc, (std::vector<Address>{{"carla@example.org", std::nullopt},
                                                  {"dora@example.org", std::nullopt}}));
    EXPECT_EQ(r.message.subject,
              "Grüße aus Köln – Bericht zum Treffen am Montag mit allen Beteiligten");
    EXPECT_EQ(r.message.date.seconds, 1772525700); // 2026-03-03T08:15:00Z
    EXPECT_EQ(r.message.importance, store::Importance::High);
    // The body keeps the CRLF line ends and blank lines of the message, while the preview below
    // puts the same text on one line with single spaces.
    EXPECT_EQ(r.body.text, "Hallo Anna,\r\n\r\nanbei der Bericht.\r\n\r\nGruß\r\nJörg\r\n");
    ASSERT_TRUE(r.body.html);
    EXPECT_THAT(*r.body.html, ::testing::HasSubstr("<b>Bericht</b>"));
    EXPECT_EQ(r.message.preview, "Hallo Anna, anbei der Bericht. Gruß Jörg");
    EXPECT_EQ(r.body.receipt_to, (Address{"joerg@example.org", std::nullopt}));
    // The return path comes without angle brackets, and the two alternatives of the body do not
    // count as attachments.
    EXPECT_EQ(r.body.return_path, "bounce@example.org");
    EXPECT_TRUE(r.body.attachments.empty());
    EXPECT_FALSE(r.message.has_attachment);
    EXPECT_EQ(r.message.id, "file0");
    EXPECT_EQ(r.message.folder, "file-folder");
}

// Ids follow the order of the parts, a0 and then a1. The image is inline and keeps its content id
// without angle brackets, which is the form in which the HTML refers to it after "cid:". The HTML
// itself is not rewritten, so whoever displays it has to match the two.
TEST(EmlReaderTest, RelatedImageIsInlineAndPdfNamedFromRfc2231) {
    const auto r_file = fixture("related.eml");
    const FileRecord& r = only_record(r_file);
    ASSERT_EQ(r.body.attachments.size(), 2U);
    const store::Attachment& image = r.body.attachments[0];
    EXPECT_EQ(image.id, "a0");
    EXPECT_EQ(image.name, "logo.png");
    EXPECT_EQ(image.mime_type, "image/png");
    EXPECT_EQ(image.content_id, "logo@example.org");
    EXPECT_TRUE(image.inline_);
    EXPECT_EQ(image.size, 33U);
    const store::Attachment& pdf = r.body.attachments[1];
    EXPECT_EQ(pdf.id, "a1");
    EXPECT_EQ(pdf.name, "Ärger Übersicht.pdf");
    EXPECT_EQ(pdf.mime_type, "application/pdf");
    EXPECT_FALSE(pdf.inline_);
    EXPECT_EQ(data_of(r, "a1"), "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
    EXPECT_TRUE(r.message.has_attachment);
    EXPECT_EQ(r.body.text, "Newsletter als Text\r\n");
    ASSERT_TRUE(r.body.html);
    EXPECT_THAT(*r.body.html, ::testing::HasSubstr("cid:logo@example.org"));
}

TEST(EmlReaderTest, EncodedWordRunsAndRfc2231Names) {
    const auto r_file = fixture("names.eml");
    const FileRecord& r = only_record(r_file);
    ASSERT_EQ(r.body.attachments.size(), 2U);
    EXPECT_EQ(r.body.attachments[0].name, "Straße Nr. 5.txt");
    // Two adjacent encoded words, the first padded.
    EXPECT_EQ(r.body.attachments[1].name, "Übersicht.dat");
}

// A part without a name is called "Anhang" and its position counted from 1, so index 2 becomes
// "Anhang 3". An attached message takes its subject, "Angebot" giving "Angebot.eml", or else the
// fixed name "Nachricht.eml".
TEST(EmlReaderTest, FallbackNames) {
    const auto file = fixture("nameless.eml");
    const FileRecord& r = only_record(file);
    ASSERT_EQ(r.body.attachments.size(), 5U);
    EXPECT_EQ(r.body.attachments[0].name, "Anhang 1");
    EXPECT_EQ(r.body.attachments[2].name, "Anhang 3");
    EXPECT_EQ(r.body.attachments[3].name, "Angebot.eml");
    EXPECT_EQ(r.body.attachments[3].mime_type, "message/rfc822");
    EXPECT_EQ(r.body.attachments[4].name, "Nachricht.eml");
    ASSERT_EQ(file->records.size(), 3U);
    // Pairs of attachment id and record index: an attached message is both an attachment of its
    // parent and a record of its own.
    EXPECT_EQ(r.nested, (std::vector<std::pair<std::string, std::size_t>>{{"a3", 1}, {"a4", 2}}));
    EXPECT_EQ(file->records[1].message.subject, "Angebot");
    EXPECT_EQ(file->records[1].parent, 0U);
}

// The only attachment has the id a1, not a0: the signature part uses up a number although it is
// not listed. Its bytes are not kept either, so attachment_data has one entry.
TEST(EmlReaderTest, SignaturePartIsSkippedButKeepsItsPosition) {
    const auto smime_file = fixture("smime_signed.eml");
    const FileRecord& smime = only_record(smime_file);
    ASSERT_EQ(smime.body.attachments.size(), 1U);
    EXPECT_EQ(smime.body.attachments[0].id, "a1");
    EXPECT_EQ(smime.body.attachments[0].name, "Vertrag.pdf");
    EXPECT_EQ(smime.body.text, "Signierter Text\r\n");
    EXPECT_EQ(smime.attachment_data.size(), 1U);

    const auto pgp_file = fixture("pgp_signed.eml");
    const FileRecord& pgp = only_record(pgp_file);
    EXPECT_TRUE(pgp.body.attachments.empty());
    // The reader reports that there is a signature and of what kind, but gives no verdict on
    // whether it is valid.
    EXPECT_EQ(pgp.body.signature,
              store::Signature::signed_with(store::SignatureVerdict::SignedUnverified,
                                            store::SignatureKind::Pgp));
}

// Texts come out as UTF-8 whatever the charset of the part, and line ends are left alone: the
// first body keeps its CRLF, the second its LF.
TEST(EmlReaderTest, Charsets) {
    EXPECT_EQ(only_record(fixture("latin1.eml")).body.text, "Größe: 5 m²\r\n");
    const auto sjis_file = fixture("shift_jis.eml");
    const FileRecord& sjis = only_record(sjis_file);
    EXPECT_EQ(sjis.body.text, "こんにちは世界\n");
    EXPECT_EQ(sjis.message.subject, "日本語");
}

TEST(EmlReaderTest, HtmlOnlyAndPlainOnly) {
    const auto h_file = fixture("html_only.eml");
    const FileRecord& h = only_record(h_file);
    ASSERT_TRUE(h.body.html);
    // With no plain part, the text is made from the HTML: tags are gone, the line break and the
    // ampersand are plain characters, and it ends with one line feed.
    EXPECT_EQ(h.body.text, "Hallo\nWelt & mehr\n");
    const auto p_file = fixture("bare_lf.eml");
    const FileRecord& p = only_record(p_file);
    EXPECT_FALSE(p.body.html);
    EXPECT_EQ(p.body.text, "Zeile 1\nZeile 2\n");
}

TEST(EmlReaderTest, ChainOfTenStopsAtDepthEight) {
    const auto file = fixture("chain10.eml");
    ASSERT_TRUE(file);
    // Depth counts from 0 at the message of the file, so depth eight means nine records. Each of
    // them is the parent of the next, and the ninth opens nothing further.
    ASSERT_EQ(file->records.size(), 9U);
    for (std::size_t i = 0; i < 9; ++i) {
        const FileRecord& r = file->records[i];
        EXPECT_EQ(r.message.subject, "Ebene " + std::to_string(i + 1));
        EXPECT_EQ(r.parent, i == 0 ? std::nullopt : std::optional<std::size_t>(i - 1));
        EXPECT_EQ(r.nested.size(), i < 8 ? 1U : 0U) << i;
    }
    // The tenth message stays an attachment of the ninth.
    ASSERT_EQ(file->records[8].body.attachments.size(), 1U);
    EXPECT_EQ(file->records[8].body.attachments[0].name, "Ebene 10.eml");
    EXPECT_THAT(*data_of(file->records[8], "a0"), ::testing::HasSubstr("Nachricht 10"));
}

// The CRLF before the closing delimiter belongs to the delimiter, so the attachment ends with the
// single LF of the inner message. The inner header ends at a bare LF pair although its first line
// ends in CRLF.
TEST(EmlReaderTest, AttachedMessageBytesAreThoseOfTheFile) {
    // Mixed line ends and an unusual header form stay as they are.
    const std::string inner = "subject:   in\r\nFrom: a@b.example\n\nbody\nline 2\n";
    const std::string text = "Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\n"
                             "Content-Type: message/rfc822\r\n\r\n" +
                             inner + "\r\n--b--\r\n";
    const auto file = read_text(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(data_of(file->records[0], "a0"), inner);
    EXPECT_EQ(file->records[0].body.attachments[0].size, inner.size());
    ASSERT_EQ(file->records.size(), 2U);
    EXPECT_EQ(file->records[1].body.text, "body\nline 2\n");
}

// The fixture holds a message with two more attached. The outer one counts toward the limit of 2,
// so only one attached message becomes a record; the other is still listed, but has no entry in
// nested.
TEST(EmlReaderTest, RecordLimitKeepsFurtherMessagesAsAttachments) {
    ReadLimits limits;
    limits.max_records = 2;
    const auto file = read_text(read_fixture("eml/two_nested.eml"), limits);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2U);
    EXPECT_EQ(file->records[0].body.attachments.size(), 2U);
    EXPECT_EQ(file->records[0].nested.size(), 1U);
}

TEST(EmlReaderTest, KeyHeadersDecideWhatIsAMessage) {
    // One known header is enough, but for From and Date it needs a usable value: an empty From or
    // an unreadable Date does not make the text a message, and neither does an unknown header.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"Hello\n", false},
        {"Subject: Hi\n\nHello\n", true},
        {"Date: Tue, 03 Mar 2026 09:15:00 +0100\n\nx", true},
        {"From: a@b.example\n\nx", true},
        {"From: \n\nx", false},
        {"To: a@b.example\n\nx", true},
        {"Message-ID: <x@y>\n\nx", true},
        {"Content-Type: text/plain\n\nx", true},
        {"X-Other: 1\n\nx", false},
        {"Date: nonsense\n\nx", false},
    };
    for (const auto& c : cases) {
        const auto file = read_text(c.text);
        EXPECT_EQ(file.has_value(), c.accepted) << c.text;
        if (!file) {
            EXPECT_EQ(file.error(), ReadError(read_error::NotAMessage{}));
        }
    }
    // No line end is added to a body that has none.
    const auto hello = read_text("Subject: Hi\n\nHello");
    EXPECT_EQ(hello->records[0].body.text, "Hello");
    const auto date_only = read_text("Date: Tue, 03 Mar 2026 09:15:00 +0100\n\nx");
    // A message accepted for its Date alone has an empty sender and an empty subject, not an
    // error.
    EXPECT_EQ(date_only->records[0].message.from, (Address{"", std::nullopt}));
    EXPECT_EQ(date_only->records[0].message.subject, "");
}

// The Subject makes each text a message, so a bad date costs only the date. The result for one
// second past the epoch is 1, which keeps a real date apart from the 0 of an unreadable one.
TEST(EmlReaderTest, DatesOutsideTheRangeAreZero) {
    const struct {
        std::string date;
        std::int64_t seconds;
    } cases[] = {
        {"Sat, 01 Jan 10000 00:00:00 +0000", 0}, {"Thu, 30 Dec 9999 00:00:00 +0000", 253402128000},
        {"31 Dec 9999 23:59:59 +0000", 0}, // past the last representable second
        {"Thu, 01 Jan 1970 00:00:01 +0000", 1},  {"garbage", 0},
    };
    for (const auto& c : cases) {
        const auto file = read_text("Subject: d\nDate: " + c.date + "\n\nx");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->records[0].message.date.seconds, c.seconds) << c.date;
    }
}

TEST(EmlReaderTest, HeaderFieldRules) {
    // White space between two encoded words is part of the encoding and vanishes, and so does the
    // space around the value, leaving "üü" without a gap.
    const auto file = read_text("Subject:  =?UTF-8?B?w7w=?= =?UTF-8?B?w7w=?=  \n"
                                "From: \"Name\" <a@example.org>\n"
                                "Return-Path: <>\n"
                                "X-Priority: 5 (Lowest)\n"
                                "Content-Type: multipart/mixed; boundary=b\n\n"
                                "--b\nContent-Type: text/plain\n\nbody\n"
                                "--b\nContent-Type: text\n"
                                "Content-Disposition: attachment\n\nx\n"
                                "--b\nContent-Disposition: attachment\n\nno type\n"
                                "--b\nContent-Type: application/pdf\nContent-ID: <>\n"
                                "Content-Disposition: inline\n\n%PDF\n"
                                "--b--\n");
    ASSERT_TRUE(file);
    const FileRecord& r = file->records[0];
    EXPECT_EQ(r.message.subject, "üü");
    EXPECT_EQ(r.message.from, (Address{"a@example.org", "Name"}));
    // An empty pair of angle brackets means no value, for the return path here and for the content
    // id below.
    EXPECT_EQ(r.body.return_path, std::nullopt);
    EXPECT_EQ(r.message.importance, store::Importance::Low);
    // The first part is the body, so three remain. An attachment of type "text" without a subtype
    // becomes "text/octet-stream", and one without any type "application/octet-stream".
    ASSERT_EQ(r.body.attachments.size(), 3U);
    EXPECT_EQ(r.body.attachments[0].mime_type, "text/octet-stream");
    EXPECT_EQ(r.body.attachments[1].mime_type, "application/octet-stream");
    EXPECT_EQ(r.body.attachments[2].content_id, std::nullopt);
    // "Content-Disposition: inline" alone is not enough: this part has no content id, so nothing
    // could refer to it.
    EXPECT_FALSE(r.body.attachments[2].inline_);
}

// Opens 50,000 groups inside one another in a header of about 100 KB. Such a header gives no
// addresses, but the rest of the message must read as usual.
TEST(EmlReaderTest, AddressHeadersPastTheBoundsStayText) {
    std::string groups;
    for (int i = 0; i < 50'000; ++i) {
        groups += "g:";
    }
    groups += "a@example.org";
    // Here a good address comes first and the groups follow on a folded line. The whole header is
    // given up, the good address included, so the bound has to look past the line break.
    const std::string folded = "x@example.org,\r\n " + groups;
    const std::string hostile = "Subject: tief\r\nFrom: f@example.org\r\nTo: " + groups +
                                "\r\nCc: " + folded + "\r\n\r\nText\r\n";
    const auto file = read_text(hostile);
    ASSERT_TRUE(file);
    const FileRecord& r = file->records[0];
    EXPECT_EQ(r.message.subject, "tief");
    EXPECT_EQ(r.message.from, (Address{"f@example.org", std::nullopt}));
    EXPECT_TRUE(r.message.to.empty());
    EXPECT_TRUE(r.message.cc.empty());
    EXPECT_EQ(r.body.text, "Text\r\n");

    // The same header in an attached message: GMime parses that one in the same pass.
    const auto outer = read_text("Subject: aussen\r\nContent-Type: multipart/mixed; boundary=b"
                                 "\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n" +
                                 hostile + "--b--\r\n");
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->records.size(), 2U);
    EXPECT_EQ(outer->records[1].message.subject, "tief");
    EXPECT_TRUE(outer->records[1].message.to.empty());

    // GMime reads a long list in the square of its entries: one past the bound stays text, one
    // at the bound is read whole.
    const auto list_of = [](int n) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += (i ? ", u" : "u") + std::to_string(i) + "@example.org";
        return list;
    };
    const auto at_bound = read_text("Subject: s\r\nTo: " + list_of(2000) + "\r\n\r\nx\r\n");
    ASSERT_TRUE(at_bound);
    EXPECT_EQ(at_bound->records[0].message.to.size(), 2000U);
    const auto past = read_text("Subject: s\r\nTo: " + list_of(2001) + "\r\n\r\nx\r\n");
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->records[0].message.to.empty());

    // A group and a route within the bounds are still addresses.
    const auto plain = read_text("Subject: s\r\nTo: Team: a@example.org, <@relay:b@example.org>;"
                                 "\r\n\r\nx\r\n");
    ASSERT_TRUE(plain);
    // Only the addresses remain: the group name "Team" and the route "@relay" are dropped.
    EXPECT_EQ(
        plain->records[0].message.to,
        (std::vector<Address>{{"a@example.org", std::nullopt}, {"b@example.org", std::nullopt}}));

    // Colons of domain literals open no group, and a body line that looks like such a header is
    // text, left as it stands.
    std::string literals;
    // Each literal has four colons, so the header has 80 of them. A bound that counted every colon
    // as an opened group would see deep nesting in 20 ordinary addresses.
    for (int i = 0; i < 20; ++i) {
        literals += (i ? ", " : "") + std::string("u") + std::to_string(i) +
                    "@[IPv6:2001:db8::" + std::to_string(i) + "]";
    }
    const std::string body_line = "To: " + groups;
    const auto mixed = read_text("Subject: s\r\nTo: " + literals +
                                 "\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                 "--b\r\nContent-Type: text/plain\r\n\r\n" +
                                 body_line + "\r\n--b--\r\n");
    ASSERT_TRUE(mixed);
    // All 20 addresses must be read. The body line has the same 50,000 groups as the header above,
    // but it lies below a blank line, so it is not a header and must come back unchanged.
    EXPECT_EQ(mixed->records[0].message.to.size(), 20U);
    // (compared as a flag: the text is 100 KB)
    EXPECT_TRUE(mixed->records[0].body.text == body_line);

    // The helper keeps the bound on its own, so callers that pass it a header value directly are
    // covered too.
    const MimeParser parser;
    EXPECT_TRUE(parse_addresses(groups, parser.options()).empty());
    EXPECT_EQ(parse_addresses("a@example.org", parser.options()).size(), 1U);
}

TEST(EmlReaderTest, LongTextIsCutAtACharacterBoundary) {
    // 9 MiB of "ä" with one ASCII byte in front, so the 8 MiB limit falls inside a character.
    std::string body = "x";
    while (body.size() < 9 * 1024 * 1024) {
        body += "\xC3\xA4";
    }
    const auto file =
        read_text("Subject: long\nContent-Type: text/plain; charset=utf-8\n\n" + body);
    ASSERT_TRUE(file);
    const FileRecord& r = file->records[0];
    // The limit is 8,388,608 bytes. One ASCII byte and 4,194,303 characters of two bytes make
    // 8,388,607; one more character would end at 8,388,609, so the text stops one byte short of
    // the limit.
    EXPECT_EQ(r.body.text.size(), 8'388'607U);
    EXPECT_TRUE(r.body.truncated);
    // The preview is compared with one made from the text after the cut.
    EXPECT_EQ(ostrel_core::store::preview_text(r.body.text), r.message.preview);
}

// The sum takes the body text and the attachment bytes of every record. An attached message is in
// it twice, as bytes in its parent and as text in its own record. That sum is exactly enough as a
// limit, and one byte less fails the whole file instead of returning part of it.
TEST(EmlReaderTest, BudgetCountsAttachedMessagesTwice) {
    const std::string text = read_fixture("eml/two_nested.eml");
    const auto full = read_text(text);
    ASSERT_TRUE(full);
    std::uint64_t once = 0;
    for (const FileRecord& r : full->records) {
        once += r.body.text.size();
        for (const auto& [id, bytes] : r.attachment_data) {
            once += bytes->size();
        }
    }
    ReadLimits limits;
    limits.max_total = once;
    EXPECT_TRUE(read_text(text, limits));
    limits.max_total = once - 1;
    EXPECT_EQ(read_text(text, limits).error(), ReadError(read_error::TooMuch{}));
}

TEST(EmlReaderTest, NestingAndPartLimitsOfTheWalk) {
    // 40 levels of multipart: text below level 32 is not looked at.
    std::string deep = "Subject: deep\n";
    // Each round opens a part whose header declares the next multipart. The boundaries differ, so
    // no delimiter can be taken for one of another level, and the PDF ends up at the bottom, where
    // it must not be found.
    for (int i = 0; i < 40; ++i) {
        deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" +
                std::to_string(i) + "\n";
    }
    deep += "Content-Type: application/pdf\n\ndeepest\n";
    const auto file = read_text(deep);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->records[0].body.attachments.empty());

    std::string wide = "Subject: wide\nContent-Type: multipart/mixed; boundary=b\n\n";
    // Five hundred parts more than the limit. Those past it are left out, and the message is still
    // read.
    for (int i = 0; i < 2500; ++i) {
        wide += "--b\nContent-Type: application/octet-stream\n\nx\n";
    }
    wide += "--b--\n";
    const auto many = read_text(wide);
    ASSERT_TRUE(many);
    // The root multipart counts as one of the 2,000 parts.
    EXPECT_EQ(many->records[0].body.attachments.size(), 1999U);
}

// Messages as senders really write them, read as other readers read them.
TEST(EmlReaderTest, ReadsWhatSendersReallyWrite) {
    // Each case has a name for the failure message, the raw text of the mail and its own checks,
    // so a new form needs only a new entry.
    const struct {
        std::string_view what;
        std::string text;
        std::function<void(const ParsedFile&)> check;
    } cases[] = {
        {"an attached message without a header block keeps its body",
         "Subject: Unzustellbar\nContent-Type: multipart/report; boundary=b\n\n"
         "--b\nContent-Type: text/plain\n\nNicht zugestellt.\n"
         "--b\nContent-Type: message/rfc822\n\nDer Text der Nachricht\nohne Kopf\n--b--\n",
         [](const ParsedFile& f) {
             // The first line has 22 characters, the line feed is one and the second line has 9,
             // together 32. The last line feed belongs to the delimiter.
             EXPECT_EQ(data_of(f.records[0], "a0"), "Der Text der Nachricht\nohne Kopf");
             EXPECT_EQ(f.records[0].body.attachments.at(0).size, 32U);
         }},
        {"base64 without its final padding keeps its last bytes",
         "Subject: csv\nContent-Type: multipart/mixed; boundary=b\n\n"
         "--b\nContent-Type: text/csv; name=a.csv\nContent-Transfer-Encoding: base64\n\n"
         "YSxiCjEs\nMgo\n"
         "--b\nContent-Type: text/csv; name=b.csv\nContent-Transfer-Encoding: base64\n\n"
         "YSxiCjEsMg\n--b--\n",
         [](const ParsedFile& f) {
             // Eleven base64 characters, broken over two lines, give 8 bytes: the last three,
             // "Mgo", stand for two bytes even without their "=". In the second part two
             // characters are left over, which stand for one byte.
             EXPECT_EQ(data_of(f.records[0], "a0"), "a,b\n1,2\n");
             EXPECT_EQ(data_of(f.records[0], "a1"), "a,b\n1,2");
         }},
        {"a character split across two encoded words",
         "Subject: =?UTF-8?Q?Gr=C3?= =?utf-8?Q?=BC=C3=9Fe?=\n"
         "From: =?UTF-8?B?SsM=?=\n =?UTF-8?B?tnJn?= <j@example.org>\n\nx",
         [](const ParsedFile& f) {
             // The two bytes of "ü", C3 and BC, lie in different words, so the words have to be
             // joined as bytes before the charset is applied. That the charset is written once in
             // capitals and once in small letters must not prevent this.
             EXPECT_EQ(f.records[0].message.subject, "Grüße");
             EXPECT_EQ(f.records[0].message.from, (Address{"j@example.org", "Jörg"}));
         }},
        {"addresses GMime refuses keep their address and name",
         "Subject: a\nFrom: . <punkt@example.org>\n"
         "To: john..doe@example.org, =?UTF-8?Q?J=C3=B6rg?= joerg@example.org,\n"
         " \"J\xC3\xB6rg M\xFCller\" <jm@example.org>, anna@example.org,\n"
         " =?UTF-8?Q?M=C3=BCller,_Hans?= <hm@example.org>\n\nx",
         [](const ParsedFile& f) {
             // A single dot is a name here, not an error, and it must not cost the sender the
             // address beside it.
             EXPECT_EQ(f.records[0].message.from, (Address{"punkt@example.org", "."}));
             // Two dots in a local part, a name before an address without angle brackets, and a
             // comma inside an encoded word, which must not split the list. The third name mixes a
             // valid UTF-8 "ö" with the stray byte FC, so it is read as UTF-8 and only the stray
             // byte becomes U+FFFD.
             EXPECT_EQ(f.records[0].message.to,
                       (std::vector<Address>{{"john..doe@example.org", std::nullopt},
                                             {"joerg@example.org", "Jörg"},
                                             {"jm@example.org", "Jörg M\uFFFDller"},
                                             {"anna@example.org", std::nullopt},
                                             {"hm@example.org", "Müller, Hans"}}));
         }},
        {"a From of one encoded word and no address shows the word's text",
         "Subject: a\nFrom: =?koi8-r?B?6dfBzg==?=\n\nx",
         [](const ParsedFile& f) {
             // The decoded word goes into the address field and the name stays empty, so there is
             // something to show as the sender.
             EXPECT_EQ(f.records[0].message.from,
                       (Address{"\u0418\u0432\u0430\u043D", std::nullopt}));
         }},
        {"an 8-bit local part reads in the charset of its name",
         "Subject: a\nFrom: \"J\xF6rg M\xFCller\" <j\xF6rg@example.org>\n"
         "To: j\xF6rg@example.org\n\nx",
         [](const ParsedFile& f) {
             // F6 and FC are not valid UTF-8 here, and nothing else in the name is, so each byte
             // is read as one character. The local part follows the same reading, with a name
             // beside it or without one.
             EXPECT_EQ(f.records[0].message.from, (Address{"jörg@example.org", "Jörg Müller"}));
             EXPECT_EQ(f.records[0].message.to,
                       (std::vector<Address>{{"jörg@example.org", std::nullopt}}));
         }},
        {"a Content-Type without subtype is plain text",
         "Subject: t\nContent-Type: text; charset=utf-8\n\nNur Text\n",
         [](const ParsedFile& f) {
             // The same incomplete type counts as body text when no disposition makes the part an
             // attachment.
             EXPECT_EQ(f.records[0].body.text, "Nur Text\n");
             EXPECT_TRUE(f.records[0].body.attachments.empty());
         }},
        {"UTF-7 reads on past a bad sequence",
         "Subject: u\nContent-Type: text/plain; charset=utf-7\n\nA +AOQ- B +A- C danach\n",
         [](const ParsedFile& f) {
             // "+AOQ-" is a complete sequence and gives "ä". "+A-" is too short for a character
             // and is dropped, leaving the spaces on both sides of it, and the text after it is
             // still read.
             EXPECT_EQ(f.records[0].body.text, "A ä B  C danach\n");
             EXPECT_FALSE(f.records[0].body.truncated);
         }},
        {"one Latin-1 byte in a part declared UTF-8",
         "Subject: g\nContent-Type: text/plain; charset=utf-8\n\nGr\xC3\xBC\xDF"
         "e\n",
         [](const ParsedFile& f) { EXPECT_EQ(f.records[0].body.text, "Grü\uFFFDe\n"); }},
        {"a message attachment whose media type is written in capitals",
         "Subject: x\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: Message/RFC822\nContent-Transfer-Encoding: base64\n\n"
         "U3ViamVjdDogSW5uZW4KCkluaGFsdAo=\n--b--\n",
         [](const ParsedFile& f) {
             // The media type is compared without regard to case, and the base64 is decoded before
             // the content is read as a message.
             ASSERT_EQ(f.records.size(), 2U);
             EXPECT_EQ(f.records[0].nested.size(), 1U);
             EXPECT_EQ(f.records[1].message.subject, "Innen");
         }},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to every failure below, including those reported inside its
        // check function.
        SCOPED_TRACE(c.what);
        const auto file = read_text(c.text);
        ASSERT_TRUE(file);
        c.check(*file);
    }
}

TEST(EmlHelpersTest, MergeEncodedWords) {
    MimeParser parser;
    // A single word has no neighbour to merge with and is returned exactly as written.
    EXPECT_EQ(merge_encoded_words("a =?UTF-8?B?w7w=?= b", parser.options()),
              "a =?UTF-8?B?w7w=?= b");
    // Words of different charsets merge into one UTF-8 word: the Latin-1 byte FC becomes C3 BC,
    // and the four bytes together are encoded anew. The folded line break between the words
    // disappears.
    EXPECT_EQ(merge_encoded_words("=?UTF-8?B?w7w=?=\r\n =?ISO-8859-1?Q?=FC?=", parser.options()),
              "=?UTF-8?B?w7zDvA==?=");
    // The space between the two words is dropped, but the one before "x" stays, because "x" is
    // ordinary text.
    EXPECT_EQ(decode_header_text("=?UTF-8?B?w7w=?= =?UTF-8?B?w7w=?= x", parser.options()), "üü x");
    // Pieces that look like the start of a word but never form a complete one pass through
    // unchanged.
    EXPECT_EQ(merge_encoded_words("=?=?=?x?=", parser.options()), "=?=?=?x?=");
}

} // namespace
} // namespace ostrel_mailfile::eml
