#pragma once

// The mail module's names for the mail source interface of the core (ostrel_core/store/source.hpp)
// and the text of its error. The module reads and changes mail only through these; they are
// aliases of the core's types, never second types, so an error from a command, from a send state
// and from a source event is one value that reaches one text builder.

#include <filesystem>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <string>
#include <string_view>

namespace ostrel_mail_ui::source {

using ostrel_core::store::AccountId;
using ostrel_core::store::FolderId;
using ostrel_core::store::MessageId;

using MailSource = ostrel_core::store::MailSource;
using MailCommands = ostrel_core::store::MailCommands;
// Queries, commands and the provided trash, archive and role-folder operations.
using MailBackend = ostrel_core::store::MailStore;
using MailSourceError = ostrel_core::store::MailSourceError;
using SearchScope = ostrel_core::store::SearchScope;
using AttachmentData = ostrel_core::store::AttachmentData;
using AccountLimits = ostrel_core::store::AccountLimits;
using Quota = ostrel_core::store::Quota;
using SourceState = ostrel_core::store::LinkState;
using FolderPermissions = ostrel_core::store::FolderActions;

// A file name that is safe to offer or write for an attachment's name as sent: its last path
// component, without control, reserved and invisible direction characters, trimmed of blanks
// and dots at both ends, at most 120 characters; "mail-attachment-default-name" when nothing is
// left.
std::string attachment_file_name(std::string_view name);

// Where a save dialog starts: "Downloads" in the home directory (`USERPROFILE`, else `HOME`,
// else the working directory) when it exists, else the home directory.
std::filesystem::path download_directory();

// The text of an error in the current language, for an error notification. A missing folder is
// named by its role; a draft that cannot be sent by its compose problem.
std::string error_text(const MailSourceError& error);

} // namespace ostrel_mail_ui::source
