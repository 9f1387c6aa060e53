/*
 * Runs one table of named cases through a single test, which chooses its check by the type held in
 * the variant: the two lines of an allow entry, the switching of a work day, or the work time page
 * rendered over prepared settings. Texts are compared in English while the week rules and time
 * formats are German, so both have to be set up before the loop. A page case fills a store, turns
 * it into an entity and compares the rendered values.
 */
#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/options/mapi.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/shell/options/worktime.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>
#include <variant>

namespace {

using namespace ostrel::shell::options;

// 64 digits that repeat every 16, so the shortened form, the first 16 characters, is exactly one
// run from 0 to f.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Not hex, as settings.json may hold it: 17 characters of three bytes each.
const std::string kWideHash = "€€€€€€€€€€€€€€€€€";

// The four values of an entry stand in the order path, publisher, hash, account throughout the
// table.
struct RowCase {
    AllowEntry entry;
    bool show_account;
    mapi::AllowEntryLines expect;
};
// The given days may be unsorted, and the day may already be there or be missing. The expected
// list is sorted and holds each day once.
struct ToggleCase {
    std::vector<std::uint8_t> days;
    std::uint8_t day;
    bool on;
    std::vector<std::uint8_t> expect;
};
// The page opened over the stored settings (none: nothing stored) in German, whose own week
// starts on Monday, works Monday to Friday and counts ISO weeks.
struct PageCase {
    // Minutes since midnight, start before end: 450 is 7 * 60 + 30 and shows as 07:30, 990 shows
    // as 16:30. Each member has a default, so a case names only what differs from the plain German
    // page.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> stored = {};
    std::optional<std::uint8_t> first_weekday = {};
    std::optional<std::vector<std::uint8_t>> work_days = {};
    std::optional<WeekNumbering> numbering = {};
    std::string expect_start = "08:00";
    std::string expect_end = "17:00";
    // Days are numbered from 1 for Monday to 7 for Sunday.
    std::uint8_t expect_first = 1;
    std::vector<std::uint8_t> expect_work_days = {1, 2, 3, 4, 5};
    bool expect_week_one_contains_jan1 = false;
};

struct Case {
    const char* name;
    std::variant<RowCase, ToggleCase, PageCase> value;
};

// Stands below the two hashes because objects in one source file are initialised in order, and
// these cases copy them. The wide hash has 17 characters in 51 bytes; cutting after 16 characters
// leaves 16 whole ones, while cutting after 16 bytes would split the sixth.
const Case kCases[] = {
    {"path and publisher", RowCase{{"/usr/bin/a", "ACME", std::nullopt, std::nullopt},
                                   false,
                                   {"/usr/bin/a", "Publisher: ACME"}}},
    {"path alone is not signed", RowCase{{"/usr/bin/a", std::nullopt, std::nullopt, std::nullopt},
                                         false,
                                         {"/usr/bin/a", "Not signed"}}},
    {"path and hash show only the shortened hash",
     RowCase{{"/usr/bin/a", std::nullopt, kHash, std::nullopt},
             false,
             {"/usr/bin/a", "SHA-256: 0123456789abcdef"}}},
    {"only a publisher: its text as title, no detail",
     RowCase{{std::nullopt, "ACME", std::nullopt, std::nullopt}, false, {"Publisher: ACME", ""}}},
    {"only a hash: whole in the title, shortened in the detail",
     RowCase{{std::nullopt, std::nullopt, kHash, std::nullopt},
             false,
             {"SHA-256: " + kHash, "SHA-256: 0123456789abcdef"}}},
    {"the hash is shortened by characters, not bytes",
     RowCase{{"/a", std::nullopt, kWideHash, std::nullopt},
             false,
             {"/a", "SHA-256: €€€€€€€€€€€€€€€€"}}},
    {"every part with the account, trimmed",
     RowCase{{"/a", "ACME", kHash, "  me@example.org "},
             true,
             {"/a", "Publisher: ACME · SHA-256: 0123456789abcdef · Account: me@example.org"}}},
    {"an account of blanks is not shown",
     RowCase{{"/a", "ACME", std::nullopt, "   "}, true, {"/a", "Publisher: ACME"}}},
    {"an account of no-break spaces is not shown",
     RowCase{{"/a", "ACME", std::nullopt, "\u00A0\u00A0"}, true, {"/a", "Publisher: ACME"}}},
    {"an account is trimmed of Unicode white space",
     RowCase{{"/a", std::nullopt, std::nullopt, "\u3000me\u00A0"},
             true,
             {"/a", "Not signed · Account: me"}}},
    {"the account only when asked for",
     RowCase{{"/a", "ACME", std::nullopt, "me"}, false, {"/a", "Publisher: ACME"}}},
    {"nothing at all", RowCase{{}, true, {"", ""}}},
    {"switching on a day already there keeps it once", ToggleCase{{5, 1, 3}, 3, true, {1, 3, 5}}},
    {"switching off a day not there leaves the list sorted",
     ToggleCase{{5, 1, 3}, 2, false, {1, 3, 5}}},
    {"switching on adds in order", ToggleCase{{5, 1}, 3, true, {1, 3, 5}}},
    {"switching off removes", ToggleCase{{1, 3, 5}, 3, false, {1, 5}}},
    {"nothing stored shows the default working day and the language's week", PageCase{}},
    {"the stored working day", PageCase{.stored = std::pair<std::uint16_t, std::uint16_t>{450, 990},
                                        .expect_start = "07:30",
                                        .expect_end = "16:30"}},
    {"the stored week rules: Wednesday first, its work days in week order, first-day numbering",
     PageCase{.first_weekday = 3,
              .work_days = std::vector<std::uint8_t>{1, 2, 3, 4, 5},
              .numbering = WeekNumbering::FirstDay,
              .expect_first = 3,
              .expect_work_days = {3, 4, 5, 1, 2},
              .expect_week_one_contains_jan1 = true}},
    {"stored work days replace the language's",
     PageCase{.work_days = std::vector<std::uint8_t>{6, 2, 7}, .expect_work_days = {2, 6, 7}}},
};

TEST(OptionsWorkTime, RowsTogglesAndThePage) {
    ostrel::main::register_texts();
    // Only the texts are switched to English. The week rules come from the "de" format settings
    // given to load_from below.
    ostrel_i18n::set_current_language("en");
    auto app = ui_kit::App::for_tests();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (const auto* row = std::get_if<RowCase>(&c.value)) {
            const auto lines = mapi::allow_entry_lines(row->entry, row->show_account);
            EXPECT_EQ(lines.title, row->expect.title);
            // The path is the title if there is one, then the publisher, then the whole hash. A
            // publisher used as the title is not repeated here, but a hash is, in its short form.
            // An entry with nothing in it gives two empty lines, not "Not signed".
            EXPECT_EQ(lines.detail, row->expect.detail);
        } else if (const auto* toggle = std::get_if<ToggleCase>(&c.value)) {
            // Switching is idempotent and sorts in either direction: {5, 1, 3} with 2 switched off
            // gives {1, 3, 5}, though nothing was removed.
            EXPECT_EQ(toggle_work_day(toggle->days, toggle->day, toggle->on), toggle->expect);
        } else {
            // std::get throws if the variant holds another type, so a new kind of case needs its
            // own branch above.
            const auto& page_case = std::get<PageCase>(c.value);
            // Without a path there is no settings file to read, so what a case leaves out stays
            // unset.
            auto store = SettingsStore::load_from(
                std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de"));
            if (page_case.stored) {
                // Written only when the case has them, so that otherwise the defaults of 08:00 and
                // 17:00 show.
                store.settings.mail.work_start = page_case.stored->first;
                store.settings.mail.work_end = page_case.stored->second;
            }
            // These three are assigned even when empty, since an empty value is what makes the
            // page fall back to the language's week.
            store.settings.calendar.first_weekday = page_case.first_weekday;
            store.settings.calendar.week_numbering = page_case.numbering;
            store.settings.mail.work_days = page_case.work_days;
            // The store is moved into the entity here, so all its fields have to be filled before
            // this line.
            auto settings = app->make<SettingsStore>(std::move(store));
            const auto page = worktime::WorkTime::render(settings);
            EXPECT_EQ(page.start.element_id, "opt-work-start");
            EXPECT_EQ(page.end.element_id, "opt-work-end");
            // Every case has its start before its end, the default of 480 and 1020 minutes
            // included.
            EXPECT_FALSE(page.order_error);
            EXPECT_EQ(page.week.first_weekday, page_case.expect_first);
            // Work days are listed from the first day of the week on: with Wednesday first, {1, 2,
            // 3, 4, 5} becomes {3, 4, 5, 1, 2}.
            EXPECT_EQ(page.week.work_days, page_case.expect_work_days);
            EXPECT_EQ(page.week.week_one_contains_jan1, page_case.expect_week_one_contains_jan1);
            const auto formats = ostrel_i18n::Formats::create(page.week);
            EXPECT_EQ(formats->format_minutes(page.start.minutes), page_case.expect_start);
            EXPECT_EQ(formats->format_minutes(page.end.minutes), page_case.expect_end);
        }
    }
}

} // namespace
