/*
 * Pins when a read receipt may be sent and what the receipt looks like byte for byte. The first
 * group changes one valid request step by step and checks which outcome the sender check reports.
 * The next group covers the header helpers for plain values, base64, encoded words and mailboxes.
 * The last group builds whole reports from fixed input, compares them with literal text, and also
 * reads them back through GMime so that an independent parser confirms the structure. A change in
 * the output format therefore has to be made in the literal texts and in the GMime expectations.
 */
#include <gmime/gmime.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_core/mdn.hpp>

using namespace ostrel_core::mdn;
using ostrel_core::Address;
using ostrel_core::store::FolderRole;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The baseline that yields Allowed; tests change a field and expect another outcome. The own
// address differs from the recipient in case on purpose, and return_path stays unset, so the
// domain of the sender is what counts.
ReceiptRequest matching_request() {
    ReceiptRequest r;
    r.notification_to = "Bob <bob@example.com>";
    r.sender = "bob@example.com";
    r.recipients = {Address{"anna@example.org", std::nullopt}};
    r.own_addresses = {"Anna@Example.org"};
    r.folder_role = FolderRole::Inbox;
    return r;
}

// Date, message id and boundary are plain inputs, which makes the built report reproducible and
// fit for a byte comparison. The text holds a bare LF and original_recipient a space after
// "rfc822;", both of which the builder has to clean up.
MdnMessage fixed_message(bool automatic) {
    MdnMessage m;
    m.from = Address{"anna@example.org", "Anna Beispiel"};
    m.to = "bob@example.com";
    m.subject = "Read: Hello";
    m.text = "Your message \"Hello\" was displayed.\nSecond line";
    m.date = "Fri, 18 Dec 2026 19:00:00 +0000";
    m.message_id = "mdn.1@example.org";
    m.original_message_id = "orig.1@example.com";
    m.reporting_ua = "velkMail 0.0.0";
    m.original_recipient = "rfc822; anna@example.org";
    m.final_recipient = "anna@example.org";
    m.boundary = "=_ostrel_mdn_1_1";
    m.automatic = automatic;
    return m;
}

// 200 bytes of UTF-8, two for each character, so a cut at an odd offset would split a character.
std::string hundred_ae() {
    std::string s;
    for (int i = 0; i < 100; ++i) {
        s += "\xC3\xA4";
    }
    return s;
}

// Lets unique_ptr give back one GObject reference. Use it just for pointers that the caller owns,
// not for those borrowed from a message.
template <typename T> struct GUnref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <typename T> using GPtr = std::unique_ptr<T, GUnref<T>>;

// Returns an owned message, or null if GMime can't construct one, so callers assert on it first.
// The memory stream copies the buffer, which is why a temporary string may be passed.
GPtr<GMimeMessage> parse_with_gmime(const std::string& text) {
    // A function-local static runs the GMime initialisation once, before the first stream is
    // created, however many tests parse.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(text.data(), static_cast<gsize>(text.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// Returns the content with its transfer encoding undone. The object must be a GMimePart. The byte
// array belongs to the stream, so it is copied into the string before the stream is released.
std::string part_content(GMimeObject* object) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A missing header and an empty one both come back as "", so a test for absence has to ask GMime
// directly.
std::string header(GMimeObject* object, const char* name) {
    const char* v = g_mime_object_get_header(object, name);
    return v ? v : "";
}

} // namespace

TEST(ReceiptCheck, Outcomes) {
    auto r = matching_request();
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Allowed);

    r.folder_role = FolderRole::Junk;
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Junk);

    r = matching_request();
    // The display name, the case and the trailing dot of the domain make no difference.
    r.sender = "Bob <bob@EXAMPLE.COM.>";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Allowed);
    // Once a usable return path is set it takes the place of the sender, so the matching sender no
    // longer helps.
    r.return_path = "<bounce@elsewhere.net>";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::ForeignDomain);
    // A return path without an address, here one with no "@" and below "<>", counts as none, and
    // the check falls back to the sender's domain.
    r.return_path = "no-at-sign";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Allowed);
    r.return_path = "<>";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Allowed);

    // With a return path the request must name that very address (RFC 8098 section 2.1).
    const struct {
        const char* notification_to;
        const char* return_path;
        ReceiptCheck outcome;
    } return_paths[] = {
        {"Bob <bob@example.com>", "<bob@example.com>", ReceiptCheck::Allowed},
        {"<BOB@Example.com>", " <bob@example.com> ", ReceiptCheck::Allowed},
        {"tracker@example.com", "<bob@example.com>", ReceiptCheck::ForeignAddress},
        {"Bob <tracker@example.com>", "<bob@example.com>", ReceiptCheck::ForeignAddress},
        {"tracker@evil.example", "<bounce@evil.example>", ReceiptCheck::ForeignAddress},
        {"tracker@evil.example", "<bob@example.com>", ReceiptCheck::ForeignDomain},
        {"tracker@example.com", "<>", ReceiptCheck::Allowed}, // no return path: the domain
    };
    for (const auto& c : return_paths) {
        SCOPED_TRACE(c.notification_to + std::string(" / ") + c.return_path);
        r = matching_request();
        r.notification_to = c.notification_to;
        r.return_path = c.return_path;
        EXPECT_EQ(request_matches_sender(r), c.outcome);
    }

    r = matching_request();
    // Domains must be equal, so a subdomain of the sender's domain is foreign.
    r.notification_to = "bob@mail.example.com";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::ForeignDomain);
    // A request without any domain is reported as ForeignDomain too, there is no separate outcome
    // for it.
    r.notification_to = "nobody";
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::ForeignDomain);

    r = matching_request();
    r.recipients = {Address{"someone@example.org", std::nullopt}}; // own address only in Bcc
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::NotAddressed);
    r = matching_request();
    // With no own addresses no recipient can match, so the answer is a refusal rather than a pass.
    r.own_addresses.clear();
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::NotAddressed);
    r = matching_request();
    r.recipients = {Address{" ANNA@example.ORG ", "Anna"}};
    EXPECT_EQ(request_matches_sender(r), ReceiptCheck::Allowed);
}

TEST(ReceiptCheck, AddressDomain) {
    EXPECT_EQ(address_domain(" <Bob@Example.COM..> "), "example.com");
    EXPECT_EQ(address_domain("a@b@C.org"), "c.org");
    EXPECT_EQ(address_domain("bob@"), std::nullopt);
    EXPECT_EQ(address_domain("bob@..."), std::nullopt);
    EXPECT_EQ(address_domain("bob"), std::nullopt);
}

TEST(MdnHeaders, Filters) {
    // CR, LF and non-ASCII bytes are removed, not replaced. Taking out the "ä" therefore leaves
    // the spaces on both sides of it, hence two before 2026.
    EXPECT_EQ(ascii_header_value("  Fri,\r\n 18 Dec \xC3\xA4 2026 \t"), "Fri, 18 Dec  2026");
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // Bytes above 0x7F have to be handled as unsigned values; a sign-extended 0xFF would disturb
    // the neighbouring sextets.
    EXPECT_EQ(base64_encode("\xFF\xFE"), "//4=");
}

TEST(MdnHeaders, EncodedWords) {
    EXPECT_EQ(encode_header_text("Plain ASCII subject"), "Plain ASCII subject");
    // Control characters are dropped first, and what remains is plain ASCII, so no encoded word is
    // needed.
    EXPECT_EQ(encode_header_text("a\r\nb\x01"), "ab");
    // A word takes at most 45 bytes and never half a character, so 22 "ä" fill it with 44 bytes.
    // The 200 bytes split into four such words and a last one of 24 bytes.
    const std::string w44 =
        "=?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=";
    EXPECT_EQ(encode_header_text(hundred_ae()),
              w44 + "\r\n " + w44 + "\r\n " + w44 + "\r\n " + w44 +
                  "\r\n =?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOk?=");
    // 45 ASCII bytes plus one non-ASCII character: the first word holds exactly 45 bytes.
    const std::string words = encode_header_text(std::string(45, 'a') + "\xC3\xA4");
    // 45 bytes give 60 base64 characters, and the 10 of "=?UTF-8?B?" plus the 2 of "?=" make 72,
    // below the limit of 75 that RFC 2047 sets for an encoded word.
    EXPECT_EQ(words.substr(0, words.find('\r')).size(), 72u);
}

TEST(MdnHeaders, Mailboxes) {
    EXPECT_EQ(format_mailbox({"a@x.org", std::nullopt}), "<a@x.org>");
    // A name of nothing but spaces counts as no name.
    EXPECT_EQ(format_mailbox({" a@x.org\r\n", "  "}), "<a@x.org>");
    EXPECT_EQ(format_mailbox({"a@x.org", "Anna \"A\" B\\C"}),
              "\"Anna \\\"A\\\" B\\\\C\" <a@x.org>");
    // An encoded word must stand outside quotes, since readers don't decode it within a quoted
    // string.
    EXPECT_EQ(format_mailbox({"a@x.org", "J\xC3\xBCrgen"}), "=?UTF-8?B?SsO8cmdlbg==?= <a@x.org>");
    // With the line break gone, the rest of the name stays inside the quotes and can't become a
    // header of its own.
    EXPECT_EQ(format_mailbox({"a@x.org", "Eve\r\nBcc: x@y"}), "\"EveBcc: x@y\" <a@x.org>");
}

TEST(Mdn, GoldenAutomatic) {
    // The base64 line encodes the text with CR LF between its two lines although the input has a
    // bare LF. The empty line before the closing delimiter ends the fields of the report part.
    const std::string expected =
        "From: \"Anna Beispiel\" <anna@example.org>\r\n"
        "To: <bob@example.com>\r\n"
        "Subject: Read: Hello\r\n"
        "Date: Fri, 18 Dec 2026 19:00:00 +0000\r\n"
        "Message-ID: <mdn.1@example.org>\r\n"
        "In-Reply-To: <orig.1@example.com>\r\n"
        "References: <orig.1@example.com>\r\n"
        "Auto-Submitted: auto-replied\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/report; report-type=disposition-notification; "
        "boundary=\"=_ostrel_mdn_1_1\"\r\n"
        "\r\n"
        "--=_ostrel_mdn_1_1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "WW91ciBtZXNzYWdlICJIZWxsbyIgd2FzIGRpc3BsYXllZC4NClNlY29uZCBsaW5l\r\n"
        "--=_ostrel_mdn_1_1\r\n"
        "Content-Type: message/disposition-notification\r\n"
        "\r\n"
        "Reporting-UA: velkMail 0.0.0\r\n"
        "Original-Recipient: rfc822;anna@example.org\r\n"
        "Final-Recipient: rfc822;anna@example.org\r\n"
        "Original-Message-ID: <orig.1@example.com>\r\n"
        "Disposition: automatic-action/MDN-sent-automatically; displayed\r\n"
        "\r\n"
        "--=_ostrel_mdn_1_1--\r\n";
    EXPECT_EQ(build_mdn(fixed_message(true)), expected);
}

TEST(Mdn, GoldenManualMinimal) {
    MdnMessage m = fixed_message(false);
    m.from = Address{"anna@example.org", std::nullopt};
    // Without the original message id, In-Reply-To, References and Original-Message-ID all
    // disappear. Auto-Submitted is missing because the report is manual.
    m.original_message_id.reset();
    m.original_recipient.reset();
    // 57 bytes give exactly 76 base64 characters, one full line. It must not be followed by an
    // empty second line.
    m.text = std::string(57, 'x');
    const std::string expected =
        "From: <anna@example.org>\r\n"
        "To: <bob@example.com>\r\n"
        "Subject: Read: Hello\r\n"
        "Date: Fri, 18 Dec 2026 19:00:00 +0000\r\n"
        "Message-ID: <mdn.1@example.org>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/report; report-type=disposition-notification; "
        "boundary=\"=_ostrel_mdn_1_1\"\r\n"
        "\r\n"
        "--=_ostrel_mdn_1_1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\n"
        "--=_ostrel_mdn_1_1\r\n"
        "Content-Type: message/disposition-notification\r\n"
        "\r\n"
        "Reporting-UA: velkMail 0.0.0\r\n"
        "Final-Recipient: rfc822;anna@example.org\r\n"
        "Disposition: manual-action/MDN-sent-manually; displayed\r\n"
        "\r\n"
        "--=_ostrel_mdn_1_1--\r\n";
    EXPECT_EQ(build_mdn(m), expected);
}

TEST(Mdn, BodyLinesAndDelimiters) {
    MdnMessage m = fixed_message(true);
    // The existing CR LF must not be doubled. The 58th "y" spills over, so the second line starts
    // in the middle of the text and encodes "y", CR, LF, "z", CR, "w".
    m.text = std::string(58, 'y') + "\r\nz\rw";
    const std::string out = build_mdn(m);
    // 58 + CR LF + "z" CR "w": 63 bytes give 84 base64 characters, 76 and 8 per line;
    // the lone CR stays.
    std::string y76;
    // Three "y" encode to "eXl5", and 19 of these groups fill the 76 characters.
    for (int i = 0; i < 19; ++i) {
        y76 += "eXl5";
    }
    EXPECT_THAT(out, HasSubstr("\r\n\r\n" + y76 + "\r\neQ0Keg13\r\n--=_ostrel_mdn_1_1\r\n"));
    std::size_t count = 0;
    for (auto pos = out.find("\r\n--=_ostrel_mdn_1_1"); pos != std::string::npos;
         pos = out.find("\r\n--=_ostrel_mdn_1_1", pos + 1)) {
        ++count;
    }
    // Two delimiters open the parts and one closes the report; the closing one is counted as well
    // because the search text is a prefix of it.
    EXPECT_EQ(count, 3u);
    // No bare LF anywhere: every line ends with CR LF.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            // Stops the test before out[i - 1] would read in front of the string.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(out[i - 1], '\r') << i;
        }
    }
}

TEST(Mdn, OriginalRecipientForms) {
    // A leading "rfc822;" is recognized and written back without the space behind it, and a bare
    // address gets the prefix added. If no address remains, the whole header is left out rather
    // than written empty.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"rfc822; a@x.org", "Original-Recipient: rfc822;a@x.org\r\n"},
        {"rfc822;", std::nullopt},
        {"rfc822;   ", std::nullopt},
        {"a@x.org", "Original-Recipient: rfc822;a@x.org\r\n"},
        {"RFC822;a@x.org", "Original-Recipient: rfc822;RFC822;a@x.org\r\n"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, line] : cases) {
        MdnMessage m = fixed_message(true);
        m.original_recipient = value;
        const std::string out = build_mdn(m);
        if (line) {
            EXPECT_THAT(out, HasSubstr(*line)) << value.value_or("-");
        } else {
            EXPECT_THAT(out, Not(HasSubstr("Original-Recipient"))) << value.value_or("-");
        }
    }
}

// Removing CR and LF joins the injected text to the value before it. The text itself survives, so
// the searches include the line break: what counts is that it never begins a line.
TEST(Mdn, NoValueStartsAHeaderLine) {
    MdnMessage m = fixed_message(true);
    m.to = "bob@example.com\r\nBcc: evil@x.org";
    m.from.name = "Anna\r\nX-Evil: 1";
    m.date = "Fri\r\nX-Date: 2";
    m.message_id = "id@x\r\nX-Id: 3\xC3\xA4";
    m.original_message_id = "o@x\nX-Orig: 4";
    m.subject = "Hi\r\nX-Subject: 5";
    m.boundary = "b\r\nX-B: 6";
    const std::string out = build_mdn(m);
    for (std::string_view injected : {"\r\nBcc:", "\r\nX-Evil", "\r\nX-Date", "\r\nX-Id",
                                      "\r\nX-Orig", "\r\nX-Subject", "\r\nX-B"}) {
        EXPECT_THAT(out, Not(HasSubstr(injected)));
    }
    EXPECT_THAT(out, HasSubstr("To: <bob@example.comBcc: evil@x.org>\r\n"));
    // The "ä" is gone too, since a message id is reduced to ASCII.
    EXPECT_THAT(out, HasSubstr("Message-ID: <id@xX-Id: 3>\r\n"));
}

TEST(Mdn, GMimeReadsTheReport) {
    MdnMessage m = fixed_message(true);
    m.subject = "Read: " + hundred_ae();
    m.from.name = "J\xC3\xBCrgen \"JJ\" M\xC3\xBCller";
    m.text = "Line one\nZeile zwei: \xC3\xA4\xC3\xB6\xC3\xBC";
    const std::string text = build_mdn(m);
    auto message = parse_with_gmime(text);
    ASSERT_TRUE(message);

    // The subject arrives as the expected encoded words (44 bytes of text in the first, since
    // "Read: " and 19 "ä" fill it), folded between the words.
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    const char* raw =
        g_mime_header_get_raw_value(g_mime_header_list_get_header(headers, "Subject"));
    ASSERT_NE(raw, nullptr);
    const std::string words[] = {
        "=?UTF-8?B?UmVhZDogw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=",
        "=?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=",
        "=?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=",
        "=?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=",
        "=?UTF-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOk?=",
    };
    // The raw value begins with the space after the colon. Later words follow a CR LF and a space,
    // which is header folding, and the header's own CR LF ends the value.
    std::string expected_raw;
    for (const auto& w : words) {
        expected_raw += (expected_raw.empty() ? " " : "\r\n ") + w;
    }
    EXPECT_EQ(std::string(raw), expected_raw + "\r\n");
    // GMime 3.2 joins adjacent "B" words of one charset before decoding and then stops at the
    // first word's padding, so each word is decoded on its own here.
    std::string decoded_subject;
    for (const auto& w : words) {
        // GMime allocates the decoded string, so it is freed after being appended.
        char* d = g_mime_utils_header_decode_text(nullptr, w.c_str());
        decoded_subject += d;
        g_free(d);
    }
    EXPECT_EQ(decoded_subject, m.subject);

    // The list and the address taken from it belong to the message and are not released here.
    InternetAddressList* from = g_mime_message_get_from(message.get());
    ASSERT_EQ(internet_address_list_length(from), 1);
    InternetAddress* sender = internet_address_list_get_address(from, 0);
    // The quotes in the name come back unescaped: with non-ASCII characters present the name
    // travels as an encoded word, where quotes need no backslash.
    EXPECT_STREQ(internet_address_get_name(sender), "J\xC3\xBCrgen \"JJ\" M\xC3\xBCller");
    EXPECT_STREQ(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)),
                 "anna@example.org");

    GMimeObject* top = GMIME_OBJECT(message.get());
    EXPECT_EQ(header(top, "Auto-Submitted"), "auto-replied");
    EXPECT_EQ(header(top, "In-Reply-To"), "<orig.1@example.com>");
    // GMime returns the id without its angle brackets.
    EXPECT_STREQ(g_mime_message_get_message_id(message.get()), "mdn.1@example.org");

    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    // Must stop the test on failure, because the cast to GMimeMultipart and the access to its
    // parts below depend on it.
    ASSERT_TRUE(GMIME_IS_MULTIPART(body));
    GMimeContentType* ct = g_mime_object_get_content_type(body);
    EXPECT_STREQ(g_mime_content_type_get_media_type(ct), "multipart");
    EXPECT_STREQ(g_mime_content_type_get_media_subtype(ct), "report");
    EXPECT_STREQ(g_mime_content_type_get_parameter(ct, "report-type"), "disposition-notification");

    GMimeMultipart* multipart = GMIME_MULTIPART(body);
    ASSERT_EQ(g_mime_multipart_get_count(multipart), 2);

    GMimeObject* human = g_mime_multipart_get_part(multipart, 0);
    ASSERT_TRUE(GMIME_IS_TEXT_PART(human));
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(human)), GMIME_CONTENT_ENCODING_BASE64);
    // The text comes back decoded in a new string that the caller frees. It has CR LF where the
    // input had LF.
    char* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(human));
    EXPECT_EQ(std::string(decoded), "Line one\r\nZeile zwei: \xC3\xA4\xC3\xB6\xC3\xBC");
    g_free(decoded);

    GMimeObject* report = g_mime_multipart_get_part(multipart, 1);
    GMimeContentType* rct = g_mime_object_get_content_type(report);
    EXPECT_STREQ(g_mime_content_type_get_media_type(rct), "message");
    EXPECT_STREQ(g_mime_content_type_get_media_subtype(rct), "disposition-notification");
    ASSERT_TRUE(GMIME_IS_PART(report));
    // The last field keeps its CR LF. The line break directly before a delimiter belongs to the
    // delimiter, so the builder has to write an additional one.
    EXPECT_EQ(part_content(report), "Reporting-UA: velkMail 0.0.0\r\n"
                                    "Original-Recipient: rfc822;anna@example.org\r\n"
                                    "Final-Recipient: rfc822;anna@example.org\r\n"
                                    "Original-Message-ID: <orig.1@example.com>\r\n"
                                    "Disposition: automatic-action/MDN-sent-automatically; "
                                    "displayed\r\n");
}

TEST(Mdn, GMimeReadsTheManualReport) {
    const auto message = parse_with_gmime(build_mdn(fixed_message(false)));
    ASSERT_TRUE(message);
    GMimeObject* top = GMIME_OBJECT(message.get());
    // Asks for the null pointer itself, so that an empty Auto-Submitted header would fail as well.
    EXPECT_EQ(g_mime_object_get_header(top, "Auto-Submitted"), nullptr);
    // This subject is plain ASCII, so GMime's own decoding can be used, unlike with the joined
    // encoded words above.
    EXPECT_STREQ(g_mime_message_get_subject(message.get()), "Read: Hello");
    GMimeObject* body = g_mime_message_get_mime_part(message.get());
    ASSERT_TRUE(GMIME_IS_MULTIPART(body));
    EXPECT_STREQ(
        g_mime_content_type_get_parameter(g_mime_object_get_content_type(body), "report-type"),
        "disposition-notification");
    GMimeMultipart* multipart = GMIME_MULTIPART(body);
    ASSERT_EQ(g_mime_multipart_get_count(multipart), 2);
    char* decoded =
        g_mime_text_part_get_text(GMIME_TEXT_PART(g_mime_multipart_get_part(multipart, 0)));
    EXPECT_EQ(std::string(decoded), "Your message \"Hello\" was displayed.\r\nSecond line");
    g_free(decoded);
    // The leading CR LF makes sure that Disposition starts a line of its own within the report.
    EXPECT_THAT(part_content(g_mime_multipart_get_part(multipart, 1)),
                HasSubstr("\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n"));
}
