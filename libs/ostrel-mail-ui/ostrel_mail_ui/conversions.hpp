#pragma once

// Small conversions of the mail module's records into what the shell, the folder tree, the search
// field and the recipient fields show. Each keeps the order of its input; none sorts or removes
// duplicates, except that the next recipient candidate passes the recipient filter.

#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/quoting.hpp>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace ostrel_mail_ui::conversions {

using ostrel_core::SharedString;
using ostrel_core::store::Account;
using ostrel_core::store::AccountId;
using ostrel_core::store::Folder;

// The label of an account: `reading::format_mailbox` of its name and address ("name <address>"
// when a name is given that differs from the address, ASCII case ignored, else the address).
std::string account_label(const Account& account);

// One label per account, in order.
std::vector<std::string> account_labels(const std::vector<Account>& accounts);

// An account as the shell lists it.
struct AccountRecord {
    std::string id;
    std::string label;
    std::string name;
    std::string address;
    bool operator==(const AccountRecord&) const = default;
};

std::vector<AccountRecord> account_records(const std::vector<Account>& accounts);

// A suggestion of the search field for a value, with what it is.
struct ValueCandidate {
    std::string value;
    std::optional<std::string> explanation;
    bool operator==(const ValueCandidate&) const = default;
};

// A missing explanation becomes the text of "mail-search-about-contact".
std::vector<ValueCandidate> explained(std::vector<ValueCandidate> candidates);

// The first of `remaining` that `filter` keeps, copied; `remaining` then starts after it. None,
// with `remaining` empty, when no candidate is left.
std::optional<quoting::Candidate>
next_recipient_candidate(std::span<const quoting::Candidate>& remaining,
                         quoting::RecipientFilter& filter);

// An item of the folder tree: the tree's own node.
using TreeItem = module::FolderNode;

// "favorit:" + folder id, labelled with the folder's display name, no children, collapsed.
std::vector<TreeItem> favourite_items(std::span<const Folder> folders);

// An account of the folder tree with its folder items.
struct AccountNode {
    std::string name;
    AccountId id;
    std::vector<TreeItem> folders;
};

// "konto:" + account id, labelled with the account name, the folder items as children,
// expanded.
std::vector<TreeItem> account_items(std::vector<AccountNode> accounts);

// The mail forms' labelled field: the label in small muted type (0.875 rem), 4 px above the
// field, both in a new block that takes `id` as its element id when one is given.
QWidget* form_row(const std::string& label, QWidget* field, const char* id = nullptr);

} // namespace ostrel_mail_ui::conversions
