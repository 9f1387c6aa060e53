#include <ostrel_core/store/source.hpp>

namespace ostrel_core::store {

std::shared_ptr<const std::vector<MessageId>>
MailSource::folder_message_ids(const FolderId& folder) const {
    auto ids = std::make_shared<std::vector<MessageId>>();
    if (const SharedList list = message_list(folder)) {
        ids->reserve(list->size());
        for (const SharedMessage& m : *list) {
            ids->push_back(m->id);
        }
    }
    return ids;
}

std::vector<SharedMessage> MailSource::search_shared(const SearchScope& scope,
                                                     std::string_view text) const {
    std::vector<Message> found = search_messages(scope, text);
    std::vector<SharedMessage> out;
    out.reserve(found.size());
    for (Message& m : found) {
        out.push_back(std::make_shared<const Message>(std::move(m)));
    }
    return out;
}

std::vector<SharedMessage> MailSource::messages_by_id(Ids ids) const {
    std::vector<SharedMessage> out;
    out.reserve(ids.size());
    for (const MessageId& id : ids) {
        if (auto m = message(id)) {
            out.push_back(std::make_shared<const Message>(std::move(*m)));
        }
    }
    return out;
}

std::optional<Folder> MailSource::folder(const FolderId& id) const {
    for (const Account& a : accounts()) {
        for (Folder& f : folders(a.id)) {
            if (f.id == id) {
                return std::move(f);
            }
        }
    }
    return std::nullopt;
}

std::optional<Folder> MailSource::folder_with_role(const AccountId& account,
                                                   FolderRole role) const {
    for (Folder& f : folders(account)) {
        if (f.role == role) {
            return std::move(f);
        }
    }
    return std::nullopt;
}

std::optional<Account> MailSource::account(const AccountId& id) const {
    for (Account& a : accounts()) {
        if (a.id == id) {
            return std::move(a);
        }
    }
    return std::nullopt;
}

R<MessageId> MailCommands::edit_failed_send(const MessageId&) const {
    return std::unexpected(mail_error::Unsupported{});
}

R<void> MailCommands::retry_send(const MessageId&) const {
    return std::unexpected(mail_error::Unsupported{});
}

R<std::pair<Message, Folder>> MailStore::role_folder_of(const MessageId& id,
                                                        FolderRole role) const {
    std::optional<Message> m = message(id);
    if (!m) {
        return std::unexpected(mail_error::UnknownMessage{id});
    }
    std::optional<Folder> home = folder(m->folder);
    if (!home) {
        return std::unexpected(mail_error::UnknownFolder{m->folder});
    }
    for (Folder& f : folders(home->account)) {
        if (f.role == role) {
            return std::pair<Message, Folder>(std::move(*m), std::move(f));
        }
    }
    return std::unexpected(mail_error::MissingFolder{home->account, role});
}

R<bool> MailStore::trash_message(const MessageId& id) const {
    auto found = role_folder_of(id, FolderRole::Trash);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    const auto& [m, trash] = *found;
    const Ids one(&id, 1);
    if (m.folder.view() == trash.id.view()) {
        if (auto done = delete_messages(one); !done) {
            return std::unexpected(std::move(done.error()));
        }
        return true;
    }
    if (auto done = move_messages(one, trash.id); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return false;
}

R<void> MailStore::archive_message(const MessageId& id) const {
    auto found = role_folder_of(id, FolderRole::Archive);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    return move_messages(Ids(&id, 1), found->second.id);
}

} // namespace ostrel_core::store
