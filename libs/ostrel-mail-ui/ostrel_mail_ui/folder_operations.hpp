#pragma once

// The folder commands behind the folder menu, the folder dialogs and F2: create, rename,
// delete, empty and mark read over the mail source, the folder menu as a list of entries, the
// move menu's folder entries and the in-place rename. None depends on the mail module: each
// command ends in the caller's completion, which shows the error and reads tree and list again
// (the module passes its `finish_operation`). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_mail_ui/folder_dialogs.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::folder_dialogs {

using source::MailBackend;
using source::MailSourceError;

// How a folder command ends. `notify` takes an information notice first, when the command has
// one; `finish` runs exactly once with the command's error, if any.
struct Completion {
    std::function<void(ui_kit::widgets::Notification)> notify;
    std::function<void(const std::optional<MailSourceError>&)> finish;
};

void create_folder(const MailBackend& source, const AccountId& account,
                   const std::optional<FolderId>& parent, std::string_view name,
                   const Completion& done);
void rename_folder(const MailBackend& source, const FolderId& folder, std::string_view name,
                   const Completion& done);
void delete_folder(const MailBackend& source, const FolderId& folder, const Completion& done);
// Empties the folder (message by message where the source cannot do it at once); "n messages
// permanently deleted" when it held any, nothing for an empty folder.
void empty_folder(const MailBackend& source, const FolderId& folder, const Completion& done);
// Marks the folder read (each unread message where the source cannot); "n messages marked as
// read" with the number of unread messages it held, when above 0. Never an error.
void mark_folder_read(const MailBackend& source, const FolderId& folder, const Completion& done);
// The confirmed name of a name dialog: creates or renames.
void run_name_action(const MailBackend& source, const NameAction& action, std::string_view name,
                     const Completion& done);

// True when some folder of the account may have child folders.
bool can_create_in_account(const source::MailSource& source, const AccountId& account);

enum class FolderCommand : std::uint8_t {
    NewFolder,
    Rename,
    Delete,
    MarkAllRead,
    Empty,
    FavoriteAdd,
    FavoriteRemove,
    Separator,
};

struct FolderMenuEntry {
    FolderCommand command = FolderCommand::Separator;
    std::string id;   // the text's key, e.g. "mail-folder-rename"; empty for a separator
    std::string text; // empty for a separator
    bool enabled = false;
    bool operator==(const FolderMenuEntry&) const = default;
};

// The folder menu of one tree item, with what its entries act on: the folder (its account and
// the folder itself as parent for a new folder), or for any other item only the account.
struct FolderMenu {
    std::optional<Folder> folder;
    std::optional<AccountId> account;
    std::vector<FolderMenuEntry> entries;
    bool operator==(const FolderMenu&) const = default;
};

// For a folder the source knows: New folder, Rename, Delete, separator, Mark all as read,
// Empty (only when it holds messages and may be emptied), separator, and the favourite toggle,
// each enabled by the folder's rights and counts. Otherwise the single "New folder…", enabled
// when the target names an account in which folders may be created.
FolderMenu folder_menu(const source::MailSource& source, const module::MenuTarget& target,
                       std::span<const FolderId> favourites);

// One folder of the move menu: the label is depth times U+2003 EM SPACE, then the display name.
struct MoveMenuEntry {
    FolderId folder;
    std::string label;
    bool operator==(const MoveMenuEntry&) const = default;
};

namespace inline_commit {
// Nothing to rename: the name is unchanged, or no rename was running.
struct Closed {
    bool operator==(const Closed&) const = default;
};
// The folder vanished meanwhile; the rename is dropped without a word.
struct Dropped {
    bool operator==(const Dropped&) const = default;
};
struct Refused {
    FolderNameError error = FolderNameError::Empty;
    bool operator==(const Refused&) const = default;
};
struct Rename {
    FolderId folder;
    std::string name;
    bool operator==(const Rename&) const = default;
};
} // namespace inline_commit
using InlineCommit = std::variant<inline_commit::Closed, inline_commit::Dropped,
                                  inline_commit::Refused, inline_commit::Rename>;

// The rename of a folder in its tree row (F2). At most one runs; the host shows an input with
// `initial_text()` in the row of `item_id()`, feeds it the input's events and keys, and ends it
// with `commit` (Enter, or leaving the input once it had the focus) or `cancel` (Escape).
class InlineRename {
public:
    enum class Step : std::uint8_t { None, Commit };

    // Starts on the tree item `item_id` when it names a folder (or favourite) that the source
    // knows and lets rename; an earlier rename is dropped. False when nothing started.
    bool start(const source::MailSource& source, std::string_view item_id);
    bool active() const { return running_.has_value(); }
    const std::string& item_id() const;
    const FolderId& folder() const;
    // The folder's stored name, for the input.
    const std::string& initial_text() const;

    // What an event of the input asks for: typing nothing, gaining the focus nothing (but noted),
    // losing it a commit once it had been gained, Enter a commit.
    Step on_input(const ui_kit::widgets::TextInputEvent& event);

    // Ends the rename with the input's text: unchanged after trimming closes, a vanished folder
    // drops it, a refused name gives the reason, else the rename to do.
    InlineCommit commit(const source::MailSource& source, std::string_view text);
    // Ends it without renaming; false when none ran.
    bool cancel();

private:
    struct Running {
        std::string item_id;
        FolderId folder;
        std::string initial_text;
        bool focused = false;
    };
    std::optional<Running> running_;
};

// Carries out a commit: a refusal as an error notice with the reason (through `notify`, no
// completion: nothing changed), a rename through the source and `finish`; Closed and Dropped do
// nothing.
void apply_inline_commit(const MailBackend& source, const InlineCommit& commit,
                         const Completion& done);

} // namespace ostrel_mail_ui::folder_dialogs
