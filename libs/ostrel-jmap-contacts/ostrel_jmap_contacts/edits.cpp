// The local edits of the contacts state (state.hpp): each one checks everything before its
// first change, changes the state at once, queues what the server must learn and marks what
// the cache must save.

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using mapping::is_group;
using mapping::member;

using Error = ContactStoreError;

// Builds the error alternative `E` from the arguments and wraps it, so that a method returning any
// `StoreResult` can return it directly.
template <class E, class... A> std::unexpected<ContactStoreError> failure(A&&... args) {
    return std::unexpected(ContactStoreError{E{std::forward<A>(args)...}});
}

std::string trimmed(std::string_view s) {
    return std::string(ostrel_core::text::trim(s));
}

bool same_json(const Json& a, const Json& b) {
    return json_equal(a, b);
}

} // namespace

// ---- steps ----------------------------------------------------------------------------------

StoreResult<std::size_t> ContactsState::writable_book(std::string_view book_key) const {
    // Finds the book and refuses it if its account is missing or read-only, or the book itself is
    // not editable. The result is a position in `books`, so it holds just until a book is added or
    // removed.
    const auto index = book_index(book_key);
    if (!index)
        return failure<Error::UnknownAddressBook>(std::string(book_key));
    const auto& book = books[*index];
    const ContactsAccount* acc = account(book.account);
    if (acc == nullptr || acc->read_only || !book.editable)
        return failure<Error::ReadOnly>(std::string(book_key));
    return *index;
}

// Stricter than `writable_book` about the account, which must be personal, but it does not look at
// the book's `editable` flag: renaming, sharing and deleting depend on ownership, not on the right
// to edit cards.
StoreResult<std::size_t> ContactsState::owned_book_index(std::string_view book_key) const {
    const auto index = book_index(book_key);
    if (!index)
        return failure<Error::UnknownAddressBook>(std::string(book_key));
    const ContactsAccount* acc = account(books[*index].account);
    if (acc == nullptr || !acc->personal || acc->read_only)
        return failure<Error::NotOwner>(std::string(book_key));
    return *index;
}

// Translates contact keys into the uids that a group stores. One bad key refuses the whole list:
// an unknown card, a card of another account, a group, or a card without a text uid. Duplicates
// collapse and the first order stays, so keys with the uids u1, u2, u1 give u1, u2.
StoreResult<std::vector<std::string>>
ContactsState::member_uids(std::string_view account_id,
                           const std::vector<std::string>& keys) const {
    std::vector<std::string> uids;
    for (const auto& key : keys) {
        const auto index = card_index(key);
        const Json* uid = index ? member(cards[*index].raw, "uid") : nullptr;
        // The test of `index` has to come first, since the following ones read the card at that
        // position.
        if (!index || cards[*index].account != account_id || is_group(cards[*index].raw) ||
            uid == nullptr || !uid->is_string())
            return failure<Error::UnknownContact>(key);
        const auto& text = uid->get_ref<const std::string&>();
        if (std::find(uids.begin(), uids.end(), text) == uids.end())
            uids.push_back(text);
    }
    return uids;
}

// Gives the card content that a new change starts from, or nothing when there is no settled server
// version to name: the card has a local id, is still unconfirmed, or is in conflict. `card` must
// be the content before the edit.
std::optional<Json> ContactsState::update_base(std::string_view account_id, std::string_view id,
                                               const Json& card) const {
    if (is_local_id(id))
        return std::nullopt;
    const auto key = object_key(account_id, id);
    if (unconfirmed.contains(key) || conflicts.contains(key))
        return std::nullopt;
    return card;
}

// Works by key alone, so it also serves for cards that have already been taken out of `cards`.
void ContactsState::mark_card(std::string_view key) {
    changes.mark_doc(CARD_DOC, key);
}

// Setting the same value again marks nothing, which spares the cache a needless save.
void ContactsState::set_unanswered(bool value) {
    if (unanswered == value)
        return;
    unanswered = value;
    changes.mark_meta(SMALL_META);
}

// Adds the card under a fresh local id and queues its creation. The counter goes up before use, so
// a count of 4 gives "local-5"; books draw on the same counter. The new card goes at the end, so
// positions of existing cards stay valid, but references into `cards` may not.
std::size_t ContactsState::insert_local_card(std::string account_id, Json card) {
    ++next_local;
    auto id = "local-" + std::to_string(next_local);
    cards.push_back({account_id, id, std::move(card), nullptr});
    mark_card(cards.back().key());
    queue.push_back({PendingOp::Create{std::move(account_id), std::move(id)}});
    changes.mark_meta(SMALL_META);
    changes.mark_queue();
    return cards.size() - 1;
}

// Call this after the card has been changed, with its former content in `before`. The card is
// marked for saving in either case, but a second operation is queued only if none concerns it yet,
// so several edits made offline go out as one.
void ContactsState::queue_card_update(std::size_t index, Json before) {
    const auto& card = cards[index];
    mark_card(card.key());
    const bool queued = std::any_of(queue.begin(), queue.end(), [&](const PendingOp& op) {
        return op.concerns_card(card.account, card.id);
    });
    if (queued)
        return; // the queued operation sends the card as it is then
    // Has to be computed before `before` is moved into the operation.
    auto base = update_base(card.account, card.id, before);
    queue.push_back({PendingOp::Update{card.account, card.id, std::move(before), std::move(base)}});
    changes.mark_queue();
}

// Expects the card to be out of `cards` already. All its queued operations are replaced by at most
// one deletion, and what that deletion looks like depends on what was waiting.
void ContactsState::queue_card_destroy(const CardEntry& removed) {
    mark_card(removed.key());
    changes.mark_queue();
    bool had_create = false;
    // The outer optional tells whether an update was found, the inner one is that update's base,
    // which may itself be empty. Both must be kept apart: an update without a base must not be
    // mistaken for no update.
    std::optional<std::optional<Json>> update_base_found;
    for (const auto& op : queue) {
        if (!op.concerns_card(removed.account, removed.id))
            continue;
        if (std::holds_alternative<PendingOp::Create>(op.op))
            had_create = true;
        else if (const auto* u = std::get_if<PendingOp::Update>(&op.op); u && !update_base_found)
            update_base_found = u->base;
    }
    // The first queued update knows the content from before the local edits, while `removed.raw`
    // already contains them. If the card was edited from A to B and is then deleted, the deletion
    // has to carry A as its base, not B.
    auto base = update_base_found ? std::move(*update_base_found)
                                  : update_base(removed.account, removed.id, removed.raw);
    const auto concerns = [&](const PendingOp& op) {
        return op.concerns_card(removed.account, removed.id);
    };
    // Taken before the erase, and still right after it, because nothing ahead of the first match
    // is removed. With the queue P, create X, Q, update X the position is 1; the erase leaves P,
    // Q, and the deletion goes between them.
    const auto first = std::find_if(queue.begin(), queue.end(), concerns) - queue.begin();
    std::erase_if(queue, concerns);
    if (had_create) {
        // A create whose send got no answer may have made the card on the server: in its place
        // goes a deletion of whatever the server holds under the card's uid, or the next pull
        // would bring the card back.
        if (unanswered)
            queue.insert(queue.begin() + first,
                         {PendingOp::Destroy{removed.account, removed.id, removed.raw, {}}});
        return; // else the server never saw the card
    }
    queue.push_back(
        {PendingOp::Destroy{removed.account, removed.id, removed.raw, std::move(base)}});
}

// ---- contacts -------------------------------------------------------------------------------

StoreResult<fields::ContactEntry> ContactsState::create_contact(std::string_view book_key,
                                                                const fields::Contact& contact) {
    // Validation comes before the book lookup, so invalid fields are reported even when the book
    // is unknown too.
    if (auto problems = fields::validate_contact(contact); !problems.empty())
        return failure<Error::Invalid>(std::move(problems));
    const auto book = writable_book(book_key);
    if (!book)
        return std::unexpected(book.error());
    // This reference stays valid through the insert, which touches `cards` and `queue` but not
    // `books`.
    const auto& target = books[*book];
    auto card = mapping::new_contact_card(contact, target.id, new_card_uid());
    const auto index = insert_local_card(target.account, std::move(card));
    return contact_entry(cards[index]);
}

StoreResult<fields::ContactEntry> ContactsState::update_contact(std::string_view key,
                                                                const fields::Contact& contact) {
    if (auto problems = fields::validate_contact(contact); !problems.empty())
        return failure<Error::Invalid>(std::move(problems));
    const auto index = card_index(key);
    if (!index)
        return failure<Error::UnknownContact>(std::string(key));
    if (auto book = writable_book(card_book_key(cards[*index])); !book)
        return std::unexpected(book.error());
    auto& card = cards[*index];
    // The copy has to be made before the write: it is compared with the result and, if they
    // differ, becomes the `before` of the queued update. An edit that changes nothing queues
    // nothing.
    Json before = card.raw;
    mapping::write_contact(card.raw, contact);
    card.changed();
    if (!same_json(card.raw, before))
        queue_card_update(*index, std::move(before));
    return contact_entry(cards[*index]);
}

// Takes the contact out of `cards`, then out of the groups of the same account that list its uid,
// and queues its own deletion last. Each changed group is queued as an ordinary card update.
StoreResult<void> ContactsState::delete_contact(std::string_view key) {
    const auto index = card_index(key);
    if (!index)
        return failure<Error::UnknownContact>(std::string(key));
    if (auto book = writable_book(card_book_key(cards[*index])); !book)
        return std::unexpected(book.error());
    // Moved out before the erase, since the uid and the later deletion still need the card. The
    // loop below can then run over the remaining cards without meeting it.
    CardEntry removed = std::move(cards[*index]);
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(*index));
    if (const Json* uid = member(removed.raw, "uid"); uid != nullptr && uid->is_string()) {
        const auto& text = uid->get_ref<const std::string&>();
        for (std::size_t i = 0; i < cards.size(); ++i) {
            auto& group = cards[i];
            if (group.account != removed.account || !is_group(group.raw))
                continue;
            const Json* members = member(group.raw, "members");
            // A uid counts as a member only if its value is the boolean true; a group that holds
            // it with another value is left alone and causes no update.
            const Json* in = members == nullptr ? nullptr : member(*members, text);
            if (in == nullptr || !in->is_boolean() || !in->get<bool>())
                continue;
            Json before = group.raw;
            // The remaining members keep their order and the group is written with its present
            // name, so the removed uid is the intended difference.
            auto uids = mapping::true_keys_in_order(members);
            std::erase(uids, text);
            mapping::write_group(group.raw, mapping::card_name(group.raw), uids);
            group.changed();
            queue_card_update(i, std::move(before));
        }
    }
    queue_card_destroy(removed);
    return {};
}

StoreResult<void> ContactsState::set_favorite(std::string_view key, bool favorite) {
    const auto index = card_index(key);
    if (!index)
        return failure<Error::UnknownContact>(std::string(key));
    auto& card = cards[*index];
    // A failed check is not an error here: it selects the other way of keeping the mark, and the
    // caller gets success in both cases.
    if (writable_book(card_book_key(card))) {
        Json before = card.raw;
        mapping::write_favorite(card.raw, favorite);
        if (!same_json(card.raw, before)) {
            card.changed();
            queue_card_update(*index, std::move(before));
        }
        return {};
    }
    // A book that cannot be written keeps the mark in memory only.
    if (favorite)
        local_favorites.insert(card.key());
    else
        local_favorites.erase(card.key());
    return {};
}

// ---- groups ---------------------------------------------------------------------------------

StoreResult<GroupInfo> ContactsState::create_group(std::string_view name,
                                                   const std::vector<std::string>& member_keys) {
    const auto group_name = trimmed(name);
    if (group_name.empty())
        return failure<Error::GroupNameMissing>();
    // The group goes only into a book that can be written: the account's default book when it
    // is editable, else its first editable book. A read-only book would take the group now and
    // lose it at the server's refusal.
    const AddressBook* target = nullptr;
    // Takes the first personal, writable account that has a usable book. If its default book is
    // not editable and its second one is, the second is chosen; an account with no editable book
    // is passed over for the next.
    for (const auto& acc : accounts) {
        if (!acc.personal || acc.read_only)
            continue;
        const AddressBook* first_default = nullptr;
        const AddressBook* first_editable = nullptr;
        for (const auto& book : books) {
            if (book.account != acc.id)
                continue;
            if (book.is_default && first_default == nullptr)
                first_default = &book;
            if (book.editable && first_editable == nullptr)
                first_editable = &book;
        }
        target =
            first_default != nullptr && first_default->editable ? first_default : first_editable;
        if (target != nullptr)
            break;
    }
    if (target == nullptr)
        return failure<Error::UnknownAddressBook>(std::string());
    // Members are looked up in the chosen account, so a contact of another account makes the whole
    // call fail before anything has changed.
    auto uids = member_uids(target->account, member_keys);
    if (!uids)
        return std::unexpected(uids.error());
    auto card = mapping::new_group_card(group_name, *uids, target->id, new_card_uid());
    const auto index = insert_local_card(target->account, std::move(card));
    return GroupInfo{cards[index].key(), group_name, member_keys};
}

StoreResult<GroupInfo> ContactsState::update_group(std::string_view key, std::string_view name,
                                                   const std::vector<std::string>& member_keys) {
    const auto index = card_index(key);
    if (!index || !is_group(cards[*index].raw))
        return failure<Error::UnknownGroup>(std::string(key));
    if (auto book = writable_book(card_book_key(cards[*index])); !book)
        return std::unexpected(book.error());
    // All refusals, including those for unknown members below, come before the first write, so a
    // failed call leaves the group as it was.
    if (trimmed(name).empty())
        return failure<Error::GroupNameMissing>();
    auto uids = member_uids(cards[*index].account, member_keys);
    if (!uids)
        return std::unexpected(uids.error());
    auto& card = cards[*index];
    Json before = card.raw;
    mapping::write_group(card.raw, name, *uids);
    if (!same_json(card.raw, before)) {
        card.changed();
        queue_card_update(*index, std::move(before));
    }
    return group_info(cards[*index]);
}

// Removes the group's card alone; the contacts it lists stay. The key must name a group, so a
// contact cannot be deleted by this route.
StoreResult<void> ContactsState::delete_group(std::string_view key) {
    const auto index = card_index(key);
    if (!index || !is_group(cards[*index].raw))
        return failure<Error::UnknownGroup>(std::string(key));
    if (auto book = writable_book(card_book_key(cards[*index])); !book)
        return std::unexpected(book.error());
    CardEntry removed = std::move(cards[*index]);
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(*index));
    queue_card_destroy(removed);
    return {};
}

// ---- address books --------------------------------------------------------------------------

StoreResult<AddressBookInfo> ContactsState::create_address_book(std::string_view name) {
    const auto book_name = trimmed(name);
    if (book_name.empty())
        return failure<Error::AddressBookName>();
    // The new book goes to the first personal account that can be written; without one the error
    // carries an empty key, as there is no book to name.
    const auto acc = std::find_if(accounts.begin(), accounts.end(), [](const ContactsAccount& a) {
        return a.personal && !a.read_only;
    });
    if (acc == accounts.end())
        return failure<Error::UnknownAddressBook>(std::string());
    // Shares the counter with local cards, but the different prefix shows which kind of object an
    // id belongs to. The book is usable at once under this id.
    ++next_local;
    auto id = "local-book-" + std::to_string(next_local);
    books.push_back({acc->id, id, book_name, true, false, Json()});
    queue.push_back({PendingOp::BookCreate{acc->id, id}});
    changes.mark_meta(SMALL_META);
    changes.mark_queue();
    return AddressBookInfo{object_key(acc->id, id), book_name, acc->name, false, true,
                           BookKind::Ordinary};
}

namespace {

// After a change of a book's record: save it, and queue one update unless a book operation on
// it is queued already.
void book_changed(ContactsState& s, std::size_t index, const AddressBook& before) {
    // `before` has to be a copy made ahead of the change, as the comparison with the live record
    // decides whether anything happened. If an operation on the book is already waiting, the
    // change is saved in the cache but no second one is queued.
    const auto& book = s.books[index];
    if (book == before)
        return;
    s.changes.mark_meta(SMALL_META);
    const bool queued = std::any_of(s.queue.begin(), s.queue.end(), [&](const PendingOp& op) {
        return op.concerns_book(book.account, book.id);
    });
    if (queued)
        return;
    s.queue.push_back({PendingOp::BookUpdate{book.account, book.id, before}});
    s.changes.mark_queue();
}

} // namespace

// The name is trimmed before it is checked and stored, so a name of spaces is refused and outer
// spaces alone do not count as a change.
StoreResult<void> ContactsState::rename_address_book(std::string_view key, std::string_view name) {
    auto book_name = trimmed(name);
    if (book_name.empty())
        return failure<Error::AddressBookName>();
    const auto index = owned_book_index(key);
    if (!index)
        return std::unexpected(index.error());
    const AddressBook before = books[*index];
    books[*index].name = std::move(book_name);
    book_changed(*this, *index, before);
    return {};
}

// Replaces the whole share list: a principal missing from `list` loses its share. If a principal
// appears twice, the later entry wins.
StoreResult<void> ContactsState::set_shares(std::string_view book_key,
                                            const std::vector<Share>& list) {
    const auto index = owned_book_index(book_key);
    if (!index)
        return std::unexpected(index.error());
    const AddressBook before = books[*index];
    // Reads from the copy, so the old rights stay available whatever is written to the live book.
    const Json& current = before.share_with;
    const auto is_true = [](const Json& rights, std::string_view name) {
        const Json* v = member(rights, name);
        return v != nullptr && v->is_boolean() && v->get<bool>();
    };
    Json shares = Json::object();
    for (const auto& share : list) {
        const Json* rights = member(current, share.principal);
        // Existing rights are kept whole when their level already fits, so details such as
        // `mayShare` survive. If a principal has `mayWrite` true, asking for write keeps its
        // object, while asking for read alone builds a new one with `mayWrite` false.
        const bool matches =
            rights != nullptr &&
            ((is_true(*rights, "mayWrite") && share.may_write) ||
             (!is_true(*rights, "mayWrite") && is_true(*rights, "mayRead") && !share.may_write));
        shares[share.principal] = matches ? *rights
                                          : Json::object({{"mayRead", true},
                                                          {"mayWrite", share.may_write},
                                                          {"mayShare", false},
                                                          {"mayDelete", false}});
    }
    // No shares are stored as a null value, the same as in a newly created book, so that an
    // unshared book compares equal and queues no update.
    books[*index].share_with = shares.empty() ? Json() : std::move(shares);
    book_changed(*this, *index, before);
    return {};
}

// Removes the book together with the cards that are in no other book. The account must keep at
// least one book and its default book cannot go; with two books, the one that is not the default
// can be deleted.
StoreResult<void> ContactsState::delete_address_book(std::string_view key) {
    const auto index = owned_book_index(key);
    if (!index)
        return std::unexpected(index.error());
    const auto& target = books[*index];
    const auto count = std::count_if(books.begin(), books.end(), [&](const AddressBook& b) {
        return b.account == target.account;
    });
    if (count < 2 || target.is_default)
        return failure<Error::LastAddressBook>(std::string(key));

    // `target` refers to this very element, so it must not be read after the move; `removed` takes
    // over from here.
    AddressBook removed = std::move(books[*index]);
    books.erase(books.begin() + static_cast<std::ptrdiff_t>(*index));
    changes.mark_meta(SMALL_META);
    changes.mark_queue();

    // These cards travel with the queued deletion of the book, which therefore holds everything
    // that was taken out locally.
    std::vector<CardEntry> removed_cards;
    for (auto it = cards.begin(); it != cards.end();) {
        if (!card_in_book(*it, removed)) {
            ++it;
            continue;
        }
        mark_card(it->key());
        // One true entry means this book is the card's last one, so the card goes too. With two,
        // the card just loses this book and stays; no card update is queued for it.
        if (mapping::true_keys(member(it->raw, "addressBookIds")).size() == 1) {
            removed_cards.push_back(std::move(*it));
            it = cards.erase(it);
            continue;
        }
        // The server takes the book out of such cards by itself.
        it->raw["addressBookIds"].erase(removed.id);
        it->changed();
        ++it;
    }
    // Operations on cards that went with the book have no object any more. This runs before the
    // position of the book's own operations is taken, because it can shift the queue.
    std::erase_if(queue, [&](const PendingOp& op) {
        return std::any_of(removed_cards.begin(), removed_cards.end(),
                           [&](const CardEntry& c) { return op.concerns_card(c.account, c.id); });
    });
    // Comparing the size before and after shows whether a conflict was really dropped, so the
    // conflicts are saved only then.
    const auto conflicts_before = conflicts.size();
    for (const auto& card : removed_cards)
        conflicts.erase(card.key());
    if (conflicts.size() != conflicts_before)
        changes.mark_meta(CONFLICTS_META);

    bool had_create = false;
    const auto concerns = [&](const PendingOp& op) {
        return op.concerns_book(removed.account, removed.id);
    };
    // As in `queue_card_destroy`, the position of the first match survives the erase, since
    // everything ahead of it stays.
    const auto first = std::find_if(queue.begin(), queue.end(), concerns) - queue.begin();
    std::erase_if(queue, [&](const PendingOp& op) {
        if (!concerns(op))
            return false;
        had_create = had_create || std::holds_alternative<PendingOp::BookCreate>(op.op);
        return true;
    });
    if (had_create) {
        // As for a card: the server may have made the book, found then by its name.
        if (unanswered) {
            // Copied beforehand, because `removed` itself is moved into the same operation.
            auto account_id = removed.account;
            auto id = removed.id;
            queue.insert(queue.begin() + first,
                         {PendingOp::BookDestroy{std::move(account_id), std::move(id),
                                                 std::move(removed), std::move(removed_cards)}});
        }
        return {}; // else the server never saw the book
    }
    auto account_id = removed.account;
    auto id = removed.id;
    queue.push_back({PendingOp::BookDestroy{std::move(account_id), std::move(id),
                                            std::move(removed), std::move(removed_cards)}});
    return {};
}

} // namespace ostrel_jmap_contacts::state
