// Local message operations: the change is made at once and one outbox entry, holding the
// message as it was, is queued for the server.

#include <algorithm>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

template <class T> R<T> fail(Problem p) {
    return std::unexpected(std::move(p));
}

// The entries of `from` that do not occur in `in`, in order, duplicates kept.
std::vector<std::string> missing_from(const std::vector<std::string>& from,
                                      const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const std::string& name : from) {
        if (std::find(in.begin(), in.end(), name) == in.end()) {
            out.push_back(name);
        }
    }
    return out;
}

} // namespace

namespace {

// The common frame: look up, test the no-op, change, replace, queue.
template <class NoOp, class Change, class Write>
R<bool> queue_change(Engine& engine, const Id& id, NoOp no_op, Change change, Write write) {
    std::optional<model::Message> old = engine.message(id);
    if (!old) {
        return fail<bool>(model::mail_error::UnknownMessage{id});
    }
    if (no_op(*old)) {
        return false;
    }
    model::Message updated = *old;
    change(updated);
    model::MessageOp op = write(*old);
    engine.replace_message(old, updated);
    engine.enqueue(
        OutboxEntry{std::move(op), std::move(old), std::nullopt, std::nullopt, std::nullopt});
    return true;
}

} // namespace

R<bool> Engine::queue_set_unread(const Id& id, bool unread) {
    return queue_change(
        *this, id, [&](const model::Message& m) { return m.unread == unread; },
        [&](model::Message& m) { m.unread = unread; },
        [&](const model::Message&) {
            return model::MessageOp{model::message_op::SetUnread{id, unread}};
        });
}

R<bool> Engine::queue_set_flagged(const Id& id, bool flagged) {
    return queue_change(
        *this, id, [&](const model::Message& m) { return m.flagged == flagged; },
        [&](model::Message& m) { m.flagged = flagged; },
        [&](const model::Message&) {
            return model::MessageOp{model::message_op::SetFlagged{id, flagged}};
        });
}

R<bool> Engine::queue_set_categories(const Id& id, std::vector<std::string> categories) {
    std::vector<std::string> add;
    std::vector<std::string> remove;
    return queue_change(
        *this, id,
        [&](const model::Message& m) {
            add = missing_from(categories, m.categories);
            remove = missing_from(m.categories, categories);
            return add.empty() && remove.empty();
        },
        [&](model::Message& m) { m.categories = categories; },
        [&](const model::Message&) {
            return model::MessageOp{
                model::message_op::SetCategories{id, std::move(add), std::move(remove)}};
        });
}

R<bool> Engine::queue_set_receipt_answered(const Id& id) {
    return queue_change(
        *this, id, [](const model::Message& m) { return m.receipt_answered; },
        [](model::Message& m) { m.receipt_answered = true; },
        [&](const model::Message&) {
            return model::MessageOp{model::message_op::SetReceiptAnswered{id}};
        });
}

R<bool> Engine::queue_send_receipt(const Id& id, model::ReceiptMode mode, model::ReceiptText text) {
    if (const SharedMessage* m = s_.messages.find(id)) {
        if (const model::FolderEntry* folder = find_folder((*m)->folder)) {
            auto it = s_.capabilities.find(folder->folder.account);
            if (it != s_.capabilities.end() && it->second && !it->second->receipts_supported) {
                return fail<bool>(model::mail_error::Unsupported{});
            }
        }
    }
    return queue_change(
        *this, id, [](const model::Message& m) { return m.receipt_answered; },
        [](model::Message& m) { m.receipt_answered = true; },
        [&](const model::Message&) {
            return model::MessageOp{model::message_op::SendReceipt{id, mode, std::move(text)}};
        });
}

R<bool> Engine::queue_move(const Id& id, const Id& target) {
    const Id resolved = resolve_folder_id(target);
    const model::FolderEntry* to = find_folder(resolved);
    if (!to) {
        return fail<bool>(model::mail_error::UnknownFolder{resolved});
    }
    if (const SharedMessage* m = s_.messages.find(id)) {
        if (const model::FolderEntry* from = find_folder((*m)->folder)) {
            const bool allowed = from->folder.account == to->folder.account &&
                                 from->folder.role != model::FolderRole::Outbox &&
                                 to->folder.role != model::FolderRole::Outbox;
            if (!allowed && from->folder.id != resolved) {
                return fail<bool>(model::mail_error::Unsupported{});
            }
        }
    }
    return queue_change(
        *this, id, [&](const model::Message& m) { return m.folder == resolved; },
        [&](model::Message& m) { m.folder = resolved; },
        [&](const model::Message& m) {
            return model::MessageOp{model::message_op::Move{id, m.folder, resolved}};
        });
}

R<bool> Engine::queue_delete(const Id& id) {
    const std::uint8_t role = folder_role_of_message(id);
    const model::SendState* state = s_.delivery.find(id);
    // A draft whose save the server refused, and an outgoing message that never reached the
    // server, exist only here: they go without a request.
    const bool only_local = state && std::holds_alternative<model::send_state::Failed>(*state) &&
                            is_derived_id(id) && !s_.server_ids.contains(id);
    if (role == static_cast<std::uint8_t>(model::FolderRole::Outbox) || only_local) {
        if (state && !std::holds_alternative<model::send_state::Failed>(*state)) {
            return fail<bool>(model::mail_error::Unsupported{});
        }
        replace_message(message(id), std::nullopt);
        forget_message(id);
        return false;
    }
    std::optional<model::Message> old = message(id);
    if (!old) {
        return fail<bool>(model::mail_error::UnknownMessage{id});
    }
    std::optional<model::MessageBody> body = s_.bodies.remove(id);
    std::optional<model::Draft> draft;
    if (std::optional<SharedDraft> d = s_.outgoing.remove(id)) {
        draft = **d;
    }
    replace_message(old, std::nullopt);
    enqueue(OutboxEntry{model::message_op::Delete{id}, std::move(old), std::move(body),
                        std::move(draft), std::nullopt});
    return true;
}

} // namespace ostrel_jmap::sync
