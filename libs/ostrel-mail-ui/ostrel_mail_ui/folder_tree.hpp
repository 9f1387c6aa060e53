#pragma once

// The folder pane's tree: the favourites root above one node per account, each holding that
// account's folders by their parent links in the source's order. These functions turn the
// source's folder records into nodes and back (item ids), fill the tree state of the widget kit
// only when ids, labels, nesting or expansion changed (an unread count alone never resets it),
// keep the selection and scroll offset across a rebuild, remember what the user expanded, and
// give the badges and icons of the rows. Everything runs on the main thread.

#include <cstdint>
#include <optional>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/widgets/tree_state.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel_mail_ui::module {

using ostrel_core::store::Folder;
using ostrel_core::store::FolderRole;
using source::AccountId;
using source::FolderId;

// Item ids; selection, menus, drops and the stored expansion all name nodes by them.
inline constexpr std::string_view account_item_prefix = "konto:";
inline constexpr std::string_view folder_item_prefix = "ordner:";
inline constexpr std::string_view favourite_item_prefix = "favorit:";
inline constexpr std::string_view favourites_root_id = "favoriten";

// Folder levels below an account node; a deeper folder is shown at the deepest level, so that a
// source with an endless parent chain cannot exhaust the stack of the nested nodes.
inline constexpr std::size_t max_folder_depth = 32;

// The module's own copy of one tree item.
struct FolderNode {
    std::string id;
    std::string label;
    std::vector<FolderNode> children; // display order
    bool expanded = false;            // whether it starts expanded
    bool operator==(const FolderNode&) const = default;
};

// One account's entry of a rebuild.
struct AccountFolders {
    std::string name;    // display name
    std::string address; // may be empty
    AccountId account;
    std::vector<Folder> folders; // the source's order
    bool operator==(const AccountFolders&) const = default;
};

// Item id to remembered expansion.
using ExpandedFolders = std::unordered_map<std::string, bool>;
// Parent folder id to its child folders, in source order.
using FolderChildren = std::unordered_map<FolderId, std::vector<const Folder*>>;
using VisitedFolders = std::unordered_set<FolderId>;

std::string account_item_id(std::string_view account);
std::string folder_item_id(std::string_view folder);
std::string favourite_item_id(std::string_view folder);

// The folder id of a folder ("ordner:") or favourite ("favorit:") item; none for every other id.
std::optional<FolderId> parse_folder_tree_id(std::string_view item_id);

// What the folder menu was opened on: the folder of a folder or favourite item, the account of an
// account item.
struct MenuTarget {
    std::optional<FolderId> folder;
    std::optional<AccountId> account;
    bool operator==(const MenuTarget&) const = default;
};
MenuTarget menu_target(std::string_view item_id);

// The top-level items of one account's folders: children below their parent in source order; a
// folder whose parent is missing or itself is top level; folders caught in a parent cycle follow
// the top-level ones, each once. Only the inbox starts expanded. A folder id listed twice is shown
// once (its first folder).
std::vector<FolderNode> build_folder_tree(std::span<const Folder> folders);
// The same for one account among several: `shown` holds the folder ids that earlier accounts
// showed; a folder whose id is there is left out too, so that an item id never names two rows.
std::vector<FolderNode> build_folder_tree(std::span<const Folder> folders, VisitedFolders& shown);

// The item of `folder` with its whole subtree; adds every folder it shows to `visited` and skips
// children already there.
FolderNode folder_tree_item(const Folder& folder, const FolderChildren& children,
                            VisitedFolders& visited);

// The favourites root ("favoriten", `label`, expanded) with one leaf per favourite folder in the
// given order; none without favourites. A folder listed twice is shown once.
std::optional<FolderNode> favorites_root(std::string label, std::span<const Folder> favourites);

// Sets `expanded` of every node, at any depth, that has a remembered state.
void apply_expanded_folders(std::vector<FolderNode>& nodes, const ExpandedFolders& expanded);

// The whole node list: the favourites root (when a favourite folder exists) and per account its
// node ("konto:" id, expanded) with its folders, remembered expansion applied. `favourites_label`
// is the text of "mail-folder-favorites". An account or folder id that an earlier entry already
// showed is not shown again, so every item id is unique.
std::vector<FolderNode> folder_tree_nodes(std::span<const AccountFolders> accounts,
                                          std::span<const FolderId> favourites,
                                          const ExpandedFolders& expanded,
                                          std::string favourites_label);

// Whether the tree state must be given new items: ids, labels, nesting or start expansion of
// `fresh` differ from what it was last given. Counts are badges, so they never count here.
bool folder_tree_changed(const std::vector<FolderNode>& shown,
                         const std::vector<FolderNode>& fresh);

// The widget's items as the kit takes them.
std::vector<ui_kit::widgets::TreeNode> tree_nodes(const std::vector<FolderNode>& nodes);

// Selects the shown entry `id` (no event when it already is selected); false when no shown entry
// has that id.
bool select_tree_item(ui_kit::widgets::TreeState& tree, ui_kit::widgets::TreeState::Context& ctx,
                      std::string_view id);

// Shows `fresh` in the tree state. When it differs from `shown` (which then takes it) the items
// are replaced: the selected item stays selected when it still exists, else the current folder's
// item is selected; the scroll offset stays. Then every remembered expansion is applied. Answers
// whether the items were replaced; when they were not and no expansion changed, the tree state
// is not notified.
bool show_folder_tree(ui_kit::widgets::TreeState& tree, ui_kit::widgets::TreeState::Context& ctx,
                      std::vector<FolderNode>& shown, std::vector<FolderNode> fresh,
                      const ExpandedFolders& expanded,
                      const std::optional<FolderId>& current_folder);

// Copies the expansion of every shown entry with children into `expanded` and, when that added or
// changed anything, into `shown`; answers whether it did.
bool remember_folder_expansion(const ui_kit::widgets::TreeState& tree, ExpandedFolders& expanded,
                               std::vector<FolderNode>& shown);

// The remembered states sorted by item id, as the application stores them.
std::vector<std::pair<std::string, bool>> expanded_folder_entries(const ExpandedFolders& expanded);

// Removes `folder` from the favourites when it is there, else appends it.
void toggle_favourite(std::vector<FolderId>& favourites, const FolderId& folder);

// Drops the favourites whose folder was deleted: shown under its account in `shown` and no longer
// among the account's folders in `now`. An account that is gone or lists no folders (signed
// out, not loaded yet) keeps its favourites, as do folders never shown. True when one went.
bool drop_deleted_favourites(std::vector<FolderId>& favourites,
                             const std::vector<FolderNode>& shown,
                             std::span<const AccountFolders> now);

// The item to give the tree's selection back to (after a click on an account row or the
// favourites root, or when nothing is selected): none when the selected item names a folder (the
// module selects that folder) or nothing needs to move; else the current folder's item, when
// there is a current folder.
std::optional<std::string> reselect_after_event(const ui_kit::widgets::TreeState& tree,
                                                const std::optional<FolderId>& current_folder);

// A folder's badge: kind 0 counts unread messages, kind 1 all messages.
struct FolderBadge {
    std::uint32_t kind = 0;
    std::uint32_t count = 0;
    bool operator==(const FolderBadge&) const = default;
};
// Folder item id ("ordner:" + folder id) to badge.
using FolderBadges = std::unordered_map<std::string, FolderBadge>;

// Drafts, junk and outbox show all their messages, every other folder its unread ones; a count of
// 0 gives no entry.
FolderBadges folder_badges(std::span<const Folder> folders);
// The badges of every account's folders; a folder id listed twice keeps its first folder's.
FolderBadges folder_badges(std::span<const AccountFolders> accounts);
// The badge of a tree row: a folder's own, a favourite its folder's, every other row none.
ostrel_ui::nav_tree::NavBadge nav_badge(const FolderBadges& badges, std::string_view item_id);

// The icon of a folder by its role.
ostrel_ui::icons::AppIcon folder_icon(FolderRole role);
// Folder item id to icon by the folder's role, and the favourites root's own; accounts have
// none.
using FolderIcons = std::unordered_map<std::string, ostrel_ui::icons::AppIcon>;
FolderIcons folder_icons(std::span<const AccountFolders> accounts);
// The icon of a tree row: a favourite shows its folder's.
std::optional<ostrel_ui::icons::AppIcon> nav_icon(const FolderIcons& icons,
                                                  std::string_view item_id);

// The favourites the UI memory gives back: empty ids and repeats dropped, order kept.
std::vector<FolderId> stored_favourites(std::span<const std::string> ids);

} // namespace ostrel_mail_ui::module
