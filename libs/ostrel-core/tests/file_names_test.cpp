#include <gtest/gtest.h>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>

using ostrel_core::headers::eml_file_name;
using ostrel_core::headers::sanitize_file_name;
using ostrel_core::headers::subject_eml_name;

TEST(SanitizeFileName, Table) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"C:\\Users\\x\\Desktop\\invoice?.pdf", "invoice_.pdf"},
        {"../../etc/passwd", "passwd"},
        {"folder/", "DEFAULT"},
        {"a<b>c:d|e?f*g.txt", "a_b_c_d_e_f_g.txt"},
        {"say \"hi\".txt", "say _hi_.txt"},
        {"\xE2\x80\x8B\xE2\x80\x8B\xE2\x80\xAE", "DEFAULT"}, // zero-width spaces and RLO
        {"  name . .  ", "name"},
        {"report. . .", "report"},
        {"evil\xE2\x80\xAEgpj.exe", "evilgpj.exe"},
        {"a\tb\x01"
         "c\xC2\x9F"
         "d\xEF\xBB\xBF"
         "e\xE2\x81\xA0"
         "f.txt",
         "abcdef.txt"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt"},
        {"CON.txt", "_CON.txt"},
        {"lpt1", "_lpt1"},
        {"com10.txt", "com10.txt"},
        {"com0", "com0"},
        {"Nul .tar.gz", "_Nul .tar.gz"},
        {"aux", "_aux"},
        {"", "DEFAULT"},
        {"...", "DEFAULT"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sanitize_file_name(in, "DEFAULT"), out) << in;
    }
    EXPECT_EQ(sanitize_file_name("/", ""), "");
    EXPECT_EQ(sanitize_file_name("?", "d"), "_");
    EXPECT_EQ(sanitize_file_name("", "a/b?"), "a/b?"); // the default is not sanitised
}

TEST(SanitizeFileName, Length) {
    using ostrel_core::text::char_count;
    const std::string pdf = std::string(196, 'x') + ".pdf";
    const auto a = sanitize_file_name(pdf, "d");
    EXPECT_EQ(a, std::string(116, 'x') + ".pdf");

    const std::string long_ext = std::string(179, 'x') + "." + std::string(20, 'e');
    EXPECT_EQ(sanitize_file_name(long_ext, "d"), long_ext.substr(0, 120));

    const std::string ext16 = std::string(150, 'x') + "." + std::string(16, 'e');
    EXPECT_EQ(sanitize_file_name(ext16, "d"), std::string(103, 'x') + "." + std::string(16, 'e'));

    std::string umlauts;
    for (int i = 0; i < 130; ++i) {
        umlauts += "\xC3\xA4";
    }
    const auto u = sanitize_file_name(umlauts + ".txt", "d");
    EXPECT_EQ(char_count(u), 120u);
    EXPECT_TRUE(u.ends_with("\xC3\xA4.txt"));

    EXPECT_EQ(sanitize_file_name(std::string(120, 'y'), "d"), std::string(120, 'y'));
    // Not trimmed again after shortening.
    const std::string spaced = std::string(119, 'z') + " " + std::string(10, 'z');
    EXPECT_EQ(sanitize_file_name(spaced, "d"), std::string(119, 'z') + " ");
}

TEST(EmlFileName, Table) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Re: Q3 / Q4   figures?", "Re_ Q3 _ Q4 figures_.eml"},
        {"", "Message.eml"},
        {"???", "Message.eml"},
        {"  \t ", "Message.eml"},
        {"mail.eml", "mail.eml"},
        {"MAIL.EML", "MAIL.eml"},
        {"MAIL.Eml", "MAIL.Eml.eml"},
        {"con", "_con.eml"},
        {"a\\b/c", "a_b_c.eml"},
        {"Hello\nWorld", "Hello World.eml"},
    };
    for (const auto& [subject, out] : cases) {
        EXPECT_EQ(eml_file_name(subject, "Message"), out) << subject;
        // Without a fallback a subject that leaves no name gives none.
        EXPECT_EQ(subject_eml_name(subject), out == "Message.eml" ? "" : out) << subject;
    }
    EXPECT_EQ(eml_file_name("", ""), "message.eml");
    EXPECT_EQ(eml_file_name("???", "Nach?richt"), "Nach_richt.eml");

    const auto longest = eml_file_name(std::string(300, 's'), "Message");
    EXPECT_EQ(longest, std::string(116, 's') + ".eml");
}

TEST(SanitizeFileName, AtMost255BytesCutOnACharacterBoundaryWithTheExtension) {
    using ostrel_core::text::is_valid_utf8;
    std::string cjk; // 3 bytes each: 120 characters are 360 bytes
    for (int i = 0; i < 130; ++i)
        cjk += "\xE6\x96\x87";
    const auto with_ext = sanitize_file_name(cjk + ".pdf", "d");
    EXPECT_LE(with_ext.size(), 255u);
    EXPECT_TRUE(is_valid_utf8(with_ext));
    EXPECT_TRUE(with_ext.ends_with("\xE6\x96\x87.pdf"));
    EXPECT_EQ(with_ext.size(), 83 * 3 + 4u) << "as many whole characters as fit";

    std::string emoji; // 4 bytes each, no extension
    for (int i = 0; i < 100; ++i)
        emoji += "\xF0\x9F\x98\x80";
    const auto plain = sanitize_file_name(emoji, "d");
    EXPECT_EQ(plain.size(), 63 * 4u);
    EXPECT_TRUE(is_valid_utf8(plain));

    std::string two_byte; // 120 characters of 2 bytes are 240 bytes: within both caps
    for (int i = 0; i < 116; ++i)
        two_byte += "\xC3\xA4";
    EXPECT_EQ(sanitize_file_name(two_byte + ".txt", "d"), two_byte + ".txt");
}

TEST(SanitizeFileName, DropsTheArabicLetterMark) {
    EXPECT_EQ(sanitize_file_name("invoice\xD8\x9Cgpj.exe", "d"), "invoicegpj.exe");
    EXPECT_EQ(sanitize_file_name("\xD8\x9C", "d"), "d");
}
