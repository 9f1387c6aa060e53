#pragma once

// Which addresses belong to the organisation rather than to a person, and which server-side
// collections are central, trusted-senders lists or the server's own defaults.

#include <optional>
#include <string_view>

namespace ostrel_core::collections {

// The local part (before the first "@", or all of it) of the trimmed text is "zentral",
// ASCII case ignored.
bool is_central_address(std::string_view address);

// The local part is "zentral" or "noreply", ASCII case ignored.
bool is_system_address(std::string_view address);

// Not a system address.
bool is_personal_address(std::string_view address);

// A principal or collection owner that is a person: never when the address is a system
// address; otherwise yes when the trimmed address is non-empty, else decided by the name.
bool is_personal_owner(std::string_view name, std::string_view email);

// Another user's collection owned by the central address.
bool is_central_collection(bool owned_by_user, std::string_view owner_address);

// "trustedsenders" or "trusted-senders" after trimming and ASCII lower-casing, "_" read as "-".
bool is_trusted_senders_name(std::string_view name);

// A trusted-senders name in `name` or `second_name`, or the display name exactly
// "Trusted Senders".
bool is_trusted_senders_book(std::string_view name, std::optional<std::string_view> second_name,
                             std::optional<std::string_view> display_name);

// A default address book or calendar the Stalwart server creates by itself:
// "Stalwart Address Book (…)" or "Stalwart Calendar (…)" after trimming, case-sensitive.
bool is_server_default_name(std::string_view name);

} // namespace ostrel_core::collections
