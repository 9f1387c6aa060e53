/*
 * Keeps three things in step: the German and English text resources, the list of expected keys in
 * the test data, and the keys that the library's sources name. The resource files are read from
 * the source tree and split into sections, then compared with the key list and with the texts
 * embedded in the library. A second test searches the sources for key literals and looks each up
 * in the resources. The last one checks the finished wording for different counts in the
 * process-wide language.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace texts = ostrel_people_ui::texts;

// From the test data directory, not __FILE__: a compiler cache may hand the compiler a relative
// source path.
std::filesystem::path library() {
    // Goes two levels up from the data directory, so ".../tests/data" leads to the library's root.
    // lexically_normal only shortens the path's text and does not touch the disk.
    return (std::filesystem::path(OSTREL_TEST_DATA) / "../..").lexically_normal();
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are for the comparison with the embedded text. A file
    // that cannot be opened gives an empty string, which the callers notice as missing sections or
    // keys.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of each "## " section, in order.
std::vector<std::vector<std::string>> sections_of(const std::string& text) {
    // Matches only lines that start with the key itself, so comments and indented continuation
    // lines are passed over. The first group is the key without its value.
    static const std::regex entry(R"(^(people-[a-z0-9-]+) =.*)");
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.starts_with("## "))
            sections.emplace_back();
        else if (std::regex_match(line, m, entry)) {
            // back() needs at least one section, so a key ahead of the first heading is reported
            // and left out.
            if (sections.empty())
                ADD_FAILURE() << "key before the first section: " << line;
            else
                sections.back().push_back(m[1]);
        }
    }
    return sections;
}

std::string resource_file(const char* language) {
    return read_file(library() / "resources" / language / "people.ftl");
}

// The keys in the order the module's texts give them, from tests/data/people_keys.txt.
std::vector<std::vector<std::string>> expected_sections() {
    // Headings only start a new section and their wording is not compared. A key line goes into
    // the latest section, so the data file needs a "## " line before its first key.
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(read_file(std::filesystem::path(OSTREL_TEST_DATA) / "people_keys.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            sections.emplace_back();
        else if (line.starts_with("people-"))
            sections.back().push_back(line);
    }
    return sections;
}

TEST(PeopleResources, BothLanguagesHoldTheModulesKeysSectionBySectionAndEveryOneResolves) {
    const auto expected = expected_sections();
    // Without this, an unreadable key list and unreadable resources would both be empty and
    // compare as equal.
    ASSERT_FALSE(expected.empty());
    const auto de = sections_of(resource_file("de"));
    EXPECT_EQ(de, expected);
    EXPECT_EQ(sections_of(resource_file("en")), expected);
    // One set of arguments serves every key, so it has to cover each variable that any text uses.
    // A text with a new variable needs its name added here.
    ostrel_i18n::Args args;
    for (const char* name : {"name", "label", "company", "department", "title", "what", "example"})
        args.emplace_back(name, std::string("x"));
    // Counts are passed as integers and not as text, so that the plural forms can be chosen by
    // number.
    args.emplace_back("count", std::int64_t{2});
    args.emplace_back("others", std::int64_t{2});
    for (const char* language : {"de", "en"}) {
        // The library embeds the very files.
        EXPECT_EQ(texts::resource_text(language), resource_file(language)) << language;
        auto translator =
            ostrel_i18n::Translator::create(language, {{language, texts::resource_text(language)}});
        ASSERT_TRUE(translator.has_value()) << language;
        for (const auto& section : de)
            for (const std::string& key : section) {
                const std::string text = translator->tr_args(key, args);
                // A text equal to its key means that the lookup found nothing; a "{" left over in
                // the result means that a variable was not filled in.
                EXPECT_NE(text, key) << language;
                EXPECT_EQ(text.find('{'), std::string::npos) << language << ": " << key;
            }
    }
    // A language without resources gives an empty text.
    EXPECT_EQ(texts::resource_text("fr"), "");
}

// Every "people-…" literal of the library's sources that names a text is a key of both
// resources: those handed to the translator, and those of the areas that hold only texts (the
// other areas share the prefix with element ids).
TEST(PeopleResources, EveryKeyTheSourcesNameIsInTheResources) {
    // The English keys are enough here, because the test above holds both languages to the same
    // list.
    std::set<std::string> keys;
    for (const auto& section : sections_of(resource_file("en")))
        keys.insert(section.begin(), section.end());
    // The key is the second group, after the function's name. \s* also spans line breaks, so a
    // call whose key stands on the next line is found too.
    static const std::regex translated(R"re((tr|tr_args|with_name)\(\s*"(people-[a-z0-9-]+)")re");
    // Lists the areas whose literals are texts. "people-list-empty" is taken as a key, while
    // "people-list-pane" and "people-nav-pane" are element ids and do not match. A new area of
    // texts that are not passed straight to the translator has to be added here to be checked.
    static const std::regex text_area(
        R"re("(people-(error|message|ribbon|menu|editor|country-[a-z]|delete-|group-delete-|group-name-missing|panes-resize|nav-(name|own|shared|groups|no-groups|default|central|favorites|item)|list-(name|empty|no-match|search|group|status|favorite|separator)|card-(email|phone|address|birthday|note|categories|kind|company-|title-|read-only|members|empty-))[a-z0-9-]*)")re");
    std::size_t found = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(library() / "ostrel_people_ui")) {
        const std::string text = read_file(entry.path());
        // Each pattern comes with the number of the group that holds its key.
        for (const auto& [pattern, group] : {std::pair{&translated, 2}, std::pair{&text_area, 1}})
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end;
                 ++it) {
                // Counts matches, not different keys: a literal that both patterns find counts
                // twice.
                ++found;
                EXPECT_TRUE(keys.contains((*it)[group])) << (*it)[group] << " in " << entry.path();
            }
    }
    // The ribbon alone names over twenty; a scan that finds nothing scans nowhere.
    EXPECT_GE(found, 20u);
}

TEST(PeopleTexts, CountsPickTheirPluralForm) {
    texts::register_resources();
    struct Case {
        const char* language;
        const char* key;
        std::int64_t count;
        const char* expected;
    };
    // Zero has its own words in the two list texts ("Keine Kontakte"), but the navigation item
    // keeps the digit and takes the plural: "0 Einträge".
    const std::vector<Case> cases = {
        {"de", "people-list-status", 0, "Keine Kontakte"},
        {"de", "people-list-status", 1, "1 Kontakt"},
        {"de", "people-list-status", 3, "3 Kontakte"},
        {"de", "people-list-search-status", 0, "Keine Treffer"},
        {"de", "people-list-search-status", 1, "1 Treffer"},
        {"en", "people-list-status", 1, "1 contact"},
        {"en", "people-list-search-status", 0, "No results"},
        {"en", "people-list-search-status", 4, "4 results"},
        {"de", "people-nav-item-name", 1, "Privat, 1 Eintrag"},
        {"de", "people-nav-item-name", 0, "Privat, 0 Einträge"},
        {"en", "people-nav-item-name", 2, "Privat, 2 items"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ostrel_i18n::set_language(c.language).has_value());
        // Both arguments go to every key, although the list texts show only the count.
        EXPECT_EQ(
            ostrel_i18n::tr_args(c.key, {{"label", std::string("Privat")}, {"count", c.count}}),
            c.expected)
            << c.language << " " << c.key << " " << c.count;
    }
    // The table ends on English, so German is set again for the texts below.
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(ostrel_i18n::tr("people-list-separator"), ", ");
    EXPECT_EQ(ostrel_i18n::tr_args("people-delete-question", {{"name", std::string("Anna Berg")}}),
              "„Anna Berg“ wird endgültig gelöscht und aus allen Verteilerlisten entfernt.");
}

} // namespace
