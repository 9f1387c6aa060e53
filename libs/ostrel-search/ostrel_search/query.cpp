#include <algorithm>
#include <ostrel_core/search/matching.hpp>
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

std::optional<Xapian::Query> text_clause(const Xapian::Database& db, const Fields& f,
                                         const term::Text& t, Analyzers& a,
                                         std::vector<GappedPhrase>& gapped) {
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
    for (const FieldBoost& fb : fields_for(f, t.scope)) {
        alternatives.push_back(scaled(
            alternative(db, schema::field_def(fb.field).prefix, tokens, t.prefix), fb.boost));
    }
    if (is_any(t.scope) && !t.quoted && tokens.size() == 1) {
        if (auto stem = single_stem(a.de, t.text)) {
            alternatives.push_back(
                scaled(Xapian::Query(schema::field_def(f.stem_de).prefix + *stem), 0.5));
        }
        if (auto stem = single_stem(a.en, t.text)) {
            alternatives.push_back(
                scaled(Xapian::Query(schema::field_def(f.stem_en).prefix + *stem), 0.5));
        }
    }
    return Xapian::Query(Xapian::Query::OP_OR, alternatives.begin(), alternatives.end());
}

Xapian::Query any_of(const std::string& prefix, const auto& values, auto&& normalise) {
    std::vector<Xapian::Query> terms;
    for (const auto& v : values) {
        terms.emplace_back(schema::raw_term(prefix, normalise(v)));
    }
    return Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end());
}

Xapian::Query folders_clause(const Fields& f,
                             const std::vector<ostrel_core::store::FolderId>& ids) {
    return any_of(schema::field_def(f.folder).prefix, ids,
                  [](const ostrel_core::store::FolderId& id) { return std::string(id.view()); });
}

std::optional<Xapian::Query> date_clause(const Fields& f, const term::TimeRange& r) {
    const auto slot = static_cast<Xapian::valueno>(schema::field_def(f.date).slot);
    std::vector<Xapian::Query> bounds;
    if (r.from) {
        // Dates are whole seconds: d >= from.
        const double lo =
            static_cast<double>(r.from->seconds) + (r.from->nanoseconds > 0 ? 1.0 : 0.0);
        bounds.emplace_back(Xapian::Query::OP_VALUE_GE, slot, Xapian::sortable_serialise(lo));
    }
    if (r.until) {
        // d < until.
        const double hi =
            static_cast<double>(r.until->seconds) - (r.until->nanoseconds > 0 ? 0.0 : 1.0);
        bounds.emplace_back(Xapian::Query::OP_VALUE_LE, slot, Xapian::sortable_serialise(hi));
    }
    if (bounds.empty()) {
        return std::nullopt;
    }
    return Xapian::Query(Xapian::Query::OP_AND, bounds.begin(), bounds.end());
}

struct Built {
    std::vector<Xapian::Query> scored;
    std::vector<Xapian::Query> filters;
    std::vector<GappedPhrase> gapped;
};

Built build_clauses(const Xapian::Database& db, const Fields& f, const SearchRequest& request,
                    Analyzers& a) {
    Built b;
    for (const SearchTerm& st : request.terms) {
        std::visit(
            [&](const auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, term::Text>) {
                    if (auto q = text_clause(db, f, t, a, b.gapped)) {
                        b.scored.push_back(std::move(*q));
                    }
                } else if constexpr (std::is_same_v<T, term::HasAttachment>) {
                    b.filters.emplace_back(schema::flag_term(f.has_attachment, t.value));
                } else if constexpr (std::is_same_v<T, term::Unread>) {
                    b.filters.emplace_back(schema::flag_term(f.unread, t.value));
                } else if constexpr (std::is_same_v<T, term::Flagged>) {
                    b.filters.emplace_back(schema::flag_term(f.flagged, t.value));
                } else if constexpr (std::is_same_v<T, term::Categories>) {
                    b.filters.push_back(any_of(schema::field_def(f.categories).prefix, t.values,
                                               [](const std::string& name) {
                                                   return ostrel_core::search::matching::fold(name);
                                               }));
                } else if constexpr (std::is_same_v<T, term::Folders>) {
                    b.filters.push_back(folders_clause(f, t.ids));
                } else if constexpr (std::is_same_v<T, term::TimeRange>) {
                    if (auto q = date_clause(f, t)) {
                        b.filters.push_back(std::move(*q));
                    }
                }
            },
            st);
    }
    if (request.folders) {
        b.filters.push_back(folders_clause(f, *request.folders));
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

// Sees every match (the match checks them all) and keeps the best n by adjusted score, equal
// scores in document order. The matches gather in a buffer that is cut back to the best n
// whenever it fills, so each costs an append instead of a heap update: with recency most
// matches would enter a heap of the best n, the newest mail coming last.
class RecencySpy : public Xapian::MatchSpy {
public:
    RecencySpy(const Xapian::Database& db, std::int64_t now, Xapian::valueno date_slot,
               std::size_t n)
        : now_(now), slot_(date_slot), n_(n), room_(std::max<std::size_t>(4 * n, 1024)),
          dates_(db.valuestream_begin(date_slot)), dates_end_(db.valuestream_end(date_slot)) {
        seen_.reserve(room_);
    }

    void operator()(const Xapian::Document& doc, double wt) override {
        const Xapian::docid id = doc.get_docid();
        const Entry entry{adjusted(static_cast<float>(wt), recency(now_, date_of(doc, id))), id};
        if (cut_ && !better(entry, floor_)) {
            return;
        }
        seen_.push_back(entry);
        if (seen_.size() >= room_) {
            cut();
        }
    }

    // Best first.
    std::vector<std::pair<float, Xapian::docid>> take() {
        if (seen_.size() > n_) {
            cut();
        }
        std::sort(seen_.begin(), seen_.end(), better);
        return std::move(seen_);
    }

private:
    using Entry = std::pair<float, Xapian::docid>;
    static bool better(const Entry& a, const Entry& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    }
    // The matches come in document order, so their dates are read walking the date stream
    // along; a match out of that order asks its document.
    std::string date_of(const Xapian::Document& doc, Xapian::docid id) {
        if (id < walked_) {
            return doc.get_value(slot_);
        }
        walked_ = id;
        if (dates_ != dates_end_) {
            dates_.skip_to(id);
        }
        return dates_ != dates_end_ && dates_.get_docid() == id ? *dates_ : std::string();
    }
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
    Xapian::ValueIterator dates_;
    Xapian::ValueIterator dates_end_;
    Xapian::docid walked_ = 0;
    std::vector<Entry> seen_;
    Entry floor_{}; // the n-th best so far, once the buffer was cut
    bool cut_ = false;
};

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

std::expected<SearchResults, std::string> search(const Xapian::Database& db, const Fields& f,
                                                 const SearchRequest& request) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return search(db, f, request, now);
}

std::expected<SearchResults, std::string> search(const Xapian::Database& db, const Fields& f,
                                                 const SearchRequest& request, std::int64_t now) {
    const auto started = std::chrono::steady_clock::now();
    SearchResults results;
    try {
        Analyzers analyzers;
        Built b = build_clauses(db, f, request, analyzers);
        if (b.scored.empty() && b.filters.empty()) {
            results.took = std::chrono::steady_clock::now() - started;
            return results;
        }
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

        const std::size_t n = std::max<std::uint32_t>(request.limit, 1);
        const auto date_slot = static_cast<Xapian::valueno>(schema::field_def(f.date).slot);
        // Every match is checked, so the total is exact and recency sees all of them.
        const Xapian::doccount all = std::max<Xapian::doccount>(db.get_doccount(), 1);
        Xapian::Enquire enquire(db);
        enquire.set_query(q);
        const ExactGaps exact(b.gapped);
        const Xapian::MatchDecider* decider = b.gapped.empty() ? nullptr : &exact;
        std::vector<std::pair<float, Xapian::docid>> ranked;
        if (request.by_date) {
            enquire.set_weighting_scheme(Xapian::BoolWeight());
            enquire.set_sort_by_value(date_slot, true);
            const Xapian::MSet mset =
                enquire.get_mset(0, static_cast<Xapian::doccount>(n), all, nullptr, decider);
            results.total = mset.get_matches_estimated();
            for (auto it = mset.begin(); it != mset.end(); ++it) {
                ranked.emplace_back(0.0f, *it);
            }
        } else {
            RecencySpy spy(db, now, date_slot, n);
            enquire.add_matchspy(&spy);
            const Xapian::MSet mset = enquire.get_mset(0, 1, all, nullptr, decider);
            enquire.clear_matchspies();
            results.total = mset.get_matches_estimated();
            ranked = spy.take();
        }

        const HighlightTerms highlights =
            request.snippets ? highlight_terms(request, analyzers) : HighlightTerms{};
        const auto id_slot = static_cast<Xapian::valueno>(schema::field_def(f.id).slot);
        // The ids are read in one pass along their value stream in document order: a lookup of
        // each hit's document costs a seek apiece.
        std::vector<std::pair<Xapian::docid, std::size_t>> in_order;
        in_order.reserve(ranked.size());
        for (std::size_t position = 0; position < ranked.size(); ++position) {
            in_order.emplace_back(ranked[position].second, position);
        }
        std::sort(in_order.begin(), in_order.end());
        std::vector<std::string> ids(ranked.size());
        auto value = db.valuestream_begin(id_slot);
        const auto values_end = db.valuestream_end(id_slot);
        for (const auto& [docid, position] : in_order) {
            if (value == values_end) {
                break;
            }
            value.skip_to(docid);
            if (value != values_end && value.get_docid() == docid) {
                ids[position] = *value;
            }
        }
        for (std::size_t position = 0; position < ranked.size(); ++position) {
            if (ids[position].empty()) {
                continue;
            }
            SearchHit hit{ostrel_core::store::MessageId(std::move(ids[position])),
                          ranked[position].first, std::nullopt};
            if (request.snippets && position < max_snippets && !highlights.empty()) {
                hit.snippet = build_snippet(db.get_document(ranked[position].second).get_data(),
                                            highlights, analyzers);
            }
            results.hits.push_back(std::move(hit));
        }
    } catch (const Xapian::Error& e) {
        return std::unexpected(e.get_description());
    }
    results.took = std::chrono::steady_clock::now() - started;
    return results;
}

} // namespace ostrel_search::query
