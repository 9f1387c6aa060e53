// The pure steps behind the body view's reactions: mail link addresses, picture file names,
// invitations among the attachments, trusted senders and the view's texts.

#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/body_links.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
using namespace ostrel_mail_ui::reading;

// Returns void because a failed ASSERT leaves by a plain return. That return ends this helper
// alone: after a failure the calling test is marked as failed but runs on.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(BodyLinks, MailLinkAddress) {
    struct Case {
        const char* target;
        std::optional<std::string> address;
    };
    // Some literals are split after a hex escape because the escape would otherwise swallow the
    // letters that follow: "b", "e" and "a" are hex digits too. Percent escapes are not decoded:
    // "%20" does not count as white space, and "%40" does not count as "@".
    const std::vector<Case> cases = {
        {"anna@example.org", "anna@example.org"},
        {"anna@example.org?subject=Hallo&body=Text&cc=bert@example.org", "anna@example.org"},
        {"anna@example.org,bert@example.org", "anna@example.org"},
        {"anna@example.org?cc=bert@example.org,carla@example.org", "anna@example.org"},
        {",anna@example.org", std::nullopt},
        {"?to=anna@example.org", std::nullopt},
        {"anna.example.org", std::nullopt},
        {"", std::nullopt},
        {"anna berg@example.org", std::nullopt},
        {"anna\tberg@example.org", std::nullopt},
        {"anna\xC2\xA0"
         "berg@example.org",
         std::nullopt}, // no-break space
        {"anna\xE3\x80\x80"
         "berg@example.org",
         std::nullopt}, // ideographic space
        {"  anna@example.org \t", "anna@example.org"},
        {"\xE2\x80\x83"
         "anna@example.org ,bert@example.org",
         "anna@example.org"},
        {"anna%20berg@example.org", "anna%20berg@example.org"},
        {"anna%40example.org", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mail_link_address(c.target), c.address) << c.target;
}

// The stem comes from the last path segment of an https address, the extension from the picture's
// bytes. For "logo.jpg?v=a/b.c" with PNG bytes, the query goes first, then ".jpg", and ".png" is
// added. With no usable stem, a translated word takes its place, still with the extension of the
// bytes.
TEST(BodyLinks, PictureFileNameInBothLanguages) {
    const std::string png = "\x89PNG\r\n\x1A\n rest";
    const std::string jpeg = "\xFF\xD8\xFF\xE0 JFIF";
    // The length is given because the literal holds zero bytes; without it the string would end
    // after "RIFF\x10". The count is 4 + 4 + 4 + 4 = 16.
    const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    struct Case {
        const char* url;
        std::string bytes;
        const char* english;
        const char* german;
    };
    const std::vector<Case> cases = {
        {"https://x.example/a/logo.final.png?x", png, "logo.final.png", "logo.final.png"},
        {"https://x.example/a/logo.png#top", png, "logo.png", "logo.png"},
        {"https://x.example/a/logo.jpg?v=a/b.c", png, "logo.png", "logo.png"},
        {"https://x.example/banner", jpeg, "banner.jpg", "banner.jpg"},
        {"http://x.example/a/logo.png", jpeg, "Picture.jpg", "Bild.jpg"},
        {"HTTPS-like:https://x.example/a/logo.png", jpeg, "Picture.jpg", "Bild.jpg"},
        {"cid:part1@example.org", png, "Picture.png", "Bild.png"},
        {"https://x.example", png, "Picture.png", "Bild.png"},
        {"https://x.example?path=/a/b.png", png, "Picture.png", "Bild.png"},
        {"https://x.example/", png, "Picture.png", "Bild.png"},
        {"https://x.example/a/.png", png, "Picture.png", "Bild.png"},
        {"https://x.example/a/logo.", png, "logo.png", "logo.png"},
        {"https://x.example/a/logo.png", "unknown bytes", "logo.bin", "logo.bin"},
        {"https://x.example/a/anim.png", "GIF89a", "anim.gif", "anim.gif"},
        {"https://x.example/a/anim", "GIF87a", "anim.gif", "anim.gif"},
        {"https://x.example/a/scan", "BM\x36\x10", "scan.bmp", "scan.bmp"},
        {"https://x.example/a/photo", webp, "photo.webp", "photo.webp"},
        {"https://x.example/a/photo", webp.substr(0, 11), "photo.bin", "photo.bin"},
        {"https://x.example/a/photo", std::string("RIFF\x10\0\0\0WAVE", 12), "photo.bin",
         "photo.bin"},
        {"https://x.example/a/pixel", "B", "pixel.bin", "pixel.bin"},
        {"https://x.example/a/pixel", "", "pixel.bin", "pixel.bin"},
        {"https://x.example/a/short", "\x89PN", "short.bin", "short.bin"},
    };
    use_language("en");
    for (const Case& c : cases)
        EXPECT_EQ(image_file_name(c.url, c.bytes), c.english) << c.url;
    // The same rows run again after the switch, so a fallback word kept from the English pass
    // would show up here.
    use_language("de");
    for (const Case& c : cases)
        EXPECT_EQ(image_file_name(c.url, c.bytes), c.german) << c.url;
}

// An attachment counts by a name ending in ".ics", or by the type text/calendar or
// application/ics, letter case ignored. Parameters after ";" do not hinder text/calendar, while
// "application/icsx" shows that a mere prefix is not enough. The first match in list order wins.
TEST(BodyLinks, FirstInvitationAmongTheAttachments) {
    // Sets just the fields that the cases vary; the others keep their defaults.
    const auto attachment = [](const char* id, const char* name, const char* type) {
        cs::Attachment a;
        a.id = id;
        a.name = name;
        a.mime_type = type;
        return a;
    };
    struct Case {
        const char* name;
        std::vector<cs::Attachment> attachments;
        std::optional<const char*> found; // attachment id
    };
    const std::vector<Case> cases = {
        {"none",
         {attachment("1", "report.pdf", "application/pdf"),
          attachment("2", "calendar.txt", "text/plain")},
         std::nullopt},
        {"empty list", {}, std::nullopt},
        {"name ending in capital .ICS with a generic type",
         {attachment("1", "notes.txt", "text/plain"),
          attachment("2", "Einladung.ICS", "application/octet-stream")},
         "2"},
        {"text/calendar with parameters, other case",
         {attachment("1", "invite", "Text/Calendar; method=REQUEST; charset=UTF-8")},
         "1"},
        {"exactly application/ics, case ignored",
         {attachment("1", "a", "application/icsx"), attachment("2", "b", "APPLICATION/ICS")},
         "2"},
        {"the first of two",
         {attachment("1", "a.ics", "text/calendar"), attachment("2", "b.ics", "text/calendar")},
         "1"},
        {"an .ics elsewhere in the name is not enough",
         {attachment("1", "a.ics.zip", "application/zip"), attachment("2", "ics", "text/plain")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<cs::Attachment> found = find_invitation(c.attachments);
        // Stops the test when one side has a value and the other has none, so that both can be
        // dereferenced below.
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->id, *c.found) << c.name;
        }
    }
}

TEST(BodyLinks, AddressInTrustedList) {
    const std::vector<std::string> trusted = {" News@Example.ORG ", "anna@example.org"};
    struct Case {
        const char* address;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"news@example.org", true},  {"\tNEWS@EXAMPLE.ORG\n", true},
        {"anna@example.org", true},  {"anna@example.org.evil", false},
        {"news@exämple.org", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(address_in_list(trusted, c.address), c.trusted) << c.address;
    EXPECT_FALSE(address_in_list({}, "anna@example.org"));
    // Only ASCII letters fold: "Ä" and "ä" stay different.
    EXPECT_FALSE(address_in_list({"jürgen@exÄmple.org"}, "jürgen@exämple.org"));
    // "J" and "EXAMPLE" fold as ASCII; "Ü" matches because it has the same bytes on both sides.
    EXPECT_TRUE(address_in_list({"JÜrgen@example.org"}, "jÜrgen@EXAMPLE.org"));
}

// The labels are compared as whole values. "{shown}" and "{actual}" have to come through
// translation literally, in both languages.
TEST(BodyLinks, ViewLabelsInBothLanguagesKeepTheHostTokens) {
    use_language("en");
    html_view::view::HtmlViewLabels english;
    english.copy = "Copy";
    english.select_all = "Select All";
    english.open_link = "Open Link";
    english.copy_link = "Copy Address";
    english.save_image = "Save Picture As…";
    english.link_blocked = "This link is not opened for security reasons";
    english.link_mismatch = "Caution: the text says {shown}, the link leads to {actual}";
    english.link_confirm = "Click again to open";
    english.document = "Message body";
    EXPECT_EQ(html_view_labels(), english);

    use_language("de");
    // A fresh object, so that no English text can stay behind in the expected value.
    html_view::view::HtmlViewLabels german;
    german.copy = "Kopieren";
    german.select_all = "Alles markieren";
    german.open_link = "Link öffnen";
    german.copy_link = "Adresse kopieren";
    german.save_image = "Bild speichern unter …";
    german.link_blocked = "Dieser Link wird aus Sicherheitsgründen nicht geöffnet";
    german.link_mismatch = "Achtung: Der Text nennt {shown}, der Link führt zu {actual}";
    german.link_confirm = "Zum Öffnen noch einmal klicken";
    german.document = "Nachrichtentext";
    EXPECT_EQ(html_view_labels(), german);
}

} // namespace
