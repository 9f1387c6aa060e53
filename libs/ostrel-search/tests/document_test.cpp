#include "fixture.hpp"

#include <gtest/gtest.h>
#include <map>
#include <ostrel_search/analysis.hpp>
#include <ostrel_search/document.hpp>
#include <ostrel_search/query.hpp>
#include <zlib.h>

namespace {

using namespace ostrel_search::document;
using ostrel_core::store::Attachment;
using ostrel_core::store::MessageBody;

TEST(BodyText, PlainTextUnlessBlankThenHtml) {
    MessageBody b;
    b.text = "  Hallo\n";
    b.html = "<p>anders</p>";
    EXPECT_EQ(body_text(b).text, "  Hallo\n");
    b.text = " \n\t\u00A0\r\n";
    EXPECT_EQ(body_text(b).text, " anders ");
    b.html.reset();
    EXPECT_EQ(body_text(b).text, "");
}

TEST(BodyText, LongTextIsCutAtACharacterBoundary) {
    MessageBody b;
    b.text = std::string(300'000, 'x');
    EXPECT_EQ(body_text(b).text.size(), max_body_bytes);
    // "€" is three bytes; one straddling the limit is left out whole.
    b.text = std::string(max_body_bytes - 1, 'x') + "€" + std::string(100, 'y');
    EXPECT_EQ(body_text(b).text, std::string(max_body_bytes - 1, 'x'));
    MessageBody html;
    html.html = std::string(max_body_bytes - 2, 'x') + "€€";
    EXPECT_EQ(body_text(html).text.size(), max_body_bytes - 2);
}

TEST(BodyText, EmbeddedAndNamelessAttachmentsAreNotListed) {
    MessageBody b;
    b.text = "Text";
    Attachment logo{"1", "logo.png", "image/png", "<logo>", 10, true};
    Attachment nameless{"2", "", "application/pdf", std::nullopt, 10, false};
    Attachment report{"3", "bericht.pdf", "application/pdf", std::nullopt, 10, false};
    b.attachments = {logo, nameless, report, report};
    EXPECT_EQ(body_text(b).attachments,
              (std::vector<std::string>{"logo.png", "bericht.pdf", "bericht.pdf"}));
    b.html = "<img src=\"CID:LOGO\">";
    EXPECT_EQ(body_text(b).attachments, (std::vector<std::string>{"bericht.pdf", "bericht.pdf"}));
}

TEST(RecordHash, IsFnv1aOverTheIndexedFields) {
    Fnv1a empty;
    EXPECT_EQ(empty.value(), 0xcbf29ce484222325ULL);
    Fnv1a a;
    a.add("a");
    EXPECT_EQ(a.value(), 0xaf63dc4c8601ec8cULL);

    auto m = fixture::message("m1", "Betreff");
    const auto base = record_hash(m);
    auto other = m;
    other.importance = ostrel_core::store::Importance::High;
    other.receipt_answered = true;
    other.id = "m2";
    EXPECT_EQ(record_hash(other), base);
    const std::vector<void (*)(ostrel_core::store::Message&)> changes = {
        [](auto& x) { x.categories.push_back("Rot"); },
        [](auto& x) { x.unread = true; },
        [](auto& x) { x.date.seconds += 1; },
        [](auto& x) { x.from.name.reset(); },
        [](auto& x) { x.folder = "archiv"; },
        [](auto& x) {
            x.cc.push_back({"c@example.org", std::nullopt});
        },
        // Item borders count: the same bytes split differently give another hash.
        [](auto& x) {
            x.subject = "Betref";
            x.preview = "f";
        },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        auto changed = m;
        changes[k](changed);
        EXPECT_NE(record_hash(changed), base) << k;
    }
}

TEST(BuildDocument, HoldsTheColumnsTermsAndExcerpt) {
    const auto fields = ostrel_search::schema::build_schema().fields;
    auto m = fixture::message("m1", "Neue Rechnung");
    m.categories = {"Wichtig Äpfel"};
    m.unread = true;
    const Xapian::Document doc = build_document(fields, m, fixture::body(std::string(20'000, 'a')));
    EXPECT_EQ(doc.get_value(0), "m1");
    EXPECT_EQ(doc.get_value(1), "inbox");
    EXPECT_EQ(Xapian::sortable_unserialise(doc.get_value(2)), 1'700'000'000.0);
    EXPECT_EQ(doc.get_value(3), "1");
    EXPECT_EQ(decode_u64(doc.get_value(4)), record_hash(m));
    EXPECT_EQ(unpack_excerpt(doc.get_value(5)), std::string(max_excerpt_bytes, 'a'));
    EXPECT_EQ(doc.get_data(), "");
    std::vector<std::string> terms(doc.termlist_begin(), doc.termlist_end());
    for (const char* t : {"Qm1", "XFinbox", "Srechnung", "ZDrechnung", "Aanna", "Aberg", "Aexample",
                          "XU1", "XL0", "XH0", "XB1", "Kwichtig apfel"}) {
        EXPECT_NE(std::find(terms.begin(), terms.end(), t), terms.end()) << t;
    }
}

// The stored excerpt comes back as it went in, packed or not, and a value that is no packed
// excerpt gives none.
TEST(Excerpt, PacksAndUnpacksAndRefusesWhatIsNoExcerpt) {
    std::string varied;
    for (std::uint32_t x = 1; varied.size() < max_excerpt_bytes; x = x * 1103515245 + 12345) {
        varied += static_cast<char>('a' + (x >> 16) % 26);
    }
    const std::string repeated = std::string(max_excerpt_bytes / 2, 'x') + "Grüße";
    for (const std::string& excerpt :
         {std::string(), std::string("Hallo Welt"), repeated, varied,
          std::string(max_excerpt_bytes, 'a'), std::string("\xFF\x00\xFE", 3)}) {
        const std::string stored = pack_excerpt(excerpt);
        EXPECT_EQ(unpack_excerpt(stored), excerpt) << excerpt.size();
        EXPECT_LE(stored.size(), excerpt.size() + 1);
    }
    EXPECT_LT(pack_excerpt(repeated).size(), repeated.size() / 10);

    const std::string deflated = pack_excerpt(repeated);
    const std::string bad[] = {
        "",
        "X" + repeated,
        deflated.substr(0, deflated.size() / 2), // cut short
        deflated + "x",                          // more after the end
        "D" + std::string(20, '\xFF'),           // no deflate stream
        "P" + std::string(max_excerpt_bytes + 1, 'a'),
    };
    for (const std::string& stored : bad) {
        EXPECT_EQ(unpack_excerpt(stored), std::nullopt) << stored.size();
    }
    // A stream that unpacks to one byte more than an excerpt may hold.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -14, 4, Z_DEFAULT_STRATEGY), Z_OK);
    std::string too_long(max_excerpt_bytes + 1, 'a');
    std::string out(1000, '\0');
    z.next_in = reinterpret_cast<Bytef*>(too_long.data());
    z.avail_in = static_cast<uInt>(too_long.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    EXPECT_EQ(unpack_excerpt("D" + out), std::nullopt);
}

TEST(BuildDocument, ABodilessMessageIsFoundByItsPreview) {
    fixture::TempDb db;
    auto m = fixture::message("m1", "Gruss");
    m.preview = "Hallo Welt";
    db.add(m);
    ostrel_search::query::SearchRequest r;
    r.terms = {ostrel_core::search::term::Text{"welt", false, false, 0}};
    r.snippets = true;
    const auto results = ostrel_search::query::search(db.db(), db.fields, r, 1'750'000'000);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->hits.size(), 1U);
    ASSERT_TRUE(results->hits[0].snippet);
    EXPECT_EQ(results->hits[0].snippet->text, "Hallo Welt");
    EXPECT_EQ(unpack_excerpt(db.db().get_document(1).get_value(5)), "Hallo Welt");
    EXPECT_EQ(db.db().get_document(1).get_value(3), "0");
}

// The body's terms, word frequencies and positions are exactly what the chains' tokens give,
// whether the words are new to the indexing thread, remembered from earlier documents, or
// follow a document with more distinct words than the thread remembers.
TEST(BuildDocument, BodyTermsAreTheChainsTokens) {
    using namespace ostrel_search::analysis;
    struct Term {
        Xapian::termcount wdf = 0;
        std::vector<Xapian::termpos> positions;
        bool operator==(const Term&) const = default;
    };
    using Terms = std::map<std::string, Term>;
    const auto fields = ostrel_search::schema::build_schema().fields;
    const auto prefix = [](ostrel_search::schema::FieldHandle h) {
        return ostrel_search::schema::field_def(h).prefix;
    };
    const auto expected = [&](const std::string& text) {
        Terms out;
        Analyzer fold = fold_analyzer();
        Analyzer de = stem_analyzer(Language::German);
        Analyzer en = stem_analyzer(Language::English);
        for (const Token& t : fold.tokens(text)) {
            Term& term = out[prefix(fields.body) + t.text];
            ++term.wdf;
            term.positions.push_back(t.position + 1);
        }
        for (const Token& t : de.tokens(text)) {
            ++out[prefix(fields.stem_de) + t.text].wdf;
        }
        for (const Token& t : en.tokens(text)) {
            ++out[prefix(fields.stem_en) + t.text].wdf;
        }
        return out;
    };
    const auto indexed = [&](const std::string& text) {
        const Xapian::Document doc =
            build_document(fields, fixture::message("m1", ""), fixture::body(text));
        Terms out;
        for (auto it = doc.termlist_begin(); it != doc.termlist_end(); ++it) {
            const std::string name = *it;
            if (name.starts_with(prefix(fields.body)) || name.starts_with(prefix(fields.stem_de)) ||
                name.starts_with(prefix(fields.stem_en))) {
                out[name] = {it.get_wdf(), {it.positionlist_begin(), it.positionlist_end()}};
            }
        }
        return out;
    };
    std::string many;
    for (int k = 0; k < 70'000; ++k) {
        many += "w" + std::to_string(k) + " ";
    }
    const std::string long_word(45, 'x');
    const std::vector<std::string> texts = {
        "Häuser Häuser häuser HÄUSER Straße Strasse running runs ran Müller Mueller",
        "E-Mail-Adresse foo_bar 2024 " + long_word + " Ende, Ende; Ende! ΑΘΗΝΑ Αθήνα 東京 ½ Ⅻ",
        "Rechnungen Rechnung rechnungen \xff\xfe kaputt \xc3 caf\xc3\xa9 Café",
        many,
        "Häuser Häuser häuser HÄUSER Straße Strasse running runs ran Müller Mueller",
    };
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[k];
        EXPECT_EQ(indexed(text), expected(text)) << k;
        EXPECT_EQ(indexed(text), expected(text)) << k << ", again";
    }
}

} // namespace
