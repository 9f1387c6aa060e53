// The recipient field's text rules: how typed or pasted text is cut into addresses, how one
// part becomes an entry, when an address counts as well-formed, and how an entry is shown as
// one line. Plain functions, so that the state and the owners share them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_ui::recipient_field {

struct Recipient {
    std::string address; // trimmed; may be empty or malformed
    std::optional<std::string> name;
    bool operator==(const Recipient&) const = default;
};

struct Split {
    std::vector<std::string_view> tokens; // slices of the text, empty ones included
    std::string_view rest;                // after the last separator that split
};

// Cuts at line feed, carriage return, "," and ";" outside double quotes and angle brackets.
Split split_recipients(std::string_view text);

// "name <address>", "\"name\" <address>" or a bare address; nothing for a blank token.
std::optional<Recipient> parse_recipient(std::string_view token);

bool is_valid_address(std::string_view address);

// One line for tooltips and suggestion rows; a name with "," ";" "<" or ">" is quoted.
std::string display_form(const Recipient& recipient);

// Whether two addresses are equal after full Unicode lower-casing.
bool same_address(std::string_view a, std::string_view b);

} // namespace ostrel_ui::recipient_field
