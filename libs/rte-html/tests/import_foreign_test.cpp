// The shapes other mail programs and office clipboards produce, hand-written in
// tests/data/foreign/, simplified to what the document holds.
#include "../../rte-model/tests/doc_text.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <rte_html/import.hpp>
#include <sstream>

namespace im = rte_html::import;

namespace {

std::string fixture(std::string_view name) {
    std::ifstream in(std::filesystem::path(OSTREL_TEST_DATA) / "foreign" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

std::string imported(std::string_view name) {
    im::ImportOptions options;
    options.image_placeholder = "[Bild]";
    return doc_text::print(im::import_html(fixture(name), options));
}

} // namespace

TEST(ImportForeignFixtures, NoneIsTakenForOurOwn) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(OSTREL_TEST_DATA) / "foreign")) {
        EXPECT_FALSE(im::is_own_document(fixture(entry.path().filename().string())))
            << entry.path();
    }
}

#define LS "\xE2\x80\xA8"

// Paragraphs inside table cells stay paragraphs; black text and the mso- properties go, other
// colours, sizes and the first named font stay.
TEST(ImportForeignFixtures, OfficeLetter) {
    EXPECT_EQ(imported("office_letter.html"),
              R"(N:"Hallo Anna,"|N:|N:"anbei die Termine für nächste Woche:"|N:{b}"Tag"|)"
              R"(N:{b}"Thema"|N:"Montag"|N:{c=c00000}"Budget"" 2027"|)"
              R"(N:{z=10,f=Arial}"Viele Grüße)" LS R"(Bernd"|)"
              R"(N:{c=0563c1,l=https://www.example.com/}"www.example.com")");
}

TEST(ImportForeignFixtures, NestedListsAndQuotes) {
    EXPECT_EQ(imported("nested_lists.html"),
              R"(N:"Punkte der Sitzung:"|O0:"Haushalt"|B1:"Reisekosten"|)"
              R"(B1:"Material)" LS R"x((nur Bestellungen)"|O0:"Personal"|L1:"Zwei neue Stellen."|)x"
              R"(O0:"Sonstiges"|O1:"Sommerfest"|Q1:"Am Montag schrieb Carla:"|)"
              R"(Q2:"Bitte bis Freitag.")");
}

TEST(ImportForeignFixtures, FontTags) {
    EXPECT_EQ(
        imported("font_tags.html"),
        R"(N:{z=10,f=Arial}"Sehr geehrte Damen und Herren,"|N:|N:{b,z=36,f=Verdana}"Angebot"|)"
        R"(Nc:{c=ff0000,z=8}"nur heute"|Ne:{i,z=8}"Kleingedrucktes"|N:"———"|)"
        R"(N:{z=10,f=Arial}"Mit freundlichen Grüßen")");
}

// Only the fragment counts; the clipboard header and what surrounds the markers do not.
TEST(ImportForeignFixtures, ClipboardFragment) {
    EXPECT_EQ(imported("clipboard_wiki.html"),
              R"(N:{b,c=202124,f=Roboto}"Anleitung"|N:{b,z=12}"Schritt 1:"{z=12}" Knopf drücken."|)"
              R"(N:{h=ffff00}"Wichtig"" x = 1")");
}

// Conditional comments and the hidden preheader disappear; remote images are never fetched and
// become their alternative text or the placeholder; a javascript link leaves its text.
TEST(ImportForeignFixtures, NewsletterWithConditionalComments) {
    const std::string body = R"({c=333333,z=11,f=Helvetica})";
    EXPECT_EQ(
        imported("conditional_comments.html"),
        R"(N:"\[Beispiel AG\]"|N:)" + body + R"("Guten Tag,"|N:)" + body +
            R"("Ihre Rechnung für "{b,c=333333,z=11,f=Helvetica}"November")" + body +
            R"(" steht bereit."|)"
            R"(N:{c=ffffff,z=11,f=Helvetica,l=https://kunden.example.net/rechnung?id=42&utm=mail}"Rechnung ansehen"|)"
            R"(N:{c=999999,z=8}"Abmelden | "{c=999999,z=8,l=mailto:service@example.net}"service@example.net"|)"
            R"(N:"\[Bild\]")");
}
