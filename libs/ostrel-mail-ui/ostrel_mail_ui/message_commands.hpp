#pragma once

// The message commands of the ribbon (and of the context menu and keys): read state and flag of
// a selection, the move targets of the current folder, delete, archive and move with the
// notices they end with, the list filter's menu, and Send/Receive. Plain functions over the mail
// source; reloading the list, selecting and pushing the notices is the caller's. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <string>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace ostrel_mail_ui::usecases {

// Result byte of the two toggles when none of the ids is known.
inline constexpr std::uint8_t kNoMessage = 2;

// Marks all read when at least one is unread, else all unread; answers the new unread value
// (0 or 1), or `kNoMessage` (nothing written). Unknown ids are dropped.
std::uint8_t toggle_read(const MailBackend& source, Ids ids);
// Clears the flag when every message is flagged, else flags all; answers the new value (0 or
// 1), or `kNoMessage`.
std::uint8_t toggle_flagged(const MailBackend& source, Ids ids);

// A folder the selection can be moved to.
struct MoveTarget {
    FolderId folder;
    std::string name; // the folder's own name
    std::uint8_t role = 0;
    std::uint32_t depth = 0; // parent links up to a top-level folder
    bool operator==(const MoveTarget&) const = default;
};

// The account's folders in the source's order, `leave_out` skipped. A parent missing from the
// list (or a cycle) ends the depth walk.
std::vector<MoveTarget> move_targets(const source::MailSource& source,
                                     const source::AccountId& account,
                                     const std::optional<FolderId>& leave_out);

// The Move menu's entries for the current folder: none without one; its account's folders,
// the current folder left out unless the search covers all folders. Labels as in the folder
// operations' move menu (indent, display name).
std::vector<folder_dialogs::MoveMenuEntry>
move_entries(const source::MailSource& source,
             const std::optional<ostrel_core::store::Folder>& current, bool all_folders);

// How a command on several messages ends: the outcome (the caller reloads, then selects
// `outcome.next_selection`), the information notice with the counts and the text of the first
// failure.
struct CommandReport {
    CommandOutcome outcome;
    std::optional<std::string> notice;
    std::optional<std::string> error;
    // The information notice, then the error notice; each only when present.
    std::vector<ui_kit::widgets::Notification> notifications() const;
    bool operator==(const CommandReport&) const = default;
};

CommandReport delete_command(const MailBackend& source, Ids visible, Ids selected);
CommandReport archive_command(const MailBackend& source, Ids visible, Ids selected);
// The notice names the target by its display name (an unknown target: its id).
CommandReport move_command(const MailBackend& source, Ids visible, Ids selected,
                           const FolderId& target);

// The filter menu's entries in order: All, Unread, Flagged, Has attachments, High importance.
struct FilterEntry {
    ListFilter filter = ListFilter::All;
    std::string key; // "mail-ribbon-filter-all" …
    bool operator==(const FilterEntry&) const = default;
};
const std::vector<FilterEntry>& filter_entries();
// Appends the five entries, the current one checked; choosing one calls `choose` with it.
void filter_menu(ListFilter current, const std::function<void(ListFilter)>& choose,
                 ui_kit::widgets::Menu& menu);

// Send/Receive: asks the source to synchronise now and answers the notice to show after the
// caller's reload: "All folders are up to date" while connected or synchronising, else the
// connection state's text as a warning.
ui_kit::widgets::Notification send_receive(const MailBackend& source,
                                           const list::DisplaySettings& display);

} // namespace ostrel_mail_ui::usecases
