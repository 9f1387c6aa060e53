/*
 * Cleans and checks the fields of a contact and derives the texts by which it is shown, sorted,
 * searched and compared. An entry is built by trimming the contact first and then forming its
 * display and sort names, with the company or an email address standing in for a blank name. For a
 * search, the query becomes tokens and the entry becomes one folded text plus its phone digits;
 * both sides must go through the same folding, or they would no longer meet. Duplicates are found
 * by comparing normalized email addresses. The functions keep no shared state, so each result
 * follows from the arguments.
 */
#include <algorithm>
#include <cstring>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace ostrel_jmap_contacts::fields {
namespace {

namespace text = ostrel_core::text;

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

bool blank(std::string_view s) {
    return text::trim(s).empty();
}

// Joins the non-blank parts, each trimmed, with `separator`.
std::string join_trimmed(std::initializer_list<std::string_view> parts,
                         std::string_view separator) {
    std::string out;
    for (const auto part : parts) {
        const auto t = text::trim(part);
        if (t.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += t;
    }
    return out;
}

// The two ranges of control characters, with the delete character 0x7F counted in the second.
bool is_c0_or_c1(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// The four ranges are the gaps between digits, capitals and small letters in ASCII. The underscore
// lies in the third, so a domain label with one is refused.
bool is_ascii_punctuation(char32_t c) {
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') ||
           (c >= U'{' && c <= U'~');
}

// Works by exclusion: letters of any script pass, as do signs like "+" and "'". Since the
// quotation mark is refused, so are quoted local parts.
bool local_char_allowed(char32_t c) {
    if (text::is_white_space(c) || is_c0_or_c1(c))
        return false;
    switch (c) {
    case U'@':
    case U'<':
    case U'>':
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U',':
    case U';':
    case U':':
    case U'\\':
    case U'"':
        return false;
    default:
        return true;
    }
}

// An empty label is refused, which also catches an empty domain, a double dot and a trailing dot.
// Hyphens may stand inside a label but not at its ends, and letters outside ASCII are accepted.
bool label_valid(std::string_view label) {
    if (label.empty() || label.front() == '-' || label.back() == '-')
        return false;
    for (std::size_t i = 0; i < label.size();) {
        // `next_char` moves `i` past the character it reads, so the loop has no step of its own.
        const char32_t c = text::next_char(label, i);
        if (c == U'-')
            continue;
        if (is_ascii_punctuation(c) || text::is_white_space(c) || is_c0_or_c1(c))
            return false;
    }
    return true;
}

// Full upper-case mapping of one character.
std::string upper_one(char32_t c) {
    // Two UTF-16 units are enough for any one character, but the upper-case form can be longer
    // than the original: "ß" becomes "SS".
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToUpper(dst, 8, src, src_len, "", &status);
    std::string out;
    // If the full mapping fails or does not fit, the simple mapping of one character to one
    // character is used instead.
    if (U_FAILURE(status) || len > 8) {
        text::append_utf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
        return out;
    }
    for (int32_t i = 0; i < len;) {
        UChar32 cp;
        U16_NEXT_UNSAFE(dst, i, cp);
        text::append_utf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

// Spaces are missing here because `search_tokens` has already split the query at them.
bool is_phone_char(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '/' || c == '(' || c == ')' ||
           c == '.';
}

} // namespace

NameParts name_parts(const Contact& c) {
    return {c.prefix, c.given, c.family, c.suffix};
}

// The contact's own name order wins; the default counts only when it has none.
bool family_first(const Contact& contact, bool default_family_first) {
    if (!contact.name_order)
        return default_family_first;
    return *contact.name_order == NameOrder::FamilyGiven;
}

namespace {

// Trims in place: a text that is trimmed already (the usual case) keeps its buffer.
void trim_in_place(std::string& s) {
    // The trimmed view points into `s`, so its start is worked out before anything is erased, and
    // the tail goes first to keep that start valid. In "  Ann " the start is 2 and the length 3:
    // cutting from 5 and then the first 2 leaves "Ann".
    const auto t = text::trim(s);
    if (t.size() == s.size())
        return;
    const auto start = static_cast<std::size_t>(t.data() - s.data());
    s.erase(start + t.size());
    s.erase(0, start);
}

// `normalize_contact` of a contact given up by its owner, reusing its texts.
Contact normalized(Contact c) {
    for (auto* s : {&c.prefix, &c.given, &c.family, &c.suffix, &c.company, &c.department,
                    &c.job_title, &c.note})
        trim_in_place(*s);
    // Entries left empty by trimming are dropped, so positions in the lists can shift. Problems
    // found by `validate_contact` refer to the list as it was passed in, not to the trimmed one.
    std::erase_if(c.emails, [](ContactEmail& e) {
        trim_in_place(e.address);
        return e.address.empty();
    });
    std::erase_if(c.phones, [](ContactPhone& p) {
        trim_in_place(p.number);
        return p.number.empty();
    });
    std::erase_if(c.addresses, [](ContactAddress& a) {
        if (address_is_empty(a))
            return true;
        for (auto* s : {&a.street, &a.postal_code, &a.locality, &a.region, &a.country})
            trim_in_place(*s);
        return false;
    });
    // Compared after trimming and with case respected: " Work", "Work" and "" become the single
    // "Work", while "work" would stay beside it. The first occurrence sets the order.
    std::vector<std::string> categories;
    categories.reserve(c.categories.size());
    for (auto& category : c.categories) {
        trim_in_place(category);
        if (category.empty() ||
            std::find(categories.begin(), categories.end(), category) != categories.end())
            continue;
        categories.push_back(std::move(category));
    }
    c.categories = std::move(categories);
    return c;
}

} // namespace

Contact normalize_contact(const Contact& c) {
    return normalized(c);
}

// A contact needs a given name, a family name, a company or an email address; a phone number alone
// is not enough. Blank email rows are no error but still count for the index, so a bad address
// after one blank row is reported at 1.
std::vector<ContactProblem> validate_contact(const Contact& c) {
    std::vector<ContactProblem> problems;
    const bool any_address = std::any_of(c.emails.begin(), c.emails.end(),
                                         [](const ContactEmail& e) { return !blank(e.address); });
    if (blank(c.given) && blank(c.family) && blank(c.company) && !any_address)
        problems.emplace_back(IdentityProblem{});
    for (std::size_t i = 0; i < c.emails.size(); ++i) {
        const auto& address = c.emails[i].address;
        if (!blank(address) && !is_valid_email(address))
            problems.emplace_back(EmailProblem{i});
    }
    return problems;
}

bool is_valid_email(std::string_view input) {
    const auto address = text::trim(input);
    // The limit counts bytes of the trimmed address, not characters.
    if (address.size() > 254)
        return false;
    // Splitting at the last "@" leaves an earlier one in the local part, where it is refused.
    const auto at = address.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const auto local = address.substr(0, at);
    const auto domain = address.substr(at + 1);
    if (local.empty() || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < local.size();)
        if (!local_char_allowed(text::next_char(local, i)))
            return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    // Checks the domain label by label; the last one has no dot after it and ends the loop.
    // "example.org" gives two labels and passes, "localhost" gives one and fails.
    while (true) {
        const auto dot = domain.find('.', start);
        const auto label =
            domain.substr(start, dot == std::string_view::npos ? domain.npos : dot - start);
        if (!label_valid(label))
            return false;
        ++labels;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return labels >= 2;
}

// Makes the form in which two addresses are compared, not one to show or send to. Validity is not
// checked, and a blank address gives an empty key.
std::string address_key(std::string_view address) {
    const auto trimmed_address = text::trim(address);
    // Most addresses are ASCII, whose full lower-case mapping is A–Z alone; the suggestions ask
    // for one key per candidate.
    const bool ascii = std::all_of(trimmed_address.begin(), trimmed_address.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii)
        return text::to_lower(trimmed_address);
    std::string key(trimmed_address);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool address_is_empty(const ContactAddress& a) {
    return blank(a.street) && blank(a.postal_code) && blank(a.locality) && blank(a.region) &&
           blank(a.country);
}

// Prefix and suffix do not count: a contact with just "Dr." is treated as nameless and gets its
// fallback name.
bool name_is_blank(NameParts parts) {
    return blank(parts.given) && blank(parts.family);
}

std::string display_name(NameParts p, bool family_first) {
    if (name_is_blank(p))
        return {};
    if (family_first)
        return join_trimmed({p.prefix, p.family, p.given, p.suffix}, " ");
    return join_trimmed({p.prefix, p.given, p.family, p.suffix}, " ");
}

// The comma marks an order that differs from the contact's own. Ann Lee, given name first, becomes
// "Lee, Ann" when the family name is wanted first; a contact that is family first anyway gives
// "Lee Ann". With one part missing no separator appears.
std::string ordered_name(NameParts p, bool contact_family_first, bool want_family_first) {
    const std::string_view separator = contact_family_first == want_family_first ? " " : ", ";
    if (want_family_first)
        return join_trimmed({p.family, p.given}, separator);
    return join_trimmed({p.given, p.family}, separator);
}

// The company comes before the first non-blank email address; without either the result is empty.
std::string fallback_name(const Contact& c) {
    if (!blank(c.company))
        return trimmed(c.company);
    for (const auto& e : c.emails)
        if (!blank(e.address))
            return trimmed(e.address);
    return {};
}

ContactEntry ContactEntry::build(Contact contact, std::string key, std::string book,
                                 bool default_family_first) {
    ContactEntry entry;
    // Trimming comes first, since the names below are formed from the entry's own cleaned fields.
    static_cast<Contact&>(entry) = normalized(std::move(contact));
    const bool ff = family_first(entry, default_family_first);
    const auto parts = name_parts(entry);
    // The qualifier is needed: inside this member function a plain `display_name` would mean the
    // entry's field, not the function.
    entry.display_name = fields::display_name(parts, ff);
    if (entry.display_name.empty())
        entry.display_name = fallback_name(entry);
    entry.sort_name = ordered_name(parts, ff, true);
    if (entry.sort_name.empty())
        entry.sort_name = fallback_name(entry);
    entry.key = std::move(key);
    entry.book = std::move(book);
    return entry;
}

Contact ContactEntry::to_contact() const {
    return static_cast<const Contact&>(*this);
}

std::string fold(std::string_view t) {
    return ostrel_core::search::matching::fold_letters(t);
}

// The separator sorts below every letter, so a shorter first part comes before a longer one that
// begins with it: "ann" with "z" stays ahead of "anna" with "b", while joined without it "annab"
// would precede "annz". If the first part is blank, the key is the second part alone.
std::string name_sort_key(NameParts p, bool by_family) {
    const auto first = fold(text::trim(by_family ? p.family : p.given));
    const auto second = fold(text::trim(by_family ? p.given : p.family));
    std::string key = first;
    if (!second.empty()) {
        if (!key.empty())
            key.push_back('\x01');
        key += second;
    }
    return key;
}

// Looks at the first character as it stands, so a text starting with a digit, a sign or a space
// gives nothing.
std::optional<std::string> initial_letter(std::string_view t) {
    if (t.empty())
        return std::nullopt;
    std::size_t i = 0;
    const char32_t c = text::next_char(t, i);
    const bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (ascii_letter) // the upper-case mapping of an ASCII letter stays in ASCII
        return std::string(1, static_cast<char>(c >= U'a' ? c - (U'a' - U'A') : c));
    // No character between the ASCII letters and 0xAA is alphabetic, so the comparison spares the
    // property lookup for digits and signs.
    if (!(c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)))
        return std::nullopt;
    return upper_one(c);
}

std::vector<SearchToken> search_tokens(std::string_view t) {
    std::vector<SearchToken> tokens;
    std::size_t word_start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < t.size();) {
        // `i` is already past the character once it is read, so its own start is kept here as the
        // end of the word before it.
        const std::size_t at = i;
        const char32_t c = text::next_char(t, i);
        if (text::is_white_space(c)) {
            if (in_word) {
                const auto word = t.substr(word_start, at - word_start);
                tokens.push_back({fold(word), phone_token(word)});
                in_word = false;
            }
        } else if (!in_word) {
            word_start = at;
            in_word = true;
        }
    }
    // A word that runs to the end of the query meets no space to close it. "ann 030-12" gives
    // "ann" without a phone form and then, here, "030-12" with the digits "03012".
    if (in_word) {
        const auto word = t.substr(word_start);
        tokens.push_back({fold(word), phone_token(word)});
    }
    return tokens;
}

// Gives the digits of a word made of phone characters alone, if there are at least three: "(030)"
// gives "030", while "12" and "030a" give nothing. An empty word passes the first test and fails
// the second.
std::optional<std::string> phone_token(std::string_view word) {
    if (!std::all_of(word.begin(), word.end(), is_phone_char))
        return std::nullopt;
    auto digits = digits_only(word);
    if (digits.size() < 3)
        return std::nullopt;
    return digits;
}

std::string digits_only(std::string_view t) {
    std::string out;
    for (const char c : t)
        if (c >= '0' && c <= '9')
            out.push_back(c);
    return out;
}

MatchText match_text(const ContactEntry& e) {
    // One text per line; a token holds no line feed, so it never matches across two texts.
    const std::initializer_list<std::string_view> names = {
        std::string_view(e.sort_name),  std::string_view(e.given),
        std::string_view(e.family),     std::string_view(e.company),
        std::string_view(e.department), std::string_view(e.job_title)};
    // Sized once: every card of a long book passes here at load.
    std::size_t size = e.display_name.size();
    for (const auto part : names)
        size += part.size() + 1;
    for (const auto& email : e.emails)
        size += email.address.size() + 1;
    for (const auto& phone : e.phones)
        size += phone.number.size() + 1;
    std::string joined;
    joined.reserve(size);
    joined = e.display_name;
    const auto add = [&joined](std::string_view part) {
        joined.push_back('\n');
        joined += part;
    };
    for (const auto part : names)
        add(part);
    for (const auto& email : e.emails)
        add(email.address);
    for (const auto& phone : e.phones)
        add(phone.number);
    MatchText text{fold(joined), {}};
    // The digits are kept apart from the text, in which the numbers also stand as written, so a
    // query can match either form. A number without digits leaves an empty string here, which no
    // phone token can match.
    text.phone_digits.reserve(e.phones.size());
    for (const auto& phone : e.phones)
        text.phone_digits.push_back(digits_only(phone.number));
    return text;
}

// Every token has to be found, in the text or in a phone number. The token "030/123" is not in the
// text of "030 123 45", but its digits "030123" are in "03012345", so it matches.
bool text_matches(std::span<const SearchToken> tokens, std::string_view folded,
                  std::span<const std::string> phone_digits) {
    for (const auto& token : tokens) {
        if (::memmem(folded.data(), folded.size(), token.folded.data(), token.folded.size()) !=
            nullptr)
            continue;
        if (!token.phone || phone_digits.empty())
            return false;
        const bool found =
            std::any_of(phone_digits.begin(), phone_digits.end(), [&](const std::string& digits) {
                return digits.find(*token.phone) != std::string::npos;
            });
        if (!found)
            return false;
    }
    return true;
}

bool entry_matches(std::span<const SearchToken> tokens, const ContactEntry& e) {
    // An empty query matches every entry, and returning here saves building the text.
    if (tokens.empty())
        return true;
    const auto text = match_text(e);
    return text_matches(tokens, text.folded, text.phone_digits);
}

// Returns pointers into `entries`, in their order, so the storage behind the span must outlive the
// result. `skip` leaves out the entry with that key, such as the contact being compared itself.
std::vector<const ContactEntry*> find_duplicates(const Contact& contact,
                                                 std::span<const ContactEntry> entries,
                                                 std::optional<std::string_view> skip) {
    std::vector<std::string> keys;
    for (const auto& e : contact.emails) {
        auto key = address_key(e.address);
        // Empty keys are left out, otherwise a blank address here would match any blank one in an
        // entry.
        if (!key.empty())
            keys.push_back(std::move(key));
    }
    std::vector<const ContactEntry*> out;
    if (keys.empty())
        return out;
    for (const auto& entry : entries) {
        if (skip && entry.key == *skip)
            continue;
        // A card listed in two books is one contact.
        if (std::any_of(out.begin(), out.end(),
                        [&](const ContactEntry* taken) { return taken->key == entry.key; }))
            continue;
        const bool shared =
            std::any_of(entry.emails.begin(), entry.emails.end(), [&](const ContactEmail& e) {
                return std::find(keys.begin(), keys.end(), address_key(e.address)) != keys.end();
            });
        if (shared)
            out.push_back(&entry);
    }
    return out;
}

} // namespace ostrel_jmap_contacts::fields
