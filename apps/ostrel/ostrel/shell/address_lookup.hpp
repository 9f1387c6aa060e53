// The address lookup the shell hands the mail module: the people its sender check compares a
// sender with, the address book's contacts and the calendar server's directory of colleagues,
// looked up by the name words of a display name, and the contacts' addresses.
#pragma once

#include <memory>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/sender_check.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::shell {

class PeopleLookup final : public ostrel_mail_ui::module::AddressLookup {
public:
    // Either may be absent; that part then finds nobody.
    PeopleLookup(std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people,
                 std::shared_ptr<sources::calendar::CalendarProxy> directory)
        : people_(std::move(people)), directory_(std::move(directory)) {}

    // Contacts and directory people found by any name word of `name`, each of their addresses
    // once per name.
    std::vector<ostrel_core::sender_risk::NamedAddress>
    matches(std::string_view name) const override;
    // The contacts' addresses, trimmed and lower-cased, sorted, without duplicates; read again
    // only when some contact changed.
    std::vector<std::string> all() const override;

private:
    std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people_;
    std::shared_ptr<sources::calendar::CalendarProxy> directory_;
    // The entries the last list was made of: the store makes a new entry for a changed contact.
    mutable std::vector<const void*> known_from_;
    mutable std::vector<std::string> known_;
};

// Builds the lookup over `people` and `directory` and hands it to the mail module.
void install_address_lookup(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                            std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people,
                            std::shared_ptr<sources::calendar::CalendarProxy> directory);

} // namespace ostrel::shell
