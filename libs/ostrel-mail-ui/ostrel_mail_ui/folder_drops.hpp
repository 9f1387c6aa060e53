#pragma once

// Drops onto the folder tree: which drags a tree item accepts, and carrying a drop out through
// the mail source. Messages ("mail-message", message ids) are moved, or copied one by one with
// the copy modifier; a folder ("mail-folder", the dragged folder's item id) is moved under the
// target. The functions only call the source and answer what the module has to show and do next.

#include <cstdint>
#include <optional>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_ui/drag/drag.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::module {

using source::MailBackend;
using source::MailSourceError;
using source::MessageId;

inline constexpr std::string_view message_drag_kind = "mail-message";
inline constexpr std::string_view folder_drag_kind = "mail-folder";

// What the module knows while a drag hovers the tree.
struct DropScene {
    const MailBackend& source;
    std::span<const AccountFolders> accounts; // the folders of all accounts
    std::optional<FolderId> current_folder;
    bool search_all_folders = false;
};

// Whether the item `target` takes `items`: only folder and favourite items do. Messages need the
// target's right to add messages and, unless all folders are searched, a target other than the
// current folder. A folder needs the target's right to have child folders, the same account,
// another parent than the target already, and a target that is neither the folder nor below it.
bool can_drop_on_folder(const DropScene& scene, std::string_view target,
                        const ostrel_ui::drag::DragItems& items);

// Copies each message to `target` on its own; the failures do not stop the others.
struct CopyOutcome {
    std::uint64_t copied = 0;
    std::optional<MailSourceError> last_failure;
    bool operator==(const CopyOutcome&) const = default;
};
CopyOutcome copy_messages_one_by_one(const MailBackend& source, std::span<const MessageId> ids,
                                     const FolderId& target);

// The notices of a copy: "mail-notice-copied" when anything was copied (`folder` is the target's
// display name), then the failure as an error.
std::vector<ui_kit::widgets::Notification> copy_notices(const CopyOutcome& outcome,
                                                        std::string_view folder);

// The target's display name; empty when the source no longer knows it.
std::string target_folder_name(const MailBackend& source, const FolderId& target);

// The outcome of moving messages to a folder, for the module to complete as its message commands
// do: reload the list, select `next_selection`, push the notices, focus the list.
struct MoveResult {
    std::optional<MessageId> next_selection;
    std::vector<ui_kit::widgets::Notification> notices; // the move notice, then the first failure
};
// `visible` is the ids of the list's rows in display order.
MoveResult move_messages_with_notice(const MailBackend& source, std::span<const MessageId> visible,
                                     std::span<const MessageId> ids, const FolderId& target);

// What a drop asks of the module afterwards.
namespace drop_result {
// Refused; nothing was done.
struct Refused {};
// Messages were copied: push the notices, reload the list, redraw.
struct Copied {
    CopyOutcome outcome;
    std::vector<ui_kit::widgets::Notification> notices;
};
// Messages were moved: complete as `MoveResult` says.
struct Moved {
    MoveResult result;
};
// A folder was moved: complete the operation with this result.
struct FolderMoved {
    ostrel_core::store::R<void> result;
};
} // namespace drop_result
using DropResult = std::variant<drop_result::Refused, drop_result::Copied, drop_result::Moved,
                                drop_result::FolderMoved>;

// Carries out a drop that `can_drop_on_folder` accepts. With `copy_modifier` held and a source
// that can copy, messages are copied; otherwise moved.
DropResult drop_on_folder(const DropScene& scene, std::string_view target,
                          const ostrel_ui::drag::DragItems& items, bool copy_modifier,
                          std::span<const MessageId> visible);

} // namespace ostrel_mail_ui::module
