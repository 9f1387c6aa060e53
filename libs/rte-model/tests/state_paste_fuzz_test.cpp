// Fuzz driver for pasted plain text and pasted fragments, the outside input of the editing state:
// every paste takes time linear in its size, lands whole between the text around the caret, and
// leaves only links of the three schemes and normalised blocks; the spell check's words of the
// result lie on character boundaries.
#include "doc_text.hpp"

#include <gtest/gtest.h>
#include <rte_model/links.hpp>
#include <rte_model/spell.hpp>
#include <rte_model/state.hpp>
#include <test_support/fuzz.hpp>

namespace doc = rte_model::doc;
namespace fuzz = test_support::fuzz;

namespace {

void expect_normalised(const doc::Document& d) {
    for (const doc::Block& b : d.blocks()) {
        for (std::size_t i = 0; i < b.runs.size(); ++i) {
            const doc::Run& r = b.runs[i];
            EXPECT_FALSE(r.text.empty());
            EXPECT_TRUE(!r.image || r.text == doc::object_replacement);
            if (r.style.link) {
                EXPECT_TRUE(rte_model::links::has_link_scheme(*r.style.link)) << *r.style.link;
            }
            if (i > 0) {
                EXPECT_TRUE(r.image || b.runs[i - 1].image || !(r.style == b.runs[i - 1].style));
            }
        }
    }
}

// The spell check's words of every block lie on character boundaries, in order, and their marks
// survive an edit that did not touch them.
void expect_words_on_boundaries(const doc::Document& d) {
    std::vector<std::string> texts;
    std::vector<rte_model::spell::SpellMark> marks;
    for (std::size_t b = 0; b < d.block_count(); ++b) {
        const std::string t = d.block(b).text();
        std::size_t previous_end = 0;
        for (const rte_model::spell::WordRange& w : rte_model::spell::block_words(d.block(b))) {
            EXPECT_LE(previous_end, w.start);
            EXPECT_LT(w.start, w.end);
            EXPECT_TRUE(doc::is_char_boundary(t, w.start) && doc::is_char_boundary(t, w.end));
            previous_end = w.end;
            rte_model::spell::SpellMark m;
            m.block = b;
            m.start = w.start;
            m.end = w.end;
            m.word = t.substr(w.start, w.end - w.start);
            marks.push_back(std::move(m));
        }
        texts.push_back(t);
    }
    std::vector<std::string> edited = texts;
    edited.insert(edited.begin(), "neu");
    EXPECT_EQ(rte_model::spell::changed_words(marks, texts, edited).size(), marks.size());
}

std::string with_line_feeds(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += '\n';
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += in[i];
        }
    }
    return out;
}

const std::vector<std::string> tokens = {
    "www.", "https://", "mailto:",      "@", ".",  " ",  "\n",      "\r\n", "\r", "(",
    ")",    "\xC2\xAB", "\xEF\xBF\xBC", "-", "1.", "de", "\xC3\xA4"};

} // namespace

TEST(PasteFuzz, PlainTextLandsWholeInLinearTime) {
    fuzz::Options options;
    options.inputs = 600;
    options.tokens = tokens;
    // Every line feed pasted is a paragraph of its own, which costs far more than a byte of text:
    // 30 KiB of line feeds take 0.2 s of a debug build alone, about half the default allowance,
    // and come near it on a machine busy with other tests. Still linear: a cost growing with the
    // square of the paste is far beyond this.
    options.limit_per_kib = std::chrono::milliseconds(10);
    const std::vector<std::string> corpus = {"Hallo www.example.com\r\nund a@b.de.",
                                             "(https://a.de/x) \xC2\xAB"
                                             "www.b.de\xC2\xBB\rc",
                                             "1. eins\n2. zwei\n\n- drei"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        auto st = doc_text::editor("N:\"ab^cd\"|Q1:\"zitat\"");
        st.paste_plain_text(in);
        EXPECT_EQ(st.document().text(), "ab" + with_line_feeds(in) + "cd\nzitat");
        expect_normalised(st.document());
        expect_words_on_boundaries(st.document());
    }));
}

TEST(PasteFuzz, FragmentsLandWholeInLinearTime) {
    fuzz::Options options;
    options.inputs = 600;
    options.tokens = tokens;
    const std::vector<std::string> corpus = {"eins\nzwei\ndrei", "x", "\n\n\n"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        auto st = doc_text::editor("S:\"ab^cd\"|N:\"x\"");
        std::vector<doc::Block> fragment = doc::Document::from_plain_text(in).blocks();
        for (std::size_t i = 0; i < fragment.size(); ++i) {
            fragment[i].list = i % 2 ? doc::ListKind::Numbers : doc::ListKind::Bullets;
            if (i % 3 == 0) {
                fragment[i].kind = doc::Quote{2};
            }
        }
        ASSERT_TRUE(st.insert_fragment(std::move(fragment)));
        EXPECT_EQ(st.document().text(), "ab" + std::string(in) + "cd\nx");
        for (std::size_t b = 0; b + 1 < st.document().block_count(); ++b) {
            EXPECT_TRUE(std::holds_alternative<doc::Signature>(st.document().block(b).kind));
        }
        expect_normalised(st.document());
    }));
}
