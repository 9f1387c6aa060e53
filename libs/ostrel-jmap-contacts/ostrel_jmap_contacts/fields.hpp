#pragma once

// The contact record and the small, stateless helpers over it that the contacts library, the
// people module and compose share: cleaning and checking a contact, the names under which it is
// shown and filed, the e-mail syntax check, the comparison key of an address, the folding of text
// for matching, search tokens and the match of a contact entry, duplicate addresses, and the
// ranked recipient suggestions of a typed text.
//
// "Trimmed" means Unicode White_Space removed at both ends; "blank" means empty after trimming.
// Every function is pure and may run on any thread.

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap_contacts::state {
class ContactStore;
}

namespace ostrel_jmap_contacts::fields {

enum class EmailKind : std::uint8_t { Work, Private, Other };
enum class PhoneKind : std::uint8_t { Mobile, Work, Home, Fax, Other };
enum class AddressKind : std::uint8_t { Work, Home, Other };
enum class NameOrder : std::uint8_t { GivenFamily, FamilyGiven };

struct ContactEmail {
    std::string address;
    EmailKind kind = EmailKind::Other;
    friend bool operator==(const ContactEmail&, const ContactEmail&) = default;
};

struct ContactPhone {
    std::string number;
    PhoneKind kind = PhoneKind::Other;
    friend bool operator==(const ContactPhone&, const ContactPhone&) = default;
};

struct ContactAddress {
    std::string street; // the whole street line
    std::string postal_code;
    std::string locality; // the city
    std::string region;
    std::string country; // a country name, or a two-letter code (upper-case when read)
    AddressKind kind = AddressKind::Other;
    friend bool operator==(const ContactAddress&, const ContactAddress&) = default;
};

// A civil date of the Gregorian calendar, year -9999 to 9999. A birthday always has a year.
using Birthday = std::chrono::year_month_day;

// The editable form of one individual card. A contact from the card reader is normalized
// (`normalize_contact`); one from the editor need not be.
struct Contact {
    std::string prefix;
    std::string given;
    std::string family;
    std::string suffix;
    std::string company;
    std::string department;
    std::string job_title;
    std::vector<ContactEmail> emails;      // display order
    std::vector<ContactPhone> phones;      // display order
    std::vector<ContactAddress> addresses; // display order
    std::string note;                      // several notes joined with an empty line
    std::vector<std::string> categories;
    std::optional<Birthday> birthday;
    bool favorite = false;
    std::optional<NameOrder> name_order; // unset: the contacts state's default
    friend bool operator==(const Contact&, const Contact&) = default;
};

// The four name parts of a contact or an entry, viewed, not copied.
struct NameParts {
    std::string_view prefix;
    std::string_view given;
    std::string_view family;
    std::string_view suffix;
};

NameParts name_parts(const Contact& contact);

// `name_order` resolved: FamilyGiven true, GivenFamily false, unset `default_family_first`.
bool family_first(const Contact& contact, bool default_family_first);

// The read-only form of one card that the state hands out: built once, then shared.
struct ContactEntry : Contact {
    std::string key;  // account id "/" card id
    std::string book; // account id "/" address-book id
    std::string display_name;
    std::string sort_name;

    // Normalizes the contact and derives both names; `name_order` stays as the card has it.
    static ContactEntry build(Contact contact, std::string key, std::string book,
                              bool default_family_first);
    // The entry's contact fields alone.
    Contact to_contact() const;

    friend bool operator==(const ContactEntry&, const ContactEntry&) = default;
};

struct SearchToken {
    std::string folded;
    std::optional<std::string> phone; // the digits when the word looks like a phone number part
    friend bool operator==(const SearchToken&, const SearchToken&) = default;
};

// The contact has no given name, family name, company or e-mail address.
struct IdentityProblem {
    friend bool operator==(const IdentityProblem&, const IdentityProblem&) = default;
};
// The e-mail row at `index` (over all rows, blank ones counted) is not a valid address.
struct EmailProblem {
    std::size_t index = 0;
    friend bool operator==(const EmailProblem&, const EmailProblem&) = default;
};
using ContactProblem = std::variant<IdentityProblem, EmailProblem>;

// Texts trimmed; blank e-mail and phone rows and empty addresses dropped; categories trimmed,
// blank and repeated ones dropped (first place kept). Birthday, favourite and order unchanged.
Contact normalize_contact(const Contact& contact);

// The findings in order (Identity first, then e-mail rows in row order); empty: acceptable.
std::vector<ContactProblem> validate_contact(const Contact& contact);

bool is_valid_email(std::string_view text);

// Trimmed, then fully lower-cased: the key under which two addresses are the same.
std::string address_key(std::string_view address);

bool address_is_empty(const ContactAddress& address);

// Given and family both blank (prefix and suffix do not count).
bool name_is_blank(NameParts parts);

// Prefix, given and family (swapped when family-first), suffix, blank ones left out, joined by
// spaces; empty when given and family are both blank.
std::string display_name(NameParts parts, bool family_first);

// Given and family in the wanted order, joined by a space when that is the contact's own order
// and by ", " otherwise; no prefix or suffix.
std::string ordered_name(NameParts parts, bool contact_family_first, bool want_family_first);

// The company, else the first non-blank e-mail address, else empty.
std::string fallback_name(const Contact& contact);

// Each character lower-cased on its own, combining marks U+0300–U+036F dropped and Latin
// letters with diacritics transliterated (ß → ss, æ → ae, ø → o …); a following "e" is kept,
// so "Müller" gives "muller" and "Mueller" "mueller".
std::string fold(std::string_view text);

// The folded first part (family when `by_family`), then U+0001 and the folded second part.
std::string name_sort_key(NameParts parts, bool by_family);

// The upper-cased first character when it is a letter; none for digits, symbols and "".
std::optional<std::string> initial_letter(std::string_view text);

// The words of the text (split at White_Space), in order.
std::vector<SearchToken> search_tokens(std::string_view text);

// The digits of a word made only of digits and "+-/().", when there are at least three.
std::optional<std::string> phone_token(std::string_view word);

std::string digits_only(std::string_view text);

// What a search compares with: the entry's searched texts joined by line feeds and folded, and
// the digits of each phone row.
struct MatchText {
    std::string folded;
    std::vector<std::string> phone_digits; // one per phone row
    friend bool operator==(const MatchText&, const MatchText&) = default;
};

MatchText match_text(const ContactEntry& entry);

// `entry_matches` over a prepared match text.
bool text_matches(std::span<const SearchToken> tokens, std::string_view folded,
                  std::span<const std::string> phone_digits);

// Every token occurs in the entry's names, company, department, job title, addresses or phone
// numbers (folded), or its phone digits in the digits of one phone number. No tokens: true.
bool entry_matches(std::span<const SearchToken> tokens, const ContactEntry& entry);

// The entries (not the one keyed `skip`) that share an e-mail address with the contact, in list
// order, each key once. The pointers point into `entries`.
std::vector<const ContactEntry*> find_duplicates(const Contact& contact,
                                                 std::span<const ContactEntry> entries,
                                                 std::optional<std::string_view> skip);

// ---- address suggestions -------------------------------------------------------------------

struct SuggestionOptions {
    std::vector<std::string> preferred; // addresses that rank before all others, best first
    std::size_t limit = 0;              // 0: no limit
};

struct AddressSuggestion {
    std::string name;    // the entry's display name
    std::string address; // trimmed
    friend bool operator==(const AddressSuggestion&, const AddressSuggestion&) = default;
};

struct RankedAddress {
    std::size_t rank = 2;     // 0 preferred, 1 favourite, 2 any other
    std::size_t position = 0; // in `preferred`, when rank is 0
    std::string sort_name;
    std::size_t email_index = 0; // over all e-mail rows of the entry
    std::string name;
    std::string address;
    friend bool operator==(const RankedAddress&, const RankedAddress&) = default;
};

// Suggestions for a typed recipient text, best first: the addresses of the contacts the store's
// search finds, and the first address of each member of a group whose name holds every word;
// one per address. A text without words asks the store nothing and gives nothing.
std::vector<AddressSuggestion> rank_address_suggestions(state::ContactStore& store,
                                                        std::string_view text,
                                                        const SuggestionOptions& options);

// Appends the candidates of the entry's first `max_rows` e-mail rows (blank rows counted) whose
// address is not in `list` yet.
void add_entry_addresses(std::vector<RankedAddress>& list, std::span<const std::string> preferred,
                         const ContactEntry& entry, std::size_t max_rows);

} // namespace ostrel_jmap_contacts::fields
