/*
 * Forwards the contacts calls to the store held in `store_`, or answers at once when there is
 * none. Lookups and lists then come back empty, and changes fail with an error value, so callers
 * need no separate check for a missing store. `set_store` swaps the store underneath callers that
 * keep the same proxy, which is how `attach_contact_store` brings one in and how a reset or the
 * source's destructor takes it away. Nothing is cached or queued here: a change refused without a
 * store is not repeated once one is attached.
 */
#include "ostrel/sources/people/people_proxy.hpp"

#include <utility>

namespace ostrel::sources::people {

using contacts::ContactStoreError;

namespace {

// Copies the key into the error, since the text behind a `string_view` may be gone before the
// caller reads the result. For example, `delete_contact("c7")` with no store gives
// `UnknownContact` holding "c7".
std::unexpected<ContactStoreError> unknown_contact(std::string_view key) {
    return std::unexpected(ContactStoreError{ContactStoreError::UnknownContact{std::string(key)}});
}

std::unexpected<ContactStoreError> unknown_book(std::string_view key) {
    return std::unexpected(
        ContactStoreError{ContactStoreError::UnknownAddressBook{std::string(key)}});
}

std::unexpected<ContactStoreError> unknown_group(std::string_view key) {
    return std::unexpected(ContactStoreError{ContactStoreError::UnknownGroup{std::string(key)}});
}

} // namespace

// `PeopleSource::running` keeps a reference of its own, so detaching here does not by itself stop
// the sync; that takes `stop_contact_store` or the reset.
void PeopleProxy::set_store(std::shared_ptr<contacts::ContactStore> store) {
    // The previous store goes only after the slot holds the new one, so that its destructor
    // finds the proxy whole.
    auto previous = std::exchange(store_, std::move(store));
}

std::vector<contacts::AddressBookInfo> PeopleProxy::address_books() {
    if (auto store = store_)
        return store->address_books();
    return {};
}

std::vector<fields::ContactEntry> PeopleProxy::contacts_in_book(std::string_view book_key) {
    if (auto store = store_)
        return store->contacts_in_book(book_key);
    return {};
}

std::optional<fields::ContactEntry> PeopleProxy::contact(std::string_view key) {
    if (auto store = store_)
        return store->contact(key);
    return std::nullopt;
}

std::vector<contacts::GroupInfo> PeopleProxy::groups() {
    if (auto store = store_)
        return store->groups();
    return {};
}

// Without a store `contact` is discarded and the book is reported as unknown, whatever `book_key`
// says.
contacts::StoreResult<fields::ContactEntry> PeopleProxy::create_contact(std::string_view book_key,
                                                                        fields::Contact contact) {
    if (auto store = store_)
        return store->create_contact(book_key, std::move(contact));
    return unknown_book(book_key);
}

contacts::StoreResult<fields::ContactEntry> PeopleProxy::update_contact(std::string_view key,
                                                                        fields::Contact contact) {
    if (auto store = store_)
        return store->update_contact(key, std::move(contact));
    return unknown_contact(key);
}

contacts::StoreResult<void> PeopleProxy::delete_contact(std::string_view key) {
    if (auto store = store_)
        return store->delete_contact(key);
    return unknown_contact(key);
}

contacts::StoreResult<void> PeopleProxy::set_favorite(std::string_view key, bool favorite) {
    if (auto store = store_)
        return store->set_favorite(key, favorite);
    return unknown_contact(key);
}

contacts::StoreResult<contacts::GroupInfo>
PeopleProxy::create_group(std::string_view name, std::vector<std::string> member_keys) {
    if (auto store = store_)
        return store->create_group(name, std::move(member_keys));
    // A new group has no key that could be reported as unknown, so this error stands for the
    // missing store as well, even when `name` is not empty.
    return std::unexpected(ContactStoreError{ContactStoreError::GroupNameMissing{}});
}

contacts::StoreResult<contacts::GroupInfo>
PeopleProxy::update_group(std::string_view key, std::string_view name,
                          std::vector<std::string> member_keys) {
    if (auto store = store_)
        return store->update_group(key, name, std::move(member_keys));
    // The group is what is reported, not its members: `member_keys` is not looked at without a
    // store.
    return unknown_group(key);
}

contacts::StoreResult<void> PeopleProxy::delete_group(std::string_view key) {
    if (auto store = store_)
        return store->delete_group(key);
    return unknown_group(key);
}

contacts::StoreResult<contacts::AddressBookInfo>
PeopleProxy::create_address_book(std::string_view name) {
    if (auto store = store_)
        return store->create_address_book(name);
    // As with a new group there is no key to report; without a store a caller sees this name error
    // for any name.
    return std::unexpected(ContactStoreError{ContactStoreError::AddressBookName{}});
}

contacts::StoreResult<void> PeopleProxy::rename_address_book(std::string_view key,
                                                             std::string_view name) {
    if (auto store = store_)
        return store->rename_address_book(key, name);
    return unknown_book(key);
}

contacts::StoreResult<void> PeopleProxy::delete_address_book(std::string_view key) {
    if (auto store = store_)
        return store->delete_address_book(key);
    return unknown_book(key);
}

std::vector<contacts::Principal> PeopleProxy::share_targets() {
    if (auto store = store_)
        return store->share_targets();
    return {};
}

std::vector<contacts::Share> PeopleProxy::shares(std::string_view book_key) {
    if (auto store = store_)
        return store->shares(book_key);
    // An empty list also stands for no store, so it does not prove that the book exists or is
    // unshared.
    return {};
}

contacts::StoreResult<void> PeopleProxy::set_shares(std::string_view book_key,
                                                    std::vector<contacts::Share> shares) {
    if (auto store = store_)
        return store->set_shares(book_key, std::move(shares));
    return unknown_book(book_key);
}

std::optional<contacts::AddressBookInfo> PeopleProxy::address_book(std::string_view key) {
    if (auto store = store_)
        return store->address_book(key);
    return std::nullopt;
}

std::optional<contacts::GroupInfo> PeopleProxy::group(std::string_view key) {
    if (auto store = store_)
        return store->group(key);
    return std::nullopt;
}

// The entries are shared, so a result kept by the caller stays readable after the store has been
// replaced.
std::vector<std::shared_ptr<const fields::ContactEntry>>
PeopleProxy::search(std::string_view query) {
    if (auto store = store_)
        return store->search(query);
    return {};
}

std::vector<fields::AddressSuggestion>
PeopleProxy::address_suggestions(std::string_view text, const fields::SuggestionOptions& options) {
    if (auto store = store_)
        return store->address_suggestions(text, options);
    return {};
}

std::shared_ptr<const fields::ContactEntry> PeopleProxy::shared_contact(std::string_view key) {
    if (auto store = store_)
        return store->shared_contact(key);
    // Null also means that no store is attached, so the result needs a check before it is
    // dereferenced.
    return nullptr;
}

std::vector<std::shared_ptr<const fields::ContactEntry>>
PeopleProxy::shared_contacts_in_book(std::string_view book_key, std::string_view query) {
    if (auto store = store_)
        return store->shared_contacts_in_book(book_key, query);
    return {};
}

contacts::BookTally PeopleProxy::book_tally(std::string_view book_key) {
    if (auto store = store_)
        return store->book_tally(book_key);
    // A tally built from empty braces, whatever the key.
    return {};
}

} // namespace ostrel::sources::people
