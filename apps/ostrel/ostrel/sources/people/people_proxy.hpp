// The people module's contacts. The module, the recipient suggestions and the calendar's people
// search exist before the contacts store can be opened (that needs a sign-in and a server, off
// the main thread), so they are given this proxy: empty lists, none and the not-found error of
// the id passed in until a store is attached, and every call handed on after that.
//
// Main thread only. Each call takes its own reference to the store before calling it, so a
// store replaced meanwhile stays alive until that call returns, and the store may call back
// into the module.
#pragma once

#include <memory>
#include <optional>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::sources::people {

namespace contacts = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;

class PeopleProxy final : public contacts::ContactStore {
public:
    // Releases the previous store; none detaches.
    void set_store(std::shared_ptr<contacts::ContactStore> store);

    std::vector<contacts::AddressBookInfo> address_books() override;
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view book_key) override;
    std::optional<fields::ContactEntry> contact(std::string_view key) override;
    std::vector<contacts::GroupInfo> groups() override;
    contacts::StoreResult<fields::ContactEntry> create_contact(std::string_view book_key,
                                                               fields::Contact contact) override;
    contacts::StoreResult<fields::ContactEntry> update_contact(std::string_view key,
                                                               fields::Contact contact) override;
    contacts::StoreResult<void> delete_contact(std::string_view key) override;
    contacts::StoreResult<void> set_favorite(std::string_view key, bool favorite) override;
    contacts::StoreResult<contacts::GroupInfo>
    create_group(std::string_view name, std::vector<std::string> member_keys) override;
    contacts::StoreResult<contacts::GroupInfo>
    update_group(std::string_view key, std::string_view name,
                 std::vector<std::string> member_keys) override;
    contacts::StoreResult<void> delete_group(std::string_view key) override;
    contacts::StoreResult<contacts::AddressBookInfo>
    create_address_book(std::string_view name) override;
    contacts::StoreResult<void> rename_address_book(std::string_view key,
                                                    std::string_view name) override;
    contacts::StoreResult<void> delete_address_book(std::string_view key) override;
    std::vector<contacts::Principal> share_targets() override;
    std::vector<contacts::Share> shares(std::string_view book_key) override;
    contacts::StoreResult<void> set_shares(std::string_view book_key,
                                           std::vector<contacts::Share> shares) override;
    std::optional<contacts::AddressBookInfo> address_book(std::string_view key) override;
    std::optional<contacts::GroupInfo> group(std::string_view key) override;
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    search(std::string_view query) override;
    std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view key) override;
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    shared_contacts_in_book(std::string_view book_key, std::string_view query) override;
    contacts::BookTally book_tally(std::string_view book_key) override;
    std::vector<fields::AddressSuggestion>
    address_suggestions(std::string_view text, const fields::SuggestionOptions& options) override;

private:
    std::shared_ptr<contacts::ContactStore> store_;
};

} // namespace ostrel::sources::people
