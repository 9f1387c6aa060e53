/*
 * Checks the mail module's wording from two sides: the resource files in the repository and the
 * finished sentences made from them. The first tests parse each language's file into a Layout and
 * hold it against the key list in the test data, the embedded copy and the key literals in the
 * sources. The later ones set a language, call the translator or a text builder and compare whole
 * sentences. The language is shared by the process, so these tests set it before they ask for
 * text. A new key belongs in the key list and in both files, at the same place of the same
 * section.
 */
#include <chrono>
#include <date/tz.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace texts = ostrel_mail_ui::texts;
namespace sp = ostrel_core::store::send_problem;
using ostrel_core::store::Address;
using ostrel_core::store::FolderRole;
using ostrel_i18n::Args;

// From the test data directory, not __FILE__: a compiler cache may hand the compiler a relative
// source path.
std::filesystem::path repository() {
    // The test data lies in libs/ostrel-mail-ui/tests/data, so four steps up lead to the root.
    // lexically_normal works on the path's text alone and does not touch the disk.
    return (std::filesystem::path(OSTREL_TEST_DATA) / "../../../..").lexically_normal();
}

// Binary mode keeps the line ends as they are, so the result can be compared byte for byte with
// the embedded text. A file that cannot be opened gives an empty string and no error; callers have
// to check for that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// getline drops the line break, and a break at the very end does not add an empty line: "a\nb\n"
// gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A resource's sections: the key lists between its "## " comment lines, in order.
struct Layout {
    // Kept word for word with the leading #, since a test compares these lines exactly.
    std::vector<std::string> header; // the comment lines before the first section
    // The sections' titles are not stored. Two layouts are compared by the position of their
    // sections and the keys in them.
    std::vector<std::vector<std::string>> sections;
    // Joins the sections in order and keeps duplicates, which the check for a key given twice
    // relies on.
    std::vector<std::string> keys() const {
        std::vector<std::string> all;
        for (const auto& s : sections)
            all.insert(all.end(), s.begin(), s.end());
        return all;
    }
};

// Reads just enough of the resource format for the tests: section lines, other comments and the
// lines on which a key begins. Mistakes in the layout are reported as test failures on the way,
// and reading goes on.
Layout layout_of(const std::string& text) {
    // A key begins in the first column and is followed by " =". Indented lines, such as the
    // branches of a plural, do not match and are passed over. Group 1 is the key.
    static const std::regex entry(R"(^([a-z][a-z0-9-]*) =.*)");
    Layout layout;
    for (const std::string& line : lines_of(text)) {
        std::smatch m;
        // Must be asked before the plain "#", which a section line begins with as well; the other
        // way round no section would ever be opened.
        if (line.starts_with("## ")) {
            layout.sections.emplace_back();
        } else if (line.starts_with("#")) {
            EXPECT_TRUE(layout.sections.empty()) << "comment inside a section: " << line;
            layout.header.push_back(line);
        } else if (std::regex_match(line, m, entry)) {
            // back() on an empty vector is undefined, so a key that comes too early is reported
            // and left out.
            if (layout.sections.empty())
                ADD_FAILURE() << "key before the first section: " << line;
            else
                layout.sections.back().push_back(m[1]);
        }
    }
    return layout;
}

std::string resource_file(const char* language) {
    return read_file(repository() / "libs/ostrel-mail-ui/resources" / language / "mail.ftl");
}

// The keys in the order the module's texts give them, from tests/data/mail_keys.txt.
Layout expected_layout() {
    // Lines of the key list that are neither a section nor a key are ignored. A section line has
    // to come before the first key, because the key is added to the last section without asking
    // whether there is one.
    Layout layout;
    for (const std::string& line :
         lines_of(read_file(std::filesystem::path(OSTREL_TEST_DATA) / "mail_keys.txt"))) {
        if (line.starts_with("## "))
            layout.sections.emplace_back();
        else if (line.starts_with("mail-"))
            layout.sections.back().push_back(line);
    }
    return layout;
}

// A failure ends this helper but not its caller, which then goes on in the language set before.
void use_language(const char* language) {
    texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(MailResources, BothHoldTheModulesKeysSectionBySectionInTheSameOrder) {
    const Layout expected = expected_layout();
    // The fixed totals guard the key list itself: had it lost lines together with the resources,
    // the comparisons below would still agree. Adding or removing a key or section means changing
    // these numbers too.
    ASSERT_EQ(expected.sections.size(), 16u);
    ASSERT_EQ(expected.keys().size(), 448u);
    for (const char* language : {"de", "en"}) {
        const std::string text = resource_file(language);
        // read_file answers a missing file with an empty string; without this check the failure
        // would show up only as a confusing difference further down.
        ASSERT_FALSE(text.empty()) << language;
        // The library embeds the very files.
        EXPECT_EQ(texts::resource_text(language), text) << language;
        const Layout layout = layout_of(text);
        // Compares lists of lists, so a key that is missing, swapped with its neighbour or put
        // into the next section fails alike.
        EXPECT_EQ(layout.sections, expected.sections) << language;
        const auto keys = layout.keys();
        // A set holds each key once. If it is smaller than the list, some key occurs twice, which
        // the comparison above would let through if the key list had the same duplicate.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
            << language << ": a key twice";
    }
    // A language without a resource gives empty text rather than the English one.
    EXPECT_TRUE(texts::resource_text("fr").empty());
}

TEST(MailResources, BeginWithTheThreeRuleLinesAndNameEveryKeyByAreaAndName) {
    // The lines must match exactly, in number, order and wording; an additional comment line at
    // the top of a resource fails the test.
    const std::map<std::string, std::vector<std::string>> header = {
        {"de",
         {"# Texte des Mail-Moduls, Deutsch.",
          "# Schlüssel: mail-<bereich>-<name>. Hinweise (Tooltips) sind eigene Schlüssel mit -tip.",
          "# Datum, Uhrzeit und Zahlen stehen nie hier: Sie kommen fertig formatiert als "
          "Argument."}},
        {"en",
         {"# Texts of the mail module, English.",
          "# Keys: mail-<area>-<name>. Tooltips are separate keys ending in -tip.",
          "# Dates, times and numbers never live here: they arrive formatted as arguments."}}};
    // Asks for at least two parts after "mail-": mail-list-status passes, mail-list does not.
    // Capitals, underscores and doubled hyphens are refused.
    static const std::regex key(R"(mail-[a-z0-9]+(-[a-z0-9]+)+)");
    for (const auto& [language, lines] : header) {
        const Layout layout = layout_of(resource_file(language.c_str()));
        EXPECT_EQ(layout.header, lines) << language;
        for (const std::string& k : layout.keys())
            EXPECT_TRUE(std::regex_match(k, key)) << language << ": " << k;
    }
}

// Every key's text in one language alone, with every argument any key takes: it resolves (no
// fallback to the key or to English) and leaves no placeholder behind.
TEST(MailResources, EveryKeyResolvesInEachLanguageAloneWithoutALeftOverPlaceholder) {
    // The numbers are passed as integers so that plural forms can be chosen by them, and "other"
    // for day picks the wording with a date. Only the branches these values select are rendered.
    // An argument with a new name has to be added here or to the list below, or its placeholder
    // stays in the text and the test fails.
    Args args = {{"day", std::string("other")}, {"count", std::int64_t{3}},
                 {"size", std::int64_t{12}},    {"percent", std::int64_t{40}},
                 {"unread", std::int64_t{2}},   {"selected", std::int64_t{2}},
                 {"forever", std::int64_t{1}},  {"megabytes", std::int64_t{5}},
                 {"saved", std::int64_t{1}},    {"total", std::int64_t{2}},
                 {"failed", std::int64_t{1}}};
    // Arguments whose value does not matter: the test asks whether they are filled in, not how the
    // sentence reads.
    for (const char* name :
         {"weekday", "date",      "time",  "folder",   "address", "prefix",  "subject", "to",
          "sent",    "displayed", "name",  "known",    "domain",  "similar", "shown",   "actual",
          "reason",  "used",      "limit", "attached", "start",   "end",     "files",   "class"})
        args.emplace_back(name, std::string("x"));
    const auto keys = expected_layout().keys();
    for (const char* language : {"de", "en"}) {
        // A translator of its own with a single resource, independent of the process-wide language
        // and of what other tests have registered.
        auto translator =
            ostrel_i18n::Translator::create(language, {{language, texts::resource_text(language)}});
        ASSERT_TRUE(translator.has_value()) << language;
        for (const std::string& key : keys) {
            const std::string text = translator->tr_args(key, args);
            // A key that cannot be resolved comes back as its own name, so text equal to the key
            // means a missing entry.
            EXPECT_NE(text, key) << language;
            EXPECT_FALSE(text.empty()) << language << ": " << key;
            EXPECT_EQ(text.find('{'), std::string::npos) << language << ": " << key << ": " << text;
        }
    }
}

// Every "mail-<area>-…" literal of the module's, the core's and the program's sources names a
// key of both resources; the area words are those of the resources, so element ids such as
// "mail-placeholder" are not taken for keys.
TEST(MailResources, EveryMailKeyTheSourcesNameIsInBothResources) {
    // The keys are kept per language, so that a failure tells which of the two resources lacks the
    // key.
    std::set<std::string> keys_de, keys_en, areas;
    for (const std::string& k : layout_of(resource_file("de")).keys())
        keys_de.insert(k);
    for (const std::string& k : layout_of(resource_file("en")).keys()) {
        keys_en.insert(k);
        // "mail-" is five characters long, so the area runs from there to the next hyphen: in
        // mail-list-status that hyphen is at 9, which gives four characters, list.
        areas.insert(k.substr(5, k.find('-', 5) - 5));
    }
    // The raw string has the delimiter re because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. Group 1 is the whole key, group 2 the
    // area. The closing quote is part of the pattern, so the beginning of a key that is put
    // together at run time, such as "mail-list-", does not match.
    static const std::regex literal(R"re("(mail-([a-z0-9]+)-[a-z0-9-]+)")re");
    std::size_t found = 0;
    for (const char* dir : {"libs/ostrel-mail-ui/ostrel_mail_ui", "libs/ostrel-core/ostrel_core",
                            "libs/ostrel-ui/ostrel_ui", "apps/ostrel/ostrel"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(repository() / dir)) {
            const auto ext = entry.path().extension();
            // Only .cpp and .hpp files are read; a directory or resource file met on the way is
            // skipped.
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp"))
                continue;
            // The text needs a name of its own: the regex iterator points into it for as long as
            // the loop runs.
            const std::string text = read_file(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
                if (!areas.contains((*it)[2]))
                    continue;
                // Counted after the filter by area, so element ids do not help to reach the
                // minimum at the end.
                ++found;
                const std::string key = (*it)[1];
                EXPECT_TRUE(keys_de.contains(key)) << key << " in " << entry.path();
                EXPECT_TRUE(keys_en.contains(key)) << key << " in " << entry.path();
            }
        }
    }
    // The folder names alone are seven literals; a scan that finds nothing scans nowhere.
    EXPECT_GE(found, 7u);
}

struct PluralCase {
    const char* language;
    const char* key;
    std::int64_t count;
    const char* expected;
};

TEST(MailTexts, PluralFormsFollowTheCountInBothLanguages) {
    // Zero is where the keys differ. mail-list-status and mail-folder-marked-read use the plural
    // with the number, while the search hits have wording of their own, "No results".
    // mail-compose-attach-unreadable spells out the one in English, yet writes 0 as a number.
    const std::vector<PluralCase> cases = {
        {"en", "mail-list-status", 0, "0 items"},
        {"en", "mail-list-status", 1, "1 item"},
        {"en", "mail-list-status", 3, "3 items"},
        {"de", "mail-list-status", 0, "0 Elemente"},
        {"de", "mail-list-status", 1, "1 Element"},
        {"de", "mail-list-status", 3, "3 Elemente"},
        {"en", "mail-reading-several-selected", 1, "1 message selected"},
        {"de", "mail-reading-several-selected", 3, "3 Nachrichten ausgewählt"},
        {"en", "mail-list-hits-folder", 0, "No results"},
        {"en", "mail-list-hits-folder", 1, "1 result in this folder"},
        {"en", "mail-list-hits-all", 3, "3 results in all folders"},
        {"de", "mail-list-hits-folder", 0, "Keine Treffer"},
        {"de", "mail-list-hits-all", 1, "1 Treffer in allen Ordnern"},
        {"de", "mail-list-hits-folder", 3, "3 Treffer in diesem Ordner"},
        {"en", "mail-compose-attach-unreadable", 1, "One file could not be read."},
        {"en", "mail-compose-attach-unreadable", 0, "0 files could not be read."},
        {"de", "mail-compose-attach-unreadable", 3, "3 Dateien konnten nicht gelesen werden."},
        {"de", "mail-folder-marked-read", 0, "0 Nachrichten als gelesen markiert"},
        {"de", "mail-folder-marked-read", 1, "1 Nachricht als gelesen markiert"},
        {"en", "mail-folder-marked-read", 3, "3 messages marked as read"},
    };
    for (const PluralCase& c : cases) {
        use_language(c.language);
        // The count goes in as a number. It both selects the form and appears in the sentence,
        // already written the way the language does.
        EXPECT_EQ(ostrel_i18n::tr_args(c.key, {{"count", c.count}}), c.expected)
            << c.language << " " << c.key << " " << c.count;
    }
    use_language("en");
    // Three independent numbers in one line. The noun follows count alone, so one item with two
    // selected is still "1 item".
    EXPECT_EQ(
        ostrel_i18n::tr_args("mail-list-status-unread-selected", {{"count", std::int64_t{1}},
                                                                  {"unread", std::int64_t{1}},
                                                                  {"selected", std::int64_t{2}}}),
        "1 item · 1 unread · 2 selected");
}

TEST(MailTexts, ComposeProblemsQuoteOneAddressCountSeveralAndRoundTheLimitUp) {
    struct Case {
        ostrel_core::store::SendProblem problem;
        const char* en;
        const char* de;
    };
    // A single bad recipient is quoted by the address, not by the name Bob; from two on they are
    // only counted. The size is in millions of bytes, rounded up: 1,000,000 is 1 MB and one byte
    // more is 2 MB. The largest 64-bit value must give 18,446,744,073,710. Rounding by adding
    // 999,999 before the division would wrap round there and end at 0 MB.
    const std::vector<Case> cases = {
        {sp::NoRecipient{}, "Enter at least one recipient.",
         "Geben Sie mindestens einen Empfänger an."},
        {sp::InvalidRecipients{{Address{"bob@", "Bob"}}}, "\"bob@\" is not a valid address.",
         "„bob@“ ist keine gültige Adresse."},
        {sp::InvalidRecipients{{Address{"a@", {}}, Address{"b@", {}}}},
         "2 recipients do not have a valid address.", "2 Empfänger haben keine gültige Adresse."},
        {sp::TooLarge{0}, "The attachments are too large. The server accepts at most 0 MB.",
         "Die Anhänge sind zu groß. Der Server nimmt höchstens 0 MB an."},
        {sp::TooLarge{1'000'000}, "The attachments are too large. The server accepts at most 1 MB.",
         "Die Anhänge sind zu groß. Der Server nimmt höchstens 1 MB an."},
        {sp::TooLarge{1'000'001}, "The attachments are too large. The server accepts at most 2 MB.",
         "Die Anhänge sind zu groß. Der Server nimmt höchstens 2 MB an."},
        {sp::TooLarge{UINT64_MAX},
         "The attachments are too large. The server accepts at most 18,446,744,073,710 MB.",
         "Die Anhänge sind zu groß. Der Server nimmt höchstens 18.446.744.073.710 MB an."},
    };
    for (const Case& c : cases) {
        use_language("en");
        EXPECT_EQ(texts::compose_problem_text(c.problem), c.en);
        use_language("de");
        EXPECT_EQ(texts::compose_problem_text(c.problem), c.de);
    }
}

TEST(MailTexts, DeleteNoticesTellTrashedPermanentAndMixedApart) {
    struct Case {
        std::uint64_t to_trash, forever;
        const char* en;
        const char* de;
    };
    // The number in front is the sum of both columns: 2 to the trash and 1 for good read "3
    // messages deleted, 1 of them permanently". The mixed wording is used only when neither column
    // is 0.
    const std::vector<Case> cases = {
        {3, 0, "3 messages moved to \"Deleted Items\"",
         "3 Nachrichten in „Gelöschte Elemente“ verschoben"},
        {1, 0, "1 message moved to \"Deleted Items\"",
         "1 Nachricht in „Gelöschte Elemente“ verschoben"},
        {0, 1, "1 message permanently deleted", "1 Nachricht endgültig gelöscht"},
        {2, 1, "3 messages deleted, 1 of them permanently",
         "3 Nachrichten gelöscht, davon 1 endgültig"},
    };
    for (const Case& c : cases) {
        use_language("en");
        EXPECT_EQ(texts::deleted_notice_text(c.to_trash, c.forever), c.en);
        use_language("de");
        EXPECT_EQ(texts::deleted_notice_text(c.to_trash, c.forever), c.de);
    }
    // Counts saturate at the largest signed 64-bit number instead of wrapping round to a small
    // or negative one.
    EXPECT_EQ(texts::count_arg(UINT64_MAX), INT64_MAX);
    // The largest value that still fits, which has to pass through unchanged.
    EXPECT_EQ(texts::count_arg(9'223'372'036'854'775'807u), INT64_MAX);
    EXPECT_EQ(texts::count_arg(7), 7);
    use_language("en");
    // The sum of the two counts would wrap round to 0 without care; it has to stay at the limit.
    // The comparison stops before the last digits, 5,807, and leaves them open.
    EXPECT_TRUE(texts::deleted_notice_text(UINT64_MAX, 1).starts_with("9,223,372,036,854,77"))
        << texts::deleted_notice_text(UINT64_MAX, 1);
}

// The role decides first: Junk with the stored name Spam is shown as Junk Email. Only Other uses
// the stored name, and it does so even when that is empty.
TEST(MailTexts, SystemFoldersAreNamedByTheirRoleAndOtherFoldersKeepTheirName) {
    using ostrel_mail_ui::module::folder_display_name;
    use_language("en");
    EXPECT_EQ(folder_display_name(FolderRole::Sent, ""), "Sent Items");
    EXPECT_EQ(folder_display_name(FolderRole::Junk, "Spam"), "Junk Email");
    EXPECT_EQ(folder_display_name(FolderRole::Other, "Projekte"), "Projekte");
    EXPECT_EQ(folder_display_name(FolderRole::Other, ""), "");
    // A bare number that matches no named role is treated like Other and keeps the folder's name.
    EXPECT_EQ(folder_display_name(std::uint8_t{200}, "Fremd"), "Fremd");
    // The missing-folder error names the folder by its role.
    EXPECT_EQ(ostrel_i18n::tr_args("mail-error-missing-folder",
                                   {{"folder", folder_display_name(FolderRole::Sent, "")}}),
              "The account has no \"Sent Items\" folder.");
    use_language("de");
    EXPECT_EQ(folder_display_name(FolderRole::Sent, ""), "Gesendete Elemente");
    EXPECT_EQ(folder_display_name(FolderRole::Inbox, "INBOX"), "Posteingang");
    EXPECT_EQ(folder_display_name(FolderRole::Outbox, ""), "Postausgang");
}

// The moment of a wall-clock time in Berlin.
ostrel_core::store::Instant berlin_time(date::year_month_day day, int hour, int minute) {
    const auto at = date::local_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute);
    // In the autumn hour that occurs twice, choose::earliest takes the first of the two moments;
    // without a choice the library throws there. The days used below are still in summer time, so
    // 9:30 becomes 7:30 UTC.
    const auto utc = date::locate_zone("Europe/Berlin")->to_sys(at, date::choose::earliest);
    return {std::chrono::duration_cast<std::chrono::seconds>(utc.time_since_epoch()).count(), 0};
}

TEST(MailTexts, RelativeTextsSelectOnTheDayAndYesterdayIsAnOtherDay) {
    using namespace date::literals;
    ostrel_mail_ui::list::DisplaySettings settings;
    // The same zone as in berlin_time. With another one a moment could fall on the neighbouring
    // day and change the word that is chosen.
    settings.time_zone = *ostrel_i18n::TimeZone::named("Europe/Berlin");
    settings.locale = "en";
    const ostrel_i18n::CivilDate today = 2026_y / 10 / 14;
    struct Case {
        date::year_month_day day;
        std::string_view expected_day;
        const char* start; // of the scheduled notice
    };
    // Seen from 14 October, today and tomorrow have a word of their own. Yesterday gets "other"
    // just like the 20th, so its sentence names the date instead of a day.
    const std::vector<Case> cases = {
        {2026_y / 10 / 14, "today", "The message will be sent today at "},
        {2026_y / 10 / 15, "tomorrow", "The message will be sent tomorrow at "},
        {2026_y / 10 / 13, "other", "The message will be sent on "},
        {2026_y / 10 / 20, "other", "The message will be sent on "},
    };
    use_language("en");
    for (const Case& c : cases) {
        const auto when = ostrel_mail_ui::list::format_relative_date_time(
            settings, today, berlin_time(c.day, 9, 30));
        ASSERT_EQ(when.day, c.expected_day);
        const Args args = texts::relative_args(when);
        // The order is part of what is checked: day comes first, time last. The texts choose their
        // wording by day, so the word passed on must be exactly the one the formatter gave.
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], (std::pair<std::string, ostrel_i18n::ArgValue>{
                               "day", std::string(c.expected_day)}));
        EXPECT_EQ(args[3].first, "time");
        const std::string notice = texts::scheduled_notice_text(when);
        EXPECT_TRUE(notice.starts_with(c.start)) << notice;
        EXPECT_NE(notice.find(when.time), std::string::npos) << notice;
        // With today or tomorrow the sentence has the word in place of the date, so the date is
        // looked for only here.
        if (c.expected_day == "other") {
            EXPECT_NE(notice.find(when.date), std::string::npos) << notice;
        }
    }
    // Built by hand in the order weekday, date, time, day word. The texts pick different parts:
    // the question about working hours uses date and time, the menu text weekday and time without
    // the date.
    const ostrel_mail_ui::list::RelativeDateTime yesterday{"Tuesday", "Tue 10/13/2026", "9:30 AM",
                                                           "other"};
    EXPECT_EQ(texts::after_hours_text(yesterday), "You are writing outside your working hours. "
                                                  "Send on Tue 10/13/2026 at 9:30 AM?");
    EXPECT_EQ(texts::send_later_at_text(yesterday), "Tuesday, 9:30 AM");
    EXPECT_EQ(texts::delivery_scheduled_text(yesterday),
              "Scheduled: will be sent on Tue 10/13/2026 at 9:30 AM.");
    use_language("de");
    // Here the word for tomorrow takes the weekday's place: Morgen, not Donnerstag. It has a
    // capital as the beginning of a label and a small letter inside the sentence.
    const ostrel_mail_ui::list::RelativeDateTime tomorrow{"Donnerstag", "Do. 15.10.2026", "09:30",
                                                          "tomorrow"};
    EXPECT_EQ(texts::send_later_at_text(tomorrow), "Morgen, 09:30");
    EXPECT_EQ(texts::scheduled_notice_text(tomorrow),
              "Die Nachricht wird morgen um 09:30 gesendet.");
}

TEST(MailTexts, BuildersPlaceTheirArguments) {
    use_language("en");
    // The size format is handed in as a function. This simple one, 9000 to "9 kB", keeps the
    // expected sentences independent of the real format and its locale.
    const auto size = [](std::uint64_t bytes) { return std::to_string(bytes / 1000) + " kB"; };
    namespace ar = texts::attachment_rejection;
    using ostrel_core::attachment_policy::Reason;
    struct Case {
        // The calls run while the table is being built, not in the loop below, so the language has
        // to be set before it.
        std::string got;
        const char* expected;
    };
    // The numbers within a row differ so that swapped arguments show: big.iso has 9 kB against a
    // limit of 5 kB, and c.pdf meets 4 kB already attached of 6 kB in total. A window title of
    // nothing but spaces and tabs gives way to the fallback, while one with text keeps its outer
    // spaces, hence the two spaces before the dash after Angebot. Without an end date the absence
    // text leaves out the "to" part altogether.
    const std::vector<Case> cases = {
        {texts::attachment_rejected_text(ar::ByPolicy{"run.exe", Reason::Executable}, size),
         "“run.exe” was not attached. The file contains a program or script. Ask your "
         "administrator if you need this file type."},
        {texts::attachment_rejected_text(ar::TooLarge{"big.iso", 9000, 5000}, size),
         "“big.iso” (9 kB) was not attached: The server accepts files up to 5 kB. Make the file "
         "smaller, or share it through “Files” and send the link."},
        {texts::attachment_rejected_text(ar::OverTotal{"c.pdf", 4000, 6000}, size),
         "“c.pdf” was not attached: The attachments may be 6 kB in total, and 4 kB are attached "
         "already."},
        {texts::policy_reason_text(Reason::NeverOpen),
         "velkMail never opens programs and scripts directly. Save the file only if you trust the "
         "sender."},
        {texts::copied_notice_text(1, "Archiv"), "1 message copied to “Archiv”"},
        {texts::empty_question_text("Junk Email", 2),
         "Permanently delete 2 messages in “Junk Email”? This cannot be undone."},
        {texts::storage_text("9 GB", "10 GB", true), "Almost full: 9 GB of 10 GB used"},
        {texts::storage_text("1 GB", "10 GB", false), "1 GB of 10 GB used"},
        {texts::prefixed_subject("RE", "Hallo"), "RE: Hallo"},
        {texts::vacation_scheduled_text("1 May", std::nullopt), "Scheduled from 1 May."},
        {texts::vacation_scheduled_text("1 May", "9 May"), "Scheduled from 1 May to 9 May."},
        {texts::name_warning_text("Ann", "ann@evil.example", "ann@corp.example", true),
         "Caution: the sender calls themselves “Ann” but writes from an external address "
         "(ann@evil.example). In your organization, Ann has the address ann@corp.example."},
        {texts::date_header_text("Wed", "10/14/2026", "9:30 AM"), "Wed 10/14/2026 9:30 AM"},
        {texts::long_date_text("October 14, 2026", "9:30 AM"), "October 14, 2026 9:30 AM"},
        {ostrel_mail_ui::file_window::window_title("  Angebot ", "Fallback"),
         "  Angebot  – Message"},
        {ostrel_mail_ui::file_window::window_title(" \t ", "Ohne Betreff"),
         "Ohne Betreff – Message"},
        {texts::receipt_body_text("Ann", "Hi", "Mon 9:00", "Mon 9:05"),
         "Your message\n\n    To: Ann\n    Subject: Hi\n    Sent: Mon 9:00\n\nwas displayed on "
         "Mon 9:05. This only confirms that the message was displayed on the recipient's screen, "
         "not that it was read or understood."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

} // namespace
