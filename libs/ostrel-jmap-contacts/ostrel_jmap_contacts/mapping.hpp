#pragma once

// JSContact cards (RFC 9553) and the contact record: reading a card as the server sent it into a
// `Contact`, and writing a `Contact`, a group or a favourite mark back into the card member by
// member, so that everything the record does not cover survives an edit.
//
// Reading never fails: a member missing or of another JSON type counts as absent, and texts are
// trimmed. Writing never fails either: it touches a member only where the card's current value,
// read back with the same readers, differs from the record.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap_contacts::mapping {

using Json = nlohmann::ordered_json;

// The program's own card members: this prefix, then ":nameOrder" or ":favorite". It is stored
// on servers, so it never changes.
inline constexpr std::string_view VENDOR_PREFIX = "velkmail.example";
inline const std::string NAME_ORDER_PROPERTY = std::string(VENDOR_PREFIX) + ":nameOrder";
inline const std::string FAVORITE_PROPERTY = std::string(VENDOR_PREFIX) + ":favorite";

// ---- reading -------------------------------------------------------------------------------

// The named member of an object; null when absent or when `parent` is no object.
const Json* member(const Json& parent, std::string_view name);
// A group card: its "kind" is "group".
bool is_group(const Json& card);

fields::Contact contact_from_card(const Json& card);

// The name's "full", else the joined given components.
std::string card_name(const Json& card);

// The keys mapped to true, ascending by bytes; empty when `value` is absent or not an object.
std::vector<std::string> true_keys(const Json* value);
// The same keys in the object's own order: a list's members in the order the card gives them.
std::vector<std::string> true_keys_in_order(const Json* value);

// The entries of a map-valued member by "pref" (a non-negative integer; anything else sorts
// last), then key bytes. Pointers point into `card`.
std::vector<std::pair<std::string, const Json*>> ordered_entries(const Json& card,
                                                                 std::string_view member);

struct NameText {
    std::string prefix;
    std::string given;
    std::string family;
    std::string suffix;
    friend bool operator==(const NameText&, const NameText&) = default;
};

NameText read_name_parts(const Json& card);
// Company and department of the first organization.
std::pair<std::string, std::string> read_organization(const Json& card);
std::string read_job_title(const Json& card);
std::vector<fields::ContactEmail> read_emails(const Json& card);
fields::EmailKind email_kind(const Json& entry);
std::vector<fields::ContactPhone> read_phones(const Json& card);
fields::PhoneKind phone_kind(const Json& entry);
fields::ContactAddress read_address(const Json& entry);
std::optional<fields::Birthday> read_birthday(const Json& card);
std::string read_note(const Json& card);

// ---- writing -------------------------------------------------------------------------------

// Writes the normalized contact into the card, changing only members whose field differs.
void write_contact(Json& card, const fields::Contact& contact);

// A new individual card in the address book with that server id.
Json new_contact_card(const fields::Contact& contact, std::string_view book_id,
                      std::string_view uid);

Json new_group_card(std::string_view name, const std::vector<std::string>& member_uids,
                    std::string_view book_id, std::string_view uid);

void write_group(Json& card, std::string_view name, const std::vector<std::string>& member_uids);

// On sets the favourite property to true; off removes it.
void write_favorite(Json& card, bool on);

// The JMAP patch from `before` to `after`: the members of `after` that differ (JSON equality,
// numbers only within one kind), then null for the members `after` lacks; never "id".
// Non-objects count as empty objects; equal cards give {}.
Json card_patch(const Json& before, const Json& after);

// The prefix and the smallest number from 1 that is a key neither of `map` nor in `given_out`.
std::string fresh_key(std::string_view prefix, const Json& map,
                      const std::vector<std::string>& given_out);

} // namespace ostrel_jmap_contacts::mapping
