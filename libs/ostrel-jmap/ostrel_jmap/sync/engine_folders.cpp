// Local folder operations and message copies: checked against the local folder tree, applied
// at once, and queued with the folder list and the messages as they were, so that a refusal by
// the server puts everything back.

#include <algorithm>
#include <fmt/format.h>
#include <ostrel_core/store/folders.hpp>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

std::vector<model::Folder> plain_folders(const std::vector<model::FolderEntry>& entries) {
    std::vector<model::Folder> out;
    out.reserve(entries.size());
    for (const model::FolderEntry& e : entries) {
        out.push_back(e.folder);
    }
    return out;
}

OutboxEntry folder_entry(model::FolderOp op, std::vector<model::FolderEntry> before,
                         std::vector<model::Message> messages) {
    // The snapshot holds the state from before the operation. Callers must therefore copy the
    // folder list before they change anything.
    OutboxEntry entry;
    entry.write = model::message_op::Folder{std::move(op)};
    entry.snapshot = OutboxSnapshot{std::move(before), std::move(messages), {}};
    return entry;
}

} // namespace

FolderCapabilities Engine::folder_capabilities(const Id& folder) const {
    const model::FolderEntry* e = find_folder(resolve_folder_id(folder));
    if (!e) {
        // An unknown folder may do nothing, as every capability keeps its default. Callers that
        // want to report it as unknown have to look it up themselves first.
        return {};
    }
    const model::FolderRole role = e->folder.role;
    // Folders with a special role cannot be renamed, moved or deleted, whatever rights the server
    // grants.
    const bool other = role == model::FolderRole::Other;
    FolderCapabilities c;
    c.rename = other && e->rights.rename;
    c.delete_ = other && e->rights.delete_;
    c.move = c.rename;
    // The Outbox takes neither subfolders nor messages, and a folder whose id was made locally
    // cannot be given subfolders.
    c.create_child =
        e->rights.create_child && role != model::FolderRole::Outbox && !is_derived_id(e->folder.id);
    c.add_messages = e->rights.add_items && role != model::FolderRole::Outbox;
    // Emptying is limited to Trash and Junk, even where the rights would allow removing messages
    // elsewhere.
    c.empty = e->rights.remove_items &&
              (role == model::FolderRole::Trash || role == model::FolderRole::Junk);
    return c;
}

R<Id> Engine::queue_create_folder(const Id& account, const std::optional<Id>& parent,
                                  std::string_view name) {
    if (!find_account(account)) {
        return std::unexpected(model::mail_error::UnknownAccount{account});
    }
    const std::optional<Id> resolved =
        parent ? std::optional(resolve_folder_id(*parent)) : std::nullopt;
    const std::vector<model::Folder> plain = plain_folders(s_.folders);
    // The core's check first, so that an unknown parent is reported as such.
    auto trimmed = ostrel_core::store::check_folder_create(plain, account, resolved, name);
    if (!trimmed) {
        return std::unexpected(trimmed.error());
    }
    if (resolved && !folder_capabilities(*resolved).create_child) {
        return std::unexpected(model::mail_error::InvalidMove{});
    }
    // Copied before the new folder is added, so restoring the snapshot also removes that folder.
    std::vector<model::FolderEntry> before = s_.folders;
    ++s_.next_local;
    // The counter is raised first, so no two folders made from it share an id. For account "a1"
    // and a counter going from 4 to 5 the id is "a1/~o5". It is returned at once, before the
    // server has given the folder an id of its own.
    const Id id(fmt::format("{}/~o{}", account.str(), s_.next_local));
    model::FolderEntry entry;
    entry.folder.id = id;
    entry.folder.account = account;
    entry.folder.parent = resolved;
    entry.folder.name = *trimmed;
    entry.folder.role = model::FolderRole::Other;
    entry.rights = model::FolderRights{true, true, true, true, true};
    s_.folders.push_back(std::move(entry));
    sort_folders();
    // The name is moved only here, after the folder entry has taken its copy.
    enqueue(folder_entry(model::folder_op::Create{id, resolved, std::move(*trimmed)},
                         std::move(before), {}));
    return id;
}

R<void> Engine::queue_rename_folder(const Id& folder, std::string_view name) {
    const Id id = resolve_folder_id(folder);
    auto trimmed = ostrel_core::store::check_folder_rename(plain_folders(s_.folders), id, name);
    if (!trimmed) {
        return std::unexpected(trimmed.error());
    }
    if (!folder_capabilities(id).rename) {
        return std::unexpected(model::mail_error::ProtectedFolder{id});
    }
    std::vector<model::FolderEntry> before = s_.folders;
    // The lookup is not checked again: the capability test above passes only for a folder that
    // exists.
    find_folder(id)->folder.name = *trimmed;
    // The list is sorted again because the new name can change the folder's place. Pointers into
    // s_.folders do not hold across this call.
    sort_folders();
    enqueue(folder_entry(model::folder_op::Rename{id, std::move(*trimmed)}, std::move(before), {}));
    return {};
}

R<void> Engine::queue_move_folder(const Id& folder, const std::optional<Id>& parent) {
    const Id id = resolve_folder_id(folder);
    const std::optional<Id> resolved =
        parent ? std::optional(resolve_folder_id(*parent)) : std::nullopt;
    if (auto ok = ostrel_core::store::check_folder_move(plain_folders(s_.folders), id, resolved);
        !ok) {
        return std::unexpected(ok.error());
    }
    if (!folder_capabilities(id).move) {
        return std::unexpected(model::mail_error::ProtectedFolder{id});
    }
    // The new parent must accept subfolders. Without a parent the folder moves to the top level
    // and this check does not apply.
    if (resolved && !folder_capabilities(*resolved).create_child) {
        return std::unexpected(model::mail_error::InvalidMove{});
    }
    std::vector<model::FolderEntry> before = s_.folders;
    find_folder(id)->folder.parent = resolved;
    enqueue(folder_entry(model::folder_op::Move{id, resolved}, std::move(before), {}));
    return {};
}

// Returns true if the messages are gone for good, false if they went to Trash. The folder and
// everything below it disappear from the list in both cases.
R<bool> Engine::queue_delete_folder(const Id& folder) {
    const Id id = resolve_folder_id(folder);
    const std::vector<model::Folder> plain = plain_folders(s_.folders);
    if (auto ok = ostrel_core::store::check_folder_changeable(plain, id); !ok) {
        return std::unexpected(ok.error());
    }
    if (!folder_capabilities(id).delete_) {
        return std::unexpected(model::mail_error::ProtectedFolder{id});
    }
    const std::vector<Id> subtree = ostrel_core::store::folder_subtree(plain, id);
    const Id account = find_folder(id)->folder.account;
    // A folder already inside Trash is deleted for good and needs no Trash folder. Otherwise a
    // missing Trash is an error, reported before anything has been changed.
    const bool for_good = ostrel_core::store::folder_in_trash(plain, id);
    std::optional<Id> trash;
    if (!for_good) {
        const model::FolderEntry* t = role_folder(account, model::FolderRole::Trash);
        if (!t) {
            return std::unexpected(
                model::mail_error::MissingFolder{account, model::FolderRole::Trash});
        }
        // The id is copied, because the pointer into s_.folders would not survive the erase
        // further down.
        trash = t->folder.id;
    }
    std::vector<model::FolderEntry> before = s_.folders;
    // The messages are gathered as copies before any is replaced. Replacing them changes the map
    // being walked, and the untouched copies go into the snapshot.
    std::vector<model::Message> affected;
    for (const auto& [mid, message] : s_.messages.map()) {
        if (std::find(subtree.begin(), subtree.end(), message->folder) != subtree.end()) {
            affected.push_back(*message);
        }
    }
    for (const model::Message& m : affected) {
        if (trash) {
            model::Message moved = m;
            // Messages from every level of the subtree land directly in Trash, and their bodies
            // stay cached.
            moved.folder = *trash;
            replace_message(m, moved);
        } else {
            // A body is removed only when its message is. The snapshot keeps message records but
            // no bodies, so after a refusal the body has to be fetched again.
            s_.bodies.remove(m.id);
            replace_message(m, std::nullopt);
        }
    }
    // Folders go after their messages, so that each message still has its folder while it is being
    // replaced.
    std::erase_if(s_.folders, [&](const model::FolderEntry& e) {
        return std::find(subtree.begin(), subtree.end(), e.folder.id) != subtree.end();
    });
    enqueue(folder_entry(model::folder_op::Delete{subtree, trash}, std::move(before),
                         std::move(affected)));
    return for_good;
}

R<void> Engine::queue_empty_folder(const Id& folder) {
    const Id id = resolve_folder_id(folder);
    // Checked apart from the capability, which is also false for an unknown folder and would
    // report it as protected.
    if (!find_folder(id)) {
        return std::unexpected(model::mail_error::UnknownFolder{id});
    }
    if (!folder_capabilities(id).empty) {
        return std::unexpected(model::mail_error::ProtectedFolder{id});
    }
    std::vector<model::FolderEntry> before = s_.folders;
    std::vector<model::Message> affected;
    for (const auto& [mid, message] : s_.messages.map()) {
        if (message->folder == id) {
            affected.push_back(*message);
        }
    }
    for (const model::Message& m : affected) {
        s_.bodies.remove(m.id);
        replace_message(m, std::nullopt);
    }
    // Looked up afresh after the messages are replaced. Both counts are set to zero outright,
    // since they may include messages that were never listed here.
    model::FolderEntry* e = find_folder(id);
    e->folder.unread = 0;
    e->folder.total = 0;
    enqueue(folder_entry(model::folder_op::Empty{id}, std::move(before), std::move(affected)));
    return {};
}

R<void> Engine::queue_mark_folder_read(const Id& folder) {
    const Id id = resolve_folder_id(folder);
    if (!find_folder(id)) {
        return std::unexpected(model::mail_error::UnknownFolder{id});
    }
    std::vector<model::FolderEntry> before = s_.folders;
    std::vector<model::Message> affected;
    for (const auto& [mid, message] : s_.messages.map()) {
        // Only messages that were unread are changed and kept in the snapshot; those already read
        // need no restoring.
        if (message->folder == id && message->unread) {
            affected.push_back(*message);
        }
    }
    for (const model::Message& m : affected) {
        model::Message read = m;
        read.unread = false;
        replace_message(m, read);
    }
    // The server's count can include unread messages not held here, so it is set to zero and not
    // left to the loop above.
    find_folder(id)->folder.unread = 0;
    enqueue(folder_entry(model::folder_op::MarkRead{id}, std::move(before), std::move(affected)));
    return {};
}

R<Id> Engine::queue_copy(const Id& message, const Id& target) {
    const Id to = resolve_folder_id(target);
    const model::FolderEntry* target_entry = find_folder(to);
    if (!target_entry) {
        return std::unexpected(model::mail_error::UnknownFolder{to});
    }
    const SharedMessage* found = s_.messages.find(message);
    if (!found) {
        return std::unexpected(model::mail_error::UnknownMessage{message});
    }
    // Checked against the resolved target, so the Outbox and folders without the right to add
    // items are refused.
    if (!folder_capabilities(to).add_messages) {
        return std::unexpected(model::mail_error::InvalidMove{});
    }
    const model::FolderEntry* source = find_folder((*found)->folder);
    // Copies work only within one account. A source folder that is not known is refused the same
    // way, as its account cannot be told.
    if (!source || source->folder.account != target_entry->folder.account) {
        return std::unexpected(model::mail_error::Unsupported{});
    }
    // A message that exists only locally has no server id to copy from.
    if (is_derived_id(message) && !s_.server_ids.contains(message)) {
        return std::unexpected(model::mail_error::Unsupported{});
    }
    // The copy gets a local id of its own, so it can be shown at once beside the original.
    const Id copy_id = derive_id(target_entry->folder.account.str());
    model::Message copy = **found;
    copy.id = copy_id;
    copy.folder = to;
    // If the body is in memory the copy gets it too, and can be opened without a fetch.
    if (const model::MessageBody* body = s_.bodies.find(message)) {
        s_.bodies.insert(copy_id, *body);
    }
    replace_message(std::nullopt, copy);
    // No folder list or messages are attached here. The entry names the copy, its source and the
    // target, and the copy is the only message added.
    OutboxEntry entry;
    entry.write = model::message_op::Copy{copy_id, message, to};
    enqueue(std::move(entry));
    return copy_id;
}

} // namespace ostrel_jmap::sync
