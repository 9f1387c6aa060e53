#pragma once

// The contacts state: every contacts account, address book and card (as the server's JSContact
// object) of the session, the queue of local changes still to be sent, the conflicts found while
// sending them and the ids of objects created here. It lives behind one mutex in `Shared`, which
// the app's handle and the sync thread both hold; the people module reads and edits it through
// the handle's `ContactStore` operations, each answered at once from memory.
//
// Keys name objects towards the people module: the account id, "/", the object id. Objects
// created here carry a local id ("local-N" for cards, "local-book-N" for books) until the server
// confirms them; the old key then keeps resolving through `aliases`.
//
// Locks: the state mutex, the listener mutex and the sync-signal mutex are never held together;
// listeners are told and the sync thread is woken only after the state mutex is released.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/remote.hpp>
#include <ostrel_store/file.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap_contacts::state {

using Json = nlohmann::ordered_json;
using remote::ContactsAccount;
using remote::Principal;

// The document kind of a card in the cache, and the two meta keys the state marks.
inline constexpr std::string_view CARD_DOC = "card";
inline constexpr std::string_view SMALL_META = "small";
inline constexpr std::string_view CONFLICTS_META = "conflicts";

// JSON equality of this library: objects in any member order, numbers equal only within one
// kind (1 and 1.0 differ).
bool json_equal(const Json& a, const Json& b);

// "{account}/{id}".
std::string object_key(std::string_view account, std::string_view id);

// The account and id of a key, split at its first "/"; none without "/".
std::optional<std::pair<std::string_view, std::string_view>> split_key(std::string_view key);

// An id that the server has not confirmed yet ("local-…" and "local-book-…").
bool is_local_id(std::string_view id);

// "urn:uuid:" and a version-4 UUID whose fourth group starts with "a", from fresh random bits.
std::string new_card_uid();
// The same from two given words (first: bits 63–32, 31–16, 11–0; second: 63–52, 47–0).
std::string card_uid_from(std::uint64_t first, std::uint64_t second);

struct AddressBook {
    std::string account;
    std::string id;
    std::string name;
    bool editable = true;
    bool is_default = false; // the server's default book of the account
    Json share_with;         // the server's "shareWith" object, or null

    // None for the trusted-senders book and for an object without a string "id".
    static std::optional<AddressBook> from_json(std::string_view account, bool default_editable,
                                                const Json& object);
    // share_with compared by JSON equality.
    friend bool operator==(const AddressBook& a, const AddressBook& b);
};

// The trusted-senders book by its "id", "role" or "name".
bool is_trusted_senders_object(const Json& object);

struct CardEntry {
    std::string account;
    std::string id;
    Json raw; // the card as received or built here, member order kept

    // Filled on first use from `raw`; whoever changes `raw` calls `changed()`.
    mutable std::shared_ptr<const fields::ContactEntry> entry;

    void changed() { entry.reset(); }
    std::string key() const { return object_key(account, id); }
    // The cached entry is derived from `raw` and not compared.
    friend bool operator==(const CardEntry& a, const CardEntry& b);
};

// The key of the card's address book: its account and the first id (by bytes) that its
// "addressBookIds" maps to true; the id part is empty when there is none.
std::string card_book_key(const CardEntry& card);

// The card is in the book: same account, and "addressBookIds" maps the book's id to true.
bool card_in_book(const CardEntry& card, const AddressBook& book);

// One queued local change.
struct PendingOp {
    struct Create {
        std::string account;
        std::string local_id;
        friend bool operator==(const Create&, const Create&) = default;
    };
    struct Update {
        std::string account;
        std::string id;
        Json before;              // the card before the first unsent change
        std::optional<Json> base; // the server's version the change started from
        friend bool operator==(const Update&, const Update&) = default;
    };
    struct Destroy {
        std::string account;
        std::string id;
        Json removed; // the card at deletion
        std::optional<Json> base;
        friend bool operator==(const Destroy&, const Destroy&) = default;
    };
    struct BookCreate {
        std::string account;
        std::string local_id;
        friend bool operator==(const BookCreate&, const BookCreate&) = default;
    };
    struct BookUpdate {
        std::string account;
        std::string id;
        AddressBook before; // the book before the first unsent change
        friend bool operator==(const BookUpdate&, const BookUpdate&) = default;
    };
    struct BookDestroy {
        std::string account;
        std::string id;
        AddressBook removed;
        std::vector<CardEntry> cards; // removed with the book, in their former order
        friend bool operator==(const BookDestroy&, const BookDestroy&) = default;
    };
    using Kind = std::variant<Create, Update, Destroy, BookCreate, BookUpdate, BookDestroy>;

    Kind op;
    // Names the operation in memory once it was picked for sending (0: not yet), so that its
    // outcome finds it again whatever the user changed in the queue meanwhile. Not saved and not
    // compared.
    mutable std::uint64_t seq = 0;
    // Rounds in which the server refused it for a reason a retry does not change, since its
    // last other answer to it; rounds in which the server was busy or out of reach leave it as
    // it is. Saved with the row; not compared.
    std::uint32_t refusals = 0;

    const std::string& account() const;
    // The id, or the local id of a create.
    const std::string& object_id() const;
    bool is_card_op() const { return op.index() <= 2; }
    bool is_book_op() const { return op.index() >= 3; }
    // A card operation on that card.
    bool concerns_card(std::string_view account, std::string_view id) const;
    // A book operation on that book.
    bool concerns_book(std::string_view account, std::string_view id) const;

    friend bool operator==(const PendingOp& a, const PendingOp& b) { return a.op == b.op; }
};

// What a send pass holds back after a refusal until its next pass: the later operations of the
// refused card or book, and after a refused book create every later operation of its account
// (cards may be in the new book).
struct HeldBack {
    std::set<std::string> cards; // keys
    std::set<std::string> books; // keys
    std::set<std::string> accounts;
    bool holds(const PendingOp& op) const;
};

// Refusals in as many rounds, with no other answer to the operation between them, take it out
// of the queue.
inline constexpr std::uint32_t REFUSALS_TO_GIVE_UP = 3;

// The next operation to send and what is sent for it.
struct Outgoing {
    PendingOp op;
    Json payload;
};

// "name" when the names differ, "shareWith" (possibly null) when the shares differ.
Json book_patch(const AddressBook& before, const AddressBook& after);

// One conflict as the app's dialogs show it.
struct ConflictInfo {
    std::string key;
    std::string name; // of the contact or group; empty when it cannot be named
    bool deleted_on_server = false;
    friend bool operator==(const ConflictInfo&, const ConflictInfo&) = default;
};

// The server's card against the version a queued change started from.
struct BaseCheck {
    struct Proceed { // no base, or the server's card equals it
        friend bool operator==(const Proceed&, const Proceed&) = default;
    };
    struct Gone {
        friend bool operator==(const Gone&, const Gone&) = default;
    };
    struct Differs {
        Json server;
        friend bool operator==(const Differs&, const Differs&) = default;
    };
    struct Failed {
        remote::RemoteError error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Proceed, Gone, Differs, Failed> value;
    friend bool operator==(const BaseCheck&, const BaseCheck&) = default;
};

// Asks the server for the card only when there is a base to compare.
BaseCheck check_base(remote::ContactsRemote& remote, std::string_view account, std::string_view id,
                     const std::optional<Json>& base);

// What the app's listeners hear.
struct ContactsEvent {
    struct Changed {
        friend bool operator==(const Changed&, const Changed&) = default;
    };
    struct Connection {
        bool reachable = false; // the server was reachable in the last round
        friend bool operator==(const Connection&, const Connection&) = default;
    };
    struct Conflicts {
        friend bool operator==(const Conflicts&, const Conflicts&) = default;
    };
    struct Problem {
        std::string text;
        friend bool operator==(const Problem&, const Problem&) = default;
    };
    std::variant<Changed, Connection, Conflicts, Problem> value;
    friend bool operator==(const ContactsEvent&, const ContactsEvent&) = default;
};

// ---- records handed to the people module ---------------------------------------------------

enum class BookKind : std::uint8_t { Ordinary = 0, Default = 1, Central = 2 };

struct AddressBookInfo {
    std::string key;
    std::string name;
    std::string account_name;
    bool shared = false;   // the account is not the user's own
    bool writable = false; // the book is editable and the account not read-only
    BookKind kind = BookKind::Ordinary;
    friend bool operator==(const AddressBookInfo&, const AddressBookInfo&) = default;
};

struct GroupInfo {
    std::string key;
    std::string name;
    std::vector<std::string> members; // keys of the member cards
    friend bool operator==(const GroupInfo&, const GroupInfo&) = default;
};

struct Share {
    std::string principal; // the principal id
    bool may_write = false;
    friend bool operator==(const Share&, const Share&) = default;
};

// The share a rights object grants: write, read only, or none.
std::optional<Share> share_from_rights(std::string_view principal, const Json& rights);

// The one failure of an edit; `number()` is what the people module words.
struct ContactStoreError {
    struct UnknownContact {
        std::string key;
        friend bool operator==(const UnknownContact&, const UnknownContact&) = default;
    };
    struct UnknownAddressBook {
        std::string key; // empty when there is no suitable own account
        friend bool operator==(const UnknownAddressBook&, const UnknownAddressBook&) = default;
    };
    struct ReadOnly {
        std::string key; // of the book
        friend bool operator==(const ReadOnly&, const ReadOnly&) = default;
    };
    struct Invalid {
        std::vector<fields::ContactProblem> problems;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct GroupNameMissing {
        friend bool operator==(const GroupNameMissing&, const GroupNameMissing&) = default;
    };
    struct UnknownGroup {
        std::string key;
        friend bool operator==(const UnknownGroup&, const UnknownGroup&) = default;
    };
    struct AddressBookName {
        friend bool operator==(const AddressBookName&, const AddressBookName&) = default;
    };
    struct NotOwner {
        std::string key;
        friend bool operator==(const NotOwner&, const NotOwner&) = default;
    };
    struct LastAddressBook {
        std::string key;
        friend bool operator==(const LastAddressBook&, const LastAddressBook&) = default;
    };
    struct UnknownShareTarget {
        friend bool operator==(const UnknownShareTarget&, const UnknownShareTarget&) = default;
    };
    std::variant<UnknownContact, UnknownAddressBook, ReadOnly, Invalid, GroupNameMissing,
                 UnknownGroup, AddressBookName, NotOwner, LastAddressBook, UnknownShareTarget>
        value;

    std::size_t number() const { return value.index(); }
    // The Fluent key of the text the people module shows.
    std::string_view text_key() const;
    friend bool operator==(const ContactStoreError&, const ContactStoreError&) = default;
};

template <class T> using StoreResult = std::expected<T, ContactStoreError>;

// What the navigation counts of one book: how many contacts `contacts_in_book` gives, and the
// keys of its favourites in that order.
struct BookTally {
    std::size_t contacts = 0;
    std::vector<std::string> favorites;
    friend bool operator==(const BookTally&, const BookTally&) = default;
};

// How the people module reads and changes contacts. Every operation is answered from memory at
// once; edits are queued for the server. Reads return copies.
class ContactStore {
public:
    virtual ~ContactStore() = default;

    virtual std::vector<AddressBookInfo> address_books() = 0;
    virtual std::vector<fields::ContactEntry> contacts_in_book(std::string_view book_key) = 0;
    virtual std::optional<fields::ContactEntry> contact(std::string_view key) = 0;
    virtual std::vector<GroupInfo> groups() = 0;
    // Errors: Invalid, UnknownAddressBook, ReadOnly.
    virtual StoreResult<fields::ContactEntry> create_contact(std::string_view book_key,
                                                             fields::Contact contact) = 0;
    // Errors: Invalid, UnknownContact, UnknownAddressBook, ReadOnly.
    virtual StoreResult<fields::ContactEntry> update_contact(std::string_view key,
                                                             fields::Contact contact) = 0;
    // Errors: UnknownContact, UnknownAddressBook, ReadOnly.
    virtual StoreResult<void> delete_contact(std::string_view key) = 0;
    // Errors: UnknownContact. A contact of a book that cannot be written is marked in memory.
    virtual StoreResult<void> set_favorite(std::string_view key, bool favorite) = 0;
    // Errors: GroupNameMissing, UnknownAddressBook (empty key), UnknownContact.
    virtual StoreResult<GroupInfo> create_group(std::string_view name,
                                                std::vector<std::string> member_keys) = 0;
    // Errors: UnknownGroup, UnknownAddressBook, ReadOnly, GroupNameMissing, UnknownContact.
    virtual StoreResult<GroupInfo> update_group(std::string_view key, std::string_view name,
                                                std::vector<std::string> member_keys) = 0;
    // Errors: UnknownGroup, UnknownAddressBook, ReadOnly.
    virtual StoreResult<void> delete_group(std::string_view key) = 0;
    // Errors: AddressBookName, UnknownAddressBook (empty key).
    virtual StoreResult<AddressBookInfo> create_address_book(std::string_view name) = 0;
    // Errors: AddressBookName, UnknownAddressBook, NotOwner.
    virtual StoreResult<void> rename_address_book(std::string_view key, std::string_view name) = 0;
    // Errors: UnknownAddressBook, NotOwner, LastAddressBook.
    virtual StoreResult<void> delete_address_book(std::string_view key) = 0;
    virtual std::vector<Principal> share_targets() = 0;
    virtual std::vector<Share> shares(std::string_view book_key) = 0;
    // Errors: UnknownAddressBook, NotOwner.
    virtual StoreResult<void> set_shares(std::string_view book_key, std::vector<Share> shares) = 0;
    // Every book's contacts in book order; a card in two books comes twice.
    std::vector<fields::ContactEntry> all_contacts();
    virtual std::optional<AddressBookInfo> address_book(std::string_view key) = 0;
    virtual std::optional<GroupInfo> group(std::string_view key) = 0;
    // The contacts that match every word of the query; a blank query finds nothing. Shared
    // instead of copied, as `shared_contact` gives them: a short query matches many contacts.
    virtual std::vector<std::shared_ptr<const fields::ContactEntry>> search(std::string_view query);
    // What `contact` gives, shared instead of copied, so that a caller reading many contacts
    // for a few texts does not copy every field; null for an unknown key or a group. The entry
    // never changes; the store makes a new one when the contact changes.
    virtual std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view key);
    // What `contacts_in_book` gives, narrowed to the contacts that match every word of the query
    // (a blank query keeps them all) and shared instead of copied: the people list reads a book
    // per keystroke.
    virtual std::vector<std::shared_ptr<const fields::ContactEntry>>
    shared_contacts_in_book(std::string_view book_key, std::string_view query);
    // The book's counts without handing out its entries; read per keystroke for every book.
    virtual BookTally book_tally(std::string_view book_key);
    // What `fields::rank_address_suggestions` gives; read per keystroke of a recipient. This
    // store ranks the entries `search` finds, then the members of each group whose folded name
    // holds every word, group after group in `groups` order, each as `shared_contact` gives it.
    virtual std::vector<fields::AddressSuggestion>
    address_suggestions(std::string_view text, const fields::SuggestionOptions& options);
    // The new favourite value. Errors: UnknownContact.
    StoreResult<bool> toggle_favorite(std::string_view key);
};

// ---- the state -----------------------------------------------------------------------------

struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept {
        return std::hash<std::string>{}(p.first) * 31 + std::hash<std::string>{}(p.second);
    }
};

// Where each card sits in `ContactsState::cards`, as a hint: a found position is checked against
// the card there, and a miss rebuilds the index, so it never needs to be told of changes. It is
// a cache of `cards` and takes no part in comparing states.
struct CardPositions {
    mutable std::unordered_map<std::pair<std::string, std::string>, std::size_t, PairHash> by_key;
    friend bool operator==(const CardPositions&, const CardPositions&) { return true; }
};

// What a keystroke's search and the group list read instead of the cards' JSON: per card its
// entry, folded match text, books and group data, the contacts of each book in list order, and
// every group with its members resolved. Built by `ContactsState::prepared`.
struct PreparedCard {
    std::shared_ptr<const fields::ContactEntry> entry; // the card's own cell
    fields::MatchText match;
    std::vector<std::string> book_ids; // "addressBookIds" mapped to true
    bool group = false;
    std::optional<std::string> uid;
    std::string name;                 // a group's name
    std::vector<std::string> members; // a group's member uids
    // What the suggestions rank a contact by: its sort name's order key, and per e-mail row the
    // address key (empty for a blank row) with its hash.
    std::string order_key;
    std::uint64_t order_head = 0;
    std::vector<std::pair<std::string, std::size_t>> address_keys;
    // The entry by value: a rebuilt cell is equal, not the same.
    friend bool operator==(const PreparedCard& a, const PreparedCard& b);
};

struct PreparedIndex {
    std::vector<std::shared_ptr<const PreparedCard>> cards; // beside `ContactsState::cards`
    // Each card's entry cell, checked against the cards without reaching into `cards`. The
    // prepared cards hold the cells, so an address here is never reused by another cell.
    std::vector<const fields::ContactEntry*> cells;
    // The book each listed book key leads to, in `address_books` order, and its contact cards.
    std::vector<std::optional<std::pair<std::string, std::string>>> books;
    struct Listed {
        std::size_t card = 0;
        std::size_t offset = 0; // of its match text in `texts`
        std::size_t size = 0;
        bool favorite = false; // the entry's own flag, so that counting reads no entry
        friend bool operator==(const Listed&, const Listed&) = default;
    };
    std::vector<std::vector<Listed>> book_cards;
    // The cards' folded match texts one after another, each ended by a line feed (groups have an
    // empty one), so that a search reads one block of memory.
    std::string texts;
    std::vector<std::size_t> card_ends; // where each card's text and its line feed end
    std::vector<GroupInfo> groups;
    // Per group of `groups`: its folded name, and where the card of each member key sits (the
    // key's first position), so that a keystroke neither folds names nor looks keys up.
    std::vector<std::string> group_names;
    std::vector<std::vector<std::size_t>> group_member_cards;
    // Per card, what the suggestions rank it by, side by side, so that ranking many matches reads
    // no entry; the views point into the prepared cards.
    struct Suggestible {
        std::uint64_t order_head = 0;
        std::string_view order_key;
        std::span<const std::pair<std::string, std::size_t>> address_keys;
        bool favorite = false; // the entry's own flag
        bool group = false;
        friend bool operator==(const Suggestible& a, const Suggestible& b) {
            return a.order_head == b.order_head && a.order_key == b.order_key &&
                   std::equal(a.address_keys.begin(), a.address_keys.end(), b.address_keys.begin(),
                              b.address_keys.end()) &&
                   a.favorite == b.favorite && a.group == b.group;
        }
    };
    std::vector<Suggestible> suggestibles;
    // Card key → its first position. The keys view the prepared cards' entries, which `cards`
    // keeps alive, so that laying the index out again copies no key.
    std::unordered_map<std::string_view, std::size_t> by_key;
    bool unique_keys = true; // no key is held by two cards
    // A search's marks per card and the cards it found, kept so that a keystroke allocates no
    // large block but its answer.
    mutable std::vector<char> has_first;
    mutable std::vector<std::size_t> first_found; // the cards that hold every word, ascending
    mutable std::vector<std::size_t> found;
    // Cards by value, books and groups as they are.
    friend bool operator==(const PreparedIndex& a, const PreparedIndex& b);
};

// The index as kept in the state: a cache of `cards`, `books`, `accounts` and `aliases`, taking
// no part in comparing states. Each read checks it against the cards' entry cells (which every
// change of a card's JSON empties) and the book list, and prepares again only what changed.
struct PreparedCache {
    mutable PreparedIndex index;
    // The index was checked against the cards, and the state has not been open to changes
    // since: set by `Shared::read_state`, cleared by `Shared::with_state`, never copied.
    mutable bool current = false;

    PreparedCache() = default;
    PreparedCache(const PreparedCache& other) : index(other.index) {}
    PreparedCache(PreparedCache&& other) noexcept : index(std::move(other.index)) {}
    PreparedCache& operator=(const PreparedCache& other) {
        index = other.index;
        current = false;
        return *this;
    }
    PreparedCache& operator=(PreparedCache&& other) noexcept {
        index = std::move(other.index);
        current = false;
        return *this;
    }
    friend bool operator==(const PreparedCache&, const PreparedCache&) { return true; }
};

struct ContactsState {
    std::vector<ContactsAccount> accounts;
    std::vector<AddressBook> books;                       // grouped by account
    std::unordered_map<std::string, std::string> states;  // account id → ContactCard state
    std::unordered_map<std::string, std::string> aliases; // old local key → server id
    std::uint64_t next_local = 0;
    bool unanswered = false; // a sent operation's answer was lost
    std::vector<Principal> principals;
    std::unordered_set<std::string> unconfirmed; // cards whose accepted change has not come back
    std::vector<CardEntry> cards;
    std::map<std::string, std::optional<Json>> conflicts; // key → server card (none: deleted)
    std::deque<PendingOp> queue;                          // oldest first
    ostrel_store::file::Changes changes;
    std::unordered_set<std::string> local_favorites; // favourites of read-only books, memory only
    std::unordered_set<std::pair<std::string, std::string>, PairHash> trusted_books;
    std::uint64_t round = 0;
    bool accounts_known = false;
    bool family_first = false;
    CardPositions positions;
    PreparedCache search_cache;
    mutable std::uint64_t last_seq = 0; // numbers of picked operations; memory only

    ContactsState() = default;
    ContactsState(std::vector<ContactsAccount> accounts, bool family_first);

    friend bool operator==(const ContactsState&, const ContactsState&) = default;

    // -- lookups --
    const ContactsAccount* account(std::string_view id) const;
    std::optional<std::size_t> book_index(std::string_view key) const;
    std::optional<std::size_t> card_index(std::string_view key) const;
    std::optional<std::string> card_key_by_uid(std::string_view account,
                                               std::string_view uid) const;

    // The card's entry, built on first use; a local favourite shows as a favourite.
    fields::ContactEntry contact_entry(const CardEntry& card) const;
    // Builds the card's entry cell when it is empty, handing out nothing. Distinct cards may be
    // filled on several threads at once (the cache load does so while each card is fresh).
    void fill_entry(const CardEntry& card) const;
    AddressBookInfo book_info(const AddressBook& book) const;
    BookKind book_kind(const AddressBook& book, const ContactsAccount& account) const;
    GroupInfo group_info(const CardEntry& card) const;

    // -- server data: each returns whether anything visible changed --
    bool only_in_trusted_books(std::string_view account, const Json& card) const;
    // Keeps the data of the accounts that remain, or empties everything when the main account is
    // another one. An empty list changes nothing and is asked for again.
    bool apply_accounts(std::vector<ContactsAccount> list);
    bool apply_card_changes(std::string_view account, remote::CardChanges changes);
    bool apply_all_cards(std::string_view account, std::string new_state, std::vector<Json> list);
    // One server card: a conflict records it, a pending local change keeps the local version.
    bool merge_server_card(std::string_view account, std::string id, Json card, bool found,
                           std::size_t position, bool pending);
    bool pending_card_op(std::string_view account, std::string_view id) const;
    // Whether the account's books changed.
    bool apply_address_books(std::string_view account, const std::vector<Json>& list);
    // Whether the principals changed (order counts).
    bool apply_principals(std::vector<Principal> list);

    // -- reads of the store --
    std::vector<AddressBookInfo> address_books() const;
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view book_key) const;
    std::optional<fields::ContactEntry> contact(std::string_view key) const;
    // The card's own entry cell, or a copy when a local favourite shows differently.
    std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view key) const;
    // The book's contacts that match all tokens (none: all), in `contacts_in_book` order, as
    // `shared_contact` gives them.
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    shared_contacts_in_book(std::string_view book_key,
                            std::span<const fields::SearchToken> tokens) const;
    BookTally book_tally(std::string_view book_key) const;
    std::vector<GroupInfo> groups() const;
    // The contacts of every book in book order that match all tokens (a card in two books comes
    // twice), as `shared_contact` gives them; no tokens: none.
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    search(std::span<const fields::SearchToken> tokens) const;
    // The ranked suggestions for the tokens (none: none), from the prepared index.
    std::vector<fields::AddressSuggestion>
    address_suggestions(std::span<const fields::SearchToken> tokens,
                        const fields::SuggestionOptions& options) const;
    // The index brought up to date with the cards and books.
    const PreparedIndex& prepared() const;
    // What the index keeps of the card, its entry cell built with the state's name order
    // (`family_first`). Distinct cards may be prepared on several threads at once and without
    // the state: the cache load prepares each card while the file is still read.
    static std::shared_ptr<const PreparedCard> prepared_card(const CardEntry& card,
                                                             bool family_first);
    // The index laid out anew from `list`, what `prepared_card` gave for each card in `cards`
    // order.
    void adopt_prepared(std::vector<std::shared_ptr<const PreparedCard>> list) const;
    // The same built from nothing, for comparison.
    PreparedIndex prepare_from_scratch() const;
    std::optional<AddressBookInfo> address_book(std::string_view key) const;
    std::optional<GroupInfo> group(std::string_view key) const;
    std::vector<Share> shares(std::string_view book_key) const;

    // -- local edits: each checks everything before its first change --
    StoreResult<fields::ContactEntry> create_contact(std::string_view book_key,
                                                     const fields::Contact& contact);
    StoreResult<fields::ContactEntry> update_contact(std::string_view key,
                                                     const fields::Contact& contact);
    StoreResult<void> delete_contact(std::string_view key);
    StoreResult<void> set_favorite(std::string_view key, bool favorite);
    StoreResult<GroupInfo> create_group(std::string_view name,
                                        const std::vector<std::string>& member_keys);
    StoreResult<GroupInfo> update_group(std::string_view key, std::string_view name,
                                        const std::vector<std::string>& member_keys);
    StoreResult<void> delete_group(std::string_view key);
    StoreResult<AddressBookInfo> create_address_book(std::string_view name);
    StoreResult<void> rename_address_book(std::string_view key, std::string_view name);
    StoreResult<void> delete_address_book(std::string_view key);
    StoreResult<void> set_shares(std::string_view book_key, const std::vector<Share>& shares);

    // -- sending --
    // The first queued operation whose card has no conflict (book operations always pass) and
    // that `held` does not hold back, with its payload; nothing is changed but the operation's
    // in-memory number.
    std::optional<Outgoing> next_outgoing(const HeldBack& held = {}) const;
    // Removes the operation that was sent (by its number; without one, the next by the same
    // rule) and clears `unanswered` as `answered` does. None when the user removed it meanwhile.
    std::optional<PendingOp> take_next_outgoing(std::optional<std::uint64_t> sent = std::nullopt);
    // Where the operation numbered `sent` is (0: the next by the selection rule); none when it
    // is no longer queued.
    std::optional<std::size_t> queued_position(std::uint64_t sent) const;
    // The server accepted the operation `sent` (as `next_outgoing` gave it; without it, the next
    // by the selection rule): local ids become the server's and edits made during the send are
    // queued as a follow-up. When the user removed the operation meanwhile, an object the server
    // has just created is queued for destruction.
    void apply_op_accepted(std::optional<std::string> server_id, const Json& payload,
                           const PendingOp* sent = nullptr);
    // The server refused `sent`: its local edit is taken back.
    void roll_back_op(const PendingOp* sent = nullptr);
    // The server refused `sent` once more for a reason a retry does not change, in a round in
    // which it answered other requests; it stays queued. The refusals counted so far, 0 when it
    // is no longer queued.
    std::uint32_t count_refusal(const PendingOp& sent);
    // `sent` was refused too often and leaves the queue: a card's local change stays as it is
    // and becomes a conflict with `server` (the server's copy, none when it has none); a book
    // operation is taken back. False when it was no longer queued.
    bool give_up_op(const PendingOp& sent, std::optional<Json> server);
    void record_alias(std::string_view account, std::string_view local_id,
                      std::string_view server_id);

    // -- conflicts --
    // The server's card (none: deleted) for the card of the operation `sent`; the operation
    // stays queued and waits until the user decides.
    void record_conflict(std::optional<Json> server, const PendingOp* sent = nullptr);
    std::vector<ConflictInfo> conflict_list() const;
    // keep_local: the local change goes out as it is; otherwise the server's version wins.
    // False when the key has no conflict.
    bool resolve_conflict(std::string_view key, bool keep_local);

    // -- steps of the edits --
    StoreResult<std::size_t> writable_book(std::string_view book_key) const;
    StoreResult<std::size_t> owned_book_index(std::string_view book_key) const;
    StoreResult<std::vector<std::string>> member_uids(std::string_view account,
                                                      const std::vector<std::string>& keys) const;
    std::optional<Json> update_base(std::string_view account, std::string_view id,
                                    const Json& card) const;
    std::size_t insert_local_card(std::string account, Json card);
    void queue_card_update(std::size_t index, Json before);
    void queue_card_destroy(const CardEntry& removed);
    void mark_card(std::string_view key);
    // Sets `unanswered`, marking the small snapshot when it changes.
    void set_unanswered(bool value);
    // The server answered a request: `unanswered` clears, unless a create is still queued.
    void answered();
};

// (card id, card) of the cards to keep: those with a string "id" not only in trusted books.
std::vector<std::pair<std::string, Json>> trusted_card_filter(const ContactsState& state,
                                                              std::string_view account,
                                                              std::vector<Json> cards);

// ---- the shared record ---------------------------------------------------------------------

class ChangeListeners {
public:
    using Listener = std::function<void(const ContactsEvent&)>;
    // Listeners run on the notifying thread with the listener lock held: they hand the event on
    // and must not add listeners or notify.
    void add(Listener listener);
    void notify(const ContactsEvent& event);

private:
    std::mutex mutex_;
    std::vector<Listener> listeners_;
};

class SyncSignal {
public:
    // Ends the current or next wait at once.
    void request();
    // Until a request or the interval has passed; the request is consumed.
    void wait(std::chrono::nanoseconds interval);
    // A request is recorded and not consumed yet.
    bool pending();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool sync_requested_ = false;
};

// One per contacts source, held by the handle and the sync thread.
class Shared {
public:
    Shared(std::vector<ContactsAccount> accounts, bool family_first);

    // Runs `f` on the state under its mutex.
    template <class F> decltype(auto) with_state(F&& f) {
        std::lock_guard lock(state_mutex_);
        state_.search_cache.current = false;
        return std::forward<F>(f)(state_);
    }
    // The same for a read: the contacts index is checked against the cards once, and trusted
    // without looking at every card again until the state is next open to changes, so that a
    // keystroke's search costs what its matches cost.
    template <class F> decltype(auto) read_state(F&& f) {
        std::lock_guard lock(state_mutex_);
        const ContactsState& s = state_;
        if (!s.search_cache.current) {
            (void)s.prepared();
            s.search_cache.current = true;
        }
        return std::forward<F>(f)(s);
    }

    ChangeListeners listeners;
    SyncSignal signal;
    std::atomic<bool> stop{false};

    // The cache writer; set once, then never replaced.
    std::shared_ptr<ostrel_store::file::Writer> writer() const;
    // False when a writer was set before.
    bool set_writer(std::shared_ptr<ostrel_store::file::Writer> writer);

    // Lines for the program's log; none until the application sets it. Never called with the
    // state mutex held.
    void set_log(std::function<void(const std::string&)> log);
    void log(const std::string& line) const;

    // The send in flight, so that a shut-down lets its outcome be saved: `begin_send` marks it
    // and says false once `stop` is set (nothing more goes out); `end_send` follows after the
    // outcome was applied; `wait_sends` returns when none is in flight, at the latest after
    // `limit`.
    bool begin_send();
    void end_send();
    void wait_sends(std::chrono::nanoseconds limit);

private:
    std::mutex state_mutex_;
    ContactsState state_;
    mutable std::mutex writer_mutex_;
    std::shared_ptr<ostrel_store::file::Writer> writer_;
    mutable std::mutex log_mutex_; // held alone
    std::function<void(const std::string&)> log_;
    std::mutex send_mutex_; // held alone, never with another mutex of this record
    std::condition_variable send_cv_;
    bool sending_ = false;
};

// Wakes the cache writer when the state holds changes to save; called with the state locked.
void save_if_dirty(const ContactsState& state, const Shared& shared);

// What the sync thread is started with.
struct SyncSetup {
    std::optional<std::filesystem::path> cache_path; // "kontakte.sqlite" in the cache directory
    std::chrono::nanoseconds interval{std::chrono::seconds(30)};
    std::shared_ptr<Shared> shared; // a second reference; dropping it stops nothing
    std::unique_ptr<remote::ContactsRemote> remote;
    ostrel_store::file::StoreOptions store_options;
};

enum class SendEnd {
    Done,    // nothing left to send
    Held,    // the server was busy: the rest waits for the next round, the pull goes on
    Offline, // the connection failed: the round ends offline
    Stopped, // `stop` was set: nothing more is sent
};

// An operation the server refused in a send pass, not counted yet.
struct Refusal {
    PendingOp op;
    remote::RemoteError error;
};

struct SendResult {
    SendEnd end = SendEnd::Done;
    bool changed = false; // a refusal took an edit back, which the people module must read
    std::vector<Refusal> refused;
    bool answered = false; // an operation got an answer other than a failed request
};

// The send step of a round: the queued operations go out one at a time, oldest first, and each
// outcome is applied (accepted, conflict, refused) before the next is picked.
SendResult send_pending(Shared& shared, remote::ContactsRemote& remote);
// The end of a round: the refusals of `sent` count only when the server answered something else
// in it (`answered`: the pull did; or another operation of the pass), since a server that fails
// every request says nothing about the operations. Those refused often enough leave the queue.
// True when that took an edit back.
bool settle_refusals(Shared& shared, remote::ContactsRemote& remote, const SendResult& sent,
                     bool answered);

// The sync loop; returns once `stop` is seen, after the cache writer has saved and ended.
void run_sync(SyncSetup setup);
// Runs the loop on the detached thread "ostrel-contacts-sync".
void spawn_sync(std::shared_ptr<Shared> shared, std::unique_ptr<remote::ContactsRemote> remote,
                std::chrono::nanoseconds interval, std::optional<std::filesystem::path> cache_path);

// The app's handle on one contacts source; dropping it shuts the source's sync down.
class ContactsHandle final : public ContactStore {
public:
    ContactsHandle(std::vector<ContactsAccount> accounts, bool family_first);
    ~ContactsHandle() override;
    ContactsHandle(const ContactsHandle&) = delete;
    ContactsHandle& operator=(const ContactsHandle&) = delete;

    // The shared record, for the sync thread. It stays valid as long as the pointer is held.
    std::shared_ptr<Shared> shared() const { return shared_; }

    void request_sync();
    // Sets the stop flag for good, wakes the sync thread, waits for a send in flight to get its
    // answer (at most `SEND_WAIT_LIMIT`) and shuts the cache writer down.
    void shutdown();
    static constexpr std::chrono::seconds SEND_WAIT_LIMIT{60};

    std::vector<ConflictInfo> conflicts();
    // Tells the listeners `Changed` and wakes the sync thread when a conflict was resolved.
    void resolve_conflict(std::string_view key, bool keep_local);

    std::vector<AddressBookInfo> address_books() override;
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view book_key) override;
    std::optional<fields::ContactEntry> contact(std::string_view key) override;
    std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view key) override;
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    shared_contacts_in_book(std::string_view book_key, std::string_view query) override;
    BookTally book_tally(std::string_view book_key) override;
    std::vector<GroupInfo> groups() override;
    StoreResult<fields::ContactEntry> create_contact(std::string_view book_key,
                                                     fields::Contact contact) override;
    StoreResult<fields::ContactEntry> update_contact(std::string_view key,
                                                     fields::Contact contact) override;
    StoreResult<void> delete_contact(std::string_view key) override;
    StoreResult<void> set_favorite(std::string_view key, bool favorite) override;
    StoreResult<GroupInfo> create_group(std::string_view name,
                                        std::vector<std::string> member_keys) override;
    StoreResult<GroupInfo> update_group(std::string_view key, std::string_view name,
                                        std::vector<std::string> member_keys) override;
    StoreResult<void> delete_group(std::string_view key) override;
    StoreResult<AddressBookInfo> create_address_book(std::string_view name) override;
    StoreResult<void> rename_address_book(std::string_view key, std::string_view name) override;
    StoreResult<void> delete_address_book(std::string_view key) override;
    std::vector<Principal> share_targets() override;
    std::vector<Share> shares(std::string_view book_key) override;
    StoreResult<void> set_shares(std::string_view book_key, std::vector<Share> shares) override;
    std::optional<AddressBookInfo> address_book(std::string_view key) override;
    std::optional<GroupInfo> group(std::string_view key) override;
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    search(std::string_view query) override;
    std::vector<fields::AddressSuggestion>
    address_suggestions(std::string_view text, const fields::SuggestionOptions& options) override;

private:
    // Runs an edit under the state mutex, hands its changes to the cache writer before
    // unlocking, and wakes the sync thread after unlocking when it succeeded.
    template <class F> auto edit(F&& f);

    std::shared_ptr<Shared> shared_;
};

} // namespace ostrel_jmap_contacts::state
