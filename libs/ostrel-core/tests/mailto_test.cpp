#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/mailto.hpp>
#include <string>

using namespace ostrel_core::mailto;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

ComposeRequest link(std::string_view s) {
    auto r = parse_mailto(s);
    EXPECT_TRUE(r.has_value()) << s;
    return r.value_or(ComposeRequest{});
}

ComposeRequest text(std::string_view s) {
    auto r = parse_compose_request(s);
    EXPECT_TRUE(r.has_value()) << s;
    return r.value_or(ComposeRequest{});
}

std::string header() {
    return std::string(compose_header);
}

} // namespace

// ---- percent decoding and value cleaning ----

TEST(PercentDecode, DecodesBothCasesAndKeepsStrayPercent) {
    EXPECT_EQ(percent_decode("%41%6a%6A"), "Ajj");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
    EXPECT_EQ(percent_decode("a+b"), "a+b");
    EXPECT_EQ(percent_decode("caf%C3%A9"), "caf\xC3\xA9");
    EXPECT_EQ(percent_decode("%FFx"), "\xEF\xBF\xBDx");
}

TEST(CleanLine, SpacesControlsBidiAndTrim) {
    EXPECT_EQ(clean_line("  a\tb\nc\rd  "), "a b c d");
    EXPECT_EQ(clean_line("a\x01"
                         "b\x7F"
                         "c"),
              "abc");
    EXPECT_EQ(clean_line("a\xC2\x85"
                         "b"),
              "ab"); // U+0085 is removed
    EXPECT_EQ(clean_line("x\xE2\x80\xAEy\xE2\x81\xA6z"), "xyz");
    EXPECT_EQ(clean_line("\xE3\x80\x80"
                         "a\xC2\xA0"),
              "a"); // ideographic and no-break space
}

TEST(NormalizeBody, LineEndsControlsAndLimit) {
    EXPECT_EQ(normalize_body("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(normalize_body("a\tb\x01\x1B"
                             "c"),
              "a\tbc");
    EXPECT_EQ(normalize_body("x\xE2\x80\xAEy"), "x\xE2\x80\xAEy"); // bidi controls stay
    std::string big;
    for (int i = 0; i < 50'000; ++i) {
        big += "\xC3\xA4";
    }
    const std::string out = normalize_body(big);
    EXPECT_EQ(out.size(), 2u * max_body_chars);
}

TEST(TruncateChars, NeverSplitsACharacter) {
    EXPECT_EQ(truncate_chars("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(truncate_chars("ab", 5), "ab");
}

TEST(MessageId, Normalisation) {
    EXPECT_EQ(normalize_message_id("abc@host"), "<abc@host>");
    EXPECT_EQ(normalize_message_id(" <abc@host> "), "<abc@host>");
    EXPECT_EQ(normalize_message_id("<abc>"), std::nullopt);
    EXPECT_EQ(normalize_message_id("<abc@host"), std::nullopt);
    EXPECT_EQ(normalize_message_id("a b@host"), std::nullopt);
    EXPECT_EQ(normalize_message_id("a<b@host"), std::nullopt);
    EXPECT_EQ(normalize_message_id(""), std::nullopt);
    EXPECT_EQ(normalize_message_id("<>"), std::nullopt);
    EXPECT_EQ(normalize_message_id(std::string(997, 'a') + "@"),
              "<" + std::string(997, 'a') + "@>");
    EXPECT_EQ(normalize_message_id(std::string(998, 'a') + "@"), std::nullopt);
}

// ---- recipients ----

TEST(Recipients, SplitRespectsQuotesAndAngles) {
    EXPECT_THAT(split_recipients("a@x, b@y;c@z"), ElementsAre("a@x", " b@y", "c@z"));
    EXPECT_THAT(split_recipients("\"Doe, John\" <j@x>"), ElementsAre("\"Doe, John\" <j@x>"));
    EXPECT_THAT(split_recipients("A <a,b@x>"), ElementsAre("A <a,b@x>"));
    EXPECT_THAT(split_recipients(""), ElementsAre(""));
}

TEST(Recipients, FormsOfEntries) {
    std::vector<std::string> list;
    push_recipients(list, "\"Doe, John\" <j@x>, Jane <jane@x>, plain@x");
    EXPECT_THAT(list, ElementsAre("\"Doe, John\" <j@x>", "Jane <jane@x>", "plain@x"));
}

TEST(Recipients, UnquotedCommaNameIsJoined) {
    std::vector<std::string> list;
    push_recipients(list, "Doe, John <j@x>");
    EXPECT_THAT(list, ElementsAre("\"Doe, John\" <j@x>"));
    list.clear();
    push_recipients(list, "a@x, nobody");
    EXPECT_THAT(list, ElementsAre("a@x"));
}

TEST(Recipients, LongRunsOfNamesWithoutAddress) {
    // Joined pieces up to the entry limit still make an entry; a longer run only drops the
    // entry it joins, however many pieces it has.
    std::vector<std::string> list;
    const std::string name(150, 'n');
    push_recipients(list, name + "," + name + " <j@x.de>");
    EXPECT_THAT(list, ElementsAre("\"" + name + ", " + name + "\" <j@x.de>"));
    list.clear();
    push_recipients(list, name + "," + name + "," + name + " <j@x.de>, ok@x.de");
    EXPECT_THAT(list, ElementsAre("ok@x.de"));
    std::string many;
    for (int i = 0; i < 300000; ++i) {
        many += "a,";
    }
    list.clear();
    push_recipients(list, many + "Name <dropped@x.de>, kept@x.de");
    EXPECT_THAT(list, ElementsAre("kept@x.de"));
    list.clear();
    push_recipients(list, std::string(2000, 'n') + ",a,b,c <dropped@x.de>, , d,e <j@x.de>");
    EXPECT_THAT(list, ElementsAre("\"d, e\" <j@x.de>"));
}

TEST(Recipients, InvalidAddressesAreDropped) {
    std::vector<std::string> list;
    push_recipients(list, "a@b@c, @b, b@, x y@z, Name <a b@c>, ok@x");
    EXPECT_THAT(list, ElementsAre("ok@x"));
    EXPECT_EQ(parse_recipient("a@b@c"), std::nullopt);
    EXPECT_EQ(parse_recipient("@b"), std::nullopt);
    EXPECT_EQ(parse_recipient("x y@z"), std::nullopt);
    EXPECT_EQ(parse_recipient("\"q\"@z"), std::nullopt);
    EXPECT_EQ(parse_recipient(std::string(311, 'a') + "@example.c"), std::nullopt);
    EXPECT_EQ(parse_recipient(std::string(310, 'a') + "@example."),
              std::string(310, 'a') + "@example.");
}

TEST(Recipients, NameQuotesAreRemoved) {
    EXPECT_EQ(parse_recipient("\"\"Jane\"\" <j@x>"), "Jane <j@x>");
    EXPECT_EQ(parse_recipient("Ja\"ne <j@x>"), "Jane <j@x>");
    EXPECT_EQ(parse_recipient("\"\" <j@x>"), "j@x");
    EXPECT_EQ(parse_recipient("Jane < j@x >"), "Jane <j@x>");
    EXPECT_EQ(parse_recipient("A; B <j@x>"), "\"A; B\" <j@x>");
}

TEST(Recipients, DuplicatesIgnoringAsciiCase) {
    std::vector<std::string> list;
    push_recipients(list, "a@x, A@X, Jane <j@x>, JANE <J@X>");
    EXPECT_THAT(list, ElementsAre("a@x", "Jane <j@x>"));
}

TEST(Recipients, AtMostOneHundred) {
    std::string line;
    for (int i = 0; i < 120; ++i) {
        line += "user" + std::to_string(i) + "@example.org,";
    }
    std::vector<std::string> list;
    push_recipients(list, line);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front(), "user0@example.org");
    EXPECT_EQ(list.back(), "user99@example.org");
    push_recipients(list, "late@example.org");
    EXPECT_EQ(list.size(), 100u);
}

// ---- the compose-request text ----

TEST(ComposeText, FirstLine) {
    EXPECT_EQ(parse_compose_request(""), std::nullopt);
    EXPECT_TRUE(parse_compose_request("ostrel-compose 1"));
    EXPECT_TRUE(parse_compose_request("ostrel-compose 1   \nto\ta@x"));
    EXPECT_TRUE(parse_compose_request("ostrel-compose 1\r\nto\ta@x"));
    EXPECT_EQ(parse_compose_request(" ostrel-compose 1\nto\ta@x"), std::nullopt);
    EXPECT_EQ(parse_compose_request("ostrel-compose 2\nto\ta@x"), std::nullopt);
    EXPECT_EQ(parse_compose_request("ostrel-compose 1.0"), std::nullopt);
}

TEST(ComposeText, EmptyRequestWritesHeaderOnly) {
    EXPECT_EQ(ComposeRequest{}.to_text(), "ostrel-compose 1");
    EXPECT_EQ(text("ostrel-compose 1"), ComposeRequest{});
}

TEST(ComposeText, WriterOrderAndEscapes) {
    ComposeRequest r;
    r.to = {"a@x", "B <b@x>"};
    r.cc = {"c@x"};
    r.bcc = {"d@x"};
    r.subject = "Hi 100%";
    r.body = "l1\n\tl2\r";
    r.in_reply_to = "<id@x>";
    r.attach = {"/tmp/a b"};
    r.offer = {"/tmp/o"};
    r.skipped = {"big.iso"};
    EXPECT_EQ(r.to_text(), "ostrel-compose 1\n"
                           "to\ta@x\n"
                           "to\tB <b@x>\n"
                           "cc\tc@x\n"
                           "bcc\td@x\n"
                           "subject\tHi 100%25\n"
                           "body\tl1%0A%09l2%0D\n"
                           "in-reply-to\t<id@x>\n"
                           "attach\t/tmp/a b\n"
                           "offer\t/tmp/o\n"
                           "skipped\tbig.iso");
}

TEST(ComposeText, EscapesRoundTrip) {
    const std::string raw = "a\tb\nc\rd%e%41";
    ComposeRequest r;
    r.skipped = {raw};
    const std::string t = r.to_text();
    EXPECT_EQ(t, "ostrel-compose 1\nskipped\ta%09b%0Ac%0Dd%25e%2541");
    // The escaped value decodes to the original value, every escaped character included.
    EXPECT_EQ(percent_decode(t.substr(t.find('\t') + 1)), raw);

    ComposeRequest b;
    b.body = "tab\there\nnext 100% %41";
    EXPECT_EQ(text(b.to_text()), b);
}

TEST(ComposeText, FullRoundTrip) {
    ComposeRequest r;
    r.to = {"\"Doe, John\" <j@x>", "Jane <jane@x>", "plain@x"};
    r.cc = {"J\xC3\xBCrgen <j@b.de>"};
    r.subject = "Gr\xC3\xBC\xC3\x9F"
                "e 50%";
    r.body = "Hallo\n\n\tEinr\xC3\xBC"
             "ckung %0A bleibt";
    r.in_reply_to = "<abc@host>";
    r.attach = {"/tmp/x.pdf", "/tmp/y z.txt"};
    r.offer = {"/home/u/o.txt"};
    r.skipped = {"gone.bin", ""};
    EXPECT_EQ(text(r.to_text()), r);
}

TEST(ComposeText, InvalidUtf8PathComesBackWithReplacement) {
    ComposeRequest r;
    r.attach = {std::filesystem::path(std::string("/tmp/\xFF.txt"))};
    const auto back = text(r.to_text());
    ASSERT_EQ(back.attach.size(), 1u);
    EXPECT_EQ(back.attach[0].native(), "/tmp/\xEF\xBF\xBD.txt");
}

TEST(ComposeText, OffersBeyondTwentyAreLostAttachKeepsAll) {
    std::string t = header();
    for (int i = 0; i < 25; ++i) {
        t += "\noffer\t/tmp/o" + std::to_string(i);
        t += "\nattach\t/tmp/a" + std::to_string(i);
    }
    const auto r = text(t);
    ASSERT_EQ(r.offer.size(), 20u);
    EXPECT_EQ(r.offer.back(), "/tmp/o19");
    EXPECT_EQ(r.attach.size(), 25u);

    ComposeRequest w;
    for (int i = 0; i < 25; ++i) {
        w.offer.emplace_back("/tmp/o" + std::to_string(i));
    }
    const auto back = text(w.to_text());
    EXPECT_EQ(back.offer.size(), 20u);
}

TEST(ComposeText, PercentInForeignTextIsDecoded) {
    EXPECT_EQ(text(header() + "\nsubject\t%41").subject, "A");
}

TEST(ComposeText, KeysAreExactAndNeedATab) {
    const auto r = text(header() + "\nSubject\tHello\nsubject\nto a@x\nfoo\tbar");
    EXPECT_EQ(r, ComposeRequest{});
}

TEST(ComposeText, LaterValuesReplace) {
    auto r = text(header() + "\nsubject\tone\nsubject\ttwo\nbody\tb1\nbody\tb2");
    EXPECT_EQ(r.subject, "two");
    EXPECT_EQ(r.body, "b2");
    r = text(header() + "\nin-reply-to\t<a@b>\nin-reply-to\tnonsense");
    EXPECT_EQ(r.in_reply_to, std::nullopt);
    r = text(header() + "\nin-reply-to\tnonsense\nin-reply-to\ta@b");
    EXPECT_EQ(r.in_reply_to, "<a@b>");
}

TEST(ComposeText, SubjectIsCleanedAndCut) {
    std::string long_subject(1200, 'x');
    auto r = text(header() + "\nsubject\t" + long_subject);
    EXPECT_EQ(r.subject.size(), 998u);
    r = text(header() + "\nsubject\t  a%0Ab%09c  ");
    EXPECT_EQ(r.subject, "a b c");
}

TEST(ComposeText, SkippedKeepsEmptyAttachDropsEmpty) {
    const auto r = text(header() + "\nskipped\t\nattach\t\noffer\t  \nattach\t /tmp/a ");
    EXPECT_THAT(r.skipped, ElementsAre(""));
    EXPECT_THAT(r.attach, ElementsAre("/tmp/a"));
    EXPECT_THAT(r.offer, IsEmpty());
}

TEST(ComposeText, CrLfLinesAndRecipientLimit) {
    std::string line = "to\t";
    for (int i = 0; i < 120; ++i) {
        line += "u" + std::to_string(i) + "@x;";
    }
    const auto r = text(header() + "\r\n" + line + "\r\nsubject\ts\r\n");
    EXPECT_EQ(r.to.size(), 100u);
    EXPECT_EQ(r.subject, "s");
}

// ---- mailto links ----

TEST(IsMailto, SchemeCheck) {
    EXPECT_TRUE(is_mailto("mailto:"));
    EXPECT_TRUE(is_mailto("MailTo:a@x"));
    EXPECT_FALSE(is_mailto(" mailto:a@x"));
    EXPECT_FALSE(is_mailto("mailto"));
    EXPECT_FALSE(is_mailto("tel:123"));
}

TEST(Mailto, Errors) {
    EXPECT_EQ(parse_mailto("tel:123").error(), MailtoError::NotMailto);
    EXPECT_EQ(parse_mailto("mail:a@x").error(), MailtoError::NotMailto);
    EXPECT_EQ(parse_mailto("mailto:" + std::string(70'000 - 7, 'a')).error(), MailtoError::TooLong);
    EXPECT_TRUE(parse_mailto("mailto:" + std::string(65'536 - 7, 'a')).has_value());
    EXPECT_EQ(parse_mailto("   mailto:a@x  ").value().to, std::vector<std::string>{"a@x"});
    EXPECT_EQ(link("mailto:"), ComposeRequest{});
}

TEST(Mailto, EdgeCases) {
    auto r = link("mailto:a@x,b@y?cc=c@z");
    EXPECT_THAT(r.to, ElementsAre("a@x", "b@y"));
    EXPECT_THAT(r.cc, ElementsAre("c@z"));
    EXPECT_THAT(link("MAILTO:a@x").to, ElementsAre("a@x"));
    EXPECT_THAT(link("mailto:?to=a@x&to=A@X").to, ElementsAre("a@x"));
    EXPECT_EQ(link("mailto:x@y?body=line1%0D%0Aline2").body, "line1\nline2");
    EXPECT_EQ(link("mailto:x@y?subject=a%0Ab").subject, "a b");
    r = link("mailto:x@y?attachment=%2Ftmp%2Fa");
    EXPECT_THAT(r.offer, ElementsAre("/tmp/a"));
    EXPECT_THAT(r.attach, IsEmpty());
    EXPECT_EQ(link("mailto:x@y?subject=a&subject=b").subject, "a");
}

TEST(Mailto, QueryDetails) {
    auto r = link("mailto:x@y?SUBJECT=s&%42ody=b&&In-Reply-To=m@x&bcc=z@z&novalue#frag?subject=no");
    EXPECT_EQ(r.subject, "s");
    EXPECT_EQ(r.body, "b");
    EXPECT_EQ(r.in_reply_to, "<m@x>");
    EXPECT_THAT(r.bcc, ElementsAre("z@z"));
    r = link("mailto:a@x#?cc=c@x");
    EXPECT_THAT(r.cc, IsEmpty());
    r = link("mailto:b@x?to=a@x");
    EXPECT_THAT(r.to, ElementsAre("b@x", "a@x"));
    r = link("mailto:?in-reply-to=bad&in-reply-to=good@x");
    EXPECT_EQ(r.in_reply_to, std::nullopt);
    r = link("mailto:?subject=a+b");
    EXPECT_EQ(r.subject, "a+b");
}

TEST(Mailto, OfferedFilesAtMostTwenty) {
    std::string l = "mailto:a@x?";
    for (int i = 0; i < 25; ++i) {
        l += (i % 3 == 0 ? "attach=" : i % 3 == 1 ? "attachment=" : "attachments=");
        l += "/f" + std::to_string(i) + "&";
    }
    const auto r = link(l);
    ASSERT_EQ(r.offer.size(), 20u);
    EXPECT_EQ(r.offer.front(), "/f0");
    EXPECT_EQ(r.offer.back(), "/f19");
    EXPECT_THAT(r.attach, IsEmpty());
    EXPECT_THAT(r.skipped, IsEmpty());
}

TEST(Mailto, BodyAndSubjectLimits) {
    std::string big;
    for (int i = 0; i < 1000; ++i) {
        big += "%C3%A4";
    }
    const auto r = link("mailto:a@x?subject=" + big);
    EXPECT_EQ(r.subject.size(), 2u * 998u);
    std::string body(60'000, 'b');
    EXPECT_EQ(link("mailto:a@x?body=" + body).body.size(), max_body_chars);
}

// The examples of RFC 6068, section 6.
TEST(MailtoRfc6068, BasicExamples) {
    EXPECT_THAT(link("mailto:chris@example.com").to, ElementsAre("chris@example.com"));

    auto r = link("mailto:infobot@example.com?subject=current-issue");
    EXPECT_THAT(r.to, ElementsAre("infobot@example.com"));
    EXPECT_EQ(r.subject, "current-issue");

    EXPECT_EQ(link("mailto:infobot@example.com?body=send%20current-issue").body,
              "send current-issue");
    EXPECT_EQ(link("mailto:infobot@example.com?body=send%20current-issue%0D%0Asend%20index").body,
              "send current-issue\nsend index");

    r = link("mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E");
    EXPECT_THAT(r.to, ElementsAre("list@example.org"));
    EXPECT_EQ(r.in_reply_to, "<3469A91.D10AF4C@example.com>");

    r = link("mailto:majordomo@example.com?body=subscribe%20bamboo-l");
    EXPECT_EQ(r.body, "subscribe bamboo-l");

    r = link("mailto:joe@example.com?cc=bob@example.com&body=hello");
    EXPECT_THAT(r.to, ElementsAre("joe@example.com"));
    EXPECT_THAT(r.cc, ElementsAre("bob@example.com"));
    EXPECT_EQ(r.body, "hello");

    r = link("mailto:?to=joe@example.com&cc=bob@example.com&body=hello");
    EXPECT_THAT(r.to, ElementsAre("joe@example.com"));
    EXPECT_THAT(r.cc, ElementsAre("bob@example.com"));
    EXPECT_EQ(r.body, "hello");
}

TEST(MailtoRfc6068, SeveralRecipients) {
    EXPECT_THAT(link("mailto:?to=addr1@an.example,addr2@an.example").to,
                ElementsAre("addr1@an.example", "addr2@an.example"));
    EXPECT_THAT(link("mailto:addr1@an.example?to=addr2@an.example").to,
                ElementsAre("addr1@an.example", "addr2@an.example"));
    EXPECT_THAT(link("mailto:addr1@an.example,addr2@an.example").to,
                ElementsAre("addr1@an.example", "addr2@an.example"));
}

TEST(MailtoRfc6068, EscapedCharactersInAddresses) {
    EXPECT_THAT(link("mailto:gorby%25kremvax@example.com").to,
                ElementsAre("gorby%kremvax@example.com"));
    auto r = link("mailto:unlikely%3Faddress@example.com?blat=foop");
    EXPECT_THAT(r.to, ElementsAre("unlikely?address@example.com"));
    EXPECT_EQ(r.subject, "");
    EXPECT_EQ(r.body, "");
    EXPECT_THAT(link("mailto:Mike%26family@example.org").to,
                ElementsAre("Mike&family@example.org"));
    EXPECT_THAT(link("mailto:bill+ietf@example.org").to, ElementsAre("bill+ietf@example.org"));
}

TEST(MailtoRfc6068, QuotedLocalPartsAreRejected) {
    // RFC 6068 section 6.2 allows quoted local parts; the reader refuses addresses with a
    // double quote (or a second "@"), so these links give no recipient at all.
    EXPECT_THAT(link("mailto:%22not%40me%22@example.org").to, IsEmpty());
    EXPECT_THAT(link("mailto:%22oh%5C%5Cno%22@example.org").to, IsEmpty());
    EXPECT_THAT(link("mailto:%22%5C%5C%5C%22it's%5C%20ugly%5C%5C%5C%22%22@example.org").to,
                IsEmpty());
}

TEST(MailtoRfc6068, InternationalText) {
    EXPECT_EQ(link("mailto:user@example.org?subject=caf%C3%A9").subject, "caf\xC3\xA9");
    // Encoded words are not decoded; they stay as written.
    EXPECT_EQ(link("mailto:user@example.org?subject=%3D%3Futf-8%3FQ%3Fcaf%3DC3%3DA9%3F%3D").subject,
              "=?utf-8?Q?caf=C3=A9?=");
    EXPECT_EQ(link("mailto:user@example.org?subject=%3D%3Fiso-8859-1%3FQ%3Fcaf%3DE9%3F%3D").subject,
              "=?iso-8859-1?Q?caf=E9?=");
    auto r = link("mailto:user@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO");
    EXPECT_THAT(r.to, ElementsAre("user@\xE7\xB4\x8D\xE8\xB1\x86.example.org"));
    EXPECT_EQ(r.subject, "Test");
    EXPECT_EQ(r.body, "NATTO");
}

TEST(MailtoRfc6068, HtmlAmpersandIsNotUnescaped) {
    // In HTML the link is written with "&amp;"; the link itself must use "&". Given "&amp;",
    // the parameter name is "amp;body" and is ignored.
    auto r = link("mailto:joe@an.example?cc=bob@an.example&amp;body=hello");
    EXPECT_THAT(r.cc, ElementsAre("bob@an.example"));
    EXPECT_EQ(r.body, "");
    r = link("mailto:joe@an.example?cc=bob@an.example&body=hello");
    EXPECT_EQ(r.body, "hello");
}
