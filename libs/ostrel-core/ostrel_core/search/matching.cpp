/*
 * Reduces mail texts and search texts to one plain form and decides by byte search whether a
 * message fits a query. Input runs through fold_text, whose Folder writes straight to the output
 * string and looks back at its last byte, and then through normalize, which tidies the whitespace.
 * FoldedTexts keeps the result for a message and PreparedQuery for the search texts, so matching a
 * pair folds nothing but category names. Haystack and needle must both have gone through
 * normalize, because the search itself evens out no difference.
 */
#include <array>
#include <cstring>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace ostrel_core::search::matching {
namespace {

using text::next_char;

// Replacement texts of the lower-cased letters U+00DF–U+021B; nullptr = no replacement.
const char* latin_replacement(char32_t c) {
    if (c >= 0x00E0 && c <= 0x00FF) {
        // Indexed by c - 0x00E0, so the 32 slots must stay in code point order: U+00FC gives slot
        // 28, "u". The nullptr at U+00F7 lets that sign pass through unchanged.
        static constexpr std::array<const char*, 32> table = {
            "a", "a", "a", "a", "a", "a", "ae", "c",     // E0–E7
            "e", "e", "e", "e", "i", "i", "i",  "i",     // E8–EF
            "d", "n", "o", "o", "o", "o", "o",  nullptr, // F0–F7 (F7 ÷)
            "o", "u", "u", "u", "u", "y", "th", "y"};    // F8–FF
        return table[c - 0x00E0];
    }
    switch (c) {
    case 0x00DF:
    case 0x1E9E:
        return "ss";
    case 0x0101:
    case 0x0103:
    case 0x0105:
        return "a";
    case 0x0107:
    case 0x0109:
    case 0x010B:
    case 0x010D:
        return "c";
    case 0x010F:
    case 0x0111:
        return "d";
    case 0x0113:
    case 0x0115:
    case 0x0117:
    case 0x0119:
    case 0x011B:
        return "e";
    case 0x011D:
    case 0x011F:
    case 0x0121:
    case 0x0123:
        return "g";
    case 0x0125:
    case 0x0127:
        return "h";
    case 0x0129:
    case 0x012B:
    case 0x012D:
    case 0x012F:
    case 0x0131:
        return "i";
    case 0x0135:
        return "j";
    case 0x0137:
        return "k";
    case 0x013A:
    case 0x013C:
    case 0x013E:
    case 0x0140:
    case 0x0142:
        return "l";
    case 0x0144:
    case 0x0146:
    case 0x0148:
        return "n";
    case 0x014D:
    case 0x014F:
    case 0x0151:
        return "o";
    case 0x0153:
        return "oe";
    case 0x0155:
    case 0x0157:
    case 0x0159:
        return "r";
    case 0x015B:
    case 0x015D:
    case 0x015F:
    case 0x0161:
    case 0x0219:
        return "s";
    case 0x0163:
    case 0x0165:
    case 0x0167:
    case 0x021B:
        return "t";
    case 0x0169:
    case 0x016B:
    case 0x016D:
    case 0x016F:
    case 0x0171:
    case 0x0173:
        return "u";
    case 0x0175:
        return "w";
    case 0x0177:
        return "y";
    case 0x017A:
    case 0x017C:
    case 0x017E:
        return "z";
    default:
        return nullptr;
    }
}

// Takes characters one at a time and appends their folded form to a string owned by the caller,
// which must outlive it. The only memory of earlier characters is the end of that string.
class Folder {
public:
    Folder(std::string& out, bool drop_e) : out_(out), drop_e_(drop_e) {}

    // Steps after lower-casing, for one lower-cased character.
    void lowered(char32_t c) {
        // Dropping the marks makes decomposed text equal to composed text: "u" followed by U+0308
        // gives "u", just as U+00FC does through the table.
        if (c >= 0x0300 && c <= 0x036F) {
            return;
        }
        if (const char* replacement = latin_replacement(c)) {
            // Each letter of the replacement goes through plain, so its own "e" falls under the
            // same rule: "æ" ends as "a" with drop_e_ set and as "ae" without it.
            for (const char* p = replacement; *p != '\0'; ++p) {
                plain(static_cast<char32_t>(*p));
            }
            return;
        }
        plain(c);
    }

private:
    void plain(char32_t c) {
        // Goes by the last byte written, not the last character read, so an "e" after "ü" is
        // dropped too, and "aee" shrinks to "a". One byte is enough to look at, since no byte of a
        // multi-byte UTF-8 character equals an ASCII letter.
        if (drop_e_ && c == U'e' && !out_.empty()) {
            const char last = out_.back();
            if (last == 'a' || last == 'o' || last == 'u') {
                return;
            }
        }
        text::append_utf8(out_, c);
    }

    std::string& out_;
    bool drop_e_;
};

// Full lower-case mapping of one character on its own, so no context rule applies.
void lower_one(char32_t c, Folder& folder) {
    if (c < 0x80) {
        folder.lowered(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c);
        return;
    }
    const auto cp = static_cast<UChar32>(c);
    // Saves the string conversion for characters it would leave as they are, such as letters
    // already in lower case.
    if (!u_hasBinaryProperty(cp, UCHAR_CHANGES_WHEN_LOWERCASED)) {
        folder.lowered(c);
        return;
    }
    // One code point takes at most two UTF-16 units, which is all the unchecked append macro can
    // write.
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, cp);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToLower(dst, 8, src, src_len, "", &status);
    // On an ICU error, overflow included, the simple one-to-one mapping still folds the character.
    // A result of exactly 8 units is no failure: ICU only warns that the terminator did not fit,
    // and the loop below goes by len.
    if (U_FAILURE(status) || len > 8) {
        folder.lowered(static_cast<char32_t>(u_tolower(cp)));
        return;
    }
    // The full mapping can give more than one character, and each is folded by itself: U+0130 can
    // become "i" plus U+0307, of which lowered keeps just the "i".
    for (int32_t i = 0; i < len;) {
        UChar32 out;
        U16_NEXT_UNSAFE(dst, i, out);
        folder.lowered(static_cast<char32_t>(out));
    }
}

std::string fold_text(std::string_view input, bool drop_e) {
    std::string out;
    out.reserve(input.size());
    Folder folder(out, drop_e);
    for (std::size_t i = 0; i < input.size();) {
        const char b = input[i];
        // Fast path: ASCII needs no lookup.
        if (static_cast<unsigned char>(b) < 0x80) {
            // Does for ASCII what lower_one and Folder::plain do together. The rule for the
            // dropped "e" therefore stands in two places, which must change together, or "ue" and
            // "ü" would stop folding alike.
            const char lower = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
            if (!drop_e || lower != 'e' || out.empty() ||
                (out.back() != 'a' && out.back() != 'o' && out.back() != 'u')) {
                out.push_back(lower);
            }
            ++i;
            continue;
        }
        // next_char moves i past the whole character, so the loop advances here without a step of
        // its own.
        lower_one(next_char(input, i), folder);
    }
    return out;
}

} // namespace

std::string fold(std::string_view input) {
    return fold_text(input, true);
}

std::string fold_letters(std::string_view input) {
    return fold_text(input, false);
}

std::string normalize(std::string_view input) {
    // Folding comes before the whitespace is collapsed, so a space still parts an "a" from a
    // following "e", and "a e" keeps both letters.
    const std::string folded = fold(input);
    std::string out;
    out.reserve(folded.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < folded.size();) {
        const std::size_t start = i;
        const char32_t c = next_char(folded, i);
        const bool space =
            c < 0x80 ? (c == U' ' || (c >= U'\t' && c <= U'\r')) : text::is_white_space(c);
        // A space is only noted here and written once another character follows. Leading
        // whitespace leaves nothing because out is still empty, and trailing whitespace is never
        // written: " Re:\t Über  uns " gives "re: uber uns". Line feeds count as whitespace too,
        // so normalized text contains none.
        if (space) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out.append(folded, start, i - start);
    }
    return out;
}

bool is_alphanumeric(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) {
        return true;
    }
    const auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

// The character that ends right before byte `pos` of valid UTF-8 text.
char32_t char_before(std::string_view s, std::size_t pos) {
    // Needs pos > 0, or the subtraction wraps around; normalized_text_matches tests for position 0
    // first. The loop steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte.
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
    }
    const char32_t c = next_char(s, start);
    // If decoding does not end exactly at pos, the bytes form no single character. U+FFFD is not
    // alphanumeric, so such a place counts as a word boundary.
    return start == pos ? c : U'\uFFFD';
}

} // namespace

namespace {

bool starts_unalphanumeric(std::string_view normalized) {
    std::size_t first_end = 0;
    return !normalized.empty() && !is_alphanumeric(next_char(normalized, first_end));
}

} // namespace

bool normalized_text_matches(std::string_view haystack, std::string_view needle, bool anywhere) {
    // Without this, an empty needle would fail on an empty haystack, for which the loop below does
    // not run.
    if (needle.empty()) {
        return true;
    }
    const char* const begin = haystack.data();
    const char* const end = begin + haystack.size();
    for (const char* at = begin; at < end;) {
        const void* found =
            ::memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size());
        if (found == nullptr) {
            return false;
        }
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        // The position test must stay ahead of char_before, which cannot handle 0. With the needle
        // "bar", "foo-bar" matches and "foobar" does not.
        if (anywhere || pos == 0 || !is_alphanumeric(char_before(haystack, pos))) {
            return true;
        }
        at = static_cast<const char*>(found) + needle.size();
    }
    return false;
}

bool text_matches(std::string_view haystack, std::string_view needle) {
    const std::string wanted = normalize(needle);
    return normalized_text_matches(haystack, wanted, starts_unalphanumeric(wanted));
}

namespace {

// The line feeds keep address and name apart as words. The later normalize turns them into spaces,
// so a needle may still run from an address into the name after it.
void add_address(std::string& out, const Address& address) {
    out.append(address.email).push_back('\n');
    if (address.name) {
        out.append(*address.name).push_back('\n');
    }
}

bool category_listed(const std::vector<std::string>& list, const store::Message& message) {
    if (list.empty()) {
        return false;
    }
    // The listed names are folded once up front instead of again for each category of the message.
    // Names must be equal as a whole after fold; whitespace is not evened out here.
    std::vector<std::string> wanted;
    wanted.reserve(list.size());
    for (const std::string& entry : list) {
        wanted.push_back(fold(entry));
    }
    for (const std::string& category : message.categories) {
        const std::string folded = fold(category);
        for (const std::string& w : wanted) {
            if (folded == w) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Collects the raw parts first and normalizes them in one go. A field without content gives an
// empty string.
std::string field_text(const MatchTarget& target, std::uint8_t which) {
    const store::Message& m = target.message;
    std::string parts;
    switch (which) {
    case scope::Sender:
        add_address(parts, m.from);
        break;
    case scope::Recipients:
        for (const Address& a : m.to) {
            add_address(parts, a);
        }
        for (const Address& a : m.cc) {
            add_address(parts, a);
        }
        break;
    case scope::Subject:
        parts.append(m.subject).push_back('\n');
        break;
    case scope::AttachmentNames:
        for (const store::Attachment& a : target.attachments) {
            if (!a.inline_) {
                parts.append(a.name).push_back('\n');
            }
        }
        break;
    default:
        // all_fields_text calls back into this method, but only with scopes that have a case
        // above. A scope added to its list without a case here would make the two call each other
        // without end.
        return all_fields_text(target);
    }
    return normalize(parts);
}

std::string all_fields_text(const MatchTarget& target) {
    std::string out = field_text(target, scope::Subject);
    for (const std::uint8_t which : {scope::Sender, scope::Recipients, scope::AttachmentNames}) {
        // Normalized parts hold no line feed, and neither does a normalized needle, so this
        // separator stops a match from running across fields.
        out.push_back('\n');
        out += field_text(target, which);
    }
    out.push_back('\n');
    out += normalize(target.message.preview);
    out.push_back('\n');
    out += normalize(target.body_text);
    return out;
}

FoldedTexts::FoldedTexts(const MatchTarget& target) {
    // This order fixes the slots in bounds_, and field must use the same indices. The text must
    // also be put together as in all_fields_text, since all_fields stands in for it.
    const std::uint8_t order[] = {scope::Subject, scope::Sender, scope::Recipients,
                                  scope::AttachmentNames};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            text_.push_back('\n');
        }
        bounds_[2 * i] = text_.size();
        text_ += field_text(target, order[i]);
        bounds_[2 * i + 1] = text_.size();
    }
    text_.push_back('\n');
    text_ += normalize(target.message.preview);
    text_.push_back('\n');
    text_ += normalize(target.body_text);
}

std::string_view FoldedTexts::field(std::uint8_t which) const {
    std::size_t i = 0;
    switch (which) {
    case scope::Subject:
        i = 0;
        break;
    case scope::Sender:
        i = 1;
        break;
    case scope::Recipients:
        i = 2;
        break;
    case scope::AttachmentNames:
        i = 3;
        break;
    default:
        return all_fields();
    }
    // The view points into text_, so it is valid only while this object lives and stays unchanged.
    // On a default-constructed object the bounds are all 0 and the view is empty.
    return std::string_view(text_).substr(bounds_[2 * i], bounds_[2 * i + 1] - bounds_[2 * i]);
}

// Splits the terms by the way they are tested: texts become needles, the rest stay as filters on
// the message's own fields.
PreparedQuery::PreparedQuery(const SearchQuery& query) : empty_(query.terms.empty()) {
    for (const Term& t : query.terms) {
        if (const auto* text_term = std::get_if<term::Text>(&t)) {
            std::string wanted = normalize(text_term->text);
            const bool anywhere = starts_unalphanumeric(wanted);
            needles_.push_back(Needle{std::move(wanted), text_term->scope, anywhere});
        } else {
            filters_.push_back(t);
        }
    }
}

bool PreparedQuery::matches(const FoldedTexts& texts, const store::Message& message) const {
    // A query without terms matches nothing. One whose only term is a blank text is not empty in
    // this sense: its needle normalizes to "" and matches every message.
    if (empty_) {
        return false;
    }
    // All terms must hold. The filters come first because they mostly compare single fields and
    // can spare the search through the texts.
    for (const Term& t : filters_) {
        if (!term_matches(t, message)) {
            return false;
        }
    }
    for (const Needle& n : needles_) {
        if (!normalized_text_matches(texts.field(n.scope), n.text, n.anywhere)) {
            return false;
        }
    }
    return true;
}

// Term is a variant, and the visitor has one overload for each kind with no catch-all, so a new
// kind of term needs its own overload here.
bool term_matches(const Term& t, const store::Message& message) {
    struct Visitor {
        const store::Message& m;
        bool operator()(const term::TimeRange& r) const {
            // The start is included and the end is not: from 100 until 200 takes 100 and leaves
            // out 200, so adjoining ranges share no message. A missing bound leaves that side
            // open.
            return (!r.from || m.date >= *r.from) && (!r.until || m.date < *r.until);
        }
        bool operator()(const term::HasAttachment& h) const { return m.has_attachment == h.value; }
        bool operator()(const term::Unread& u) const { return m.unread == u.value; }
        bool operator()(const term::Flagged& f) const { return m.flagged == f.value; }
        bool operator()(const term::Categories& c) const { return category_listed(c.values, m); }
        bool operator()(const term::Folders& f) const {
            for (const store::FolderId& id : f.ids) {
                if (id == m.folder) {
                    return true;
                }
            }
            return false;
        }
        bool operator()(const term::Text&) const { return true; }
        bool operator()(const term::CategoryName&) const { return true; }
        bool operator()(const term::FolderName&) const { return true; }
        bool operator()(const term::Date&) const { return true; }
    };
    return std::visit(Visitor{message}, t);
}

} // namespace ostrel_core::search::matching
