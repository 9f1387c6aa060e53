/*
 * Holds the contacts of several accounts as JSON cards and address books, answers lookups and
 * searches from them, and takes in the server's lists. A key is split into account and id, led
 * through the aliases and turned into a position. Searches, tallies and suggestions go by a
 * prepared index, which recognises an unchanged card by the address of its entry cell. Cells and
 * index are caches that const reads may fill. An edit through the handle changes the state, wakes
 * the writer and refreshes the index in one hold of the state, then asks for a sync.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <ostrel_core/check.hpp>
#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/client/json_equal.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>
#include <ostrel_jmap_contacts/slices.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <sys/random.h>

namespace ostrel_jmap_contacts::state {
namespace {

using mapping::member;

// A missing member and one of another type both give nullopt. The view points into the string
// inside `parent`, so it must not be used once that JSON is changed, moved or gone.
std::optional<std::string_view> string_member(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    if (v == nullptr || !v->is_string())
        return std::nullopt;
    return std::string_view(v->get_ref<const std::string&>());
}

// A card without a `kind`, or with one that is no string, compares unequal and so counts as a
// contact.
bool is_group(const Json& card) {
    return string_member(card, "kind") == "group";
}

// Fills the eight bytes in a loop, since getrandom may deliver fewer than asked for: after 3 bytes
// the next call asks for the other 5 behind them. A call interrupted by a signal is repeated,
// other errors go to `check::fail`.
std::uint64_t random_word() {
    std::uint64_t word = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&word);
    std::size_t got = 0;
    while (got < sizeof word) {
        const auto n = ::getrandom(bytes + got, sizeof word - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            ostrel_core::check::fail("getrandom failed");
    }
    return word;
}

} // namespace

bool json_equal(const Json& a, const Json& b) {
    return ostrel_jmap::client::json_equal::equal(
        a, b, ostrel_jmap::client::json_equal::Numbers::SameKind);
}

// Account "a1" and id "c7" give "a1/c7". The id may hold a slash but the account must not, because
// `split_key` cuts at the first one.
std::string object_key(std::string_view account, std::string_view id) {
    // Made for every card at load: joined by hand, without a format string to interpret.
    std::string key;
    key.reserve(account.size() + 1 + id.size());
    key.append(account).push_back('/');
    key.append(id);
    return key;
}

// "a1/b/c" gives "a1" and "b/c", and "a1/" gives an empty id; without a slash there is no result.
// Both halves are views into `key` and live no longer than its text.
std::optional<std::pair<std::string_view, std::string_view>> split_key(std::string_view key) {
    const auto slash = key.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::pair(key.substr(0, slash), key.substr(slash + 1));
}

bool is_local_id(std::string_view id) {
    return id.starts_with("local-");
}

// Lays 120 of the 128 bits out as a version 4 UUID; the digits 4 and a are the fixed version and
// variant. With both words 0x0123456789ABCDEF the result ends in
// 01234567-89ab-4def-a012-456789abcdef: bits 12 to 15 of `a` and 48 to 51 of `b` are dropped. The
// same words give the same uid, the randomness comes from `new_card_uid`.
std::string card_uid_from(std::uint64_t a, std::uint64_t b) {
    return fmt::format("urn:uuid:{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", a >> 32,
                       (a >> 16) & 0xFFFF, a & 0xFFF, b >> 52, b & 0xFFFFFFFFFFFFULL);
}

std::string new_card_uid() {
    const auto a = random_word();
    return card_uid_from(a, random_word());
}

// ---- records --------------------------------------------------------------------------------

bool is_trusted_senders_object(const Json& object) {
    // A missing id goes in as empty text, while role and name are handed on as possibly absent.
    // `from_json` and `apply_address_books` both ask here, so that a book is either listed or
    // remembered as trusted, not both.
    const auto id = string_member(object, "id");
    return ostrel_core::collections::is_trusted_senders_book(id.value_or(std::string_view()),
                                                             string_member(object, "role"),
                                                             string_member(object, "name"));
}

// Gives nothing for a trusted senders book and for an object without a string id, since keys and
// lookups are made from the id. Other missing or ill-typed members fall back to a default instead
// of dropping the book.
std::optional<AddressBook> AddressBook::from_json(std::string_view account, bool default_editable,
                                                  const Json& object) {
    if (is_trusted_senders_object(object))
        return std::nullopt;
    const auto id = string_member(object, "id");
    if (!id)
        return std::nullopt;
    AddressBook book;
    book.account = std::string(account);
    book.id = std::string(*id);
    book.name = std::string(string_member(object, "name").value_or(""));
    // A boolean `mayWrite` decides, false included. When `myRights` or `mayWrite` is missing, or
    // the value is no boolean, the caller's default stands.
    const Json* may_write = nullptr;
    if (const Json* rights = member(object, "myRights"))
        may_write = member(*rights, "mayWrite");
    book.editable =
        may_write != nullptr && may_write->is_boolean() ? may_write->get<bool>() : default_editable;
    const Json* is_default = member(object, "isDefault");
    book.is_default = is_default != nullptr && is_default->is_boolean() && is_default->get<bool>();
    // A missing, ill-typed or empty `shareWith` becomes the same null value. Without this, a
    // server that sends {} once and leaves the member out the next time would make the book look
    // changed.
    const Json* share_with = member(object, "shareWith");
    book.share_with = share_with != nullptr && share_with->is_object() && !share_with->empty()
                          ? *share_with
                          : Json();
    return book;
}

// `apply_address_books` compares with this to tell whether anything changed, so a field added to
// the record must be added here too, or a change in it alone would be dropped.
bool operator==(const AddressBook& a, const AddressBook& b) {
    return a.account == b.account && a.id == b.id && a.name == b.name && a.editable == b.editable &&
           a.is_default == b.is_default && json_equal(a.share_with, b.share_with);
}

// The entry cell is left out: it is derived from the card when first needed, and two equal cards
// may differ in whether it is built.
bool operator==(const CardEntry& a, const CardEntry& b) {
    return a.account == b.account && a.id == b.id && a.raw == b.raw;
}

// For account "a1" and {"b2": true, "b1": true, "b0": false} the key is "a1/b1". A card in no book
// gets "a1/", with an empty id.
std::string card_book_key(const CardEntry& card) {
    // The smallest id mapped to true, without listing and sorting them all.
    const Json* ids = member(card.raw, "addressBookIds");
    std::optional<std::string_view> first;
    if (ids != nullptr && ids->is_object())
        for (auto it = ids->begin(); it != ids->end(); ++it)
            if (it->is_boolean() && it->get<bool>() && (!first || it.key() < *first))
                first = it.key();
    return object_key(card.account, first.value_or(std::string_view()));
}

// The account is compared first because an id counts only within its account. A book id that is
// present but not mapped to true does not put the card in the book.
bool card_in_book(const CardEntry& card, const AddressBook& book) {
    if (card.account != book.account)
        return false;
    const Json* ids = member(card.raw, "addressBookIds");
    const Json* in = ids == nullptr ? nullptr : member(*ids, book.id);
    return in != nullptr && in->is_boolean() && in->get<bool>();
}

// The lambda's return type is spelled out as a reference; with a deduced type it would return a
// copy, and the reference handed out here would point to a dead string.
const std::string& PendingOp::account() const {
    return std::visit([](const auto& o) -> const std::string& { return o.account; }, op);
}

// An operation that has a `local_id` is known by it, any other by its `id`. The choice is made at
// compile time for each alternative, so a new kind of operation needs one of the two members.
const std::string& PendingOp::object_id() const {
    return std::visit(
        [](const auto& o) -> const std::string& {
            if constexpr (requires { o.local_id; })
                return o.local_id;
            else
                return o.id;
        },
        op);
}

// The kind is checked as well as account and id, as a card and a book of one account could carry
// the same id text.
bool PendingOp::concerns_card(std::string_view account_id, std::string_view id) const {
    return is_card_op() && account() == account_id && object_id() == id;
}

bool PendingOp::concerns_book(std::string_view account_id, std::string_view id) const {
    return is_book_op() && account() == account_id && object_id() == id;
}

// Write is looked at first, so a principal with both rights gives one share that may write. One
// with neither gives nothing, and `shares` then leaves it out of its list.
std::optional<Share> share_from_rights(std::string_view principal, const Json& rights) {
    const auto right = [&](std::string_view name) {
        const Json* v = member(rights, name);
        return v != nullptr && v->is_boolean() && v->get<bool>();
    };
    if (right("mayWrite"))
        return Share{std::string(principal), true};
    if (right("mayRead"))
        return Share{std::string(principal), false};
    return std::nullopt;
}

// The keys stand in the order of the alternatives of `value`, whose index picks one. Adding or
// moving an alternative means changing this list in the same way.
std::string_view ContactStoreError::text_key() const {
    static constexpr std::string_view keys[] = {
        "people-error-unknown-contact",   "people-error-unknown-address-book",
        "people-error-read-only",         "people-error-invalid",
        "people-group-name-missing",      "people-error-unknown-group",
        "people-error-address-book-name", "people-error-not-owner",
        "people-error-last-address-book", "people-error-unknown-share-target"};
    return keys[value.index()];
}

// ---- the provided store operations ----------------------------------------------------------

std::vector<fields::ContactEntry> ContactStore::all_contacts() {
    // The books' lists are put one behind the other, so a contact that two books list comes twice.
    // The entries are moved, as each book's list is a local copy.
    std::vector<fields::ContactEntry> all;
    for (const auto& book : address_books()) {
        auto entries = contacts_in_book(book.key);
        all.insert(all.end(), std::make_move_iterator(entries.begin()),
                   std::make_move_iterator(entries.end()));
    }
    return all;
}

namespace {

// One block holds the entries, and each pointer shares it.
std::vector<std::shared_ptr<const fields::ContactEntry>>
shared_block(std::vector<fields::ContactEntry> entries) {
    // One allocation serves the whole result. Each pointer refers to its own entry but counts for
    // the block, so a single pointer kept by a caller keeps all entries of that result alive. The
    // block is const and no longer grows, so the entries' addresses stay put.
    const auto block =
        std::make_shared<const std::vector<fields::ContactEntry>>(std::move(entries));
    std::vector<std::shared_ptr<const fields::ContactEntry>> list;
    list.reserve(block->size());
    for (const auto& entry : *block)
        list.emplace_back(block, &entry);
    return list;
}

} // namespace

std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactStore::search(std::string_view query) {
    // A query without words finds nothing here, instead of listing everybody.
    const auto tokens = fields::search_tokens(query);
    std::vector<fields::ContactEntry> found;
    if (tokens.empty())
        return {};
    for (auto& entry : all_contacts())
        if (fields::entry_matches(tokens, entry))
            found.push_back(std::move(entry));
    return shared_block(std::move(found));
}

// The entry is wrapped anew at each call, so two calls for one key give different pointers.
// Compare the entries, not the pointers.
std::shared_ptr<const fields::ContactEntry> ContactStore::shared_contact(std::string_view key) {
    auto entry = contact(key);
    if (!entry)
        return nullptr;
    return std::make_shared<const fields::ContactEntry>(std::move(*entry));
}

// There is no early return for a query without words as in `search`: the empty token list goes to
// `entry_matches`, which decides.
std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactStore::shared_contacts_in_book(std::string_view book_key, std::string_view query) {
    const auto tokens = fields::search_tokens(query);
    auto entries = contacts_in_book(book_key);
    std::erase_if(entries,
                  [&](const fields::ContactEntry& e) { return !fields::entry_matches(tokens, e); });
    return shared_block(std::move(entries));
}

// Count and favourites come from one reading of the book and so fit together; the favourites keep
// the order of its contacts.
BookTally ContactStore::book_tally(std::string_view book_key) {
    BookTally tally;
    const auto entries = contacts_in_book(book_key);
    tally.contacts = entries.size();
    for (const auto& entry : entries)
        if (entry.favorite)
            tally.favorites.push_back(entry.key);
    return tally;
}

// The value to set is the opposite of what `contact` reports. An unknown key ends in an error
// before anything is set, and the new value is returned only once `set_favorite` has succeeded.
StoreResult<bool> ContactStore::toggle_favorite(std::string_view key) {
    const auto entry = contact(key);
    if (!entry)
        return std::unexpected(
            ContactStoreError{ContactStoreError::UnknownContact{std::string(key)}});
    const bool value = !entry->favorite;
    if (auto done = set_favorite(key, value); !done)
        return std::unexpected(std::move(done.error()));
    return value;
}

// ---- the state: lookups and reads -----------------------------------------------------------

ContactsState::ContactsState(std::vector<ContactsAccount> list, bool family_first_default)
    : accounts(std::move(list)), family_first(family_first_default) {}

// The pointer leads into `accounts` and holds until that list changes. Null means that the account
// is not listed, which callers have to expect, since books can belong to such an account.
const ContactsAccount* ContactsState::account(std::string_view id) const {
    for (const auto& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

namespace {

// The account and id a key names, through an alias of an old local key.
std::optional<std::pair<std::string_view, std::string_view>>
resolve(const std::unordered_map<std::string, std::string>& aliases, std::string_view key) {
    // An alias replaces the id and leaves the account: with "a1/local-5" mapped to "c9" the result
    // is "a1" and "c9". The views point into `key` or into the alias map, so both must outlive
    // them.
    auto parts = split_key(key);
    if (!parts)
        return std::nullopt;
    // Looking up an alias needs the key as a string of its own; that allocation is spared while
    // there are no aliases.
    if (!aliases.empty()) {
        const auto it = aliases.find(std::string(key));
        if (it != aliases.end())
            parts->second = it->second;
    }
    return parts;
}

} // namespace

// The position holds until `books` is changed. An old local key still finds its book, through its
// alias.
std::optional<std::size_t> ContactsState::book_index(std::string_view key) const {
    const auto parts = resolve(aliases, key);
    if (!parts)
        return std::nullopt;
    for (std::size_t i = 0; i < books.size(); ++i)
        if (books[i].account == parts->first && books[i].id == parts->second)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> ContactsState::card_index(std::string_view key) const {
    const auto parts = resolve(aliases, key);
    if (!parts)
        return std::nullopt;
    // The map of positions is a cache that may lag behind the cards, so a position found in it
    // counts only if the card there still has this account and id. Code that moves or removes
    // cards therefore need not clear it. A key that no card has costs a pass over all cards.
    const std::pair<std::string, std::string> wanted(parts->first, parts->second);
    const auto at = [&](std::size_t i) {
        return i < cards.size() && cards[i].account == parts->first && cards[i].id == parts->second;
    };
    auto& index = positions.by_key;
    if (const auto it = index.find(wanted); it != index.end() && at(it->second))
        return it->second;
    // Missing or moved: index every card again (the first of a key wins, as in a scan).
    index.clear();
    index.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        index.try_emplace(std::pair(cards[i].account, cards[i].id), i);
    if (const auto it = index.find(wanted); it != index.end() && at(it->second))
        return it->second;
    return std::nullopt;
}

// Gives the first card of the account with that uid, a group as well as a contact. It reads the
// JSON card after card; a card without a uid does not match, not even an empty `uid`.
std::optional<std::string> ContactsState::card_key_by_uid(std::string_view account_id,
                                                          std::string_view uid) const {
    for (const auto& card : cards)
        if (card.account == account_id && string_member(card.raw, "uid") == uid)
            return card.key();
    return std::nullopt;
}

namespace {

// Depends on nothing but the card and the name order. Local favourites are left out on purpose and
// laid over what is handed out, so that a change to them needs no new entries.
std::shared_ptr<const fields::ContactEntry> build_entry(const CardEntry& card, bool family_first) {
    return std::make_shared<const fields::ContactEntry>(fields::ContactEntry::build(
        mapping::contact_from_card(card.raw), card.key(), card_book_key(card), family_first));
}

// Builds the entry at first use and stores it in the card. `prepared` takes an unchanged cell
// address to mean an unchanged card, so whoever changes a card's JSON must give it an empty or a
// new cell. The reference points into the card.
const std::shared_ptr<const fields::ContactEntry>& entry_cell(const CardEntry& card,
                                                              bool family_first) {
    if (!card.entry)
        card.entry = build_entry(card, family_first);
    return card.entry;
}

// A copy handed out shows a local favourite as a favourite.
void show_local_favorite(const ContactsState& s, fields::ContactEntry& copy) {
    // The mark is turned on here but not off: a favourite of the card itself stays one whatever
    // the local set holds.
    if (!s.local_favorites.empty() && !copy.favorite && s.local_favorites.contains(copy.key))
        copy.favorite = true;
}

fields::ContactEntry shown_entry(const ContactsState& s, const fields::ContactEntry& entry) {
    fields::ContactEntry copy = entry;
    show_local_favorite(s, copy);
    return copy;
}

// The cell itself, or a copy when a local favourite shows differently.
std::shared_ptr<const fields::ContactEntry>
shown_cell(const ContactsState& s, const std::shared_ptr<const fields::ContactEntry>& cell) {
    // Without local favourites the cell is not read: a long list hands out many.
    if (!s.local_favorites.empty() && !cell->favorite && s.local_favorites.contains(cell->key))
        return std::make_shared<const fields::ContactEntry>(shown_entry(s, *cell));
    return cell;
}

// Gathers what searching, ranking and group lookup need from one card. It reads nothing but its
// arguments, which lets `prepared` call it from several threads. A group gets no match text and no
// address keys; a contact gets no name and no members.
std::shared_ptr<const PreparedCard>
prepare_card(const CardEntry& card, std::shared_ptr<const fields::ContactEntry> entry) {
    auto p = std::make_shared<PreparedCard>();
    p->group = is_group(card.raw);
    if (!p->group) {
        p->match = fields::match_text(*entry);
        p->order_key = ranking::order_key(entry->sort_name);
        p->order_head = ranking::order_head(p->order_key);
        // One key for each email, in the same order and with none left out: the position of a key
        // is later used to pick the address from `entry->emails`. The hash is kept beside it so
        // that a search need not compute it.
        p->address_keys.reserve(entry->emails.size());
        for (const auto& email : entry->emails) {
            auto key = fields::address_key(email.address);
            const auto hash = ranking::key_hash(key);
            p->address_keys.emplace_back(std::move(key), hash);
        }
    }
    // Moved at this point because the lines above still read through `entry`.
    p->entry = std::move(entry);
    // The book lists are made with a binary search over these ids, so they have to be sorted. The
    // members further down keep the order of the card instead.
    p->book_ids = mapping::true_keys(member(card.raw, "addressBookIds"));
    if (const auto uid = string_member(card.raw, "uid"))
        p->uid = std::string(*uid);
    if (p->group) {
        p->name = mapping::card_name(card.raw);
        p->members = mapping::true_keys_in_order(member(card.raw, "members"));
    }
    return p;
}

// The book each key of `address_books` leads to (through an alias), none when it leads nowhere.
std::vector<std::optional<std::pair<std::string, std::string>>>
listed_books(const ContactsState& s) {
    // Walks accounts and then books, as `address_books` does, and leaves out books whose account
    // is not listed. A key that leads nowhere still takes a place, so that positions here and in
    // `book_cards` agree.
    std::vector<std::optional<std::pair<std::string, std::string>>> list;
    for (const auto& acc : s.accounts)
        for (const auto& book : s.books)
            if (book.account == acc.id) {
                const auto index = s.book_index(object_key(book.account, book.id));
                if (index)
                    list.emplace_back(std::pair(s.books[*index].account, s.books[*index].id));
                else
                    list.emplace_back(std::nullopt);
            }
    return list;
}

// The standard library has no hash for a pair. One half is multiplied so that two texts in swapped
// places do not collide as a matter of course.
struct ViewPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const noexcept {
        return std::hash<std::string_view>{}(p.first) * 31 +
               std::hash<std::string_view>{}(p.second);
    }
};

// The book lists, match texts, what the suggestions rank by, keys (unless `keys_kept`: they still
// fit the cards) and groups, from the prepared cards and `p.books`.
void index_books_and_groups(const ContactsState& s, PreparedIndex& p, bool keys_kept = false) {
    // First adds up the room for the texts, one byte more for each card's line feed, so that the
    // long text is allocated once.
    std::vector<std::pair<std::size_t, std::size_t>> spans(p.cards.size());
    std::size_t total = 0;
    for (const auto& card : p.cards)
        total += card->match.folded.size() + 1;
    p.texts.clear();
    p.texts.reserve(total);
    // When the keys are kept, `unique_keys` stays as it is too, since it was found while the map
    // was filled.
    if (!keys_kept) {
        p.by_key.clear();
        p.by_key.reserve(p.cards.size());
        p.unique_keys = true;
    }
    p.card_ends.clear();
    p.card_ends.reserve(p.cards.size());
    p.suggestibles.clear();
    p.suggestibles.reserve(p.cards.size());
    std::vector<std::size_t> group_at; // found on the way, so that no other pass reads every card
    for (std::size_t i = 0; i < p.cards.size(); ++i) {
        // The cards "ann" and "bob" give the text "ann\nbob\n", the spans {0, 3} and {4, 3} and
        // the ends 4 and 8. A span leaves the line feed out, an end counts it in.
        spans[i] = {p.texts.size(), p.cards[i]->match.folded.size()};
        p.texts += p.cards[i]->match.folded;
        // A line feed ends each text: no token holds one, so no match runs into the next card.
        p.texts.push_back('\n');
        p.card_ends.push_back(p.texts.size());
        const auto& card = *p.cards[i];
        // One row for each card, groups included, because `address_suggestions` uses card
        // positions to index this list.
        p.suggestibles.push_back(
            {card.order_head, card.order_key, card.address_keys, card.entry->favorite, card.group});
        // The first card of a key keeps its place in the map. A second one only clears
        // `unique_keys`, which turns off the shortcuts that need a key to stand for one card.
        if (!keys_kept && !p.by_key.try_emplace(p.cards[i]->entry->key, i).second)
            p.unique_keys = false;
        if (p.cards[i]->group)
            group_at.push_back(i);
    }
    // A book that leads nowhere keeps an empty list, so that the lists stay in step with
    // `p.books`. Cards are visited in order, which makes each list ascend by card;
    // `matching_cards` relies on that. `s.cards` and `p.cards` must hold the same cards at the
    // same positions here.
    p.book_cards.assign(p.books.size(), {});
    for (std::size_t b = 0; b < p.books.size(); ++b) {
        if (!p.books[b])
            continue;
        const auto& [account, id] = *p.books[b];
        for (std::size_t i = 0; i < p.cards.size(); ++i) {
            const auto& card = *p.cards[i];
            if (!card.group && s.cards[i].account == account &&
                std::binary_search(card.book_ids.begin(), card.book_ids.end(), id))
                p.book_cards[b].push_back(
                    {i, spans[i].first, spans[i].second, card.entry->favorite});
        }
    }
    // Emptied before the early return, or the groups of an earlier state would stay when the last
    // group is gone.
    p.groups.clear();
    p.group_names.clear();
    p.group_member_cards.clear();
    if (group_at.empty())
        return;
    // Members resolve to the first card of their account with that uid, as a scan would find.
    // Only the uids some group names are placed, so that the table stays small. The keys view
    // the cards and their prepared uids, which outlive the map.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, ViewPairHash>
        by_uid;
    for (const auto i : group_at)
        for (const auto& uid : p.cards[i]->members)
            by_uid.try_emplace({s.cards[i].account, uid}, none);
    for (std::size_t i = 0; i < p.cards.size(); ++i)
        if (p.cards[i]->uid)
            if (const auto it = by_uid.find({s.cards[i].account, *p.cards[i]->uid});
                it != by_uid.end() && it->second == none)
                it->second = i;
    for (const auto i : group_at) {
        const auto& card = *p.cards[i];
        GroupInfo info{card.entry->key, card.name, {}};
        std::vector<std::size_t> member_cards;
        for (const auto& uid : card.members) {
            const auto it = by_uid.find({s.cards[i].account, uid});
            // A uid that no card of the account has is left out of both lists, so that member keys
            // and member positions stay parallel. The position is the one the key leads to, which
            // is an earlier card if two share the key.
            if (it != by_uid.end() && it->second != none) {
                const auto& key = p.cards[it->second]->entry->key;
                const auto first = p.by_key.find(key);
                member_cards.push_back(first != p.by_key.end() ? first->second : it->second);
                info.members.push_back(key);
            }
        }
        p.groups.push_back(std::move(info));
        p.group_names.push_back(fields::fold(card.name));
        p.group_member_cards.push_back(std::move(member_cards));
    }
}

} // namespace

// Entries are compared by content, as two indexes may hold entries built apart. If one of them is
// missing, the two are equal only when both are.
bool operator==(const PreparedCard& a, const PreparedCard& b) {
    const bool entries = a.entry && b.entry ? *a.entry == *b.entry : a.entry == b.entry;
    return entries && a.match == b.match && a.book_ids == b.book_ids && a.group == b.group &&
           a.uid == b.uid && a.name == b.name && a.members == b.members &&
           a.order_key == b.order_key && a.order_head == b.order_head &&
           a.address_keys == b.address_keys;
}

// The cells are left out, since entries built apart have other addresses, and so are the work
// lists of the last search.
bool operator==(const PreparedIndex& a, const PreparedIndex& b) {
    return std::equal(a.cards.begin(), a.cards.end(), b.cards.begin(), b.cards.end(),
                      [](const auto& x, const auto& y) { return *x == *y; }) &&
           a.books == b.books && a.book_cards == b.book_cards && a.texts == b.texts &&
           a.card_ends == b.card_ends && a.groups == b.groups && a.group_names == b.group_names &&
           a.group_member_cards == b.group_member_cards && a.suggestibles == b.suggestibles &&
           a.by_key == b.by_key;
}

fields::ContactEntry ContactsState::contact_entry(const CardEntry& card) const {
    return shown_entry(*this, *entry_cell(card, family_first));
}

void ContactsState::fill_entry(const CardEntry& card) const {
    (void)entry_cell(card, family_first);
}

const PreparedIndex& ContactsState::prepared() const {
    // While `current` is set nothing is compared, so it may stand only as long as cards, cells and
    // books are unchanged. The result is the cache itself: its contents may change at the next
    // call after an edit.
    auto& p = search_cache.index;
    if (search_cache.current)
        return p;
    // An empty cell counts as changed. Comparing bare addresses is enough because `p.cards` holds
    // the old entries: none of those addresses can be given to a new entry meanwhile.
    bool same = p.cells.size() == cards.size();
    for (std::size_t i = 0; same && i < cards.size(); ++i)
        same = cards[i].entry != nullptr && cards[i].entry.get() == p.cells[i];
    auto books_now = listed_books(*this);
    if (same && books_now == p.books)
        return p;
    // If only the books differ, the cards are as before and the keys still lead to them.
    bool keys_kept = same;
    if (!same) {
        // A card whose cell is unchanged keeps what was prepared for it, wherever it moved. A
        // change usually adds, replaces or removes a few cards: the unchanged runs at both ends
        // stay in place, and only the cells between them are looked up.
        const auto unchanged = [&](std::size_t i, std::size_t j) {
            return cards[i].entry != nullptr && cards[i].entry.get() == p.cells[j];
        };
        const std::size_t old_size = p.cards.size();
        std::size_t head = 0;
        while (head < cards.size() && head < old_size && unchanged(head, head))
            ++head;
        // From cards a b c d to a c d the head is 1 and the tail 2, which leaves b as the one old
        // card between them and no new one. Subtracting the head keeps the two runs from
        // overlapping, so no prepared card is moved out twice.
        std::size_t tail = 0;
        while (tail < cards.size() - head && tail < old_size - head &&
               unchanged(cards.size() - 1 - tail, old_size - 1 - tail))
            ++tail;
        // With as many cards as before and no key twice, only the keys between the unchanged
        // ends change; they are taken out while their cards, which they view, still live.
        const bool in_place = cards.size() == old_size && p.unique_keys;
        if (in_place)
            for (std::size_t j = head; j < old_size - tail; ++j)
                p.by_key.erase(p.cards[j]->entry->key);
        std::vector<std::shared_ptr<const PreparedCard>> fresh(cards.size());
        for (std::size_t i = 0; i < head; ++i)
            fresh[i] = std::move(p.cards[i]);
        for (std::size_t t = 0; t < tail; ++t)
            fresh[cards.size() - 1 - t] = std::move(p.cards[old_size - 1 - t]);
        std::unordered_map<const fields::ContactEntry*, std::shared_ptr<const PreparedCard>> kept;
        kept.reserve(old_size - head - tail);
        // The entry's address is read before `try_emplace` runs and moves the card, so the key is
        // not taken from an emptied pointer.
        for (std::size_t j = head; j < old_size - tail; ++j)
            kept.try_emplace(p.cards[j]->entry.get(), std::move(p.cards[j]));
        // Positions are counted from the end of the head: with a head of 2 the slice 0 to 64 means
        // the cards 2 to 65. Each thread writes its own places in `fresh` and the cells of its own
        // cards, and `kept` is only read.
        slices::run(cards.size() - head - tail, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = head + begin; i < head + end; ++i) {
                const auto& card = cards[i];
                if (card.entry)
                    if (const auto it = kept.find(card.entry.get()); it != kept.end()) {
                        // Copied, not moved, as the threads share `kept` and two cards may share
                        // one cell.
                        fresh[i] = it->second;
                        continue;
                    }
                fresh[i] = prepare_card(card, entry_cell(card, family_first));
            }
        });
        p.cards = std::move(fresh);
        // The changed cards put their keys back at their positions; the ends kept theirs, because
        // the number of cards is the same. If a key turns out to be taken, the loop stops and the
        // whole map is built again, which also sets `unique_keys` afresh.
        keys_kept = in_place;
        for (std::size_t i = head; keys_kept && i < cards.size() - tail; ++i)
            keys_kept = p.by_key.try_emplace(p.cards[i]->entry->key, i).second;
        // The addresses are taken from the prepared cards, in card order, for the comparison at
        // the next call.
        p.cells.clear();
        p.cells.reserve(p.cards.size());
        for (const auto& card : p.cards)
            p.cells.push_back(card->entry.get());
    }
    // Set before indexing, since the book lists are made from `p.books`.
    p.books = std::move(books_now);
    index_books_and_groups(*this, p, keys_kept);
    return p;
}

// Works without looking at cards or books of a state, so cards can be prepared apart and then
// handed to `adopt_prepared`. It fills the card's cell and uses that same entry, by which the
// index will know the card again.
std::shared_ptr<const PreparedCard> ContactsState::prepared_card(const CardEntry& card,
                                                                 bool family_first) {
    return prepare_card(card, entry_cell(card, family_first));
}

void ContactsState::adopt_prepared(std::vector<std::shared_ptr<const PreparedCard>> list) const {
    // The list must be in card order, and each item must hold the entry of its card's own cell. An
    // item with another entry would count as changed at the next `prepared` and be made again.
    ostrel_core::check::that(list.size() == cards.size(), "one prepared card per card");
    auto& p = search_cache.index;
    p.cards = std::move(list);
    p.cells.clear();
    p.cells.reserve(p.cards.size());
    for (const auto& card : p.cards)
        p.cells.push_back(card->entry.get());
    p.books = listed_books(*this);
    index_books_and_groups(*this, p);
}

// Builds each entry anew instead of using the cells, and leaves cells and cache untouched. The
// result can be compared with what `prepared` keeps by updating.
PreparedIndex ContactsState::prepare_from_scratch() const {
    PreparedIndex p;
    p.cards.reserve(cards.size());
    for (const auto& card : cards)
        p.cards.push_back(prepare_card(card, build_entry(card, family_first)));
    for (const auto& card : p.cards)
        p.cells.push_back(card->entry.get());
    p.books = listed_books(*this);
    index_books_and_groups(*this, p);
    return p;
}

namespace {

// The positions of the contact cards of the listed books (every book unless told), in book
// order, that match all tokens (a card in two books comes twice), kept in the index's own list
// until the next search.
const std::vector<std::size_t>&
matching_cards(const PreparedIndex& p, std::span<const fields::SearchToken> tokens,
               std::span<const std::vector<PreparedIndex::Listed>> lists = {}) {
    if (lists.empty())
        lists = p.book_cards;
    // The first word is looked for once through all texts; the cards it occurs in are tested for
    // the other words at once, while their text is still in the cache (1: the first word alone,
    // 2: every word). Only a phone number's digits, which the text may not hold, are tested
    // apart.
    auto& has_first = p.has_first;
    // These lists belong to the index and are used again by each search, which spares allocations.
    // Two searches on one index must therefore not run at the same time.
    has_first.assign(p.cards.size(), 0);
    p.first_found.clear();
    // There has to be at least one token; the callers return earlier or take another way when
    // there is none.
    const auto& first = tokens.front().folded;
    const auto rest = tokens.subspan(1);
    // A card's digits are read only when a word may need them: they lie apart in memory.
    const bool rest_phone =
        std::ranges::any_of(rest, [](const auto& t) { return t.phone.has_value(); });
    const char* const texts = p.texts.data();
    std::size_t from = 0;
    std::size_t card = 0;
    while (from < p.texts.size()) {
        const void* at = ::memmem(texts + from, p.texts.size() - from, first.data(), first.size());
        if (at == nullptr)
            break;
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(at) - texts);
        // Texts are laid out in card order, each ended by a line feed.
        while (offset >= p.card_ends[card])
            ++card;
        // In "ann\nbob\n" the word "bob" is found at 4. The first card ends at 4, so the second is
        // meant; its text starts at 4 and is 8 - 1 - 4 = 3 long, without the line feed.
        const std::size_t start = card == 0 ? 0 : p.card_ends[card - 1];
        const auto text = std::string_view(p.texts).substr(start, p.card_ends[card] - 1 - start);
        const auto digits = rest_phone
                                ? std::span<const std::string>(p.cards[card]->match.phone_digits)
                                : std::span<const std::string>();
        has_first[card] = fields::text_matches(rest, text, digits) ? 2 : 1;
        if (has_first[card] == 2)
            p.first_found.push_back(card);
        // Goes on behind this card, even if another word was missing: the whole text was tested,
        // so a second hit in it could not change the answer. Each card thus enters `first_found`
        // at most once, in ascending order.
        from = p.card_ends[card];
    }
    auto& hits = p.found;
    hits.clear();
    // A first word that is also a phone number can match by digits, so a card whose text lacks it
    // is tested in full. A card marked 1 has the word but failed another one and is not tested
    // again.
    if (tokens.front().phone) {
        for (const auto& list : lists)
            for (const auto& at : list) {
                if (has_first[at.card] == 2) {
                    hits.push_back(at.card);
                    continue;
                }
                if (has_first[at.card] != 0)
                    continue;
                const auto& digits = p.cards[at.card]->match.phone_digits;
                const auto text = std::string_view(p.texts).substr(at.offset, at.size);
                if (fields::text_matches(tokens, text, digits))
                    hits.push_back(at.card);
            }
        return hits;
    }
    // Each list holds its cards in card order, as the found ones are: the list is stepped
    // through by the found cards, leaping over the others instead of reading each.
    for (const auto& list : lists) {
        // With the cards 1 4 6 9 12 in the list and 9 found, `high` goes from 0 to 1 to 3 and
        // `low` ends at 2. The search between 2 and 3 passes 6 and stops at 3, where 9 stands.
        // What lies before `low` is known to be smaller.
        std::size_t at = 0;
        for (const std::size_t found : p.first_found) {
            std::size_t low = at;
            std::size_t high = at;
            for (std::size_t step = 1; high < list.size() && list[high].card < found; step *= 2) {
                low = high + 1;
                high += step;
            }
            // The last leap may have gone past the end of the list.
            high = std::min(high, list.size());
            at = static_cast<std::size_t>(
                std::partition_point(
                    list.begin() + static_cast<std::ptrdiff_t>(low),
                    list.begin() + static_cast<std::ptrdiff_t>(high),
                    [&](const PreparedIndex::Listed& l) { return l.card < found; }) -
                list.begin());
            // The list has no card left, and the found ones still to come are larger.
            if (at == list.size())
                break;
            if (list[at].card == found) {
                hits.push_back(found);
                // A list names a card once, so the next found card can only stand further on.
                ++at;
            }
        }
    }
    return hits;
}

} // namespace

namespace {

std::vector<std::shared_ptr<const fields::ContactEntry>>
shown_cells(const ContactsState& s, const PreparedIndex& p, const std::vector<std::size_t>& hits) {
    // Each copy's count changes with a locked instruction that waits for its own cache line, and
    // a large book's entries lie apart in memory: their lines are asked for all at once first, so
    // that the waits overlap (the count lies just before the entry that shares its allocation).
    for (const auto card : hits)
        __builtin_prefetch(reinterpret_cast<const char*>(p.cards[card]->entry.get()) - 8, 1);
    std::vector<std::shared_ptr<const fields::ContactEntry>> found;
    found.reserve(hits.size());
    for (const auto card : hits)
        found.push_back(shown_cell(s, p.cards[card]->entry));
    return found;
}

} // namespace

std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactsState::search(std::span<const fields::SearchToken> tokens) const {
    if (tokens.empty())
        return {};
    // The hits are positions in this index, so it must not be refreshed between finding them and
    // reading their cells.
    const auto& p = prepared();
    return shown_cells(*this, p, matching_cards(p, tokens));
}

// In a central account a book is central if it is the only one, is marked as default or has the
// server's default name; the others there are ordinary. Elsewhere only a default name in a
// personal account makes it the default book.
BookKind ContactsState::book_kind(const AddressBook& book, const ContactsAccount& acc) const {
    const bool default_name = ostrel_core::collections::is_server_default_name(book.name);
    if (!acc.central)
        return acc.personal && default_name ? BookKind::Default : BookKind::Ordinary;
    const auto count = std::count_if(books.begin(), books.end(),
                                     [&](const AddressBook& b) { return b.account == acc.id; });
    return count == 1 || book.is_default || default_name ? BookKind::Central : BookKind::Ordinary;
}

// If the account is not listed, key and name are still filled and the rest keeps its defaults.
// Writing needs both an editable book and an account that is not read-only.
AddressBookInfo ContactsState::book_info(const AddressBook& book) const {
    const ContactsAccount* acc = account(book.account);
    AddressBookInfo info;
    info.key = object_key(book.account, book.id);
    info.name = book.name;
    if (acc != nullptr) {
        info.account_name = acc->name;
        info.shared = !acc->personal;
        info.writable = book.editable && !acc->read_only;
        info.kind = book_kind(book, *acc);
    }
    return info;
}

// Goes by the cards themselves and not by the index, so it is right even before the index is
// refreshed. Each member costs a scan of the cards, and a uid without a card is left out.
GroupInfo ContactsState::group_info(const CardEntry& card) const {
    GroupInfo info{card.key(), mapping::card_name(card.raw), {}};
    for (const auto& uid : mapping::true_keys_in_order(member(card.raw, "members")))
        if (auto key = card_key_by_uid(card.account, uid))
            info.members.push_back(std::move(*key));
    return info;
}

std::vector<AddressBookInfo> ContactsState::address_books() const {
    std::vector<AddressBookInfo> list;
    for (const auto& acc : accounts)
        for (const auto& book : books)
            if (book.account == acc.id)
                list.push_back(book_info(book));
    return list;
}

// A book whose account is not listed is refused, in keeping with `address_books`, which does not
// show it either.
std::optional<AddressBookInfo> ContactsState::address_book(std::string_view key) const {
    const auto index = book_index(key);
    if (!index || account(books[*index].account) == nullptr)
        return std::nullopt;
    return book_info(books[*index]);
}

// Reads each card's JSON and copies its entry, without the index. It works for a book of an
// unlisted account as well, which is why `book_tally` falls back to it.
std::vector<fields::ContactEntry> ContactsState::contacts_in_book(std::string_view key) const {
    std::vector<fields::ContactEntry> list;
    const auto index = book_index(key);
    if (!index)
        return list;
    const auto& book = books[*index];
    for (const auto& card : cards)
        if (card_in_book(card, book) && !is_group(card.raw))
            list.push_back(contact_entry(card));
    return list;
}

namespace {

// Where the contact (no group) with that key is, its entry cell built.
std::optional<std::size_t> contact_position(const ContactsState& s, std::string_view key) {
    // A card whose slot was prepared from its current cell answers without reading the JSON;
    // a key without alias finds that slot without splitting the key.
    const auto& p = s.search_cache.index;
    const auto& cards = s.cards;
    // Nothing refreshes the index before this, so it may be behind the cards. A place in it counts
    // only if it was prepared from the cell that the card holds now.
    const auto prepared_at = [&](std::size_t i) {
        return i < cards.size() && i < p.cells.size() && cards[i].entry &&
               p.cells[i] == cards[i].entry.get();
    };
    const auto answer = [&](std::size_t i) {
        return p.cards[i]->group ? std::nullopt : std::optional(i);
    };
    if (s.aliases.empty() || !s.aliases.contains(std::string(key)))
        if (const auto it = p.by_key.find(key); it != p.by_key.end() && prepared_at(it->second)) {
            // The card found must belong to the account the key starts with: for "a1/c7" and
            // account "a1" the character at position 2 has to be the slash. Otherwise the slower
            // way below decides.
            const auto& account = cards[it->second].account;
            if (key.size() > account.size() && key.starts_with(account) &&
                key[account.size()] == '/')
                return answer(it->second);
        }
    const auto index = s.card_index(key);
    if (!index)
        return std::nullopt;
    if (prepared_at(*index))
        return answer(*index);
    if (is_group(cards[*index].raw))
        return std::nullopt;
    // Callers read the card's cell through the returned position without checking it, so it must
    // be filled here; on the quick ways it is known to be.
    s.fill_entry(cards[*index]);
    return index;
}

} // namespace

std::optional<fields::ContactEntry> ContactsState::contact(std::string_view key) const {
    const auto index = contact_position(*this, key);
    if (!index)
        return std::nullopt;
    std::optional<fields::ContactEntry> copy(std::in_place, *cards[*index].entry);
    // The mark goes on the copy, because the cell is shared with the index and with pointers
    // already handed out.
    show_local_favorite(*this, *copy);
    return copy;
}

std::shared_ptr<const fields::ContactEntry>
ContactsState::shared_contact(std::string_view key) const {
    const auto index = contact_position(*this, key);
    if (!index)
        return nullptr;
    return shown_cell(*this, cards[*index].entry);
}

std::vector<fields::AddressSuggestion>
ContactsState::address_suggestions(std::span<const fields::SearchToken> tokens,
                                   const fields::SuggestionOptions& options) const {
    if (tokens.empty())
        return {};
    // `hits` refers to a list inside the index, so no other search may run until it has been read.
    // The card positions used below fit `suggestibles` because the index has just been brought up
    // to date.
    const auto& p = prepared();
    const auto& hits = matching_cards(p, tokens);
    std::vector<std::size_t> groups_named;
    std::size_t members = 0;
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        const auto& name = p.group_names[g];
        // A group is named when each word occurs somewhere in its folded name, in whatever order.
        if (std::all_of(tokens.begin(), tokens.end(), [&](const fields::SearchToken& t) {
                return name.find(t.folded) != std::string::npos;
            })) {
            groups_named.push_back(g);
            members += p.groups[g].members.size();
        }
    }
    // A local favourite is found by its card's position when no key is held twice, so that the
    // rows read no entry; otherwise by the entry's key.
    std::vector<std::size_t> local_positions;
    if (!local_favorites.empty() && p.unique_keys) {
        for (const auto& key : local_favorites)
            if (const auto it = p.by_key.find(key); it != p.by_key.end())
                local_positions.push_back(it->second);
        // Sorted for the binary search in `favorite`.
        std::sort(local_positions.begin(), local_positions.end());
    }
    const auto favorite = [&](std::size_t card) {
        if (p.suggestibles[card].favorite || local_favorites.empty())
            return p.suggestibles[card].favorite;
        if (p.unique_keys)
            return std::binary_search(local_positions.begin(), local_positions.end(), card);
        return local_favorites.contains(p.cards[card]->entry->key);
    };
    ranking::Ranker ranker(options.preferred, hits.size() + members, options.limit);
    const auto offer = [&](std::size_t card, std::size_t max_rows) {
        const auto& facts = p.suggestibles[card];
        // A contact that was found itself offers all its addresses, as the largest size stands for
        // no limit. A member of a named group offers its first one, and a card without addresses
        // offers nothing.
        const auto rows = std::min(max_rows, facts.address_keys.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const auto& [key, hash] = facts.address_keys[i];
            ranker.offer(key, hash, favorite(card), facts.order_head, facts.order_key, i, card);
        }
    };
    for (const auto card : hits)
        offer(card, static_cast<std::size_t>(-1));
    for (const auto g : groups_named) {
        const auto& keys = p.groups[g].members;
        for (std::size_t m = 0; m < keys.size(); ++m) {
            // A key that is also an old local key leads where its alias does.
            if (!aliases.empty() && aliases.contains(keys[m])) {
                // Looked up as any key from outside would be; a key that leads to a group or to no
                // card is left out.
                if (const auto at = contact_position(*this, keys[m]))
                    offer(*at, 1);
                continue;
            }
            // Parallel to the member keys, so the same `m` fits both. A group inside a group is
            // skipped and not opened.
            const auto card = p.group_member_cards[g][m];
            if (!p.suggestibles[card].group)
                offer(card, 1);
        }
    }
    std::vector<fields::AddressSuggestion> out;
    // `source` is the card and `email_index` the position of its address key, which is also the
    // position of the email. The text shown is therefore the address as the card has it, trimmed,
    // and not the key used for ranking.
    for (const auto& c : ranker.take()) {
        const auto& entry = *p.cards[c.source]->entry;
        out.push_back({entry.display_name,
                       std::string(ostrel_core::text::trim(entry.emails[c.email_index].address))});
    }
    return out;
}

namespace {

// Where the index lists the book's contacts; none for a book of an account that is not listed.
const std::vector<PreparedIndex::Listed>* listed_in(const PreparedIndex& p,
                                                    const AddressBook& book) {
    // Books are compared by the account and id they lead to, not by their position in `books`,
    // which may differ. The pointer holds until the index is made anew.
    for (std::size_t at = 0; at < p.books.size(); ++at)
        if (p.books[at] && p.books[at]->first == book.account && p.books[at]->second == book.id)
            return &p.book_cards[at];
    return nullptr;
}

} // namespace

BookTally ContactsState::book_tally(std::string_view key) const {
    BookTally tally;
    const auto index = book_index(key);
    if (!index)
        return tally;
    const auto& p = prepared();
    const auto* listed = listed_in(p, books[*index]);
    // The entries from `contacts_in_book` already show local favourites, so their mark alone is
    // enough here.
    if (listed == nullptr) {
        for (const auto& entry : contacts_in_book(key)) {
            ++tally.contacts;
            if (entry.favorite)
                tally.favorites.push_back(entry.key);
        }
        return tally;
    }
    tally.contacts = listed->size();
    // The index knows only the card's own mark, so the local set is asked as well. The entry is
    // read for its key only when there are local favourites or the contact is one.
    for (const auto& at : *listed)
        if (at.favorite ||
            (!local_favorites.empty() && local_favorites.contains(p.cards[at.card]->entry->key)))
            tally.favorites.push_back(p.cards[at.card]->entry->key);
    return tally;
}

std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactsState::shared_contacts_in_book(std::string_view key,
                                       std::span<const fields::SearchToken> tokens) const {
    std::vector<std::shared_ptr<const fields::ContactEntry>> list;
    const auto index = book_index(key);
    if (!index)
        return list;
    const auto& book = books[*index];
    const auto& p = prepared();
    const auto* listed = listed_in(p, book);
    if (listed == nullptr) {
        // The index lists only the books of the accounts that are listed.
        for (const auto& card : cards)
            if (card_in_book(card, book) && !is_group(card.raw))
                if (auto cell = shown_cell(*this, entry_cell(card, family_first));
                    fields::entry_matches(tokens, *cell))
                    list.push_back(std::move(cell));
        return list;
    }
    const auto& in_book = *listed;
    // `matching_cards` needs a first word, so a listing without words is answered from the book's
    // list directly.
    if (tokens.empty()) {
        list.reserve(in_book.size());
        for (const auto& listed : in_book)
            list.push_back(shown_cell(*this, p.cards[listed.card]->entry));
        return list;
    }
    const auto& hits = matching_cards(p, tokens, std::span(&in_book, 1));
    list.reserve(hits.size());
    for (const auto card : hits)
        list.push_back(shown_cell(*this, p.cards[card]->entry));
    return list;
}

std::vector<GroupInfo> ContactsState::groups() const {
    return prepared().groups;
}

// Gives nothing for a contact's key, just as `contact` gives nothing for a group's.
std::optional<GroupInfo> ContactsState::group(std::string_view key) const {
    const auto index = card_index(key);
    if (!index || !is_group(cards[*index].raw))
        return std::nullopt;
    return group_info(cards[*index]);
}

// A book that is shared with nobody holds null instead of an object and gives an empty list, as an
// unknown key does.
std::vector<Share> ContactsState::shares(std::string_view book_key) const {
    std::vector<Share> list;
    const auto index = book_index(book_key);
    if (!index || !books[*index].share_with.is_object())
        return list;
    for (const auto& [principal, rights] : books[*index].share_with.items())
        if (auto share = share_from_rights(principal, rights))
            list.push_back(std::move(*share));
    return list;
}

// ---- the state: server data -----------------------------------------------------------------

bool ContactsState::only_in_trusted_books(std::string_view account_id, const Json& card) const {
    // Each book id named on the card counts, whatever it is mapped to. A card that also names an
    // ordinary book is not caught, nor is one that names no book at all.
    const Json* ids = member(card, "addressBookIds");
    if (ids == nullptr || !ids->is_object() || ids->empty())
        return false;
    for (auto it = ids->begin(); it != ids->end(); ++it)
        if (!trusted_books.contains({std::string(account_id), it.key()}))
            return false;
    return true;
}

// Drops cards without a string id and those that lie in trusted senders books alone; the rest keep
// their order. The account's books must have been applied before, as the trusted ones are known
// from there.
std::vector<std::pair<std::string, Json>> trusted_card_filter(const ContactsState& state,
                                                              std::string_view account,
                                                              std::vector<Json> cards) {
    std::vector<std::pair<std::string, Json>> kept;
    kept.reserve(cards.size());
    for (auto& card : cards) {
        const auto id = string_member(card, "id");
        if (!id || state.only_in_trusted_books(account, card))
            continue;
        // Copied before the card is moved, since `id` is a view into it.
        std::string key(*id);
        kept.emplace_back(std::move(key), std::move(card));
    }
    return kept;
}

// Replaces the account's books by the server's, except those with an operation still queued, and
// tells whether the listed books changed. An account that is not listed counts as not central, so
// its books are editable by default.
bool ContactsState::apply_address_books(std::string_view account_id,
                                        const std::vector<Json>& list) {
    const ContactsAccount* acc = account(account_id);
    const bool default_editable = acc == nullptr || !acc->central;

    // Built anew from this list for this account, so that a book that is no longer a trusted one
    // is forgotten. Pairs of other accounts stay.
    std::erase_if(trusted_books, [&](const auto& pair) { return pair.first == account_id; });
    for (const auto& object : list) {
        if (!is_trusted_senders_object(object))
            continue;
        if (const auto id = string_member(object, "id"))
            trusted_books.emplace(std::string(account_id), std::string(*id));
    }

    const auto queued = [&](std::string_view id) {
        return std::any_of(queue.begin(), queue.end(),
                           [&](const PendingOp& op) { return op.concerns_book(account_id, id); });
    };
    // With b1 queued and the server sending b1 and b2, the result is the server's b2 followed by
    // the local b1. The local version thus survives until its operation has left the queue, even
    // if the server no longer lists the book.
    std::vector<AddressBook> fresh;
    for (const auto& object : list) {
        auto book = AddressBook::from_json(account_id, default_editable, object);
        if (book && !queued(book->id))
            fresh.push_back(std::move(*book));
    }
    std::vector<AddressBook> current;
    for (const auto& book : books)
        if (book.account == account_id) {
            current.push_back(book);
            if (queued(book.id))
                fresh.push_back(book);
        }
    // The order counts in this comparison. Without a difference nothing is marked, and the caller
    // has nothing to save.
    if (fresh == current)
        return false;
    std::erase_if(books, [&](const AddressBook& b) { return b.account == account_id; });
    books.insert(books.end(), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    changes.mark_meta(SMALL_META);
    return true;
}

// An equal list is dropped without a mark, so that a sync that brings nothing new causes no write.
bool ContactsState::apply_principals(std::vector<Principal> list) {
    if (list == principals)
        return false;
    principals = std::move(list);
    changes.mark_meta(SMALL_META);
    return true;
}

// ---- the shared record ----------------------------------------------------------------------

void ChangeListeners::add(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

// The listeners are called in the order they were added, with the lock held: a slow one holds up
// other threads that want to add or notify.
void ChangeListeners::notify(const ContactsEvent& event) {
    std::lock_guard lock(mutex_);
    for (const auto& listener : listeners_)
        listener(event);
}

// The request stays noted until a `wait` takes it, so one made while nobody waits is not lost.
// Several made before that count as one.
void SyncSignal::request() {
    {
        std::lock_guard lock(mutex_);
        sync_requested_ = true;
    }
    cv_.notify_all();
}

// Returns at a request or when the interval is over, without telling which. Either way the request
// is taken back, and one made earlier ends the wait at once.
void SyncSignal::wait(std::chrono::nanoseconds interval) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, interval, [this] { return sync_requested_; });
    sync_requested_ = false;
}

// Only looks: the request stays for the next `wait`.
bool SyncSignal::pending() {
    std::lock_guard lock(mutex_);
    return sync_requested_;
}

Shared::Shared(std::vector<ContactsAccount> accounts, bool family_first)
    : state_(std::move(accounts), family_first) {}

// Hands out a share of the writer, so that it can be used after the lock is released and stays
// alive meanwhile.
std::shared_ptr<ostrel_store::file::Writer> Shared::writer() const {
    std::lock_guard lock(writer_mutex_);
    return writer_;
}

// The first writer stays; a later one is refused with false and is not kept.
bool Shared::set_writer(std::shared_ptr<ostrel_store::file::Writer> writer) {
    std::lock_guard lock(writer_mutex_);
    if (writer_)
        return false;
    writer_ = std::move(writer);
    return true;
}

void Shared::set_log(std::function<void(const std::string&)> log) {
    std::lock_guard lock(log_mutex_);
    log_ = std::move(log);
}

void Shared::log(const std::string& line) const {
    // Copied under the lock and called outside it, so that a slow log function does not hold up
    // `set_log` or other lines. Without a function the line is dropped.
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(log_mutex_);
        log = log_;
    }
    if (log)
        log(line);
}

// True obliges the caller to call `end_send`, or `wait_sends` would sit out its whole limit.
// `stop` is read under the lock that `wait_sends` also takes: once `shutdown` has set it, a send
// either is already marked and waited for, or does not begin. There is one mark and no count, so
// one send at a time.
bool Shared::begin_send() {
    std::lock_guard lock(send_mutex_);
    if (stop)
        return false;
    sending_ = true;
    return true;
}

void Shared::end_send() {
    {
        std::lock_guard lock(send_mutex_);
        sending_ = false;
    }
    send_cv_.notify_all();
}

// Gives up after the limit without saying so; the send may still be under way then.
void Shared::wait_sends(std::chrono::nanoseconds limit) {
    std::unique_lock lock(send_mutex_);
    send_cv_.wait_for(lock, limit, [this] { return !sending_; });
}

// Only wakes the writer, and only when there are changes to save. Without a writer they stay
// pending in the state.
void save_if_dirty(const ContactsState& state, const Shared& shared) {
    if (!state.changes.pending())
        return;
    if (const auto writer = shared.writer())
        writer->notify();
}

// ---- the handle -----------------------------------------------------------------------------

ContactsHandle::ContactsHandle(std::vector<ContactsAccount> accounts, bool family_first)
    : shared_(std::make_shared<Shared>(std::move(accounts), family_first)) {}

ContactsHandle::~ContactsHandle() {
    shutdown();
}

void ContactsHandle::request_sync() {
    shared_->signal.request();
}

void ContactsHandle::shutdown() {
    // Set before the signal, so that whoever is woken by it finds `stop` already true. The writer
    // is shut down last, after the sends have had their time.
    shared_->stop.exchange(true);
    shared_->signal.request();
    // An accepted outcome must reach the writer's last batch, or the next start would send the
    // operation again.
    shared_->wait_sends(SEND_WAIT_LIMIT);
    if (const auto writer = shared_->writer())
        writer->shutdown();
}

// The one way for edits into the state. `f` returns a result that tests true on success; then the
// writer is woken and the index refreshed while the state is still held, so the next search need
// not do that work. The sync is asked for after the state is released. A failed edit does none of
// this.
template <class F> auto ContactsHandle::edit(F&& f) {
    auto result = shared_->with_state([&](ContactsState& state) {
        auto r = std::forward<F>(f)(state);
        if (r) {
            save_if_dirty(state, *shared_);
            (void)state.prepared();
        }
        return r;
    });
    if (result)
        shared_->signal.request();
    return result;
}

std::vector<ConflictInfo> ContactsHandle::conflicts() {
    return shared_->with_state([](ContactsState& s) { return s.conflict_list(); });
}

// When nothing was resolved there is neither an event nor a sync. The listeners are told after the
// state has been released, so that one may read through the handle at once.
void ContactsHandle::resolve_conflict(std::string_view key, bool keep_local) {
    const bool resolved = shared_->with_state([&](ContactsState& s) {
        const bool done = s.resolve_conflict(key, keep_local);
        if (done) {
            save_if_dirty(s, *shared_);
            (void)s.prepared();
        }
        return done;
    });
    if (!resolved)
        return;
    shared_->listeners.notify({ContactsEvent::Changed{}});
    shared_->signal.request();
}

std::vector<AddressBookInfo> ContactsHandle::address_books() {
    return shared_->with_state([](ContactsState& s) { return s.address_books(); });
}

std::vector<fields::ContactEntry> ContactsHandle::contacts_in_book(std::string_view book_key) {
    return shared_->with_state([&](ContactsState& s) { return s.contacts_in_book(book_key); });
}

std::optional<fields::ContactEntry> ContactsHandle::contact(std::string_view key) {
    return shared_->with_state([&](ContactsState& s) { return s.contact(key); });
}

// The entry is const and shared: a pointer kept by the caller goes on showing the contact as it
// was, even after an edit has given the card a new cell.
std::shared_ptr<const fields::ContactEntry> ContactsHandle::shared_contact(std::string_view key) {
    return shared_->with_state([&](ContactsState& s) { return s.shared_contact(key); });
}

std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactsHandle::shared_contacts_in_book(std::string_view book_key, std::string_view query) {
    // The query is taken apart before the state is entered, so that this work does not hold it.
    const auto tokens = fields::search_tokens(query);
    return shared_->read_state(
        [&](const ContactsState& s) { return s.shared_contacts_in_book(book_key, tokens); });
}

// The reads that refresh the prepared index go through `read_state`, the other reads through
// `with_state`.
BookTally ContactsHandle::book_tally(std::string_view book_key) {
    return shared_->read_state([&](const ContactsState& s) { return s.book_tally(book_key); });
}

std::vector<GroupInfo> ContactsHandle::groups() {
    return shared_->read_state([](const ContactsState& s) { return s.groups(); });
}

std::vector<std::shared_ptr<const fields::ContactEntry>>
ContactsHandle::search(std::string_view query) {
    const auto tokens = fields::search_tokens(query);
    // Without words the answer is empty in the state too, so it is not entered at all.
    if (tokens.empty())
        return {};
    return shared_->read_state([&](const ContactsState& s) { return s.search(tokens); });
}

std::vector<fields::AddressSuggestion>
ContactsHandle::address_suggestions(std::string_view text,
                                    const fields::SuggestionOptions& options) {
    const auto tokens = fields::search_tokens(text);
    if (tokens.empty())
        return {};
    return shared_->read_state(
        [&](const ContactsState& s) { return s.address_suggestions(tokens, options); });
}

// This and the edits below name just the state's method; saving, refreshing the index and asking
// for a sync are added by `edit`.
StoreResult<fields::ContactEntry> ContactsHandle::create_contact(std::string_view book_key,
                                                                 fields::Contact contact) {
    return edit([&](ContactsState& s) { return s.create_contact(book_key, contact); });
}

StoreResult<fields::ContactEntry> ContactsHandle::update_contact(std::string_view key,
                                                                 fields::Contact contact) {
    return edit([&](ContactsState& s) { return s.update_contact(key, contact); });
}

StoreResult<void> ContactsHandle::delete_contact(std::string_view key) {
    return edit([&](ContactsState& s) { return s.delete_contact(key); });
}

StoreResult<void> ContactsHandle::set_favorite(std::string_view key, bool favorite) {
    return edit([&](ContactsState& s) { return s.set_favorite(key, favorite); });
}

StoreResult<GroupInfo> ContactsHandle::create_group(std::string_view name,
                                                    std::vector<std::string> member_keys) {
    return edit([&](ContactsState& s) { return s.create_group(name, member_keys); });
}

StoreResult<GroupInfo> ContactsHandle::update_group(std::string_view key, std::string_view name,
                                                    std::vector<std::string> member_keys) {
    return edit([&](ContactsState& s) { return s.update_group(key, name, member_keys); });
}

StoreResult<void> ContactsHandle::delete_group(std::string_view key) {
    return edit([&](ContactsState& s) { return s.delete_group(key); });
}

StoreResult<AddressBookInfo> ContactsHandle::create_address_book(std::string_view name) {
    return edit([&](ContactsState& s) { return s.create_address_book(name); });
}

StoreResult<void> ContactsHandle::rename_address_book(std::string_view key, std::string_view name) {
    return edit([&](ContactsState& s) { return s.rename_address_book(key, name); });
}

StoreResult<void> ContactsHandle::delete_address_book(std::string_view key) {
    return edit([&](ContactsState& s) { return s.delete_address_book(key); });
}

// The lambda returns by value, so the list is copied while the state is held and the caller gets
// no reference into it.
std::vector<Principal> ContactsHandle::share_targets() {
    return shared_->with_state([](ContactsState& s) { return s.principals; });
}

std::vector<Share> ContactsHandle::shares(std::string_view book_key) {
    return shared_->with_state([&](ContactsState& s) { return s.shares(book_key); });
}

StoreResult<void> ContactsHandle::set_shares(std::string_view book_key, std::vector<Share> list) {
    return edit([&](ContactsState& s) { return s.set_shares(book_key, list); });
}

std::optional<AddressBookInfo> ContactsHandle::address_book(std::string_view key) {
    return shared_->with_state([&](ContactsState& s) { return s.address_book(key); });
}

// Goes by the cards and not by the index, unlike `groups`.
std::optional<GroupInfo> ContactsHandle::group(std::string_view key) {
    return shared_->with_state([&](ContactsState& s) { return s.group(key); });
}

} // namespace ostrel_jmap_contacts::state
