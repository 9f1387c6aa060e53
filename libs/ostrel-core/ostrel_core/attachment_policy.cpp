/*
 * Decides whether an attachment may be opened, only saved or not handled, and whether a file may
 * be attached when composing. A policy comes from the organisation's document and can be narrowed
 * by local settings; both steps build a fresh policy and leave their inputs alone. A verdict
 * starts from the extension, and the content can then only lower it. The compose check builds on
 * the same verdicts and adds the size limits afterwards, so a blocked type is reported before an
 * oversized file.
 */
#include <algorithm>
#include <limits>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::attachment_policy {
namespace {

namespace utf = ::ostrel_core::text;

// An exact, case-sensitive comparison, so callers pass extensions already in the lower-case form
// that `file_extension` returns.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

// Entries that differ only in spelling collapse into one: "*.PDF", ".pdf" and "pdf" all yield
// "pdf". Entries that cannot be normalised are skipped without failing the whole document.
std::set<std::string> normalized_set(const std::vector<std::string>& entries) {
    std::set<std::string> out;
    for (const auto& entry : entries) {
        if (auto x = normalize_extension(entry)) {
            out.insert(std::move(*x));
        }
    }
    return out;
}

// Relies on the numeric order of `AttachmentLevel`, where the smaller value is the stricter one;
// reordering the enumerators would invert every comparison here.
AttachmentLevel lower_of(AttachmentLevel a, AttachmentLevel b) {
    return a < b ? a : b;
}

} // namespace

std::string_view message_key(Reason reason) {
    switch (reason) {
    case Reason::NotAllowed:
        return "mail-attachment-policy-reason-not-allowed";
    case Reason::NoExtension:
        return "mail-attachment-policy-reason-no-extension";
    case Reason::Mismatch:
        return "mail-attachment-policy-reason-mismatch";
    case Reason::Executable:
        return "mail-attachment-policy-reason-executable";
    case Reason::Macro:
        return "mail-attachment-policy-reason-macro";
    case Reason::SaveOnly:
        return "mail-attachment-policy-reason-save-only";
    case Reason::NeverOpen:
        return "mail-attachment-policy-reason-never-open";
    }
    // The switch has no default, so a compiler can warn when a new `Reason` lacks a key. Control
    // gets here only with a value outside the enumerators.
    check::unreachable("a Reason without a message key");
}

bool is_dangerous_extension(std::string_view extension) {
    return listed(DANGEROUS_EXTENSIONS, extension);
}

bool is_macro_extension(std::string_view extension) {
    return listed(MACRO_EXTENSIONS, extension);
}

bool is_save_only_value(std::string_view value) {
    const std::string v = utf::ascii_lower(utf::trim(value));
    return v == "save_only" || v == "nurspeichern" || v == "nur_speichern";
}

AttachmentPolicy AttachmentPolicy::from_document(const PolicyDocument& document) {
    AttachmentPolicy policy;
    policy.version = document.version;
    policy.save_only = normalized_set(document.nur_speichern);
    // A default-constructed policy already holds the built-in extensions, which would otherwise be
    // mixed into the organisation's list.
    policy.allowed.clear();
    for (auto& x : normalized_set(document.erlaubt)) {
        if (!policy.save_only.contains(x)) {
            policy.allowed.insert(x);
        }
    }
    // Any other text, including an empty or misspelt one, falls back to the stricter level.
    policy.macro_level = is_save_only_value(document.makro_office) ? AttachmentLevel::SaveOnly
                                                                   : AttachmentLevel::Blocked;
    return policy;
}

AttachmentPolicy AttachmentPolicy::from_settings(const AttachmentPolicy& policy,
                                                 const PolicyRestriction& restriction) {
    AttachmentPolicy out;
    out.version = policy.version;
    out.allowed.clear();
    out.save_only.clear();
    // The local save-only list is tested first, so an extension named there survives as save-only
    // even if `restrict_to_allowed` is set and `allowed` omits it. Only extensions of the base
    // policy are passed in, which is why a restriction cannot introduce new ones.
    auto place = [&](const std::string& x) {
        const bool save_only = policy.save_only.contains(x);
        if (restriction.save_only.contains(x)) {
            out.save_only.insert(x);
        } else if (restriction.restrict_to_allowed && !restriction.allowed.contains(x)) {
            // Dropped: unlisted, hence blocked.
        } else {
            (save_only ? out.save_only : out.allowed).insert(x);
        }
    };
    for (const auto& x : policy.allowed) {
        place(x);
    }
    for (const auto& x : policy.save_only) {
        place(x);
    }
    // Both sides must permit saving: a policy at Blocked stays Blocked even when the restriction
    // says SaveOnly. An absent restriction level leaves the policy's choice in force.
    const bool save_only_macros =
        policy.macro_level == AttachmentLevel::SaveOnly &&
        (!restriction.macro_level || *restriction.macro_level == AttachmentLevel::SaveOnly);
    out.macro_level = save_only_macros ? AttachmentLevel::SaveOnly : AttachmentLevel::Blocked;
    return out;
}

Verdict AttachmentPolicy::lookup_extension(std::string_view file_name) const {
    const auto x = file_extension(file_name);
    if (!x) {
        return {AttachmentLevel::Blocked, Reason::NoExtension};
    }
    Verdict v;
    if (save_only.contains(*x)) {
        v = {AttachmentLevel::SaveOnly, Reason::SaveOnly};
    } else if (allowed.contains(*x)) {
        // Allowing "exe" in a policy still gives no more than SaveOnly, with NeverOpen as the
        // reason.
        v = is_dangerous_extension(*x) ? Verdict{AttachmentLevel::SaveOnly, Reason::NeverOpen}
                                       : Verdict{AttachmentLevel::Open, std::nullopt};
    } else {
        return {AttachmentLevel::Blocked, Reason::NotAllowed};
    }
    if (is_macro_extension(*x)) {
        // Never raised above the base level, even by a macro level outside Blocked/SaveOnly.
        const AttachmentLevel level = lower_of(macro_level, v.level);
        // The reason changes only if the macro level really lowers the verdict. With "docm"
        // allowed and macros at SaveOnly the result is SaveOnly/Macro; with "docm" already
        // save-only it stays SaveOnly/SaveOnly.
        if (macro_level < v.level) {
            v.reason = Reason::Macro;
        }
        v.level = level;
    }
    return v;
}

Verdict AttachmentPolicy::classify(std::string_view file_name, Bytes content) const {
    const Verdict v = lookup_extension(file_name);
    if (v.level == AttachmentLevel::Blocked) {
        return v;
    }
    const auto x = file_extension(file_name);
    // These types are already capped at SaveOnly by the lookup, and executable content is what
    // their names announce, so the content check is left out.
    if (!x || is_dangerous_extension(*x)) {
        return v;
    }
    const Sniff s = sniff_content(content);
    if (s.kind == ContentKind::Executable) {
        return {AttachmentLevel::Blocked, Reason::Executable};
    }
    if (content_matches_extension(*x, s) == ExtensionMatch::Mismatch) {
        return {AttachmentLevel::Blocked, Reason::Mismatch};
    }
    // Catches macros behind a harmless name, such as a "docx" whose archive holds a VBA project;
    // macro extensions were lowered by the lookup already.
    if (s.has_macros() && macro_level < v.level) {
        return {macro_level, Reason::Macro};
    }
    return v;
}

std::optional<AttachError> AttachmentPolicy::assess(const store::AccountLimits& limits,
                                                    std::string_view file_name, std::uint64_t size,
                                                    Bytes content, std::uint64_t attached) const {
    Verdict v;
    if (content.size() >= size) {
        v = classify(file_name, content);
    } else {
        // With only a head, archive entries or macro markers may lie further on, so a mismatch or
        // macro verdict would be unreliable. An executable signature stands at the very start and
        // can still be recognised.
        v = lookup_extension(file_name);
        const auto x = file_extension(file_name);
        if (v.level != AttachmentLevel::Blocked && x && !is_dangerous_extension(*x) &&
            sniff_content(content).kind == ContentKind::Executable) {
            v = {AttachmentLevel::Blocked, Reason::Executable};
        }
    }
    // SaveOnly passes: only Blocked keeps a file from being attached.
    if (v.level == AttachmentLevel::Blocked) {
        return attach_error::Policy{std::string(file_name), v.reason.value_or(Reason::NotAllowed)};
    }
    if (limits.max_attachment_size && size > *limits.max_attachment_size) {
        return attach_error::FileTooLarge{std::string(file_name), size,
                                          *limits.max_attachment_size};
    }
    if (limits.max_total_size) {
        // The sum saturates instead of wrapping, since a wrapped total would look small and slip
        // under the limit. With `size` 10, any `attached` above max - 10 gives max.
        const std::uint64_t total = attached > std::numeric_limits<std::uint64_t>::max() - size
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : size + attached;
        if (total > *limits.max_total_size) {
            return attach_error::TotalTooLarge{std::string(file_name), size, attached,
                                               *limits.max_total_size};
        }
    }
    return std::nullopt;
}

} // namespace ostrel_core::attachment_policy
