#include <array>
#include <ostrel_jmap/model/values.hpp>

namespace ostrel_jmap::model {
namespace {

constexpr std::array<std::string_view, 3> importance_names = {"Low", "Normal", "High"};
constexpr std::array<std::string_view, 3> arrival_names = {"Unknown", "Internal", "External"};
constexpr std::array<std::string_view, 8> auth_names = {
    "None", "Pass", "Fail", "SoftFail", "Neutral", "Policy", "TempError", "PermError"};
constexpr std::array<std::string_view, 5> verdict_names = {
    "None", "SignedUnverified", "SignedValid", "SignedInvalid", "Encrypted"};
constexpr std::array<std::string_view, 2> kind_names = {"Smime", "Pgp"};
constexpr std::array<std::string_view, 2> receipt_mode_names = {"Manual", "Automatic"};
constexpr std::array<std::string_view, 2> relation_names = {"Reply", "Forward"};
constexpr std::array<std::string_view, 8> role_names = {"Inbox",   "Drafts", "Sent",   "Trash",
                                                        "Archive", "Junk",   "Outbox", "Other"};

template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) noexcept {
    const auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : std::string_view();
}

template <std::size_t N>
std::optional<std::size_t> index_of(std::string_view text,
                                    const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            return i;
        }
    }
    return std::nullopt;
}

Json tag_object(std::string_view name) {
    Json out = Json::object();
    out["art"] = name;
    return out;
}

} // namespace

std::string_view importance_name(Importance v) noexcept {
    return name_of(v, importance_names);
}
std::string_view arrival_name(Arrival v) noexcept {
    return name_of(v, arrival_names);
}
std::string_view auth_result_name(AuthResult v) noexcept {
    return name_of(v, auth_names);
}
std::string_view signature_verdict_name(SignatureVerdict v) noexcept {
    return name_of(v, verdict_names);
}
std::string_view signature_kind_name(SignatureKind v) noexcept {
    return name_of(v, kind_names);
}
std::string_view receipt_mode_name(ReceiptMode v) noexcept {
    return name_of(v, receipt_mode_names);
}
std::string_view relation_name(Relation v) noexcept {
    return name_of(v, relation_names);
}
std::string_view folder_role_name(FolderRole v) noexcept {
    return name_of(v, role_names);
}

template <> Json to_json_map<Importance>(const Importance& v) {
    return Json(importance_name(v));
}
template <> Json to_json_map<Arrival>(const Arrival& v) {
    return Json(arrival_name(v));
}
template <> Json to_json_map<AuthResult>(const AuthResult& v) {
    return Json(auth_result_name(v));
}

template <> Json to_json_map<ReceiptMode>(const ReceiptMode& v) {
    return tag_object(receipt_mode_name(v));
}
template <> Json to_json_map<Relation>(const Relation& v) {
    return tag_object(relation_name(v));
}
template <> Json to_json_map<FolderRole>(const FolderRole& v) {
    return tag_object(folder_role_name(v));
}

template <> Json to_json_map<SignatureStatus>(const SignatureStatus& v) {
    Json out = tag_object(signature_verdict_name(v.verdict));
    if (v.is_signed()) {
        // A signed state always has a kind (the core's invariant); S/MIME if it was lost.
        out["kind"] = signature_kind_name(v.kind.value_or(SignatureKind::Smime));
    }
    return out;
}

template <> Json to_json_map<SenderAuth>(const SenderAuth& v) {
    Json out = Json::object();
    out["dkim"] = auth_result_name(v.dkim);
    out["spf"] = auth_result_name(v.spf);
    out["dmarc"] = auth_result_name(v.dmarc);
    return out;
}

template <> std::optional<AuthResult> from_json_map<AuthResult>(const Json& v) {
    if (!v.is_string()) {
        return std::nullopt;
    }
    const auto i = index_of(v.get_ref<const std::string&>(), auth_names);
    return i ? static_cast<AuthResult>(*i) : AuthResult::None;
}

template <> std::optional<SenderAuth> from_json_map<SenderAuth>(const Json& v) {
    SenderAuth out;
    for (auto [name, field] :
         {std::pair{"dkim", &SenderAuth::dkim}, std::pair{"spf", &SenderAuth::spf},
          std::pair{"dmarc", &SenderAuth::dmarc}}) {
        const Json* m = member(v, name);
        if (!m) {
            continue;
        }
        const auto r = from_json_map<AuthResult>(*m);
        if (!r) {
            return std::nullopt;
        }
        out.*field = *r;
    }
    return out;
}

template <> std::optional<SignatureStatus> from_json_map<SignatureStatus>(const Json& v) {
    std::optional<SignatureKind> kind;
    if (const Json* k = member(v, "kind"); k && k->is_string()) {
        if (const auto i = index_of(k->get_ref<const std::string&>(), kind_names)) {
            kind = static_cast<SignatureKind>(*i);
        }
    }
    const Json* art = member(v, "art");
    if (!art || !art->is_string()) {
        return std::nullopt;
    }
    const auto& name = art->get_ref<const std::string&>();
    if (name == "Encrypted") {
        return SignatureStatus::encrypted();
    }
    for (auto verdict : {SignatureVerdict::SignedUnverified, SignatureVerdict::SignedValid,
                         SignatureVerdict::SignedInvalid}) {
        if (name == signature_verdict_name(verdict)) {
            return kind ? SignatureStatus::signed_with(verdict, *kind) : SignatureStatus::none();
        }
    }
    return SignatureStatus::none();
}

std::optional<std::size_t> read_tag(const Json& v, std::span<const std::string_view> names) {
    const Json* art = member(v, "art");
    if (!art || !art->is_string()) {
        return std::nullopt;
    }
    const auto& text = art->get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            return i;
        }
    }
    return std::nullopt;
}

template <> std::optional<FolderRole> from_json_map<FolderRole>(const Json& v) {
    const auto i = read_tag(v, role_names);
    if (!i) {
        return std::nullopt;
    }
    return static_cast<FolderRole>(*i);
}

Read<Importance> read_importance_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return Importance::Normal;
    }
    if (!m->is_string()) {
        return std::unexpected(Invalid{});
    }
    const auto& text = m->get_ref<const std::string&>();
    if (text == "Low") {
        return Importance::Low;
    }
    if (text == "High") {
        return Importance::High;
    }
    return Importance::Normal;
}

Read<Arrival> read_arrival_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return Arrival::Unknown;
    }
    if (!m->is_string()) {
        return std::unexpected(Invalid{});
    }
    const auto& text = m->get_ref<const std::string&>();
    if (text == "Internal") {
        return Arrival::Internal;
    }
    if (text == "External") {
        return Arrival::External;
    }
    return Arrival::Unknown;
}

std::optional<ReceiptMode> read_receipt_mode_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    const auto i = read_tag(*m, receipt_mode_names);
    if (!i) {
        return std::nullopt;
    }
    return static_cast<ReceiptMode>(*i);
}

std::optional<Relation> read_relation_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    const auto i = read_tag(*m, relation_names);
    if (!i) {
        return std::nullopt;
    }
    return static_cast<Relation>(*i);
}

Read<SignatureStatus> read_signature_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return SignatureStatus::none();
    }
    auto r = from_json_map<SignatureStatus>(*m);
    if (!r) {
        return std::unexpected(Invalid{});
    }
    return *r;
}

Read<FolderRole> read_folder_role_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::unexpected(Invalid{});
    }
    const auto r = from_json_map<FolderRole>(*m);
    if (!r) {
        return std::unexpected(Invalid{});
    }
    return *r;
}

std::optional<FolderRole> read_role_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return from_json_map<FolderRole>(*m);
}

} // namespace ostrel_jmap::model
