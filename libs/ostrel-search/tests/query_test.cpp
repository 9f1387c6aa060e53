/*
 * Runs search() and build_snippet() against small throwaway Xapian indexes and checks ids, order,
 * scores, totals and highlight offsets. Messages go in through the fixture's TempDb, a
 * SearchRequest is filled by hand, and the hits are mostly compared as a list of ids. The clock is
 * passed to search() as a constant, so recency gives the same scores on each run. The last two
 * suites check search() against a second result, once over several handles of one index and once
 * from Xapian's own matcher.
 */
#include "fixture.hpp"

#include <gtest/gtest.h>
#include <map>
#include <ostrel_search/query.hpp>

namespace {

using namespace ostrel_search::query;
namespace term = ostrel_core::search::term;
using fixture::body;
using fixture::message;

// Fixed time in seconds, used both as message date and as the clock given to search(). Dates in
// the tests are written as distances from it, so now - 2 * day is exactly 172'800 seconds back.
constexpr std::int64_t now = 1'750'000'000;
constexpr std::int64_t day = 86'400;

// Scope 0 sets no field restriction; a test that wants one passes a scope constant. The two flags
// are positional, quoted before prefix, so a prefix term has to spell out false first.
term::Text text(std::string t, bool quoted = false, bool prefix = false, std::uint8_t scope = 0) {
    return term::Text{std::move(t), quoted, prefix, scope};
}

// Keeps the order of the hits, so comparing the list also checks the ranking. Tests that care only
// about which messages match sort it first.
std::vector<std::string> ids(const SearchResults& r) {
    std::vector<std::string> out;
    for (const auto& h : r.hits) {
        out.emplace_back(h.id.view());
    }
    return out;
}

// A small mailbox, all of the same day so recency does not decide.
class Search : public testing::Test {
protected:
    // The counts further down rest on this data: "Rechnung" stands in subject, body, adjacent and
    // apart, which is where the total of 4 comes from. A message added here with one of the
    // searched words changes those numbers.
    void SetUp() override {
        auto subject = message("subject", "Rechnung März", now);
        db.add(subject, body("Guten Tag, anbei die Unterlagen."));
        auto in_body = message("body", "Unterlagen", now);
        db.add(in_body, body("Guten Tag, anbei die Rechnung."));
        // This message and "exact" share a subject and differ in the body by Häuser against Haus,
        // so only the word form can decide between them.
        auto plural = message("plural", "Termin", now);
        db.add(plural, body("Die Häuser am See sind verkauft."));
        auto exact = message("exact", "Termin", now);
        db.add(exact, body("Das Haus am See ist verkauft."));
        auto mueller = message("mueller", "Anfrage", now);
        // Replaces the sender the fixture gives, and writes the name with "ue". The name stands in
        // no other field of this message, so a hit on it must come from the sender.
        mueller.from = {"p.m@example.org", "Petra Mueller"};
        db.add(mueller, body("Hallo"));
        // Has the name with an umlaut in subject and body but not as sender, so it drops out once
        // the scope is Sender.
        auto muller_body = message("muller-body", "Müller", now);
        db.add(muller_body, body("Herr Müller kommt."));
        // Here the two words stand side by side in one field. In "apart" they are split over
        // subject and body, so a phrase must find the first and not the second.
        auto adjacent = message("adjacent", "Ihre neue Rechnung", now);
        db.add(adjacent, body("x"));
        auto apart = message("apart", "Rechnung", now);
        db.add(apart, body("Eine neue Adresse."));
        auto mail = message("mail", "E-Mail-Adresse geändert", now);
        db.add(mail, body("y"));
    }

    // A failed search is recorded as a test failure and then gives empty results, so the caller
    // goes on without touching a missing value. The error text is read only on failure, because
    // the macro evaluates what is streamed into it only then.
    SearchResults run(std::vector<SearchTerm> terms, bool by_date = false,
                      std::uint32_t limit = 100) {
        SearchRequest r;
        r.terms = std::move(terms);
        r.by_date = by_date;
        r.limit = limit;
        auto result = search(db.db(), db.fields, r, now);
        EXPECT_TRUE(result.has_value()) << result.error();
        return result.value_or(SearchResults{});
    }

    // Position of the id in the hits, or the number of hits when it is missing. A missing id
    // therefore ranks behind all found ones, and comparing two ranks does not prove that the
    // second was found.
    std::size_t rank(const SearchResults& r, std::string_view id) {
        const auto list = ids(r);
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), id) - list.begin());
    }

    fixture::TempDb db;
};

TEST_F(Search, FieldBoostsRankASubjectHitAboveABodyHit) {
    const auto r = run({text("rechnung")});
    EXPECT_LT(rank(r, "subject"), rank(r, "body"));
    // Proves that "body" is among the hits at all; without this the line above would also pass if
    // it were missing.
    EXPECT_LT(rank(r, "body"), r.hits.size());
    // The limit of 100 is far above the size of the mailbox, so nothing is cut and both numbers
    // must agree.
    EXPECT_EQ(r.total, r.hits.size());
}

TEST_F(Search, StemsFindPluralsBelowExactWords) {
    // "exact" matches by the word itself and by its stem, "plural" only by the stem it shares with
    // Haus, so the first collects more weight.
    const auto r = run({text("haus")});
    ASSERT_EQ(ids(r).size(), 2U);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"exact", "plural"}));
    EXPECT_GT(r.hits[0].score, r.hits[1].score);
    // Quoted words get no stems.
    EXPECT_EQ(ids(run({text("haus", true)})), (std::vector<std::string>{"exact"}));
    // The umlaut form is found by its own word, which shows that quoting switches off the stems
    // and not the word match.
    EXPECT_EQ(ids(run({text("häuser", true)})), (std::vector<std::string>{"plural"}));
}

TEST_F(Search, ScopesLimitTheFields) {
    // The query has an umlaut and the stored name has "ue", so both spellings must end up as the
    // same term.
    EXPECT_EQ(ids(run({text("müller", false, false, ostrel_core::search::scope::Sender)})),
              (std::vector<std::string>{"mueller"}));
    // Without a scope the same word also finds the message that has it in subject and body, which
    // makes two.
    EXPECT_EQ(run({text("müller")}).total, 2U);
    EXPECT_EQ(ids(run({text("märz", false, false, ostrel_core::search::scope::Subject)})),
              (std::vector<std::string>{"subject"}));
    // "Tag" stands in two bodies and in no subject, so a search that ignored the scope would
    // return hits here.
    EXPECT_TRUE(run({text("tag", false, false, ostrel_core::search::scope::Subject)}).hits.empty());
}

TEST_F(Search, PhrasesNeedAdjacentWordsSeparateTermsDoNot) {
    EXPECT_EQ(ids(run({text("neue rechnung", true)})), (std::vector<std::string>{"adjacent"}));
    // Separate terms must all match, but each may do so in a different field: "apart" has one in
    // its subject and the other in its body. Their order in the hits is not under test, hence the
    // sort.
    auto both = ids(run({text("neue"), text("rechnung")}));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"adjacent", "apart"}));
    EXPECT_EQ(ids(run({text("e-mail")})), (std::vector<std::string>{"mail"}));
    // The stored text is "E-Mail-Adresse". The phrase matches because the hyphens part it into
    // words that follow one another.
    EXPECT_EQ(ids(run({text("mail adresse", true)})), (std::vector<std::string>{"mail"}));
}

TEST_F(Search, APhraseWithADroppedWordKeepsItsGap) {
    // The middle word is longer than the analyser keeps, so the phrase has a hole of one word.
    const std::string long_word(45, 'x');
    // In the four bodies "Karte" comes 2, 2, 1 and 3 words after "rote". The phrase below has one
    // dropped word in the middle, so only a distance of 2 may match.
    db.add(message("gap-held", "Gruppe", now), body("rote " + long_word + " Karte"));
    db.add(message("gap-other", "Gruppe", now), body("rote Tasche Karte"));
    db.add(message("no-gap", "Gruppe", now), body("rote Karte"));
    db.add(message("wide", "Gruppe", now), body("rote Tasche und Karte"));
    // The filler differs from the stored one in letter and length, so a match cannot come from the
    // long word itself, only from the place it takes up.
    const std::string phrase = "rote " + std::string(41, 'y') + " karte";
    // The phrase must hold its gap in both orders, by relevance and by date; the streamed flag
    // tells which one failed.
    for (const bool by_date : {false, true}) {
        auto quoted = ids(run({text(phrase, true)}, by_date));
        std::sort(quoted.begin(), quoted.end());
        EXPECT_EQ(quoted, (std::vector<std::string>{"gap-held", "gap-other"})) << by_date;
    }
    EXPECT_EQ(run({text(phrase, true)}).total, 2U);
    // The gap must also hold when the last word is only a beginning: "kar" has to stand two places
    // after "rote".
    auto prefixed = ids(run({text("rote " + std::string(41, 'y') + " kar", false, true)}));
    std::sort(prefixed.begin(), prefixed.end());
    EXPECT_EQ(prefixed, (std::vector<std::string>{"gap-held", "gap-other"}));
    // Without a hole nothing changes.
    EXPECT_EQ(ids(run({text("rote karte", true)})), (std::vector<std::string>{"no-gap"}));
}

TEST_F(Search, PrefixMatchesWordBeginnings) {
    // The four messages with "Rechnung" match by its beginning. The next line shows that without
    // the flag "rech" is taken as a whole word, which none of them contains.
    EXPECT_EQ(run({text("rech", false, true)}).total, 4U);
    EXPECT_EQ(run({text("rech")}).total, 0U);
    // With several words only the last one is a beginning, and the words must still follow one
    // another. "apart" has both words in different fields and stays out.
    EXPECT_EQ(ids(run({text("neue rech", false, true)})), (std::vector<std::string>{"adjacent"}));
    EXPECT_EQ(ids(run({text("e-mail adr", false, true)})), (std::vector<std::string>{"mail"}));
    // When no word starts with the last part, the whole term finds nothing; it does not fall back
    // to a search for "neue".
    EXPECT_TRUE(run({text("neue zzz", false, true)}).hits.empty());
}

TEST_F(Search, TermsWithoutWordsAddNothing) {
    // Punctuation yields no word to look up. Such a term, an empty request and a time range open
    // at both ends all find nothing instead of listing the whole mailbox.
    EXPECT_EQ(run({text("...")}).total, 0U);
    EXPECT_EQ(run({}).total, 0U);
    EXPECT_EQ(run({term::TimeRange{}}).total, 0U);
    // Beside a real word the empty term is ignored. If it counted as a term that matches nothing,
    // the total would be 0 instead of 4.
    EXPECT_EQ(run({text("..."), text("rechnung")}).total, 4U);
}

// Starts with an empty index, so each test adds its own messages. run() hands back the expected
// itself and leaves the check for an error to the test.
class Filters : public testing::Test {
protected:
    fixture::TempDb db;
    std::expected<SearchResults, std::string> run(SearchRequest r) {
        return search(db.db(), db.fields, r, now);
    }
};

TEST_F(Filters, FiltersAloneListByDateWithRecency) {
    // The remainders give each filter its own set: unread are 0, 2 and 4, flagged is 4, with
    // attachment is 1, "Privat" is 3, and the inbox holds 0 and 1. Each message is one day older
    // than the one before.
    for (int k = 0; k < 5; ++k) {
        auto m = message("m" + std::to_string(k), "x", now - k * day);
        m.unread = k % 2 == 0;
        m.flagged = k == 4;
        m.has_attachment = k == 1;
        m.categories = {k == 3 ? "Privat" : "Büro"};
        m.folder = k < 2 ? "inbox" : "archiv";
        db.add(m);
    }
    SearchRequest r;
    r.terms = {term::Unread{true}};
    auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(ids(*result), (std::vector<std::string>{"m0", "m2", "m4"}));
    // No word adds weight here and the order is by relevance, so the difference in score comes
    // from age alone.
    EXPECT_GT(result->hits[0].score, result->hits[1].score);

    // Runs one filter by itself, newest first, so the expected lists are in ascending number.
    // value() throws if the search failed, which fails the test.
    const auto only = [&](SearchTerm t,
                          std::optional<std::vector<ostrel_core::store::FolderId>> folders =
                              std::nullopt) {
        SearchRequest q;
        q.terms = {std::move(t)};
        q.folders = std::move(folders);
        q.by_date = true;
        return ids(run(q).value());
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(only(term::Flagged{true}), V{"m4"});
    // False asks for messages without an attachment; it does not mean that the filter is off.
    EXPECT_EQ(only(term::HasAttachment{false}), (V{"m0", "m2", "m3", "m4"}));
    // One matching name out of the list is enough, and case does not count. The next line shows
    // that "buero" also finds "Büro".
    EXPECT_EQ(only(term::Categories{{"PRIVAT", "nichts"}}), V{"m3"});
    EXPECT_EQ(only(term::Categories{{"buero"}}), (V{"m0", "m1", "m2", "m4"}));
    // An empty list of names matches no message; it is not read as "any category".
    EXPECT_EQ(only(term::Categories{}), V{});
    EXPECT_EQ(only(term::Folders{{"inbox"}}), (V{"m0", "m1"}));
    // The folders of the request narrow what the term finds: unread 0, 2 and 4 meet archive 2, 3
    // and 4, which leaves 2 and 4.
    EXPECT_EQ(only(term::Unread{true}, std::vector<ostrel_core::store::FolderId>{"archiv"}),
              (V{"m2", "m4"}));
    // From inclusive, until exclusive.
    EXPECT_EQ(only(term::TimeRange{ostrel_core::store::Instant{now - 2 * day, 0}, std::nullopt}),
              (V{"m0", "m1", "m2"}));
    // m2 lies exactly on the bound. It was in the list when this instant was the start and is out
    // now that it is the end.
    EXPECT_EQ(only(term::TimeRange{std::nullopt, ostrel_core::store::Instant{now - 2 * day, 0}}),
              (V{"m3", "m4"}));
    // With 1 as its second part the start falls just after m2, and m0 lies exactly on the excluded
    // end, so only m1 is left.
    EXPECT_EQ(only(term::TimeRange{ostrel_core::store::Instant{now - 2 * day, 1},
                                   ostrel_core::store::Instant{now, 0}}),
              (V{"m1"}));
    EXPECT_EQ(only(term::CategoryName{"privat", false}), V{});
    // Beside a word, which the postings walk matches, the filters hold alike.
    const auto with_word = [&](SearchTerm t) {
        // Each message has the subject "x", so the word excludes nothing and the lists must equal
        // those the filter gives alone.
        SearchRequest q;
        q.terms = {text("x"), std::move(t)};
        q.by_date = true;
        return ids(run(q).value());
    };
    EXPECT_EQ(with_word(term::Unread{true}), (V{"m0", "m2", "m4"}));
    EXPECT_EQ(with_word(term::Categories{{"PRIVAT", "nichts"}}), V{"m3"});
    EXPECT_EQ(with_word(term::Categories{}), V{});
    EXPECT_EQ(
        with_word(term::TimeRange{ostrel_core::store::Instant{now - 2 * day, 0}, std::nullopt}),
        (V{"m0", "m1", "m2"}));
    EXPECT_EQ(
        with_word(term::TimeRange{std::nullopt, ostrel_core::store::Instant{now - 2 * day, 0}}),
        (V{"m3", "m4"}));
    EXPECT_EQ(with_word(term::TimeRange{ostrel_core::store::Instant{now - 2 * day, 1},
                                        ostrel_core::store::Instant{now, 0}}),
              (V{"m1"}));

    // A folder list that is present but empty gives no hits, while the nullopt used above leaves
    // the folders unrestricted.
    SearchRequest none;
    none.folders = std::vector<ostrel_core::store::FolderId>{};
    EXPECT_EQ(run(none)->total, 0U);
}

TEST_F(Filters, ByDateWithLimitZeroGivesTheNewestWithScoreZero) {
    for (int k = 0; k < 4; ++k) {
        // The oldest goes in first: m0 is three days old and m3 is from now. The newest is thus
        // the last one added, and taking the first match found would give the wrong message.
        db.add(message("m" + std::to_string(k), "Rechnung", now - (3 - k) * day));
    }
    SearchRequest r;
    r.terms = {text("rechnung")};
    r.by_date = true;
    // A limit of 0 still returns one hit, while total goes on counting all four matches.
    r.limit = 0;
    const auto result = run(r);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->hits.size(), 1U);
    EXPECT_EQ(result->hits[0].id, "m3");
    EXPECT_EQ(result->hits[0].score, 0.0f);
    EXPECT_EQ(result->total, 4U);
}

TEST_F(Filters, RecencyBreaksTiesAndEveryMatchIsRanked) {
    // Both messages have the same text, so only the date can decide. The older one is added first,
    // so the order of adding would put it on top.
    db.add(message("old", "Rechnung", now - 365 * day));
    db.add(message("today", "Rechnung", now));
    SearchRequest r;
    r.terms = {text("rechnung")};
    r.limit = 1;
    const auto result = run(r);
    ASSERT_TRUE(result);
    EXPECT_EQ(ids(*result), (std::vector<std::string>{"today"}));
    EXPECT_EQ(result->total, 2U);

    // Many weak old matches, one strong new one found last: it must still win.
    fixture::TempDb many;
    // The word stands twice in each old message and once in the new one, so by text alone the old
    // ones score higher. Recency has to be applied to all 301 matches before the cut.
    for (int k = 0; k < 300; ++k) {
        many.add(message("old" + std::to_string(k), "Rechnung Rechnung", now - 3000 * day));
    }
    many.add(message("new", "Rechnung", now));
    // Reuses the request from above with its limit of 1, so a single wrong choice at the cut
    // shows.
    const auto best = search(many.db(), many.fields, r, now);
    ASSERT_TRUE(best);
    EXPECT_EQ(ids(*best), (std::vector<std::string>{"new"}));
    EXPECT_EQ(best->total, 301U);
}

TEST(Snippet, WindowAroundTheFirstMatch) {
    Analyzers a;
    HighlightTerms words;
    words.words = {"rechnung"};
    const auto early = build_snippet("Hallo, die Rechnung liegt bei.", words, a);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->text, "Hallo, die Rechnung liegt bei.");
    // Highlights are byte offsets into the snippet, the end exclusive: "Hallo, die " takes 11
    // bytes and the word 8 more, which gives 11 to 19.
    EXPECT_EQ(early->highlights, (std::vector<std::pair<std::size_t, std::size_t>>{{11, 19}}));

    // A match at character 100 of one long word run: 40 characters back, no space among them.
    const std::string run = std::string(99, 'x') + ".Rechnung." + std::string(200, 'y');
    const auto far = build_snippet(run, words, a);
    ASSERT_TRUE(far);
    // The match starts at 100, so the window begins at 60 and takes 160 characters. The text goes
    // on at both ends, hence the two ellipses.
    EXPECT_EQ(far->text, "…" + run.substr(60, 160) + "…");
    // The match is 40 characters into the window and the leading ellipsis takes 3 bytes in UTF-8,
    // so it starts at 43 and ends at 51.
    EXPECT_EQ(far->highlights, (std::vector<std::pair<std::size_t, std::size_t>>{{43, 51}}));

    // The window starts after the first white space (here a no-break space) in those 40.
    const std::string nbsp = std::string(80, 'x') + "\u00A0xx xxx  \n Rechnung und mehr";
    const auto after_space = build_snippet(nbsp, words, a);
    ASSERT_TRUE(after_space);
    // The run of spaces and the line break before the match shrink to one space. The text ends
    // inside the window, so no ellipsis follows.
    EXPECT_EQ(after_space->text, "…xx xxx Rechnung und mehr");
    // The offsets must fit the tidied text, ellipsis included: 3 bytes for it and 7 for "xx xxx "
    // put the word at 10.
    const std::size_t at = after_space->text.find("Rechnung");
    EXPECT_EQ(after_space->highlights,
              (std::vector<std::pair<std::size_t, std::size_t>>{{at, at + 8}}));
}

TEST(Snippet, TidiesWhiteSpaceAndMarksStemsAndPrefixes) {
    Analyzers a;
    HighlightTerms terms;
    // The set holds the stem, not the word as written, yet the whole word "Häuser" is marked. In
    // the same way the beginning "verk" marks all of "verkauft".
    terms.stems_de = {"haus"};
    terms.prefixes = {"verk"};
    const auto s = build_snippet("Die  Häuser\n\n sind verkauft.", terms, a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "Die Häuser sind verkauft.");
    // The umlaut takes two bytes, so "Häuser" covers 4 to 11 although it has six letters; counting
    // characters would shift both ranges.
    EXPECT_EQ(s->highlights, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 11}, {17, 25}}));
    // Without a match there is no snippet at all, rather than the start of the text. The same goes
    // for an empty excerpt.
    EXPECT_FALSE(build_snippet("Nichts davon.", terms, a));
    EXPECT_FALSE(build_snippet("", terms, a));
}

TEST(Snippet, ALongExcerptIsMarkedAcrossTheStretchesItIsReadIn) {
    // The excerpt is read in stretches of about a kilobyte; the first match lies well past the
    // first, and the window around it reaches into the next.
    Analyzers a;
    HighlightTerms terms;
    terms.words = {"rechnung"};
    terms.stems_de = {"haus"};
    std::string filler;
    // The piece has 17 bytes, so the loop stops at 59 copies, or 1003 bytes. None of its words is
    // a search word.
    while (filler.size() < 1000) {
        filler += "Bitte sehr danke ";
    }
    const std::string excerpt = filler + filler + "Die Rechnung für" + filler.substr(0, 1024 - 16) +
                                " Häuser, Rechnung. " + filler;
    const auto s = build_snippet(excerpt, terms, a);
    ASSERT_TRUE(s);
    std::vector<std::string> marked;
    // Cuts the marked bytes out again, so offsets that were off by a stretch or by an umlaut would
    // show as wrong words.
    for (const auto& [from, to] : s->highlights) {
        marked.push_back(s->text.substr(from, to - from));
    }
    // The later "Häuser" and "Rechnung" stand about a thousand characters behind the first match,
    // far outside its window, so they must not be marked.
    EXPECT_EQ(marked, (std::vector<std::string>{"Rechnung"}));
    EXPECT_TRUE(s->text.starts_with("…"));
    EXPECT_TRUE(s->text.ends_with("…"));

    // Matches right after the boundary of a stretch are all marked while the window reaches.
    const std::string near = std::string(1020, 'x') + " Rechnung Häuser Rechnung";
    // After 1020 letters and a space the first match starts at offset 1021, close to the kilobyte
    // mark, with the other two directly behind it.
    const auto n = build_snippet(near, terms, a);
    ASSERT_TRUE(n);
    marked.clear();
    for (const auto& [from, to] : n->highlights) {
        marked.push_back(n->text.substr(from, to - from));
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"Rechnung", "Häuser", "Rechnung"}));
}

TEST(Snippet, OnlyForTheFirstFiftyHitsAndAnyScope) {
    fixture::TempDb db;
    for (int k = 0; k < 60; ++k) {
        db.add(message("m" + std::to_string(k), "Rechnung", now - k * day), body("Rechnung anbei"));
    }
    // Dated one day ahead, so recency favours it, but its body lacks the word. It is a hit that
    // must stay without a snippet wherever it ranks.
    db.add(message("subject-only", "Rechnung", now + day), body("Anbei."));
    SearchRequest r;
    r.terms = {text("rechnung")};
    r.snippets = true;
    const auto result = search(db.db(), db.fields, r, now);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->hits.size(), 61U);
    for (std::size_t k = 0; k < result->hits.size(); ++k) {
        const bool wanted = k < 50 && result->hits[k].id != "subject-only";
        EXPECT_EQ(result->hits[k].snippet.has_value(), wanted) << k;
    }
    // All 61 messages match by their sender. A match confined to that field gives no snippet,
    // since the excerpt is taken from the body.
    r.terms = {text("anna", false, false, ostrel_core::search::scope::Sender)};
    const auto sender = search(db.db(), db.fields, r, now);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->total, 61U);
    for (const auto& hit : sender->hits) {
        EXPECT_FALSE(hit.snippet);
    }
}

// Matched in stretches side by side, a search gives what one match over all gives: the same
// best hits in the same order, ties and the cut at the limit included, the same total and
// snippets.
TEST(Stretches, GiveWhatOneMatchOverAllGives) {
    fixture::TempDb db;
    for (int k = 0; k < 240; ++k) {
        // Dates and scores repeat, so that equal ones meet across the stretches' borders.
        auto m = message("m" + std::to_string(k), k % 3 == 0 ? "Rechnung Rechnung" : "Rechnung",
                         now - (k % 7) * day);
        // Subject, date and body repeat after 3, 7 and 5 messages, so messages 105 apart, such as
        // m0, m105 and m210, agree in all three and tie.
        m.unread = k % 4 != 0;
        db.add(m, body(k % 5 == 0 ? "Die Rechnungen anbei" : "Anbei die Unterlagen"));
    }
    std::vector<Xapian::Database> split;
    // Three handles on the same index, not three mailboxes: the totals must not add up to three
    // times the matches.
    for (int k = 0; k < 3; ++k) {
        split.push_back(db.reader());
    }
    const Xapian::Database one = db.reader();
    // The single handle gives the reference. The check for at least one hit keeps two empty
    // results from passing as equal.
    const auto same = [&](SearchRequest r) {
        const auto whole = search(std::span(&one, 1), db.fields, r, now);
        const auto parts = search(split, db.fields, r, now);
        ASSERT_TRUE(whole && parts);
        EXPECT_GT(whole->hits.size(), 0U);
        EXPECT_EQ(parts->total, whole->total);
        EXPECT_EQ(parts->hits, whole->hits);
    };
    for (const bool by_date : {false, true}) {
        // The word matches all 240 messages, so 1, 7 and 100 cut the list, the first two in the
        // middle of ties, and 1000 does not.
        for (const std::uint32_t limit : {1U, 7U, 100U, 1000U}) {
            SCOPED_TRACE(testing::Message() << "by date " << by_date << ", limit " << limit);
            SearchRequest r;
            r.by_date = by_date;
            r.limit = limit;
            r.snippets = true;
            r.terms = {text("rechnung")};
            same(r);
            r.terms = {term::Unread{true}};
            same(r);
            r.terms = {text("rech", false, true), term::Unread{false}};
            same(r);
        }
    }
}

// Word searches are matched by walking the terms' postings; what they score and find must be
// what Xapian's own matcher gives for the same query.
TEST(PlainWalk, ScoresAndFindsWhatXapiansMatcherDoes) {
    fixture::TempDb db;
    const std::vector<std::string> subjects = {"Rechnung", "Rechnung Rechnung März", "Termin",
                                               "Ihre Rechnungen", "Anfrage zur Lieferung"};
    const std::vector<std::string> bodies = {
        "Anbei die Rechnung.", "Guten Tag", "Die Rechnung und noch eine Rechnung anbei",
        "Lange Grüße aus dem Büro mit vielen Wörtern ohne das gesuchte", "Rechnungen anbei"};
    // Five subjects against five bodies, the body changing after each fifth message: 60 messages
    // cover all 25 pairs at least twice. They share one date, so recency adds the same to each.
    for (int k = 0; k < 60; ++k) {
        auto m = message("m" + std::to_string(k), subjects[k % subjects.size()], now);
        m.unread = k % 3 == 0;
        if (k % 4 == 0) {
            m.from = {"r@example.org", "Rechnung Stelle"};
        }
        db.add(m, body(bodies[(k / 5) % bodies.size()]));
    }
    const Xapian::Database reader = db.reader();
    const auto& f = db.fields;
    // Terms are stored with the prefix of their field, so a query built by hand has to put it in
    // front of the word.
    const auto prefix = [](ostrel_search::schema::FieldHandle h) {
        return ostrel_search::schema::field_def(h).prefix;
    };
    // The query Xapian's matcher would run for one word (or word beginning) of scope any.
    const auto word_query = [&](const std::string& word, bool beginning = false) {
        Analyzers a;
        // A beginning becomes a wildcard held to the same number of expansions as the search; past
        // that number Xapian takes the first terms instead of throwing.
        const auto in = [&](const std::string& prefix) {
            return beginning
                       ? Xapian::Query(Xapian::Query::OP_WILDCARD, prefix + word,
                                       max_prefix_expansions, Xapian::Query::WILDCARD_LIMIT_FIRST)
                       : Xapian::Query(prefix + word);
        };
        std::vector<Xapian::Query> alternatives;
        // These boosts and the 0.5 for the stems repeat what the search applies. Changing a weight
        // there means changing it here as well.
        for (const auto& [field, boost] :
             std::vector<std::pair<ostrel_search::schema::FieldHandle, double>>{
                 {f.subject, 3.0},
                 {f.from, 2.5},
                 {f.to, 1.5},
                 {f.attachments, 1.5},
                 {f.body, 1.0}}) {
            alternatives.emplace_back(Xapian::Query::OP_SCALE_WEIGHT, in(prefix(field)), boost);
        }
        // Stems have fields of their own and are looked up in German and in English. front() needs
        // a word that yields at least one token.
        alternatives.emplace_back(Xapian::Query::OP_SCALE_WEIGHT,
                                  Xapian::Query(prefix(f.stem_de) + a.de.tokens(word).front().text),
                                  0.5);
        alternatives.emplace_back(Xapian::Query::OP_SCALE_WEIGHT,
                                  Xapian::Query(prefix(f.stem_en) + a.en.tokens(word).front().text),
                                  0.5);
        // OR adds up the weights of the alternatives that match, so a word in both subject and
        // body counts for both.
        return Xapian::Query(Xapian::Query::OP_OR, alternatives.begin(), alternatives.end());
    };
    // The id is read from its value slot, so that the documents Xapian returns can be paired with
    // our hits.
    const auto id_slot = static_cast<Xapian::valueno>(ostrel_search::schema::field_def(f.id).slot);
    const auto compare = [&](std::vector<SearchTerm> terms, const Xapian::Query& expected) {
        SearchRequest r;
        r.terms = std::move(terms);
        const auto ours = search(reader, f, r, now);
        ASSERT_TRUE(ours);
        Xapian::Enquire enquire(reader);
        enquire.set_query(expected);
        // Asks for as many results as there are documents, so nothing is cut and the size is the
        // exact number of matches.
        const Xapian::MSet theirs = enquire.get_mset(0, reader.get_doccount());
        ASSERT_GT(theirs.size(), 0U);
        EXPECT_EQ(ours->total, theirs.size());
        std::map<std::string, double> weights;
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            weights[it.get_document().get_value(id_slot)] = it.get_weight();
        }
        ASSERT_EQ(ours->hits.size(), weights.size());
        // Compared by id and not by position, because messages with the same text tie and the two
        // sides may order them differently. A Xapian weight of 2.0 must come out as 3.001.
        for (const SearchHit& hit : ours->hits) {
            const auto w = weights.find(std::string(hit.id.view()));
            ASSERT_NE(w, weights.end()) << hit.id.view();
            // All of today: the recency factor is 1.5 and its share 0.001.
            EXPECT_FLOAT_EQ(hit.score, static_cast<float>(w->second) * 1.5f + 0.001f)
                << hit.id.view();
        }
    };
    compare({text("rechnung")}, word_query("rechnung"));
    compare({text("rechnung"), text("anbei")},
            Xapian::Query(Xapian::Query::OP_AND, word_query("rechnung"), word_query("anbei")));
    // OP_FILTER takes its weight from the left side only, so the unread flag narrows the hits
    // without changing a score.
    compare({text("rechnung"), term::Unread{true}},
            Xapian::Query(Xapian::Query::OP_FILTER, word_query("rechnung"),
                          Xapian::Query(ostrel_search::schema::flag_term(f.unread, true))));
    // Word beginnings found in one word of a field ("liefer": Lieferung), and in several.
    compare({text("liefer", false, true)}, word_query("liefer", true));
    // Here "rechnung" and "rechnungen" both match. Xapian treats the words of a wildcard as
    // synonyms by default, so they are weighted together as one term.
    compare({text("rech", false, true)}, word_query("rech", true));
    // With a single field in scope the expected weight is the plain one, without the 2.5 the
    // sender gets in a search over all fields.
    compare({text("stelle", false, false, ostrel_core::search::scope::Sender)},
            Xapian::Query(prefix(f.from) + "stelle"));
}

} // namespace
