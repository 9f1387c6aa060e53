#pragma once

// The real contacts store for the people module's tests: the handle the app holds, with an own
// account "me" (its server default book "b1" and a second book "b2"), a read-only shared account
// "team" with book "t1" and the central account "zentral" with book "z1". Contacts are made
// through the store's own operations; those of books that cannot be written are made while the
// book still could be, and the book is then closed.

#include <memory>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <vector>

namespace people_store {

using namespace ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;

inline constexpr const char* kOwn = "me/b1";
inline constexpr const char* kPrivate = "me/b2";
inline constexpr const char* kTeam = "team/t1";
inline constexpr const char* kCentral = "zentral/z1";

struct Store {
    std::shared_ptr<ContactsHandle> handle =
        std::make_shared<ContactsHandle>(std::vector<ContactsAccount>{}, false);

    // Only the own account's books, unless `others`.
    explicit Store(bool others = true) {
        handle->shared()->with_state([&](ContactsState& s) {
            s = ContactsState({{"me", "anna@firma.de", true, false, false},
                               {"zentral", "zentral@firma.de", false, false, true},
                               {"team", "team@firma.de", false, false, false}},
                              false);
            s.books = {{"me", "b1", "Stalwart Address Book (anna)", true, true, Json()},
                       {"me", "b2", "Privat", true, false, Json()}};
            if (others) {
                s.books.push_back({"zentral", "z1", "Firma", true, true, Json()});
                s.books.push_back({"team", "t1", "Team", true, true, Json()});
            }
        });
    }

    ContactStore& operator*() { return *handle; }
    ContactStore* operator->() { return handle.get(); }

    // The key of the new contact.
    std::string add(const std::string& book, fields::Contact c) {
        auto made = handle->create_contact(book, std::move(c));
        if (!made)
            throw std::runtime_error("create_contact failed: " +
                                     std::string(made.error().text_key()));
        return made->key;
    }
    std::string person(const std::string& book, std::string given, std::string family,
                       std::string email = {}) {
        fields::Contact c;
        c.given = std::move(given);
        c.family = std::move(family);
        if (!email.empty())
            c.emails.push_back({std::move(email), fields::EmailKind::Work});
        return add(book, std::move(c));
    }
    std::string group(const std::string& name, std::vector<std::string> members) {
        auto made = handle->create_group(name, std::move(members));
        if (!made)
            throw std::runtime_error("create_group failed");
        return made->key;
    }
    // The book cannot be written any more.
    void close(const std::string& book) {
        handle->shared()->with_state([&](ContactsState& s) {
            for (auto& b : s.books)
                if (b.account + "/" + b.id == book)
                    b.editable = false;
            for (auto& a : s.accounts)
                if (book.starts_with(a.id + "/") && !a.personal && !a.central)
                    a.read_only = true;
        });
    }
};

} // namespace people_store
