#include <algorithm>
#include <array>
#include <chrono>
#include <ostrel_core/search.hpp>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <type_traits>

namespace ostrel_core::search {
namespace {

using matching::fold;

constexpr int min_year = -9999;
constexpr int max_year = 9999;

bool is_ws(char32_t c) {
    return text::is_white_space(c);
}
bool opens_phrase(char32_t c) {
    return c == U'"' || c == U'\u201C' || c == U'\u201E';
}
bool closes_phrase(char32_t c) {
    return opens_phrase(c) || c == U'\u201D';
}

bool has_alphanumeric(std::string_view s) {
    for (char32_t c : text::decode_utf8_lossy(s)) {
        if (matching::is_alphanumeric(c)) {
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), s) != words.end();
}

constexpr std::array<std::string_view, 4> this_words = {"this", "diese", "dieser", "dieses"};
constexpr std::array<std::string_view, 8> last_words = {
    "last", "previous", "letzte", "letzter", "letztes", "vorige", "voriger", "voriges"};
constexpr std::array<std::string_view, 6> unit_words = {"week",  "woche", "month",
                                                        "monat", "year",  "jahr"};

bool is_relative_word(std::string_view f) {
    return one_of(f, this_words) || one_of(f, last_words);
}

// ---- civil dates ----

bool in_range(const CivilDate& d) {
    return static_cast<int>(d.year()) >= min_year && static_cast<int>(d.year()) <= max_year;
}

CivilDate add_days(const CivilDate& d, int n) {
    const CivilDate out{date::sys_days(d) + date::days(n)};
    return in_range(out) ? out : d;
}

// `d` is the first of a month, so the result is a valid date.
CivilDate add_months(const CivilDate& d, int n) {
    const CivilDate out = d + date::months(n);
    return in_range(out) ? out : d;
}

CivilDate add_years(const CivilDate& d, int n) {
    const CivilDate out = d + date::years(n);
    return in_range(out) ? out : d;
}

CivilDate first_of_month(const CivilDate& d) {
    return d.year() / d.month() / date::day(1);
}
CivilDate first_of_year(const CivilDate& d) {
    return d.year() / date::January / date::day(1);
}

// ASCII digits only, not empty; the value saturates (callers check ranges).
std::optional<unsigned> digits(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 100000u);
    }
    return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

std::optional<DatePoint> day_point(unsigned y, unsigned m, unsigned d) {
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    const CivilDate date{date::year(static_cast<int>(y)), date::month(m), date::day(d)};
    if (!date.ok()) {
        return std::nullopt;
    }
    return DatePoint{date_point::Day{date}};
}

std::optional<DatePoint> month_point(unsigned y, unsigned m) {
    if (m < 1 || m > 12) {
        return std::nullopt;
    }
    return DatePoint{date_point::Month{static_cast<std::int16_t>(y), static_cast<std::uint8_t>(m)}};
}

std::optional<DatePoint> calendar_point(std::string_view word) {
    const auto dashed = split(word, '-');
    if (dashed.front().size() == 4) {
        std::vector<unsigned> n;
        for (auto part : dashed) {
            const auto v = digits(part);
            if (!v) {
                return std::nullopt;
            }
            n.push_back(*v);
        }
        switch (n.size()) {
        case 3:
            return day_point(n[0], n[1], n[2]);
        case 2:
            return month_point(n[0], n[1]);
        case 1:
            return DatePoint{date_point::Year{static_cast<std::int16_t>(n[0])}};
        default:
            return std::nullopt;
        }
    }
    const auto dotted = split(word, '.');
    if ((dotted.size() != 2 && dotted.size() != 3) || dotted.back().size() != 4) {
        return std::nullopt;
    }
    std::vector<unsigned> n;
    for (auto part : dotted) {
        const auto v = digits(part);
        if (!v) {
            return std::nullopt;
        }
        n.push_back(*v);
    }
    return n.size() == 2 ? month_point(n[1], n[0]) : day_point(n[2], n[1], n[0]);
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : text::decode_utf8_lossy(s)) {
        if (is_ws(c)) {
            if (!current.empty()) {
                words.push_back(text::encode_utf8(current));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        words.push_back(text::encode_utf8(current));
    }
    return words;
}

// ---- folders ----

struct RoleAliases {
    store::FolderRole role;
    std::array<std::string_view, 5> aliases; // empty entries unused
};

constexpr std::array<RoleAliases, 7> role_aliases = {{
    {store::FolderRole::Inbox, {"posteingang", "inbox", "eingang"}},
    {store::FolderRole::Drafts, {"entwurfe", "drafts", "entwurf"}},
    {store::FolderRole::Sent, {"gesendet", "gesendete elemente", "sent", "sent items"}},
    {store::FolderRole::Trash,
     {"papierkorb", "geloschte elemente", "trash", "deleted", "deleted items"}},
    {store::FolderRole::Archive, {"archiv", "archive"}},
    {store::FolderRole::Junk, {"junk", "junk-e-mail", "spam"}},
    {store::FolderRole::Outbox, {"postausgang", "outbox"}},
}};

bool name_fits(std::string_view candidate, std::string_view wanted, bool prefix) {
    return prefix ? candidate.starts_with(wanted) : candidate == wanted;
}

bool role_fits(store::FolderRole role, std::string_view wanted, bool prefix) {
    for (const RoleAliases& entry : role_aliases) {
        if (entry.role != role) {
            continue;
        }
        for (std::string_view alias : entry.aliases) {
            if (!alias.empty() && name_fits(alias, wanted, prefix)) {
                return true;
            }
        }
    }
    return false;
}

term::TimeRange time_range(const DateSpec& spec, const SearchContext& context) {
    const auto first = [&](const DatePoint& p) {
        return start_of_day(p.resolve(context.today, context.week_start).first, context.zone);
    };
    const auto end = [&](const DatePoint& p) {
        return start_of_day(p.resolve(context.today, context.week_start).end, context.zone);
    };
    return std::visit(
        [&](const auto& s) -> term::TimeRange {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, date_spec::On>) {
                return {first(s.point), end(s.point)};
            } else if constexpr (std::is_same_v<S, date_spec::Range>) {
                return {first(s.first), end(s.last)};
            } else if constexpr (std::is_same_v<S, date_spec::After>) {
                return {end(s.point), std::nullopt};
            } else if constexpr (std::is_same_v<S, date_spec::Since>) {
                return {first(s.point), std::nullopt};
            } else if constexpr (std::is_same_v<S, date_spec::Before>) {
                return {std::nullopt, first(s.point)};
            } else {
                static_assert(std::is_same_v<S, date_spec::Until>);
                return {std::nullopt, end(s.point)};
            }
        },
        spec);
}

// ---- parsing ----

class Parser {
public:
    explicit Parser(std::string_view input) : s_(text::decode_utf8_lossy(input)) {}

    SearchQuery run() {
        const std::size_t n = s_.size();
        while (true) {
            while (i_ < n && is_ws(s_[i_])) {
                ++i_;
            }
            if (i_ == n) {
                break;
            }
            if (opens_phrase(s_[i_])) {
                add_text(read_phrase(), true, scope::AllFields);
                continue;
            }
            read_word();
        }
        if (unclosed_) {
            query_.issues.emplace_back(std::in_place_type<query_issue::UnclosedQuote>);
        }
        return std::move(query_);
    }

private:
    // At an opening quote; consumes the closing one when there is one.
    std::string read_phrase() {
        const std::size_t start = ++i_;
        while (i_ < s_.size() && !closes_phrase(s_[i_])) {
            ++i_;
        }
        std::string phrase = text::encode_utf8(std::u32string_view(s_).substr(start, i_ - start));
        if (i_ < s_.size()) {
            ++i_;
        } else {
            unclosed_ = true;
        }
        return phrase;
    }

    std::size_t word_end(std::size_t from) const {
        while (from < s_.size() && !is_ws(s_[from])) {
            ++from;
        }
        return from;
    }

    std::string slice(std::size_t from, std::size_t to) const {
        return text::encode_utf8(std::u32string_view(s_).substr(from, to - from));
    }

    // A bare word, or a prefix and its value. Only the first ":" of a word can end a prefix (no
    // prefix holds a ":"), so a word with many is read in one pass.
    void read_word() {
        const std::size_t start = i_;
        bool prefix_checked = false;
        while (i_ < s_.size() && !is_ws(s_[i_])) {
            if (s_[i_] == U':' && !prefix_checked) {
                prefix_checked = true;
                const std::string key = slice(start, i_);
                if (const auto field = field_for_prefix(key)) {
                    ++i_;
                    read_value(*field, key);
                    return;
                }
            }
            ++i_;
        }
        const std::size_t before = query_.terms.size();
        add_text(slice(start, i_), false, scope::AllFields);
        if (i_ == s_.size()) {
            mark_typing(before);
        }
    }

    void read_value(Field field, const std::string& key) {
        std::size_t j = i_;
        while (j < s_.size() && is_ws(s_[j])) {
            ++j;
        }
        i_ = j;
        if (i_ == s_.size()) {
            return;
        }
        bool quoted = false;
        std::string value;
        if (opens_phrase(s_[i_])) {
            value = read_phrase();
            quoted = true;
        } else {
            const std::size_t start = i_;
            i_ = word_end(i_);
            value = slice(start, i_);
        }
        std::string t(text::trim(value));
        std::string f = fold(t);
        const std::size_t before = query_.terms.size();
        bool may_be_typing = false;
        switch (field) {
        case Field::Sender:
            add_text(t, quoted, scope::Sender);
            may_be_typing = true;
            break;
        case Field::Recipients:
            add_text(t, quoted, scope::Recipients);
            may_be_typing = true;
            break;
        case Field::Subject:
            add_text(t, quoted, scope::Subject);
            may_be_typing = true;
            break;
        case Field::Attachment:
            add_text(t, quoted, scope::AttachmentNames);
            may_be_typing = true;
            break;
        case Field::Has:
            if (!f.empty() && (std::string_view("anhang").starts_with(f) ||
                               std::string_view("anhange").starts_with(f) ||
                               std::string_view("attachment").starts_with(f) ||
                               std::string_view("attachments").starts_with(f))) {
                query_.terms.push_back(term::HasAttachment{true});
            } else {
                query_.issues.push_back(query_issue::UnsupportedFilter{key, t});
            }
            break;
        case Field::Is:
            if (const auto state = state_term(f)) {
                query_.terms.push_back(*state);
            } else {
                query_.issues.push_back(query_issue::UnsupportedFilter{key, t});
            }
            break;
        case Field::Category:
            if (!f.empty()) {
                query_.terms.push_back(term::CategoryName{t, false});
            }
            may_be_typing = true;
            break;
        case Field::Folder:
            if (!f.empty()) {
                query_.terms.push_back(term::FolderName{t, false});
            }
            may_be_typing = true;
            break;
        case Field::Date:
            if (!quoted && is_relative_word(f)) {
                join_relative(f, t);
            }
            if (auto spec = parse_date_value(f)) {
                query_.terms.push_back(term::Date{std::move(*spec)});
            } else {
                query_.issues.push_back(query_issue::InvalidDate{t});
            }
            break;
        }
        if (may_be_typing && !quoted && i_ == s_.size()) {
            mark_typing(before);
        }
    }

    // "letzte" followed by "Woche" becomes "letzte woche".
    void join_relative(std::string& f, std::string& t) {
        std::size_t j = i_;
        while (j < s_.size() && is_ws(s_[j])) {
            ++j;
        }
        if (j == s_.size()) {
            return;
        }
        const std::size_t end = word_end(j);
        const std::string next = fold(slice(j, end));
        if (!one_of(next, unit_words)) {
            return;
        }
        i_ = end;
        f += ' ';
        f += next;
        t = f;
    }

    static std::optional<Term> state_term(std::string_view f) {
        static constexpr std::array<std::string_view, 4> unread = {"unread", "ungelesen", "new",
                                                                   "neu"};
        static constexpr std::array<std::string_view, 2> read = {"read", "gelesen"};
        static constexpr std::array<std::string_view, 4> flagged = {"flagged", "flag", "markiert",
                                                                    "gekennzeichnet"};
        static constexpr std::array<std::string_view, 2> unflagged = {"unflagged", "unmarkiert"};
        if (one_of(f, unread)) {
            return term::Unread{true};
        }
        if (one_of(f, read)) {
            return term::Unread{false};
        }
        if (one_of(f, flagged)) {
            return term::Flagged{true};
        }
        if (one_of(f, unflagged)) {
            return term::Flagged{false};
        }
        return std::nullopt;
    }

    void add_text(std::string_view raw, bool quoted, std::uint8_t scope) {
        const std::string_view t = text::trim(raw);
        if (!has_alphanumeric(fold(t))) {
            return;
        }
        query_.terms.push_back(term::Text{std::string(t), quoted, false, scope});
    }

    // The word that ended the text gave a term: it is still being typed.
    void mark_typing(std::size_t before) {
        if (query_.terms.size() == before) {
            return;
        }
        Term& last = query_.terms.back();
        if (auto* t = std::get_if<term::Text>(&last); t && !t->quoted) {
            t->prefix = true;
        } else if (auto* c = std::get_if<term::CategoryName>(&last)) {
            c->prefix = true;
        } else if (auto* f = std::get_if<term::FolderName>(&last)) {
            f->prefix = true;
        }
    }

    std::u32string s_;
    std::size_t i_ = 0;
    bool unclosed_ = false;
    SearchQuery query_;
};

} // namespace

DayRange DatePoint::resolve(CivilDate today, unsigned week_start_day) const {
    const CivilDate t = today;
    const CivilDate w = search::week_start(week_start_day, t);
    struct Visitor {
        CivilDate t;
        CivilDate w;
        DayRange operator()(const date_point::Today&) const { return {t, add_days(t, 1)}; }
        DayRange operator()(const date_point::Yesterday&) const { return {add_days(t, -1), t}; }
        DayRange operator()(const date_point::ThisWeek&) const { return {w, add_days(w, 7)}; }
        DayRange operator()(const date_point::LastWeek&) const { return {add_days(w, -7), w}; }
        DayRange operator()(const date_point::ThisMonth&) const {
            const CivilDate first = first_of_month(t);
            return {first, add_months(first, 1)};
        }
        DayRange operator()(const date_point::LastMonth&) const {
            const CivilDate first = first_of_month(t);
            return {add_months(first, -1), first};
        }
        DayRange operator()(const date_point::ThisYear&) const {
            const CivilDate first = first_of_year(t);
            return {first, add_years(first, 1)};
        }
        DayRange operator()(const date_point::LastYear&) const {
            const CivilDate first = first_of_year(t);
            return {add_years(first, -1), first};
        }
        DayRange operator()(const date_point::Day& d) const {
            return {d.date, add_days(d.date, 1)};
        }
        DayRange operator()(const date_point::Month& m) const {
            const CivilDate first{date::year(m.year), date::month(m.month), date::day(1)};
            return {first, add_months(first, 1)};
        }
        DayRange operator()(const date_point::Year& y) const {
            const CivilDate first{date::year(y.year), date::January, date::day(1)};
            return {first, add_years(first, 1)};
        }
    };
    return std::visit(Visitor{t, w}, value);
}

CivilDate week_start(unsigned week_start_day, CivilDate day) {
    const int weekday = static_cast<int>(date::weekday(day).iso_encoding());
    const int back = ((weekday - static_cast<int>(week_start_day)) % 7 + 7) % 7;
    return add_days(day, -back);
}

store::Instant start_of_day(CivilDate day, const date::time_zone* zone) {
    const date::local_days local{day};
    date::sys_seconds at = date::sys_seconds(date::sys_days(day));
    if (zone != nullptr) {
        try {
            at = date::floor<std::chrono::seconds>(zone->to_sys(local, date::choose::earliest));
        } catch (const std::exception&) {
            // Keep UTC midnight for dates the zone data cannot place.
        }
    }
    return store::Instant{at.time_since_epoch().count(), 0};
}

std::optional<Field> field_for_prefix(std::string_view word) {
    struct Entry {
        std::string_view word;
        Field field;
    };
    static constexpr std::array<Entry, 24> table = {{
        {"from", Field::Sender},
        {"von", Field::Sender},
        {"absender", Field::Sender},
        {"to", Field::Recipients},
        {"an", Field::Recipients},
        {"cc", Field::Recipients},
        {"empfanger", Field::Recipients},
        {"subject", Field::Subject},
        {"betreff", Field::Subject},
        {"attachment", Field::Attachment},
        {"anhang", Field::Attachment},
        {"has", Field::Has},
        {"hat", Field::Has},
        {"is", Field::Is},
        {"ist", Field::Is},
        {"category", Field::Category},
        {"kategorie", Field::Category},
        {"in", Field::Folder},
        {"folder", Field::Folder},
        {"ordner", Field::Folder},
        {"date", Field::Date},
        {"datum", Field::Date},
        {"received", Field::Date},
        {"erhalten", Field::Date},
    }};
    const std::string folded = fold(word);
    for (const Entry& e : table) {
        if (e.word == folded) {
            return e.field;
        }
    }
    return std::nullopt;
}

std::optional<DatePoint> parse_date_point(std::string_view input) {
    const std::vector<std::string> words = split_words(fold(input));
    if (words.size() == 2) {
        const bool this_group = one_of(words[0], this_words);
        const bool last_group = one_of(words[0], last_words);
        if (!this_group && !last_group) {
            return std::nullopt;
        }
        const std::string& unit = words[1];
        if (unit == "week" || unit == "woche") {
            return this_group ? DatePoint{date_point::ThisWeek{}}
                              : DatePoint{date_point::LastWeek{}};
        }
        if (unit == "month" || unit == "monat") {
            return this_group ? DatePoint{date_point::ThisMonth{}}
                              : DatePoint{date_point::LastMonth{}};
        }
        if (unit == "year" || unit == "jahr") {
            return this_group ? DatePoint{date_point::ThisYear{}}
                              : DatePoint{date_point::LastYear{}};
        }
        return std::nullopt;
    }
    if (words.size() != 1) {
        return std::nullopt;
    }
    const std::string& word = words[0];
    if (word == "today" || word == "heute") {
        return DatePoint{date_point::Today{}};
    }
    if (word == "yesterday" || word == "gestern") {
        return DatePoint{date_point::Yesterday{}};
    }
    return calendar_point(word);
}

std::optional<DateSpec> parse_date_value(std::string_view input) {
    const std::string folded = fold(input);
    std::string_view value = text::trim(folded);
    if (const auto dots = value.find(".."); dots != std::string_view::npos) {
        const auto first = parse_date_point(text::trim(value.substr(0, dots)));
        const auto last = parse_date_point(text::trim(value.substr(dots + 2)));
        if (!first || !last) {
            return std::nullopt;
        }
        return date_spec::Range{*first, *last};
    }
    enum class Op { On, Since, Until, Before, After } op = Op::On;
    if (value.starts_with(">=")) {
        op = Op::Since, value.remove_prefix(2);
    } else if (value.starts_with("<=")) {
        op = Op::Until, value.remove_prefix(2);
    } else if (value.starts_with("<")) {
        op = Op::Before, value.remove_prefix(1);
    } else if (value.starts_with(">")) {
        op = Op::After, value.remove_prefix(1);
    } else if (value.starts_with("=")) {
        value.remove_prefix(1);
    }
    const auto point = parse_date_point(text::trim(value));
    if (!point) {
        return std::nullopt;
    }
    switch (op) {
    case Op::Since:
        return date_spec::Since{*point};
    case Op::Until:
        return date_spec::Until{*point};
    case Op::Before:
        return date_spec::Before{*point};
    case Op::After:
        return date_spec::After{*point};
    case Op::On:
        break;
    }
    return date_spec::On{*point};
}

SearchQuery parse_query(std::string_view input) {
    return Parser(input).run();
}

SearchContext now_local(std::vector<store::Folder> folders) {
    SearchContext context;
    context.folders = std::move(folders);
    try {
        context.zone = date::current_zone();
    } catch (const std::exception&) {
        context.zone = nullptr;
    }
    const auto now = std::chrono::system_clock::now();
    date::sys_days today = date::floor<date::days>(now);
    if (context.zone != nullptr) {
        try {
            today = date::sys_days(
                date::floor<date::days>(context.zone->to_local(now)).time_since_epoch());
        } catch (const std::exception&) {
            context.zone = nullptr;
        }
    }
    context.today = CivilDate(today);
    context.week_start = 1;
    return context;
}

SearchQuery SearchQuery::narrow(const SearchContext& context) const {
    SearchQuery out;
    out.issues = issues;
    out.terms.reserve(terms.size());
    for (const Term& t : terms) {
        if (const auto* c = std::get_if<term::CategoryName>(&t)) {
            const std::string wanted = fold(c->text);
            term::Categories resolved;
            for (const CategoryEntry& entry : context.categories) {
                for (const std::string& name : entry.names) {
                    if (name_fits(fold(name), wanted, c->prefix)) {
                        resolved.values.push_back(entry.value);
                        break;
                    }
                }
            }
            resolved.values.push_back(c->text);
            out.terms.push_back(std::move(resolved));
        } else if (const auto* f = std::get_if<term::FolderName>(&t)) {
            const std::string wanted = fold(f->text);
            term::Folders resolved;
            for (const store::Folder& folder : context.folders) {
                if (name_fits(fold(folder.name), wanted, f->prefix) ||
                    role_fits(folder.role, wanted, f->prefix)) {
                    resolved.ids.push_back(folder.id);
                }
            }
            out.terms.push_back(std::move(resolved));
        } else if (const auto* d = std::get_if<term::Date>(&t)) {
            out.terms.push_back(time_range(d->spec, context));
        } else {
            out.terms.push_back(t);
        }
    }
    return out;
}

bool SearchQuery::matches(const MatchTarget& target) const {
    return matching::PreparedQuery(*this).matches(matching::FoldedTexts(target), target.message);
}

bool SearchQuery::matches_filters(const store::Message& message) const {
    for (const Term& t : terms) {
        if (!std::holds_alternative<term::Text>(t) && !matching::term_matches(t, message)) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel_core::search
