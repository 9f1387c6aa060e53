// Writing contacts, groups and favourite marks into JSContact cards (mapping.hpp).

#include <algorithm>
#include <deque>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_jmap_contacts::mapping {
namespace {

namespace text = ostrel_core::text;
using namespace fields;

// The member as an object, replacing a missing member or any other value by {}.
Json& object_member(Json& parent, const std::string& name) {
    // Objects keep their members in a vector (see append_new_member), so the reference lasts only
    // until parent gains or loses a member. Callers finish with it before they touch the parent
    // again.
    Json& m = parent[name];
    if (!m.is_object())
        m = Json::object();
    return m;
}

void erase(Json& parent, std::string_view name) {
    if (parent.is_object())
        parent.erase(std::string(name));
}

// Undoes the {} that object_member may have created when nothing was put in it. Members of other
// types and filled objects stay.
void erase_if_empty(Json& parent, std::string_view name) {
    const auto it = parent.find(name);
    if (it != parent.end() && it->is_object() && it->empty())
        parent.erase(it);
}

// Only the flags listed in clear are touched. With contexts of work and billing, clearing work and
// private and setting private leaves billing and private. With nothing to set and no other flag
// left, the whole member goes.
void set_flags(Json& object, const std::string& name, std::initializer_list<std::string_view> clear,
               std::optional<std::string_view> set) {
    Json& flags = object_member(object, name);
    for (const auto c : clear)
        flags.erase(std::string(c));
    if (set)
        flags[std::string(*set)] = true;
    erase_if_empty(object, name);
}

// Trimmed text, or an empty string when the parent is no object or the member is missing or not a
// string.
std::string text_of(const Json& parent, std::string_view name) {
    if (!parent.is_object())
        return {};
    const auto it = parent.find(name);
    if (it == parent.end() || !it->is_string())
        return {};
    return std::string(text::trim(it->get_ref<const std::string&>()));
}

// Appends a member known not to be in the object yet; the library's own insertion looks for
// the key first, which makes building a large map quadratic.
void append_new_member(Json& object, std::string key, Json value) {
    // The cast reaches the vector beneath the ordered map and skips its key check. A key that is
    // already there would be stored twice, so callers must be sure it is new.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

// Hands out `fresh_key`s for one map in one write. The smallest free number only grows as keys
// are given out, so the search goes on from where it stopped.
class KeyAllocator {
public:
    // Takes over the keys already in the map; null or any other value that is no object
    // contributes none.
    KeyAllocator(std::string prefix, const Json& map) : prefix_(std::move(prefix)) {
        if (map.is_object())
            for (auto it = map.begin(); it != map.end(); ++it)
                used_.insert(it.key());
    }
    void reserve(const std::string& key) { used_.insert(key); }
    // The insert both tests and claims the key. With e1 and e3 in use, the calls return e2, e4 and
    // e5.
    std::string next() {
        while (true) {
            auto key = prefix_ + std::to_string(next_++);
            if (used_.insert(key).second)
                return key;
        }
    }

private:
    std::string prefix_;
    std::unordered_set<std::string> used_;
    std::uint64_t next_ = 1;
};

std::vector<std::string> entry_keys(const Json& card, std::string_view name) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered_entries(card, name))
        keys.push_back(key);
    return keys;
}

// The key is a copy, so it stays good while the map is edited. The organization, title and note
// writers use it to change the entry that comes first in order.
std::optional<std::string> first_key(const Json& card, std::string_view name) {
    const auto entries = ordered_entries(card, name);
    if (entries.empty())
        return std::nullopt;
    return entries.front().first;
}

// Other sets neither context, so both are removed, while contexts besides these two are kept.
void write_email_kind(Json& entry, EmailKind kind) {
    std::optional<std::string_view> set;
    if (kind == EmailKind::Work)
        set = "work";
    else if (kind == EmailKind::Private)
        set = "private";
    set_flags(entry, "contexts", {"work", "private"}, set);
}

void write_address_kind(Json& entry, AddressKind kind) {
    std::optional<std::string_view> set;
    if (kind == AddressKind::Work)
        set = "work";
    else if (kind == AddressKind::Home)
        set = "private";
    set_flags(entry, "contexts", {"work", "private"}, set);
}

// Mobile and fax are stored as features, work and home as contexts. Both members are rewritten
// whatever the kind, so no trace of the old kind remains: a number with the feature cell that
// becomes Home loses cell and gains the context private. Features outside the cleared list stay.
void write_phone_kind(Json& entry, PhoneKind kind) {
    std::optional<std::string_view> context;
    std::optional<std::string_view> feature;
    switch (kind) {
    case PhoneKind::Mobile:
        feature = "mobile";
        break;
    case PhoneKind::Work:
        context = "work";
        break;
    case PhoneKind::Home:
        context = "private";
        break;
    case PhoneKind::Fax:
        feature = "fax";
        break;
    case PhoneKind::Other:
        break;
    }
    set_flags(entry, "contexts", {"work", "private"}, context);
    set_flags(entry, "features", {"mobile", "cell", "fax"}, feature);
}

// Rows keep their display order only if the entry order (pref, then key) agrees with it;
// otherwise every entry gets its row position from 1 as "pref".
void number_prefs_if_out_of_order(Json& card, const std::string& name,
                                  const std::vector<std::string>& row_keys) {
    // If the order already agrees, existing pref values are left alone. If rows k23 and a1 have no
    // pref, key order puts a1 first, so k23 gets 1 and a1 gets 2.
    if (entry_keys(card, name) == row_keys)
        return;
    std::uint64_t pref = 1;
    // Numbers follow the stored order of the map, so the caller must have built it in row order,
    // as both callers do by appending row by row.
    for (auto& [key, value] : card[name].items())
        if (value.is_object())
            value["pref"] = pref++;
}

// Serves e-mails and phones alike; the kind that does not apply stays Other and is never read by
// write_entries.
struct Row {
    std::string text;
    EmailKind email_kind = EmailKind::Other;
    PhoneKind phone_kind = PhoneKind::Other;
};

// The e-mail or phone map rebuilt from the rows, each row reusing the entry it came from.
void write_entries(Json& card, const std::string& name, const std::vector<Row>& rows, bool phones) {
    const std::string type = phones ? "Phone" : "EmailAddress";
    const std::string value_member = phones ? "number" : "address";
    const std::string prefix = phones ? "p" : "e";

    struct Existing {
        std::string key;
        Json value;
    };
    // Holds copies of the entries, because the member in the card is replaced at the end. The
    // index into this list is what by_text stores.
    std::vector<Existing> existing;
    // Existing entries by their text with ASCII letters lower-cased, in entry order; each
    // entry is taken by one row at most.
    std::unordered_map<std::string, std::deque<std::size_t>> by_text;
    for (const auto& [key, value] : ordered_entries(card, name)) {
        // Entries with equal text queue up under one key, so two rows with the same number take
        // the first and the second entry in turn.
        by_text[text::ascii_lower(text_of(*value, value_member))].push_back(existing.size());
        existing.push_back({key, *value});
    }
    const auto it_current = card.find(name);
    // Keys of entries that no row takes stay reserved as well. If e1 is removed and another
    // address added in the same write, the new one becomes e2 and does not pass for a changed e1.
    KeyAllocator keys(prefix, it_current == card.end() ? Json() : *it_current);
    for (const auto& e : existing)
        keys.reserve(e.key);

    Json rebuilt = Json::object();
    std::vector<std::string> given_out;
    for (const auto& row : rows) {
        std::string key;
        Json value;
        // A text not seen before gets an empty queue here, which leads to the branch for a new
        // entry.
        auto& candidates = by_text[text::ascii_lower(row.text)];
        if (!candidates.empty()) {
            auto& match = existing[candidates.front()];
            candidates.pop_front();
            // Moving out is fine because the index has just left the queue, so no other row can
            // reach this entry.
            key = std::move(match.key);
            value = std::move(match.value);
        } else {
            key = keys.next();
            value = Json::object({{"@type", type}});
        }
        // Copied before key is moved into the map; the order of these keys is compared with the
        // entry order at the end.
        given_out.push_back(key);
        if (!value.is_object())
            value = Json::object({{"@type", type}});
        const auto it = value.find(value_member);
        if (it == value.end() || !it->is_string() || it->get_ref<const std::string&>() != row.text)
            value[value_member] = row.text;
        if (phones) {
            // The flags are rewritten only if the entry reads as another kind, so a phone whose
            // flags already give the right kind keeps them as they are.
            if (phone_kind(value) != row.phone_kind)
                write_phone_kind(value, row.phone_kind);
        } else if (email_kind(value) != row.email_kind) {
            write_email_kind(value, row.email_kind);
        }
        // The keys are distinct, as append_new_member demands: each existing entry is used once
        // and the allocator avoids all of their keys.
        append_new_member(rebuilt, std::move(key), std::move(value));
    }
    if (rows.empty()) {
        erase(card, name);
        return;
    }
    card[name] = std::move(rebuilt);
    // Runs after the new map is in the card, because it reads the entries from there.
    number_prefs_if_out_of_order(card, name, given_out);
}

// A part that is blank after trimming adds no component.
void push_address_component(Json& components, std::string_view kind, std::string_view value) {
    const auto t = text::trim(value);
    if (t.empty())
        return;
    components.push_back(Json::object(
        {{"@type", "AddressComponent"}, {"kind", std::string(kind)}, {"value", std::string(t)}}));
}

// Tests the form only, two ASCII letters, and not whether such a country exists.
bool is_country_code(std::string_view s) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return s.size() == 2 && letter(s[0]) && letter(s[1]);
}

Json write_address(const ContactAddress& row, const Json* base) {
    // With a base, members that are not rewritten below carry over to the result; without one, the
    // address starts from its type alone.
    Json a = base != nullptr && base->is_object() ? *base : Json::object({{"@type", "Address"}});
    Json components = Json::array();
    push_address_component(components, "name", row.street);
    push_address_component(components, "postcode", row.postal_code);
    push_address_component(components, "locality", row.locality);
    push_address_component(components, "region", row.region);
    const auto country = std::string(text::trim(row.country));
    // A two-letter country such as de goes into countryCode as DE and gets no component, while
    // Germany becomes a country component and leaves no countryCode.
    const bool code = is_country_code(country);
    if (!code)
        push_address_component(components, "country", country);
    // These members would go on telling the old address beside the new components, so they are
    // removed first. The countryCode is put back below if the row has one.
    for (const auto* m :
         {"street", "locality", "region", "postcode", "country", "full", "countryCode"})
        a.erase(m);
    a["components"] = std::move(components);
    // The components stand in the fixed order of this function, which says nothing about how to
    // display them.
    a["isOrdered"] = false;
    if (code) {
        auto upper = country;
        for (auto& ch : upper)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        a["countryCode"] = std::move(upper);
    }
    write_address_kind(a, row.kind);
    return a;
}

// Rows are paired with entries by position, not by text: row 0 is written over the first entry in
// order, row 1 over the second, and further rows get new keys.
void write_addresses(Json& card, const std::vector<ContactAddress>& rows) {
    std::vector<std::pair<std::string, Json>> existing;
    // Entries that read as empty take no part in the pairing, and they vanish when the map is
    // rebuilt.
    for (const auto& [key, value] : ordered_entries(card, "addresses"))
        if (!address_is_empty(read_address(*value)))
            existing.emplace_back(key, *value);
    KeyAllocator keys("a", Json());
    for (const auto& [key, value] : existing)
        keys.reserve(key);

    Json rebuilt = Json::object();
    std::vector<std::string> row_keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < existing.size()) {
            auto& [key, value] = existing[i];
            // An unchanged row keeps its entry exactly as it was, including members that
            // read_address does not show. A changed one is rewritten on top of it.
            auto written =
                read_address(value) == rows[i] ? std::move(value) : write_address(rows[i], &value);
            // Has to come before the next line, which moves the key away.
            row_keys.push_back(key);
            append_new_member(rebuilt, std::move(key), std::move(written));
        } else {
            row_keys.push_back(keys.next());
            append_new_member(rebuilt, row_keys.back(), write_address(rows[i], nullptr));
        }
    }
    if (rows.empty()) {
        erase(card, "addresses");
        return;
    }
    card["addresses"] = std::move(rebuilt);
    // A new row's key may sort before the rows it follows ("a1" before "k23"); the same rule
    // as for e-mails keeps the rows in the user's order.
    number_prefs_if_out_of_order(card, "addresses", row_keys);
}

// The comparison ignores order, so the same texts in another order leave the card untouched. An
// empty list removes the member.
void set_true_keys(Json& card, const std::string& name, const std::vector<std::string>& texts) {
    auto sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    const auto it = card.find(name);
    if (sorted == true_keys(it == card.end() ? nullptr : &*it))
        return;
    if (texts.empty()) {
        card.erase(name);
        return;
    }
    Json map = Json::object();
    // Fast appending needs distinct keys. With a repeated text the slower map[t] is used, which
    // folds a, b, a into the two keys a and b.
    const bool unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    for (const auto& t : texts) {
        if (unique)
            append_new_member(map, t, true);
        else
            map[t] = true;
    }
    card[name] = std::move(map);
}

void write_name(Json& card, const Contact& c) {
    // If the card already reads as these four parts, its name is left alone, with any full text or
    // further components it holds.
    if (read_name_parts(card) == NameText{c.prefix, c.given, c.family, c.suffix})
        return;
    Json components = Json::array();
    const std::pair<std::string_view, const std::string*> parts[] = {{"title", &c.prefix},
                                                                     {"given", &c.given},
                                                                     {"surname", &c.family},
                                                                     {"credential", &c.suffix}};
    for (const auto& [kind, part] : parts)
        if (!part->empty())
            components.push_back(Json::object(
                {{"@type", "NameComponent"}, {"kind", std::string(kind)}, {"value", *part}}));
    // When all four parts are empty, the whole name goes, along with any other members in it.
    if (components.empty()) {
        card.erase("name");
        return;
    }
    Json& name = object_member(card, "name");
    if (!name.contains("@type"))
        name["@type"] = "Name";
    // The full text would still show the old name beside the new components.
    name.erase("full");
    name["components"] = std::move(components);
    name["isOrdered"] = false;
}

void write_name_order(Json& card, std::optional<NameOrder> order) {
    // Reads *order, so it may be called only when order has a value.
    const auto wanted = [&]() -> std::string {
        return *order == NameOrder::GivenFamily ? "given-family" : "family-given";
    };
    const auto it = card.find(NAME_ORDER_PROPERTY);
    // Only the two values written here count as known. Any other value stays in the card when no
    // order is given, and is overwritten when one is.
    const bool known =
        it != card.end() && it->is_string() && (*it == "given-family" || *it == "family-given");
    if (known) {
        if (!order)
            card.erase(NAME_ORDER_PROPERTY);
        else if (it->get_ref<const std::string&>() != wanted())
            *it = wanted();
    } else if (order) {
        card[NAME_ORDER_PROPERTY] = wanted();
    }
}

// Edits only the first organization in entry order; the others stay. If company and department are
// both empty, that first entry is erased.
void write_organization(Json& card, const Contact& c) {
    if (read_organization(card) == std::pair(c.company, c.department))
        return;
    const auto noted = first_key(card, "organizations");
    Json& orgs = object_member(card, "organizations");
    if (!c.company.empty() || !c.department.empty()) {
        const auto key = noted ? *noted : fresh_key("o", orgs, {});
        Json& org = orgs[key];
        if (!org.is_object())
            org = Json::object({{"@type", "Organization"}});
        if (!c.company.empty())
            org["name"] = c.company;
        else
            org.erase("name");
        // The department becomes the only unit and replaces the whole former list.
        if (!c.department.empty())
            org["units"] =
                Json::array({Json::object({{"@type", "OrgUnit"}, {"name", c.department}})});
        else
            org.erase("units");
    } else if (noted) {
        orgs.erase(*noted);
    }
    // Needed because object_member adds an empty map even when there is nothing to write.
    erase_if_empty(card, "organizations");
}

// Works like write_organization: the first title is edited with its other members kept, or erased
// if the text is empty.
void write_job_title(Json& card, const Contact& c) {
    if (read_job_title(card) == c.job_title)
        return;
    const auto noted = first_key(card, "titles");
    Json& titles = object_member(card, "titles");
    if (!c.job_title.empty()) {
        const auto key = noted ? *noted : fresh_key("t", titles, {});
        Json& title = titles[key];
        if (!title.is_object())
            title = Json::object({{"@type", "Title"}});
        title["name"] = c.job_title;
    } else if (noted) {
        titles.erase(*noted);
    }
    erase_if_empty(card, "titles");
}

void write_birthday(Json& card, const std::optional<Birthday>& birthday) {
    if (read_birthday(card) == birthday)
        return;
    std::optional<std::string> noted;
    // The map holds other anniversaries as well, so the search is for the first entry of kind
    // birth and not simply the first one.
    for (const auto& [key, value] : ordered_entries(card, "anniversaries"))
        if (text_of(*value, "kind") == "birth") {
            noted = key;
            break;
        }
    Json& anniversaries = object_member(card, "anniversaries");
    if (birthday) {
        const auto key = noted ? *noted : fresh_key("b", anniversaries, {});
        Json& entry = anniversaries[key];
        if (!entry.is_object())
            entry = Json::object({{"@type", "Anniversary"}, {"kind", "birth"}});
        // The date is replaced as a whole, so nothing of its old form is left. 29 February 1980 is
        // written as year 1980, month 2 and day 29.
        entry["date"] = Json::object({{"@type", "PartialDate"},
                                      {"year", static_cast<int>(birthday->year())},
                                      {"month", static_cast<unsigned>(birthday->month())},
                                      {"day", static_cast<unsigned>(birthday->day())}});
    } else if (noted) {
        anniversaries.erase(*noted);
    }
    erase_if_empty(card, "anniversaries");
}

void write_note(Json& card, const std::string& note) {
    if (read_note(card) == note)
        return;
    if (note.empty()) {
        card.erase("notes");
        return;
    }
    // When the text differs, the whole notes map is replaced by a single note, which takes the
    // first existing key or else n1.
    const auto key = first_key(card, "notes").value_or("n1");
    card["notes"] = Json::object({{key, Json::object({{"@type", "Note"}, {"note", note}})}});
}

} // namespace

// Returns the prefix with the smallest number found neither in the map nor in given_out: with o1
// and o3 present it gives o2. It starts from 1 on every call, so KeyAllocator serves the writes
// that need many keys.
std::string fresh_key(std::string_view prefix, const Json& map,
                      const std::vector<std::string>& given_out) {
    for (std::uint64_t n = 1;; ++n) {
        auto key = std::string(prefix) + std::to_string(n);
        if ((!map.is_object() || !map.contains(key)) &&
            std::find(given_out.begin(), given_out.end(), key) == given_out.end())
            return key;
    }
}

void write_contact(Json& card, const Contact& contact) {
    if (!card.is_object())
        card = Json::object();
    // The writers compare the card with this normalized copy. Most of them leave their member
    // alone if it already reads the same, which keeps details the Contact has no field for.
    const Contact c = normalize_contact(contact);
    write_name(card, c);
    write_name_order(card, c.name_order);
    write_organization(card, c);
    write_job_title(card, c);
    std::vector<Row> emails;
    for (const auto& e : c.emails)
        emails.push_back({e.address, e.kind, PhoneKind::Other});
    write_entries(card, "emails", emails, false);
    std::vector<Row> phones;
    for (const auto& p : c.phones)
        phones.push_back({p.number, EmailKind::Other, p.kind});
    write_entries(card, "phones", phones, true);
    write_addresses(card, c.addresses);
    write_birthday(card, c.birthday);
    write_note(card, c.note);
    set_true_keys(card, "keywords", c.categories);
    const auto fav = card.find(FAVORITE_PROPERTY);
    // A stored boolean that agrees is left alone, so an explicit false is kept. A missing or
    // non-boolean value counts as off and is overwritten only when the contact is a favourite.
    if (fav != card.end() && fav->is_boolean()) {
        if (fav->get<bool>() != c.favorite)
            write_favorite(card, c.favorite);
    } else if (c.favorite) {
        write_favorite(card, true);
    }
}

// The card starts without e-mails, phones or addresses, so their keys count from 1, as in e1, p1
// and a1. The caller supplies the uid and the one address book.
Json new_contact_card(const Contact& contact, std::string_view book_id, std::string_view uid) {
    Json card = Json::object({{"@type", "Card"},
                              {"version", "1.0"},
                              {"kind", "individual"},
                              {"uid", std::string(uid)},
                              {"addressBookIds", Json::object({{std::string(book_id), true}})}});
    write_contact(card, contact);
    return card;
}

// A group's name is stored as full text, not as components. Without members the card has no
// members entry at all, since set_true_keys then adds nothing.
Json new_group_card(std::string_view name, const std::vector<std::string>& member_uids,
                    std::string_view book_id, std::string_view uid) {
    Json card = Json::object(
        {{"@type", "Card"},
         {"version", "1.0"},
         {"kind", "group"},
         {"uid", std::string(uid)},
         {"addressBookIds", Json::object({{std::string(book_id), true}})},
         {"name", Json::object({{"@type", "Name"}, {"full", std::string(text::trim(name))}})}});
    set_true_keys(card, "members", member_uids);
    return card;
}

void write_group(Json& card, std::string_view name, const std::vector<std::string>& member_uids) {
    if (!card.is_object())
        card = Json::object();
    const auto trimmed = std::string(text::trim(name));
    // An unchanged name keeps its components; otherwise they are erased below, as they would still
    // spell the old name. This is the reverse of write_name, which drops full and writes
    // components.
    if (trimmed != card_name(card)) {
        Json& n = object_member(card, "name");
        if (!n.contains("@type"))
            n["@type"] = "Name";
        n["full"] = trimmed;
        n.erase("components");
    }
    set_true_keys(card, "members", member_uids);
}

// Off removes the property and does not store false, so a card that was switched off looks like
// one that was never marked.
void write_favorite(Json& card, bool on) {
    if (!card.is_object())
        card = Json::object();
    if (on)
        card[FAVORITE_PROPERTY] = true;
    else
        card.erase(FAVORITE_PROPERTY);
}

} // namespace ostrel_jmap_contacts::mapping
