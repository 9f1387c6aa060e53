#include "ostrel_people_ui/contact_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/card_model.hpp>
#include <span>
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

using Tokens = std::vector<fields::SearchToken>;

// Every book's counts, and the keys of its favourites handed to `each` book by book: the
// favourites of all contacts are these. The store counts without handing out the entries.
template <class F> NavSummary read_books(ContactStore& store, F&& each) {
    NavSummary summary;
    std::unordered_set<std::string> favorites;
    for (auto& book : store.address_books()) {
        auto tally = store.book_tally(book.key);
        for (const auto& key : tally.favorites)
            favorites.insert(key);
        each(tally.favorites);
        auto& side = book.shared ? summary.shared_books : summary.own_books;
        side.emplace_back(std::move(book), tally.contacts);
    }
    for (auto& group : store.groups()) {
        const std::size_t count = group.members.size();
        summary.groups.emplace_back(std::move(group), count);
    }
    summary.favorites = favorites.size();
    return summary;
}

// The favourites of the books read so far that match the words, each card once. Favourites are
// few, so they are matched here rather than searched for in every book.
void add_favorites(std::vector<SharedContact>& out, std::unordered_set<std::string>& seen,
                   const std::vector<SharedContact>& contacts, const Tokens& words) {
    for (const auto& contact : contacts)
        if (contact->favorite && seen.insert(contact->key).second &&
            fields::entry_matches(words, *contact))
            out.push_back(contact);
}

// The contacts of the entry that match the words: a book's through the store's search, the
// favourites and a group's members (few) matched here.
std::vector<SharedContact> shared_for_nav(ContactStore& store, const NavEntry& entry,
                                          std::string_view query, const Tokens& words) {
    if (const auto* book = std::get_if<nav::Book>(&entry))
        return store.shared_contacts_in_book(book->id, words.empty() ? "" : query);
    std::vector<SharedContact> out;
    if (std::holds_alternative<nav::Favorites>(entry)) {
        std::unordered_set<std::string> seen;
        for (const auto& book : store.address_books())
            add_favorites(out, seen, store.shared_contacts_in_book(book.key, ""), words);
        return out;
    }
    const auto group = store.group(std::get<nav::Group>(entry).id);
    if (!group)
        return out;
    for (const std::string& member : group->members)
        if (auto contact = store.shared_contact(member);
            contact && fields::entry_matches(words, *contact))
            out.push_back(std::move(contact));
    return out;
}

} // namespace

bool operator==(const ListGroup& a, const ListGroup& b) {
    return a.label == b.label &&
           std::ranges::equal(a.contacts, b.contacts, [](const auto& x, const auto& y) {
               return x == y || (x && y && *x == *y);
           });
}

namespace {

// The navigation counts and the entry's matching contacts, unsorted.
std::pair<NavSummary, std::optional<std::vector<SharedContact>>>
read_list(ContactStore& store, const std::optional<NavEntry>& entry, std::string_view query) {
    const Tokens words = fields::search_tokens(query);
    std::vector<SharedContact> shown;
    std::unordered_set<std::string> seen;
    const bool favorites = entry && std::holds_alternative<nav::Favorites>(*entry);
    // The favourites come from the counts' reading, book by book, each card once.
    NavSummary summary = read_books(store, [&](const std::vector<std::string>& keys) {
        if (!favorites)
            return;
        for (const auto& key : keys)
            if (seen.insert(key).second)
                if (auto contact = store.shared_contact(key);
                    contact && contact->favorite && fields::entry_matches(words, *contact))
                    shown.push_back(std::move(contact));
    });
    if (!entry)
        return {std::move(summary), std::nullopt};
    if (!favorites)
        shown = shared_for_nav(store, *entry, query, words);
    return {std::move(summary), std::move(shown)};
}

// Each contact's place as one text: 0 and its label, or 1 for none, then a NUL and the key, so
// that comparing bytes orders by label ("#" last), then by key. Appended to `block`; the size of
// the label.
std::size_t append_place(std::string& block, const ContactEntry& contact, bool sort_by_family) {
    const std::string key = sort_key(contact, sort_by_family);
    const auto label = fields::initial_letter(key);
    block.push_back(label ? '\0' : '\1');
    if (label)
        block += *label;
    block.push_back('\0');
    block += key;
    return label ? label->size() : 0;
}

} // namespace

ListAndSummary list_and_summary(ContactStore& store, const std::optional<NavEntry>& entry,
                                std::string_view query, bool sort_by_family) {
    auto [summary, shown] = read_list(store, entry, query);
    ListAndSummary out{std::move(summary), {}};
    if (shown)
        out.groups = group_and_sort(std::move(*shown), sort_by_family);
    return out;
}

ListAndSummary list_and_summary(ContactStore& store, const std::optional<NavEntry>& entry,
                                std::string_view query, ListCache& cache) {
    auto [summary, shown] = read_list(store, entry, "");
    cache.take(std::move(shown));
    return {std::move(summary), cache.filter(query)};
}

ListCache::ListCache(PeopleSettings settings, bool sort_by_family)
    : settings_(std::move(settings)), sort_by_family_(sort_by_family) {}

bool ListCache::place(const std::vector<SharedContact>& contacts, std::vector<Place*>& out) {
    bool added = false;
    out.reserve(contacts.size());
    for (const auto& contact : contacts) {
        auto [it, fresh] = places_.try_emplace(contact.get());
        Place& place = it->second;
        if (fresh) {
            place.contact = contact;
            place.label_size = append_place(place.text, *contact, sort_by_family_);
            place.row = row_model(*contact, settings_, sort_by_family_);
            place.match = std::make_shared<const fields::MatchText>(fields::match_text(*contact));
            place.seen = ++seen_;
            added = true;
        }
        out.push_back(&place);
    }
    return added;
}

std::vector<ListGroup> ListCache::group_and_sort(std::vector<SharedContact> contacts) {
    std::vector<Place*> listed;
    if (place(contacts, listed))
        reorder();
    marks_.assign(order_.size(), 0);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::size_t& mark = marks_[listed[i]->rank];
        // A contact listed twice is sorted the long way, which keeps both.
        if (mark != 0)
            return contact_list::group_and_sort(std::move(contacts), sort_by_family_);
        mark = i + 1;
    }
    std::vector<ListGroup> groups;
    std::optional<std::string_view> last; // the flag and label of the last group
    for (std::size_t r = 0; r < order_.size(); ++r) {
        if (marks_[r] == 0)
            continue;
        const Place& place = *order_[r];
        const auto marked = std::string_view(place.text).substr(0, 1 + place.label_size);
        if (!last || *last != marked) {
            groups.emplace_back();
            if (marked[0] == '\0')
                groups.back().label = std::string(marked.substr(1));
            last = marked;
        }
        groups.back().contacts.push_back(std::move(contacts[marks_[r] - 1]));
    }
    return groups;
}

void ListCache::take(std::optional<std::vector<SharedContact>> contacts) {
    shown_ = contacts.has_value();
    auto taken = std::make_shared<const std::vector<SharedContact>>(
        contacts ? std::move(*contacts) : std::vector<SharedContact>{});
    entries_.clear();
    texts_.clear();
    ends_.clear();
    digits_.clear();
    group_of_.clear();
    labels_.clear();
    position_.clear();
    std::vector<Place*> listed;
    if (place(*taken, listed))
        reorder();
    taken_ = std::move(taken);
    marks_.assign(order_.size(), 0);
    twice_ = false;
    for (std::size_t i = 0; i < listed.size() && !twice_; ++i) {
        std::size_t& mark = marks_[listed[i]->rank];
        twice_ = mark != 0;
        mark = i + 1;
    }
    if (twice_)
        return;
    std::size_t size = 0;
    for (const Place* p : listed)
        size += p->match->folded.size() + 1;
    texts_.reserve(size);
    entries_.reserve(listed.size());
    ends_.reserve(listed.size());
    digits_.reserve(listed.size());
    group_of_.reserve(listed.size());
    position_.reserve(listed.size());
    std::optional<std::string_view> last; // the flag and label of the last group
    for (std::size_t r = 0; r < order_.size(); ++r) {
        if (marks_[r] == 0)
            continue;
        const Place& place = *order_[r];
        const auto marked = std::string_view(place.text).substr(0, 1 + place.label_size);
        if (!last || *last != marked) {
            labels_.push_back(marked[0] == '\0' ? std::optional(std::string(marked.substr(1)))
                                                : std::nullopt);
            last = marked;
        }
        position_.try_emplace(place.contact->key, entries_.size());
        entries_.push_back(place.contact.get());
        texts_ += place.match->folded;
        // No word holds a line feed, so no match runs into the next text.
        texts_.push_back('\n');
        ends_.push_back(texts_.size());
        digits_.push_back(&place.match->phone_digits);
        group_of_.push_back(static_cast<std::uint32_t>(labels_.size() - 1));
    }
}

std::vector<ListGroup> ListCache::filter(std::string_view query) {
    const Tokens words = fields::search_tokens(query);
    twice_listed_.clear();
    hits_.clear();
    if (!shown_ || !taken_)
        return {};
    if (twice_) {
        std::vector<SharedContact> found;
        for (const auto& contact : *taken_) {
            const auto& match = *places_.at(contact.get()).match;
            if (fields::text_matches(words, match.folded, match.phone_digits))
                found.push_back(contact);
        }
        auto groups = group_and_sort(std::move(found));
        twice_listed_ = listed_ids(groups);
        std::ranges::sort(twice_listed_);
        return groups;
    }
    const std::size_t n = entries_.size();
    const auto text = [&](std::size_t i) {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(texts_).substr(from, ends_[i] - 1 - from);
    };
    hits_.assign(n, words.empty() ? 1 : 0);
    if (!words.empty() && words.front().phone) {
        // Its digits may lie in a phone number's punctuation, which the text keeps.
        for (std::size_t i = 0; i < n; ++i)
            hits_[i] = fields::text_matches(words, text(i), *digits_[i]) ? 1 : 0;
    } else if (!words.empty()) {
        // The first word is looked for once through all texts; only the contacts it occurs in
        // are tested further.
        const auto& first = words.front().folded;
        const auto rest = std::span(words).subspan(1);
        const char* const block = texts_.data();
        std::size_t from = 0;
        std::size_t i = 0;
        while (from < texts_.size()) {
            const void* at =
                ::memmem(block + from, texts_.size() - from, first.data(), first.size());
            if (at == nullptr)
                break;
            const auto offset = static_cast<std::size_t>(static_cast<const char*>(at) - block);
            while (offset >= ends_[i])
                ++i;
            hits_[i] = fields::text_matches(rest, text(i), *digits_[i]) ? 1 : 0;
            from = ends_[i];
        }
    }
    // Counted first, so that each group is allocated once at its size.
    counts_.assign(labels_.size(), 0);
    for (std::size_t i = 0; i < n; ++i)
        counts_[group_of_[i]] += hits_[i];
    std::vector<ListGroup> groups;
    groups.reserve(labels_.size() - static_cast<std::size_t>(std::ranges::count(counts_, 0)));
    std::size_t group = static_cast<std::size_t>(-1);
    for (std::size_t i = 0; i < n; ++i) {
        if (hits_[i] == 0)
            continue;
        if (group_of_[i] != group) {
            group = group_of_[i];
            groups.emplace_back();
            groups.back().label = labels_[group];
            groups.back().contacts.reserve(counts_[group]);
        }
        groups.back().contacts.emplace_back(taken_, entries_[i]);
    }
    return groups;
}

bool ListCache::listed(std::string_view id) const {
    if (twice_)
        return std::ranges::binary_search(twice_listed_, id, std::less<>{});
    const auto it = position_.find(id);
    return it != position_.end() && it->second < hits_.size() && hits_[it->second] != 0;
}

void ListCache::reorder() {
    // Entries the store no longer holds are let go.
    std::erase_if(places_, [](const auto& p) { return p.second.contact.use_count() == 1; });
    order_.clear();
    order_.reserve(places_.size());
    for (auto& [entry, place] : places_)
        order_.push_back(&place);
    // Ids are unique within one reading; an entry left from before a change is never listed
    // beside its successor, so their order among themselves does not matter.
    std::ranges::sort(order_, [](const Place* a, const Place* b) {
        if (a->text != b->text)
            return a->text < b->text;
        if (a->contact->key != b->contact->key)
            return a->contact->key < b->contact->key;
        return a->contact.get() < b->contact.get();
    });
    for (std::size_t r = 0; r < order_.size(); ++r)
        order_[r]->rank = r;
    // The row of an id is that of its latest entry.
    std::vector<const Place*> by_age(order_.begin(), order_.end());
    std::ranges::sort(by_age, {}, &Place::seen);
    auto rows = std::make_shared<RowModels>();
    rows->reserve(by_age.size());
    for (const Place* place : by_age)
        rows->insert_or_assign(place->contact->key, place->row);
    rows_ = std::move(rows);
}

std::vector<ContactEntry> contacts_for_nav(ContactStore& store, const NavEntry& entry) {
    std::vector<ContactEntry> out;
    for (const auto& contact : shared_for_nav(store, entry, "", {}))
        out.push_back(*contact);
    return out;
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

std::vector<ListGroup> group_and_sort(std::vector<SharedContact> contacts, bool sort_by_family) {
    // Each contact's place as one text in one block: 0 and its label, or 1 for none, then a NUL
    // and the key, so that comparing bytes orders by label ("#" last), then by key. Its first
    // sixteen bytes as two numbers decide most comparisons without reading the block.
    struct Keyed {
        std::uint64_t head = 0;
        std::uint64_t head2 = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
        std::size_t label_size = 0;
        std::size_t index = 0;
    };
    std::string block;
    std::vector<Keyed> keyed;
    keyed.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const std::string key = sort_key(*contacts[i], sort_by_family);
        const auto label = fields::initial_letter(key);
        Keyed k;
        k.offset = block.size();
        k.index = i;
        block.push_back(label ? '\0' : '\1');
        if (label) {
            block += *label;
            k.label_size = label->size();
        }
        block.push_back('\0');
        block += key;
        k.size = block.size() - k.offset;
        keyed.push_back(k);
    }
    const auto text = [&](const Keyed& k) {
        return std::string_view(block).substr(k.offset, k.size);
    };
    // Bytes past the end count as 0, which orders a text before a longer one it begins.
    const auto number = [](std::string_view t, std::size_t from) {
        std::uint64_t n = 0;
        for (std::size_t b = from; b < from + 8; ++b)
            n = (n << 8) | (b < t.size() ? static_cast<unsigned char>(t[b]) : 0u);
        return n;
    };
    for (auto& k : keyed) {
        k.head = number(text(k), 0);
        k.head2 = number(text(k), 8);
    }
    // Ids are unique, so no two contacts compare equal.
    std::ranges::sort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.head2 != b.head2)
            return a.head2 < b.head2;
        if (const auto ta = text(a), tb = text(b); ta != tb)
            return ta < tb;
        return contacts[a.index]->key < contacts[b.index]->key;
    });
    std::vector<ListGroup> groups;
    std::optional<std::string_view> last; // the flag and label of the last group
    for (const auto& k : keyed) {
        const auto marked = text(k).substr(0, 1 + k.label_size);
        if (!last || *last != marked) {
            groups.emplace_back();
            if (marked[0] == '\0')
                groups.back().label = std::string(marked.substr(1));
            last = marked;
        }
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
    if (out.size() >= 3 && out.starts_with("00") && out[2] >= '1' && out[2] <= '9') {
        // The first zero goes and the second becomes the plus (g++ 12 misreads a replace here).
        out.erase(0, 1);
        out.front() = '+';
    }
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
            ids.push_back(contact->key);
    return ids;
}

} // namespace ostrel_people_ui::contact_list
