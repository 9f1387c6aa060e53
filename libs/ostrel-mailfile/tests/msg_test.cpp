/*
 * Tests the reader of .msg files from whole messages down to single properties: compound files are
 * built in memory with MsgStorage and build_msg, read back and compared with expected records. The
 * reader tests go through read_msg_bytes to read_message_file, and root_of takes the first record
 * out of the result; several property tests open a Container themselves and call the lower
 * functions with a MsgSource and a ReadContext. Embedded items and attached mails become further
 * records of the same file, linked by the holder's nested list and their own parent index. The
 * tests share constants and builder functions but no state, so their order does not matter.
 */
#include "msg_builder.hpp"
#include "test_util.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_mailfile/cfb.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <ostrel_mailfile/rtf.hpp>
#include <ostrel_mailfile/write.hpp>
#include <string>

namespace ostrel_mailfile::msg {
namespace {

using namespace ostrel_mailfile::testing;
using ::testing::HasSubstr;
namespace store = ostrel_core::store;

constexpr std::int64_t march_3 = 1772525700; // 2026-03-03T08:15:00Z

// Without a type the property 0x0C15 is not written at all, which is a different case from a type
// of some default value: the reader then has to choose the list itself, and takes To.
MsgStorage recipient(std::string_view name, std::string_view smtp, std::optional<int> type) {
    MsgStorage r;
    r.unicode(0x3001, name).unicode(0x39FE, smtp).unicode(0x3002, "SMTP");
    if (type) {
        r.long_value(0x0C15, *type);
    }
    return r;
}

// The usual message that other tests extend. Its four recipients cover type 1 (To), 2 (Cc), 3
// (Bcc) and no type, and the importance 0x0017 is 2, the high one. Changing a value here changes
// what several tests expect, among them the names and counts of NoteWithRecipientsSenderAndDate.
MsgStorage note(std::string_view subject = "Angebot") {
    MsgStorage m = root_message();
    m.unicode(0x001A, "IPM.Note")
        .unicode(0x0037, subject)
        .unicode(0x1000, "Hallo Anna,\r\nanbei das Angebot.\r\n")
        .unicode(0x0C1A, "Jörg Krüger")
        .unicode(0x5D01, "joerg@example.org")
        .systime(0x0039, filetime(march_3))
        .long_value(0x0017, 2)
        .recipient(recipient("Anna", "anna@example.org", 1))
        .recipient(recipient("Bert", "bert@example.org", 2))
        .recipient(recipient("Geheim", "bcc@example.org", 3))
        .recipient(recipient("Ohne Typ", "ohne@example.org", std::nullopt));
    return m;
}

Read<ParsedFile> read_msg_bytes(const std::string& bytes, const ReadLimits& limits = {}) {
    return read_message_file(as_bytes(bytes), limits);
}

// A copy, so that a temporary file may be passed.
FileRecord root_of(const Read<ParsedFile>& file) {
    // A failed read is reported without ending the test: the caller goes on with an empty record,
    // and its own checks then fail too. The message gives the index of the error in its variant,
    // and the text when the error is Damaged.
    if (!file) {
        const auto* damaged = std::get_if<read_error::Damaged>(&file.error());
        ADD_FAILURE() << "error " << file.error().index() << " " << (damaged ? damaged->text : "");
        return FileRecord{};
    }
    // Callers that bind the returned copy to a const reference keep it alive to the end of their
    // scope. at() throws on a result without records, so an empty list cannot pass unnoticed.
    return file->records.at(0);
}

// An attachment whose bytes lie in the message itself: method 1 in 0x3705 says that 0x3701 holds
// the data. No media type is set, so tests that need one add 0x370E.
MsgStorage by_value(std::string_view name, std::string_view data) {
    MsgStorage a;
    a.unicode(0x3707, name).long_value(0x3705, 1).binary(0x3701, data);
    return a;
}

TEST(MsgReaderTest, NoteWithRecipientsSenderAndDate) {
    const auto file = read_msg_bytes(build_msg(note()));
    const FileRecord& r = root_of(file);
    EXPECT_TRUE(file->is_msg);
    EXPECT_EQ(r.message.subject, "Angebot");
    EXPECT_EQ(r.message.from, (Address{"joerg@example.org", "Jörg Krüger"}));
    // The recipient without a type follows Anna in To, in the order of the storages. "Geheim" has
    // type 3 and appears in neither To nor Cc.
    EXPECT_EQ(r.message.to, (std::vector<Address>{{"anna@example.org", "Anna"},
                                                  {"ohne@example.org", "Ohne Typ"}}));
    EXPECT_EQ(r.message.cc, (std::vector<Address>{{"bert@example.org", "Bert"}}));
    EXPECT_EQ(r.message.date.seconds, march_3);
    EXPECT_EQ(r.message.importance, store::Importance::High);
    EXPECT_EQ(r.body.text, "Hallo Anna,\r\nanbei das Angebot.\r\n");
    // The preview is one line: the line break between the two sentences becomes a single blank and
    // the one at the end is gone, while the body text above keeps both.
    EXPECT_EQ(r.message.preview, "Hallo Anna, anbei das Angebot.");
    EXPECT_FALSE(r.body.html);
    EXPECT_EQ(r.message.id, "file0");
}

// Classes compare without regard to case, "IPM" alone and a missing class are accepted, and a
// report on a note counts as mail. Appointments and contacts are refused, with the class in the
// error spelled as it was stored.
TEST(MsgReaderTest, MessageClasses) {
    const struct {
        std::optional<std::string> cls;
        bool accepted;
    } cases[] = {{"IPM.Appointment", false},    {"ipm.note.smime", true},
                 {std::nullopt, true},          {"IPM", true},
                 {"REPORT.IPM.Note.NDR", true}, {"IPM.Contact", false}};
    for (const auto& c : cases) {
        MsgStorage m = root_message();
        m.unicode(0x0037, "x");
        if (c.cls) {
            m.unicode(0x001A, *c.cls);
        }
        const auto file = read_msg_bytes(build_msg(m));
        EXPECT_EQ(file.has_value(), c.accepted) << c.cls.value_or("(none)");
        if (!c.accepted) {
            // Reading the class here needs no check, because the case without one is among the
            // accepted.
            EXPECT_EQ(file.error(), ReadError(read_error::NotAMailItem{*c.cls}));
        }
    }
    // The class of an embedded item is not looked at.
    MsgStorage contact;
    contact.unicode(0x001A, "IPM.Contact").unicode(0x0037, "Visitenkarte");
    MsgStorage outer = note();
    outer.embedded(MsgStorage{}, contact);
    const auto file = read_msg_bytes(build_msg(outer));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2U);
    EXPECT_EQ(file->records[1].message.subject, "Visitenkarte");
}

TEST(MsgReaderTest, SubjectPrefixAndTransportHeaders) {
    MsgStorage m = root_message();
    // A subject may begin with the character 1 and a second character that gives the length of its
    // prefix. Both are taken off, here 0x01 and "x", and so is the blank that then stands in
    // front: "RE: Hallo" remains.
    m.unicode(0x0037, "\x01"
                      "x RE: Hallo")
        .unicode(0x007D,
                 "Received: x\r\nFrom: Sender <sender@example.org>\r\nto: a@example.org,\r\n"
                 " Grp: b@example.org, c@example.org;\r\nCC: d@example.org\r\n"
                 "Date: Tue, 03 Mar 2026 09:15:00 +0100\r\nDate: Wed, 04 Mar 2026 "
                 "09:15:00 +0100\r\nReturn-Path: <<bounce@example.org>>\r\n"
                 "Disposition-Notification-To: receipts@example.org\r\n")
        .boolean(0x0029, true);
    // With no recipient storages and no sender or date properties, the fields below come from the
    // transport headers. Header names match in any case, and the folded To line is joined before
    // it is parsed, so that the group "Grp" gives its two members without its name.
    const auto file = read_msg_bytes(build_msg(m));
    const FileRecord& r = root_of(file);
    EXPECT_EQ(r.message.subject, "RE: Hallo");
    EXPECT_EQ(r.message.from, (Address{"sender@example.org", std::nullopt}));
    EXPECT_EQ(r.message.to, (std::vector<Address>{{"a@example.org", std::nullopt},
                                                  {"b@example.org", std::nullopt},
                                                  {"c@example.org", std::nullopt}}));
    EXPECT_EQ(r.message.cc, (std::vector<Address>{{"d@example.org", std::nullopt}}));
    // The first Date line wins: 09:15 at +0100 is 08:15 UTC, which is march_3. The second one
    // would be a day later.
    EXPECT_EQ(r.message.date.seconds, march_3);
    EXPECT_EQ(r.body.return_path, "bounce@example.org");
    EXPECT_EQ(r.body.receipt_to, (Address{"receipts@example.org", std::nullopt}));
}

TEST(MsgReaderTest, RecipientListsAndFallbacks) {
    // One Cc recipient: the header To is not used.
    MsgStorage only_cc = root_message();
    only_cc.unicode(0x007D, "To: x@example.org\r\n")
        .recipient(recipient("Bert", "bert@example.org", 2));
    const auto a = read_msg_bytes(build_msg(only_cc));
    EXPECT_TRUE(root_of(a).message.to.empty());
    EXPECT_EQ(root_of(a).message.cc.size(), 1U);
    // A read receipt without the header goes to the sender; without a sender address to nobody.
    MsgStorage receipt = root_message();
    receipt.unicode(0x0C1A, "S")
        .unicode(0x0C1E, "SMTP")
        .unicode(0x0C1F, "s@example.org")
        .boolean(0x0029, true);
    // The sender found for the message serves as the receipt address, with its name, because
    // 0x0029 asks for a receipt and no Disposition-Notification-To header names another address.
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(receipt))).body.receipt_to,
              (Address{"s@example.org", "S"}));
    MsgStorage nobody = root_message();
    nobody.unicode(0x0C1A, "S").boolean(0x0029, true);
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(nobody))).body.receipt_to, std::nullopt);
    // Recipient address from PidTagEmailAddress when the type is SMTP; an exchange address is not
    // an e-mail text.
    MsgStorage ex = root_message();
    ex.unicode(0x0037, "Exchange");
    MsgStorage r1;
    // The type "EX" leaves the address empty but keeps the display name, so the recipient still
    // shows up in the list. For the second one "smtp" in lower case is enough for 0x3003 to be
    // taken.
    r1.unicode(0x3001, "Ex").unicode(0x3002, "EX").unicode(0x3003, "/O=ORG/CN=EX");
    MsgStorage r2;
    r2.unicode(0x3001, "Sm").unicode(0x3002, "smtp").unicode(0x3003, "sm@example.org");
    ex.recipient(r1).recipient(r2);
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(ex))).message.to,
              (std::vector<Address>{{"", "Ex"}, {"sm@example.org", "Sm"}}));
}

TEST(MsgReaderTest, SenderSources) {
    // The storage is taken by value, so the subject is added to a copy. That lets the test go on
    // building on "representing" after it has been read once.
    const auto sender = [](MsgStorage m) {
        m.unicode(0x0037, "s");
        return root_of(read_msg_bytes(build_msg(std::move(m)))).message.from;
    };
    MsgStorage representing = root_message();
    // 0x5D01 is passed over because its text has no at sign, and the next source, 0x5D02, supplies
    // the address. The name comes from 0x0042 as there is no 0x0C1A.
    representing.unicode(0x5D01, "no-at-sign")
        .unicode(0x5D02, "rep@example.org")
        .unicode(0x0042, "Vertreten");
    EXPECT_EQ(sender(representing), (Address{"rep@example.org", "Vertreten"}));
    // An empty sender name stream still wins over the representing name.
    MsgStorage empty_name = representing;
    empty_name.unicode(0x0C1A, "");
    EXPECT_EQ(sender(empty_name), (Address{"rep@example.org", std::nullopt}));
    // Address type SMTP without an address gives the empty text, not the header's address.
    MsgStorage smtp_type = root_message();
    smtp_type.unicode(0x0C1E, "smtp").unicode(0x007D, "From: h@example.org\r\n");
    EXPECT_EQ(sender(smtp_type), (Address{"", std::nullopt}));
    MsgStorage header = root_message();
    // Name and address may come from different places: the property gives "Name", the header gives
    // the address, and the header's own name "Other" is not used.
    header.unicode(0x0C1A, "Name").unicode(0x007D, "From: Other <h@example.org>\r\n");
    EXPECT_EQ(sender(header), (Address{"h@example.org", "Name"}));
}

// The delivery time 0x0E06 goes before the creation time 0x3007. A Date header that cannot be
// parsed does not end the search, so the creation time, five seconds after the start of 1970, is
// used. With no source at all the date is 0.
TEST(MsgReaderTest, DateSources) {
    MsgStorage delivery = root_message();
    delivery.unicode(0x0037, "d").systime(0x0E06, filetime(march_3)).systime(0x3007, filetime(5));
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(delivery))).message.date.seconds, march_3);
    MsgStorage bad_header = root_message();
    bad_header.unicode(0x007D, "Date: kaputt\r\n").systime(0x3007, filetime(5));
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(bad_header))).message.date.seconds, 5);
    MsgStorage none = root_message();
    // The importance 5 is outside the known values 0 to 2 and is read as normal rather than as an
    // error.
    none.unicode(0x0037, "n").long_value(0x0017, 5);
    const FileRecord& r = root_of(read_msg_bytes(build_msg(none)));
    EXPECT_EQ(r.message.date.seconds, 0);
    EXPECT_EQ(r.message.importance, store::Importance::Normal);
}

// The compressed form of an RTF text: "MELA" (stored) is enough for the reader.
std::string stored_rtf(std::string_view rtf) {
    // The header has 16 bytes: the size of what follows the first field, the size of the raw text,
    // the mark, and four bytes that stay zero. For the eight characters of "{\rtf1 }" the first
    // two fields are 20 and 8, since 12 header bytes come after the size field.
    std::string s(16, '\0');
    const auto put = [&](std::size_t at, std::uint32_t v) {
        // Writes the number with its lowest byte first, whatever the byte order of the machine: 20
        // becomes 14 00 00 00 in hexadecimal.
        for (int i = 0; i < 4; ++i) {
            s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    put(0, static_cast<std::uint32_t>(rtf.size() + 12));
    put(4, static_cast<std::uint32_t>(rtf.size()));
    s.replace(8, 4, "MELA");
    return s + std::string(rtf);
}

TEST(MsgReaderTest, RtfBodies) {
    // The htmltag groups carry the HTML tags, and what stands between \htmlrtf and \htmlrtf0 is
    // meant for RTF readers only. The \par in that part therefore leaves no trace in the HTML,
    // which is just "<p>Hallo</p>".
    const std::string encapsulated =
        "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag <p>}Hallo{\\*\\htmltag </p>}"
        "\\htmlrtf {\\par}\\htmlrtf0}";
    MsgStorage html_rtf = root_message();
    html_rtf.binary(0x1009, stored_rtf(encapsulated));
    const FileRecord& a = root_of(read_msg_bytes(build_msg(html_rtf)));
    EXPECT_EQ(a.body.html, "<p>Hallo</p>");
    EXPECT_EQ(a.body.text, "Hallo\n");

    // The compressed example of MS-OXRTFCP as the only body.
    MsgStorage lzfu = root_message();
    // The length is given because the data holds NUL bytes, at which a string made from the bare
    // literal would end. It agrees with the header: 0x2d is 45, the 49 bytes without the size
    // field's own four, and 0x2b is 43, the size of the unpacked RTF.
    lzfu.binary(0x1009, std::string("\x2d\x00\x00\x00\x2b\x00\x00\x00LZFu\xf1\xc5\xc7\xa7"
                                    "\x03\x00\x0a\x00rcpg125B2\x0a\xf3 hel\x09\x00 bw\x05"
                                    "\xb0ld}\x0a\x80\x0f\xa0",
                                    49));
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(lzfu))).body.text, "hello world\n");

    MsgStorage plain_rtf = root_message();
    plain_rtf.binary(0x1009, stored_rtf("{\\rtf1\\ansi Hello\\par World}"));
    const FileRecord& b = root_of(read_msg_bytes(build_msg(plain_rtf)));
    // RTF without \fromhtml gives text only; no HTML is made up for it. The text ends in a line
    // break although the last paragraph has no \par.
    EXPECT_FALSE(b.body.html);
    EXPECT_EQ(b.body.text, "Hello\nWorld\n");

    // HTML with a blank body: the text comes from the RTF when it has one, else from the HTML.
    MsgStorage html_blank = root_message();
    // A plain body of two blanks counts as blank, so it does not keep the other sources from being
    // asked. The HTML itself is kept as it is in either case.
    html_blank.binary(0x1013, "<p>Aus HTML</p>")
        .unicode(0x1000, "  ")
        .binary(0x1009, stored_rtf("{\\rtf1 Aus RTF}"));
    const FileRecord& c = root_of(read_msg_bytes(build_msg(html_blank)));
    EXPECT_EQ(c.body.html, "<p>Aus HTML</p>");
    EXPECT_EQ(c.body.text, "Aus RTF\n");
    MsgStorage html_blank_rtf = root_message();
    html_blank_rtf.binary(0x1013, "<p>Aus HTML</p>").binary(0x1009, stored_rtf("{\\rtf1 }"));
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(html_blank_rtf))).body.text, "Aus HTML\n");
}

TEST(MsgReaderTest, LongHtmlIsCut) {
    std::string html = "<p>";
    // The three bytes of "<p>" put the two-byte letters at odd offsets. A cut at 8,388,608 bytes
    // would split a letter, so the longest valid text is 8,388,607 bytes long: 3 + 2 × 4,194,302.
    // This is why the checks below allow one byte less than the limit and ask for valid UTF-8.
    while (html.size() < 9 * 1024 * 1024) {
        html += "\xC3\xA4";
    }
    MsgStorage m = root_message();
    m.binary(0x1013, html).long_value(0x3FDE, 65001);
    const FileRecord& r = root_of(read_msg_bytes(build_msg(m)));
    ASSERT_TRUE(r.body.html);
    EXPECT_LE(r.body.html->size(), 8'388'608U);
    EXPECT_GE(r.body.html->size(), 8'388'607U);
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(*r.body.html));
    EXPECT_TRUE(r.body.truncated);
}

TEST(MsgPropertyTest, StreamsNamesAndStrings) {
    MsgStorage m = root_message();
    // The hexadecimal digits of a stream name may be in lower case, but a name with one more
    // character after the type is no property stream, so "ignored" does not replace the subject.
    // For 0x1000 the Unicode stream wins over the 8-bit one.
    m.stream("__substg1.0_0037001f", utf16le("klein"))
        .stream("__substg1.0_0037001F1", "ignored")
        .unicode(0x1000, "Unicode")
        .string8(0x1000, "acht Bit")
        .stream("__substg1.0_0C1A001F", std::string("A\0B", 3) + "\0\0\0\0" + "x");
    const auto file = read_msg_bytes(build_msg(m));
    const FileRecord& r = root_of(file);
    EXPECT_EQ(r.message.subject, "klein");
    EXPECT_EQ(r.body.text, "Unicode");
    // Five bytes of UTF-16: "A", "B"... the trailing NULs go and the odd byte is dropped.
    EXPECT_EQ(decode_utf16le(std::string("A\0B\0x", 5)), "AB");
    // Five units, A, NUL, B, NUL, NUL: only the NULs at the end are stripped, and the one in the
    // middle stays, so the result has three characters.
    EXPECT_EQ(decode_utf16le(std::string("A\0\0\0B\0\0\0\0\0", 10)), std::string("A\0B", 3));
    // The unit 0xD800 is the first half of a pair with no second half, and it becomes the
    // replacement character without swallowing the A after it. The literal is split because A is a
    // hexadecimal digit and would be read as part of the escape.
    EXPECT_EQ(decode_utf16le(std::string("\x00\xD8"
                                         "A\0",
                                         4)),
              "\xEF\xBF\xBD"
              "A");
}

TEST(MsgPropertyTest, CodePages) {
    // Some numbers do not lead to the encoding they name: 28591 is read as windows-1252 and 1200,
    // 12000 and the unknown 99999 end there too, which is why 0x80 gives the euro sign in these
    // rows.
    const struct {
        std::uint32_t code_page;
        std::string bytes;
        std::string text;
    } cases[] = {
        {28592, "\xB1", "ą"},
        {0, "\x80", "€"},
        {1200, "\x80", "€"},
        {65001, "\xC3\xA4", "ä"},
        {1251, "\xE4", "д"},
        {28591, "\x80", "€"},
        {28599, "\xFD", "ı"},
        {932, "\x82\xA0", "あ"},
        {936, "\x81\x30\x81\x30", "\xC2\x80"},
        {1252, "a\0\0", "a"},
        {28597, "\xA4", "€"},
        {874, "\xA1", "ก"},
        {949, "\xB0\xA1", "가"},
        {950, "\xA4\x40", "一"},
        {20866, "\xC1", "а"},
        // Outside the label table: ICU's converter of that number.
        {50220, "\x1B$B$\"\x1B(B", "あ"},
        {51932, "\xA4\xA2", "あ"},
        {54936, "\x81\x30\x81\x30", "\xC2\x80"},
        {28605, "\xA4", "€"},
        {866, "\xA0", "а"},
        {437, "\x81", "ü"},
        {10000, "\x8A", "ä"},
        {12000, "\x80", "€"},
        {99999, "\x80", "€"},
    };
    for (const auto& c : cases) {
        // Code page 0 is replaced here and not by decode_code_page; how the reader treats a 0
        // stored in a message is checked separately below.
        EXPECT_EQ(decode_code_page(c.bytes, c.code_page == 0 ? 1252 : c.code_page), c.text)
            << c.code_page;
    }
    EXPECT_EQ(code_page_label(28592), "iso-8859-2");
    EXPECT_EQ(code_page_label(1200), "windows-1252");
    // Code page 0 of the message decodes 8-bit strings as windows-1252.
    MsgStorage m = root_message();
    m.long_value(0x3FFD, 0).string8(0x0037, "\x80 5");
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(m))).message.subject, "€ 5");
    MsgStorage latin2 = root_message();
    // When both code pages are present, 0x3FDE decides over 0x3FFD: the byte 0xB1 is "ą" in 28592
    // but a plus-minus sign in 1251.
    latin2.long_value(0x3FDE, 28592).long_value(0x3FFD, 1251).string8(0x0037, "\xB1");
    EXPECT_EQ(root_of(read_msg_bytes(build_msg(latin2))).message.subject, "ą");
}

TEST(MsgReaderTest, Iso2022JpHtmlReadsAsItsEmlTwin) {
    // "日本語のメール" in ISO-2022-JP.
    const std::string html = "<p>\x1B$BF|K\\8l$N%a!<%k\x1B(B</p>";
    MsgStorage m = root_message();
    m.unicode(0x001A, "IPM.Note")
        .unicode(0x0037, "jp")
        .long_value(0x3FDE, 50220)
        .binary(0x1013, html);
    const FileRecord from_msg = root_of(read_msg_bytes(build_msg(m)));
    // The same bytes as an .eml, where the charset comes from the Content-Type instead of the code
    // page property. Both ways have to end in the same text.
    const FileRecord from_eml = root_of(read_text("Subject: jp\r\nMIME-Version: 1.0\r\n"
                                                  "Content-Type: text/html; charset=iso-2022-jp\r\n"
                                                  "\r\n" +
                                                  html + "\r\n"));
    ASSERT_TRUE(from_msg.body.html && from_eml.body.html);
    EXPECT_THAT(*from_msg.body.html, HasSubstr("日本語のメール"));
    EXPECT_EQ(from_msg.body.text, from_eml.body.text);
}

TEST(MsgContainerTest, DirectoriesLargerThanAMessageHasAreRefusedBeforeTheyAreRead) {
    // Small enough to be read: the census agrees with what the reader finds.
    const std::string small = flat_compound_file(300);
    // The first number counts the root entry too, hence 301 for 300 children. The same holds for
    // the 80,001 below, which is also the number in the error text.
    EXPECT_EQ(cfb::census(as_bytes(small)), (cfb::Census{301, 300}));
    const auto opened = Container::open(as_bytes(small));
    ASSERT_TRUE(opened);
    const auto children = (*opened)->children("/");
    ASSERT_TRUE(children);
    EXPECT_EQ(children->size(), 300U);

    // 80,000 entries are far more than a message has; with the FAT beyond the header's 109
    // sectors the census follows the DIFAT chain.
    const std::string wide = flat_compound_file(80'000);
    EXPECT_EQ(cfb::census(as_bytes(wide)), (cfb::Census{80'001, 80'000}));
    const auto refused = read_msg_bytes(wide);
    ASSERT_FALSE(refused);
    const auto* damaged = std::get_if<read_error::Damaged>(&refused.error());
    ASSERT_NE(damaged, nullptr);
    EXPECT_THAT(damaged->text, HasSubstr("80001 entries"));

    // A header that leads nowhere is left to the reader to judge, which refuses it.
    std::string broken = small;
    // Offset 0x30 of the header holds the number of the first directory sector, and this changes
    // its lowest byte so that it points outside the file. The census then gives no count at all,
    // as it does for 100 bytes, which are less than a header.
    broken[0x30] = '\x7F';
    EXPECT_EQ(cfb::census(as_bytes(broken)), std::nullopt);
    EXPECT_FALSE(Container::open(as_bytes(broken)));
    EXPECT_EQ(cfb::census(as_bytes(small.substr(0, 100))), std::nullopt);
}

TEST(MsgPropertyTest, BudgetIsChargedBeforeReading) {
    MsgStorage m = root_message();
    m.binary(0x1013, std::string(10, 'h')).binary(0x1009, std::string(11, 'r'));
    const std::string bytes = build_msg(m);
    const auto container = Container::open(as_bytes(bytes));
    ASSERT_TRUE(container);
    // The source holds a bare pointer, so the container has to outlive it. The last value is the
    // code page for 8-bit strings.
    MsgSource source{container->get(), nullptr, 1252};
    ReadLimits limits;
    limits.max_total = 1000;
    ReadContext context(limits);
    // 32 is the length of the header that comes before the entries in the property stream of a
    // top-level message; embedded items and recipients have shorter ones.
    auto set = read_properties(source, "/", 32, context);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->entries.size() == 2U);
    // Leaves exactly 10 bytes of the budget, whatever read_properties has charged already: the
    // HTML of 10 bytes still fits, so the limit itself is allowed.
    ASSERT_TRUE(context.charge(limits.max_total - 10 - context.total()));
    EXPECT_TRUE(read_property_bytes(source, *set, 0x1013, PT_BINARY, context));
    // A fresh context starts with nothing charged. After 990 of the 1000 bytes the RTF of 11 bytes
    // is one too many, and the read gives TooMuch instead of a shortened value.
    ReadContext second(limits);
    ASSERT_TRUE(second.charge(limits.max_total - 10));
    EXPECT_EQ(read_property_bytes(source, *set, 0x1009, PT_BINARY, second).error(),
              ReadError(read_error::TooMuch{}));
    // A property stream that is only a header has no entries but an index.
    MsgStorage bare = root_message();
    bare.stream("__substg1.0_0037001F", utf16le("x"));
    const std::string bare_bytes = build_msg(bare);
    const auto bare_container = Container::open(as_bytes(bare_bytes));
    MsgSource bare_source{bare_container->get(), nullptr, 1252};
    ReadContext third(limits);
    auto bare_set = read_properties(bare_source, "/", 32, third);
    ASSERT_TRUE(bare_set);
    EXPECT_TRUE(bare_set->entries.empty());
    EXPECT_EQ(bare_set->streams.size(), 1U);
}

TEST(MsgPropertyTest, ManyRecipientStoragesAreCapped) {
    MsgStorage m = root_message();
    // More storages than the cap of 10,000, so that the last 2,000 are left out without an error.
    for (int i = 0; i < 12'000; ++i) {
        MsgStorage r;
        r.unicode(0x39FE, fmt::format("r{}@example.org", i));
        m.recipient(r);
    }
    const std::string bytes = build_msg(m);
    const auto container = Container::open(as_bytes(bytes));
    ASSERT_TRUE(container);
    MsgSource source{container->get(), nullptr, 1252};
    const auto names = list_storages(source, "/", "__recip_version1.0_#");
    ASSERT_EQ(names.size(), 10'000U);
    EXPECT_EQ(names.front(), "/__recip_version1.0_#00000000");
    // The numbers in the names are eight hexadecimal digits with leading zeros, so sorting the
    // texts sorts the numbers. The cap keeps the lowest: the last name is number 9999, written
    // 0000270F.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.back(), fmt::format("/__recip_version1.0_#{:08X}", 9999));
}

// Ids follow the position among the attachments, counted from 0, so the first one with data is
// "a2". The OLE object (method 6) and the reference (method 2) are listed with an empty id, and
// attachment_data holds bytes for the other four only.
TEST(MsgAttachmentTest, MethodsNamesAndIds) {
    MsgStorage m = note();
    MsgStorage ole;
    ole.unicode(0x3707, "Objekt.bin").long_value(0x3705, 6);
    MsgStorage reference;
    reference.unicode(0x3707, "Link.pdf").long_value(0x3705, 2).unicode(0x370E, "application/pdf");
    MsgStorage extension = by_value("Bericht", "PDF");
    extension.unicode(0x3703, ".pdf");
    MsgStorage dotted = by_value("Bericht.final", "x");
    dotted.unicode(0x3703, ".pdf");
    MsgStorage unnamed;
    unnamed.long_value(0x3705, 1).binary(0x3701, "data");
    MsgStorage image = by_value("logo.png", "PNG");
    image.unicode(0x3712, "<logo@x>").unicode(0x370E, "image/png");
    m.attachment(ole)
        .attachment(reference)
        .attachment(extension)
        .attachment(dotted)
        .attachment(unnamed)
        .attachment(image);
    const auto file = read_msg_bytes(build_msg(m));
    const FileRecord& r = root_of(file);
    ASSERT_EQ(r.body.attachments.size(), 6U);
    const auto& a = r.body.attachments;
    EXPECT_EQ(a[0].id, "");
    EXPECT_EQ(a[0].size, 0U);
    EXPECT_EQ(a[1].id, "");
    EXPECT_EQ(a[1].mime_type, "application/pdf");
    // The extension property is added only to a name that has none: "Bericht" gets ".pdf",
    // "Bericht.final" stays as it is. The media type is not guessed from the name.
    EXPECT_EQ(a[2].name, "Bericht.pdf");
    EXPECT_EQ(a[2].id, "a2");
    EXPECT_EQ(a[2].mime_type, "application/octet-stream");
    EXPECT_EQ(a[3].name, "Bericht.final");
    // A missing name is made from the position counted from 1, so the attachment at index 4 is
    // number 5.
    EXPECT_EQ(a[4].name, "Anhang 5");
    EXPECT_EQ(a[5].content_id, "logo@x");
    EXPECT_TRUE(a[5].inline_);
    EXPECT_EQ(data_of(r, "a2"), "PDF");
    EXPECT_EQ(r.attachment_data.size(), 4U);
    EXPECT_TRUE(r.message.has_attachment);

    // An OLE object without data and an image shown inline do not count as attachments for the
    // flag, although both are in the list.
    MsgStorage only_unlisted = note();
    only_unlisted.attachment(ole).attachment(image);
    EXPECT_FALSE(root_of(read_msg_bytes(build_msg(only_unlisted))).message.has_attachment);
}

TEST(MsgAttachmentTest, MessageFilesAmongAttachments) {
    const std::string eml = "Subject: Innen\r\nFrom: a@example.org\r\n\r\nText\r\n";
    MsgStorage m = note();
    MsgStorage typed = by_value("mail.bin", eml);
    typed.unicode(0x370E, "message/rfc822");
    // Media types compare without regard to case.
    MsgStorage capitals = by_value("mail2.bin", eml);
    capitals.unicode(0x370E, "Message/RFC822");
    // The first is recognised by its extension in any case, the other two by their media type
    // although they are named .bin. The nested list pairs each attachment id with the index of its
    // record, and the indexes start at 1 because record 0 is the message itself.
    m.attachment(by_value("mail.EML", eml)).attachment(typed).attachment(capitals);
    const auto file = read_msg_bytes(build_msg(m));
    const FileRecord& r = root_of(file);
    EXPECT_EQ(r.nested,
              (std::vector<std::pair<std::string, std::size_t>>{{"a0", 1}, {"a1", 2}, {"a2", 3}}));
    ASSERT_EQ(file->records.size(), 4U);
    EXPECT_EQ(file->records[1].message.subject, "Innen");
    EXPECT_EQ(file->records[1].parent, 0U);
}

TEST(MsgAttachmentTest, EmbeddedItems) {
    MsgStorage inner = note("Angebot");
    MsgStorage inner_message;
    inner_message.unicode(0x0037, "Angebot").unicode(0x1000, "innen");
    MsgStorage empty_subject;
    empty_subject.unicode(0x1000, "ohne Betreff");
    MsgStorage named;
    named.unicode(0x3707, "Anfrage.msg");
    MsgStorage m = note();
    // The name of an embedded item comes from the attachment's own name if it has one, with .msg
    // replaced by .eml, else from the item's subject, else it is "Nachricht".
    m.embedded(MsgStorage{}, inner_message)
        .embedded(MsgStorage{}, empty_subject)
        .embedded(named, inner_message);
    // Method 5 promises an embedded item, but there is no storage for it. Such an attachment is
    // left out of the list, which stays at three, and does not fail the read.
    MsgStorage no_storage;
    no_storage.long_value(0x3705, 5);
    m.attachment(no_storage);
    const auto file = read_msg_bytes(build_msg(m));
    const FileRecord& r = root_of(file);
    ASSERT_EQ(r.body.attachments.size(), 3U);
    EXPECT_EQ(r.body.attachments[0].name, "Angebot.eml");
    EXPECT_EQ(r.body.attachments[0].mime_type, "message/rfc822");
    EXPECT_EQ(r.body.attachments[1].name, "Nachricht.eml");
    EXPECT_EQ(r.body.attachments[2].name, "Anfrage.eml");
    ASSERT_EQ(file->records.size(), 4U);
    EXPECT_EQ(r.nested.size(), 3U);
    const auto rendered = data_of(r, "a0");
    ASSERT_TRUE(rendered);
    // An embedded item has no mail file of its own inside the .msg, so its data is the .eml
    // rendered from its record, and the size in the list is that of the rendered text.
    EXPECT_EQ(*rendered, write::render_eml(file->records[1]));
    EXPECT_EQ(r.body.attachments[0].size, rendered->size());
}

TEST(MsgAttachmentTest, DepthLimitAndDamagedEmbeddedItems) {
    // A chain of embedded items: the one inside the message at depth 8 stays a byteless .msg.
    MsgStorage deepest;
    deepest.unicode(0x0037, "Ebene 10");
    MsgStorage current = deepest;
    // The chain is built from the inside out: each round wraps the storage so far in a new one.
    // Only level 1, the file itself, starts from root_message; the embedded ones start from an
    // empty storage.
    for (int level = 9; level >= 1; --level) {
        MsgStorage m = level == 1 ? root_message() : MsgStorage{};
        m.unicode(0x0037, fmt::format("Ebene {}", level));
        m.embedded(MsgStorage{}, current);
        current = m;
    }
    const auto file = read_msg_bytes(build_msg(current));
    ASSERT_TRUE(file);
    // Levels 1 to 9 become records 0 to 8, and level 10 is not read. Its subject is therefore
    // unknown, so the name falls back to "Nachricht", and only the record that holds it is marked
    // as truncated.
    ASSERT_EQ(file->records.size(), 9U);
    const FileRecord& last = file->records[8];
    ASSERT_EQ(last.body.attachments.size(), 1U);
    EXPECT_EQ(last.body.attachments[0].name, "Nachricht.msg");
    EXPECT_EQ(last.body.attachments[0].id, "");
    EXPECT_EQ(last.body.attachments[0].mime_type, "message/rfc822");
    EXPECT_TRUE(last.body.truncated);
    EXPECT_FALSE(file->records[7].body.truncated);

    MsgStorage broken = note();
    // One embedded item without its property stream fails the whole .msg, with the outer note
    // along with it.
    broken.embedded(MsgStorage{}, MsgStorage{}.without_property_stream());
    const auto damaged = read_msg_bytes(build_msg(broken));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), ReadError(read_error::Damaged{"keine Eigenschaften der Nachricht"}));

    // A damaged .msg attached to an .eml leaves the records of the .eml as they were.
    std::string msg_bytes = build_msg(broken);
    const std::string eml = "Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                            "--b\r\nContent-Type: text/plain\r\n\r\nt\r\n--b\r\n"
                            "Content-Type: application/vnd.ms-outlook; name=a.msg\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n" +
                            write::base64_lines(msg_bytes) + "--b--\r\n";
    const auto outer = read_text(eml);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->records.size(), 1U);
    // The damaged file stays in the list as an ordinary attachment; only the nested entry and its
    // record are absent.
    EXPECT_EQ(outer->records[0].body.attachments.size(), 1U);
    EXPECT_TRUE(outer->records[0].nested.empty());
}

TEST(MsgReaderTest, DamagedContainers) {
    std::string bytes = build_msg(note());
    // 600 bytes are the header of 512 and a piece of the first sector, so the sectors named by the
    // header are not there.
    EXPECT_TRUE(
        std::holds_alternative<read_error::Damaged>(read_msg_bytes(bytes.substr(0, 600)).error()));
    // The first eight bytes are the signature of a compound file. They are kept so that the rest
    // is judged as a broken .msg and not read as mail text.
    std::string garbage = bytes.substr(0, 8) + std::string(2000, '\xFF');
    EXPECT_TRUE(std::holds_alternative<read_error::Damaged>(read_msg_bytes(garbage).error()));
}

TEST(TransportHeaderTest, Lookups) {
    const std::string h = "Subject:\r\n Hallo\r\nX-Long: a\r\n b\r\n\tc\r\n"
                          "  indented: yes\r\nReturn-Path: <>\r\n";
    // A fold and the white space after it become one blank. The value is empty on its first line,
    // so that blank is what stands before "Hallo".
    EXPECT_EQ(header_value(h, "subject"), " Hallo");
    // A line that begins with white space continues the value before it, and is tested itself.
    EXPECT_EQ(header_value(h, "X-Long"), "a b c indented: yes");
    EXPECT_EQ(header_value(h, "Indented"), "yes");
    EXPECT_EQ(return_path_header(h), std::nullopt);
    EXPECT_EQ(header_value(h, "Missing"), std::nullopt);
    // An address without an at sign counts as none.
    EXPECT_EQ(from_header_address("From: Name <nobody>\r\n"), std::nullopt);
    EXPECT_EQ(from_header_address("From: Name <a@b.example>\r\n"), "a@b.example");
    EXPECT_EQ(make_address("  Anna ", "anna@example.org"), (Address{"anna@example.org", "Anna"}));
    // A name that only repeats the address, in whatever case, is dropped, so that the address is
    // not shown as a name.
    EXPECT_EQ(make_address("ANNA@example.org", "anna@example.org"),
              (Address{"anna@example.org", std::nullopt}));
    PropertySet set;
    Property zero;
    zero.id = 0x3007;
    zero.type = PT_SYSTIME;
    set.entries.push_back(zero);
    // A time of zero is a real value and not a missing one: the start of 1601, which is
    // 11,644,473,600 seconds before 1970.
    EXPECT_EQ(systime_property(set, 0x3007, std::nullopt), -11'644'473'600);
    Property too_late = zero;
    const std::uint64_t limit = 2'650'466'808'010'000'000ULL;
    // Stores the value with its lowest byte first, as the property stream has it. Id and type are
    // copied from "zero". A time this large is refused: the result is then the fallback, or
    // nothing when none is given.
    for (int i = 0; i < 8; ++i) {
        too_late.value[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>((limit >> (8 * i)) & 0xFF);
    }
    PropertySet late;
    late.entries.push_back(too_late);
    EXPECT_EQ(systime_property(late, 0x3007, std::nullopt), std::nullopt);
    EXPECT_EQ(systime_property(late, 0x3007, 7), 7);
}

// Only .msg is replaced, in any case. A name that already has the wanted extension keeps its
// spelling, and one without an extension gets it added.
TEST(WithExtensionTest, Table) {
    EXPECT_EQ(with_extension("Anfrage.msg", "eml"), "Anfrage.eml");
    EXPECT_EQ(with_extension("Anfrage.MSG", "eml"), "Anfrage.eml");
    EXPECT_EQ(with_extension("a.EML", "eml"), "a.EML");
    EXPECT_EQ(with_extension("Bericht", "eml"), "Bericht.eml");
    EXPECT_EQ(with_extension("Nachricht.msg", "msg"), "Nachricht.msg");
}

TEST(MsgRoundTripTest, RecordsWrittenAsEmlReadBackEqual) {
    MsgStorage m = note();
    MsgStorage inner;
    inner.unicode(0x0037, "Innen").unicode(0x1000, "innen\r\n").unicode(0x5D01, "i@example.org");
    m.attachment(by_value("Bericht.pdf", "%PDF")).embedded(MsgStorage{}, inner);
    m.binary(0x1013, "<p>Hallo</p>");
    const auto file = read_msg_bytes(build_msg(m));
    ASSERT_TRUE(file);
    for (std::size_t i = 0; i < file->records.size(); ++i) {
        const auto written = write_eml(*file, i);
        ASSERT_TRUE(written);
        const auto back = read_text(as_string(*written));
        ASSERT_TRUE(back) << i;
        FileRecord expected = file->records[i];
        FileRecord actual = back->records[0];
        // The id, the parent and the nested list depend on the place of a record within its file,
        // and a record written on its own gets a new place. They are set equal so that the rest
        // can be compared as a whole.
        expected.message.id = actual.message.id;
        expected.parent = actual.parent;
        expected.nested = actual.nested;
        EXPECT_EQ(actual.message, expected.message) << i;
        EXPECT_EQ(actual.body, expected.body) << i;
        EXPECT_EQ(actual, expected) << i << "\n" << as_string(*written);
    }
}

TEST(MsgSafetyTest, HostilePropertiesNeverReachAHeader) {
    MsgStorage inner;
    // The line breaks inside these values would begin new header lines if they were written as
    // they stand. Subject, sender name and address, and the attachment's name, media type and
    // content id are covered. The item is embedded so that reading the outer note renders it as an
    // .eml.
    inner.unicode(0x0037, "Hi\r\nBcc: x@evil.example")
        .unicode(0x0C1A, "Eve\r\nBcc: y@evil.example")
        .unicode(0x5D01, "eve@example.org\r\nBcc: z@evil.example");
    MsgStorage attachment = by_value("a\r\nBcc: n.txt", "x");
    attachment.unicode(0x370E, "text/plain\r\nBcc: t").unicode(0x3712, "cid\r\nBcc: c");
    inner.attachment(attachment);
    MsgStorage m = note();
    m.embedded(MsgStorage{}, inner);
    const auto file = read_msg_bytes(build_msg(m));
    ASSERT_TRUE(file);
    const auto rendered = data_of(file->records[0], "a0");
    ASSERT_TRUE(rendered);
    std::size_t start = 0;
    while (start < rendered->size()) {
        const auto end = rendered->find('\n', start);
        const std::string line = rendered->substr(start, end - start);
        EXPECT_FALSE(line.starts_with("Bcc")) << *rendered;
        // The last line may have no line break. Leaving the loop here matters, because npos + 1 is
        // 0 and the scan would start again from the beginning.
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

} // namespace
} // namespace ostrel_mailfile::msg
