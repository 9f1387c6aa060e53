/*
 * Provides what the module needs around a mail source: a usable file name for an attachment, a
 * starting folder for saving, and a translated text for an error. The functions share no state,
 * and each has a fallback or a compile-time check for input it does not expect.
 */
#include <cstdlib>
#include <ostrel_core/headers.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <type_traits>
#include <variant>

namespace ostrel_mail_ui::source {

std::string attachment_file_name(std::string_view name) {
    const std::string fallback = ostrel_i18n::tr("mail-attachment-default-name");
    std::string safe = ostrel_core::headers::sanitize_file_name(name, fallback);
    // A leading dot would hide the saved file.
    const std::size_t start = safe.find_first_not_of(". ");
    // Nothing but dots and blanks is left, so the default name is used. Otherwise the leading ones
    // are cut: ". .env" has its first other character at index 3 and becomes "env".
    if (start == std::string::npos)
        return fallback;
    safe.erase(0, start);
    return safe;
}

std::filesystem::path download_directory() {
    const char* home = std::getenv("USERPROFILE");
    // `HOME` is consulted only when `USERPROFILE` is unset; with neither, the path is relative to
    // the working directory.
    if (home == nullptr)
        home = std::getenv("HOME");
    const std::filesystem::path base = home != nullptr ? home : ".";
    std::error_code error;
    const std::filesystem::path downloads = base / "Downloads";
    // The overload with an error code does not throw, so a folder that is missing or cannot be
    // examined simply leads to `base`.
    return std::filesystem::is_directory(downloads, error) ? downloads : base;
}

// Each alternative is matched by type at compile time. The last branch asserts the one type that
// remains, so an error type added to the variant stops the build here until it has a text.
std::string error_text(const MailSourceError& error) {
    namespace e = ostrel_core::store::mail_error;
    return std::visit(
        [](const auto& err) -> std::string {
            using E = std::decay_t<decltype(err)>;
            if constexpr (std::is_same_v<E, e::UnknownMessage>) {
                return ostrel_i18n::tr("mail-error-unknown-message");
            } else if constexpr (std::is_same_v<E, e::UnknownFolder>) {
                return ostrel_i18n::tr("mail-error-unknown-folder");
            } else if constexpr (std::is_same_v<E, e::UnknownAccount>) {
                return ostrel_i18n::tr("mail-error-unknown-account");
            } else if constexpr (std::is_same_v<E, e::MissingFolder>) {
                // The error carries a role and no folder name, so the display name is derived from
                // the role with an empty name passed along.
                return ostrel_i18n::tr_args(
                    "mail-error-missing-folder",
                    {{"folder", module::folder_display_name(err.role, "")}});
            } else if constexpr (std::is_same_v<E, e::NotSendable>) {
                return texts::compose_problem_text(err.problem);
            } else if constexpr (std::is_same_v<E, e::Offline>) {
                return ostrel_i18n::tr("mail-error-offline");
            } else if constexpr (std::is_same_v<E, e::Rejected>) {
                return ostrel_i18n::tr("mail-error-rejected");
            } else if constexpr (std::is_same_v<E, e::Unsupported>) {
                return ostrel_i18n::tr("mail-error-unsupported");
            } else if constexpr (std::is_same_v<E, e::InvalidFolderName>) {
                return ostrel_i18n::tr("mail-error-folder-name");
            } else if constexpr (std::is_same_v<E, e::FolderExists>) {
                return ostrel_i18n::tr("mail-error-folder-exists");
            } else if constexpr (std::is_same_v<E, e::ProtectedFolder>) {
                return ostrel_i18n::tr("mail-error-folder-protected");
            } else if constexpr (std::is_same_v<E, e::InvalidMove>) {
                return ostrel_i18n::tr("mail-error-folder-move");
            } else {
                static_assert(std::is_same_v<E, e::SenderNotAllowed>);
                return ostrel_i18n::tr("mail-error-sender-not-allowed");
            }
        },
        error);
}

} // namespace ostrel_mail_ui::source
