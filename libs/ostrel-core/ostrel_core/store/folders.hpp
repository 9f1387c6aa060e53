#pragma once

// Folder rules: pure checks over a folder slice, shared by the in-memory store and
// the mail engine so that both refuse the same things with the same errors. They read the
// slice and never change it; "the folder with an id" is the first one in slice order.

#include <expected>
#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::store {

// The siblings of the place (account, parent): same account, same parent (both absent, or
// equal).
std::vector<Folder> folder_siblings(std::span<const Folder> folders, const AccountId& account,
                                    const std::optional<FolderId>& parent);

// The trimmed name, or `InvalidFolderName` (empty after trimming, 256 or more characters, a
// character in U+0000–U+001F or U+007F–U+009F, "/", or not UTF-8), or `FolderExists` (a
// sibling other than `self` with the same Unicode lower-case form).
std::expected<std::string, MailSourceError>
validate_folder_name(std::string_view name, std::span<const Folder> siblings,
                     const std::optional<FolderId>& self);

// The trimmed name of a new folder at (account, parent). An unknown parent gives
// `UnknownFolder` with its id; a parent of another account or an Outbox gives `InvalidMove`.
std::expected<std::string, MailSourceError>
check_folder_create(std::span<const Folder> folders, const AccountId& account,
                    const std::optional<FolderId>& parent, std::string_view name);

// The trimmed new name. Only `Other` folders may be renamed.
std::expected<std::string, MailSourceError>
check_folder_rename(std::span<const Folder> folders, const FolderId& folder, std::string_view name);

// Only `Other` folders with no role folder in their subtree may move; not under another
// account, an Outbox, or the folder's own subtree; not next to a same-named folder.
std::expected<void, MailSourceError> check_folder_move(std::span<const Folder> folders,
                                                       const FolderId& folder,
                                                       const std::optional<FolderId>& parent);

// The check before a folder is deleted: it exists, has role `Other`, and no folder of its
// subtree has a role (deleting it would take that folder with it).
std::expected<void, MailSourceError> check_folder_changeable(std::span<const Folder> folders,
                                                             const FolderId& folder);

// The root followed by its descendants, breadth first, children in slice order; never twice
// the same id, so parent cycles end. An unknown root gives the root alone.
std::vector<FolderId> folder_subtree(std::span<const Folder> folders, const FolderId& root);

// True when the folder lies in the subtree of some Trash folder (the Trash itself included).
bool folder_in_trash(std::span<const Folder> folders, const FolderId& folder);

} // namespace ostrel_core::store
