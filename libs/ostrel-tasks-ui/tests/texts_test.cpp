#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/texts.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace texts = ostrel_tasks_ui::texts;

// From the test data directory, not __FILE__: a compiler cache may hand the compiler a relative
// source path.
std::filesystem::path library() {
    return (std::filesystem::path(OSTREL_TEST_DATA) / "../..").lexically_normal();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of each "## " section, in order.
std::vector<std::vector<std::string>> sections_of(const std::string& text) {
    static const std::regex entry(R"(^(tasks-[a-z0-9-]+) =.*)");
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.starts_with("## "))
            sections.emplace_back();
        else if (std::regex_match(line, m, entry)) {
            if (sections.empty())
                ADD_FAILURE() << "key before the first section: " << line;
            else
                sections.back().push_back(m[1]);
        }
    }
    return sections;
}

std::string resource_file(const char* language) {
    return read_file(library() / "resources" / language / "tasks.ftl");
}

// The keys in the order the module's texts give them, from tests/data/tasks_keys.txt.
std::vector<std::vector<std::string>> expected_sections() {
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(read_file(std::filesystem::path(OSTREL_TEST_DATA) / "tasks_keys.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            sections.emplace_back();
        else if (line.starts_with("tasks-"))
            sections.back().push_back(line);
    }
    return sections;
}

TEST(TasksResources, BothLanguagesHoldTheModulesKeysSectionBySectionAndEveryOneResolves) {
    const auto expected = expected_sections();
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (const auto& section : expected) {
        sizes.push_back(section.size());
        total += section.size();
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{13, 12, 37, 8, 38, 14, 11, 6}));
    EXPECT_EQ(total, 139u);
    const auto de = sections_of(resource_file("de"));
    EXPECT_EQ(de, expected);
    EXPECT_EQ(sections_of(resource_file("en")), expected);
    ostrel_i18n::Args args;
    for (const char* name : {"date", "text", "done", "total", "priority", "count", "open",
                             "completed", "title", "name", "entry"})
        args.emplace_back(name, std::string("x"));
    for (const char* language : {"de", "en"}) {
        // The library embeds the very files.
        EXPECT_EQ(texts::resource_text(language), resource_file(language)) << language;
        auto translator =
            ostrel_i18n::Translator::create(language, {{language, texts::resource_text(language)}});
        ASSERT_TRUE(translator.has_value()) << language;
        for (const auto& section : de)
            for (const std::string& key : section) {
                const std::string text = translator->tr_args(key, args);
                EXPECT_NE(text, key) << language;
                EXPECT_EQ(text.find('{'), std::string::npos) << language << ": " << key;
            }
    }
    EXPECT_EQ(texts::resource_text("fr"), "");
}

// Every "tasks-…" literal of the library's sources that looks like a text key is a key of
// both resources; a widget's element id ("tasks-sort-menu") only looks like one.
TEST(TasksResources, EveryKeyTheSourcesNameIsInTheResources) {
    std::set<std::string> keys;
    for (const auto& section : sections_of(resource_file("en")))
        keys.insert(section.begin(), section.end());
    static const std::regex literal(
        R"re("(tasks-(date|nav|list|details|sort|ribbon|error|panes|time)-[a-z0-9-]+)")re");
    std::size_t found = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(library() / "ostrel_tasks_ui")) {
        const std::string text = read_file(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
            static const std::string_view object_name = "setObjectName(";
            const auto at = static_cast<std::size_t>(it->position(0));
            if (at >= object_name.size() &&
                std::string_view(text).substr(at - object_name.size(), object_name.size()) ==
                    object_name)
                continue;
            ++found;
            EXPECT_TRUE(keys.contains((*it)[1])) << (*it)[1] << " in " << entry.path();
        }
    }
    // The group titles alone are nine literals; a scan that finds nothing scans nowhere.
    EXPECT_GE(found, 9u);
}

TEST(TasksTexts, SidebarEntriesTellTheirOpenCountInWords) {
    texts::register_resources();
    struct Case {
        const char* language;
        std::int64_t count;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"de", 0, "Einkauf, keine offenen Aufgaben"}, {"de", 1, "Einkauf, eine offene Aufgabe"},
        {"de", 3, "Einkauf, 3 offene Aufgaben"},      {"en", 0, "Einkauf, no open tasks"},
        {"en", 1, "Einkauf, one open task"},          {"en", 3, "Einkauf, 3 open tasks"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ostrel_i18n::set_language(c.language).has_value());
        EXPECT_EQ(ostrel_i18n::tr_args("tasks-nav-entry",
                                       {{"name", std::string("Einkauf")}, {"count", c.count}}),
                  c.expected);
    }
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    const std::string entry = ostrel_i18n::tr_args(
        "tasks-nav-entry", {{"name", std::string("Geteilt")}, {"count", std::int64_t{1}}});
    EXPECT_EQ(ostrel_i18n::tr_args("tasks-nav-entry-read-only", {{"entry", entry}}),
              "Geteilt, eine offene Aufgabe, schreibgeschützt");
}

TEST(TasksTexts, CountsSaturateAtTheLargestFluentNumber) {
    EXPECT_EQ(texts::count_arg(7), 7);
    EXPECT_EQ(texts::count_arg(UINT64_MAX), INT64_MAX);
}

} // namespace
