#pragma once

// The JMAP contacts accounts and principals as the contacts state keeps them.

#include <string>

namespace ostrel_jmap_contacts::remote {

// One contacts account of the JMAP session.
struct ContactsAccount {
    std::string id; // the JMAP account id
    std::string name;
    bool personal = false;  // the user's own contacts account
    bool read_only = false; // the session marks the account read-only
    bool central = false;   // the organisation's central address book
    friend bool operator==(const ContactsAccount&, const ContactsAccount&) = default;
};

// Another user to whom address books can be shared.
struct Principal {
    std::string id;
    std::string name;
    std::string email;
    friend bool operator==(const Principal&, const Principal&) = default;
};

} // namespace ostrel_jmap_contacts::remote
