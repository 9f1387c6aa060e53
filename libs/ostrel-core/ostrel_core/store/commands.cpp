// Message commands, drafts and the send queue of the in-memory store.

#include <algorithm>
#include <ostrel_core/store/memory.hpp>

namespace ostrel_core::store {
namespace {

template <class T> R<T> fail(MailSourceError error) {
    return std::unexpected(std::move(error));
}

} // namespace

// ---- silent commands ----

void Store::set_unread(Ids ids, bool unread) const {
    for (const MessageId& id : ids) {
        change_message(id, [&](Message& m) { m.unread = unread; });
    }
}

void Store::set_flagged(Ids ids, bool flagged) const {
    for (const MessageId& id : ids) {
        change_message(id, [&](Message& m) { m.flagged = flagged; });
    }
}

void Store::set_categories(Ids ids, const std::vector<std::string>& categories) const {
    for (const MessageId& id : ids) {
        change_message(id, [&](Message& m) { m.categories = categories; });
    }
}

void Store::set_receipt_answered(const MessageId& id) const {
    // Every message with the id, each one patched and recounted on its own.
    std::size_t done = 0;
    for (;;) {
        std::optional<std::pair<Message, Message>> pair;
        {
            auto messages = messages_.write();
            std::size_t seen = 0;
            for (Message& m : *messages) {
                if (m.id == id && seen++ == done) {
                    Message before = m;
                    m.receipt_answered = true;
                    pair.emplace(std::move(before), m);
                    break;
                }
            }
        }
        if (!pair) {
            return;
        }
        ++done;
        patch_cache(pair->first, pair->second);
        count(pair->first, -1);
        count(pair->second, 1);
    }
}

// ---- commands with a result ----

R<void> Store::send_receipt(const MessageId& id, ReceiptMode, const ReceiptText&) const {
    if (!limits_.read_receipts) {
        return fail<void>(mail_error::Unsupported{});
    }
    if (!change_message(id, [](Message& m) { m.receipt_answered = true; })) {
        return fail<void>(mail_error::UnknownMessage{id});
    }
    return {};
}

R<void> Store::move_message(const MessageId& id, const FolderId& target) const {
    if (!find_folder(target)) {
        return fail<void>(mail_error::UnknownFolder{target});
    }
    if (is_scheduled(id)) {
        return fail<void>(mail_error::Unsupported{});
    }
    if (!change_message(id, [&](Message& m) { m.folder = target; })) {
        return fail<void>(mail_error::UnknownMessage{id});
    }
    return {};
}

R<void> Store::move_messages(Ids ids, const FolderId& target) const {
    for (const MessageId& id : ids) {
        if (auto done = move_message(id, target); !done) {
            return done;
        }
    }
    return {};
}

R<void> Store::remove_message(const MessageId& id) const {
    if (is_scheduled(id)) {
        return fail<void>(mail_error::Unsupported{});
    }
    clear_cache();
    std::vector<Message> removed;
    {
        auto messages = messages_.write();
        std::erase_if(*messages, [&](Message& m) {
            if (m.id != id) {
                return false;
            }
            removed.push_back(std::move(m));
            return true;
        });
    }
    if (removed.empty()) {
        return fail<void>(mail_error::UnknownMessage{id});
    }
    bodies_.write()->erase(id);
    saved_drafts_.write()->erase(id);
    drop_folded(id);
    for (const Message& m : removed) {
        count(m, -1);
    }
    return {};
}

R<void> Store::delete_messages(Ids ids) const {
    for (const MessageId& id : ids) {
        if (auto done = remove_message(id); !done) {
            return done;
        }
    }
    return {};
}

R<MessageId> Store::copy_message(const MessageId& id, const FolderId& target) const {
    const std::optional<Folder> folder = find_folder(target);
    if (!folder) {
        return fail<MessageId>(mail_error::UnknownFolder{target});
    }
    if (folder->role == FolderRole::Outbox) {
        return fail<MessageId>(mail_error::InvalidMove{});
    }
    std::optional<Message> copy = message(id);
    if (!copy) {
        return fail<MessageId>(mail_error::UnknownMessage{id});
    }
    const MessageId new_id = new_message_id();
    std::optional<MessageBody> b = body(id);
    clear_cache();
    copy->id = new_id;
    copy->folder = target;
    fold_texts(*copy, b ? &*b : nullptr, false);
    if (b) {
        (*bodies_.write())[new_id] = std::move(*b);
    }
    count(*copy, 1);
    messages_.write()->push_back(std::move(*copy));
    return new_id;
}

R<std::vector<MessageId>> Store::copy_messages(Ids ids, const FolderId& target) const {
    std::vector<MessageId> made;
    made.reserve(ids.size());
    for (const MessageId& id : ids) {
        auto copy = copy_message(id, target);
        if (!copy) {
            return fail<std::vector<MessageId>>(std::move(copy.error()));
        }
        made.push_back(std::move(*copy));
    }
    return made;
}

// ---- drafts and sending ----

void Store::write_draft_message(const MessageId& id, const FolderId& folder, const Account& account,
                                const Draft& draft, Instant now) const {
    std::optional<Address> sender;
    if (draft.identity) {
        const auto entries = identities_.read();
        for (const IdentityEntry& e : *entries) {
            if (e.account == account.id && e.id == *draft.identity) {
                sender = normalized_address(e.name, e.address);
                break;
            }
        }
    }
    Message record;
    record.from = sender ? std::move(*sender) : Address{account.email, account.name};
    record.to = draft.to;
    record.cc = draft.cc;
    record.subject = draft.subject;
    record.preview = preview_text(draft.text);
    record.id = id;
    record.folder = folder;
    record.date = now;
    record.has_attachment = !draft.attachments.empty();
    record.importance = draft.importance;

    clear_cache();
    std::optional<Message> replaced;
    {
        auto messages = messages_.write();
        const auto it = std::find_if(messages->begin(), messages->end(),
                                     [&](const Message& m) { return m.id == id; });
        if (it != messages->end()) {
            record.flagged = it->flagged;
            record.categories = std::move(it->categories);
            replaced = std::exchange(*it, record);
        } else {
            messages->push_back(record);
        }
    }
    if (replaced) {
        count(*replaced, -1);
    }
    count(record, 1);
    MessageBody body;
    body.text = draft.text;
    body.html = draft.html;
    fold_texts(record, &body, true);
    (*bodies_.write())[id] = std::move(body);
    Draft saved = draft;
    saved.draft.reset();
    (*saved_drafts_.write())[id] = std::move(saved);
}

R<MessageId> Store::save_draft(const Draft& draft, Instant now) const {
    const std::optional<Account> account = find_account(draft.account);
    if (!account) {
        return fail<MessageId>(mail_error::UnknownAccount{draft.account});
    }
    const std::optional<Folder> drafts = role_folder(account->id, FolderRole::Drafts);
    if (!drafts) {
        return fail<MessageId>(mail_error::MissingFolder{account->id, FolderRole::Drafts});
    }
    const MessageId id =
        draft.draft && in_drafts_folder(*draft.draft) ? *draft.draft : new_message_id();
    write_draft_message(id, drafts->id, *account, draft, now);
    return id;
}

R<MessageId> Store::send_message(const Draft& draft, Instant now) const {
    if (std::optional<SendProblem> problem = check_recipients(draft)) {
        return fail<MessageId>(mail_error::NotSendable{std::move(*problem)});
    }
    const bool later = draft.send_at.has_value();
    if (later) {
        switch (check_send_time(*draft.send_at, now, limits_.max_send_delay)) {
        case SendTimeVerdict::Unavailable:
            return fail<MessageId>(mail_error::Unsupported{});
        case SendTimeVerdict::InPast:
        case SendTimeVerdict::TooFar:
            return fail<MessageId>(mail_error::Rejected{});
        case SendTimeVerdict::Ok:
            break;
        }
    }
    const std::optional<Account> account = find_account(draft.account);
    if (!account) {
        return fail<MessageId>(mail_error::UnknownAccount{draft.account});
    }
    const FolderRole role = later ? FolderRole::Outbox : FolderRole::Sent;
    const std::optional<Folder> target = role_folder(account->id, role);
    if (!target) {
        return fail<MessageId>(mail_error::MissingFolder{account->id, role});
    }
    const MessageId id = new_message_id();
    write_draft_message(id, target->id, *account, draft, now);
    if (draft.draft && in_drafts_folder(*draft.draft)) {
        // The queued or sent message stays filed even when this fails.
        if (auto removed = remove_message(*draft.draft); !removed) {
            return fail<MessageId>(std::move(removed.error()));
        }
    }
    if (later) {
        (*scheduled_.write())[id] = *draft.send_at;
    }
    return id;
}

R<MessageId> Store::cancel_scheduled(const MessageId& id) const {
    const std::optional<Message> m = is_scheduled(id) ? message(id) : std::nullopt;
    if (!m) {
        return fail<MessageId>(mail_error::UnknownMessage{id});
    }
    std::optional<Folder> home;
    for (const Account& a : accounts()) {
        for (Folder& f : folders(a.id)) {
            if (f.id == m->folder) {
                home = std::move(f);
                break;
            }
        }
        if (home) {
            break;
        }
    }
    if (!home) {
        return fail<MessageId>(mail_error::UnknownFolder{m->folder});
    }
    const std::optional<Folder> drafts = role_folder(home->account, FolderRole::Drafts);
    if (!drafts) {
        return fail<MessageId>(mail_error::MissingFolder{home->account, FolderRole::Drafts});
    }
    scheduled_.write()->erase(id);
    change_message(id, [&](Message& msg) { msg.folder = drafts->id; });
    {
        auto saved = saved_drafts_.write();
        if (const auto it = saved->find(id); it != saved->end()) {
            it->second.send_at.reset();
        }
    }
    return id;
}

R<void> Store::set_vacation(const AccountId& account, const Vacation& vacation) const {
    auto vacations = vacations_.write();
    for (auto& [id, v] : *vacations) {
        if (id == account) {
            v = vacation;
            return {};
        }
    }
    return fail<void>(mail_error::Unsupported{});
}

} // namespace ostrel_core::store
