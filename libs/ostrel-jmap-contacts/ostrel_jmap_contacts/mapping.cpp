/*
 * Turns a JSON contact card into a contact record. contact_from_card drives the work, calling one
 * reader per group of fields; the readers of keyed maps take their entries from ordered_entries,
 * so they share one rule for which entry comes first. Members are looked up through a helper that
 * gives null for a missing name or a non-object parent, and the readers check the type before they
 * take a value, so a missing or mistyped field ends up empty or unset. No state is kept between
 * calls. Returned JSON pointers point into the card, which must outlive them unchanged.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <unicode/ustring.h>

namespace ostrel_jmap_contacts::mapping {

// Null means the name is absent or the parent is not an object. A member that is present with a
// JSON null still gives a pointer, so callers must check the type as well.
const Json* member(const Json& parent, std::string_view name) {
    if (!parent.is_object())
        return nullptr;
    const auto it = parent.find(name);
    return it == parent.end() ? nullptr : &*it;
}

// The comparison is exact, with no trimming or case folding: "Group" or "group " does not count as
// a group.
bool is_group(const Json& card) {
    const Json* kind = member(card, "kind");
    return kind != nullptr && kind->is_string() && *kind == "group";
}

namespace {

namespace text = ostrel_core::text;
using namespace fields;

// The trimmed string of a member; empty for anything else.
std::string text_of(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    if (v == nullptr || !v->is_string())
        return {};
    return std::string(text::trim(v->get_ref<const std::string&>()));
}

bool flag(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// Accepts a missing or non-object outer member, so callers can ask for a nested value in one step.
const Json* member_of_member(const Json& parent, std::string_view outer, std::string_view inner) {
    const Json* o = member(parent, outer);
    return o == nullptr ? nullptr : member(*o, inner);
}

bool flag_in(const Json& entry, std::string_view set, std::string_view name) {
    const Json* v = member_of_member(entry, set, name);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// "private" of "contexts": true, false, or none when it is not a boolean.
std::optional<bool> private_context(const Json& entry) {
    const Json* v = member_of_member(entry, "contexts", "private");
    if (v == nullptr || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

// Rank of an entry without a usable preference; as the largest value it sorts behind every smaller
// one.
constexpr std::uint64_t kLastPref = std::numeric_limits<std::uint64_t>::max();

// A smaller number means more preferred. Negative numbers, fractions and strings count as no
// preference rather than as an error.
std::uint64_t pref_of(const Json& entry) {
    const Json* p = member(entry, "pref");
    if (p == nullptr)
        return kLastPref;
    if (p->is_number_unsigned())
        return p->get<std::uint64_t>();
    // Reached by values stored as signed integers; the sign test has to come before the cast,
    // which would turn -1 into the largest unsigned value.
    if (p->is_number_integer() && p->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(p->get<std::int64_t>());
    return kLastPref;
}

std::string upper(std::string_view s) {
    const auto wide = text::decode_utf8_lossy(s);
    std::u16string src;
    for (const char32_t c : wide) {
        UChar buf[2];
        int32_t len = 0;
        // Characters above U+FFFF become a surrogate pair, hence the two-unit buffer and the
        // length taken from the macro.
        U16_APPEND_UNSAFE(buf, len, static_cast<UChar32>(c));
        src.append(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(len));
    }
    // Upper-casing can lengthen a text, as "ß" becomes "SS", so the target gets three units for
    // each source unit and a few spare; the real length comes back from the call.
    std::u16string dst(src.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strToUpper(
        reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
        reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &status);
    // On failure the input is returned as it came, so a code is kept in its own case rather than
    // lost.
    if (U_FAILURE(status))
        return std::string(s);
    std::string out;
    for (int32_t i = 0; i < len;) {
        UChar32 cp;
        U16_NEXT_UNSAFE(dst.data(), i, cp);
        text::append_utf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

// ASCII digits only. An empty text passes, so callers have to fix the length themselves.
bool is_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits already checked by is_digits and few enough to fit an int; the date parser passes
// four at most. "2024" runs through 2, 20, 202 and 2024.
int to_int(std::string_view s) {
    int v = 0;
    for (const char c : s)
        v = v * 10 + (c - '0');
    return v;
}

std::optional<Birthday> valid_date(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The ranges are checked on the 64-bit values before they are narrowed, because the chrono
    // month and day types do not keep large numbers reliably and an oversized value could turn
    // into a valid one.
    if (y < -9999 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    const Birthday date{std::chrono::year(static_cast<int>(y)),
                        std::chrono::month(static_cast<unsigned>(m)),
                        std::chrono::day(static_cast<unsigned>(d))};
    // Catches days the month does not have: 31 April, or 29 February 2023, while 29 February 2024
    // passes.
    if (!date.ok())
        return std::nullopt;
    return date;
}

// The first ten bytes of a text as YYYY-MM-DD.
std::optional<Birthday> parse_calendar_date(std::string_view s) {
    if (s.size() < 10)
        return std::nullopt;
    // A UTF-8 continuation byte at index 10 would mean that the cut after ten bytes splits a
    // character, so the text is refused. Any other tail is ignored: "1980-05-17T00:00:00Z" gives
    // 17 May 1980.
    if (s.size() > 10 && (static_cast<unsigned char>(s[10]) & 0xC0) == 0x80)
        return std::nullopt;
    const auto d = s.substr(0, 10);
    if (d[4] != '-' || d[7] != '-' || !is_digits(d.substr(0, 4)) || !is_digits(d.substr(5, 2)) ||
        !is_digits(d.substr(8, 2)))
        return std::nullopt;
    return valid_date(to_int(d.substr(0, 4)), to_int(d.substr(5, 2)), to_int(d.substr(8, 2)));
}

std::optional<std::int64_t> integer(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    if (v == nullptr)
        return std::nullopt;
    // The unsigned case comes first because the JSON library also reports unsigned numbers as
    // integers; a value above the signed maximum would otherwise wrap to a negative one.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    return std::nullopt;
}

// Takes the first entry of kind "birth" in preference order, whether or not its date can be read;
// later birth entries are not considered.
const Json* first_birth_anniversary(const Json& card, std::string* key = nullptr) {
    for (const auto& [k, value] : ordered_entries(card, "anniversaries")) {
        if (text_of(*value, "kind") == "birth") {
            if (key != nullptr)
                *key = k;
            return value;
        }
    }
    return nullptr;
}

} // namespace

// Entries are sorted by ascending preference, ties by key in byte order, so the result does not
// depend on how the object stores its members. With a: no preference, b: 2, c: 1 the order is c,
// b, a. Keys "10" and "2" of equal preference come as "10", "2". Values need not be objects; those
// that are not rank last.
std::vector<std::pair<std::string, const Json*>> ordered_entries(const Json& card,
                                                                 std::string_view name) {
    std::vector<std::pair<std::string, const Json*>> entries;
    const Json* map = member(card, name);
    if (map == nullptr || !map->is_object())
        return entries;
    entries.reserve(map->size());
    for (auto it = map->begin(); it != map->end(); ++it)
        entries.emplace_back(it.key(), &*it);
    // Read for every card at load, mostly with one entry: nothing to order then.
    if (entries.size() < 2)
        return entries;
    // Pairs of rank and index are sorted instead of the entries, so each preference is read once
    // and not at every comparison.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.emplace_back(entries[i].second->is_object() ? pref_of(*entries[i].second) : kLastPref,
                           i);
    // Keys within one object are unique, so no two entries compare equal and an unstable sort
    // still gives a fixed order.
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return entries[a.second].first < entries[b.second].first;
    });
    std::vector<std::pair<std::string, const Json*>> sorted;
    sorted.reserve(entries.size());
    // Moving is possible only after the sort, whose comparison reads the keys in place; each index
    // occurs once, so no entry is moved twice.
    for (const auto& [pref, index] : order)
        sorted.push_back(std::move(entries[index]));
    return sorted;
}

// Reads a set written as an object of booleans: names with the value true are kept, in the
// iteration order of the object; false and non-boolean values are dropped.
std::vector<std::string> true_keys_in_order(const Json* value) {
    std::vector<std::string> keys;
    if (value == nullptr || !value->is_object())
        return keys;
    for (auto it = value->begin(); it != value->end(); ++it)
        if (it->is_boolean() && it->get<bool>())
            keys.push_back(it.key());
    return keys;
}

std::vector<std::string> true_keys(const Json* value) {
    auto keys = true_keys_in_order(value);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Components of the same part are joined with a space in card order: given "Anna", given2 "Maria"
// and surname "Berg" yield given "Anna Maria" and family "Berg". Components of other kinds are
// skipped.
NameText read_name_parts(const Json& card) {
    NameText parts;
    const Json* name = member(card, "name");
    if (name == nullptr)
        return parts;
    bool taken = false;
    const Json* components = member(*name, "components");
    if (components != nullptr && components->is_array()) {
        for (const auto& c : *components) {
            const auto value = text_of(c, "value");
            if (value.empty())
                continue;
            const auto kind = text_of(c, "kind");
            std::string* part = nullptr;
            if (kind == "title")
                part = &parts.prefix;
            else if (kind == "given" || kind == "given2")
                part = &parts.given;
            else if (kind == "surname" || kind == "surname2")
                part = &parts.family;
            else if (kind == "credential" || kind == "generation")
                part = &parts.suffix;
            if (part == nullptr)
                continue;
            if (!part->empty())
                part->push_back(' ');
            *part += value;
            taken = true;
        }
    }
    // The full name is used only when no component filled a part, and it goes undivided into the
    // given name.
    if (!taken)
        parts.given = text_of(*name, "full");
    return parts;
}

// Returns company and department, both from the most preferred organization; if its name is blank,
// the next one is not tried. Only the first unit counts as department.
std::pair<std::string, std::string> read_organization(const Json& card) {
    const auto entries = ordered_entries(card, "organizations");
    if (entries.empty())
        return {};
    const Json& org = *entries.front().second;
    std::string department;
    const Json* units = member(org, "units");
    if (units != nullptr && units->is_array() && !units->empty())
        department = text_of(units->front(), "name");
    return {text_of(org, "name"), std::move(department)};
}

std::string read_job_title(const Json& card) {
    const auto entries = ordered_entries(card, "titles");
    return entries.empty() ? std::string() : text_of(*entries.front().second, "name");
}

// Work wins when both contexts are set. A private flag of false ends as Other, just like a missing
// one.
EmailKind email_kind(const Json& entry) {
    if (flag_in(entry, "contexts", "work"))
        return EmailKind::Work;
    if (const auto p = private_context(entry))
        return *p ? EmailKind::Private : EmailKind::Other;
    return EmailKind::Other;
}

std::vector<ContactEmail> read_emails(const Json& card) {
    std::vector<ContactEmail> rows;
    for (const auto& [key, value] : ordered_entries(card, "emails")) {
        auto address = text_of(*value, "address");
        if (!address.empty())
            rows.push_back({std::move(address), email_kind(*value)});
    }
    return rows;
}

// Features are tested before contexts, so a fax number at work is Fax and a mobile one at work is
// Mobile; the context decides only for the rest.
PhoneKind phone_kind(const Json& entry) {
    if (flag_in(entry, "features", "fax"))
        return PhoneKind::Fax;
    if (flag_in(entry, "features", "mobile") || flag_in(entry, "features", "cell"))
        return PhoneKind::Mobile;
    if (flag_in(entry, "contexts", "work"))
        return PhoneKind::Work;
    if (const auto p = private_context(entry))
        return *p ? PhoneKind::Home : PhoneKind::Other;
    return PhoneKind::Other;
}

std::vector<ContactPhone> read_phones(const Json& card) {
    std::vector<ContactPhone> rows;
    for (const auto& [key, value] : ordered_entries(card, "phones")) {
        auto number = text_of(*value, "number");
        if (!number.empty())
            rows.push_back({std::move(number), phone_kind(*value)});
    }
    return rows;
}

ContactAddress read_address(const Json& entry) {
    ContactAddress a;
    if (flag_in(entry, "contexts", "work"))
        a.kind = AddressKind::Work;
    else if (const auto p = private_context(entry))
        a.kind = *p ? AddressKind::Home : AddressKind::Other;
    a.street = text_of(entry, "street");
    a.postal_code = text_of(entry, "postcode");
    a.locality = text_of(entry, "locality");
    a.region = text_of(entry, "region");
    a.country = text_of(entry, "country");
    // Components are read after the flat members and override them, part by part; the flat street
    // stays when no component adds to the street line.
    const Json* components = member(entry, "components");
    if (components != nullptr && components->is_array() && !components->empty()) {
        std::string street;
        std::optional<std::string> separator;
        for (const auto& c : *components) {
            const auto kind = text_of(c, "kind");
            if (kind == "region")
                a.region = text_of(c, "value");
            else if (kind == "country")
                a.country = text_of(c, "value");
            else if (kind == "locality")
                a.locality = text_of(c, "value");
            else if (kind == "postcode")
                a.postal_code = text_of(c, "value");
            else if (kind == "separator") {
                const Json* v = member(c, "value");
                // The separator is taken untrimmed, since its spaces matter: "Main St", separator
                // ", " and "5" give "Main St, 5".
                separator = v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
            } else {
                const auto value = text_of(c, "value");
                if (value.empty())
                    continue;
                if (!street.empty()) {
                    street += separator ? *separator : std::string(" ");
                    // A separator serves one joint only; the next part is joined by a space unless
                    // another separator came before it.
                    separator.reset();
                }
                street += value;
            }
        }
        if (!street.empty())
            a.street = std::move(street);
    }
    // Comes last so that a country code replaces a country name from either source: "de" ends as
    // "DE".
    const auto code = text_of(entry, "countryCode");
    if (!code.empty())
        a.country = upper(code);
    return a;
}

// The date may be a plain string, an object with a "utc" string, or an object with numeric year,
// month and day. Strings are taken as written, without a time zone shift. If the "utc" string
// cannot be parsed there is no fallback to the numbers, and a date without a year gives no
// birthday.
std::optional<Birthday> read_birthday(const Json& card) {
    const Json* entry = first_birth_anniversary(card);
    if (entry == nullptr)
        return std::nullopt;
    const Json* date = member(*entry, "date");
    if (date == nullptr)
        return std::nullopt;
    if (date->is_string())
        return parse_calendar_date(date->get_ref<const std::string&>());
    const Json* utc = member(*date, "utc");
    if (utc != nullptr && utc->is_string())
        return parse_calendar_date(utc->get_ref<const std::string&>());
    if (!date->is_object())
        return std::nullopt;
    const auto y = integer(*date, "year");
    const auto m = integer(*date, "month");
    const auto d = integer(*date, "day");
    if (!y || !m || !d)
        return std::nullopt;
    return valid_date(*y, *m, *d);
}

std::string read_note(const Json& card) {
    std::string note;
    for (const auto& [key, value] : ordered_entries(card, "notes")) {
        const auto t = text_of(*value, "note");
        if (t.empty())
            continue;
        // Blank notes are skipped before this point, so the empty line stands only between two
        // texts, never at an end.
        if (!note.empty())
            note += "\n\n";
        note += t;
    }
    return note;
}

Contact contact_from_card(const Json& card) {
    Contact c;
    auto name = read_name_parts(card);
    c.prefix = std::move(name.prefix);
    c.given = std::move(name.given);
    c.family = std::move(name.family);
    c.suffix = std::move(name.suffix);
    // A missing or unknown value leaves the order unset, which lets family_first apply the
    // caller's default.
    if (const Json* order = member(card, NAME_ORDER_PROPERTY); order && order->is_string()) {
        const auto& o = order->get_ref<const std::string&>();
        if (o == "given-family")
            c.name_order = NameOrder::GivenFamily;
        else if (o == "family-given")
            c.name_order = NameOrder::FamilyGiven;
    }
    std::tie(c.company, c.department) = read_organization(card);
    c.job_title = read_job_title(card);
    c.emails = read_emails(card);
    c.phones = read_phones(card);
    for (const auto& [key, value] : ordered_entries(card, "addresses")) {
        auto address = read_address(*value);
        if (!address_is_empty(address))
            c.addresses.push_back(std::move(address));
    }
    c.birthday = read_birthday(card);
    c.note = read_note(card);
    // Sorted keys give the same category list for the same set, whatever the order in the card.
    c.categories = true_keys(member(card, "keywords"));
    c.favorite = flag(card, FAVORITE_PROPERTY);
    return c;
}

// Prefers the full name, whereas read_name_parts prefers the components. Without a full name the
// result is the given part alone.
std::string card_name(const Json& card) {
    if (const Json* name = member(card, "name")) {
        auto full = text_of(*name, "full");
        if (!full.empty())
            return full;
    }
    // With a blank "full", the name parts fall back to it only when no component is usable,
    // which gives the same empty text.
    return read_name_parts(card).given;
}

} // namespace ostrel_jmap_contacts::mapping
