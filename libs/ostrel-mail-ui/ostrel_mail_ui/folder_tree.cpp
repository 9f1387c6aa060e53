/*
 * Turns the accounts' flat folder lists into the nested rows of the folder tree and keeps the tree
 * widget in step with them. `folder_tree_nodes` puts the favourites first, nests the folders of
 * each account by their parent links and applies the remembered expansion; `show_folder_tree` then
 * loads the result into the widget while holding on to selection and scroll offset. Expansion
 * travels back through `remember_folder_expansion`. Rows are known by prefixed string ids, which
 * also key the badge, icon and expansion maps, so the functions that build ids and those that
 * parse them must agree.
 */
#include "ostrel_mail_ui/folder_tree.hpp"

#include <algorithm>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_mail_ui::module {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::nav_tree::NavBadge;

namespace {

std::string prefixed(std::string_view prefix, std::string_view id) {
    std::string out(prefix);
    out.append(id);
    return out;
}

// An inbox starts expanded and other folders collapsed, until `apply_expanded_folders` puts a
// remembered state over it.
FolderNode leaf_of(const Folder& folder) {
    return FolderNode{folder_item_id(folder.id.view()),
                      folder_display_name(folder.role, folder.name),
                      {},
                      folder.role == FolderRole::Inbox};
}

// A node without a remembered state keeps the flag it has, and the walk still goes on to its
// children.
void apply_expanded(FolderNode& node, const ExpandedFolders& expanded) {
    if (auto it = expanded.find(node.id); it != expanded.end())
        node.expanded = it->second;
    for (FolderNode& child : node.children)
        apply_expanded(child, expanded);
}

// The expanded flag is not carried over here; `show_folder_tree` sets it on the widget after the
// nodes are in.
kit::TreeNode tree_node(const FolderNode& node) {
    kit::TreeNode out{node.id, node.label, {}};
    out.children.reserve(node.children.size());
    for (const FolderNode& child : node.children)
        out.children.push_back(tree_node(child));
    return out;
}

// Visits a node before its children. `fn` is passed down as an lvalue, so one callable with its
// state sees the whole walk.
template <class F> void each_node(const std::vector<FolderNode>& nodes, F&& fn) {
    for (const FolderNode& node : nodes) {
        fn(node);
        each_node(node.children, fn);
    }
}

// Trimming only decides whether there is a name: "  " falls back to the address, while " Home " is
// returned with its spaces.
std::string account_label(const AccountFolders& entry) {
    if (!ostrel_core::text::trim(entry.name).empty())
        return entry.name;
    return entry.address;
}

} // namespace

std::string account_item_id(std::string_view account) {
    return prefixed(account_item_prefix, account);
}

std::string folder_item_id(std::string_view folder) {
    return prefixed(folder_item_prefix, folder);
}

std::string favourite_item_id(std::string_view folder) {
    return prefixed(favourite_item_prefix, folder);
}

// A folder's own row and its favourite row give the same id, so callers need not tell them apart.
// A bare prefix gives an empty id, not nullopt.
std::optional<FolderId> parse_folder_tree_id(std::string_view item_id) {
    if (item_id.starts_with(folder_item_prefix))
        return FolderId(item_id.substr(folder_item_prefix.size()));
    if (item_id.starts_with(favourite_item_prefix))
        return FolderId(item_id.substr(favourite_item_prefix.size()));
    return std::nullopt;
}

// A folder row leaves `account` unset; `folder_menu` takes the account from the folder itself.
MenuTarget menu_target(std::string_view item_id) {
    MenuTarget out;
    out.folder = parse_folder_tree_id(item_id);
    if (item_id.starts_with(account_item_prefix))
        out.account = AccountId(item_id.substr(account_item_prefix.size()));
    return out;
}

// Starts with a fresh set, so the result does not depend on what other calls have placed.
std::vector<FolderNode> build_folder_tree(std::span<const Folder> folders) {
    VisitedFolders shown;
    return build_folder_tree(folders, shown);
}

std::vector<FolderNode> build_folder_tree(std::span<const Folder> folders, VisitedFolders& shown) {
    // `ids` holds just the folders placed by this call: those in `shown` are skipped, and of
    // duplicates the first wins. The pointers in `listed` refer into the caller's span and are not
    // kept beyond the call.
    std::unordered_set<FolderId> ids;
    std::vector<const Folder*> listed;
    listed.reserve(folders.size());
    for (const Folder& folder : folders)
        if (!shown.contains(folder.id) && ids.insert(folder.id).second)
            listed.push_back(&folder);

    FolderChildren children;
    std::vector<const Folder*> roots;
    for (const Folder* folder : listed) {
        const auto& parent = folder->parent;
        // A folder becomes a root when it has no parent, names itself, or names a parent that is
        // not in this list, so an orphan is still shown. With A, B under A, and C under an
        // unlisted X, the roots are A and C, and B hangs under A.
        if (parent && *parent != folder->id && ids.contains(*parent))
            children[*parent].push_back(folder);
        else
            roots.push_back(folder);
    }

    // The second loop serves circles: if A names B as parent and B names A, neither is a root. It
    // starts with A, the first in the list, nests B under it, and then finds B already shown.
    std::vector<FolderNode> out;
    for (const Folder* root : roots)
        if (!shown.contains(root->id))
            out.push_back(folder_tree_item(*root, children, shown));
    // Only folders whose parent links run in a circle are left.
    for (const Folder* folder : listed)
        if (!shown.contains(folder->id))
            out.push_back(folder_tree_item(*folder, children, shown));
    return out;
}

// Depth first without recursion, as (folder, level) in row order; the nodes are then nested from
// that list, each row closing the open rows at its level and below.
FolderNode folder_tree_item(const Folder& folder, const FolderChildren& children,
                            VisitedFolders& visited) {
    // Gives `children_of` something lasting to refer to for a folder without children, so it can
    // return a reference instead of copying lists.
    static const std::vector<const Folder*> none;
    auto children_of = [&](const Folder& f) -> const std::vector<const Folder*>& {
        auto it = children.find(f.id);
        return it == children.end() ? none : it->second;
    };
    struct Frame {
        const Folder* folder;
        std::size_t next = 0;
    };
    std::vector<std::pair<const Folder*, std::size_t>> order;
    // Marked before the walk starts, so a circle leading back to this folder ends there instead of
    // repeating it.
    visited.insert(folder.id);
    order.emplace_back(&folder, 0);
    std::vector<Frame> stack{{&folder}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto& list = children_of(*top.folder);
        if (top.next == list.size()) {
            stack.pop_back();
            continue;
        }
        // `next` is advanced before the push below, which may reallocate the stack and leave `top`
        // dangling; nothing may use `top` after that push. `list` lives in the map and is not
        // affected.
        const Folder* child = list[top.next++];
        if (!visited.insert(child->id).second)
            continue;
        // The stack size is the child's level, 1 for a child of the start folder. Deeper levels
        // are flattened: if max_folder_depth were 3, a chain a, b, c, d would get levels 0, 1, 2,
        // 2, and d would become a sibling of c under b. The limit must be at least 2, as a child
        // at level 0 would close the start folder and end up replacing it in `done`.
        order.emplace_back(child, std::min(stack.size(), max_folder_depth - 1));
        stack.push_back({child});
    }

    // `open` is the path from the start folder to the current row, with the node of level n at
    // index n; `done` receives the start folder when it is closed last.
    std::vector<FolderNode> open;
    std::optional<FolderNode> done;
    // A node moves into its parent only once its own children are complete, so each subtree is
    // moved and not copied.
    auto close = [&] {
        FolderNode node = std::move(open.back());
        open.pop_back();
        if (open.empty())
            done = std::move(node);
        else
            open.back().children.push_back(std::move(node));
    };
    // For levels a 0, b 1, c 2, d 1: before d, c closes into b and b into a, which leaves only a
    // open, and d becomes its second child.
    for (const auto& [f, level] : order) {
        while (open.size() > level)
            close();
        open.push_back(leaf_of(*f));
    }
    while (!open.empty())
        close();
    ostrel_core::check::that(done.has_value(), "a folder item without its own node");
    return std::move(*done);
}

std::optional<FolderNode> favorites_root(std::string label, std::span<const Folder> favourites) {
    // Drops repeated favourites, keeping the first place, since a repeat would give two rows the
    // same item id.
    std::unordered_set<FolderId> listed;
    std::vector<Folder> once;
    for (const Folder& folder : favourites)
        if (listed.insert(folder.id).second)
            once.push_back(folder);
    // Without favourites there is no root at all, so the tree shows no empty heading.
    if (once.empty())
        return std::nullopt;
    return FolderNode{std::string(favourites_root_id), std::move(label),
                      conversions::favourite_items(once), true};
}

void apply_expanded_folders(std::vector<FolderNode>& nodes, const ExpandedFolders& expanded) {
    if (expanded.empty())
        return;
    for (FolderNode& node : nodes)
        apply_expanded(node, expanded);
}

std::vector<FolderNode> folder_tree_nodes(std::span<const AccountFolders> accounts,
                                          std::span<const FolderId> favourites,
                                          const ExpandedFolders& expanded,
                                          std::string favourites_label) {
    // The first account to list a folder id supplies its data, since emplace does not overwrite.
    // The pointers are valid as long as `accounts` is.
    std::unordered_map<FolderId, const Folder*> first;
    for (const AccountFolders& entry : accounts)
        for (const Folder& folder : entry.folders)
            first.emplace(folder.id, &folder);

    // Keeps the order of `favourites`. An id that no account lists gets no row here, but stays in
    // the caller's list.
    std::vector<Folder> favourite_folders;
    for (const FolderId& id : favourites)
        if (auto it = first.find(id); it != first.end())
            favourite_folders.push_back(*it->second);

    std::vector<FolderNode> out;
    if (auto root = favorites_root(std::move(favourites_label), favourite_folders))
        out.push_back(std::move(*root));
    // One set for all accounts: a folder id listed by two of them appears only under the first,
    // which keeps the item ids unique.
    VisitedFolders shown;
    std::unordered_set<AccountId> seen;
    std::vector<conversions::AccountNode> nodes;
    for (const AccountFolders& entry : accounts) {
        // A second entry for the same account is skipped whole, its folders included.
        if (!seen.insert(entry.account).second)
            continue;
        nodes.push_back(
            {account_label(entry), entry.account, build_folder_tree(entry.folders, shown)});
    }
    for (FolderNode& node : conversions::account_items(std::move(nodes)))
        out.push_back(std::move(node));
    // Comes last so that remembered states win over the defaults set while building, such as the
    // expanded inbox and favourites root.
    apply_expanded_folders(out, expanded);
    return out;
}

bool folder_tree_changed(const std::vector<FolderNode>& shown,
                         const std::vector<FolderNode>& fresh) {
    return shown != fresh;
}

std::vector<kit::TreeNode> tree_nodes(const std::vector<FolderNode>& nodes) {
    std::vector<kit::TreeNode> out;
    out.reserve(nodes.size());
    for (const FolderNode& node : nodes)
        out.push_back(tree_node(node));
    return out;
}

bool select_tree_item(kit::TreeState& tree, kit::TreeState::Context& ctx, std::string_view id) {
    std::optional<std::size_t> index = tree.index_of(id);
    if (!index)
        return false;
    // Selecting the row that is already selected is skipped, as it would again ask the list to
    // scroll to it. The result says whether the row exists, not whether the selection changed.
    if (tree.selected_index() != index)
        tree.select_index(*index, ctx);
    return true;
}

bool show_folder_tree(kit::TreeState& tree, kit::TreeState::Context& ctx,
                      std::vector<FolderNode>& shown, std::vector<FolderNode> fresh,
                      const ExpandedFolders& expanded,
                      const std::optional<FolderId>& current_folder) {
    const bool replace = folder_tree_changed(shown, fresh);
    if (replace) {
        shown = std::move(fresh);
        // Selection, offset and pending scroll request are read before `set_nodes` replaces the
        // nodes they belong to.
        const std::optional<std::string> noted = tree.selected_id();
        const QPointF offset = tree.scroll.offset();
        const bool had_request = tree.scroll.pending().has_value();
        tree.set_nodes(tree_nodes(shown), ctx);
        // The new kit nodes carry no expansion, so it is set here from the built tree, for rows
        // with children only.
        each_node(shown, [&](const FolderNode& node) {
            if (!node.children.empty())
                tree.set_expanded(node.id, node.expanded, ctx);
        });
        // Tries the row selected before, then the current folder's row, and otherwise clears the
        // selection, so that it does not end on an unrelated row.
        if (!(noted && select_tree_item(tree, ctx, *noted))) {
            if (!current_folder ||
                !select_tree_item(tree, ctx, folder_item_id(current_folder->view())))
                tree.select_index(std::nullopt, ctx);
        }
        // Put back after the selection steps. A scroll request that was pending before the reload
        // is kept; only one raised by the selection here is taken away.
        tree.scroll.set_offset(offset);
        // Selecting asks the list to bring the row into view; the offset the user had wins.
        if (!had_request)
            tree.scroll.take_pending();
    }
    // The kit expands nodes whether shown or not, so one walk applies every remembered state.
    each_node(shown, [&](const FolderNode& node) {
        if (node.children.empty())
            return;
        // Runs even when the nodes were not replaced, so a changed map reaches the widget. Rows
        // already in the wanted state are left alone.
        if (auto it = expanded.find(node.id);
            it != expanded.end() && tree.is_expanded(node.id) != it->second)
            tree.set_expanded(node.id, it->second, ctx);
    });
    return replace;
}

bool remember_folder_expansion(const kit::TreeState& tree, ExpandedFolders& expanded,
                               std::vector<FolderNode>& shown) {
    bool changed = false;
    for (const kit::TreeEntry& entry : tree.entries()) {
        if (!entry.has_children)
            continue;
        // A row met for the first time counts as a change even when collapsed, so the first call
        // on a tree with parent rows returns true. Rows that are not among the entries keep what
        // was remembered for them.
        auto [it, added] = expanded.try_emplace(entry.id, entry.expanded);
        if (added || it->second != entry.expanded) {
            it->second = entry.expanded;
            changed = true;
        }
    }
    // `shown` gets the same flags that `folder_tree_nodes` will give a fresh tree, so the next
    // comparison starts from matching expansion.
    if (changed)
        apply_expanded_folders(shown, expanded);
    return changed;
}

std::vector<std::pair<std::string, bool>> expanded_folder_entries(const ExpandedFolders& expanded) {
    std::vector<std::pair<std::string, bool>> out(expanded.begin(), expanded.end());
    // Sorted by item id, so equal states give equal lists whatever order the map iterates in.
    std::ranges::sort(out, {}, &std::pair<std::string, bool>::first);
    return out;
}

// A new favourite goes to the end, and removal keeps the order of the rest.
void toggle_favourite(std::vector<FolderId>& favourites, const FolderId& folder) {
    if (auto it = std::ranges::find(favourites, folder); it != favourites.end())
        favourites.erase(it);
    else
        favourites.push_back(folder);
}

bool drop_deleted_favourites(std::vector<FolderId>& favourites,
                             const std::vector<FolderNode>& shown,
                             std::span<const AccountFolders> now) {
    if (favourites.empty())
        return false;
    // The folders each account showed, and those it lists now.
    std::unordered_map<std::string, std::string> shown_in; // folder item id to account item id
    // Records under which account each folder row stood. Top rows other than accounts, such as the
    // favourites root, say nothing about that and are passed over.
    for (const FolderNode& account : shown) {
        if (!account.id.starts_with(account_item_prefix))
            continue;
        each_node(account.children,
                  [&](const FolderNode& node) { shown_in.emplace(node.id, account.id); });
    }
    std::unordered_map<std::string, std::unordered_set<std::string>> listed;
    for (const AccountFolders& entry : now) {
        // Several entries for one account add up to a single set of ids.
        auto& ids = listed[account_item_id(entry.account.view())];
        for (const Folder& folder : entry.folders)
            ids.insert(folder_item_id(folder.id.view()));
    }
    // A favourite goes only when it was shown under an account that still lists folders, but not
    // this one. If the account showed A and B and now lists B, favourite A is dropped; if the
    // account is absent or lists nothing, A stays.
    const auto deleted = [&](const FolderId& favourite) {
        const auto at = shown_in.find(folder_item_id(favourite.view()));
        if (at == shown_in.end())
            return false;
        const auto account = listed.find(at->second);
        return account != listed.end() && !account->second.empty() &&
               !account->second.contains(at->first);
    };
    return std::erase_if(favourites, deleted) > 0;
}

std::optional<std::string> reselect_after_event(const kit::TreeState& tree,
                                                const std::optional<FolderId>& current_folder) {
    std::optional<std::string> selected = tree.selected_id();
    // A selected folder or favourite row needs no correction. With an account row, another heading
    // or nothing selected, the answer is the row of the current folder, if there is one.
    if (selected && parse_folder_tree_id(*selected))
        return std::nullopt;
    if (!current_folder)
        return std::nullopt;
    return folder_item_id(current_folder->view());
}

FolderBadges folder_badges(std::span<const Folder> folders) {
    FolderBadges out;
    for (const Folder& folder : folders) {
        // Drafts, junk and outbox count all their messages, other folders the unread ones: drafts
        // with 4 read messages get 4, an inbox with 3 unread of 40 gets 3. A count of 0 makes no
        // entry.
        const bool all = folder.role == FolderRole::Drafts || folder.role == FolderRole::Junk ||
                         folder.role == FolderRole::Outbox;
        const std::uint32_t count = all ? folder.total : folder.unread;
        if (count > 0)
            out.emplace(folder_item_id(folder.id.view()), FolderBadge{all ? 1u : 0u, count});
    }
    return out;
}

FolderBadges folder_badges(std::span<const AccountFolders> accounts) {
    FolderBadges out;
    // merge leaves existing keys alone, so for a folder id in two accounts the first account's
    // badge stays.
    for (const AccountFolders& entry : accounts)
        out.merge(folder_badges(std::span<const Folder>(entry.folders)));
    return out;
}

namespace {

// A favourite row stands for its folder's row.
std::string folder_row_of(std::string_view item_id) {
    if (item_id.starts_with(favourite_item_prefix))
        return folder_item_id(item_id.substr(favourite_item_prefix.size()));
    return std::string(item_id);
}

} // namespace

NavBadge nav_badge(const FolderBadges& badges, std::string_view item_id) {
    // Account rows and headings have no count and get an empty badge; a favourite row shows the
    // count of its folder.
    if (!parse_folder_tree_id(item_id))
        return {};
    auto it = badges.find(folder_row_of(item_id));
    return it == badges.end() ? NavBadge{} : NavBadge::count(it->second.count);
}

AppIcon folder_icon(FolderRole role) {
    switch (role) {
    case FolderRole::Inbox:
        return AppIcon::Inbox;
    case FolderRole::Drafts:
        return AppIcon::Draft;
    case FolderRole::Sent:
        return AppIcon::Send;
    case FolderRole::Trash:
        return AppIcon::Trash;
    case FolderRole::Archive:
        return AppIcon::Archive;
    case FolderRole::Junk:
        return AppIcon::ShieldAlert;
    case FolderRole::Outbox:
        return AppIcon::Upload;
    case FolderRole::Other:
        return AppIcon::Folder;
    }
    // The switch has no default, which lets compilers warn about a role without a case; this line
    // answers for values outside the enumerators.
    return AppIcon::Folder;
}

FolderIcons folder_icons(std::span<const AccountFolders> accounts) {
    FolderIcons out;
    out.emplace(std::string(favourites_root_id), AppIcon::Star);
    for (const AccountFolders& entry : accounts)
        for (const Folder& folder : entry.folders)
            out.emplace(folder_item_id(folder.id.view()), folder_icon(folder.role));
    return out;
}

std::optional<AppIcon> nav_icon(const FolderIcons& icons, std::string_view item_id) {
    // No folder check as in `nav_badge`, because the map also holds the star under the favourites
    // root id. Account rows have no entry and give nullopt.
    auto it = icons.find(folder_row_of(item_id));
    if (it == icons.end())
        return std::nullopt;
    return it->second;
}

std::vector<FolderId> stored_favourites(std::span<const std::string> ids) {
    std::vector<FolderId> out;
    // The views point into the caller's strings, which outlive this set. Order of first appearance
    // is kept: "a", "", "b", "a" gives a, b.
    std::set<std::string_view> seen;
    for (const std::string& id : ids)
        if (!id.empty() && seen.insert(id).second)
            out.emplace_back(id);
    return out;
}

} // namespace ostrel_mail_ui::module
