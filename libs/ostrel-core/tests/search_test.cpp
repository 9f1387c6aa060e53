#include <gtest/gtest.h>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <vector>

using namespace ostrel_core::search;
using ostrel_core::store::Folder;
using ostrel_core::store::FolderRole;
using ostrel_core::store::Instant;
using ostrel_core::store::Message;

namespace {

Term text(std::string t, bool prefix = false, std::uint8_t s = scope::AllFields,
          bool quoted = false) {
    return term::Text{std::move(t), quoted, prefix, s};
}

Term on(DatePoint p) {
    return term::Date{date_spec::On{p}};
}

CivilDate ymd(int y, unsigned m, unsigned d) {
    return CivilDate{date::year(y), date::month(m), date::day(d)};
}

Instant utc(int y, unsigned m, unsigned d) {
    return Instant{date::sys_days(ymd(y, m, d)).time_since_epoch().count() * 86400, 0};
}

SearchContext context_on(CivilDate today, unsigned week_start = 1) {
    SearchContext c;
    c.today = today;
    c.week_start = week_start;
    return c;
}

Folder folder(const char* id, const char* name, FolderRole role) {
    Folder f;
    f.id = id;
    f.name = name;
    f.role = role;
    return f;
}

} // namespace

TEST(ParseQuery, Empty) {
    for (const char* in : {"", "   "}) {
        const SearchQuery q = parse_query(in);
        EXPECT_TRUE(q.terms.empty());
        EXPECT_TRUE(q.issues.empty());
        EXPECT_FALSE(q.matches(MatchTarget{}));
        EXPECT_TRUE(q.matches_filters(Message{}));
    }
}

TEST(ParseQuery, WordsPhrasesAndPrefixes) {
    struct Case {
        const char* input;
        std::vector<Term> terms;
        std::vector<QueryIssue> issues;
    };
    const std::vector<Case> cases = {
        {"Rechnung März", {text("Rechnung"), text("März", true)}, {}},
        {"rech ", {text("rech")}, {}},
        {"„Max Muster“ von:anna",
         {text("Max Muster", false, scope::AllFields, true), text("anna", true, scope::Sender)},
         {}},
        {"„Max", {text("Max", false, scope::AllFields, true)}, {query_issue::UnclosedQuote{}}},
        {"\"a\" \"b",
         {text("a", false, 0, true), text("b", false, 0, true)},
         {query_issue::UnclosedQuote{}}},
        {"\u201Dx\u201D", {text("\u201Dx\u201D", true)}, {}}, // ” does not open a phrase
        {"Betreff: Angebot", {text("Angebot", true, scope::Subject)}, {}},
        {"betreff:Angebot x", {text("Angebot", false, scope::Subject), text("x", true)}, {}},
        {"Empfaenger:x", {text("x", true, scope::Recipients)}, {}},
        {"EMPFÄNGER:x ", {text("x", false, scope::Recipients)}, {}},
        {"anhang:\"rech nung\"", {text("rech nung", false, scope::AttachmentNames, true)}, {}},
        {"from:", {}, {}},
        {"from:   ", {}, {}},
        {"foo:bar", {text("foo:bar", true)}, {}},
        {":x", {text(":x", true)}, {}},
        {"from:to:x", {text("to:x", true, scope::Sender)}, {}},
        {"x:from:y", {text("x:from:y", true)}, {}},
        {"- … & ", {}, {}},
        {"a\"b", {text("a\"b", true)}, {}},
        {"has:Anhang", {term::HasAttachment{true}}, {}},
        {"hat:anh", {term::HasAttachment{true}}, {}},
        {"hat:anhänge", {term::HasAttachment{true}}, {}},
        {"has:attachments", {term::HasAttachment{true}}, {}},
        {"has:attachmentsx", {}, {query_issue::UnsupportedFilter{"has", "attachmentsx"}}},
        {"HAS:pdf", {}, {query_issue::UnsupportedFilter{"HAS", "pdf"}}},
        {"ist:neu", {term::Unread{true}}, {}},
        {"is:gelesen", {term::Unread{false}}, {}},
        {"is:Gekennzeichnet", {term::Flagged{true}}, {}},
        {"is:unmarkiert", {term::Flagged{false}}, {}},
        {"is:important", {}, {query_issue::UnsupportedFilter{"is", "important"}}},
        {"kategorie:Rot", {term::CategoryName{"Rot", true}}, {}},
        {"category:\"Rot\"", {term::CategoryName{"Rot", false}}, {}},
        {"in:Entwürfe ", {term::FolderName{"Entwürfe", false}}, {}},
        {"ordner:\"  \"", {}, {}},
    };
    for (const auto& c : cases) {
        const SearchQuery q = parse_query(c.input);
        EXPECT_EQ(q.terms, c.terms) << c.input;
        EXPECT_EQ(q.issues, c.issues) << c.input;
    }
}

TEST(ParseQuery, Dates) {
    struct Case {
        const char* input;
        std::vector<Term> terms;
        std::vector<QueryIssue> issues;
    };
    const std::vector<Case> cases = {
        {"datum:letzte Woche", {on({date_point::LastWeek{}})}, {}},
        {"datum:„letzte Woche“", {on({date_point::LastWeek{}})}, {}},
        {"date:this   MONAT x", {on({date_point::ThisMonth{}}), text("x", true)}, {}},
        {"date:last", {}, {query_issue::InvalidDate{"last"}}},
        {"date:letzte Wochen", {text("Wochen", true)}, {query_issue::InvalidDate{"letzte"}}},
        {"date:heute", {on({date_point::Today{}})}, {}},
        {"erhalten:Gestern", {on({date_point::Yesterday{}})}, {}},
        {"date:2024-03", {on({date_point::Month{2024, 3}})}, {}},
        {"date:2024-3-5", {on({date_point::Day{ymd(2024, 3, 5)}})}, {}},
        {"date:05.03.2024", {on({date_point::Day{ymd(2024, 3, 5)}})}, {}},
        {"date:3.2024", {on({date_point::Month{2024, 3}})}, {}},
        {"date:2024", {on({date_point::Year{2024}})}, {}},
        {"date:>=01.03.2024",
         {term::Date{date_spec::Since{{date_point::Day{ymd(2024, 3, 1)}}}}},
         {}},
        {"date:<=2024", {term::Date{date_spec::Until{{date_point::Year{2024}}}}}, {}},
        {"date:<2024", {term::Date{date_spec::Before{{date_point::Year{2024}}}}}, {}},
        {"date:>2024", {term::Date{date_spec::After{{date_point::Year{2024}}}}}, {}},
        {"date:=2024", {on({date_point::Year{2024}})}, {}},
        {"date:2024..2023",
         {term::Date{date_spec::Range{{date_point::Year{2024}}, {date_point::Year{2023}}}}},
         {}},
        {"date:\"2024-01 .. heute\"",
         {term::Date{date_spec::Range{{date_point::Month{2024, 1}}, {date_point::Today{}}}}},
         {}},
        {"date:2024..", {}, {query_issue::InvalidDate{"2024.."}}},
        {"date:>2024..2025", {}, {query_issue::InvalidDate{">2024..2025"}}},
        {"date:2024-13", {}, {query_issue::InvalidDate{"2024-13"}}},
        {"date:30.02.2024", {}, {query_issue::InvalidDate{"30.02.2024"}}},
        {"date:2024-02-30", {}, {query_issue::InvalidDate{"2024-02-30"}}},
        {"date:24-03-01", {}, {query_issue::InvalidDate{"24-03-01"}}},
        {"date:2024-03-01-1", {}, {query_issue::InvalidDate{"2024-03-01-1"}}},
        {"date:2024-+3", {}, {query_issue::InvalidDate{"2024-+3"}}},
        {"date:2024.03", {}, {query_issue::InvalidDate{"2024.03"}}},
    };
    for (const auto& c : cases) {
        const SearchQuery q = parse_query(c.input);
        EXPECT_EQ(q.terms, c.terms) << c.input;
        EXPECT_EQ(q.issues, c.issues) << c.input;
    }
}

TEST(ParseQuery, AWordWithManyColonsIsReadInLinearTime) {
    // A pasted token: "a:" repeated, closed by a word; only a prefix before the first ":" counts.
    auto token = [](std::size_t colons) {
        std::string s;
        for (std::size_t i = 0; i < colons; ++i)
            s += "a:";
        return s + "von:x";
    };
    EXPECT_EQ(parse_query("a:von:x").terms, std::vector<Term>{text("a:von:x", true)});
    EXPECT_EQ(parse_query("von:a:b").terms, std::vector<Term>{text("a:b", true, scope::Sender)});
    EXPECT_EQ(parse_query(token(8000)).terms, std::vector<Term>{text(token(8000), true)});
    EXPECT_LT(test_support::fuzz::growth(
                  token, [](std::string_view in) { (void)parse_query(in); }, 2000),
              24.0);
}

TEST(FieldForPrefix, FoldsTheWord) {
    EXPECT_EQ(field_for_prefix("EMPFÄNGER"), Field::Recipients);
    EXPECT_EQ(field_for_prefix("Ordner"), Field::Folder);
    EXPECT_EQ(field_for_prefix("erhalten"), Field::Date);
    EXPECT_EQ(field_for_prefix("fro"), std::nullopt);
    EXPECT_EQ(field_for_prefix(""), std::nullopt);
}

TEST(DatePoints, Resolve) {
    const CivilDate wednesday = ymd(2024, 3, 6);
    struct Case {
        DatePoint point;
        unsigned week_start;
        DayRange want;
    };
    const std::vector<Case> cases = {
        {{date_point::ThisWeek{}}, 1, {ymd(2024, 3, 4), ymd(2024, 3, 11)}},
        {{date_point::ThisWeek{}}, 7, {ymd(2024, 3, 3), ymd(2024, 3, 10)}},
        {{date_point::ThisWeek{}}, 3, {ymd(2024, 3, 6), ymd(2024, 3, 13)}},
        {{date_point::LastWeek{}}, 1, {ymd(2024, 2, 26), ymd(2024, 3, 4)}},
        {{date_point::LastMonth{}}, 1, {ymd(2024, 2, 1), ymd(2024, 3, 1)}},
        {{date_point::ThisMonth{}}, 1, {ymd(2024, 3, 1), ymd(2024, 4, 1)}},
        {{date_point::Yesterday{}}, 1, {ymd(2024, 3, 5), ymd(2024, 3, 6)}},
        {{date_point::Today{}}, 1, {ymd(2024, 3, 6), ymd(2024, 3, 7)}},
        {{date_point::ThisYear{}}, 1, {ymd(2024, 1, 1), ymd(2025, 1, 1)}},
        {{date_point::LastYear{}}, 1, {ymd(2023, 1, 1), ymd(2024, 1, 1)}},
        {{date_point::Month{2023, 12}}, 1, {ymd(2023, 12, 1), ymd(2024, 1, 1)}},
        {{date_point::Day{ymd(2024, 2, 29)}}, 1, {ymd(2024, 2, 29), ymd(2024, 3, 1)}},
        // Leaving the years -9999 to 9999 keeps the starting date.
        {{date_point::Year{9999}}, 1, {ymd(9999, 1, 1), ymd(9999, 1, 1)}},
        {{date_point::Day{ymd(9999, 12, 31)}}, 1, {ymd(9999, 12, 31), ymd(9999, 12, 31)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.point.resolve(wednesday, c.week_start), c.want)
            << c.point.value.index() << " " << c.week_start;
    }
    EXPECT_EQ(DatePoint{date_point::Yesterday{}}.resolve(ymd(-9999, 1, 1), 1),
              (DayRange{ymd(-9999, 1, 1), ymd(-9999, 1, 1)}));
    EXPECT_EQ(week_start(1, ymd(2024, 3, 4)), ymd(2024, 3, 4));
    EXPECT_EQ(week_start(1, ymd(2024, 3, 10)), ymd(2024, 3, 4));
}

TEST(Narrow, DatesInUtc) {
    const SearchContext c = context_on(ymd(2024, 3, 6));
    const SearchQuery q = parse_query("date:2024-03-01 x").narrow(c);
    ASSERT_EQ(q.terms.size(), 2u);
    EXPECT_EQ(q.terms[0], Term(term::TimeRange{utc(2024, 3, 1), utc(2024, 3, 2)}));
    EXPECT_EQ(q.terms[1], text("x", true));

    EXPECT_EQ(parse_query("date:>2024").narrow(c).terms[0],
              Term(term::TimeRange{utc(2025, 1, 1), std::nullopt}));
    EXPECT_EQ(parse_query("date:<=2024-02").narrow(c).terms[0],
              Term(term::TimeRange{std::nullopt, utc(2024, 3, 1)}));
    EXPECT_EQ(parse_query("date:2024..2023").narrow(c).terms[0],
              Term(term::TimeRange{utc(2024, 1, 1), utc(2024, 1, 1)}));
}

TEST(Narrow, DatesInAZone) {
    SearchContext c = context_on(ymd(2024, 3, 6));
    c.zone = date::locate_zone("Europe/Berlin");
    EXPECT_EQ(parse_query("date:2024-03-01").narrow(c).terms[0],
              Term(term::TimeRange{Instant{utc(2024, 3, 1).seconds - 3600, 0},
                                   Instant{utc(2024, 3, 2).seconds - 3600, 0}}));
    // Havana: the midnight of 10 March 2024 is skipped (00:00 → 01:00, UTC-5 → UTC-4), and the
    // midnight of 3 November 2024 occurs twice (01:00 → 00:00, UTC-4 → UTC-5).
    c.zone = date::locate_zone("America/Havana");
    EXPECT_EQ(start_of_day(ymd(2024, 3, 10), c.zone),
              (Instant{utc(2024, 3, 10).seconds + 5 * 3600, 0}));
    EXPECT_EQ(start_of_day(ymd(2024, 11, 3), c.zone),
              (Instant{utc(2024, 11, 3).seconds + 4 * 3600, 0}));
    EXPECT_EQ(start_of_day(ymd(2024, 3, 10), nullptr), utc(2024, 3, 10));

    // São Paulo skipped the midnight of 4 November 2018 (00:00 → 01:00, UTC-3 → UTC-2): that day
    // begins at 01:00 local, 03:00 UTC, and has 23 hours. "Yesterday" is taken from the
    // context's today, not from the clock.
    c.zone = date::locate_zone("America/Sao_Paulo");
    c.today = ymd(2018, 11, 5);
    const Term nov4 = term::TimeRange{Instant{utc(2018, 11, 4).seconds + 3 * 3600, 0},
                                      Instant{utc(2018, 11, 5).seconds + 2 * 3600, 0}};
    EXPECT_EQ(parse_query("date:2018-11-04").narrow(c).terms[0], nov4);
    EXPECT_EQ(parse_query("datum:gestern").narrow(c).terms[0], nov4);
    EXPECT_EQ(parse_query("date:<=03.11.2018").narrow(c).terms[0],
              Term(term::TimeRange{std::nullopt, Instant{utc(2018, 11, 4).seconds + 3 * 3600, 0}}));
}

TEST(Narrow, CategoriesAndFolders) {
    SearchContext c = context_on(ymd(2024, 3, 6));
    c.categories = {{"$label:rot", {"Rot", "Red"}}, {"gruen", {"Grün"}}, {"rotwein", {"Rotwein"}}};
    c.folders = {folder("f-in", "Posteingang", FolderRole::Inbox),
                 folder("f-dr", "Entwürfe", FolderRole::Drafts),
                 folder("f-x", "Entwicklung", FolderRole::Other),
                 folder("f-sent", "Sent", FolderRole::Sent),
                 folder("f-o", "Inbox", FolderRole::Other)};
    struct Case {
        const char* input;
        Term want;
    };
    const std::vector<Case> cases = {
        {"category:rot ", term::Categories{{"$label:rot", "rot"}}},
        {"category:ro", term::Categories{{"$label:rot", "rotwein", "ro"}}},
        {"category:GRUEN ", term::Categories{{"gruen", "GRUEN"}}},
        {"category:blau", term::Categories{{"blau"}}},
        {"in:entw", term::Folders{{"f-dr", "f-x"}}},
        {"in:Entwürfe ", term::Folders{{"f-dr"}}},
        {"in:entwurf ", term::Folders{{"f-dr"}}},
        {"ordner:\"gesendete elemente\"", term::Folders{{"f-sent"}}},
        {"in:inbox ", term::Folders{{"f-in", "f-o"}}}, // alias of the role, name of the other
        {"in:unbekannt", term::Folders{{}}},
    };
    for (const auto& k : cases) {
        const SearchQuery q = parse_query(k.input).narrow(c);
        ASSERT_EQ(q.terms.size(), 1u) << k.input;
        EXPECT_EQ(q.terms[0], k.want) << k.input;
    }
}

TEST(Matches, Messages) {
    MatchTarget t;
    t.message.id = "m1";
    t.message.folder = "f-in";
    t.message.from = {"anna@example.org", "Anna Schmidt"};
    t.message.to = {{"max@example.org", "Max Müller"}};
    t.message.subject = "Re: Rechnung März";
    t.message.categories = {"Rot"};
    t.message.unread = true;
    t.message.date = utc(2024, 3, 1);
    t.body_text = "Sehr geehrter Herr Mueller";
    t.attachments = {{"a1", "rechnung.pdf", "application/pdf", std::nullopt, 10, false},
                     {"a2", "logo.png", "image/png", "logo", 10, true}};

    SearchContext c = context_on(ymd(2024, 3, 6));
    c.folders = {folder("f-in", "Posteingang", FolderRole::Inbox),
                 folder("f-tr", "Papierkorb", FolderRole::Trash)};
    struct Case {
        const char* query;
        bool want;
    };
    const std::vector<Case> cases = {
        {"rech", true},
        {"rechnung maerz", true},
        {"mueller", true},
        {"herr müller", true},
        {"echnung", false},
        {"von:anna", true},
        {"von:max", false},
        {"an:müller", true},
        {"betreff:rechnung", true},
        {"betreff:mueller", false},
        {"anhang:rechnung", true},
        {"anhang:logo", false},
        {"schmidt max", true},
        {"is:unread", true},
        {"is:read", false},
        {"is:flagged", false},
        {"has:attachment", false},
        {"category:rot", true},
        {"category:blau", false},
        {"in:posteingang rech", true},
        {"in:papierkorb", false},
        {"in:unbekannt", false},
        {"date:2024-03-01", true},
        {"date:2024-02-29", false},
        {"date:<2024-03-01", false},
        {"date:letzte woche", true}, // 26 Feb to 4 Mar
        {"date:heute", false},
        {"\"max muster\"", false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(parse_query(k.query).narrow(c).matches(t), k.want) << k.query;
    }
    // Filters only: text terms are ignored.
    EXPECT_TRUE(parse_query("gibtsnicht is:unread").narrow(c).matches_filters(t.message));
    EXPECT_FALSE(parse_query("gibtsnicht is:read").narrow(c).matches_filters(t.message));
    // Unresolved names and dates do not filter.
    EXPECT_TRUE(parse_query("in:papierkorb date:heute").matches(t));
}

TEST(NowLocal, SystemZoneAndToday) {
    const auto before = date::floor<date::days>(std::chrono::system_clock::now());
    const SearchContext c = now_local({folder("f", "Posteingang", FolderRole::Inbox)});
    const auto after = date::floor<date::days>(std::chrono::system_clock::now());
    ASSERT_EQ(c.folders.size(), 1u);
    EXPECT_TRUE(c.categories.empty());
    EXPECT_EQ(c.week_start, 1u);
    // Today in the zone is at most one day away from today in UTC.
    const auto today = date::sys_days(c.today);
    EXPECT_GE(today, before - date::days(1));
    EXPECT_LE(today, after + date::days(1));
    if (c.zone != nullptr) {
        const auto local =
            date::floor<date::days>(c.zone->to_local(std::chrono::system_clock::now()));
        EXPECT_EQ(today.time_since_epoch(), local.time_since_epoch());
    }
}
