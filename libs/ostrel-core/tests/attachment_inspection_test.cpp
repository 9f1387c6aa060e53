#include "attachment_fixtures.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <string>
#include <vector>

namespace ap = ostrel_core::attachment_policy;
using ap::ContentKind;
using ap::ExtensionMatch;
using ap::Sniff;
using ap::ZipContainer;
using fixtures::Bytes;

namespace ostrel_core::attachment_policy {
void PrintTo(const Sniff& s, std::ostream* os) {
    *os << "{kind=" << static_cast<int>(s.kind) << " container=" << static_cast<int>(s.container)
        << " active=" << s.active << " macros=" << s.macros << " encrypted=" << s.encrypted << "}";
}
} // namespace ostrel_core::attachment_policy

namespace {

Sniff sniff(const Bytes& b) {
    return ap::sniff_content(b);
}
Sniff sniff(std::string_view s) {
    return ap::sniff_content(ap::as_bytes(s));
}

// A literal with embedded NUL bytes, without the terminating one.
template <std::size_t N> std::string bin(const char (&s)[N]) {
    return std::string(s, N - 1);
}

Sniff zip_sniff(ZipContainer c, bool active) {
    return Sniff::zip({c, active});
}

} // namespace

TEST(NormalizeExtension, Table) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"*.PDF", "pdf"},
        {".pdf", "pdf"},
        {"pdf", "pdf"},
        {" **..Pdf\t", "pdf"},
        {"a_b-9", "a_b-9"},
        {std::string(32, 'x'), std::string(32, 'x')},
        {"*", std::nullopt},
        {"", std::nullopt},
        {std::string(33, 'x'), std::nullopt},
        {"p df", std::nullopt},
        {"pd\u00E4", std::nullopt},
        {"tar.gz", std::nullopt},
        {"*.", std::nullopt},
        {".*pdf", std::nullopt},
    };
    for (const auto& [in, out] : table) {
        EXPECT_EQ(ap::normalize_extension(in), out) << in;
    }
}

TEST(FileExtension, Table) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"report.PDF", "pdf"},
        {"C:\\Users\\anna\\Rechnung.xlsx", "xlsx"},
        {"mixed/dir\\file.Doc", "doc"},
        {"report.pdf.", "pdf"},
        {"report.pdf . ", "pdf"},
        {"report.pdf\u3000", "pdf"},
        {"archive.tar.gz", "gz"},
        {".bashrc", "bashrc"},
        {"Rechnung.\u202Epdf", "pdf"},
        {"photo.jp\u200Bg\uFEFF", "jpg"},
        {"dir.d/", std::nullopt},
        {"dir.d/noext", std::nullopt},
        {"   .pdf", std::nullopt},
        {"noext", std::nullopt},
        {"", std::nullopt},
        {"x.p df", std::nullopt},
        {"x.\u00E4", std::nullopt},
    };
    for (const auto& [in, out] : table) {
        EXPECT_EQ(ap::file_extension(in), out) << in;
    }
}

// The name written for opening is the name judged: anything the extension reading looks past
// refuses the name instead of reaching the desktop.
TEST(OpenFileName, Table) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"report.pdf", "report.pdf"},
        {"Report.PDF", "Report.pdf"},
        {"dir\\sub/notes.txt", "notes.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"notes.txt\u3000.\u3000.", std::nullopt},
        {"notes.txt\u3000.\u3000", std::nullopt},
        {"report.pdf.", std::nullopt},
        {"report.pdf ", std::nullopt},
        {"Rechnung.\u202Epdf", std::nullopt},
        {"photo.jp\u200Bg", std::nullopt},
        {".pdf", std::nullopt},
        {"noext", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : table) {
        EXPECT_EQ(ap::open_file_name(in), out) << in;
    }
}

TEST(SniffContent, Signatures) {
    const std::string pdf_at_1019 = std::string(1019, 'x') + "%PDF-1.7";
    const std::string pdf_at_1020 = std::string(1020, 'x') + "%PDF-1.7";
    const std::vector<std::pair<std::string, Sniff>> table = {
        {"", Sniff::of(ContentKind::Empty)},
        {std::string(1, '\0'), Sniff::of(ContentKind::Binary)},
        {"a", Sniff::of(ContentKind::Text)},
        {"MZ", Sniff::of(ContentKind::Executable)},
        {"#!/bin/sh\n", Sniff::of(ContentKind::Executable)},
        {"\x7F"
         "ELF\x02\x01",
         Sniff::of(ContentKind::Executable)},
        {"\xFE\xED\xFA\xCE", Sniff::of(ContentKind::Executable)},
        {"\xFE\xED\xFA\xCF", Sniff::of(ContentKind::Executable)},
        {"\xCE\xFA\xED\xFE", Sniff::of(ContentKind::Executable)},
        {"\xCF\xFA\xED\xFE", Sniff::of(ContentKind::Executable)},
        {"\xCA\xFE\xBA\xBE", Sniff::of(ContentKind::Executable)},
        {"\x89PNG\r\n\x1A\n....", Sniff::of(ContentKind::Png)},
        {"\x89PNG\r\n\x1A", Sniff::of(ContentKind::Binary)}, // 7 bytes: no PNG, 1 control of 7
        {"\xFF\xD8\xFF\xE0", Sniff::of(ContentKind::Jpeg)},
        {"GIF89a", Sniff::of(ContentKind::Gif)},
        {"GIF87a..", Sniff::of(ContentKind::Gif)},
        {bin("RIFF\x10\0\0\0WEBPVP8 "), Sniff::of(ContentKind::Webp)},
        {bin("II*\0"), Sniff::of(ContentKind::Tiff)},
        {bin("MM\0*"), Sniff::of(ContentKind::Tiff)},
        {"{\\rtf1\\ansi", Sniff::of(ContentKind::Rtf)},
        {bin("PK\x05\x06") + std::string(18, '\0'), zip_sniff(ZipContainer::Plain, false)},
        {"%PDF-", Sniff::of(ContentKind::Pdf)},
        {pdf_at_1019, Sniff::of(ContentKind::Pdf)},
        {pdf_at_1020, Sniff::of(ContentKind::Text)},
        {"BM" + std::string(12, 'x'), Sniff::of(ContentKind::Bmp)},
        {"BM" + std::string(11, 'x'), Sniff::of(ContentKind::Text)},
        {"  \r\n<!DOCTYPE HTML><html>", Sniff::of(ContentKind::Html)},
        {"<?xml version=\"1.0\"?><a/>", Sniff::of(ContentKind::Text)},
        {"<svg", Sniff::of(ContentKind::Html)},
        {"<html", Sniff::of(ContentKind::Html)},
        {"<htm", Sniff::of(ContentKind::Text)},
        {"\xEF\xBB\xBF<HTA:APPLICATION>", Sniff::of(ContentKind::Html)},
        {"<Script>alert(1)</script>", Sniff::of(ContentKind::Html)},
        {"<iframe src=x>", Sniff::of(ContentKind::Html)},
        {"<meta http-equiv>", Sniff::of(ContentKind::Html)},
        {"Hallo Welt\n", Sniff::of(ContentKind::Text)},
    };
    for (const auto& [in, out] : table) {
        EXPECT_EQ(sniff(in), out) << in.substr(0, 40);
    }
    EXPECT_EQ(sniff(fixtures::program()), Sniff::of(ContentKind::Executable));
    EXPECT_EQ(sniff(fixtures::cfb({})), Sniff::compound(false, false));
}

TEST(ClassifyText, Utf16AndControlBytes) {
    // UTF-16LE text with a byte-order mark is text although it has NUL bytes.
    EXPECT_EQ(ap::classify_text(ap::as_bytes(bin("\xFF\xFEH\0i\0!\0"))), ContentKind::Text);
    EXPECT_EQ(ap::classify_text(ap::as_bytes(bin("\xFF\xFE \0<\0h\0t\0m\0l\0>\0"))),
              ContentKind::Html);
    EXPECT_EQ(ap::classify_text(ap::as_bytes(bin("\xFE\xFF\0<\0s\0v\0g"))), ContentKind::Html);
    EXPECT_EQ(ap::classify_text(ap::as_bytes(bin("\xFF\xFE<"))), ContentKind::Text);
    // An unpaired surrogate and an odd last byte do no harm.
    EXPECT_EQ(ap::classify_text(ap::as_bytes(bin("\xFF\xFE\x00\xD8<\0"))), ContentKind::Text);
    // 1 % control bytes is text, 2 % is binary.
    std::string one(100, 'a');
    one[10] = '\x01';
    EXPECT_EQ(ap::classify_text(ap::as_bytes(one)), ContentKind::Text);
    std::string two = one;
    two[20] = '\x1F';
    EXPECT_EQ(ap::classify_text(ap::as_bytes(two)), ContentKind::Binary);
    // TAB, LF, FF, CR and ESC do not count.
    EXPECT_EQ(ap::classify_text(ap::as_bytes("\t\n\f\r\x1B text")), ContentKind::Text);
    // Invalid UTF-8 is still text.
    EXPECT_EQ(ap::classify_text(ap::as_bytes("\xC3\x28 abc \xFF")), ContentKind::Text);
}

TEST(ZipEntryNames, LocalAndCentralHeadersInOrder) {
    const Bytes z = fixtures::zip({{"A.txt", "hello"}, {"Dir/B.XML", "<b/>"}});
    EXPECT_EQ(ap::zip_entry_names(z),
              (std::vector<std::string>{"a.txt", "dir/b.xml", "a.txt", "dir/b.xml"}));
    EXPECT_TRUE(ap::zip_entry_names(ap::as_bytes("PK\x03")).empty());
}

TEST(ZipEntryNames, BoundedOnCraftedArchives) {
    // 25,000 local headers with one-letter names: the scan stops at 20,000 names.
    Bytes many;
    for (int i = 0; i < 25000; ++i) {
        fixtures::put32(many, 0x04034B50);
        many.resize(many.size() + 22, 0);
        fixtures::put16(many, 1);
        fixtures::put16(many, 0);
        many.push_back('a');
    }
    EXPECT_EQ(ap::zip_entry_names(many).size(), 20000u);

    // Names of 1,024 bytes: the scan stops once they add up to 1 MiB.
    Bytes big;
    for (int i = 0; i < 1100; ++i) {
        fixtures::put32(big, 0x04034B50);
        big.resize(big.size() + 22, 0);
        fixtures::put16(big, 1024);
        fixtures::put16(big, 0);
        big.resize(big.size() + 1024, 'n');
    }
    EXPECT_EQ(ap::zip_entry_names(big).size(), 1024u);

    // 200,000 bare signatures before a real header: the header is never reached.
    Bytes sigs;
    for (int i = 0; i < 200000; ++i) {
        sigs.push_back('P');
        sigs.push_back('K');
    }
    const Bytes tail = fixtures::zip({{"late.txt", "x"}});
    sigs.insert(sigs.end(), tail.begin(), tail.end());
    EXPECT_TRUE(ap::zip_entry_names(sigs).empty());
}

TEST(InspectZip, OfficeOpenXmlAndOpenDocumentPackages) {
    using fixtures::Entry;
    const std::vector<std::pair<Bytes, ap::ZipInspection>> table = {
        {fixtures::docx(false), {ZipContainer::OfficeOpenXml, false}},
        {fixtures::docx(true), {ZipContainer::OfficeOpenXml, true}},
        {fixtures::zip({{"[CONTENT_TYPES].XML", "x"}, {"WORD/VBAPROJECT.BIN", "x"}}),
         {ZipContainer::OfficeOpenXml, true}},
        {fixtures::zip({{"[Content_Types].xml", "x"}, {"word/vbaData.xml", "x"}}),
         {ZipContainer::OfficeOpenXml, true}},
        {fixtures::zip({{"[Content_Types].xml", "x"}, {"xl/activeX/activeX1.xml", "x"}}),
         {ZipContainer::OfficeOpenXml, true}},
        {fixtures::zip({{"[Content_Types].xml", "x"}, {"vbaproject", "x"}}),
         {ZipContainer::OfficeOpenXml, true}},
        {fixtures::zip({{"[Content_Types].xml", "x"}, {"word/myvbaproject.bin", "x"}}),
         {ZipContainer::OfficeOpenXml, false}},
        {fixtures::odt(), {ZipContainer::OpenDocument, false}},
        {fixtures::odt({{"Basic/Standard/Module1.xml", "<script:module/>"}}),
         {ZipContainer::OpenDocument, true}},
        {fixtures::odt({{"Scripts/python/macro.py", "print(1)"}}),
         {ZipContainer::OpenDocument, true}},
        {fixtures::zip({{"mimetype", "text/plain"}, {"Basic/x.xml", "x"}}),
         {ZipContainer::Plain, false}},
        {fixtures::zip({{"readme.txt", "hi"}, {"vbaProject.bin", "x"}}),
         {ZipContainer::Plain, false}},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [bytes, expected] = table[i];
        EXPECT_EQ(ap::inspect_zip(bytes), expected) << i;
        EXPECT_EQ(sniff(bytes), Sniff::zip(expected)) << i;
    }
}

TEST(Compound, MacroStoragesAndEncryptedPackages) {
    const std::vector<std::pair<Bytes, Sniff>> table = {
        {fixtures::cfb({{"WordDocument", 2}, {"Macros", 1}}), Sniff::compound(true, false)},
        {fixtures::cfb({{"Workbook", 2}, {"_VBA_PROJECT_CUR", 1}}), Sniff::compound(true, false)},
        {fixtures::cfb({{"WordDocument", 2}, {"1Table", 2}}), Sniff::compound(false, false)},
        {fixtures::cfb({{"EncryptionInfo", 2}, {"EncryptedPackage", 2}}),
         Sniff::compound(false, true)},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(sniff(table[i].first), table[i].second) << i;
    }
    // A password-protected Office file is a compound document that fits the docx name.
    EXPECT_EQ(ap::content_matches_extension(
                  "docx", sniff(fixtures::cfb({{"EncryptionInfo", 2}, {"EncryptedPackage", 2}}))),
              ExtensionMatch::Match);
    // The name in ASCII (not UTF-16) does not count.
    Bytes ascii = fixtures::cfb({});
    fixtures::append(ascii, "Macros _VBA_PROJECT EncryptedPackage");
    EXPECT_EQ(sniff(ascii), Sniff::compound(false, false));
    EXPECT_TRUE(ap::contains_utf16le(ap::as_bytes(bin("xM\0a\0c\0")), "Mac"));
    EXPECT_FALSE(ap::contains_utf16le(ap::as_bytes(bin("xM\0a\0c")), "Mac"));
}

TEST(ContentMatchesExtension, Table) {
    const Sniff text = Sniff::of(ContentKind::Text);
    const Sniff html = Sniff::of(ContentKind::Html);
    const Sniff plain_zip = zip_sniff(ZipContainer::Plain, false);
    const Sniff ooxml = zip_sniff(ZipContainer::OfficeOpenXml, true);
    const Sniff odf = zip_sniff(ZipContainer::OpenDocument, false);
    const Sniff encrypted = Sniff::compound(false, true);
    const Sniff compound = Sniff::compound(true, false);
    const Sniff exe = Sniff::of(ContentKind::Executable);
    struct Row {
        const char* ext;
        Sniff sniff;
        ExtensionMatch expected;
    };
    const std::vector<Row> table = {
        {"pdf", Sniff::of(ContentKind::Empty), ExtensionMatch::Match},
        {"pdf", Sniff::of(ContentKind::Pdf), ExtensionMatch::Match},
        {"pdf", exe, ExtensionMatch::Mismatch},
        {"jfif", Sniff::of(ContentKind::Jpeg), ExtensionMatch::Match},
        {"dib", Sniff::of(ContentKind::Bmp), ExtensionMatch::Match},
        {"txt", html, ExtensionMatch::Mismatch},
        {"txt", text, ExtensionMatch::Match},
        {"vcard", text, ExtensionMatch::Match},
        {"html", text, ExtensionMatch::Match},
        {"htm", html, ExtensionMatch::Match},
        {"html", Sniff::of(ContentKind::Binary), ExtensionMatch::Mismatch},
        {"zip", ooxml, ExtensionMatch::Match},
        {"zip", text, ExtensionMatch::Mismatch},
        {"odt", odf, ExtensionMatch::Match},
        {"ods", plain_zip, ExtensionMatch::Mismatch},
        {"docx", ooxml, ExtensionMatch::Match},
        {"docx", plain_zip, ExtensionMatch::Mismatch},
        {"docx", encrypted, ExtensionMatch::Match},
        {"docx", compound, ExtensionMatch::Mismatch},
        {"xlsb", ooxml, ExtensionMatch::Match},
        {"doc", compound, ExtensionMatch::Match},
        {"msg", ooxml, ExtensionMatch::Mismatch},
        {"mp4", exe, ExtensionMatch::Unchecked},
        {"x", exe, ExtensionMatch::Unchecked},
        {"abcdef", exe, ExtensionMatch::Unchecked},
        {"appimage", exe, ExtensionMatch::Unchecked},
    };
    for (const Row& row : table) {
        EXPECT_EQ(ap::content_matches_extension(row.ext, row.sniff), row.expected) << row.ext;
    }
}

TEST(Fixtures, RenamedProgramAndMacroDocuments) {
    // A program renamed to a PDF name is recognised by its bytes.
    const Sniff program = sniff(fixtures::program());
    EXPECT_EQ(program.kind, ContentKind::Executable);
    EXPECT_EQ(ap::content_matches_extension(*ap::file_extension("Rechnung.pdf"), program),
              ExtensionMatch::Mismatch);
    // A macro-enabled package carries its macros whatever its name claims.
    EXPECT_TRUE(sniff(fixtures::docx(true)).has_macros());
    EXPECT_FALSE(sniff(fixtures::docx(false)).has_macros());
    EXPECT_TRUE(sniff(fixtures::odt({{"Basic/Standard/Module1.xml", "x"}})).has_macros());
    EXPECT_TRUE(sniff(fixtures::cfb({{"Macros", 1}})).has_macros());
    EXPECT_FALSE(sniff(fixtures::zip({{"Basic/x", "x"}})).has_macros()); // plain ZIP
}

TEST(Robustness, TruncatedArchivesGiveCleanResults) {
    const std::vector<Bytes> samples = {fixtures::docx(true),
                                        fixtures::odt({{"Basic/Standard/Module1.xml", "x"}}),
                                        fixtures::cfb({{"Macros", 1}}), fixtures::program()};
    for (const Bytes& whole : samples) {
        for (std::size_t len = 0; len <= whole.size(); ++len) {
            const ap::Bytes part(whole.data(), len);
            const Sniff s = ap::sniff_content(part);
            if (len >= 8 && whole[0] == 'P') {
                EXPECT_EQ(s.kind, ContentKind::Zip) << len;
            }
            if (len >= 8 && whole[0] == 0xD0) {
                EXPECT_EQ(s.kind, ContentKind::Compound) << len;
            }
            (void)ap::zip_entry_names(part);
        }
    }
    // Cut before the VBA part's name: the package no longer shows macros.
    const Bytes docm = fixtures::docx(true);
    const std::string needle = "word/vbaProject.bin";
    const auto at = std::search(docm.begin(), docm.end(), needle.begin(), needle.end());
    ASSERT_NE(at, docm.end());
    const ap::Bytes cut(docm.data(), static_cast<std::size_t>(at - docm.begin()) + 5);
    EXPECT_EQ(ap::inspect_zip(cut), (ap::ZipInspection{ZipContainer::OfficeOpenXml, false}));
}

TEST(Robustness, CorruptHeadersGiveCleanResults) {
    // Every name length set to 0xFFFF: nothing lies wholly inside the data.
    Bytes bad = fixtures::docx(true);
    for (std::size_t i = 0; i + 4 <= bad.size(); ++i) {
        if (bad[i] == 'P' && bad[i + 1] == 'K' && bad[i + 2] == 3 && bad[i + 3] == 4 &&
            i + 28 <= bad.size()) {
            bad[i + 26] = bad[i + 27] = 0xFF;
        }
        if (bad[i] == 'P' && bad[i + 1] == 'K' && bad[i + 2] == 1 && bad[i + 3] == 2 &&
            i + 30 <= bad.size()) {
            bad[i + 28] = bad[i + 29] = 0xFF;
        }
    }
    EXPECT_TRUE(ap::zip_entry_names(bad).empty());
    EXPECT_EQ(sniff(bad), zip_sniff(ZipContainer::Plain, false));

    // Pseudo-random data full of signatures with random lengths.
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        Bytes noise(next() % 600);
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(next() >> 24);
        }
        for (std::size_t k = 0; k + 4 <= noise.size(); k += 1 + next() % 40) {
            noise[k] = 'P';
            noise[k + 1] = 'K';
            noise[k + 2] = (next() & 1) ? 3 : 1;
            noise[k + 3] = noise[k + 2] + 1;
        }
        if (!noise.empty() && (round & 1)) {
            noise[0] = 'P';
        }
        const Sniff s = ap::sniff_content(noise);
        EXPECT_LE(static_cast<int>(s.kind), static_cast<int>(ContentKind::Binary));
        for (const auto& name : ap::zip_entry_names(noise)) {
            EXPECT_GE(name.size(), 1u);
        }
    }
}
