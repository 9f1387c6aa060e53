#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>
#include <string>

namespace ostrel_core::collections {
namespace {

std::string_view local_part(std::string_view address) {
    const std::string_view trimmed = text::trim(address);
    return trimmed.substr(0, trimmed.find('@'));
}

bool enclosed(std::string_view s, std::string_view prefix) {
    return s.size() > prefix.size() && s.starts_with(prefix) && s.ends_with(')');
}

} // namespace

bool is_central_address(std::string_view address) {
    return text::ascii_iequals(local_part(address), "zentral");
}

bool is_system_address(std::string_view address) {
    const std::string_view local = local_part(address);
    return text::ascii_iequals(local, "zentral") || text::ascii_iequals(local, "noreply");
}

bool is_personal_address(std::string_view address) {
    return !is_system_address(address);
}

bool is_personal_owner(std::string_view name, std::string_view email) {
    if (is_system_address(email)) {
        return false;
    }
    if (!text::trim(email).empty()) {
        return true;
    }
    return !is_system_address(name);
}

bool is_central_collection(bool owned_by_user, std::string_view owner_address) {
    return !owned_by_user && is_central_address(owner_address);
}

bool is_trusted_senders_name(std::string_view name) {
    std::string folded = text::ascii_lower(text::trim(name));
    for (char& c : folded) {
        if (c == '_') {
            c = '-';
        }
    }
    return folded == "trustedsenders" || folded == "trusted-senders";
}

bool is_trusted_senders_book(std::string_view name, std::optional<std::string_view> second_name,
                             std::optional<std::string_view> display_name) {
    return is_trusted_senders_name(name) ||
           (second_name && is_trusted_senders_name(*second_name)) ||
           (display_name && *display_name == "Trusted Senders");
}

bool is_server_default_name(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    return enclosed(trimmed, "Stalwart Address Book (") || enclosed(trimmed, "Stalwart Calendar (");
}

} // namespace ostrel_core::collections
