// Categories: the definitions made into categories for a language, the palette, the resolution of
// stored texts, chips, menu data, and the commands that set and clear categories, run against
// the in-memory store and the source over the mail engine alike.

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_mail_ui/categories.hpp>
#include <two_sources.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace cat = ostrel_mail_ui::categories;
using cat::Category;
using cat::CategoryChip;
using cat::CategoryDefinition;
using cat::OtherCategory;
using testing::ElementsAre;

// The entries are id, name and palette index, with a different index for each so that a chip's
// colour tells which category was found. The name "Verdruss" has nothing in common with its id
// "aerger", which keeps a match by slug apart from a match by name. "b" is both the id of one
// category and the name of another.
const std::vector<Category> kCategories = {
    {"projekt", "Projekt", 5},
    {"aerger", "Verdruss", 0},
    {"kunde-x", "Größe", 3},
    {"b", "Second", 6},
    {"a", "b", 1},
};

// Builds a message that differs from others by id, folder and categories alone; date and sender
// are fixed.
cs::Message message(std::string id, std::string folder, std::vector<std::string> categories) {
    cs::Message m;
    m.id = cs::MessageId(std::move(id));
    m.folder = cs::FolderId(std::move(folder));
    m.date = cs::Instant{1000, 0};
    // Reads the id back from the message, because the parameter has been moved from by now.
    m.subject = "Subject " + m.id.str();
    m.from = ostrel_core::Address{"sender@example.org", "Sender"};
    m.categories = std::move(categories);
    return m;
}

} // namespace

// The tag is cut at "-" or "_" and compared without regard to case, so "de-AT", "de_CH" and
// "DE-de" all find "de". A blank name counts as missing: for blank_german, "de-AT" skips "  " and
// takes the English name, stored under "EN". The name found is trimmed, so " Projekt " becomes
// "Projekt".
TEST(LocaliseCategory, TakesTheTagsLanguageThenEnglishThenTheFirstNameThatIsNotBlank) {
    const CategoryDefinition both{"projekt", {{"de", " Projekt "}, {"en", "Project"}}, "blue"};
    const CategoryDefinition foreign{"projekt", {{"fr", "Projet"}}, "blue"};
    const CategoryDefinition blank_german{"projekt", {{"de", "  "}, {"EN", "Project"}}, "blue"};
    struct Case {
        // Points at the definitions above, which outlive the loop.
        const CategoryDefinition* definition;
        std::string_view tag;
        std::string_view name;
    } cases[] = {
        {&both, "de", "Projekt"},    {&both, "de-AT", "Projekt"},
        {&both, "de_CH", "Projekt"}, {&both, "DE-de", "Projekt"},
        {&both, "en-GB", "Project"}, {&both, "fr", "Project"},
        {&both, "", "Project"},      {&foreign, "de", "Projet"},
        {&foreign, "en", "Projet"},  {&blank_german, "de-AT", "Project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto category = cat::localise_category(*c.definition, c.tag);
        ASSERT_TRUE(category);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces. 5 is the index of "blue".
        EXPECT_EQ(*category, (Category{"projekt", std::string(c.name), 5}));
    }
}

// An empty id is refused even with a good name, and a list of blank names is treated like an empty
// one.
TEST(LocaliseCategory, GivesNothingWithoutIdOrUsableName) {
    const CategoryDefinition cases[] = {
        {"", {{"de", "Projekt"}}, "blue"},
        {"projekt", {}, "blue"},
        {"projekt", {{"de", " \t"}, {"en", ""}}, "blue"},
    };
    for (const CategoryDefinition& d : cases)
        EXPECT_FALSE(cat::localise_category(d, "de")) << d.id << " " << d.names.size();
}

// Colour words, unlike names, are neither trimmed nor matched without regard to case: "Red" and "
// red" both end up at 7, the index of "gray".
TEST(LocaliseCategory, AnUnknownColourWordIsGrey) {
    for (std::string_view colour : {"Red", "grey", "", " red"}) {
        auto category = cat::localise_category({"x", {{"en", "X"}}, std::string(colour)}, "en");
        ASSERT_TRUE(category);
        EXPECT_EQ(category->colour, 7) << colour;
    }
    // The counter-check: a known word keeps its own index, so 7 is not simply the answer to
    // everything.
    EXPECT_EQ(cat::localise_category({"x", {{"en", "X"}}, "red"}, "en")->colour, 0);
}

// 255 marks an unknown word here; localise_category turns the same case into 7.
TEST(Palette, WordsGiveTheirIndexExactlyAndAnyOtherTextIsUnknown) {
    const std::pair<std::string_view, std::uint8_t> cases[] = {
        {"red", 0},   {"orange", 1}, {"yellow", 2}, {"green", 3},  {"teal", 4},
        {"blue", 5},  {"purple", 6}, {"gray", 7},   {"Red", 255},  {"grey", 255},
        {"RED", 255}, {"red ", 255}, {"", 255},     {"pink", 255},
    };
    for (auto [word, index] : cases)
        EXPECT_EQ(cat::colour_index(word), index) << word;
}

// Hues are listed in degrees and divided by 360, so 180 would stand for 0.5. No index, 8 and 255
// all get the swatch of index 7, which means that the unknown mark of colour_index can be passed
// on as it is.
TEST(Palette, SwatchesAreTheExactHslColoursAndNoIndexIsGrey) {
    struct Case {
        std::optional<std::uint8_t> index;
        double hue, saturation, lightness;
    } cases[] = {
        {0, 2, 0.72, 0.50},   {1, 27, 0.88, 0.48},  {2, 46, 0.92, 0.42},
        {3, 135, 0.55, 0.38}, {4, 178, 0.62, 0.36}, {5, 212, 0.78, 0.50},
        {6, 276, 0.55, 0.56}, {7, 0, 0.0, 0.52},    {std::nullopt, 0, 0.0, 0.52},
        {8, 0, 0.0, 0.52},    {255, 0, 0.0, 0.52},
    };
    for (const Case& c : cases) {
        // The cast makes the index print as a number, since std::uint8_t streams as a character;
        // -1 stands for no index.
        SCOPED_TRACE(c.index ? int(*c.index) : -1);
        EXPECT_EQ(cat::swatch(c.index), (cat::Hsla{c.hue / 360.0, c.saturation, c.lightness, 1}));
    }
}

// A chip keeps the stored text as it was, blanks included, beside the category's name and colour:
// "  projekt\t" gives that same text, "Projekt" and 5. A text that matches nothing, even an empty
// one, still gives a chip, with the text as its own label and no colour.
TEST(CategoryChips, ATextStandsForAnIdThenASlugThenANameIgnoringCase) {
    const std::pair<std::string_view, const char*> cases[] = {
        {"projekt", "projekt"},
        {"  projekt\t", "projekt"},
        {"PROJEKT", "projekt"}, // the name, lower-cased
        {"Ärger", "aerger"},    // its slug is the id
        {"verdruss", "aerger"}, // the name in another case
        {"GRÖSSE", nullptr},    // lower-casing is not case folding: "grösse" ≠ "größe"
        {"GRÖßE", "kunde-x"},   // Unicode lower-casing
        {"Kunde X", nullptr},   // slug "kunde_x" is not the id
        {"b", "b"},             // an id wins over an earlier category's name
        {"second", "b"},
        {"", nullptr},
        {"Sonstiges", nullptr},
    };
    for (auto [text, id] : cases) {
        SCOPED_TRACE(text);
        const std::vector<std::string> texts{std::string(text)};
        const std::vector<CategoryChip> chips = cat::category_chips(kCategories, texts);
        ASSERT_EQ(chips.size(), 1u);
        if (!id) {
            EXPECT_EQ(chips[0], (CategoryChip{texts[0], texts[0], std::nullopt}));
            continue;
        }
        const auto it = std::ranges::find(kCategories, std::string_view(id), &Category::id);
        // Catches an expected id that is not in kCategories before the iterator is dereferenced.
        ASSERT_NE(it, kCategories.end());
        EXPECT_EQ(chips[0], (CategoryChip{texts[0], it->name, it->colour}));
    }
}

// Seven texts give four chips. "projekt" and "verdruss" fall away because their categories already
// have a chip, which keeps the text seen first. Unresolved texts are compared exactly: the second
// "Frei" goes, while " Frei" with its blank stays.
TEST(CategoryChips, OneChipPerCategoryAndUnresolvedTextsAreUncoloured) {
    const std::vector<std::string> texts = {"PROJEKT", "Frei",     "projekt", "Ärger",
                                            "Frei",    "verdruss", " Frei"};
    EXPECT_THAT(cat::category_chips(kCategories, texts),
                ElementsAre(CategoryChip{"PROJEKT", "Projekt", 5},
                            CategoryChip{"Frei", "Frei", std::nullopt},
                            CategoryChip{"Ärger", "Verdruss", 0},
                            CategoryChip{" Frei", " Frei", std::nullopt}));
    EXPECT_TRUE(cat::category_chips(kCategories, {}).empty());
}

// The order is that of first sight, not the alphabet: m1 gives "Zeta" and "Alpha", m2 adds just
// "Beta". "Verdruss" drops out because it resolves by name.
TEST(OtherCategories, CollectsUnresolvedTextsOnceInSelectionOrder) {
    const std::vector<cs::Message> selected = {
        message("m1", "f", {"Zeta", "projekt", "Alpha"}),
        message("m2", "f", {"Alpha", "Beta", "Verdruss", "Zeta"}),
    };
    EXPECT_THAT(cat::other_categories(kCategories, selected), ElementsAre("Zeta", "Alpha", "Beta"));
}

// A box is checked when each selected message carries the category, whichever text stands for it
// there. An empty selection checks nothing.
TEST(CategoryMenuData, ChecksWhatEverySelectedMessageCarries) {
    const std::vector<Category> defined = {{"projekt", "Projekt", 5}, {"urlaub", "Urlaub", 3}};
    struct Case {
        std::string_view name;
        std::vector<cs::Message> selected;
        // Runs parallel to `defined`: the first flag is for "projekt", the second for "urlaub".
        std::vector<bool> checked;
        // The flag tells whether the whole selection carries the text. It counts messages, not
        // texts: "Privat" twice on one of two messages stays false.
        std::vector<OtherCategory> others;
        bool any;
    } cases[] = {
        {"nothing selected", {}, {false, false}, {}, false},
        {"no categories at all",
         {message("m1", "f", {}), message("m2", "f", {})},
         {false, false},
         {},
         false},
        {"only one of two carries it",
         {message("m1", "f", {"projekt"}), message("m2", "f", {})},
         {false, false},
         {},
         true},
        {"id on one, the name in upper case on the other",
         {message("m1", "f", {"projekt"}), message("m2", "f", {"PROJEKT", "urlaub"})},
         {true, false},
         {},
         true},
        {"an undefined text twice on one of two",
         {message("m1", "f", {"Privat", "Privat"}), message("m2", "f", {"urlaub"})},
         {false, false},
         {{"Privat", false}},
         true},
        {"an undefined text on both, listed once",
         {message("m1", "f", {"Privat", "urlaub"}), message("m2", "f", {"Urlaub", "Privat"})},
         {false, true},
         {{"Privat", true}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cat::CategoryMenuData data = cat::category_menu_data(defined, c.selected);
        EXPECT_EQ(data.categories, defined);
        EXPECT_EQ(data.checked, c.checked);
        EXPECT_EQ(data.others, c.others);
        EXPECT_EQ(data.any, c.any);
    }
}

namespace {

using two_sources::ids;

// The messages' categories before each test, set through the source itself.
const std::vector<std::pair<const char*, std::vector<std::string>>> kStart = {
    {"a/m1", {"Privat", "projekt", "Alpha"}},
    {"a/q1", {}},
    {"a/m2", {"Privat"}},
    {"b/m1", {"PROJEKT", "Beta", "projekt"}},
};

// Each test gets a fresh fixture and so starts from kStart, whatever the test before it changed.
class CategoryCommands : public two_sources::BothSources {
protected:
    // Does not call the base class's SetUp, so `source` has to be ready once the fixture is
    // constructed. The empty list for a/q1 is set as well, which clears anything the message came
    // with.
    void SetUp() override {
        for (const auto& [id, list] : kStart)
            source->set_categories(ids({id}), list);
    }

    // An unknown message gives a marker text, so that a missing message cannot pass for one
    // without categories.
    std::vector<std::string> categories_of(const char* id) const {
        auto m = source->message(cs::MessageId(id));
        return m ? m->categories : std::vector<std::string>{"(unknown)"};
    }
};

// Runs each TEST_P of this fixture twice, once per source, so both have to give the same results.
INSTANTIATE_TEST_SUITE_P(Sources, CategoryCommands, testing::Values(false, true),
                         two_sources::source_name);

} // namespace

// The first call finds the category on b/m1 but not on a/q1 or a/m2, so it sets it on all three
// and answers 1. The second finds it on all three, clears it and answers 0. The unknown id "nope"
// does not count as a message without the category; otherwise the second call would set again.
TEST_P(CategoryCommands, ToggleSetsOnAMixedSelectionThenClearsEveryTextOfTheCategory) {
    const auto selected = ids({"a/q1", "nope", "b/m1", "a/m2"});
    EXPECT_EQ(cat::toggle_category(*source, kCategories, selected, "projekt"), 1);
    EXPECT_THAT(categories_of("a/q1"), ElementsAre("projekt"));
    EXPECT_THAT(categories_of("a/m2"), ElementsAre("Privat", "projekt"));
    // The texts standing for the category go; the new id goes last.
    EXPECT_THAT(categories_of("b/m1"), ElementsAre("Beta", "projekt"));

    EXPECT_EQ(cat::toggle_category(*source, kCategories, selected, "projekt"), 0);
    EXPECT_THAT(categories_of("a/q1"), ElementsAre());
    EXPECT_THAT(categories_of("a/m2"), ElementsAre("Privat"));
    EXPECT_THAT(categories_of("b/m1"), ElementsAre("Beta"));
    // a/m1 carries the category too but was not selected, so it keeps it.
    EXPECT_THAT(categories_of("a/m1"), ElementsAre("Privat", "projekt", "Alpha"));
}

// The answer 2 means that there was no message to toggle. Ids the source does not know are treated
// like an empty selection.
TEST_P(CategoryCommands, ToggleOnAnUnknownOrEmptySelectionChangesNothing) {
    EXPECT_EQ(cat::toggle_category(*source, kCategories, {}, "projekt"), 2);
    EXPECT_EQ(cat::toggle_category(*source, kCategories, ids({"gone", "x"}), "projekt"), 2);
    for (const auto& [id, list] : kStart)
        EXPECT_EQ(categories_of(id), list) << id;
}

// b/m1 is selected but lacks the text, so its list stays as it was, with both "PROJEKT" and
// "projekt": removing does not tidy up other entries.
TEST_P(CategoryCommands, RemovingAnOtherTextTouchesOnlyTheMessagesThatCarryIt) {
    cat::remove_other_category(*source, ids({"a/m1", "a/q1", "b/m1"}), "Privat");
    EXPECT_THAT(categories_of("a/m1"), ElementsAre("projekt", "Alpha"));
    EXPECT_THAT(categories_of("a/m2"), ElementsAre("Privat")); // not selected
    EXPECT_THAT(categories_of("b/m1"), ElementsAre("PROJEKT", "Beta", "projekt"));
    // Exact text only.
    cat::remove_other_category(*source, ids({"a/m2"}), "privat");
    EXPECT_THAT(categories_of("a/m2"), ElementsAre("Privat"));
}

// The answer is 2 for four ids: a/m1 and a/m2 had categories, a/q1 had none and "gone" is unknown.
TEST_P(CategoryCommands, ClearingCountsTheMessagesThatHadCategories) {
    EXPECT_EQ(cat::clear_categories(*source, ids({"a/m1", "a/q1", "a/m2", "gone"})), 2);
    for (const char* id : {"a/m1", "a/q1", "a/m2"})
        EXPECT_THAT(categories_of(id), ElementsAre()) << id;
    EXPECT_THAT(categories_of("b/m1"), ElementsAre("PROJEKT", "Beta", "projekt"));
    // Depends on the call above, which already emptied a/m1, so nothing is left to count.
    EXPECT_EQ(cat::clear_categories(*source, ids({"a/m1", "a/q1"})), 0);
}
