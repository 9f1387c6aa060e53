#pragma once

// The contact list as the people module computes it from the contact store: the contacts of the
// navigation entry (a book, the favourites or a group), narrowed by the search words, sorted by
// given or family name and grouped under their initial letters with "#" last; what each row
// shows; the counts of the navigation pane; and who a new message goes to. Pure reads of the
// store; only `ListCache` keeps what it worked out for a contact from one rebuild to the next.
//
// A card filed in two books is one contact: the favourites and their count take each id once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_people_ui/postal.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_people_ui::contact_list {

using ostrel_jmap_contacts::fields::ContactEntry;
using ostrel_jmap_contacts::state::AddressBookInfo;
using ostrel_jmap_contacts::state::ContactStore;
using ostrel_jmap_contacts::state::GroupInfo;
using postal::PeopleSettings;

// What the list shows.
namespace nav {
struct Book {
    std::string id;
    friend bool operator==(const Book&, const Book&) = default;
};
struct Favorites {
    friend bool operator==(const Favorites&, const Favorites&) = default;
};
struct Group {
    std::string id;
    friend bool operator==(const Group&, const Group&) = default;
};
} // namespace nav
using NavEntry = std::variant<nav::Book, nav::Favorites, nav::Group>;

// The store's entries as it shares them: a list of thousands is rebuilt per keystroke.
using SharedContact = std::shared_ptr<const ContactEntry>;

struct ListGroup {
    std::optional<std::string> label; // the upper-case initial; none for "#"
    std::vector<SharedContact> contacts;
    // Equal when they list equal contacts, shared or not.
    friend bool operator==(const ListGroup& a, const ListGroup& b);
};

struct RowModel {
    std::string id;
    std::string name;
    std::string detail; // may be empty
    std::string initials;
    std::string avatar_key;
    bool favorite = false;
    friend bool operator==(const RowModel&, const RowModel&) = default;
};

struct NavSummary {
    std::vector<std::pair<AddressBookInfo, std::size_t>> own_books; // with their contact counts
    std::vector<std::pair<AddressBookInfo, std::size_t>> shared_books;
    std::vector<std::pair<GroupInfo, std::size_t>> groups; // with their member id counts
    std::size_t favorites = 0;
    friend bool operator==(const NavSummary&, const NavSummary&) = default;
};

struct Recipient {
    std::string name;    // the stored display name
    std::string address; // the first e-mail address
    friend bool operator==(const Recipient&, const Recipient&) = default;
};

// What one rebuild reads: the navigation counts and the list, from one reading of every book
// (the favourites and a shown book come from that same reading).
struct ListAndSummary {
    NavSummary summary;
    std::vector<ListGroup> groups;
};
ListAndSummary list_and_summary(ContactStore& store, const std::optional<NavEntry>& entry,
                                std::string_view query, bool sort_by_family);

using RowModels = std::unordered_map<std::string, RowModel>;

// The sort places, row models and match texts of the contacts listed so far, kept from one
// rebuild to the next, and the contacts of the entry read last laid out in their kept order, so
// that a keystroke filters those without reading the store or touching an entry. The store hands
// out a new entry for a changed contact, so each entry is keyed and modelled once.
class ListCache {
public:
    ListCache(PeopleSettings settings, bool sort_by_family);

    bool sort_by_family() const { return sort_by_family_; }

    // What the free `group_and_sort` gives for `contacts`.
    std::vector<ListGroup> group_and_sort(std::vector<SharedContact> contacts);

    // The entry's contacts (none: no entry shown), as read with no query; `filter` narrows them.
    void take(std::optional<std::vector<SharedContact>> contacts);
    // Those taken last that match every word of the query, grouped and sorted: what a fresh
    // reading of the same contacts gives; nothing without an entry. The listed contacts share
    // one hold on the taken ones instead of a count each.
    std::vector<ListGroup> filter(std::string_view query);
    // The last `filter` listed a contact of that id.
    bool listed(std::string_view id) const;

    // The row of every contact the last `take` or `group_and_sort` was given, and of others seen
    // before; a new map only after a contact was seen for the first time.
    const std::shared_ptr<const RowModels>& rows() const { return rows_; }

private:
    struct Place {
        SharedContact contact; // holds the entry, so that its address is not reused
        std::string text;      // as the free `group_and_sort` compares it
        std::size_t label_size = 0;
        std::size_t rank = 0; // in `order_`
        std::size_t seen = 0; // when first listed: of two entries of one id, the later is current
        RowModel row;
        // Apart, so that a copy of the cache points into the texts it shares.
        std::shared_ptr<const ostrel_jmap_contacts::fields::MatchText> match;
    };
    // The places of `contacts`, made for those seen first, and whether any was.
    bool place(const std::vector<SharedContact>& contacts, std::vector<Place*>& out);
    void reorder();

    PeopleSettings settings_;
    bool sort_by_family_;
    std::unordered_map<const ContactEntry*, Place> places_;
    std::vector<Place*> order_;
    std::vector<std::size_t> marks_; // per rank: 1 + the index of the listed contact, or 0

    // What `take` was given, and, unless a contact came twice (then each key filters the long
    // way), the same in list order side by side: the entries, their match texts one after
    // another each ended by a line feed, where each ends, their phone digits and their group.
    bool shown_ = false;
    bool twice_ = false;
    std::shared_ptr<const std::vector<SharedContact>> taken_;
    std::vector<const ContactEntry*> entries_;
    std::string texts_;
    std::vector<std::size_t> ends_;
    std::vector<const std::vector<std::string>*> digits_;
    std::vector<std::uint32_t> group_of_;
    std::vector<std::optional<std::string>> labels_;
    std::unordered_map<std::string_view, std::size_t> position_; // key → place in list order
    // What the last `filter` found: per place in list order, or the keys when a contact came
    // twice. Kept so that a keystroke allocates no large block but its answer.
    std::vector<char> hits_;
    std::vector<std::size_t> counts_; // per group
    std::vector<std::string> twice_listed_;

    std::size_t seen_ = 0;
    std::shared_ptr<const RowModels> rows_ = std::make_shared<const RowModels>();
};

// As above, the entry's contacts given to `cache` (whose sort order is taken) and filtered
// there, so that the next keystroke can filter them again without reading the store.
ListAndSummary list_and_summary(ContactStore& store, const std::optional<NavEntry>& entry,
                                std::string_view query, ListCache& cache);

// A book's contacts in the store's order; the favourites of every book, each once; a group's
// members that still resolve, in member order.
std::vector<ContactEntry> contacts_for_nav(ContactStore& store, const NavEntry& entry);

// Sorted by label ("#" last), then key, then id; a new group at each change of label.
std::vector<ListGroup> group_and_sort(std::vector<SharedContact> contacts, bool sort_by_family);

// The folded names in list order (joined by U+0001), else the company, else the first address.
std::string sort_key(const ContactEntry& contact, bool sort_by_family);

// A phone number as shown: white-space runs one space, ends trimmed, "00" before 1–9 made "+".
std::string normalize_phone(std::string_view number);

RowModel row_model(const ContactEntry& contact, const PeopleSettings& settings,
                   bool sort_by_family);

// The label itself, or "#" translated.
std::string group_label_text(const std::optional<std::string>& label);

// The selected contact alone when it has an address; with nothing selected in a group, its
// members that have one, in member order; otherwise none.
std::vector<Recipient> recipients(ContactStore& store, const std::optional<std::string>& selected,
                                  const NavEntry& entry);

// The listed ids in display order, group after group.
std::vector<std::string> listed_ids(const std::vector<ListGroup>& groups);

} // namespace ostrel_people_ui::contact_list
