#pragma once

// The logic of the mail module's message commands as plain functions over the mail source:
// delete, archive and move of a selection with their common outcome, the message to select once
// messages left the list, the rows of the message list, emptying a folder, the attachment entry
// of a file, the domains of the sender check, the shown message of a message-file window, and
// the two notifications the folder tree pushes. None keeps state; all run on the main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostrel_mail_ui/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace ostrel_mail_ui::usecases {

using source::FolderId;
using source::MailBackend;
using source::MailSourceError;
using source::MessageId;
using Ids = std::span<const MessageId>;

// The result of a delete, archive or move over several messages.
struct CommandOutcome {
    // One per message whose command failed, in selection order.
    std::vector<MailSourceError> failures;
    // Delete: moved to the Trash; archive: archived; move: moved.
    std::uint64_t first_count = 0;
    // Delete: deleted for good; archive and move: 0.
    std::uint64_t second_count = 0;
    std::optional<MessageId> next_selection;
    bool operator==(const CommandOutcome&) const = default;
};

// The message to select after `removed` left `visible` (display order): the first one below the
// last removed visible row that was not removed, else the nearest one above it. None when
// either list is empty or no removed id is visible.
std::optional<MessageId> next_selection(Ids visible, Ids removed);

// Each selected message goes to its account's Trash, or is deleted for good when it lies there.
CommandOutcome delete_messages(const MailBackend& source, Ids visible, Ids selected);
// Messages already in an Archive folder are skipped; the rest move to their account's Archive.
CommandOutcome archive_messages(const MailBackend& source, Ids visible, Ids selected);
// Messages already in `target` are skipped; the rest move there.
CommandOutcome move_messages(const MailBackend& source, Ids visible, Ids selected,
                             const FolderId& target);

// The information notices of the three commands, none when nothing was trashed, deleted,
// archived or moved. Archived messages are named by the Archive role's name, not the folder's
// own; `folder` is the target's display name.
std::optional<std::string> delete_notice(const CommandOutcome& outcome);
std::optional<std::string> archive_notice(const CommandOutcome& outcome);
std::optional<std::string> move_notice(const CommandOutcome& outcome, std::string_view folder);

// The message list's filter, chosen in the ribbon.
enum class ListFilter : std::uint8_t { All, Unread, Flagged, HasAttachment, HighImportance };

// Whether the filter keeps the message.
bool filter_keeps(ListFilter filter, const ostrel_core::store::Message& message);

struct ListQuery {
    std::string search_text;  // as typed
    bool all_folders = false; // search the folder's whole account
    ListFilter filter = ListFilter::All;
};

// The rows of the message list in display order: the source's own search when the trimmed
// search text is not empty (with the text as typed), else the folder's listing; then filtered.
ostrel_core::store::SharedList folder_rows(const MailBackend& source,
                                           const ostrel_core::store::Folder& current,
                                           const ListQuery& query);

// Empties the folder and answers how many messages it held. Where the source cannot empty a
// folder in one step, its messages are deleted for good one by one; the first failure ends
// that and is the answer (messages deleted before it stay deleted).
std::expected<std::uint64_t, MailSourceError> empty_folder_messages(const MailBackend& source,
                                                                    const FolderId& folder);

// An attachment of the compose window read from a file on disk.
struct FileAttachment {
    std::string name;
    std::string mime_type;
    std::filesystem::path path; // the bytes are read when the message is built
    std::uint64_t size = 0;
    bool operator==(const FileAttachment&) const = default;
};

// The MIME type of a lower-case extension; "application/octet-stream" for any other.
std::string_view mime_type_for_extension(std::string_view extension);

// The entry of a regular file; none when the path is no regular file or has no file name.
std::optional<FileAttachment> attachment_from_file(const std::filesystem::path& path);

// The user's own domains for the sender check: the domains of the own addresses, then the
// configured internal domains (trimmed, leading "@" removed, normalised), each once, in order.
std::vector<std::string> known_domains(const std::vector<std::string>& own_addresses,
                                       const std::vector<std::string>& internal_domains);

// The index of the shown message of a message-file window: the number of a selected id
// "file<n>" (an optional "+" before the digits) when it is below the file's message count,
// else 0.
std::uint64_t file_message_index(std::optional<std::string_view> selected,
                                 std::uint64_t message_count);

ui_kit::widgets::Notification info_notification(std::string text);
ui_kit::widgets::Notification error_notification(std::string text);

// The part of the main window that mail's notices belong to, as the shell names it.
inline constexpr std::string_view kNoticeScope = "mail";

} // namespace ostrel_mail_ui::usecases
