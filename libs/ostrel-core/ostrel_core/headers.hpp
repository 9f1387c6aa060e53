#pragma once

// Message header interpretation (importance, Authentication-Results, signed and encrypted MIME,
// the first address of an address header) and safe file names. Header values arrive unfolded
// and decoded to text.

#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::headers {

// One method clause of an Authentication-Results header.
struct MethodResult {
    std::string method; // ASCII lower case, version suffix removed
    std::vector<std::pair<std::string, std::string>> properties; // key lower case, value unquoted
    store::AuthResult result = store::AuthResult::None;

    bool operator==(const MethodResult&) const = default;
};

struct AuthResults {
    std::string authserv_id;
    std::vector<MethodResult> results;

    // DKIM, SPF and DMARC: Pass when any entry of the method passes, else the first entry's
    // result, None without an entry. The authserv-id is not looked at; trust is the caller's.
    store::SenderAuth verdict() const;

    bool operator==(const AuthResults&) const = default;
};

// Importance from the Importance, X-Priority and Priority values, consulted in that order.
store::Importance parse_priority(std::optional<std::string_view> importance,
                                 std::optional<std::string_view> x_priority,
                                 std::optional<std::string_view> priority);

std::optional<AuthResults> parse_authentication_results(std::string_view value);

// application/pkcs7-signature, application/x-pkcs7-signature or application/pgp-signature.
bool is_signature_type(std::string_view content_type);

// Signed (unverified) or encrypted state of a MIME part from its content type, its
// "smime-type" parameter and the content types of its children.
store::Signature crypto_kind(std::string_view content_type,
                             std::optional<std::string_view> smime_type,
                             std::span<const std::string> children);

// The first address of an address header given as text; nothing when it fails the syntax check.
std::optional<Address> first_address(std::string_view value);

// RFC 5322 comments removed (each closed comment leaves one space).
std::string strip_comments(std::string_view value);

// Split at `separator` outside double quotes; a backslash makes the next character ordinary.
// Always at least one element; empty pieces stay.
std::vector<std::string> split_unquoted(std::string_view value, char separator);

std::optional<MethodResult> parse_method_result(std::string_view clause);

std::optional<std::pair<std::string, std::string>> parse_property(std::string_view item);

// One harmless file name from any text, at most 120 characters and 255 bytes (cut on a character
// boundary, a short extension kept); `fallback` (returned unchanged) when nothing remains.
std::string sanitize_file_name(std::string_view name, std::string_view fallback);

// "<subject>.eml" made harmless; empty when the subject leaves no name.
std::string subject_eml_name(std::string_view subject);
// The proposed .eml file name for a message with this subject, else for `fallback_name`.
std::string eml_file_name(std::string_view subject, std::string_view fallback_name);

} // namespace ostrel_core::headers
