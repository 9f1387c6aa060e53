#pragma once

// The organisation's attachment policy: which attachment types may be opened, which only saved
// and which not handled at all, decided from the file name's extension and from what the content
// really is. Every decision is a pure function of the policy, the name and the content.

#include <array>
#include <cstdint>
#include <optional>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_core/store.hpp>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_core::attachment_policy {

// Ordered from most to least restrictive.
enum class AttachmentLevel : std::uint8_t {
    Blocked = 0,  // neither opened nor saved (compose: not attached)
    SaveOnly = 1, // saved to disk, never opened by the client
    Open = 2,
};

// Why an attachment is not simply opened. "No reason" is an absent optional.
enum class Reason : std::uint8_t {
    NotAllowed = 0,
    NoExtension = 1,
    Mismatch = 2,
    Executable = 3,
    Macro = 4,
    SaveOnly = 5,
    NeverOpen = 6,
};

// The message key under which the reading pane and compose show a reason.
std::string_view message_key(Reason reason);

struct Verdict {
    AttachmentLevel level = AttachmentLevel::Blocked;
    std::optional<Reason> reason;
    bool operator==(const Verdict&) const = default;
};

// Programs, scripts, installers, shortcuts, system and disk-image files: never opened.
// clang-format off
inline constexpr std::array<std::string_view, 113> DANGEROUS_EXTENSIONS{
    "exe", "com", "scr", "pif", "bat", "cmd", "ps1", "psm1", "psd1", "ps1xml", "psc1", "vb", "vbs",
    "vbe", "js", "jse", "wsf", "wsh", "wsc", "sct", "msi", "msp", "mst", "msix", "msixbundle",
    "appx", "appxbundle", "appinstaller", "application", "appref-ms", "jar", "jnlp", "class", "lnk",
    "url", "website", "scf", "library-ms", "search-ms", "searchconnector-ms", "settingcontent-ms",
    "reg", "hta", "cpl", "dll", "ocx", "drv", "sys", "inf", "ins", "isp", "chm", "hlp", "msc",
    "diagcab", "gadget", "theme", "themepack", "deskthemepack", "xll", "iqy", "slk", "mde", "mdb",
    "accde", "accdb", "ade", "adp", "mda", "mam", "maq", "mar", "mas", "mat", "mau", "mav", "maw",
    "iso", "img", "vhd", "vhdx", "udl", "xbap", "sh", "bash", "zsh", "csh", "ksh", "command", "py",
    "pyw", "pyz", "rb", "pl", "php", "lua", "app", "appimage", "desktop", "run", "bin", "elf",
    "deb", "rpm", "pkg", "dmg", "workflow", "action", "scpt", "terminal", "flatpakref",
    "flatpakrepo", "snap",
};
// clang-format on

// Macro-enabled Office extensions.
inline constexpr std::array<std::string_view, 11> MACRO_EXTENSIONS{
    "docm", "dotm", "xlsm", "xltm", "xlsb", "xlam", "pptm", "potm", "ppsm", "ppam", "sldm",
};

bool is_dangerous_extension(std::string_view extension);
bool is_macro_extension(std::string_view extension);

// Whether a policy value ("makro_office") means save-only: "save_only", "nurspeichern" or
// "nur_speichern", trimmed, without regard to ASCII case.
bool is_save_only_value(std::string_view value);

// A further local narrowing applied on top of a policy. Empty: no narrowing.
struct PolicyRestriction {
    bool restrict_to_allowed = false; // only extensions in `allowed` survive
    std::set<std::string> allowed;
    std::set<std::string> save_only; // lowered to save-only
    std::optional<AttachmentLevel> macro_level;
    bool operator==(const PolicyRestriction&) const = default;
};

// The members of the organisation's policy document ("version", "erlaubt", "nur_speichern",
// "makro_office"), as read from the service's answer.
struct PolicyDocument {
    std::uint64_t version = 0;
    std::vector<std::string> erlaubt;
    std::vector<std::string> nur_speichern;
    std::string makro_office;
};

// Refusals of the compose check.
namespace attach_error {

struct Policy {
    std::string name;
    Reason reason = Reason::NotAllowed;
    bool operator==(const Policy&) const = default;
};

struct FileTooLarge {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    bool operator==(const FileTooLarge&) const = default;
};

struct TotalTooLarge {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t attached = 0;
    std::uint64_t limit = 0;
    bool operator==(const TotalTooLarge&) const = default;
};

} // namespace attach_error

using AttachError =
    std::variant<attach_error::Policy, attach_error::FileTooLarge, attach_error::TotalTooLarge>;

// Files above this size reach `assess` with only their head of `kAssessHeadBytes`.
inline constexpr std::uint64_t kAssessWholeFileLimit = 16777216;
inline constexpr std::size_t kAssessHeadBytes = 4096;

// A default-constructed policy is the built-in one (version 0), which applies until the
// organisation's policy has been fetched.
struct AttachmentPolicy {
    std::uint64_t version = 0;
    std::set<std::string> allowed = {"pdf",  "jpg",  "jpeg", "png", "gif", "webp",
                                     "txt",  "csv",  "ics",  "vcf", "eml", "msg",
                                     "docx", "xlsx", "pptx", "odt", "ods", "odp"};
    // An extension in both sets counts as save-only.
    std::set<std::string> save_only = {"zip"};
    // Office documents with macros or active content: only Blocked or SaveOnly.
    AttachmentLevel macro_level = AttachmentLevel::Blocked;

    bool operator==(const AttachmentPolicy&) const = default;

    // The built-in policy.
    static AttachmentPolicy built_in() { return AttachmentPolicy{}; }

    // The organisation's policy document as a policy: entries normalised (unusable ones
    // ignored); an extension in both lists counts as save-only.
    static AttachmentPolicy from_document(const PolicyDocument& document);

    // The effective policy: `policy` narrowed by `restriction`. Never adds an extension and
    // never raises a level.
    static AttachmentPolicy from_settings(const AttachmentPolicy& policy,
                                          const PolicyRestriction& restriction);

    // The verdict from the file name alone.
    Verdict lookup_extension(std::string_view file_name) const;

    // The full verdict from the name and the content.
    Verdict classify(std::string_view file_name, Bytes content) const;

    // The compose check of one file: nothing when it may be attached. `content` is the whole
    // file, or for files above `kAssessWholeFileLimit` only its head; a content shorter than
    // `size` counts as a head.
    std::optional<AttachError> assess(const store::AccountLimits& limits,
                                      std::string_view file_name, std::uint64_t size, Bytes content,
                                      std::uint64_t attached) const;
};

} // namespace ostrel_core::attachment_policy
