#include <gtest/gtest.h>
#include <ostrel_core/categories.hpp>
#include <string>
#include <vector>

using namespace ostrel_core::categories;

TEST(Categories, Slug) {
    struct Case {
        const char* name;
        const char* slug;
    };
    const std::vector<Case> cases = {
        {"Projekt Ärger/2024", "projekt_aerger/2024"},
        {"  !!Wichtig!!  ", "wichtig"},
        {"a!-b", "a_-b"},
        {"a!/b", "a/b"},
        {"a/!b", "a/b"},
        {"ÄÖÜ", "aeoeue"},
        {"Œuvre", "oeuvre"},
        {"Ærø", "aeroe"},
        {"straße", "strasse"},
        {"STRAẞE", "strasse"},
        {"a_b", "a_b"},
        {"a _ b", "a_b"},
        {"-x/", "-x/"},
        {"Café Crème", "cafe_creme"},
        {"Ω", ""},
        {"😀", ""},
        {"?", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slug(c.name), c.slug) << c.name;
    }
}

TEST(Categories, Keywords) {
    EXPECT_EQ(label_keyword("Projekt Ärger/2024"), "$label:projekt_aerger/2024");
    EXPECT_EQ(category_keywords("Rot"), (std::vector<std::string>{"$label:rot", "$color:rot"}));
    EXPECT_EQ(legacy_category_keyword("Projekt Ärger/2024"), "velk_kat_projekt_aerger_2024");
    EXPECT_EQ(legacy_category_keyword("a-/-b/"), "velk_kat_a_b");
    EXPECT_EQ(legacy_category_keyword("velk_kat_x"), "velk_kat_x");
    EXPECT_EQ(legacy_category_keyword("/"), "");
    for (const char* empty : {"Ω", "😀", "?"}) {
        EXPECT_EQ(label_keyword(empty), std::nullopt);
        EXPECT_TRUE(category_keywords(empty).empty());
        EXPECT_EQ(legacy_category_keyword(empty), "");
    }
}

TEST(Categories, Classify) {
    struct Case {
        const char* keyword;
        KeywordClass want;
    };
    const std::vector<Case> cases = {
        {"$LABEL:Foo", keyword_class::Category{"foo"}},
        {"$color: rot ", keyword_class::Category{"rot"}},
        {"$label:", keyword_class::Ignored{}},
        {"$label:   ", keyword_class::Ignored{}},
        {"$seen", keyword_class::Ignored{}},
        {"$flagged", keyword_class::Ignored{}},
        {"", keyword_class::Ignored{}},
        {"Junk", keyword_class::Ignored{}},
        {"NotJunk", keyword_class::Ignored{}},
        {"Redirected", keyword_class::Ignored{}},
        {"urgent", keyword_class::Plain{}},
        {"Projekt", keyword_class::Plain{}},
        {"junky", keyword_class::Plain{}},
        {"velk_kat_x", keyword_class::Plain{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_keyword(c.keyword), c.want) << c.keyword;
    }
}
