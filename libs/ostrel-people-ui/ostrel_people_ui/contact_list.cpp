#include "ostrel_people_ui/contact_list.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/card_model.hpp>
#include <unordered_set>

namespace ostrel_people_ui::contact_list {
namespace {

namespace fields = ostrel_jmap_contacts::fields;
namespace text = ostrel_core::text;

bool settings_family_first(const PeopleSettings& settings) {
    return settings.name_order == fields::NameOrder::FamilyGiven;
}

} // namespace

namespace {

// Every book's contacts read once, handed to `each` book by book: all contacts are these.
template <class F> NavSummary read_books(ContactStore& store, F&& each) {
    NavSummary summary;
    std::unordered_set<std::string> favorites;
    for (auto& book : store.address_books()) {
        auto contacts = store.contacts_in_book(book.key);
        for (const auto& contact : contacts)
            if (contact.favorite)
                favorites.insert(contact.key);
        const std::size_t count = contacts.size();
        each(book, std::move(contacts));
        auto& side = book.shared ? summary.shared_books : summary.own_books;
        side.emplace_back(std::move(book), count);
    }
    for (auto& group : store.groups()) {
        const std::size_t count = group.members.size();
        summary.groups.emplace_back(std::move(group), count);
    }
    summary.favorites = favorites.size();
    return summary;
}

// The favourites of the books read so far, each card once.
void add_favorites(std::vector<ContactEntry>& out, std::unordered_set<std::string>& seen,
                   std::vector<ContactEntry>&& contacts) {
    for (auto& contact : contacts)
        if (contact.favorite && seen.insert(contact.key).second)
            out.push_back(std::move(contact));
}

std::vector<ListGroup> narrow_and_sort(ContactStore& store, std::vector<ContactEntry> contacts,
                                       std::string_view query, bool sort_by_family) {
    if (!fields::search_tokens(query).empty()) {
        // The store's search matches the same words over its prepared texts, so a keystroke
        // costs no folding of every contact.
        std::unordered_set<std::string> found;
        for (const auto& c : store.search(query))
            found.insert(c.key);
        std::erase_if(contacts, [&](const ContactEntry& c) { return !found.contains(c.key); });
    }
    return group_and_sort(std::move(contacts), sort_by_family);
}

} // namespace

NavSummary nav_summary(ContactStore& store) {
    return read_books(store, [](const AddressBookInfo&, std::vector<ContactEntry>&&) {});
}

ListAndSummary list_and_summary(ContactStore& store, const std::optional<NavEntry>& entry,
                                std::string_view query, bool sort_by_family) {
    ListAndSummary out;
    std::vector<ContactEntry> shown;
    std::unordered_set<std::string> seen;
    const auto* book = entry ? std::get_if<nav::Book>(&*entry) : nullptr;
    const bool favorites = entry && std::holds_alternative<nav::Favorites>(*entry);
    out.summary =
        read_books(store, [&](const AddressBookInfo& info, std::vector<ContactEntry>&& contacts) {
            if (book && info.key == book->id)
                shown = std::move(contacts);
            else if (favorites)
                add_favorites(shown, seen, std::move(contacts));
        });
    if (!entry)
        return out;
    // An unknown book lists nothing; a group reads its members.
    if (std::holds_alternative<nav::Group>(*entry))
        shown = contacts_for_nav(store, *entry);
    out.groups = narrow_and_sort(store, std::move(shown), query, sort_by_family);
    return out;
}

std::vector<ContactEntry> contacts_for_nav(ContactStore& store, const NavEntry& entry) {
    if (const auto* book = std::get_if<nav::Book>(&entry))
        return store.contacts_in_book(book->id);
    std::vector<ContactEntry> out;
    if (std::holds_alternative<nav::Favorites>(entry)) {
        std::unordered_set<std::string> seen;
        add_favorites(out, seen, store.all_contacts());
        return out;
    }
    const auto group = store.group(std::get<nav::Group>(entry).id);
    if (!group)
        return out;
    for (const std::string& member : group->members)
        if (auto contact = store.contact(member))
            out.push_back(std::move(*contact));
    return out;
}

std::vector<ListGroup> list_contacts(ContactStore& store, const std::optional<NavEntry>& entry,
                                     std::string_view query, bool sort_by_family) {
    if (!entry)
        return {};
    return narrow_and_sort(store, contacts_for_nav(store, *entry), query, sort_by_family);
}

std::string sort_key(const ContactEntry& contact, bool sort_by_family) {
    std::string key = fields::name_sort_key(fields::name_parts(contact), sort_by_family);
    if (!key.empty())
        return key;
    key = fields::fold(text::trim(contact.company));
    if (!key.empty() || contact.emails.empty())
        return key;
    return fields::fold(text::trim(contact.emails.front().address));
}

std::vector<ListGroup> group_and_sort(std::vector<ContactEntry> contacts, bool sort_by_family) {
    struct Keyed {
        std::string key;
        std::optional<std::string> label;
        std::size_t index = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        std::string key = sort_key(contacts[i], sort_by_family);
        auto label = fields::initial_letter(key);
        keyed.push_back({std::move(key), std::move(label), i});
    }
    // The store's order of sort names (a key without a label after all with one, labels by
    // their bytes, then the keys' bytes) over the labels found once, then the ids.
    std::ranges::sort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (a.label.has_value() != b.label.has_value())
            return a.label.has_value();
        if (a.label && *a.label != *b.label)
            return *a.label < *b.label;
        if (a.key != b.key)
            return a.key < b.key;
        return contacts[a.index].key < contacts[b.index].key;
    });
    std::vector<ListGroup> groups;
    for (auto& k : keyed) {
        if (groups.empty() || groups.back().label != k.label)
            groups.push_back({std::move(k.label), {}});
        groups.back().contacts.push_back(std::move(contacts[k.index]));
    }
    return groups;
}

std::string normalize_phone(std::string_view number) {
    const std::string_view trimmed = text::trim(number);
    std::string out;
    out.reserve(trimmed.size());
    bool in_space = false;
    for (std::size_t i = 0; i < trimmed.size();) {
        const std::size_t start = i;
        const char32_t c = text::next_char(trimmed, i);
        if (text::is_white_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space)
            out.push_back(' ');
        in_space = false;
        out.append(trimmed.substr(start, i - start));
    }
    if (out.size() >= 3 && out.starts_with("00") && out[2] >= '1' && out[2] <= '9')
        out.replace(0, 2, "+");
    return out;
}

RowModel row_model(const ContactEntry& contact, const PeopleSettings& settings,
                   bool sort_by_family) {
    RowModel row;
    row.id = contact.key;
    const auto parts = fields::name_parts(contact);
    if (fields::name_is_blank(parts))
        row.name = contact.display_name;
    else
        row.name = fields::ordered_name(
            parts, fields::family_first(contact, settings_family_first(settings)), sort_by_family);
    if (!contact.company.empty() && contact.company != row.name)
        row.detail = contact.company;
    else if (!contact.emails.empty() && contact.emails.front().address != row.name)
        row.detail = contact.emails.front().address;
    else if (!contact.phones.empty())
        row.detail = normalize_phone(contact.phones.front().number);
    row.initials = card::contact_initials(contact, settings);
    row.avatar_key = contact.emails.empty() ? contact.display_name
                                            : fields::address_key(contact.emails.front().address);
    row.favorite = contact.favorite;
    return row;
}

std::string group_label_text(const std::optional<std::string>& label) {
    return label ? *label : ostrel_i18n::tr("people-list-group-other");
}

std::vector<Recipient> recipients(ContactStore& store, const std::optional<std::string>& selected,
                                  const NavEntry& entry) {
    std::vector<Recipient> out;
    if (selected) {
        const auto contact = store.contact(*selected);
        if (contact && !contact->emails.empty())
            out.push_back({contact->display_name, contact->emails.front().address});
        return out;
    }
    if (!std::holds_alternative<nav::Group>(entry))
        return out;
    for (const auto& member : contacts_for_nav(store, entry))
        if (!member.emails.empty())
            out.push_back({member.display_name, member.emails.front().address});
    return out;
}

std::vector<std::string> listed_ids(const std::vector<ListGroup>& groups) {
    std::vector<std::string> ids;
    for (const auto& group : groups)
        for (const auto& contact : group.contacts)
            ids.push_back(contact.key);
    return ids;
}

} // namespace ostrel_people_ui::contact_list
