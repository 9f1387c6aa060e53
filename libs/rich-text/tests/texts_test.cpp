/*
 * Holds the editor's text record to one table, kTexts, with a key suffix, an English default and a
 * German text for each field. The first test compares a default-built record with the table, the
 * second writes a distinct mark through every member pointer and reads it back, and the third
 * fills the record through a lookup callback that notes the keys it is asked for. The tests share
 * only this constant table, so they can run in any order. A field added to the record or moved
 * within it needs the same change in the table.
 */
#include <gtest/gtest.h>
#include <map>
#include <rich_text/texts.hpp>
#include <set>
#include <string>
#include <vector>

using rich_text::editor::RichTextTexts;

namespace {

// The views point at string literals, which live as long as the program, so no row owns its text.
struct Expected {
    std::string_view suffix;
    std::string_view english_default;
    std::string_view german_mail;
};

// The record's fields in order: key suffix, built-in English default, German mail text.
const std::vector<Expected> kTexts = {
    {"link-address", "Address", "Adresse"},
    {"link-text", "Text to display", "Angezeigter Text"},
    {"link-invalid", "Enter a web address (https://\u2026) or an email address.",
     "Bitte eine Webadresse (https://\u2026) oder eine Mailadresse angeben."},
    {"link-remove", "Remove link", "Link entfernen"},
    {"image-alt", "Alternative text", "Alternativtext"},
    {"apply", "OK", "OK"},
    {"cancel", "Cancel", "Abbrechen"},
    {"spell-ignore", "Ignore", "Ignorieren"},
    {"spell-add", "Add to dictionary", "Zum W\u00f6rterbuch hinzuf\u00fcgen"},
    {"spell-none", "No suggestions", "Keine Vorschl\u00e4ge"},
    {"spell-loading", "Looking for suggestions\u2026", "Vorschl\u00e4ge werden ermittelt \u2026"},
    {"image-size", "Size", "Gr\u00f6\u00dfe"},
    {"name", "Message text", "Nachrichtentext"},
    {"findings", "Writing suggestions", "Hinweise zur Schreibweise"},
    {"image-placeholder", "[Image]", "[Bild]"},
    {"cut", "Cut", "Ausschneiden"},
    {"copy", "Copy", "Kopieren"},
    {"paste", "Paste", "Einf\u00fcgen"},
    {"paste-plain", "Paste text only", "Nur Text einf\u00fcgen"},
    {"select-all", "Select all", "Alles markieren"},
    {"link-insert", "Link\u2026", "Link \u2026"},
    {"link-edit", "Edit link\u2026", "Link bearbeiten \u2026"},
    {"link-open", "Open link", "Link \u00f6ffnen"},
};

} // namespace

TEST(RichTextTexts, DefaultsAreTheTwentyThreeEnglishTextsInFieldOrder) {
    const RichTextTexts texts;
    const auto& fields = RichTextTexts::fields();
    // Must hold before the loop, which uses a field's index to read kTexts as well.
    ASSERT_EQ(fields.size(), kTexts.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kTexts[i].suffix);
        EXPECT_EQ(fields[i].key_suffix, kTexts[i].suffix);
        // The member pointer picks the field out of the record, so suffix and default are checked
        // as a pair.
        EXPECT_EQ(texts.*fields[i].member, kTexts[i].english_default);
    }
    // Spot checks by name, so a table shifted by one field cannot pass.
    EXPECT_EQ(texts.link_address, "Address");
    EXPECT_EQ(texts.paste_plain, "Paste text only");
    EXPECT_EQ(texts.select_all, "Select all");
    EXPECT_EQ(texts.link_edit, "Edit link\u2026");
    EXPECT_EQ(texts.link_open, "Open link");
    EXPECT_EQ(texts.name, "Message text");
}

TEST(RichTextTexts, EveryFieldHasItsOwnMemberAndKey) {
    std::set<std::string_view> suffixes;
    // Each member receives its own suffix as its value, so the marks differ wherever the suffixes
    // do.
    RichTextTexts marked;
    for (const auto& field : RichTextTexts::fields()) {
        suffixes.insert(field.key_suffix);
        marked.*field.member = std::string(field.key_suffix);
    }
    // The set drops duplicates, so a suffix used twice would leave it smaller than the field
    // count.
    EXPECT_EQ(suffixes.size(), RichTextTexts::field_count);
    // Two fields sharing a member would read back the later one's mark.
    for (const auto& field : RichTextTexts::fields())
        EXPECT_EQ(marked.*field.member, field.key_suffix);
    // The suffix is the field's name with hyphens.
    EXPECT_EQ(marked.spell_loading, "spell-loading");
    EXPECT_EQ(marked.image_placeholder, "image-placeholder");
    EXPECT_EQ(marked.link_insert, "link-insert");
}

TEST(RichTextTexts, AHostBuildsTheWholeRecordFromItsKeysInFieldOrder) {
    struct Case {
        std::string prefix;
        std::string name_text; // the one text the calendar differs in
    };
    for (const Case& c : {Case{"mail-editor-text-", "Nachrichtentext"},
                          Case{"calendar-editor-text-", "Beschreibung"}}) {
        SCOPED_TRACE(c.prefix);
        std::map<std::string, std::string> resource;
        for (const Expected& e : kTexts)
            resource[c.prefix + std::string(e.suffix)] = std::string(e.german_mail);
        // Overwrites the entry made in the loop: the mail value stays the same, the calendar's
        // becomes "Beschreibung".
        resource[c.prefix + "name"] = c.name_text;

        std::vector<std::string> asked;
        const RichTextTexts texts =
            RichTextTexts::from_lookup(c.prefix, [&](const std::string& key) {
                asked.push_back(key);
                auto it = resource.find(key);
                // A missing key comes back as itself, so a wrongly built key would show up as the
                // field's text.
                return it == resource.end() ? key : it->second;
            });

        // Checked first because the loop indexes asked by the table's size; it also catches a key
        // left out or asked for twice.
        ASSERT_EQ(asked.size(), kTexts.size());
        for (std::size_t i = 0; i < kTexts.size(); ++i)
            EXPECT_EQ(asked[i], c.prefix + std::string(kTexts[i].suffix));
        EXPECT_EQ(texts.paste_plain, "Nur Text einf\u00fcgen");
        EXPECT_EQ(texts.select_all, "Alles markieren");
        EXPECT_EQ(texts.link_edit, "Link bearbeiten \u2026");
        EXPECT_EQ(texts.name, c.name_text);
        // One differing field is enough for this; the checks above say which texts must have
        // arrived.
        EXPECT_NE(texts, RichTextTexts{});
    }
}
