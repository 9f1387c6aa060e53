#include <algorithm>
#include <cmath>
#include <limits>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/side_by_side.hpp>
#include <ostrel_search/document.hpp>
#include <ostrel_search/query.hpp>
#include <type_traits>
#include <variant>

namespace ostrel_search::query {

namespace term = ostrel_core::search::term;
namespace scope = ostrel_core::search::scope;
using analysis::Token;
using schema::FieldHandle;
using schema::Fields;

namespace {

struct FieldBoost {
    FieldHandle field;
    double boost;
};

bool is_any(std::uint8_t s) {
    return s < scope::Sender || s > scope::AttachmentNames;
}

std::vector<FieldBoost> fields_for(const Fields& f, std::uint8_t s) {
    switch (s) {
    case scope::Sender:
        return {{f.from, 1.0}};
    case scope::Recipients:
        return {{f.to, 1.0}};
    case scope::Subject:
        return {{f.subject, 1.0}};
    case scope::AttachmentNames:
        return {{f.attachments, 1.0}};
    default:
        return {{f.subject, 3.0}, {f.from, 2.5}, {f.to, 1.5}, {f.attachments, 1.5}, {f.body, 1.0}};
    }
}

Xapian::Query phrase(const std::vector<std::string>& terms, Xapian::termpos window) {
    return Xapian::Query(Xapian::Query::OP_PHRASE, terms.begin(), terms.end(), window);
}

// One field's alternative for the tokens of a text term.
Xapian::Query alternative(const Xapian::Database& db, const std::string& prefix,
                          const std::vector<Token>& tokens, bool is_prefix) {
    const Xapian::termpos window = tokens.back().position - tokens.front().position + 1;
    if (!is_prefix) {
        if (tokens.size() == 1) {
            return Xapian::Query(prefix + tokens.front().text);
        }
        std::vector<std::string> terms;
        for (const Token& t : tokens) {
            terms.push_back(prefix + t.text);
        }
        return phrase(terms, window);
    }
    const std::string stem = prefix + tokens.back().text;
    if (tokens.size() == 1) {
        return Xapian::Query(Xapian::Query::OP_WILDCARD, stem, max_prefix_expansions,
                             Xapian::Query::WILDCARD_LIMIT_FIRST);
    }
    // A phrase takes only terms here: one phrase per expansion of the last word.
    std::vector<std::string> terms;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        terms.push_back(prefix + tokens[k].text);
    }
    terms.emplace_back();
    std::vector<Xapian::Query> phrases;
    for (auto it = db.allterms_begin(stem);
         it != db.allterms_end(stem) && phrases.size() < max_prefix_expansions; ++it) {
        terms.back() = *it;
        phrases.push_back(phrase(terms, window));
    }
    return Xapian::Query(Xapian::Query::OP_OR, phrases.begin(), phrases.end());
}

Xapian::Query scaled(Xapian::Query q, double boost) {
    return Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, std::move(q), boost);
}

// The single stem of a one-word text in a stem field, if the chain gives exactly one.
std::optional<std::string> single_stem(analysis::Analyzer& chain, std::string_view text) {
    const std::vector<Token>& tokens = chain.tokens(text);
    if (tokens.size() != 1) {
        return std::nullopt;
    }
    return tokens.front().text;
}

// A phrase whose words do not follow each other: a long word between them was dropped. A
// phrase query can only ask for its words within the whole span, so the match is checked
// again for the words standing exactly as far apart as in the phrase.
struct GappedPhrase {
    std::vector<std::string> prefixes;                          // of the fields searched
    std::vector<std::pair<std::string, Xapian::termpos>> words; // folded word, offset from first
    bool last_is_prefix = false;
};

bool has_gap(const std::vector<Token>& tokens) {
    for (std::size_t k = 1; k < tokens.size(); ++k) {
        if (tokens[k].position != tokens[k - 1].position + 1) {
            return true;
        }
    }
    return false;
}

// The positions of `term` in the document, or of every term it begins when `prefix` is set.
std::vector<Xapian::termpos> positions(const Xapian::Document& doc, const std::string& term,
                                       bool prefix) {
    std::vector<Xapian::termpos> out;
    Xapian::TermIterator it = doc.termlist_begin();
    it.skip_to(term);
    for (; it != doc.termlist_end(); ++it) {
        const std::string name = *it;
        if (prefix ? !name.starts_with(term) : name != term) {
            break;
        }
        out.insert(out.end(), it.positionlist_begin(), it.positionlist_end());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool stands_as_in_phrase(const Xapian::Document& doc, const GappedPhrase& phrase) {
    for (const std::string& prefix : phrase.prefixes) {
        std::vector<std::vector<Xapian::termpos>> at;
        for (std::size_t k = 0; k < phrase.words.size(); ++k) {
            const bool last = k + 1 == phrase.words.size();
            at.push_back(
                positions(doc, prefix + phrase.words[k].first, last && phrase.last_is_prefix));
        }
        for (const Xapian::termpos first : at.front()) {
            bool all = true;
            for (std::size_t k = 1; k < at.size() && all; ++k) {
                all =
                    std::binary_search(at[k].begin(), at[k].end(), first + phrase.words[k].second);
            }
            if (all) {
                return true;
            }
        }
    }
    return false;
}

class ExactGaps final : public Xapian::MatchDecider {
public:
    explicit ExactGaps(const std::vector<GappedPhrase>& phrases) : phrases_(phrases) {}
    bool operator()(const Xapian::Document& doc) const override {
        return std::all_of(phrases_.begin(), phrases_.end(),
                           [&](const GappedPhrase& p) { return stands_as_in_phrase(doc, p); });
    }

private:
    const std::vector<GappedPhrase>& phrases_;
};

std::optional<Xapian::Query>
text_clause(const Xapian::Database& db, const Fields& f, const term::Text& t, Analyzers& a,
            std::vector<GappedPhrase>& gapped,
            std::optional<std::vector<std::pair<std::string, double>>>& plain) {
    const std::vector<Token> tokens = a.fold.tokens(t.text);
    if (tokens.empty()) {
        return std::nullopt;
    }
    if (has_gap(tokens)) {
        GappedPhrase phrase;
        for (const FieldBoost& fb : fields_for(f, t.scope)) {
            phrase.prefixes.push_back(schema::field_def(fb.field).prefix);
        }
        for (const Token& token : tokens) {
            phrase.words.emplace_back(token.text, token.position - tokens.front().position);
        }
        phrase.last_is_prefix = t.prefix;
        gapped.push_back(std::move(phrase));
    }
    std::vector<Xapian::Query> alternatives;
    plain.reset();
    if (tokens.size() == 1) {
        plain.emplace();
    }
    for (const FieldBoost& fb : fields_for(f, t.scope)) {
        const std::string& prefix = schema::field_def(fb.field).prefix;
        alternatives.push_back(scaled(alternative(db, prefix, tokens, t.prefix), fb.boost));
        if (!plain) {
            continue;
        }
        const std::string term = prefix + tokens.front().text;
        if (!t.prefix) {
            plain->emplace_back(term, fb.boost);
            continue;
        }
        // A word beginning found in one word of the field weighs as that word; one found in
        // several weighs as their synonym, which only Xapian's matcher reckons.
        auto it = db.allterms_begin(term);
        if (it == db.allterms_end(term)) {
            continue; // adds nothing
        }
        std::string only = *it;
        if (++it != db.allterms_end(term)) {
            plain.reset();
        } else {
            plain->emplace_back(std::move(only), fb.boost);
        }
    }
    if (is_any(t.scope) && !t.quoted && tokens.size() == 1) {
        if (auto stem = single_stem(a.de, t.text)) {
            const std::string term = schema::field_def(f.stem_de).prefix + *stem;
            alternatives.push_back(scaled(Xapian::Query(term), 0.5));
            if (plain) {
                plain->emplace_back(term, 0.5);
            }
        }
        if (auto stem = single_stem(a.en, t.text)) {
            const std::string term = schema::field_def(f.stem_en).prefix + *stem;
            alternatives.push_back(scaled(Xapian::Query(term), 0.5));
            if (plain) {
                plain->emplace_back(term, 0.5);
            }
        }
    }
    return Xapian::Query(Xapian::Query::OP_OR, alternatives.begin(), alternatives.end());
}

std::vector<std::string> any_of(const std::string& prefix, const auto& values, auto&& normalise) {
    std::vector<std::string> terms;
    for (const auto& v : values) {
        terms.push_back(schema::raw_term(prefix, normalise(v)));
    }
    return terms;
}

std::vector<std::string> folder_terms(const Fields& f,
                                      const std::vector<ostrel_core::store::FolderId>& ids) {
    return any_of(schema::field_def(f.folder).prefix, ids,
                  [](const ostrel_core::store::FolderId& id) { return std::string(id.view()); });
}

std::optional<Xapian::Query> date_clause(const Fields& f, const term::TimeRange& r,
                                         std::pair<std::string, std::string>& plain) {
    const auto slot = static_cast<Xapian::valueno>(schema::field_def(f.date).slot);
    std::vector<Xapian::Query> bounds;
    if (r.from) {
        // Dates are whole seconds: d >= from.
        const double lo =
            static_cast<double>(r.from->seconds) + (r.from->nanoseconds > 0 ? 1.0 : 0.0);
        plain.first = Xapian::sortable_serialise(lo);
        bounds.emplace_back(Xapian::Query::OP_VALUE_GE, slot, plain.first);
    }
    if (r.until) {
        // d < until.
        const double hi =
            static_cast<double>(r.until->seconds) - (r.until->nanoseconds > 0 ? 0.0 : 1.0);
        plain.second = Xapian::sortable_serialise(hi);
        bounds.emplace_back(Xapian::Query::OP_VALUE_LE, slot, plain.second);
    }
    if (bounds.empty()) {
        return std::nullopt;
    }
    return Xapian::Query(Xapian::Query::OP_AND, bounds.begin(), bounds.end());
}

// The same clauses as lists of plain terms, where every clause is one: a scored clause one word
// in its fields (each term with its boost), a filter terms of which one must be there, or
// bounds on the date. Such a query is matched by walking the terms' postings directly.
struct PlainQuery {
    std::vector<std::vector<std::pair<std::string, double>>> scored;
    std::vector<std::vector<std::string>> filters;
    std::vector<std::pair<std::string, std::string>> dates; // sortable bounds; empty: none
};

struct Built {
    std::vector<Xapian::Query> scored;
    std::vector<Xapian::Query> filters;
    std::vector<GappedPhrase> gapped;
    std::optional<PlainQuery> plain = PlainQuery{};
};

Built build_clauses(const Xapian::Database& db, const Fields& f, const SearchRequest& request,
                    Analyzers& a) {
    Built b;
    const auto filter = [&](std::vector<std::string> terms) {
        b.filters.emplace_back(Xapian::Query::OP_OR, terms.begin(), terms.end());
        if (b.plain) {
            b.plain->filters.push_back(std::move(terms));
        }
    };
    for (const SearchTerm& st : request.terms) {
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, term::Text>) {
                    std::optional<std::vector<std::pair<std::string, double>>> plain;
                    if (auto q = text_clause(db, f, t, a, b.gapped, plain)) {
                        b.scored.push_back(std::move(*q));
                        if (!plain) {
                            b.plain.reset();
                        } else if (b.plain) {
                            b.plain->scored.push_back(std::move(*plain));
                        }
                    }
                } else if constexpr (std::is_same_v<T, term::HasAttachment>) {
                    filter({schema::flag_term(f.has_attachment, t.value)});
                } else if constexpr (std::is_same_v<T, term::Unread>) {
                    filter({schema::flag_term(f.unread, t.value)});
                } else if constexpr (std::is_same_v<T, term::Flagged>) {
                    filter({schema::flag_term(f.flagged, t.value)});
                } else if constexpr (std::is_same_v<T, term::Categories>) {
                    filter(any_of(schema::field_def(f.categories).prefix, t.values,
                                  [](const std::string& name) {
                                      return ostrel_core::search::matching::fold(name);
                                  }));
                } else if constexpr (std::is_same_v<T, term::Folders>) {
                    filter(folder_terms(f, t.ids));
                } else if constexpr (std::is_same_v<T, term::TimeRange>) {
                    std::pair<std::string, std::string> bounds;
                    if (auto q = date_clause(f, t, bounds)) {
                        b.filters.push_back(std::move(*q));
                        if (b.plain) {
                            b.plain->dates.push_back(std::move(bounds));
                        }
                    }
                }
            },
            st);
    }
    if (request.folders) {
        filter(folder_terms(f, *request.folders));
    }
    if (b.plain) {
        // A term met twice weighs otherwise in Xapian's formula, and the walk needs postings
        // to lead it: such queries go to Xapian's matcher.
        std::vector<std::string_view> seen;
        for (const auto& clause : b.plain->scored) {
            for (const auto& [term, boost] : clause) {
                seen.push_back(term);
            }
        }
        std::sort(seen.begin(), seen.end());
        const bool twice = std::adjacent_find(seen.begin(), seen.end()) != seen.end();
        if (twice || (b.plain->scored.empty() && b.plain->filters.empty())) {
            b.plain.reset();
        }
    }
    return b;
}

float recency(std::int64_t now, const std::string& date_value) {
    double age = 0;
    if (!date_value.empty()) {
        age = std::max(static_cast<double>(now) - Xapian::sortable_unserialise(date_value), 0.0);
    }
    const float days = static_cast<float>(age) / 86400.0f / 30.0f;
    return 1.0f / (1.0f + days);
}

float adjusted(float s, float r) {
    return s * (1.0f + 0.5f * r) + 0.001f * r;
}

// Sees every match (the match checks them all) and keeps the best n by adjusted score, or by
// date, newest first; equal ones in document order. The matches gather in a buffer that is cut
// back to the best n whenever it fills, so each costs an append instead of a heap update: most
// matches would enter a heap of the best n, the newest mail coming last.
class RankSpy : public Xapian::MatchSpy {
public:
    RankSpy(const Xapian::Database& db, std::int64_t now, Xapian::valueno date_slot, std::size_t n,
            bool by_date)
        : now_(now), slot_(date_slot), n_(n), room_(std::max<std::size_t>(4 * n, 1024)),
          by_date_(by_date), dates_(db.valuestream_begin(date_slot)),
          dates_end_(db.valuestream_end(date_slot)) {
        seen_.reserve(room_);
    }

    void operator()(const Xapian::Document& doc, double wt) override {
        const Xapian::docid id = doc.get_docid();
        // A match out of document order asks its document.
        add(id, wt, id < walked_ ? doc.get_value(slot_) : date_at(id));
    }

    // The matches come in document order, so their dates are read walking the date stream
    // along; `id` must not come before the last one asked.
    std::string date_at(Xapian::docid id) {
        walked_ = id;
        if (dates_ != dates_end_) {
            dates_.skip_to(id);
        }
        return dates_ != dates_end_ && dates_.get_docid() == id ? *dates_ : std::string();
    }

    void add(Xapian::docid id, double wt, const std::string& date) {
        // A document without a date comes last by date, and counts as new for recency.
        const double key = by_date_ ? (date.empty() ? -std::numeric_limits<double>::infinity()
                                                    : Xapian::sortable_unserialise(date))
                                    : adjusted(static_cast<float>(wt), recency(now_, date));
        const Entry entry{key, id};
        if (cut_ && !better(entry, floor_)) {
            return;
        }
        seen_.push_back(entry);
        if (seen_.size() >= room_) {
            cut();
        }
    }

    // Best first: the adjusted score or the date, and the document.
    std::vector<std::pair<double, Xapian::docid>> take() {
        if (seen_.size() > n_) {
            cut();
        }
        std::sort(seen_.begin(), seen_.end(), better);
        return std::move(seen_);
    }

    using Entry = std::pair<double, Xapian::docid>;
    static bool better(const Entry& a, const Entry& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    }

private:
    void cut() {
        std::nth_element(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(n_ - 1),
                         seen_.end(), better);
        seen_.resize(n_);
        floor_ = seen_.back();
        cut_ = true;
    }
    std::int64_t now_;
    Xapian::valueno slot_;
    std::size_t n_;
    std::size_t room_;
    bool by_date_;
    Xapian::ValueIterator dates_;
    Xapian::ValueIterator dates_end_;
    Xapian::docid walked_ = 0;
    std::vector<Entry> seen_;
    Entry floor_{}; // the n-th best so far, once the buffer was cut
    bool cut_ = false;
};

// Document ids from `from` up to before `to`; {0, 0} is every document.
struct Stretch {
    Xapian::docid from = 0;
    Xapian::docid to = 0;
};

// A stretch as a filter: the match then walks only the postings within it, a skip taking it to
// the stretch's first. It claims as many documents as the database holds, so that the query's
// own postings lead and the stretch is only asked about them.
class StretchSource final : public Xapian::PostingSource {
public:
    explicit StretchSource(Stretch s) : s_(s) {}
    Xapian::doccount get_termfreq_min() const override { return 0; }
    Xapian::doccount get_termfreq_est() const override { return count_; }
    Xapian::doccount get_termfreq_max() const override { return count_; }
    Xapian::docid get_docid() const override { return at_; }
    void next(double) override { at_ = at_ == 0 ? s_.from : at_ + 1; }
    void skip_to(Xapian::docid id, double) override {
        if (id > at_) {
            at_ = std::max(id, s_.from);
        }
    }
    bool check(Xapian::docid id, double min_wt) override {
        skip_to(id, min_wt);
        return true;
    }
    bool at_end() const override { return at_ >= s_.to; }
    void init(const Xapian::Database& db) override {
        at_ = 0;
        count_ = db.get_doccount();
    }
    std::string name() const override { return "ostrel.Stretch"; }

private:
    Stretch s_;
    Xapian::docid at_ = 0;
    Xapian::doccount count_ = 0;
};

struct Ranked {
    Xapian::docid doc = 0;
    std::string id; // the message id; empty for a document without one
    double key = 0; // what it is ranked by: the adjusted score or the date
};

// The message ids of `ranked`, read in one pass along their value stream in document order: a
// lookup of each one's document costs a seek apiece.
void read_ids(const Xapian::Database& db, const Fields& f, std::vector<Ranked>& ranked) {
    const auto id_slot = static_cast<Xapian::valueno>(schema::field_def(f.id).slot);
    std::vector<Ranked*> in_order;
    in_order.reserve(ranked.size());
    for (Ranked& r : ranked) {
        in_order.push_back(&r);
    }
    std::sort(in_order.begin(), in_order.end(),
              [](const Ranked* a, const Ranked* b) { return a->doc < b->doc; });
    auto value = db.valuestream_begin(id_slot);
    const auto values_end = db.valuestream_end(id_slot);
    for (Ranked* r : in_order) {
        if (value == values_end) {
            break;
        }
        value.skip_to(r->doc);
        if (value != values_end && value.get_docid() == r->doc) {
            r->id = *value;
        }
    }
}

// What the match of a stretch gives: how many it matched and its best n, best first, with their
// message ids.
struct Matched {
    Xapian::doccount total = 0;
    std::vector<Ranked> ranked;
};

// Xapian's BM25 with its default parameters (k1 1, k2 0, k3 1, b 0.5, least normalised length
// 0.5), for a term of the query met once.
constexpr double bm25_k1 = 1.0;
constexpr double bm25_b = 0.5;
constexpr double bm25_min_normlen = 0.5;

double bm25_termweight(const Xapian::Database& db, const std::string& term, double boost) {
    const double n = db.get_doccount();
    const double tf = db.get_termfreq(term);
    double tw = (n - tf + 0.5) / (tf + 0.5);
    if (tw < 2) {
        tw = tw * 0.5 + 1; // a term in more than a third of the documents still weighs a little
    }
    return std::log(tw) * boost * (bm25_k1 + 1);
}

// A plain query matched by walking its terms' postings side by side: what Xapian's matcher does
// for it, scores included, without its general machinery, at a fraction of the cost per match.
Matched walk(const Xapian::Database& db, const PlainQuery& plain, RankSpy& spy, Stretch stretch,
             bool scoring) {
    struct Leaf {
        Xapian::PostingIterator at;
        Xapian::PostingIterator end;
        double weight; // 0 in a filter
        std::size_t group;
    };
    std::vector<Leaf> leaves;
    std::size_t groups = 0;
    for (const auto& clause : plain.scored) {
        for (const auto& [term, boost] : clause) {
            leaves.push_back({db.postlist_begin(term), db.postlist_end(term),
                              scoring ? bm25_termweight(db, term, boost) : 0.0, groups});
        }
        ++groups;
    }
    for (const auto& terms : plain.filters) {
        for (const std::string& term : terms) {
            leaves.push_back({db.postlist_begin(term), db.postlist_end(term), 0.0, groups});
        }
        ++groups;
    }
    const double average = db.get_avlength();
    const double per_length = average > 0 ? 1.0 / average : 0.0;
    const Xapian::docid from = std::max<Xapian::docid>(stretch.from, 1);
    const Xapian::docid to = stretch.to == 0 ? db.get_lastdocid() + 1 : stretch.to;
    for (Leaf& l : leaves) {
        if (l.at != l.end) {
            l.at.skip_to(from);
        }
    }
    Matched m;
    std::vector<Xapian::docid> lowest(groups);
    for (;;) {
        // Each group's lowest document; the match's candidate is the highest of them.
        std::fill(lowest.begin(), lowest.end(), std::numeric_limits<Xapian::docid>::max());
        for (const Leaf& l : leaves) {
            if (l.at != l.end) {
                lowest[l.group] = std::min(lowest[l.group], *l.at);
            }
        }
        const Xapian::docid candidate = *std::max_element(lowest.begin(), lowest.end());
        if (candidate >= to) {
            break; // also when a group has run out
        }
        if (std::any_of(lowest.begin(), lowest.end(),
                        [&](Xapian::docid d) { return d != candidate; })) {
            for (Leaf& l : leaves) {
                if (l.at != l.end && *l.at < candidate) {
                    l.at.skip_to(candidate);
                }
            }
            continue;
        }
        double wt = 0;
        double k = -1; // the length part, once a scored term needs it
        for (Leaf& l : leaves) {
            if (l.at == l.end || *l.at != candidate) {
                continue;
            }
            if (l.weight != 0) {
                if (k < 0) {
                    const double normlen =
                        std::max(db.get_doclength(candidate) * per_length, bm25_min_normlen);
                    k = bm25_k1 * (normlen * bm25_b + (1 - bm25_b));
                }
                const double wdf = l.at.get_wdf();
                wt += l.weight * (wdf / (k + wdf));
            }
            ++l.at;
        }
        std::string date = spy.date_at(candidate);
        const bool in_range =
            std::all_of(plain.dates.begin(), plain.dates.end(), [&](const auto& bounds) {
                return !date.empty() && (bounds.first.empty() || date >= bounds.first) &&
                       (bounds.second.empty() || date <= bounds.second);
            });
        if (in_range) {
            ++m.total;
            spy.add(candidate, wt, date);
        }
    }
    return m;
}

// Xapian's matcher over every document of the stretch, each seen by `spy`; how many matched.
Xapian::doccount xapian_match(const Xapian::Database& db, const Built& b, Stretch stretch,
                              RankSpy& spy, bool by_date) {
    StretchSource within(stretch); // outlives the queries that point at it
    Xapian::Query q;
    const Xapian::Query filter(Xapian::Query::OP_AND, b.filters.begin(), b.filters.end());
    if (b.scored.empty()) {
        q = Xapian::Query(Xapian::Query::OP_SCALE_WEIGHT, filter, 0.0);
    } else {
        q = Xapian::Query(Xapian::Query::OP_AND, b.scored.begin(), b.scored.end());
        if (!b.filters.empty()) {
            q = Xapian::Query(Xapian::Query::OP_FILTER, q, filter);
        }
    }
    if (stretch.to != 0) {
        q = Xapian::Query(Xapian::Query::OP_FILTER, q, Xapian::Query(&within));
    }

    // Every match is checked, so the total is exact and recency sees all of them.
    const Xapian::doccount all = std::max<Xapian::doccount>(db.get_doccount(), 1);
    Xapian::Enquire enquire(db);
    enquire.set_query(q);
    const ExactGaps exact(b.gapped);
    const Xapian::MatchDecider* decider = b.gapped.empty() ? nullptr : &exact;
    if (by_date) {
        enquire.set_weighting_scheme(Xapian::BoolWeight());
    }
    enquire.add_matchspy(&spy);
    const Xapian::MSet mset = enquire.get_mset(0, 1, all, nullptr, decider);
    enquire.clear_matchspies();
    return mset.get_matches_estimated();
}

Matched match(const Xapian::Database& db, const Fields& f, const SearchRequest& request,
              std::int64_t now, const Built& b, Stretch stretch) {
    const std::size_t n = std::max<std::uint32_t>(request.limit, 1);
    const auto date_slot = static_cast<Xapian::valueno>(schema::field_def(f.date).slot);
    RankSpy spy(db, now, date_slot, n, request.by_date);
    Matched m;
    if (b.plain) {
        m = walk(db, *b.plain, spy, stretch, !request.by_date);
    } else {
        m.total = xapian_match(db, b, stretch, spy, request.by_date);
    }
    for (const auto& [key, doc] : spy.take()) {
        m.ranked.push_back({doc, {}, key});
    }
    read_ids(db, f, m.ranked);
    return m;
}

// The best n of the stretches' bests, in the order one match over all gives: by score (or the
// newest date) first, then by document id.
std::vector<Ranked> merge(std::vector<Matched>& parts, std::size_t n, std::uint64_t& total) {
    total = 0;
    std::vector<Ranked> out;
    for (Matched& m : parts) {
        total += m.total;
        std::move(m.ranked.begin(), m.ranked.end(), std::back_inserter(out));
    }
    const auto first = [](const Ranked& a, const Ranked& b) {
        return RankSpy::better({a.key, a.doc}, {b.key, b.doc});
    };
    if (out.size() > n) {
        std::nth_element(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n - 1), out.end(),
                         first);
        out.resize(n);
    }
    std::sort(out.begin(), out.end(), first);
    return out;
}

} // namespace

HighlightTerms highlight_terms(const SearchRequest& request, Analyzers& a) {
    HighlightTerms h;
    for (const SearchTerm& st : request.terms) {
        const auto* t = std::get_if<term::Text>(&st);
        if (t == nullptr || !is_any(t->scope)) {
            continue;
        }
        const std::vector<Token>& tokens = a.fold.tokens(t->text);
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (t->prefix && k + 1 == tokens.size()) {
                h.prefixes.push_back(tokens[k].text);
            } else {
                h.words.push_back(tokens[k].text);
            }
        }
        if (!t->quoted && tokens.size() == 1) {
            if (auto stem = single_stem(a.de, t->text)) {
                h.stems_de.push_back(std::move(*stem));
            }
            if (auto stem = single_stem(a.en, t->text)) {
                h.stems_en.push_back(std::move(*stem));
            }
        }
    }
    return h;
}

std::size_t match_parts(Xapian::docid last, std::size_t cores) {
    return std::clamp<std::size_t>(last / docs_per_part, 1, std::min(cores, max_parts));
}

std::expected<SearchResults, std::string> search(std::span<const Xapian::Database> dbs,
                                                 const Fields& f, const SearchRequest& request) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return search(dbs, f, request, now);
}

std::expected<SearchResults, std::string> search(const Xapian::Database& db, const Fields& f,
                                                 const SearchRequest& request, std::int64_t now) {
    return search(std::span(&db, 1), f, request, now);
}

std::expected<SearchResults, std::string> search(std::span<const Xapian::Database> dbs,
                                                 const Fields& f, const SearchRequest& request,
                                                 std::int64_t now) {
    const auto started = std::chrono::steady_clock::now();
    SearchResults results;
    if (dbs.empty()) {
        return results;
    }
    const Xapian::Database& db = dbs.front();
    try {
        Analyzers analyzers;
        Built b = build_clauses(db, f, request, analyzers);
        if (b.scored.empty() && b.filters.empty()) {
            results.took = std::chrono::steady_clock::now() - started;
            return results;
        }
        const std::size_t parts = dbs.size();
        std::vector<Ranked> ranked;
        if (parts == 1) {
            Matched m = match(db, f, request, now, b, {});
            results.total = m.total;
            ranked = std::move(m.ranked);
        } else {
            // Each stretch of document ids on a thread and a database of its own: the match
            // checks every document, and the stretches' bests make the whole's.
            const Xapian::docid last = db.get_lastdocid();
            std::vector<Matched> matched(parts);
            ostrel_core::side_by_side(parts, "ostrel-search", [&](std::size_t k) {
                const Stretch stretch{static_cast<Xapian::docid>(1 + last * k / parts),
                                      static_cast<Xapian::docid>(1 + last * (k + 1) / parts)};
                if (k == 0) {
                    matched[0] = match(db, f, request, now, b, stretch);
                    return;
                }
                Analyzers own;
                matched[k] =
                    match(dbs[k], f, request, now, build_clauses(dbs[k], f, request, own), stretch);
            });
            ranked = merge(matched, std::max<std::uint32_t>(request.limit, 1), results.total);
        }

        std::vector<std::optional<Snippet>> snippets(std::min(ranked.size(), max_snippets));
        const auto excerpt_slot = static_cast<Xapian::valueno>(schema::field_def(f.excerpt).slot);
        const HighlightTerms highlights =
            request.snippets ? highlight_terms(request, analyzers) : HighlightTerms{};
        if (!highlights.empty()) {
            // Spread over the databases as well, every parts-th hit on each.
            ostrel_core::side_by_side(
                std::min(parts, snippets.size()), "ostrel-search", [&](std::size_t k) {
                    std::optional<Analyzers> own;
                    Analyzers& a = k == 0 ? analyzers : own.emplace();
                    for (std::size_t position = k; position < snippets.size(); position += parts) {
                        if (!ranked[position].id.empty()) {
                            const auto excerpt = document::unpack_excerpt(
                                dbs[k].get_document(ranked[position].doc).get_value(excerpt_slot));
                            if (excerpt) {
                                snippets[position] = build_snippet(*excerpt, highlights, a);
                            }
                        }
                    }
                });
        }
        for (std::size_t position = 0; position < ranked.size(); ++position) {
            Ranked& r = ranked[position];
            if (r.id.empty()) {
                continue;
            }
            results.hits.push_back(
                {ostrel_core::store::MessageId(std::move(r.id)),
                 request.by_date ? 0.0f : static_cast<float>(r.key),
                 position < snippets.size() ? std::move(snippets[position]) : std::nullopt});
        }
    } catch (const Xapian::Error& e) {
        return std::unexpected(e.get_description());
    }
    results.took = std::chrono::steady_clock::now() - started;
    return results;
}

} // namespace ostrel_search::query
