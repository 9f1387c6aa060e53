/*
 * Builds search queries from typed text and compares their terms with expected folder ids,
 * category values, time ranges and flags. The query tests go through `query()`, which joins the
 * two-account folder fixture and the caller's display settings with the constant `now`, so no
 * result depends on the real clock or the machine's zone. The settings carry the zone and the
 * first weekday, which the date test varies to move the borders of days and weeks. The case tables
 * mix German and English key words.
 */
#include <chrono>
#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/search_query.hpp>
#include <string>
#include <vector>

namespace {

namespace core = ostrel_core::search;
namespace search = ostrel_mail_ui::search;
using namespace std::chrono_literals;
using ostrel_core::store::Folder;
using ostrel_core::store::FolderId;
using ostrel_core::store::FolderRole;
using ostrel_core::store::Instant;
using ostrel_i18n::TimeZone;
using ostrel_mail_ui::list::DisplaySettings;
using ostrel_mail_ui::module::AccountFolders;

Folder folder(const char* id, const char* account, const char* name,
              FolderRole role = FolderRole::Other) {
    Folder f;
    f.id = id;
    f.account = account;
    f.name = name;
    f.role = role;
    return f;
}

// Both accounts hold a "Projekte" folder, and their inboxes have different names, so a lookup that
// stops at the first account or compares only names fails the tests.
std::vector<AccountFolders> accounts() {
    return {
        {"Arbeit",
         "",
         "a1",
         {folder("a-in", "a1", "INBOX", FolderRole::Inbox), folder("a-pr", "a1", "Projekte"),
          folder("a-re", "a1", "Alte Rechnungen")}},
        {"Privat",
         "",
         "a2",
         {folder("b-in", "a2", "Eingang", FolderRole::Inbox), folder("b-pr", "a2", "Projekte")}},
    };
}

// Sunday, 27 December 2026, 23:30 UTC: already Monday in Berlin.
const std::chrono::sys_seconds now = date::sys_days{date::year{2026} / 12 / 27} + 23h + 30min;

// `h` counts from midnight UTC. Local midnights in other zones are written with it: 28 December
// begins in Berlin at utc(2026, 12, 27, 23h), as winter time there is one hour ahead.
Instant utc(int y, unsigned m, unsigned d, std::chrono::hours h = 0h) {
    const std::chrono::sys_seconds at = date::sys_days{date::year{y} / m / d} + h;
    return Instant{at.time_since_epoch().count(), 0};
}

// The weekday is 1 for Monday and 7 for Sunday. Category ids differ from their names, so a term
// shows whether the name was resolved.
DisplaySettings settings(TimeZone zone, std::uint8_t first_weekday = 1) {
    DisplaySettings s;
    s.time_zone = zone;
    s.first_weekday = first_weekday;
    s.categories = std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>(
        std::vector<ostrel_mail_ui::categories::Category>{{"c-wichtig", "Wichtig", 0},
                                                          {"c-privat", "Privat", 3}});
    return s;
}

// The accounts stay in a named local, so they outlive the building of the query even if the inputs
// only refer to them.
core::SearchQuery query(const DisplaySettings& s, const char* text) {
    const auto a = accounts();
    return search::build_search_query(search::query_inputs(a, s, now), text);
}

// A helper that returns a value cannot use ASSERT. If the zone is not found, the test is marked as
// failed and carries on in UTC instead of reading an empty optional.
TimeZone berlin() {
    const auto zone = TimeZone::named("Europe/Berlin");
    EXPECT_TRUE(zone.has_value());
    return zone.value_or(TimeZone::utc());
}

// The "x" after each filter keeps the name from being the last word, so it has to match in full.
// Without it, an unfinished name would match by its beginning too.
TEST(BuildSearchQuery, FolderAndCategoryNamesResolveToIdsOfAllAccounts) {
    const DisplaySettings s = settings(TimeZone::utc());
    struct Case {
        const char* text;
        core::Term want;
    };
    // An unknown folder still gives a Folders term, with no ids, so the filter is not silently
    // lost. An unknown category keeps just the typed word.
    for (const Case& c : std::vector<Case>{
             {"in:projekte x", core::term::Folders{{FolderId("a-pr"), FolderId("b-pr")}}},
             {"ordner:\"alte rechnungen\" x", core::term::Folders{{FolderId("a-re")}}},
             // By role, whatever the folder is called.
             {"in:posteingang x", core::term::Folders{{FolderId("a-in"), FolderId("b-in")}}},
             {"in:gibtsnicht x", core::term::Folders{}},
             // The text as typed stays a value, so a message carrying the name itself matches.
             {"kategorie:wichtig x", core::term::Categories{{"c-wichtig", "wichtig"}}},
             {"category:PRIVAT x", core::term::Categories{{"c-privat", "PRIVAT"}}},
             {"kategorie:rot x", core::term::Categories{{"rot"}}},
         }) {
        const core::SearchQuery q = query(s, c.text);
        ASSERT_EQ(q.terms.size(), 2u) << c.text;
        EXPECT_EQ(q.terms[0], c.want) << c.text;
        EXPECT_EQ(q.terms[1], (core::Term{core::term::Text{"x", false, true}})) << c.text;
    }
    // The last word is still being typed: a folder it begins is meant.
    EXPECT_EQ(query(s, "in:proj").terms,
              (std::vector<core::Term>{core::term::Folders{{FolderId("a-pr"), FolderId("b-pr")}}}));
}

// At `now` it is 00:30 on 28 December in Berlin, so "heute" runs from 23:00 UTC on the 27th to
// 23:00 UTC on the 28th. At -05:00 it is still 18:30 on the 27th.
TEST(BuildSearchQuery, DatesResolveAgainstTodayInTheDisplayZoneAndTheFirstWeekday) {
    using Range = core::term::TimeRange;
    struct Case {
        const char* what;
        DisplaySettings settings;
        const char* text;
        // The end is the first instant after the range: "2026-12-01..2026-12-02" ends where 3
        // December begins. No end means open.
        Range want;
    };
    // Berlin's Monday starts a new week when weeks begin on Monday, but is the second day when
    // they begin on Sunday, so the two ranges lie one day apart.
    for (const Case& c : std::vector<Case>{
             {"UTC", settings(TimeZone::utc()), "datum:heute",
              Range{utc(2026, 12, 27), utc(2026, 12, 28)}},
             {"Berlin", settings(berlin()), "datum:heute",
              Range{utc(2026, 12, 27, 23h), utc(2026, 12, 28, 23h)}},
             {"Berlin", settings(berlin()), "date:yesterday",
              Range{utc(2026, 12, 26, 23h), utc(2026, 12, 27, 23h)}},
             {"Berlin, Monday", settings(berlin(), 1), "datum:diese woche",
              Range{utc(2026, 12, 27, 23h), utc(2027, 1, 3, 23h)}},
             {"Berlin, Sunday", settings(berlin(), 7), "datum:diese woche",
              Range{utc(2026, 12, 26, 23h), utc(2027, 1, 2, 23h)}},
             {"UTC, Monday", settings(TimeZone::utc(), 1), "date:this week",
              Range{utc(2026, 12, 21), utc(2026, 12, 28)}},
             {"+02:00", settings(TimeZone::fixed(2h)), "datum:heute",
              Range{utc(2026, 12, 27, 22h), utc(2026, 12, 28, 22h)}},
             {"-05:00", settings(TimeZone::fixed(-5h)), "datum:heute",
              Range{utc(2026, 12, 27, 5h), utc(2026, 12, 28, 5h)}},
             {"-05:00", settings(TimeZone::fixed(-5h)), "datum:2026-12-01..2026-12-02",
              Range{utc(2026, 12, 1, 5h), utc(2026, 12, 3, 5h)}},
             {"-05:00", settings(TimeZone::fixed(-5h)), "datum:>=2026-12-01",
              Range{utc(2026, 12, 1, 5h), std::nullopt}},
             {"unknown zone", settings(TimeZone::unknown()), "datum:heute",
              Range{utc(2026, 12, 27), utc(2026, 12, 28)}},
         }) {
        const core::SearchQuery q = query(c.settings, c.text);
        ASSERT_EQ(q.terms.size(), 1u) << c.what << " " << c.text;
        EXPECT_EQ(q.terms[0], core::Term{c.want}) << c.what << " " << c.text;
    }
}

// Terms keep the order of the text, and the text and unread terms between the dates come out free
// of any shift.
TEST(BuildSearchQuery, AtAnOffsetOnlyTheDateTermsMove) {
    const core::SearchQuery q =
        query(settings(TimeZone::fixed(2h)), "rechnung datum:heute ist:ungelesen datum:gestern");
    ASSERT_EQ(q.terms.size(), 4u);
    EXPECT_EQ(q.terms[0], (core::Term{core::term::Text{"rechnung", false, false}}));
    EXPECT_EQ(q.terms[1],
              (core::Term{core::term::TimeRange{utc(2026, 12, 27, 22h), utc(2026, 12, 28, 22h)}}));
    EXPECT_EQ(q.terms[2], (core::Term{core::term::Unread{true}}));
    EXPECT_EQ(q.terms[3],
              (core::Term{core::term::TimeRange{utc(2026, 12, 26, 22h), utc(2026, 12, 27, 22h)}}));
}

// Only the presence of an issue is checked, not its kind or number. Empty and blank texts give no
// terms at all.
TEST(BuildSearchQuery, WhatCannotBeReadIsKeptAsAnIssue) {
    const core::SearchQuery q = query(settings(TimeZone::utc()), "datum:nie \"offen");
    EXPECT_FALSE(q.issues.empty());
    EXPECT_TRUE(query(settings(TimeZone::utc()), "").terms.empty());
    EXPECT_TRUE(query(settings(TimeZone::utc()), "   ").terms.empty());
}

} // namespace
