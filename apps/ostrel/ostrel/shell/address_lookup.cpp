/*
 * Answers two questions about known people: which named addresses match a name, and which
 * addresses the contacts hold. Matching asks both the contact store and the directory, while the
 * full list comes from the contacts alone. Either source may be null and then adds nothing. The
 * full list is kept between calls together with the entry pointers it was built from.
 */
#include "ostrel/shell/address_lookup.hpp"

#include <algorithm>
#include <ostrel_core/sender_risk/text.hpp>
#include <ostrel_core/text.hpp>
#include <set>
#include <utility>

namespace ostrel::shell {

namespace text = ostrel_core::text;
using ostrel_core::sender_risk::NamedAddress;

std::vector<NamedAddress> PeopleLookup::matches(std::string_view name) const {
    std::vector<NamedAddress> out;
    std::set<std::pair<std::string, std::string>> taken;
    auto add = [&](std::string_view person, std::string_view address) {
        const std::string_view n = text::trim(person);
        const std::string_view a = text::trim(address);
        if (n.empty() || a.empty())
            return;
        // The key is the trimmed name as written and the address in lower case. The same name with
        // an address that differs only in case is added once, in the spelling found first, while a
        // differently written name is a separate result.
        if (taken.emplace(std::string(n), text::to_lower(a)).second)
            out.push_back({std::string(n), std::string(a)});
    };
    std::set<const void*> seen;
    // Each word is searched on its own, so a person matching any one word is found. A contact that
    // matches two words comes back twice, and seen skips the second time.
    for (const std::string& word : ostrel_core::sender_risk::name_words(name)) {
        if (people_)
            for (const auto& entry : people_->search(word))
                if (entry && seen.insert(entry.get()).second)
                    for (const auto& email : entry->emails)
                        add(entry->display_name, email.address);
        if (directory_)
            for (const auto& person : directory_->search_directory(word))
                add(person.name, person.address);
    }
    return out;
}

std::vector<std::string> PeopleLookup::all() const {
    if (!people_)
        return {};
    std::vector<std::shared_ptr<const ostrel_jmap_contacts::fields::ContactEntry>> entries;
    for (const auto& book : people_->address_books()) {
        auto in_book = people_->shared_contacts_in_book(book.key, "");
        entries.insert(entries.end(), std::make_move_iterator(in_book.begin()),
                       std::make_move_iterator(in_book.end()));
    }
    std::vector<const void*> from;
    from.reserve(entries.size());
    for (const auto& e : entries)
        from.push_back(e.get());
    // The same entry pointers in the same order return the stored list without collecting and
    // sorting again.
    if (from == known_from_)
        return known_;
    std::vector<std::string> addresses;
    for (const auto& e : entries)
        if (e)
            for (const auto& email : e->emails)
                if (const std::string_view a = text::trim(email.address); !a.empty())
                    addresses.push_back(text::to_lower(a));
    // Sorting comes first because std::unique removes only neighbouring duplicates, such as an
    // address held by two contacts.
    std::ranges::sort(addresses);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    known_from_ = std::move(from);
    known_ = std::move(addresses);
    return known_;
}

void install_address_lookup(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                            std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people,
                            std::shared_ptr<sources::calendar::CalendarProxy> directory) {
    // The lookup takes over both pointers passed in and is handed to the mail module as a shared
    // const object.
    auto installed = std::make_shared<const PeopleLookup>(std::move(people), std::move(directory));
    mail.update(
        [&](ostrel_mail_ui::module::MailModule& m, ostrel_mail_ui::module::MailModule::Ctx& ctx) {
            m.set_address_lookup(std::move(installed), ctx);
        });
}

} // namespace ostrel::shell
