// Folder commands of the in-memory store, on the shared folder rules.

#include <algorithm>
#include <ostrel_core/store/folders.hpp>
#include <ostrel_core/store/memory.hpp>

namespace ostrel_core::store {
namespace {

bool listed(const std::vector<FolderId>& ids, const FolderId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

R<FolderId> Store::create_folder(const AccountId& account, const std::optional<FolderId>& parent,
                                 std::string_view name) const {
    if (!find_account(account)) {
        return std::unexpected(mail_error::UnknownAccount{account});
    }
    auto trimmed = check_folder_create(all_folders(), account, parent, name);
    if (!trimmed) {
        return std::unexpected(std::move(trimmed.error()));
    }
    const FolderId id = new_folder_id();
    add_folder(Folder{std::move(*trimmed), id, account, parent, 0, 0, FolderRole::Other});
    return id;
}

R<void> Store::rename_folder(const FolderId& folder, std::string_view name) const {
    auto trimmed = check_folder_rename(all_folders(), folder, name);
    if (!trimmed) {
        return std::unexpected(std::move(trimmed.error()));
    }
    {
        auto folders = folders_.write();
        for (Folder& f : *folders) {
            if (f.id == folder) {
                f.name = *trimmed;
            }
        }
    }
    recount();
    return {};
}

R<void> Store::move_folder(const FolderId& folder, const std::optional<FolderId>& parent) const {
    if (auto allowed = check_folder_move(all_folders(), folder, parent); !allowed) {
        return allowed;
    }
    {
        auto folders = folders_.write();
        for (Folder& f : *folders) {
            if (f.id == folder) {
                f.parent = parent;
            }
        }
    }
    recount();
    return {};
}

void Store::drop_messages_in(const std::vector<FolderId>& folders) const {
    std::vector<MessageId> dropped;
    {
        auto messages = messages_.write();
        std::erase_if(*messages, [&](const Message& m) {
            if (!listed(folders, m.folder)) {
                return false;
            }
            dropped.push_back(m.id);
            return true;
        });
    }
    {
        auto bodies = bodies_.write();
        for (const MessageId& id : dropped) {
            bodies->erase(id);
        }
    }
    for (const MessageId& id : dropped) {
        drop_folded(id);
    }
    auto saved = saved_drafts_.write();
    for (const MessageId& id : dropped) {
        saved->erase(id);
    }
}

R<bool> Store::delete_folder(const FolderId& folder) const {
    const std::vector<Folder> snapshot = all_folders();
    if (auto allowed = check_folder_changeable(snapshot, folder); !allowed) {
        return std::unexpected(std::move(allowed.error()));
    }
    const std::vector<FolderId> subtree = folder_subtree(snapshot, folder);
    const auto remove_folders = [&] {
        std::erase_if(*folders_.write(), [&](const Folder& f) { return listed(subtree, f.id); });
    };
    if (folder_in_trash(snapshot, folder)) {
        clear_cache();
        drop_messages_in(subtree);
        remove_folders();
        recount();
        return true;
    }
    const AccountId account = find_folder(folder)->account;
    const std::optional<Folder> trash = role_folder(account, FolderRole::Trash);
    if (!trash) {
        return std::unexpected(mail_error::MissingFolder{account, FolderRole::Trash});
    }
    clear_cache();
    {
        auto messages = messages_.write();
        for (Message& m : *messages) {
            if (listed(subtree, m.folder)) {
                m.folder = trash->id;
            }
        }
    }
    remove_folders();
    recount();
    return false;
}

R<void> Store::mark_folder_read(const FolderId& folder) const {
    if (!find_folder(folder)) {
        return std::unexpected(mail_error::UnknownFolder{folder});
    }
    clear_cache();
    {
        auto messages = messages_.write();
        for (Message& m : *messages) {
            if (m.folder == folder) {
                m.unread = false;
            }
        }
    }
    recount();
    return {};
}

R<void> Store::empty_folder(const FolderId& folder) const {
    const std::optional<Folder> f = find_folder(folder);
    if (!f) {
        return std::unexpected(mail_error::UnknownFolder{folder});
    }
    if (f->role != FolderRole::Trash && f->role != FolderRole::Junk) {
        return std::unexpected(mail_error::ProtectedFolder{folder});
    }
    clear_cache();
    drop_messages_in({folder});
    recount();
    return {};
}

} // namespace ostrel_core::store
