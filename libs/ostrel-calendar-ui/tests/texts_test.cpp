// Nothing in this program installs a translator or chooses a language: every lookup here goes
// through the module's own translator.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_calendar_ui/format.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace texts = ostrel_calendar_ui::texts;

// From the test data directory, not __FILE__: a compiler cache may hand the compiler a relative
// source path.
std::filesystem::path library() {
    return (std::filesystem::path(OSTREL_TEST_DATA) / "../..").lexically_normal();
}

// Read as binary, because the result is compared byte for byte with the embedded resource. A file
// that cannot be opened gives an empty string and no error, which the key counts in the tests then
// reveal.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string resource_file(const char* language) {
    return read_file(library() / "resources" / language / "calendar.ftl");
}

// The message keys of a resource, in order.
std::vector<std::string> keys_of(const std::string& text) {
    // A message starts in the first column: "calendar-today = Heute" gives "calendar-today".
    // Comments and indented continuation lines do not match. Repeated keys stay in the list, so
    // that its length can expose them.
    static const std::regex entry(R"(^(calendar-[a-z0-9-]+) =.*)");
    std::vector<std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry))
            keys.push_back(m[1]);
    }
    return keys;
}

// Per message key the variables its text uses, selectors included.
std::map<std::string, std::set<std::string>> variables_of(const std::string& text) {
    // A message may span several lines. Its variables are collected under the last key seen, until
    // an empty line or a comment ends it.
    static const std::regex entry(R"(^(calendar-[a-z0-9-]+) =.*)");
    static const std::regex variable(R"(\$([a-z]+))");
    std::map<std::string, std::set<std::string>> out;
    std::string key;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry))
            key = m[1];
        else if (line.empty() || line.starts_with("#"))
            key.clear();
        if (key.empty())
            continue;
        // Creates the entry even when the line uses no variable, so the map has one entry for each
        // message and comparing two maps compares their keys too.
        auto& names = out[key];
        for (std::sregex_iterator it(line.begin(), line.end(), variable), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return out;
}

// The keys of tests/data/calendar_keys.txt, by area.
std::vector<std::vector<std::string>> expected_areas() {
    std::vector<std::vector<std::string>> areas;
    std::istringstream in(read_file(std::filesystem::path(OSTREL_TEST_DATA) / "calendar_keys.txt"));
    // A line starting with "## " opens a new area and must come before the first key, because
    // back() needs an area to add to. Other lines are skipped.
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            areas.emplace_back();
        else if (line.starts_with("calendar-"))
            areas.back().push_back(line);
    }
    return areas;
}

TEST(CalendarResources, BothLanguagesHoldTheSame257KeysAndEveryOneResolves) {
    std::vector<std::size_t> sizes;
    std::set<std::string> expected;
    for (const auto& area : expected_areas()) {
        sizes.push_back(area.size());
        expected.insert(area.begin(), area.end());
    }
    // The areas add up to 257, and the set below has 257 members too, so no key is listed twice,
    // whether in one area or in two.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{22, 7, 14, 25, 40, 20, 27, 12, 8, 17, 21, 23, 21}));
    EXPECT_EQ(expected.size(), 257u);

    // One set of arguments serves all messages, each taking what it names. Numbers are passed as
    // integers so that texts which choose by a number can do so, the others as plain strings.
    ostrel_i18n::Args args;
    for (const char* name :
         {"start", "end", "weekday", "day", "title", "status", "time", "current", "city", "zone",
          "name", "summary", "unknown", "when", "answer", "organizer", "address", "date"})
        args.emplace_back(name, std::string("x"));
    for (const char* name : {"count", "minutes", "total", "free", "size", "changes", "conflicts"})
        args.emplace_back(name, std::int64_t{2});

    for (const char* language : {"de", "en"}) {
        const std::string file = resource_file(language);
        EXPECT_EQ(texts::resource_text(language), file) << language; // the very file is embedded
        const std::vector<std::string> keys = keys_of(file);
        // The length of the list and the equal set together rule out a key defined twice in one
        // resource.
        EXPECT_EQ(keys.size(), 257u) << language;
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected) << language;

        // The translator gets this one language and nothing else, so a missing text cannot be
        // covered by the other resource.
        auto translator =
            ostrel_i18n::Translator::create(language, {{language, texts::resource_text(language)}});
        ASSERT_TRUE(translator.has_value()) << language;
        for (const std::string& key : keys) {
            const std::string text = translator->tr_args(key, args);
            // A lookup that fails answers with the key, and a placeholder without a value would
            // leave a brace in the text. Both are checked for each key.
            EXPECT_NE(text, key) << language;
            EXPECT_EQ(text.find('{'), std::string::npos) << language << ": " << key;
        }
    }
    // A German text may not ask for a value the English one goes without, nor the other way.
    const auto de_variables = variables_of(resource_file("de"));
    EXPECT_EQ(de_variables.size(), 257u);
    EXPECT_EQ(de_variables, variables_of(resource_file("en")));
    // One known entry is checked by name, since two maps that were both read wrongly could still
    // be equal.
    EXPECT_EQ(de_variables.at("calendar-availability-some-free"),
              (std::set<std::string>{"free", "total"}));
    EXPECT_TRUE(resource_file("de").starts_with("# Texte des Kalender-Moduls, Deutsch.\n"));
    EXPECT_TRUE(resource_file("en").starts_with("# Calendar module texts, English.\n"));
    EXPECT_EQ(texts::resource_text("fr"), "");
}

// Every text key the library's sources name is in both resources. Element ids of the module also
// begin with "calendar-", so a literal that neither resource holds counts as a key only where it
// is handed to a lookup.
TEST(CalendarResources, EveryKeyTheSourcesNameIsInTheResources) {
    const std::vector<std::string> de = keys_of(resource_file("de"));
    const std::vector<std::string> en = keys_of(resource_file("en"));
    const std::set<std::string> de_keys(de.begin(), de.end());
    const std::set<std::string> en_keys(en.begin(), en.end());
    // The last character must be a letter or digit, so a prefix such as "calendar-mini-" that is
    // completed at run time is not taken for a key.
    static const std::regex literal(R"re("(calendar-[a-z0-9-]*[a-z0-9])")re");
    // Matches a literal given as the first argument of one of these functions; the key is the
    // second group.
    static const std::regex lookup(
        R"re(\b(text|text_with_args|with|tr|tr_args)\(\s*"(calendar-[a-z0-9-]+)")re");
    std::size_t found = 0;
    std::size_t lookups = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(library() / "ostrel_calendar_ui")) {
        const std::string source = read_file(entry.path());
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            const std::string key = (*it)[1];
            // This scan covers keys that are stored or passed on before being looked up. A literal
            // found in just one resource fails, one found in neither is taken for an element id.
            if (de_keys.contains(key) || en_keys.contains(key)) {
                ++found;
                EXPECT_TRUE(de_keys.contains(key)) << key << " only in English";
                EXPECT_TRUE(en_keys.contains(key)) << key << " only in German";
            }
        }
        // The stricter scan: a key given straight to a lookup must be in both resources, so a
        // misspelt one fails here although the first scan passes over it.
        for (std::sregex_iterator it(source.begin(), source.end(), lookup), end; it != end; ++it) {
            ++lookups;
            const std::string key = (*it)[2];
            EXPECT_TRUE(de_keys.contains(key) && en_keys.contains(key))
                << key << " looked up in " << entry.path();
        }
    }
    // The composed texts alone name some sixty keys; a scan that finds few scans nowhere.
    EXPECT_GE(found, 60u);
    EXPECT_GE(lookups, 40u);
}

TEST(CalendarTexts, WithoutATranslatorLookupsAnswerGermanAndAnUnknownKeyAnswersItself) {
    // The current translator is shared by the whole program, so this holds only while no test in
    // it sets a language.
    ASSERT_EQ(ostrel_i18n::current_translator(), nullptr);
    struct Case {
        const char* key;
        ostrel_i18n::Args args;
        const char* expected;
    };
    // The counts 1 and 2 check singular and plural, the sizes 0 and 14 the special case and the
    // plain number. An unknown key comes back as it is, with or without arguments.
    const std::vector<Case> cases = {
        {"calendar-today", {}, "Heute"},
        {"calendar-month-more", {{"count", std::int64_t{1}}}, "+1 weiterer"},
        {"calendar-month-more", {{"count", std::int64_t{2}}}, "+2 weitere"},
        {"calendar-detail-separator", {}, " · "},
        {"calendar-meeting-prefix", {}, "velkMeet-Besprechung"},
        {"calendar-editor-shrink-tip",
         {{"size", std::int64_t{0}}},
         "Schrift kleiner (Strg+[) · jetzt Standard"},
        {"calendar-editor-shrink-tip",
         {{"size", std::int64_t{14}}},
         "Schrift kleiner (Strg+[) · jetzt 14 pt"},
        {"calendar-editor-text-image-placeholder", {}, "[Bild]"},
        {"calendar-no-such-text", {}, "calendar-no-such-text"},
        {"calendar-no-such-text", {{"count", std::int64_t{3}}}, "calendar-no-such-text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts::text_with_args(c.key, c.args), c.expected) << c.key;
    EXPECT_EQ(texts::text("calendar-error-invalid-event"), "Der Termin ist unvollständig.");
    EXPECT_EQ(texts::builtin_translator().language_tag(), "de");
    // Still no translator: the module's own one is no current translator.
    EXPECT_EQ(ostrel_i18n::current_translator(), nullptr);
}

TEST(CalendarTexts, TheMeetingPrefixStaysGermanInEnglish) {
    // Asks its own translator directly and does not make it the current one, which the tests that
    // expect none depend on.
    auto en = ostrel_i18n::Translator::create("en", {{"en", texts::resource_text("en")}});
    ASSERT_TRUE(en.has_value());
    // The prefix is the same in both languages, whereas the heading below it is translated.
    EXPECT_EQ(en->tr("calendar-meeting-prefix"), "velkMeet-Besprechung");
    EXPECT_EQ(en->tr("calendar-meeting-heading"), "velkMeet meeting");
    EXPECT_EQ(en->tr_args("calendar-month-more", {{"count", std::int64_t{1}}}), "+1 more");
}

TEST(CalendarFormats, BeforeAnyLanguageIsSetDatesAndTimesAreGerman) {
    // Checked first, because with a language set the German results below would prove nothing
    // about the default.
    ASSERT_EQ(ostrel_i18n::current_language(), std::nullopt);
    const ostrel_calendar_ui::WeekConfig config;
    EXPECT_EQ(texts::formats_request(config).locale, "de");
    EXPECT_EQ(texts::format_date({2006, 11, 22}, config), "22.11.2006");
    // Times of day are minutes since midnight: 570 is 9 * 60 + 30, hence 09:30.
    EXPECT_EQ(texts::format_time_of_day(570, config), "09:30");
    EXPECT_EQ(texts::month_name(3, config), "März");
    // Weekdays count from Monday as 1, so 7 is Sunday; months likewise start at 1.
    EXPECT_EQ(texts::weekday_name(7, config), "Sonntag");
}

} // namespace
