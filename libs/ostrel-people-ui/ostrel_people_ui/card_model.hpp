#pragma once

// What the contact card shows of one contact, computed from the store's entry and the module's
// settings at every drawing: the name, the job and company line, the avatar's letters and colour
// key, and the detail sections that have entries, in a fixed order with their translated titles
// and kind labels.

#include <cstdint>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_people_ui/postal.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_people_ui::card {

using ostrel_jmap_contacts::fields::AddressKind;
using ostrel_jmap_contacts::fields::ContactEntry;
using ostrel_jmap_contacts::fields::EmailKind;
using ostrel_jmap_contacts::fields::PhoneKind;
using postal::PeopleSettings;

enum class CardSectionKind : std::uint8_t { Email, Phone, Address, Birthday, Note, Categories };

struct CardItem {
    std::string label; // empty for sections without kinds
    std::vector<std::string> lines;
    friend bool operator==(const CardItem&, const CardItem&) = default;
};

struct CardSection {
    std::string title;
    std::vector<CardItem> items; // never empty
    CardSectionKind kind = CardSectionKind::Email;
    friend bool operator==(const CardSection&, const CardSection&) = default;
};

struct CardModel {
    std::string name;
    std::string subtitle;
    std::string initials;
    std::string avatar_key;
    std::vector<CardSection> sections;
    bool favorite = false;
    bool has_email = false;
    friend bool operator==(const CardModel&, const CardModel&) = default;
};

// The section's title key and header icon.
std::string_view section_title_key(CardSectionKind kind);
ostrel_ui::icons::AppIcon section_icon(CardSectionKind kind);

// The short kind labels, translated.
std::string email_kind_label(EmailKind kind);
std::string phone_kind_label(PhoneKind kind);
std::string address_kind_label(AddressKind kind);

// "Company · Department", or the one that is not empty.
std::string company_line(std::string_view company, std::string_view department);
// "Title, Company", or the one that is not empty.
std::string title_line(std::string_view job_title, std::string_view company_line);

// The name parts in the contact's order ("as set" taking the settings' order); when both names
// are blank, the stored display name.
std::string card_name(const ContactEntry& contact, const PeopleSettings& settings);

// The initials of the given and family name in the contact's order, else of the stored display
// name's words: the first grapheme cluster of each non-blank word; none gives "", one its upper
// case; more give the first and the last, upper-cased, when both begin with a letter, else the
// first.
std::string contact_initials(const ContactEntry& contact, const PeopleSettings& settings);

// A note's lines: split at line feeds, a carriage return before one dropped, blank lines inside
// kept, no empty line after a final line break.
std::vector<std::string> note_lines(std::string_view note);

CardModel card_model(const ContactEntry& contact, const PeopleSettings& settings);

// A text of more than `max` grapheme clusters cut to `max - 1` clusters, trailing white space
// removed, and "…".
std::string shorten(std::string_view text, std::size_t max);

} // namespace ostrel_people_ui::card
