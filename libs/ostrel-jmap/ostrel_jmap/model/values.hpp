#pragma once

// JSON forms of the small model values that several records carry, with their readers:
//   Importance       plain "Low", "Normal", "High"            read_importance_field
//   Arrival          plain "Unknown", "Internal", "External"  read_arrival_field
//   AuthResult       plain name                               from_json_map<AuthResult>
//   SenderAuth       {"dkim", "spf", "dmarc"}, all three      from_json_map<SenderAuth>
//   SignatureStatus  {"art"} or {"art", "kind"}               from_json_map<SignatureStatus>
//   ReceiptMode      tagged {"art"}                           read_receipt_mode_field
//   Relation         tagged {"art"}                           read_relation_field
//   FolderRole       tagged {"art"}                           from_json_map<FolderRole>
//
// SignatureStatus writes "art" first, then "kind"; every other tagged value writes its fields
// first and "art" last.

#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/model/json.hpp>

namespace ostrel_jmap::model {

using ostrel_core::store::Arrival;
using ostrel_core::store::AuthResult;
using ostrel_core::store::FolderRole;
using ostrel_core::store::Importance;
using ostrel_core::store::ReceiptMode;
using ostrel_core::store::ReceiptText;
using ostrel_core::store::Relation;
using ostrel_core::store::SenderAuth;
using ostrel_core::store::SignatureKind;
using ostrel_core::store::SignatureVerdict;
// The model's name of the core's signature state.
using SignatureStatus = ostrel_core::store::Signature;

// The variant names, as written.
std::string_view importance_name(Importance v) noexcept;
std::string_view arrival_name(Arrival v) noexcept;
std::string_view auth_result_name(AuthResult v) noexcept;
std::string_view signature_verdict_name(SignatureVerdict v) noexcept;
std::string_view signature_kind_name(SignatureKind v) noexcept;
std::string_view receipt_mode_name(ReceiptMode v) noexcept;
std::string_view relation_name(Relation v) noexcept;
std::string_view folder_role_name(FolderRole v) noexcept;

// Plain enumerations: a JSON string.
template <> Json to_json_map<Importance>(const Importance& v);
template <> Json to_json_map<Arrival>(const Arrival& v);
template <> Json to_json_map<AuthResult>(const AuthResult& v);

// Tagged enumerations without fields: {"art": name}.
template <> Json to_json_map<ReceiptMode>(const ReceiptMode& v);
template <> Json to_json_map<Relation>(const Relation& v);
template <> Json to_json_map<FolderRole>(const FolderRole& v);

// {"art": verdict name}, with "kind" ("Smime" or "Pgp") for the signed verdicts.
template <> Json to_json_map<SignatureStatus>(const SignatureStatus& v);
// {"dkim", "spf", "dmarc"}, each the name of its result.
template <> Json to_json_map<SenderAuth>(const SenderAuth& v);

// A string with one of the eight names gives it, any other string None;
// any other JSON type is invalid (nothing).
template <> std::optional<AuthResult> from_json_map<AuthResult>(const Json& v);

// Per member, missing or null None, else AuthResult; one invalid
// member makes the whole value invalid (nothing). A value that is no object gives three None.
template <> std::optional<SenderAuth> from_json_map<SenderAuth>(const Json& v);

// "art" missing or no string is invalid (nothing);
// "Encrypted" whatever the kind; a signed variant with "kind" exactly "Smime" or "Pgp", else
// None; any other text None.
template <> std::optional<SignatureStatus> from_json_map<SignatureStatus>(const Json& v);

// The tagged object with an exact variant name; anything else nothing.
template <> std::optional<FolderRole> from_json_map<FolderRole>(const Json& v);

// ---- field readers ----

// Missing or null Normal; "Low", "High" exactly, any other string
// Normal; any other type invalid.
Read<Importance> read_importance_field(const Json& v, std::string_view name);

// Arrival: missing or null Unknown; exactly "Internal" or "External", any other
// string Unknown; any other type invalid.
Read<Arrival> read_arrival_field(const Json& v, std::string_view name);

// The member's "art" exactly "Manual" or "Automatic"; anything else,
// missing and null included, nothing.
std::optional<ReceiptMode> read_receipt_mode_field(const Json& v, std::string_view name);

// The same with "Reply" and "Forward".
std::optional<Relation> read_relation_field(const Json& v, std::string_view name);

// Missing or null None; otherwise `from_json_map<SignatureStatus>`,
// whose invalid outcome is passed on.
Read<SignatureStatus> read_signature_field(const Json& v, std::string_view name);

// Missing or null invalid; otherwise `from_json_map<FolderRole>`, an unknown role invalid.
Read<FolderRole> read_folder_role_field(const Json& v, std::string_view name);

// Also called read_role_field: missing, null or unreadable give nothing.
std::optional<FolderRole> read_role_field(const Json& v, std::string_view name);

// The index of the variant that a tagged value names: `v` must be an object whose "art" is a
// string equal to one of `names` (exact match); anything else gives nothing.
std::optional<std::size_t> read_tag(const Json& v, std::span<const std::string_view> names);

} // namespace ostrel_jmap::model
