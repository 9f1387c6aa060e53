#pragma once

// The sender check of a received message and the ASCII and display forms of the domains it
// compares. Pure functions: no state, no settings, no I/O.

#include <cstdint>
#include <optional>
#include <ostrel_core/sender_risk/punycode.hpp>
#include <ostrel_core/sender_risk/text.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_core::sender_risk {

// --- Domain forms ---

// The canonical ASCII form: trimmed, trailing dots removed, lower-cased, non-ASCII labels as
// "xn--" punycode. Nothing for an empty text, one with White_Space inside or "@", or a label that
// cannot be encoded.
std::optional<std::string> normalize_domain(std::string_view domain);

// The readable form: trimmed, trailing dots removed, lower-cased, "xn--" labels decoded where they
// decode (a label that does not stays as it is). Never fails; may be empty.
std::string display_domain(std::string_view domain);

// --- Sender check ---

// Sender-authentication verdict of `SenderInput::verdict`.
inline constexpr std::uint8_t kVerdictNone = 0;
inline constexpr std::uint8_t kVerdictPass = 1;
inline constexpr std::uint8_t kVerdictFail = 2;
// `SenderInput::inbound` of a message that came in through the server's inbound checks.
inline constexpr std::uint8_t kInboundChecked = 2;

// The facts of one message, borrowed from the caller.
struct SenderInput {
    std::optional<std::string_view> display_name; // absent when none or empty after trimming
    std::string_view address;                     // bare, or "Name <addr>"
    std::uint8_t verdict = kVerdictNone;          // 0 none, 1 pass, 2 fail
    std::uint8_t inbound = 0;                     // 2: came in through the inbound checks
    bool skip = false;
};

// A contact's display name with one of that contact's addresses.
struct NamedAddress {
    std::string name;
    std::string address;
    bool operator==(const NamedAddress&) const = default;
};

// The lists the sender is compared with, borrowed from the caller.
struct SenderLists {
    std::span<const std::string> internal_domains; // ASCII form, without duplicates
    std::span<const std::string> own_addresses;
    std::span<const NamedAddress> name_candidates; // empty without a display name
    std::span<const std::string> known_domains;    // contacts' domains, sorted, unique
};

namespace finding {

// An internal address that the server did not confirm.
struct Spoofed {
    std::string domain; // display form of the sender's domain
    bool operator==(const Spoofed&) const = default;
};

// A domain that imitates a known domain or mixes alphabets.
struct Domain {
    std::string domain;                 // display form of the sender's domain
    std::optional<std::string> similar; // display form of the known domain; absent for MixedScript
    LookalikeKind kind = LookalikeKind::Homoglyph;
    bool operator==(const Domain&) const = default;
};

// A display name that imitates a colleague or a contact.
struct Name {
    std::string name;    // the sender's display name, trimmed
    std::string address; // the sender's address, trimmed
    std::string known;   // the trimmed address under which the matching contact is known
    bool colleague = false;
    bool operator==(const Name&) const = default;
};

} // namespace finding

using SenderFinding = std::variant<finding::Spoofed, finding::Domain, finding::Name>;

struct SenderRisk {
    std::optional<SenderFinding> finding;
    bool external = false; // internal domains exist and the sender's domain is not among them
    bool warned = false;   // the domain or the display-name test found something
    bool operator==(const SenderRisk&) const = default;
};

// Assesses one message's sender. Never fails.
SenderRisk assess_sender(const SenderInput& input, const SenderLists& lists);

// The sender's domain in ASCII form, or the empty text.
std::string sender_domain(std::string_view address);

// True when an entry equals the domain or the domain ends with "." and the entry.
bool domain_in_list(std::string_view domain, std::span<const std::string> list);

} // namespace ostrel_core::sender_risk
